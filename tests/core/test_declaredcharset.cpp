#include "core/declaredcharset.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;

namespace {

const char* nameOf(DeclaredCharset charset)
{
    switch (charset) {
    case DeclaredCharset::None: return "none";
    case DeclaredCharset::Utf8: return "UTF-8";
    case DeclaredCharset::Other: return "other";
    }
    return "?";
}

} // namespace

// Where a page declares its encoding, and what a browser takes from it.
TEST(DeclaredCharset, FoundAsBrowsersFindIt)
{
    struct Case {
        std::string head;
        DeclaredCharset charset;
    };
    const std::string filler(1000, 'x');
    const Case cases[] = {
        // <meta charset>
        {R"(<!DOCTYPE html><html><head><meta charset="utf-8"><title>t</title>)", DeclaredCharset::Utf8},
        {"<META CHARSET=UTF8>", DeclaredCharset::Utf8},
        {"<meta charset=' utf-8 '/>", DeclaredCharset::Utf8},
        {"<meta\ncharset = \"Unicode-1-1-UTF-8\">", DeclaredCharset::Utf8},
        {"<meta charset=\"utf-16\">", DeclaredCharset::Utf8}, // browsers read an ASCII start as UTF-8
        {"<meta charset=\"windows-1252\">", DeclaredCharset::Other},
        {"<meta charset=koi8-r><meta charset=utf-8>", DeclaredCharset::Other},   // the first one counts
        {"<meta charset=x-unknown><meta charset=utf-8>", DeclaredCharset::Utf8}, // an unknown label is passed over
        {"<meta charset=utf-8 charset=latin1>", DeclaredCharset::Utf8},          // a repeated attribute is not read
        // http-equiv
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=utf-8">)", DeclaredCharset::Utf8},
        {R"(<meta content='text/html;charset="UTF-8"' http-equiv=content-type>)", DeclaredCharset::Utf8},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset=iso-8859-2">)", DeclaredCharset::Other},
        {R"(<meta content="text/html; charset=utf-8">)", DeclaredCharset::None}, // without http-equiv
        {R"(<meta http-equiv="Content-Type" content="text/html">)", DeclaredCharset::None},
        {R"(<meta http-equiv="Content-Type" content="text/html; charset='utf-8">)", DeclaredCharset::None},
        {R"(<meta charset="utf-8" http-equiv="Content-Type" content="charset=koi8-r">)", DeclaredCharset::Utf8},
        // XML declaration, taken when no <meta> declares anything
        {R"(<?xml version="1.0" encoding="UTF-8"?><html>)", DeclaredCharset::Utf8},
        {R"(<?xml version='1.0' encoding = 'iso-8859-1'?>)", DeclaredCharset::Other},
        {R"(<?xml version="1.0" encoding="UTF-8"?><meta charset="windows-1251">)", DeclaredCharset::Other},
        {R"( <?xml version="1.0" encoding="UTF-8"?>)", DeclaredCharset::None}, // not at the very start
        {R"(<?xml version="1.0"?>)", DeclaredCharset::None},
        // none
        {"", DeclaredCharset::None},
        {"<html><head><title>charset=utf-8</title></head>", DeclaredCharset::None},
        {"<!-- <meta charset=utf-8> --><p>", DeclaredCharset::None},
        {"<!--> <meta charset=utf-8>", DeclaredCharset::Utf8},          // "<!-->" is a whole comment
        {R"(<p title="<meta charset=utf-8>">)", DeclaredCharset::None}, // inside an attribute value
        {"<meta name=viewport content=\"width=device-width\">", DeclaredCharset::None},
        {"<metacharset=utf-8>", DeclaredCharset::None},
        // only in the first 1024 bytes, and only whole
        {"<!--" + filler + "--><meta charset=utf-8>", DeclaredCharset::None},
        {"<p>" + filler + "</p><meta charset=utf-8>", DeclaredCharset::None}, // cut at 1024
        {"<p>" + std::string(990, 'x') + "</p><meta charset=utf-8>", DeclaredCharset::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head.size() > 100 ? c.head.substr(c.head.size() - 40) : c.head);
        EXPECT_STREQ(nameOf(declaredCharset(c.head)), nameOf(c.charset));
    }
}

// An ASCII page takes its first character outside ASCII in the encoding it
// declares; without a declaration, or with a byte-order mark, it stays as it is.
TEST(DeclaredCharset, EncodingForFirstNonAscii)
{
    const std::string utf8 = "<meta charset=utf-8>";
    const std::string latin2 = "<meta charset=iso-8859-2>";
    const std::string none = "<p>plain</p>";
    struct Case {
        PageEncoding current;
        const std::string& head;
        PageEncoding taken;
    };
    const Case cases[] = {
        {PageEncoding::Windows1252, utf8, PageEncoding::Utf8},
        {PageEncoding::Windows1252, latin2, PageEncoding::Windows1252},
        {PageEncoding::Windows1252, none, PageEncoding::Windows1252},
        {PageEncoding::Utf8, latin2, PageEncoding::Windows1252},
        {PageEncoding::Utf8, none, PageEncoding::Utf8},
        {PageEncoding::Utf8Bom, latin2, PageEncoding::Utf8Bom},
        {PageEncoding::Utf16Le, latin2, PageEncoding::Utf16Le},
        {PageEncoding::Utf16BeNoBom, utf8, PageEncoding::Utf16BeNoBom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.head + " in " + std::to_string(static_cast<int>(c.current)));
        EXPECT_EQ(encodingForFirstNonAscii(c.current, c.head), c.taken);
    }
}
