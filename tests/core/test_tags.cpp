/*
 * Checks the tag tables, the functions that compose a tag's text, the file filter parser and the
 * commands that ask for values before they append a tag. The lookups and composers are tested on
 * their return values alone, mostly through tables of cases. The commands run against two fakes,
 * one answering prompts and one wrapping an in-memory editing area, which write to a single shared
 * log. A whole flow can therefore be compared as one ordered list: questions, inserted text,
 * focus, filter. The 255 character limit on a tag runs through all of it, counted in characters
 * and not in bytes.
 */
#include "core/document.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "core/tags.h"
#include "memoryarea.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace quorvel;

// ---- Fixed tags -------------------------------------------------------------------

// Every text, caption and control is pinned where the user meets it, menu by menu, in the window's tests;
// here, the lookup and the rows whose text their caption does not tell.

TEST(FixedTags, EachControlIsFoundByItsExactNameAndAppendsOneLine)
{
    // Holds views, not copies: they point at the names in the table, and the set compares them by
    // content, so two rows with equal names collide wherever their text is stored.
    std::set<std::string_view> controls;
    for (const FixedTag& tag : fixedTags()) {
        SCOPED_TRACE(tag.control);
        EXPECT_TRUE(controls.insert(tag.control).second) << "a second row for the control";
        // Compares addresses, so the lookup must return the table's own row and not an equal one
        // elsewhere. A name can lead to one row only, so this also fails for one of two rows that
        // share a name.
        EXPECT_EQ(findFixedTag(tag.control), &tag);
        // The fixed and the prompted table share no control name; a control belongs to one kind of
        // command or the other.
        EXPECT_EQ(findPromptedTag(tag.control), nullptr);
        // appendLine puts the line break: the text itself is one line of a tag.
        EXPECT_FALSE(tag.text.empty());
        EXPECT_EQ(tag.text.find_first_of("\r\n"), std::string_view::npos);
        EXPECT_LE(countCharacters(tag.text), kTagLimit);
    }
    // Pins the size of the table, so a row added or lost on purpose needs this number changed too.
    EXPECT_EQ(controls.size(), 38u);
    // Names that come close: another case or a space, the prompted and group buttons, a separator, a menu.
    for (const char* other : {"button1", "BUTTON1", "Button1 ", " Button1", "Button2", "Button3", "Button7", "TABLE1",
                              "HR1", "button13", "N25", "pm1", ""})
        EXPECT_EQ(findFixedTag(other), nullptr) << other;
}

TEST(FixedTags, TextsTheirCaptionsDoNotTell)
{
    struct Row {
        std::string_view control;
        std::string_view caption;
        std::string_view text;
    };
    // Caption and text are compared exactly, letter case included. Correcting a text in the table,
    // even just its case, changes what users get in their page and fails here.
    const Row rows[] = {
        {"P1", "<P>", "<p align=>"}, // more than the caption says
        {"BR1", "<BR>", "<br>"},     // lower case under a capital caption
        {"Button1", "<HTML>", "<html>"},
        {"OL2", "</UL>", "</UL>"}, // named for a list it does not end
        // The same end tag in capitals from the context menu, in lower case from the extras menu.
        {"PRE3", "Kraj na <PRE>", "</PRE>"},
        {"PRE2", "</PRE>", "</pre>"},
        {"P3", "Kraj na <P>", "</P>"},
        {"P2", "</P>", "</p>"},
        // A form opens in capitals and closes in lower case.
        {"FORM2", "<FORM>", "<FORM>"},
        {"FORM1", "Kraj na FORM", "</form>"},
        // Captions that are words, not tags.
        {"N24", "Komentar", "<!-- -->"},
        {"Inputtype1", "Input type", "<input type= name= value= >"},
        {"textarea1", "textarea", "<TEXTAREA COLS= ROWS= NAME= ALIGN=>"},
        {"HEAD1", "Kraj na BODY", "</body>"}, // named for the head, ends the body
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.control);
        const FixedTag* tag = findFixedTag(row.control);
        // Ends the test instead of going on, because the lines below dereference the row.
        ASSERT_NE(tag, nullptr);
        EXPECT_EQ(tag->caption, row.caption);
        EXPECT_EQ(tag->text, row.text);
    }
}

