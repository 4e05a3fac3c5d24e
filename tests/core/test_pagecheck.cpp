/*
 * Runs checkPage on small pages and compares the problems it reports: the text marked, line,
 * column, severity, message and the other tag of a pair. Most tests go through expectProblems,
 * which wants exactly the listed problems in the listed order. The fix tests take the first
 * problem's fix, pass it to applyFix and look at the resulting page and caret. Folder supplies
 * real files for pages that name a path on the disk. The rest settles when a page is checked at
 * all: by its content, its file name and its size.
 */
#include "core/pagecheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <unistd.h>
#include <vector>

using namespace quorvel;

namespace {

// Pages start with this unless a case is about the doctype or the title.
const std::string kHead = "<!DOCTYPE html>\r\n<title>Page</title>\r\n";

// What a test expects of a problem: the text marked, its line and column, the
// message, and the other end's text for a problem about a pair.
struct Expected {
    // Compared with the bytes the problem's offset and length cut from the page, so the tables
    // need no byte offsets.
    std::string marked;
    std::size_t line;
    std::size_t column;
    Severity severity;
    std::string message;
    // Left empty when the problem has no second end.
    std::string other = {};
};

void expectProblems(const std::string& page, const std::vector<Expected>& expected, const PageContext& context = {})
{
    SCOPED_TRACE(page);
    const std::vector<Problem> problems = checkPage(page, context);
    // ASSERT and not EXPECT: the loop uses one index for both lists and must not run past the
    // expected one.
    ASSERT_EQ(problems.size(), expected.size());
    for (std::size_t i = 0; i < problems.size(); ++i) {
        const Problem& problem = problems[i];
        SCOPED_TRACE(problem.message);
        // substr quietly shortens a length that runs past the end, so a mark that is too long
        // would go unseen without this check.
        ASSERT_LE(problem.offset + problem.length, page.size());
        EXPECT_EQ(page.substr(problem.offset, problem.length), expected[i].marked);
        EXPECT_EQ(problem.line, expected[i].line);
        // Lines and columns count from 1, and columns count characters, while offset and length
        // above count bytes.
        EXPECT_EQ(problem.column, expected[i].column);
        EXPECT_EQ(problem.severity, expected[i].severity);
        EXPECT_EQ(problem.message, expected[i].message);
        // A problem without a second end gives an empty text, which equals the default in
        // Expected. So a second end that was not expected fails as well.
        const std::string other =
            problem.other ? page.substr(problem.other->offset, problem.other->length) : std::string();
        EXPECT_EQ(other, expected[i].other);
    }
}

struct PageCase {
    std::string page;
    std::vector<Expected> problems;
};

constexpr Severity W = Severity::Warning;
constexpr Severity E = Severity::Error;

// A folder of its own for files a page names, removed at the end.
class Folder {
public:
    // The process id keeps test programs running side by side apart. Within one program the path
    // is the same for each Folder, so only one may be alive at a time: the first to go would
    // remove the files of the other.
    Folder() : path_(std::filesystem::temp_directory_path() / ("pagecheck-" + std::to_string(::getpid())))
    {
        // Made ahead of time because opening a file for writing does not create the folders above
        // it.
        std::filesystem::create_directories(path_ / "sliki");
    }
    ~Folder() { std::filesystem::remove_all(path_); }
    // A copy would remove the folder on its own destruction, while the original still counts on
    // it.
    Folder(const Folder&) = delete;
    Folder& operator=(const Folder&) = delete;
    std::string file(const std::string& name) const
    {
        // The stream is a temporary, closed at the end of this statement, so the file is complete
        // on the disk before its path is returned.
        std::ofstream(path_ / name) << "x";
        return (path_ / name).string();
    }
    std::string path() const { return path_.string(); }

private:
    std::filesystem::path path_;
};

// Tidy's words that must never reach the user.
bool soundsLikeTidy(const std::string& message)
{
    // Matching is by exact substring, capitals included. The local word Atributot passes, since it
    // does not contain the English word attribute.
    for (const char* word : {"Warning", "Error", "missing", "unexpected", "discarding", "isn't", "lacks", "proprietary",
                             "entity", "replacing", "inserting", "declaration", "attribute", "element", "nested"}) {
        if (message.find(word) != std::string::npos)
            return true;
    }
    return false;
}

} // namespace

