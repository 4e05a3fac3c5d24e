/*
 * Checks where the live script goes into a page, that putting it there leaves the other bytes
 * alone, and which single splice turns one text into another. The placement table is written once
 * in ASCII with a bar at the expected spot; the test removes the bar and tries the same page as
 * Windows-1252, as UTF-8 with a mark and as UTF-16 in both byte orders. Splices are compared field
 * by field and then applied, so a wrong expectation in the table would show too.
 */
#include "core/livepage.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;
using namespace std::string_literals;

namespace {

// Plain ASCII, which the UTF-16 cases expect to find widened to two bytes a letter inside the
// page.
constexpr std::string_view kTag = "<script src=\"/_live/live.js\"></script>";

struct Placement {
    // Also becomes part of the test's name, so it must be unique and made of letters and digits,
    // without spaces.
    const char* name;
    std::string page; // "|" marks where the script goes; it is not part of the page
};

// Right for ASCII only: a letter becomes itself and a zero byte, the zero first in big-endian
// order. The sign that opens a tag is 3C 00 in little-endian and 00 3C in big-endian.
std::string utf16(std::string_view ascii, bool bigEndian, bool bom = true)
{
    std::string out = !bom ? ""s : bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s;
    for (const char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

class LiveScriptPlacement : public ::testing::TestWithParam<Placement> {};

TEST_P(LiveScriptPlacement, GoesWhereItCannotChangeTheParse)
{
    std::string page = GetParam().page;
    // Nothing before the bar moves when it is erased, so its index is the expected offset in the
    // page without it.
    const std::size_t mark = page.find('|');
    ASSERT_NE(mark, std::string::npos);
    page.erase(mark, 1);
    EXPECT_EQ(liveScriptOffset(page, PageEncoding::Windows1252), mark);
    std::string expected = page;
    expected.insert(mark, kTag);
    EXPECT_EQ(withLiveScript(page, PageEncoding::Windows1252, kTag), expected);

    // The same place in the page's own encoding, UTF-16 included.
    EXPECT_EQ(liveScriptOffset("\xEF\xBB\xBF" + page, PageEncoding::Utf8Bom), mark + 3);
    // The expected page is converted with the tag already in it. A tag inserted as single bytes,
    // or half a unit off, would therefore fail.
    for (const bool bigEndian : {false, true}) {
        const PageEncoding encoding = bigEndian ? PageEncoding::Utf16Be : PageEncoding::Utf16Le;
        EXPECT_EQ(withLiveScript(utf16(page, bigEndian), encoding, kTag), utf16(expected, bigEndian));
        const PageEncoding noBom = bigEndian ? PageEncoding::Utf16BeNoBom : PageEncoding::Utf16LeNoBom;
        EXPECT_EQ(withLiveScript(utf16(page, bigEndian, false), noBom, kTag), utf16(expected, bigEndian, false));
    }
}

// The script goes after the head tag if there is one, else after html, else after the doctype,
// else at the start. What looks like a tag inside a comment, script, style, title, textarea or
// attribute value does not count, and one left unclosed hides whatever follows. A less-than sign
// before a space is text.
INSTANTIATE_TEST_SUITE_P(
    Pages, LiveScriptPlacement,
    ::testing::Values(Placement{"AfterHead", "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>|\r\n<title>x</title>"},
                      Placement{"AfterHeadWithAttributes", "<HTML><HEAD profile=\"a>b\" data-x='>'>|<title>"},
                      Placement{"HeadBeforeHtmlIsStillHead", "<head>|<html>"},
                      Placement{"HeaderIsNotHead", "<html>|<body><header>top</header>"},
                      Placement{"AfterHtmlWithoutHead", "<!doctype html><html>|<body><p>x</p></body></html>"},
                      Placement{"AfterDoctypeOnly", "<!-- first -->\r\n<!DOCTYPE html>|\r\n<p>text</p>"},
                      Placement{"StartWithNeither", "|<p>neither head nor body</p>\r\n<p>second line</p>"},
                      Placement{"EmptyPage", "|"}, Placement{"NotInAComment", "<!-- <head> --><html><!--><head>|"},
                      Placement{"ShortestComments", "<!--><html>|"}, Placement{"UnclosedComment", "|<p><!-- <head>"},
                      Placement{"NotInAScript", "<script>var s = '<head>'; if (a<b) {}</script ><html>|"},
                      Placement{"ScriptEndNeedsItsName", "<script>'</scripts><head>'</script><html>|"},
                      Placement{
                          "NotInAStyleTextareaOrTitle",
                          "|<style>a::after{content:'<head>'}</style><textarea><head></textarea><title><html></title>"},
                      Placement{"UnclosedScript", "|<script><head>"},
                      Placement{"NotInAnAttribute", "<html>|<img alt=\"<head>\">"},
                      Placement{"UnclosedTag", "|<p class=\"<head>"}, Placement{"TextLessThan", "<html>a < b <head>|"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LiveScript, KeepsEveryOtherByteAndTheLine)
{
    // Bytes beyond ASCII in each encoding, CR LF kept, nothing else touched.
    const std::string page = "<html>\r\n<head>\r\n<p>\x80 \xE9</p>\r\n";
    // The two bytes 80 and E9 are letters in Windows-1252 but not valid UTF-8, so any detour
    // through another encoding would alter them.
    const std::string served = withLiveScript(page, PageEncoding::Windows1252, kTag);
    EXPECT_EQ(served, "<html>\r\n<head>"s + std::string(kTag) + "\r\n<p>\x80 \xE9</p>\r\n");
    // A two-byte letter follows the head tag directly; the script must go before its first byte
    // and not between the two.
    const std::string utf8 = "<html><head>\xD1\x88</head>";
    EXPECT_EQ(withLiveScript(utf8, PageEncoding::Utf8, kTag), "<html><head>"s + std::string(kTag) + "\xD1\x88</head>");
    // A UTF-16 unit whose low byte looks like '<' is no '<'.
    const std::string tricky = "\xFF\xFE\x3C\x01h\0e\0a\0d\0>\0"s;
    // The bytes 3C 01 make the one unit 013C. Without a tag in the page the script goes to the
    // start, which is offset 2, just after the byte order mark.
    EXPECT_EQ(liveScriptOffset(tricky, PageEncoding::Utf16Le), 2u);
}

TEST(LiveScript, CharsetNames)
{
    // The name says nothing of a byte order mark, so kinds that differ only in having one share
    // it.
    EXPECT_EQ(charsetName(PageEncoding::Windows1252), "windows-1252");
    EXPECT_EQ(charsetName(PageEncoding::Utf8), "utf-8");
    EXPECT_EQ(charsetName(PageEncoding::Utf8Bom), "utf-8");
    EXPECT_EQ(charsetName(PageEncoding::Utf16Le), "utf-16le");
    EXPECT_EQ(charsetName(PageEncoding::Utf16Be), "utf-16be");
    EXPECT_EQ(charsetName(PageEncoding::Utf16LeNoBom), "utf-16le");
    EXPECT_EQ(charsetName(PageEncoding::Utf16BeNoBom), "utf-16be");
}

// Applying the splice to before gives after, and the splice is no larger than what differs.
TEST(LiveEdits, OneSpliceTurnsTheOldTextIntoTheNew)
{
    struct Case {
        std::string before, after;
        // Both count bytes of the text before; inserted holds bytes of the text after.
        std::size_t at, removed;
        std::string inserted;
    };
    // The splice is what remains between the longest common start and the longest common end. From
    // x1y2z to xAyBz the shared x and z stay, so at is 1 and three bytes give way to AyB, the
    // unchanged y among them. From aa to aaa the start already uses both letters, so the end may
    // not claim them again: nothing is removed and one a is inserted at 2.
    const Case cases[] = {
        {"<p>ab</p>", "<p>aXb</p>", 4, 0, "X"},
        {"<p>aXb</p>", "<p>ab</p>", 4, 1, ""},
        {"aa", "aaa", 2, 0, "a"}, // a repeat: the tail stops at the head
        {"aaa", "aa", 2, 1, ""},
        {"abc", "abc", 3, 0, ""}, // nothing changed
        {"", "<p>", 0, 0, "<p>"},
        {"<p>", "", 0, 3, ""},
        {"x1y2z", "xAyBz", 1, 3, "AyB"},                   // two edits close together go as one
        {"\xFF\xFE<\0p\0"s, "\xFF\xFE<\0b\0"s, 4, 1, "b"}, // UTF-16: bytes, whatever the code units
        // Pages longer than the blocks compared at once, the difference inside a block and at its edges.
        {std::string(1000, 'a') + "X" + std::string(1000, 'b'), std::string(1000, 'a') + "YZ" + std::string(1000, 'b'),
         1000, 1, "YZ"},
        {std::string(512, 'a') + std::string(512, 'b'), std::string(512, 'a') + "c" + std::string(512, 'b'), 512, 0,
         "c"},
        {std::string(600, 'a'), std::string(601, 'a'), 600, 0, "a"},
    };
    for (const Case& c : cases) {
        const Splice splice = spliceBetween(c.before, c.after);
        EXPECT_EQ(splice.at, c.at) << c.before << " -> " << c.after;
        EXPECT_EQ(splice.removed, c.removed) << c.before << " -> " << c.after;
        EXPECT_EQ(splice.inserted, c.inserted) << c.before << " -> " << c.after;
        std::string applied = c.before;
        // Field by field the splice may look plausible; that it really yields the new text is
        // shown by applying it.
        applied.replace(splice.at, splice.removed, splice.inserted);
        EXPECT_EQ(applied, c.after);
    }
}

} // namespace
