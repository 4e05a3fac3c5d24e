#include "core/pagecheck.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;

namespace {

// Pages start with this unless a case is about the doctype or the title.
const std::string kHead = "<!DOCTYPE html>\r\n<title>Page</title>\r\n";

// What a test expects of a problem: the text marked, its line and column and
// the message. The line and column are checked against the offset as well.
struct Expected {
    std::string marked;
    std::size_t line;
    std::size_t column;
    Severity severity;
    std::string message;
};

void expectProblems(const std::string& page, const std::vector<Expected>& expected)
{
    SCOPED_TRACE(page);
    const std::vector<Problem> problems = checkPage(page);
    ASSERT_EQ(problems.size(), expected.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& problem = problems[i];
        SCOPED_TRACE(problem.message);
        ASSERT_LE(problem.offset + problem.length, page.size());
        EXPECT_EQ(page.substr(problem.offset, problem.length), expected[i].marked);
        EXPECT_EQ(problem.line, expected[i].line);
        EXPECT_EQ(problem.column, expected[i].column);
        EXPECT_EQ(problem.severity, expected[i].severity);
        EXPECT_EQ(problem.message, expected[i].message);
    }
}

struct PageCase {
    std::string page;
    std::vector<Expected> problems;
};

constexpr Severity W = Severity::Warning;
constexpr Severity E = Severity::Error;

} // namespace

TEST(PageCheck, FindsTheMistakesLearnersMakeWhereTheyAre)
{
    const PageCase cases[] = {
        // an unclosed element
        {kHead + "<div>text\r\n", {{"<div>", 3, 1, W, "Warning: missing </div>"}}},
        // a misspelt end tag
        {kHead + "<p>text</dvi></p>\r\n", {{"</dvi>", 3, 8, W, "Warning: discarding unexpected </dvi>"}}},
        // a missing </table>: what follows lands in the table
        {kHead + "<table><tr><td>x</td></tr>\r\n<p>after</p>\r\n",
         {{"<table>", 3, 1, W, "Warning: missing </table>"},
          {"<p>", 4, 1, W, "Warning: <p> isn't allowed in <table> elements"}}},
        // misnested elements
        {kHead + "<p><b><i>x</b></i></p>\r\n", {{"</b>", 3, 11, W, "Warning: replacing unexpected b with </b>"}}},
        // a paragraph left open before a block: its </p> makes another, empty one
        {kHead + "<p>one\r\n<div>two</div>\r\n</p>\r\n", {{"</p>", 5, 1, W, "Warning: inserting implicit <p>"}}},
        // an unknown element
        {kHead + "<p><dvi>x</dvi></p>\r\n",
         {{"<dvi>", 3, 4, E, "Error: <dvi> is not recognized!"},
          {"<dvi>", 3, 4, W, "Warning: discarding unexpected <dvi>"},
          {"</dvi>", 3, 10, W, "Warning: discarding unexpected </dvi>"}}},
        // an unknown attribute
        {kHead + "<p clas=\"x\">text</p>\r\n",
         {{"<p clas=\"x\">", 3, 1, W, "Warning: <p> proprietary attribute \"clas\""}}},
        // two elements with one id
        {kHead + "<p id=\"a\">1</p>\r\n<p id=\"a\">2</p>\r\n",
         {{"<p id=\"a\">", 4, 1, W, "Warning: <p> anchor \"a\" already defined"}}},
        // a bare & and a bad entity
        {kHead + "<p>Tom&Jerry &copy &nbps;</p>\r\n",
         {{"&Jerry", 3, 7, W, "Warning: unescaped & or unknown entity \"&Jerry\""},
          {"&copy", 3, 14, W, "Warning: entity \"&copy\" doesn't end in ';'"},
          {"&nbps;", 3, 20, W, "Warning: unescaped & or unknown entity \"&nbps\""}}},
        // a picture without alt
        {kHead + "<p><img src=\"cat.png\"></p>\r\n",
         {{"<img src=\"cat.png\">", 3, 4, W, "Warning: <img> lacks \"alt\" attribute"}}},
        // no doctype, no title
        {"<p>text</p>\r\n",
         {{"<p>", 1, 1, W, "Warning: missing <!DOCTYPE> declaration"},
          {"<p>", 1, 1, W, "Warning: inserting missing 'title' element"}}},
        // a quote left open swallows the rest of the page; Tidy finds out at its end
        {kHead + "<p><a href=\"x.html>link</a> more</p>\r\n<p>next</p>\r\n",
         {{"<a href=\"x.html>", 3, 4, W, "Warning: missing </a>"},
          {">", 4, 11, W, "Warning: <a> end of file while parsing attributes"},
          {">", 4, 11, W, "Warning: suspected missing quote mark for attribute value"}}},
    };
    for (const PageCase& c : cases)
        expectProblems(c.page, c.problems);
}

TEST(PageCheck, AStrayEndTagIsMarkedWhereItStands)
{
    const PageCase cases[] = {
        {kHead + "<b>x</i></b>\r\n", {{"</i>", 3, 5, W, "Warning: replacing unexpected i with </i>"}}},
        {kHead + "<em>y</strong></em>\r\n",
         {{"</strong>", 3, 6, W, "Warning: replacing unexpected strong with </strong>"}}},
        // Nested tags of the same name close their own; the stray one is the last.
        {kHead + "<p><i><i>a</i></i></i></p>\r\n",
         {{"<i>", 3, 4, W, "Warning: nested emphasis <i>"}, {"</i>", 3, 19, W, "Warning: discarding unexpected </i>"}}},
        // A stray end tag in a comment is no tag.
        {kHead + "<p><!-- </I> -->a</I></p>\r\n", {{"</I>", 3, 18, W, "Warning: discarding unexpected </i>"}}},
    };
    for (const PageCase& c : cases)
        expectProblems(c.page, c.problems);
}