// One small page for each problem: its message, and where it is marked (both
// tags for a problem about a pair).
TEST(PageCheck, EachProblemSpeaksMacedonianAtBothItsEnds)
{
    // Must stay alive through the loop below: its file is named by one of the pages, and its path
    // is the page folder.
    const Folder folder;
    const std::string picture = folder.file("sliki/macka.jpg");
    const PageCase cases[] = {
        {kHead + "<div>text\r\n", {{"<div>", 3, 1, W, "<div> ne e zatvorena: nedostasuva </div>."}}},
        // Tidy opens the <span> again after </div>, and says it is not closed at what follows.
        {kHead + "<div><SPAN>x\r\n</div>\r\n<p>after</p>\r\n",
         {{"</div>", 4, 1, W, "</div> ne odgovara na <SPAN> od red 3: pred nea nedostasuva </SPAN>.", "<SPAN>"}}},
        {kHead + "<p><b><i>x</b></i></p>\r\n",
         {{"</b>", 3, 11, W, "</b> ne odgovara na <i> od red 3: pred nea nedostasuva </i>.", "<i>"}}},
        {kHead + "<p>one</span></p>\r\n", {{"</span>", 3, 7, W, "</span> nema svoja pochetna oznaka <span>."}}},
        {kHead + "<a href=\"x\">one\r\n<a href=\"y\">two</a>\r\n",
         {{"<a href=\"y\">", 4, 1, W, "<a> e otvorena vnatre vo <a> od red 3, koja ne e zatvorena.",
           "<a href=\"x\">"}}},
        {kHead + "<form>\r\n<form></form>\r\n",
         {{"<form>", 4, 1, W, "<form> e otvorena vnatre vo <form> od red 3, koja ne e zatvorena.", "<form>"}}},
        {kHead + "<p class=\"a\"id=\"b\">x</p>\r\n",
         {{"\"id", 3, 12, E, "Megju atributite nedostasuva prazno mesto."}}},
        {kHead + "<p class=\"a\" class=\"b\">x</p>\r\n",
         {{"<p class=\"a\" class=\"b\">", 3, 1, W, "Atributot class e naveden dvapati."}}},
        {kHead + "<p><a href=\"x.html>link</a> more</p>\r\n<p>next</p>\r\n",
         {{"href=\"x.html", 3, 7, E, "Navodnikot na href ne e zatvoren."}}},
        {kHead + "<p><Dvi>x</Dvi></p>\r\n", {{"<Dvi>", 3, 4, E, "<Dvi> ne e HTML oznaka.", "</Dvi>"}}},
        {kHead + "<p clas=\"x\">text</p>\r\n", {{"<p clas=\"x\">", 3, 1, W, "clas ne e atribut na <p>."}}},
        {kHead + "<p>a</br>b</p>\r\n", {{"</br>", 3, 5, W, "</br> ne postoi: napishi <br>."}}},
        {kHead + "<div/>\r\n", {{"<div/>", 3, 1, W, "<div/> ne ja zatvora oznakata: napishi <div></div>."}}},
        {kHead + "<p><img src=\"cat.png\"></p>\r\n",
         {{"<img src=\"cat.png\">", 3, 4, W, "Slikata nema alt: opishi ja so alt=\"...\"."}}},
        {kHead + "<p>Tom&Jerry</p>\r\n", {{"&Jerry", 3, 7, W, "Znakot & se pishuva &amp;."}}},
        {"<title>Page</title>\r\n<p>text</p>\r\n",
         {{"<title>", 1, 1, W, "Na pochetokot nedostasuva <!DOCTYPE html>."}}},
        {"<!DOCTYPE html>\r\n<p>text</p>\r\n", {{"<p>", 2, 1, W, "Stranicata nema <title>."}}},
        {"<!DOCTYPE html>\r\n<html>\r\n<title>Page</title>\r\n<p>x</p>\r\n</html>\r\n",
         {{"<html>", 2, 1, W, "<html> nema lang: dodadi lang=\"mk\"."}}},
        {"<!DOCTYPE html>\r\n<head>\r\n<title>Page</title>\r\n<p>text</p>\r\n</head>\r\n<body></body>\r\n",
         {{"<p>", 4, 1, W, "<p> ne smee vo <head>: premesti ja vo <body>."}}},
        {kHead + "<img src=\"" + picture + "\" alt=\"\">\r\n",
         {{picture, 3, 11, W, "Adresata " + picture + " e pateka na diskot: na mrezhata nema da se vidi."}}},
        // others, in the same words
        {kHead + "<p>a &copy b &nbps; c</p>\r\n",
         {{"&copy", 3, 6, W, "Po &copy nedostasuva tochka-zapirka: napishi &copy;."},
          {"&nbps;", 3, 14, W, "&nbps; ne e poznat znak: proveri go imeto."}}},
        {kHead + "<dl>term</dl>\r\n", {{"term", 3, 5, W, "Pred ova nedostasuva <dt>."}}},
        {kHead + "<p id=\"a\">1</p>\r\n<p id=\"a\">2</p>\r\n",
         {{"<p id=\"a\">", 4, 1, W, "id=\"a\" vekje go ima druga oznaka."}}},
        {kHead + "<table><tr><td>x</td></tr>\r\n<p>after</p>\r\n",
         {{"<table>", 3, 1, W, "<table> ne e zatvorena: nedostasuva </table>."},
          {"<p>", 4, 1, W, "<p> ne smee vo <table>."}}},
    };
    for (const PageCase& c : cases) {
        // The second field is the page's folder, set here so that the path to the picture can be
        // judged.
        expectProblems(c.page, c.problems, {false, folder.path(), ""});
        // The same page is checked again with the default context, this time for the wording
        // alone. That way messages which appear only without a folder are looked at too.
        for (const Problem& problem : checkPage(c.page))
            EXPECT_FALSE(soundsLikeTidy(problem.message)) << problem.message;
    }

    // Letters a Windows-1252 page has no byte for are one problem, at the first code.
    const std::string codes = kHead + "<p>&#1047;&#1076;ravo, &#169; &#1047;</p>\r\n";
    expectProblems(codes, {{"&#1047;", 3, 4, W, "Bukvite se zapishani kako kodovi: dodadi <meta charset=\"utf-8\">."}},
                   {true, "", ""});
    // With the flag off the same codes are no problem.
    expectProblems(codes, {}, {false, "", ""});
}

