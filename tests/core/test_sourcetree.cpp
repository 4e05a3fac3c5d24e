// The source tree: which element holds a position, after the parser's implied and moved tags, and where a
// browser's element or character lies in the text.
#include "core/encoding.h"
#include "core/sourcetree.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using quorvel::ElementPath;
using quorvel::SourceTree;
using quorvel::TreePlace;

// A page with the caret marked by '|': the text without it, and where it was.
struct Marked {
    std::string text;
    std::size_t at;
};
Marked marked(std::string page)
{
    const std::size_t at = page.find('|');
    page.erase(at, 1);
    return {page, at};
}

struct HolderCase {
    const char* page;
    const char* name; // "" when no element holds the caret
    ElementPath path;
    const char* startsWith; // what the text holds at the element's start
};

TEST(SourceTree, TheInnermostElementWhoseSourceHoldsThePosition)
{
    const HolderCase cases[] = {
        // Implied end tags: the <li> lasts until the next one starts.
        {"<ul>\r\n<li>one\r\n<li>t|wo\r\n</ul>", "li", {1, 0, 1}, "<li>t"},
        {"<ul>\r\n<li>o|ne\r\n<li>two\r\n</ul>", "li", {1, 0, 0}, "<li>o"},
        {"<p>on|e<p>two", "p", {1, 0}, "<p>one"},
        {"<p>one|<p>two", "p", {1, 1}, "<p>two"},
        // Misnested: <b><i>x</b>y</i> builds <b><i>x</i></b><i>y</i>; the second <i> came from the first's tag.
        {"<b><i>|x</b>y</i>", "i", {1, 0, 0}, "<i>x"},
        {"<b><i>x</b>|y</i>", "i", {1, 1}, "<i>x"},
        // An implied <tbody> is passed through.
        {"<table><tr><td>|x</td></tr></table>", "td", {1, 0, 0, 0, 0}, "<td>"},
        // Tags in a comment or a script are text; references are text.
        {"<!-- <p> -->\n<p>a|</p>", "p", {1, 0}, "<p>a"},
        {"<script>'<div>'</script><div>&amp;|</div>", "div", {1, 0}, "<div>&"},
        // <template> content counts as the template's children.
        {"<template><p>|x</p></template>", "p", {0, 0, 0}, "<p>x"},
        // The start tag itself belongs to its element; after the end tag, to the parent.
        {"<div><p|>x</p></div>", "p", {1, 0, 0}, "<p>"},
        {"<div><p>x</p>|</div>", "div", {1, 0}, "<div>"},
        {"<div><br|></div>", "br", {1, 0, 0}, "<br>"},
        // Text with no element of its own: html and body were implied.
        {"just |text", "", {}, ""},
    };
    for (const HolderCase& c : cases) {
        SCOPED_TRACE(c.page);
        const Marked page = marked(c.page);
        const SourceTree tree(page.text);
        const auto found = tree.elementAt(page.at);
        if (!*c.name) {
            EXPECT_FALSE(found);
            continue;
        }
        ASSERT_TRUE(found);
        const SourceTree::Element& element = tree.elements()[*found];
        EXPECT_EQ(element.name, c.name);
        EXPECT_EQ(tree.pathOf(*found), c.path);
        EXPECT_EQ(tree.elementAtPath(c.path), found);
        EXPECT_EQ(page.text.substr(element.start, std::string_view(c.startsWith).size()), c.startsWith);
    }
}

struct PlaceCase {
    const char* page; // '|' marks the expected position
    TreePlace place;
};

