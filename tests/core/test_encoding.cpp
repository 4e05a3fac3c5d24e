#include "core/encoding.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;
using namespace std::string_literals;

namespace {

const char* nameOf(PageEncoding encoding)
{
    switch (encoding) {
    case PageEncoding::Windows1252: return "Windows-1252";
    case PageEncoding::Utf8: return "UTF-8";
    case PageEncoding::Utf8Bom: return "UTF-8 with BOM";
    case PageEncoding::Utf16Le: return "UTF-16 LE";
    case PageEncoding::Utf16Be: return "UTF-16 BE";
    case PageEncoding::Utf16LeNoBom: return "UTF-16 LE without BOM";
    case PageEncoding::Utf16BeNoBom: return "UTF-16 BE without BOM";
    }
    return "?";
}

// file is detected as encoding, decodes to text and encodes back to its own bytes.
void expectOpensAs(const std::string& file, PageEncoding expected, const std::string& text)
{
    const PageEncoding encoding = detectEncoding(file);
    EXPECT_STREQ(nameOf(encoding), nameOf(expected));
    const std::string decoded = decodeToUtf8(file, encoding);
    EXPECT_EQ(decoded, text);
    EXPECT_EQ(encodeFromUtf8(decoded, encoding), file);
}

} // namespace

// Every file: the encoding it opens in, the UTF-8 text it decodes to, and the
// same bytes back when that text is encoded again.
TEST(Encoding, DetectDecodeAndEncodeBack)
{
    struct Case {
        std::string file;
        PageEncoding encoding;
        std::string text;
    };
    const Case cases[] = {
        {"", PageEncoding::Windows1252, ""},
        {"<p>plain</p>", PageEncoding::Windows1252, "<p>plain</p>"},
        {"\x93quoted\x94 \x97 \x80 \xE9", PageEncoding::Windows1252, "“quoted” — € é"},
        {"\x81\x8D\x8F\x90\x9D", PageEncoding::Windows1252, "\u0081\u008D\u008F\u0090\u009D"},
        {"\0\x7F\0"s, PageEncoding::Windows1252, "\0\x7F\0"s},
        {"Здраво ’", PageEncoding::Utf8, "Здраво ’"},
        {"a😀b", PageEncoding::Utf8, "a😀b"},
        {"\xEF\xBB\xBF<p>", PageEncoding::Utf8Bom, "<p>"},
        {"\xEF\xBB\xBFш", PageEncoding::Utf8Bom, "ш"},
        {"\xEF\xBB\xBF", PageEncoding::Utf8Bom, ""},
        // Invalid UTF-8 anywhere: Windows-1252, even after a valid start or a BOM.
        {"Здраво \xFF", PageEncoding::Windows1252, "Ð—Ð´Ñ€Ð°Ð²Ð¾ ÿ"},
        {"\xEF\xBB\xBF\xE9t\xE9", PageEncoding::Windows1252, "ï»¿été"},
        {"\xC0\xAF", PageEncoding::Windows1252, "À¯"},                // overlong
        {"\xED\xA0\x80", PageEncoding::Windows1252, "í\u00A0€"},      // a surrogate
        {"\xF4\x90\x80\x80", PageEncoding::Windows1252, "ô\u0090€€"}, // above U+10FFFF
        {"\xE2\x82", PageEncoding::Windows1252, "â‚"},                // cut short
        {"\xFF\xFE<\0\x1\x4\r\0\n\0"s, PageEncoding::Utf16Le, "<Ё\r\n"},
        {"\xFE\xFF\0<\x1\x4\0\r\0\n"s, PageEncoding::Utf16Be, "<Ą\r\n"},
        {"\xFF\xFE\x3D\xD8\x00\xDE"s, PageEncoding::Utf16Le, "😀"},
        {"\xFF\xFE"s, PageEncoding::Utf16Le, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.file));
        expectOpensAs(c.file, c.encoding, c.text);
    }
}