// A missing quote or space makes the parser read what follows wrongly; that
// problem alone is reported, and the page it fixes has none.
TEST(PageCheck, ACauseHidesWhatFollowsFromIt)
{
    // These pages have a quote left open or a space missing between attributes. Read literally,
    // the open quote swallows the tags after it, which would bring a string of further complaints.
    const std::string pages[] = {
        kHead + "<p><a href=\"x.html>link</a> more</p>\r\n<p class=\"n\">next</p>\r\n",
        kHead + "<p><a href=\"x.html>link</a> more</p>\r\n<p>next</p>\r\n<ul><li>a</li></ul>\r\n",
        kHead + "<a href=\"x title=\"y\">link</a>\r\n<p>after</p>\r\n",
        kHead + "<p><img src='a.png alt=''>x</p>\r\n<div>y</div>\r\n",
        kHead + "<p><img src=\"a.png\"alt=\"cat\"></p>\r\n",
    };
    for (const std::string& page : pages) {
        SCOPED_TRACE(page);
        const std::vector<Problem> problems = checkPage(page);
        ASSERT_EQ(problems.size(), 1u);
        // Checked before front is called, which is undefined on an empty list.
        ASSERT_EQ(problems.front().fixes.size(), 1u);
        const std::string fixed = applyFix(page, problems.front().fixes.front()).text;
        // Shows that nothing real was hidden: if the page had another mistake, it would come up
        // once the cause is mended.
        EXPECT_EQ(checkPage(fixed), std::vector<Problem>()) << fixed;
    }
    // A cause does not hide a problem of its own elsewhere.
    expectProblems(kHead + "<p class=\"a\"id=\"b\">x</p>\r\n<div>y\r\n",
                   {{"\"id", 3, 12, E, "Megju atributite nedostasuva prazno mesto."},
                    {"<div>", 4, 1, W, "<div> ne e zatvorena: nedostasuva </div>."}});
}