TEST(FixedTags, TheContextMenuAndTheListMenuEndAListAlike)
{
    struct Pair {
        std::string_view contextMenu;
        std::string_view listMenu;
        std::string_view text;
    };
    // The numbers in the names do not line up between the menus: UL2 in one matches OL2 in the
    // other, and OL4 matches OL3. Both are compared with the expected text and not just with each
    // other, so a change made alike in both rows is noticed as well.
    const Pair pairs[] = {{"LI3", "LI2", "</LI>"}, {"UL2", "OL2", "</UL>"}, {"OL4", "OL3", "</OL>"}};
    for (const Pair& pair : pairs) {
        SCOPED_TRACE(pair.text);
        ASSERT_NE(findFixedTag(pair.contextMenu), nullptr);
        ASSERT_NE(findFixedTag(pair.listMenu), nullptr);
        EXPECT_EQ(findFixedTag(pair.contextMenu)->text, pair.text);
        EXPECT_EQ(findFixedTag(pair.listMenu)->text, pair.text);
    }
}

// ---- Composers --------------------------------------------------------------------

TEST(Composers, Variants)
{
    struct Case {
        std::string actual;
        std::string expected;
    };
    // An empty answer means something different to each composer. The script tag drops "src=" but
    // keeps the space before it, the title becomes an empty string, and the others keep the
    // attribute with nothing after "=". For CSS the answer never enters the text: it only chooses
    // between the form with "src=" and the one without, and a single space already counts as an
    // answer.
    const Case cases[] = {
        {composeScript("JavaScript", "a.js"), "<script language=JavaScript src=a.js> </script>"},
        {composeScript("JavaScript", ""), "<script language=JavaScript > </script>"},
        {composeScript("", "x.js"), "<script language= src=x.js> </script>"},
        {composeScript("", ""), "<script language= > </script>"},
        {composeCss("style.css"), R"(<style="css/text" src=></style>)"},
        {composeCss(" "), R"(<style="css/text" src=></style>)"},
        {composeCss(""), R"(<style="css/text"></style>)"},
        {composeTitle("Moja strana"), "<title>Moja strana</title>"},
        {composeTitle(""), ""},
        {composeButton("OK"), "<input type=button value=OK name=>"},
        {composeButton(""), "<input type=button value= name=>"},
        {composeRadio("da"), "<input type=radio value=da name=>"},
        {composeRadio(""), "<input type=radio value= name=>"},
        {composeCheckBox("x"), "<input type=checkbox value=x name=>"},
        {composeCheckBox(""), "<input type=checkbox value= name=>"},
        {composeTable("1", "2", "3"), "<table border=1 cellspacing=2 cellpadding=3>"},
        {composeTable("", "", ""), "<table border= cellspacing= cellpadding=>"},
        {composeHr("50%"), "<hr width=50%>"},
        {composeHr(""), "<hr width=>"},
        {composeImg("/home/ana/moi sliki/mačka 1.gif"), "<img src=/home/ana/moi sliki/mačka 1.gif>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.actual, c.expected);
    }
}

TEST(Composers, CutTo255)
{
    // Repeats a whole piece, since the string constructor that takes a count repeats a single
    // char, and a letter such as "ш" takes two bytes in UTF-8.
    const auto repeat = [](std::string_view piece, int times) {
        std::string out;
        for (int i = 0; i < times; ++i)
            out += piece;
        return out;
    };
    // 300 characters but 600 bytes, so a cut that counted bytes would keep far fewer letters than
    // one that counts characters.
    const std::string sha300 = repeat("ш", 300);
    const std::string a300(300, 'a');
    const std::string a255(255, 'a');
    struct Case {
        std::string actual;
        std::string expected;
    };
    // Each expected length is 255 minus what stands before the answer. "<title>" has 7 characters,
    // which leaves 248; "<script language=js src=" has 24, which leaves 231; the table's opening
    // has 42, which leaves 213. In the button case 25 + 228 = 253, so two characters of " name=>"
    // still fit. In the last case 10 + 244 = 254, so one "€" fits, and the second is dropped with
    // the ">".
    const Case cases[] = {
        // HR: the tag ends inside the answer, without its ">".
        {composeHr(a300), ("<hr width=" + a300).substr(0, 255)},
        {composeTitle(a300), "<title>" + std::string(248, 'a')},
        {composeScript("js", a300), "<script language=js src=" + std::string(231, 'a')},
        {composeTable("1", "2", a300), "<table border=1 cellspacing=2 cellpadding=" + std::string(213, 'a')},
        {composeImg("/" + a300), "<img src=/" + std::string(245, 'a')},
        {composeButton(std::string(228, 'b')), "<input type=button value=" + std::string(228, 'b') + " n"},
        {composeCss(a300), R"(<style="css/text" src=></style>)"},
        {cutToTagLimit(a300), a255},
        {cutToTagLimit("short"), "short"},
        // Characters are counted, not bytes, and never cut in half.
        {composeTitle(sha300), "<title>" + repeat("ш", 248)},
        {cutToTagLimit(std::string(254, 'a') + "😀x"), std::string(254, 'a') + "😀"},
        {composeHr(std::string(244, 'a') + "€€"), "<hr width=" + std::string(244, 'a') + "€"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected.substr(0, 30));
        EXPECT_EQ(c.actual, c.expected);
        // Counts characters: the title of "ш" letters passes with 255 of them although it takes 7
        // + 2 * 248 = 503 bytes.
        EXPECT_LE(countCharacters(c.actual), kTagLimit);
    }
    // Plain numbers here, as a check that does not depend on how the expected strings above were
    // put together.
    EXPECT_EQ(composeHr(a300).size(), 255u);
    EXPECT_EQ(composeHr(a300).back(), 'a');
}

TEST(Filters, ParseDescriptionAndPatterns)
{
    // The parser keeps descriptions as they are written, with the leading space in " Site
    // dokumenti (*.*)", and one entry may carry several patterns, as the JPEG one does.
    const auto html = parseFilter(kHtmlFilter);
    ASSERT_EQ(html.size(), 2u);
    EXPECT_EQ(html[0].description, "HTML (*.html)");
    EXPECT_EQ(html[0].patterns, std::vector<std::string>{"*.html"});
    EXPECT_EQ(html[1].description, " Site dokumenti (*.*)");
    EXPECT_EQ(html[1].patterns, std::vector<std::string>{"*.*"});

    const auto picture = parseFilter(kPictureFilter);
    ASSERT_EQ(picture.size(), 3u);
    EXPECT_EQ(picture[0].description, "GIF (*.gif)");
    EXPECT_EQ(picture[0].patterns, std::vector<std::string>{"*.gif"});
    EXPECT_EQ(picture[1].description, "JPEG (*.jpg,*.jpeg)");
    EXPECT_EQ(picture[1].patterns, (std::vector<std::string>{"*.jpg", "*.jpeg"}));
    EXPECT_EQ(picture[2].description, " Site dokumenti (*.*)");

    // Empty input gives no entries at all, while a description with no pattern after it still
    // gives one entry, whose pattern list is empty.
    EXPECT_TRUE(parseFilter("").empty());
    const auto lone = parseFilter("Text");
    ASSERT_EQ(lone.size(), 1u);
    EXPECT_EQ(lone[0].description, "Text");
    EXPECT_TRUE(lone[0].patterns.empty());
}

// ---- Prompted commands ------------------------------------------------------------

namespace {

// One log for everything the command does, in order.
using Log = std::vector<std::string>;

// Stands in for the user: it hands out prepared answers in order and logs each call before
// replying, so the log shows what was asked and when.
class FakePrompts final : public TagPrompts {
public:
    FakePrompts(Log& log, std::deque<std::string> answers, std::optional<std::string> picked = std::nullopt)
        : log_(log), answers_(std::move(answers)), picked_(std::move(picked))
    {}
    std::string ask(std::string_view caption, std::string_view prompt) override
    {
        log_.push_back("ask " + std::string(caption) + " / " + std::string(prompt));
        // With the answers used up it replies like a cancelled prompt, with an empty string. A
        // command that asks once too often therefore does not crash the test but shows up as an
        // extra "ask" entry in the log.
        if (answers_.empty())
            return {};
        std::string answer = answers_.front();
        answers_.pop_front();
        return answer;
    }
    std::optional<std::string> pickFile(std::string_view filter) override
    {
        log_.push_back("pick " + std::string(filter));
        // Not used up by the call: every pick gives the same result. No value stands for a
        // cancelled dialog, which differs from an empty file name, though the image command treats
        // both alike.
        return picked_;
    }
    void setOpenFilter(std::string_view filter) override { log_.push_back("filter " + std::string(filter)); }

private:
    // A reference, so the log must be declared before the fake and outlive it.
    Log& log_;
    std::deque<std::string> answers_;
    std::optional<std::string> picked_;
};

// Passes every call on to an in-memory area, so the document behaves as it does without the log.
// Only inserts and focus calls are logged; reading lengths, moving the caret and clearing leave no
// entry.
class LoggingArea final : public EditingArea {
public:
    explicit LoggingArea(Log& log) : log_(log) {}
    std::size_t length() const override { return doc.length(); }
    bool endsWithLineBreakOrEmpty() const override { return doc.endsWithLineBreakOrEmpty(); }
    void collapseSelection(std::size_t pos) override { doc.collapseSelection(pos); }
    void insertAtEndWithoutUndo(std::string_view piece) override
    {
        // Logged before the insert is tried, so an insert that throws still leaves its entry.
        log_.push_back("insert " + std::string(piece));
        doc.insertAtEndWithoutUndo(piece);
    }
    std::size_t caret() const override { return doc.caret(); }
    void focus() override
    {
        log_.push_back("focus");
        doc.focus();
    }
    void clear() override { doc.clear(); }
    // Public so that a test can prepare or inspect the document directly, without adding entries
    // to the log.
    MemoryEditingArea doc;

private:
    Log& log_;
};

// Expected log entries, spelled the way FakePrompts writes them: "ask", the caption, a slash, the
// prompt. A change to that format has to be made here as well.
const std::string kAskValue = "ask Vrednost / Vnesi ja vrednosta";
const std::string kAskFile = "ask File / Vnesete file";
const std::string kAskLanguage = "ask Jazik / Vnesete skript jazik";
const std::string kAskBorder = "ask Vrednost / Vnesi ja vrednosta na BORDER";
const std::string kAskSpacing = "ask Vrednost / Vnesi ja vrednosta na CELLSPACING";
const std::string kAskPadding = "ask Vrednost / Vnesi ja vrednosta na CELLPADDING";
const std::string kPick = "pick " + std::string(kPictureFilter);
// The entry left when the image command sets the open filter back to the HTML one after its
// picture dialog.
const std::string kRestore = "filter " + std::string(kHtmlFilter);

} // namespace

TEST(PromptedTags, ControlsAndCaptions)
{
    struct Expected {
        std::string_view control;
        std::string_view caption;
    };
    const Expected expected[] = {
        {"Button4", "<SCRIPT>"},
        {"Button5", "CSS"},
        {"Button12", "<TITLE>"},
        {"button13", "button"},
        {"radionbutton1", "radion button"},
        {"checkbox1", "check box"},
        {"TABLE1", "<TABLE>"},
        {"HR1", "<HR>"},
        {"Button3", "IMG"},
    };
    // Compared by position, so the order of the table is pinned along with its names. The size is
    // asserted first because the loop indexes both lists.
    const auto tags = promptedTags();
    ASSERT_EQ(tags.size(), std::size(expected));
    for (std::size_t i = 0; i < tags.size(); ++i) {
        EXPECT_EQ(tags[i].control, expected[i].control);
        EXPECT_EQ(tags[i].caption, expected[i].caption);
        // Address equality again, which also shows that promptedTags() gives access to the shared
        // table and not to a copy of it.
        EXPECT_EQ(findPromptedTag(expected[i].control), &tags[i]);
        EXPECT_EQ(findFixedTag(expected[i].control), nullptr);
        EXPECT_NE(tags[i].run, nullptr);
    }
    EXPECT_EQ(findPromptedTag("Button1"), nullptr);
}

TEST(PromptedTags, Flows)
{
    struct Case {
        std::string name;
        std::string control;
        std::deque<std::string> answers; // "" is a cancelled prompt
        std::optional<std::string> picked;
        Log log; // questions asked, then what was inserted, focus, filter
    };
    // Longer than the limit. "<hr width=" takes 10 characters, so 245 letters remain, and the line
    // break comes after the cut: the insert is 255 characters plus "\r\n".
    const std::string h300(300, 'h');
    // A cancelled prompt does not stop a command: the remaining questions are still asked and a
    // tag is still inserted with the gap in it. The exceptions are the title and the image, which
    // insert nothing without an answer, yet still give the focus back. The tag and its line break
    // arrive as one insert.
    const Case cases[] = {
        {"script",
         "Button4",
         {"JavaScript", "a.js"},
         {},
         {kAskLanguage, kAskFile, "insert <script language=JavaScript src=a.js> </script>\r\n", "focus"}},
        {"script without file",
         "Button4",
         {"VBScript", ""},
         {},
         {kAskLanguage, kAskFile, "insert <script language=VBScript > </script>\r\n", "focus"}},
        {"script, language cancelled",
         "Button4",
         {"", "b.js"},
         {},
         {kAskLanguage, kAskFile, "insert <script language= src=b.js> </script>\r\n", "focus"}},
        {"script, both cancelled",
         "Button4",
         {"", ""},
         {},
         {kAskLanguage, kAskFile, "insert <script language= > </script>\r\n", "focus"}},
        {"css", "Button5", {"any.css"}, {}, {kAskFile, "insert <style=\"css/text\" src=></style>\r\n", "focus"}},
        {"css cancelled", "Button5", {""}, {}, {kAskFile, "insert <style=\"css/text\"></style>\r\n", "focus"}},
        {"title",
         "Button12",
         {"Naslov"},
         {},
         {"ask Naslov / Vnesi go naslovot", "insert <title>Naslov</title>\r\n", "focus"}},
        {"title cancelled", "Button12", {""}, {}, {"ask Naslov / Vnesi go naslovot", "focus"}},
        {"button",
         "button13",
         {"Isprati"},
         {},
         {kAskValue, "insert <input type=button value=Isprati name=>\r\n", "focus"}},
        {"button cancelled", "button13", {""}, {}, {kAskValue, "insert <input type=button value= name=>\r\n", "focus"}},
        {"radio", "radionbutton1", {"da"}, {}, {kAskValue, "insert <input type=radio value=da name=>\r\n", "focus"}},
        {"check box", "checkbox1", {""}, {}, {kAskValue, "insert <input type=checkbox value= name=>\r\n", "focus"}},
        {"table",
         "TABLE1",
         {"1", "2", "3"},
         {},
         {kAskBorder, kAskSpacing, kAskPadding, "insert <table border=1 cellspacing=2 cellpadding=3>\r\n", "focus"}},
        {"table, first cancelled",
         "TABLE1",
         {"", "2", "3"},
         {},
         {kAskBorder, kAskSpacing, kAskPadding, "insert <table border= cellspacing=2 cellpadding=3>\r\n", "focus"}},
        {"table, all cancelled",
         "TABLE1",
         {"", "", ""},
         {},
         {kAskBorder, kAskSpacing, kAskPadding, "insert <table border= cellspacing= cellpadding=>\r\n", "focus"}},
        {"hr", "HR1", {"80%"}, {}, {"ask Dolzina / Dolzinata e", "insert <hr width=80%>\r\n", "focus"}},
        {"hr 300",
         "HR1",
         {h300},
         {},
         {"ask Dolzina / Dolzinata e", "insert <hr width=" + std::string(245, 'h') + "\r\n", "focus"}},
        {"img",
         "Button3",
         {},
         std::string("/home/ana/moi sliki/a b.gif"),
         {kPick, "insert <img src=/home/ana/moi sliki/a b.gif>\r\n", "focus", "focus",
          kRestore}}, // appendLine focuses, and so does the command after it
        {"img cancelled", "Button3", {}, std::nullopt, {kPick, "focus", kRestore}},
        {"img empty name", "Button3", {}, std::string(), {kPick, "focus", kRestore}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Fresh for every case, and declared before the two fakes that refer to it.
        Log log;
        LoggingArea area(log);
        FakePrompts prompts(log, c.answers, c.picked);
        runPromptedTag(c.control, area, prompts);
        // The whole list must match, so a question that is missing, added or asked out of order
        // fails just like a wrong tag.
        EXPECT_EQ(log, c.log);
        // Holds for cancelled commands too: the user ends up back in the text either way.
        EXPECT_TRUE(area.doc.focused());
    }
}

TEST(PromptedTags, AppendFailureStopsTheCommand)
{
    // One command that prompts and one that picks a file, as the image command has more steps
    // after its append that must be skipped.
    for (const char* control : {"TABLE1", "Button3"}) {
        SCOPED_TRACE(control);
        Log log;
        LoggingArea area(log);
        // Leaves room for 10 characters, fewer than either line needs: the table tag has 44 and
        // the image tag 20, each before its line break.
        area.doc.setText(std::string(kCapacity - 10, 'x'));
        // Starts without the focus, so that the check after the failure can tell whether the
        // command set it.
        area.doc.setFocused(false);
        // Serves both controls: the table uses the three answers, the image only the picked file.
        FakePrompts prompts(log, {"1", "2", "3"}, std::string("/tmp/a.gif"));
        try {
            runPromptedTag(control, area, prompts);
            ADD_FAILURE() << "no error";
        } catch (const CommandError& e) {
            EXPECT_EQ(std::string(e.what()), kInsertionError);
        }
        // The length is unchanged, so the insert is all or nothing: no part of the tag was written
        // to fill the remaining room.
        EXPECT_EQ(area.doc.length(), kCapacity - 10);
        EXPECT_FALSE(area.doc.focused());
        // Nothing after the failing append ran: no focus, no filter restored.
        for (const std::string& entry : log) {
            EXPECT_NE(entry, "focus");
            EXPECT_NE(entry, kRestore);
        }
    }
}

TEST(PromptedTags, UnknownControlIsRejected)
{
    Log log;
    LoggingArea area(log);
    FakePrompts prompts(log, {});
    // Button1 is a real control, but a fixed tag, so this lookup does not know it. The error is a
    // different type from the CommandError of a failed append.
    EXPECT_THROW(runPromptedTag("Button1", area, prompts), std::invalid_argument);
    // Rejected before anything happened: no question, no insert, no focus.
    EXPECT_TRUE(log.empty());
}

// ---- BODY -------------------------------------------------------------------------

TEST(BodyTag, NineVariants)
{
    // Letters stand for the eight fields; "-" leaves a field empty.
    auto fields = [](std::string_view given) {
        BodyFields f;
        // Gives the letter itself as the field's value, so "IC" sets the image to "I" and the
        // color to "C" and leaves the other six empty. Each value in the expected tag then shows
        // which field it came from.
        auto pick = [&](char letter) {
            return given.find(letter) != std::string_view::npos ? std::string(1, letter) : std::string();
        };
        f.image = pick('I');
        f.color = pick('C');
        f.text = pick('T');
        f.link = pick('L');
        f.vlink = pick('V');
        f.hlink = pick('H');
        f.onload = pick('O');
        f.alink = pick('A');
        return f;
    };
    struct Case {
        std::string given;
        std::string expected;
    };
    // The first empty field, tested in the order image, color, text, link, vlink, hlink, alink,
    // onload, chooses the variant, and only that field's attribute is left out. Later empty ones
    // stay as empty attributes: "ICTL" lacks vlink, hlink, alink and onload, and the tag drops
    // vlink but keeps alink="", hlink="" and OnLoad="".
    const Case cases[] = {
        // 1: image empty (link before text)
        {"", R"(<body bgcolor="" link="" text="" alink="" vlink="" hlink="" OnLoad="">)"},
        {"CTLVHOA", R"(<body bgcolor="C" link="L" text="T" alink="A" vlink="V" hlink="H" OnLoad="O">)"},
        // 2: color empty
        {"I", R"(<body background="I" link="" text="" alink="" vlink="" hlink="" OnLoad="">)"},
        {"ITLVHOA", R"(<body background="I" link="L" text="T" alink="A" vlink="V" hlink="H" OnLoad="O">)"},
        // 3: text first empty
        {"IC", R"(<body bgcolor="C" background="I" link="" alink="" vlink="" hlink="" OnLoad="">)"},
        {"ICLVHOA", R"(<body bgcolor="C" background="I" link="L" alink="A" vlink="V" hlink="H" OnLoad="O">)"},
        // 4: link first empty
        {"ICT", R"(<body bgcolor="C" background="I" text="T" alink="" vlink="" hlink="" OnLoad="">)"},
        // 5: vlink first empty (alink, though empty too, is tested after hlink)
        {"ICTL", R"(<body bgcolor="C" background="I" text="T" link="L" alink="" hlink="" OnLoad="">)"},
        {"ICTLHOA", R"(<body bgcolor="C" background="I" text="T" link="L" alink="A" hlink="H" OnLoad="O">)"},
        // 6: hlink first empty
        {"ICTLV", R"(<body bgcolor="C" background="I" text="T" link="L" alink="" vlink="V" OnLoad="">)"},
        // 7: alink first empty
        {"ICTLVH", R"(<body bgcolor="C" background="I" text="T" link="L" vlink="V" hlink="H" OnLoad="">)"},
        {"ICTLVHO", R"(<body bgcolor="C" background="I" text="T" link="L" vlink="V" hlink="H" OnLoad="O">)"},
        // 8: only onload empty
        {"ICTLVHA", R"(<body bgcolor="C" background="I" text="T" link="L" alink="A" vlink="V" hlink="H">)"},
        // 9: full
        {"ICTLVHOA", R"(<body bgcolor="C" background="I" text="T" link="L" alink="A" vlink="V" hlink="H" OnLoad="O">)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.given);
        EXPECT_EQ(composeBody(fields(c.given)), c.expected);
    }
}

TEST(BodyTag, ValuesGoInUnchanged)
{
    // Filled by position, in the order image, color, text, link, vlink, hlink, onload, alink. The
    // tag has its own order, with bgcolor first and alink right after link, so the two must not be
    // confused. Quotes and spaces inside a value are copied as they are, with no escaping.
    BodyFields f{"a\"b", "#FFF", " t ", "l", "v", "h", "alert(\"x\")", "a"};
    EXPECT_EQ(
        composeBody(f),
        R"t(<body bgcolor="#FFF" background="a"b" text=" t " link="l" alink="a" vlink="v" hlink="h" OnLoad="alert("x")">)t");
}

TEST(BodyTag, CutTo255)
{
    BodyFields f{std::string(40, 'i'), std::string(40, 'c'), std::string(40, 't'), std::string(40, 'l'),
                 std::string(40, 'v'), std::string(40, 'h'), std::string(40, 'o'), std::string(40, 'a')};
    // Five values of 40 make 200, and the names and quotes around them make 55, so the limit falls
    // exactly after the closing quote of alink. The vlink, hlink and OnLoad attributes and the
    // final ">" are gone.
    const std::string expected = R"(<body bgcolor=")" + f.color + R"(" background=")" + f.image + R"(" text=")" +
                                 f.text + R"(" link=")" + f.link + R"(" alink=")" + f.alink + "\"";
    // Guards the arithmetic of the expected string itself; if it were off, the comparison below
    // would mislead.
    ASSERT_EQ(expected.size(), 255u);
    EXPECT_EQ(composeBody(f), expected);

    // A long field is cut to 255 first, then the tag.
    BodyFields longImage;
    longImage.image = std::string(300, 'i');
    // With the color empty the tag has no bgcolor and starts with "<body background=" and a quote,
    // 18 characters, which leaves 237 for the image.
    EXPECT_EQ(composeBody(longImage), R"(<body background=")" + std::string(237, 'i'));
}