// A page of ASCII is the same bytes in Windows-1252 and UTF-8: its
// declaration decides. Bytes that contradict it decide for themselves.
TEST(Encoding, DeclarationDecidesForAsciiOnly)
{
    struct Case {
        std::string file;
        PageEncoding encoding;
    };
    const Case cases[] = {
        {"<html><head><meta charset=\"utf-8\"><title>x</title>", PageEncoding::Utf8},
        {"<meta http-equiv=\"Content-Type\" content=\"text/html; charset=UTF-8\">\r\n", PageEncoding::Utf8},
        {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n<html>", PageEncoding::Utf8},
        {"<html><head><title>x</title>", PageEncoding::Windows1252},
        {"<meta charset=\"windows-1251\"><p>", PageEncoding::Windows1252},
        // contradicted by the bytes
        {"<meta charset=\"utf-8\"><p>caf\xE9</p>", PageEncoding::Windows1252},
        {"<meta charset=\"iso-8859-1\"><p>Здраво</p>", PageEncoding::Utf8},
        {"\xEF\xBB\xBF<meta charset=\"windows-1252\">", PageEncoding::Utf8Bom},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const PageEncoding encoding = detectEncoding(c.file);
        EXPECT_STREQ(nameOf(encoding), nameOf(c.encoding));
        EXPECT_EQ(encodeFromUtf8(decodeToUtf8(c.file, encoding), encoding), c.file);
    }
}

// A UTF-16 byte-order mark decides whatever follows: a unit that is no
// character becomes a mark in the text and its bytes again when saved.
// Without a byte-order mark, clean UTF-16 is told by its NUL bytes.
TEST(Encoding, Utf16FilesOpenWhateverFollowsTheirMark)
{
    struct Case {
        const char* what;
        std::string file;
        PageEncoding encoding;
        std::string text;
    };
    const Case cases[] = {
        {"an unpaired high surrogate", "\xFF\xFE<\0\0\xD8>\0\r\0\n\0"s, PageEncoding::Utf16Le, "<\xED\xA0\x80>\r\n"},
        {"a high surrogate at the end", "\xFF\xFE\x3D\xD8"s, PageEncoding::Utf16Le, "\xED\xA0\xBD"},
        {"a high surrogate before no low one", "\xFF\xFE\x00\xD8\x3D\xD8"s, PageEncoding::Utf16Le,
         "\xED\xA0\x80\xED\xA0\xBD"},
        {"a low surrogate first", "\xFE\xFF\xDC\x00\xD8\x3D\xDE\x00"s, PageEncoding::Utf16Be, "\xED\xB0\x80😀"},
        {"an odd length", "\xFF\xFEx"s, PageEncoding::Utf16Le, "\xE0\x81\xB8"},
        {"an odd last byte that is a line feed", "\xFF\xFE<\0p\0\n"s, PageEncoding::Utf16Le, "<p\xE0\x80\x8A"},
        {"all at once", "\xFE\xFF\xDC\x00\xD8\x00\xFF"s, PageEncoding::Utf16Be, "\xED\xB0\x80\xED\xA0\x80\xE0\x83\xBF"},
        {"a run of ASCII first", "\xFE\xFF\0a\0b\0c\0d\0e\xD8\x00\x41"s, PageEncoding::Utf16Be,
         "abcde\xED\xA0\x80\xE0\x81\x81"},
        {"no mark, little-endian", "<\0p\0>\0\x16\x04\r\0\n\0"s, PageEncoding::Utf16LeNoBom, "<p>Ж\r\n"},
        {"no mark, big-endian", "\0<\0p\0>\xD8\x3D\xDE\x01"s, PageEncoding::Utf16BeNoBom, "<p>😁"},
        {"no mark, one character", "a\0"s, PageEncoding::Utf16LeNoBom, "a"},
        // Without a mark only clean UTF-16 is taken; anything else keeps its bytes as Windows-1252.
        {"no mark, odd length", "<\0p\0>"s, PageEncoding::Windows1252, "<\0p\0>"s},
        {"no mark, an unpaired surrogate", "<\0\x01\xD8"s, PageEncoding::Windows1252, "<\0\x01Ø"s},
        {"NULs not every other byte", "a\0\0b"s, PageEncoding::Windows1252, "a\0\0b"s},
        {"half the units ASCII is not most", "<\0\0\x4E"s, PageEncoding::Windows1252, "<\0\0N"s},
        // Unmarked UTF-16 holds characters whose high byte, or low byte, is not zero among its ASCII markup.
        {"LE, an emoji", "<\0p\0>\0\x3D\xD8\x00\xDE<\0/\0p\0>\0\r\0\n\0"s, PageEncoding::Utf16LeNoBom, "<p>😀</p>\r\n"},
        {"BE, an emoji", "\0<\0p\0>\xD8\x3D\xDE\x00\0<\0/\0p\0>"s, PageEncoding::Utf16BeNoBom, "<p>😀</p>"},
        {"LE, U+0100", "<\0p\0>\0\x00\x01<\0/\0p\0>\0"s, PageEncoding::Utf16LeNoBom, "<p>Ā</p>"},
        {"BE, U+0100", "\0<\0p\0>\x01\x00\0<\0/\0p\0>"s, PageEncoding::Utf16BeNoBom, "<p>Ā</p>"},
        {"LE, U+4E00", "<\0p\0>\0\x00\x4E<\0/\0p\0>\0"s, PageEncoding::Utf16LeNoBom, "<p>一</p>"},
        {"BE, U+4E00", "\0<\0p\0>\x4E\x00\0<\0/\0p\0>"s, PageEncoding::Utf16BeNoBom, "<p>一</p>"},
        // Neither a Windows-1252 page nor a binary file is taken for UTF-16.
        {"a Windows-1252 page", "<p>caf\xE9 \x93ok\x94</p>\r\n"s, PageEncoding::Windows1252, "<p>café “ok”</p>\r\n"},
        {"a binary file",
         "\x7F"
         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0\x01\0\0\0"s,
         PageEncoding::Windows1252,
         "\x7F"
         "ELF\x02\x01\x01\0\0\0\0\0\0\0\0\0\x02\0>\0\x01\0\0\0"s},
        {"NULs and control characters", "\0\0\x01\0\x02\0a\0"s, PageEncoding::Windows1252, "\0\0\x01\0\x02\0a\0"s},
        {"unpaired surrogate after ASCII", "<\0p\0>\0\x00\xDC"s, PageEncoding::Windows1252, "<\0p\0>\0\0Ü"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        expectOpensAs(c.file, c.encoding, c.text);
    }
}

TEST(Encoding, Utf16MarksKeepTheirBytesAfterEditing)
{
    // Text typed after a left-over byte's mark: the byte stays after the last
    // whole unit, so the units after it are not shifted.
    EXPECT_EQ(encodeFromUtf8("<\xE0\x81\xB8p", PageEncoding::Utf16Le), "\xFF\xFE<\0p\0x"s);
    EXPECT_EQ(encodeFromUtf8("\xED\xBF\xBFé", PageEncoding::Utf16BeNoBom), "\xDF\xFF\0\xE9"s);
    // Only UTF-16 has marks: in other encodings their bytes are invalid UTF-8 as any other.
    EXPECT_EQ(encodeFromUtf8("\xED\xA0\x80", PageEncoding::Utf8), "\uFFFD\uFFFD\uFFFD");
}

TEST(Encoding, EveryByteValueRoundTripsInWindows1252)
{
    std::string all;
    for (int b = 0; b < 256; ++b)
        all += static_cast<char>(b);
    ASSERT_EQ(detectEncoding(all), PageEncoding::Windows1252);
    const std::string text = decodeToUtf8(all, PageEncoding::Windows1252);
    EXPECT_EQ(countCharacters(text), 256u);
    EXPECT_EQ(encodeFromUtf8(text, PageEncoding::Windows1252), all);
}

TEST(Encoding, SavingTextAPageCannotHold)
{
    // Only reachable through a bug, but never a lost character: Windows-1252
    // writes a reference, and invalid UTF-8 counts as U+FFFD.
    EXPECT_EQ(encodeFromUtf8("ш€", PageEncoding::Windows1252), "&#1096;\x80");
    EXPECT_EQ(encodeFromUtf8("a\xFF", PageEncoding::Windows1252), "a&#65533;");
    EXPECT_EQ(encodeFromUtf8("a\xFF", PageEncoding::Utf8), "a\uFFFD");
    EXPECT_EQ(encodeFromUtf8("a\xFF", PageEncoding::Utf16Le), "\xFF\xFE"
                                                              "a\0\xFD\xFF"s);
}

TEST(Encoding, InputRuleInEveryEncoding)
{
    struct Case {
        std::u16string typed;
        std::string windows1252; // what a Windows-1252 page takes
        std::string unicode;     // what a UTF-8 or UTF-16 page takes
    };
    const std::u16string loneHigh(1, char16_t(0xD83D));
    const std::u16string loneLow(1, char16_t(0xDE00));
    const Case cases[] = {
        {u"", "", ""},
        {u"<b>Zdravo</b>", "<b>Zdravo</b>", "<b>Zdravo</b>"},
        {u"€ “x” — é ™ Š", "€ “x” — é ™ Š", "€ “x” — é ™ Š"},
        {u"\u0081", "\u0081", "\u0081"}, // the code page's undefined byte 0x81
        {u"\u0080 \u009F", "&#128; &#159;", "\u0080 \u009F"},
        {u"Zdravo ш!", "Zdravo &#1096;!", "Zdravo ш!"},
        {u"😀", "&#128512;", "😀"}, // a surrogate pair is one character
        {u"a😀b\u0416", "a&#128512;b&#1046;", "a😀b\u0416"},
        {u"&amp;", "&amp;", "&amp;"}, // markup is not touched
        {loneHigh, "&#65533;", "\uFFFD"},
        {u"a" + loneHigh + u"z", "a&#65533;z", "a\uFFFDz"},
        {loneLow + loneHigh, "&#65533;&#65533;", "\uFFFD\uFFFD"},
        {loneHigh + u"😀", "&#65533;&#128512;", "\uFFFD😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.windows1252);
        EXPECT_EQ(pageInput(c.typed, PageEncoding::Windows1252), c.windows1252);
        for (PageEncoding unicode :
             {PageEncoding::Utf8, PageEncoding::Utf8Bom, PageEncoding::Utf16Le, PageEncoding::Utf16Be})
            EXPECT_EQ(pageInput(c.typed, unicode), c.unicode) << nameOf(unicode);
    }
}

TEST(Encoding, CharactersAreCountedAndCutWhole)
{
    struct Case {
        std::string text;
        std::size_t count;
        std::size_t cutAt;
        std::string cut;
    };
    const Case cases[] = {
        {"", 0, 3, ""},      {"abc", 3, 2, "ab"}, {"abc", 3, 5, "abc"},   {"шш", 2, 1, "ш"},
        {"a€b", 3, 2, "a€"}, {"😀😀", 2, 1, "😀"},   {"x\r\n", 3, 2, "x\r"}, {"é", 1, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(countCharacters(c.text), c.count);
        EXPECT_EQ(firstCharacters(c.text, c.cutAt), c.cut);
    }
}