// Pages of different kinds, written well, have nothing to report.
TEST(PageCheck, ValidPagesHaveNoProblem)
{
    // Each page must give an empty list, so these guard against false alarms. A new check that
    // trips over one of them is too strict.
    const std::string pages[] = {
        // a whole page with every part
        "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
        "<title>Страница</title>\r\n</head>\r\n<body>\r\n<h1>Здраво</h1>\r\n"
        "<p>Text &amp; <a href=\"b.html?x=1&amp;y=2\">a link</a>, &copy; 2024.</p>\r\n"
        "<ul>\r\n<li>one</li>\r\n<li>two</li>\r\n</ul>\r\n<img src=\"sliki/a.png\" alt=\"A cat\">\r\n"
        "</body>\r\n</html>\r\n",
        // the least a page needs, with ends HTML lets go
        "<!DOCTYPE html>\r\n<title>Short</title>\r\n<p>One\r\n<p>Two<br>three\r\n<ul><li>a<li>b</ul>\r\n",
        // a form and a table
        "<!DOCTYPE html>\r\n<html lang=\"en\">\r\n<title>Form</title>\r\n<form action=\"/send\" method=\"post\">\r\n"
        "<label for=\"n\">Name</label> <input id=\"n\" name=\"n\" type=\"text\" required>\r\n"
        "<select name=\"s\"><option value=\"1\" selected>One</option></select>\r\n"
        "<button type=\"submit\">Send</button>\r\n</form>\r\n"
        "<table>\r\n<thead><tr><th>A</th><th>B</th></tr></thead>\r\n<tbody><tr><td>1</td><td>2</td></tr></tbody>\r\n"
        "</table>\r\n",
        // style, script and an inline picture with its own self-closing tags
        "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<title>Styled</title>\r\n"
        "<style>p > a { color: red; }</style>\r\n<script>if (1 < 2 && 3 > 2) document.title = \"</\" + "
        "\"p>\";</script>\r\n"
        "</head>\r\n<body>\r\n<svg width=\"10\" height=\"10\"><circle cx=\"5\" cy=\"5\" r=\"4\"/></svg>\r\n"
        "<p>a &lt; b, <em>c</em> &gt; d</p>\r\n</body>\r\n</html>\r\n",
        // sections of today's HTML, and addresses on the web and beside the page
        "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<title>Blog</title>\r\n<header><nav><a href=\"/\">Home</a> "
        "<a href=\"//example.org/x\">x</a></nav></header>\r\n<main>\r\n<article><h2>A</h2><p>Text</p>"
        "<figure><img src=\"/slika.png\" alt=\"\"><figcaption>Cap</figcaption></figure></article>\r\n"
        "</main>\r\n<footer><p>&copy; 2025</p></footer>\r\n",
    };
    // The flag and both folders are set, so the checks that depend on them have their chance to
    // complain. The Cyrillic written as plain letters is not taken for codes, and addresses
    // starting with one slash or two are not taken for paths on the disk.
    for (const std::string& page : pages)
        expectProblems(page, {}, {true, "/tmp", "/root"});
    // Nothing written, nothing to check.
    expectProblems("", {});
    // White space alone must not bring up the missing doctype or title.
    expectProblems(" \r\n\t\r\n", {});
}