TEST(PageCheck, WhatIsNotHtmlIsNotChecked)
{
    const std::string notMarkup[] = {
        "body {\r\n  color: red;\r\n}\r\n",
        "Just a note, with 1 < 2 and a<3 > b.\r\n",
        "if (a <= b && c < d) x();\r\n",
        std::string(kMarkupSample, 'x') + "<p>after the first 64 KB",
    };
    for (const std::string& page : notMarkup) {
        SCOPED_TRACE(page.substr(0, 40));
        EXPECT_TRUE(checkPage(page).empty());
    }
    // Markup anywhere in the sample is enough to check the page.
    for (const std::string_view start : {"<p>", "<!-- a -->", "</dvi>", "text <b>"})
        EXPECT_FALSE(checkPage(std::string(start) + "<dvi>").empty()) << start;

    struct Name {
        std::string name;
        bool checked;
    };
    const Name names[] = {
        {"", true},
        {"/home/me/page.html", true},
        {"/home/me/page", true},
        {"/home/me/style.css", false},
        {"/home/me/STYLE.CSS", false},
        {"/home/me/app.js", false},
        {"/home/me/data.json", false},
        {"/home/me/notes.txt", false},
        {"/home/me/README.md", false},
        {"/home/me/page.md.html", true},
        {"/home/me.css/page.html", true},
    };
    for (const Name& n : names)
        EXPECT_EQ(checksFileName(n.name), n.checked) << n.name;
}

TEST(PageCheck, LeavesOutNoiseThatRealPagesCarry)
{
    // Attributes HTML5 dropped, vendor attributes Tidy knows, obsolete
    // elements, custom elements, unquoted and empty values, the html, head
    // and body a page may leave out, empty elements: none is a mistake here.
    const std::string page =
        kHead + "<body bgcolor=white text=black>\r\n"
                "<table border=1 cellspacing=2 height=10 bordercolor=red><tr><td nowrap>x</td></tr></table>\r\n"
                "<p align=>\r\n<hr width=50>\r\n<center><font color=red>old</font></center>\r\n"
                "<my-widget>custom</my-widget>\r\n<p></p>\r\n<b>\r\n</b>\r\n"
                "<div data-x=\"1\" aria-label=\"y\" role=\"note\">a & b</div>\r\n"
                "<img src=\"a.png\" alt=\"\">\r\n";
    expectProblems(page, {});
}

TEST(PageCheck, ACleanPageHasNoProblems)
{
    expectProblems("<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                   "<title>Страница</title>\r\n</head>\r\n<body>\r\n<h1>Здраво</h1>\r\n"
                   "<p>Text &amp; <a href=\"b.html?x=1&amp;y=2\">a link</a>, &copy; 2024.</p>\r\n"
                   "<ul>\r\n<li>one</li>\r\n<li>two</li>\r\n</ul>\r\n<img src=\"a.png\" alt=\"A cat\">\r\n"
                   "</body>\r\n</html>\r\n",
                   {});
    // Nothing written, nothing to check.
    expectProblems("", {});
    expectProblems(" \r\n\t\r\n", {});
}

TEST(PageCheck, PositionsCountCharactersAfterMultiByteText)
{
    // Two-byte Cyrillic, a four-byte emoji, a tab (one column for Tidy too), a
    // control character Tidy drops, a lone CR ending a line, and an é.
    const std::string page = kHead + "<p>Здраво 😀\t&bad; ж\x01ж <dvi>ж</dvi></p>\r\n\r\n<p>é<img src=a.png>\rжж<b>\n";
    expectProblems(page, {{"&bad;", 3, 13, W, "Warning: unescaped & or unknown entity \"&bad\""},
                          {"<dvi>", 3, 23, E, "Error: <dvi> is not recognized!"},
                          {"<dvi>", 3, 23, W, "Warning: discarding unexpected <dvi>"},
                          {"</dvi>", 3, 29, W, "Warning: discarding unexpected </dvi>"},
                          {"<img src=a.png>", 5, 5, W, "Warning: <img> lacks \"alt\" attribute"},
                          {"<b>", 6, 3, W, "Warning: missing </b>"}});
}

TEST(PageCheck, AByteOrderMarkAndANulDoNotShiftPositions)
{
    expectProblems("\xEF\xBB\xBF" + kHead + "<dvi>", {{"<dvi>", 3, 1, E, "Error: <dvi> is not recognized!"},
                                                      {"<dvi>", 3, 1, W, "Warning: discarding unexpected <dvi>"}});
    expectProblems(kHead + std::string("<p>a\0b", 6) + "<dvi></p>",
                   {{"<dvi>", 3, 7, E, "Error: <dvi> is not recognized!"},
                    {"<dvi>", 3, 7, W, "Warning: discarding unexpected <dvi>"}});
}

TEST(PageCheck, APageOverTheLimitIsNotChecked)
{
    const std::string line = "<p>Line of a page, with some text to fill it out.</p>\r\n";
    std::string page = kHead + "<dvi>\r\n";
    while (page.size() + line.size() <= kCheckLimit)
        page += line;
    page.append(kCheckLimit - page.size(), ' ');
    ASSERT_EQ(page.size(), kCheckLimit);
    EXPECT_FALSE(checkPage(page).empty());
    page += ' ';
    EXPECT_TRUE(checkPage(page).empty());
}

TEST(PageCheck, PrintsNothing)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    const std::vector<Problem> problems = checkPage("<p>&x <dvi><img></table>\r\n");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    EXPECT_FALSE(problems.empty());
}