TEST(SourceTree, WhereABrowsersElementOrCharacterLies)
{
    const PlaceCase cases[] = {
        {"<p>a</p>|<div>b</div>", {{1, 1}, {}, 0}},
        // A character of text as it is: CR LF is one character, é one, 😀 two units.
        {"<p>a\r\n\xC3\xA9\xF0\x9F\x98\x80|b</p>", {{1, 0}, 0, 5}},
        {"<p>ab<b>c</b>d|e</p>", {{1, 0}, 1, 1}},
        // After a character reference the text is not the source's: the element's start instead.
        {"|<p>&amp;b</p>", {{1, 0}, 0, 2}},
        {"|<p>ab</p>", {{1, 0}, 0, 9}},
        {"|<p>a\xE2</p>", {{1, 0}, 0, 2}}, // a character cut short
        // An implied <tbody> has no start tag: its table's.
        {"|<table><tr><td>x</td></tr></table>", {{1, 0, 0}, {}, 0}},
    };
    for (const PlaceCase& c : cases) {
        SCOPED_TRACE(c.page);
        const Marked page = marked(c.page);
        EXPECT_EQ(SourceTree(page.text).position(c.place), page.at);
    }
    EXPECT_EQ(SourceTree("<p>x</p>").position({{1, 5}, {}, 0}), std::nullopt);
}

TEST(SourceTree, PlacesAreTheEditorsPositionsInEveryEncoding)
{
    // The editing area holds every page as UTF-8: é before the tag is two positions whatever the file's encoding.
    const std::string utf8 = "<p>\xC3\xA9</p>\r\n<b>x</b>";
    for (const auto encoding :
         {quorvel::PageEncoding::Windows1252, quorvel::PageEncoding::Utf8, quorvel::PageEncoding::Utf8Bom,
          quorvel::PageEncoding::Utf16Le, quorvel::PageEncoding::Utf16BeNoBom}) {
        const std::string text = quorvel::decodeToUtf8(quorvel::encodeFromUtf8(utf8, encoding), encoding);
        const SourceTree tree(text);
        const auto b = tree.elementAt(text.find('x'));
        ASSERT_TRUE(b);
        EXPECT_EQ(tree.elements()[*b].start, text.find("<b>"));
        EXPECT_EQ(tree.position({{1, 0}, 0, 1}), text.find("</p>"));
    }
}

// Two trees alike in every place and name.
void expectSameTree(const SourceTree& followed, const SourceTree& parsed)
{
    ASSERT_EQ(followed.elements().size(), parsed.elements().size());
    for (std::size_t i = 0; i < parsed.elements().size(); ++i) {
        const SourceTree::Element& a = followed.elements()[i];
        const SourceTree::Element& b = parsed.elements()[i];
        EXPECT_EQ(a.name, b.name) << i;
        EXPECT_EQ(a.start, b.start) << a.name;
        EXPECT_EQ(a.startTagEnd, b.startTagEnd) << a.name;
        EXPECT_EQ(a.end, b.end) << a.name;
        EXPECT_EQ(a.children, b.children) << a.name;
        ASSERT_EQ(a.texts.size(), b.texts.size()) << a.name;
        for (std::size_t t = 0; t < a.texts.size(); ++t) {
            EXPECT_EQ(a.texts[t].start, b.texts[t].start) << a.name;
            EXPECT_EQ(a.texts[t].original, b.texts[t].original) << a.name;
        }
    }
}

struct EditCase {
    const char* page; // '|' marks where the edit is
    std::size_t removed;
    const char* inserted;
    bool followed; // without parsing again
};