// Each fix, chosen for the page's first problem: the page after it, and where the caret goes.
TEST(PageCheck, FixesMendThePage)
{
    const Folder folder;
    const std::string picture = folder.file("sliki/macka.jpg");
    // The later fields have defaults, so a case spells out just as many as it needs.
    struct FixCase {
        std::string before;
        std::string label;
        // The whole page after the fix, so a change anywhere else in it fails the case too.
        std::string after;
        std::optional<std::string> caretBefore = std::nullopt; // the text before the caret, when it matters
        // Expected of the fix itself. It is true only for the case that adds the meta charset,
        // where codes turn into letters the old encoding cannot hold.
        bool toUtf8 = false;
        PageContext context = {};
    };
    // Where an insertion lands matters. In an img with an unquoted src, alt goes before the space
    // and slash that close the tag. A missing end tag goes right after the text, ahead of the line
    // break. HTML in capitals stays in capitals. In the charset case the Cyrillic and emoji codes
    // become letters, while code 169 is left as written.
    const FixCase cases[] = {
        {kHead + "<img src=\"a.png\">\r\n", "Dodadi alt=\"\"", kHead + "<img src=\"a.png\" alt=\"\">\r\n"},
        {kHead + "<img src=a.png />\r\n", "Dodadi alt=\"\"", kHead + "<img src=a.png alt=\"\" />\r\n"},
        {kHead + "<p>A&B</p>\r\n", "Napishi &amp;", kHead + "<p>A&amp;B</p>\r\n"},
        {"<title>T</title>\r\n<p>x</p>\r\n", "Dodadi <!DOCTYPE html>",
         "<!DOCTYPE html>\r\n<title>T</title>\r\n<p>x</p>\r\n"},
        {"<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n</head>\r\n<p>x</p>\r\n", "Dodadi <title></title>",
         "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<title></title>\r\n</head>\r\n<p>x</p>\r\n",
         "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<title>"},
        {"<!DOCTYPE html>\r\n<p>x</p>\r\n", "Dodadi <title></title>",
         "<!DOCTYPE html>\r\n<title></title>\r\n<p>x</p>\r\n", "<!DOCTYPE html>\r\n<title>"},
        {"<!DOCTYPE html>\r\n<HTML>\r\n<title>T</title>\r\n", "Dodadi lang=\"mk\"",
         "<!DOCTYPE html>\r\n<HTML lang=\"mk\">\r\n<title>T</title>\r\n"},
        {kHead + "<p>a</br>b</p>\r\n", "Napishi <br>", kHead + "<p>a<br>b</p>\r\n"},
        {kHead + "<div>text\r\n</body>\r\n", "Dodadi </div>", kHead + "<div>text</div>\r\n</body>\r\n"},
        {kHead + "<ul>\r\n<li><b>one\r\n</ul>\r\n", "Dodadi </b> pred </ul>",
         kHead + "<ul>\r\n<li><b>one</b>\r\n</ul>\r\n"},
        {kHead + "<p><a href=\"x.html>link</a></p>\r\n", "Zatvori go navodnikot",
         kHead + "<p><a href=\"x.html\">link</a></p>\r\n"},
        {kHead + "<p class='a'id='b'>x</p>\r\n", "Stavi prazno mesto", kHead + "<p class='a' id='b'>x</p>\r\n"},
        {kHead + "<div class=\"x\" />y\r\n", "Napishi <div></div>", kHead + "<div class=\"x\"></div>y\r\n"},
        {kHead + "<img src=\"" + picture + "\" alt=\"\">\r\n",
         "Napishi sliki/macka.jpg",
         kHead + "<img src=\"sliki/macka.jpg\" alt=\"\">\r\n",
         std::nullopt,
         false,
         {false, folder.path(), ""}},
        {kHead + "<img src=\"~/sliki/macka.jpg\" alt=\"\">\r\n",
         "Napishi sliki/macka.jpg",
         kHead + "<img src=\"sliki/macka.jpg\" alt=\"\">\r\n",
         std::nullopt,
         false,
         {false, folder.path() + "/", folder.path()}},
        {"<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<title>&#1047;</title>\r\n</head>\r\n"
         "<p>&#1047;&#1076;ravo &#169; &#128512;</p>\r\n",
         "Dodadi <meta charset=\"utf-8\">",
         "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n<title>З</title>\r\n"
         "</head>\r\n<p>Здravo &#169; 😀</p>\r\n",
         std::nullopt,
         true,
         {true, "", ""}},
    };
    for (const FixCase& c : cases) {
        SCOPED_TRACE(c.before);
        // A page may have more than one problem; the case is about the first in the list.
        const std::vector<Problem> problems = checkPage(c.before, c.context);
        // Stops here if nothing was found, since front on an empty list is undefined.
        ASSERT_FALSE(problems.empty());
        // A reference into problems, which lives until the end of this turn of the loop.
        const std::vector<Fix>& fixes = problems.front().fixes;
        ASSERT_EQ(fixes.size(), 1u);
        EXPECT_EQ(fixes.front().label, c.label);
        EXPECT_EQ(fixes.front().toUtf8, c.toUtf8);
        const Fixed fixed = applyFix(c.before, fixes.front());
        EXPECT_EQ(fixed.text, c.after);
        if (c.caretBefore) {
            // The caret is a byte offset into the new text. For an added title the text before it
            // ends with the opening tag, which leaves the caret between the two tags, ready for
            // typing.
            EXPECT_EQ(fixed.text.substr(0, fixed.caret), *c.caretBefore);
        }
    }
    // No relative address for a file outside the page's folder, or for a page not saved.
    const std::string page = kHead + "<img src=\"" + picture + "\" alt=\"\">\r\n";
    // A relative address can be written only when the page's folder is known and the file lies
    // inside it.
    for (const std::string& pageFolder : {std::string("/nowhere"), std::string()}) {
        const std::vector<Problem> problems = checkPage(page, {false, pageFolder, ""});
        // The path is reported all the same; what falls away is the offer to mend it.
        ASSERT_EQ(problems.size(), 1u);
        EXPECT_EQ(problems.front().kind, ProblemKind::DiskPath);
        EXPECT_TRUE(problems.front().fixes.empty());
    }
}

