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
    }
    return "?";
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
        {"\0\x7F"s, PageEncoding::Windows1252, "\0\x7F"s},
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
        // Not clean UTF-16: odd length, lone surrogates.
        {"\xFF\xFEx"s, PageEncoding::Windows1252, "ÿþx"},
        {"\xFF\xFE\x3D\xD8"s, PageEncoding::Windows1252, "ÿþ=Ø"},
        {"\xFE\xFF\xDC\x00"s, PageEncoding::Windows1252, "þÿÜ\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.file));
        const PageEncoding encoding = detectEncoding(c.file);
        EXPECT_STREQ(nameOf(encoding), nameOf(c.encoding));
        const std::string text = decodeToUtf8(c.file, encoding);
        EXPECT_EQ(text, c.text);
        EXPECT_EQ(encodeFromUtf8(text, encoding), c.file);
    }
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