TEST(SourceTree, AnEditInsideATextIsFollowedWithoutParsingAgain)
{
    const EditCase cases[] = {
        {"<p>on|e</p><p>two</p>", 0, "ne, o", true},
        {"<p>one|</p><p>two</p>", 0, "!", true},                       // at the text's end, before an end tag
        {"<div><b>x</b>|yz<p>t</p></div>", 0, "Y", true},              // at its start, after another element's end tag
        {"<b>x</b>|yz<p>t</p>", 0, "Y", true},                         // in an element the parser implied (<body>)
        {"<ul><li>o|ne\r\n<li>two</ul>", 0, "n", true},                // in a list item closed by the next one
        {"<p>a<p>b|c\r\n", 0, "x", true},                              // in a paragraph the page's end closes
        {"<p>x</p>\r\nTe|xt\r\n</body>\r\n</html>\r\n", 0, "Y", true}, // before the </body> its text runs over
        {"<p>a|b</div>c</p>", 0, "x", true},                           // before a tag the parser dropped
        {"<p>ab|</div>c</p>", 0, "x", false},                          // right at it
        {"<b>x</b>yz|<p>t</p>", 0, "Y", false},                        // at its end, before another element's tag
        {"<ul><li>one|<li>two</ul>", 0, "\r\nmore", false},            // before an implied end
        {"<p>o|ne two</p>", 2, "", true},
        {"<p>|one</p>", 3, "x", true},
        {"<script>var a|= 1;</script><p>x</p>", 0, " b", true},
        // Markup, or a change to what the parser does with the text: parsed anew.
        {"<p>one|</p>", 0, "<b>", false},
        {"<p>one|</p>", 0, "&amp;", false},
        {"<p|>one</p>", 0, " id=a", false}, // inside a tag
        {"<table>|  <tr><td>x</td></tr></table>", 0, "x", false},
        {"<head>| </head>", 0, "t", false},
        {"<p>o|ne</p><p>two</p>", 5, "", false}, // past the text's end
        {"<b>x</b>\r\n<h|tml>y", 1, "", false},  // in a tag the parser dropped, which the text's source runs over
        {"<script>if (a <| b) f();</script>", 0, "=", true},
        {"<title>|t</title>", 1, "", false}, // the whole text gone, and its node with it
        // In a raw text, what makes or breaks its end tag, or a script's escapes: parsed anew.
        {"<title>a</|xtitle>b</title>", 1, "", false},
        {"<textarea>a</TEXTAREA|x b</textarea>", 1, "", false},
        {"<script><!-- <scr|xipt> </script> x</script>", 1, "", false},
        {"<script><!--<script>x -|> </script>y</script>", 0, "-", false},
        {"<style>a </sty| b</style>", 0, "le", false},
        {"<title>a </b|> c</title>", 0, "r", true}, // another element's end tag is text there
        {"<p>\r|\nab</p>", 1, "", false},           // the text's source starts after a leading CR LF's CR
        {"<p>|x\r\nab</p>", 1, "", false},
        {"<div>tex|t<p>x</p></div>", 0, "t", true},    // the elements after it move along
        {"<p>x</p></body></html>\r\n|", 0, "Y", true}, // at the page's end, in the <body> the parser implied
        {"<p>x</p>\r\nY|", 1, "", true},
        {"<p>x</p></body>\r\n</html>\r\n|", 0, "Y", true},   // past the </html> the text's source runs over
        {"Epon <|", 0, "o", false},                          // a tag begun at the page's end
        {"x <!DOCT|YPE", 1, "", false},                      // after a declaration the page's end cut short
        {"<p>u</>|p</p>", 1, "", false},                     // the last of the text after a tag it runs over
        {"<!D>\r\n|1</body>\r\n1", 1, "", false},            // the first of it, before a tag it runs over
        {"<!-- c -->|y b<p>x</p>", 1, "", false},            // before <html>, white space at the start is dropped
        {"<table><tr><y>ab|<table>", 0, "c", false},         // the first table ends where the second starts
        {"<p>\r|g\nt</p>", 1, "", false},                    // a CR LF made at the start
        {"<b>x|</p>", 0, "y", false},                        // the <p> that </p> alone makes starts there
        {"<b><b><i>x<i>x</b>|y</i><li></b>", 0, "o", false}, // misnested: an <i> holding it closed before it
    };
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.page);
        const Marked page = marked(c.page);
        SourceTree tree(page.text);
        const std::string removed = page.text.substr(page.at, c.removed);
        std::string edited = page.text;
        edited.replace(page.at, c.removed, c.inserted);
        EXPECT_EQ(tree.followEdit(page.at, removed, c.inserted), c.followed);
        expectSameTree(tree, SourceTree(c.followed ? edited : page.text));
    }
}

TEST(SourceTree, PathsTravelAsDottedIndices)
{
    EXPECT_EQ(quorvel::formatPath({1, 0, 12}), "1.0.12");
    EXPECT_EQ(quorvel::parsePath("1.0.12"), (ElementPath{1, 0, 12}));
    EXPECT_EQ(quorvel::parsePath(""), ElementPath{});
    for (const char* bad : {"1..2", ".1", "1.", "a", "1.-2", "99999999999999999999999"})
        EXPECT_EQ(quorvel::parsePath(bad), std::nullopt) << bad;
}

} // namespace