TEST(PageCheck, WhatIsNotHtmlIsNotChecked)
{
    // A less-than sign followed by a space, a digit or an equals sign does not open a tag. The
    // last text has a real tag, but it begins just past the sample of kMarkupSample bytes, so it
    // is not seen.
    const std::string notMarkup[] = {
        "body {\r\n  color: red;\r\n}\r\n",
        "Just a note, with 1 < 2 and a<3 > b.\r\n",
        "if (a <= b && c < d) x();\r\n",
        std::string(kMarkupSample, 'x') + "<p>after the first 64 KB",
    };
    for (const std::string& page : notMarkup) {
        // Shortened because the last text is as long as the sample and would flood the trace.
        SCOPED_TRACE(page.substr(0, 40));
        EXPECT_TRUE(checkPage(page).empty());
    }
    // Markup anywhere in the sample is enough to check the page.
    for (const std::string_view start : {"<p>", "<!-- a -->", "</dvi>", "text <b>"})
        EXPECT_FALSE(checkPage(std::string(start) + "<dvi>").empty()) << start;

    struct Name {
        std::string name;
        // True is expected also for a name without an extension, so only known other kinds are
        // turned away.
        bool checked;
    };
    // The last extension of the file name decides, in any case of letters. So page.md.html is
    // checked for its html, and the dot in the folder me.css does not count.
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
    // An ampersand between spaces is let through here, while Tom&Jerry, where a name follows it
    // directly, is reported in the first test.
    expectProblems(page, {});
}

TEST(PageCheck, PositionsCountCharactersAfterMultiByteText)
{
    // Two-byte Cyrillic, a four-byte emoji, a tab (one column for Tidy too), a
    // control character Tidy drops, a lone CR ending a line, and an é.
    const std::string page = kHead + "<p>Здраво 😀\t&bad; ж\x01ж <dvi>ж</dvi></p>\r\n\r\n<p>é<img src=a.png>\rжж<b>\n";
    expectProblems(page, {{"&bad;", 3, 13, W, "&bad; ne e poznat znak: proveri go imeto."},
                          {"<dvi>", 3, 23, E, "<dvi> ne e HTML oznaka.", "</dvi>"},
                          {"<img src=a.png>", 5, 5, W, "Slikata nema alt: opishi ja so alt=\"...\"."},
                          {"<b>", 6, 3, W, "<b> ne e zatvorena: nedostasuva </b>."}});
}

TEST(PageCheck, AByteOrderMarkAndANulDoNotShiftPositions)
{
    // The mark is three bytes at the front. They count in the offset, which must still cut the
    // right text from the whole page, though they add nothing to line or column here.
    expectProblems("\xEF\xBB\xBF" + kHead + "<dvi>", {{"<dvi>", 3, 1, E, "<dvi> ne e HTML oznaka."}});
    // The length of 6 is given because a C string would end at the NUL. The p tag, a, NUL and b
    // take columns 1 to 6, so the next tag stands at 7.
    expectProblems(kHead + std::string("<p>a\0b", 6) + "<dvi></p>", {{"<dvi>", 3, 7, E, "<dvi> ne e HTML oznaka."}});
}

TEST(PageCheck, APageOverTheLimitIsNotChecked)
{
    const std::string line = "<p>Line of a page, with some text to fill it out.</p>\r\n";
    // The unknown tag at the top guarantees a problem. An empty result further down can then only
    // mean that the page was not checked.
    std::string page = kHead + "<dvi>\r\n";
    // Stops before a line would cross the limit, so the subtraction after the loop cannot go below
    // zero.
    while (page.size() + line.size() <= kCheckLimit)
        page += line;
    // Spaces fill the rest to the exact byte without adding a problem of their own.
    page.append(kCheckLimit - page.size(), ' ');
    ASSERT_EQ(page.size(), kCheckLimit);
    // The limit itself is still allowed; one byte more, added below, turns the check off.
    EXPECT_FALSE(checkPage(page).empty());
    page += ' ';
    EXPECT_TRUE(checkPage(page).empty());
}

TEST(PageCheck, PrintsNothing)
{
    // gtest captures the output descriptors themselves, so text written by a C library is caught
    // as well as text from the C++ streams.
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    // A page with several mistakes at once, to give the parser plenty of reasons to speak.
    const std::vector<Problem> problems = checkPage("<p>&x <dvi><img></table>\r\n");
    // Reading the captured text also ends the capture, so both streams are back to normal before
    // the last check.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    // Shows that the page really was checked, since a check that was skipped would be silent too.
    EXPECT_FALSE(problems.empty());
}
