// Fuzzes the typing help's idea of the element open at the caret against the browser's (gumbo's, through
// SourceTree). The input builds a page the way a learner types one: start tags (some in capitals, some with
// a '>' in a quoted value), text, comments, void elements, raw text, and end tags; an end tag always closes
// the element the browser has open there, and end tags that may be left out (</li>, </p>, </td>...) often
// are. At every step the browser's current node, or its nearest ancestor the page started itself, is the
// element the help takes as open.
//
// Where the two may differ, and the pages are built so that they do not:
// - an end tag with no element of its name open, which the browser ignores and the help takes as closing
//   the elements before it (it then offers nothing rather than a wrong end tag);
// - a start tag the browser ignores where it stands (<td> outside a table, a second <body>, a <form> in a
//   form, most tags in a <select>), which the help takes as open: such tags are left out of the page;
// - a start tag that ends more than the element open before it: <th> after <td><div>, <div> after
//   <p><span>, <li> after <li><b>. The browser ends the inner elements too; the help, which reads back from
//   the caret, ends only an element the tag directly follows, and offers the inner one's end tag, which the
//   browser would ignore. Such tags are left out of the page;
// - misnested formatting elements (<b><i></b>), which the browser rebuilds, and elements moved out of a
//   table, which the browser keeps open where they are not: no comparison is made on a page with either;
// - a <head> without </head> that content of the body ended (text, <br>, <img>): the help takes it as open
//   to the end of the page, and offers </head>; no comparison is made on such a page;
// - a <table> in a <p> on a page without <!DOCTYPE html>, which the browser then reads in quirks mode and
//   keeps the p open; the help takes it as closed, as in standards mode. Every page here has the doctype;
// - SVG and MathML, where the help reads its own elements and no implied ends, and tags that leave them
//   (a <p> in an <svg>): the pages here have neither;
// - <noscript>, which a browser reads as raw text and gumbo, without scripts, as markup;
// - after </body> or </html>, where the browser still puts what follows in the body: no comparison is made
//   once the page has either.
#include "core/lexicon.h"
#include "core/sourcetree.h"
#include "core/tagassist.h"
#include "fuzz/check.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

using quorvel::fuzz::check;

namespace {

constexpr std::array<std::string_view, 40> kNames = {
    "div",  "p",      "span",  "ul",    "ol",       "li",         "b",       "i",      "a",      "em",
    "h1",   "h2",     "dl",    "dt",    "dd",       "section",    "article", "nav",    "header", "footer",
    "main", "table",  "tbody", "tr",    "td",       "th",         "select",  "option", "button", "form",
    "pre",  "script", "style", "title", "textarea", "blockquote", "body",    "head",   "aside",  "figure",
};
constexpr std::array<std::string_view, 5> kVoid = {"br", "img src=x", "hr", "input", "meta charset=utf-8"};

// The element the browser has open at the end of page (its current node), or its nearest ancestor the
// page started itself: that start tag's '<', or nothing when no such element holds it (only <html>, <head>
// and <body> implied). A script started there goes into it wherever it stands (in a table too, where other
// elements are moved out before the table), except after </head>, where it goes back into the head. Nothing
// at all when one of them was moved or rebuilt, or the script is text (the caret is in raw text).
std::optional<std::optional<std::size_t>> browsersOpenElement(const std::string& page)
{
    const quorvel::SourceTree tree(page + "<script></script>");
    const auto& elements = tree.elements();
    for (const auto& element : elements) {
        if (element.rearranged)
            return std::nullopt; // moved out of a table or rebuilt: the help does not follow the browser there
        if (element.name == "head" && element.hasStartTag() && element.endImplied && element.end < page.size())
            return std::nullopt; // a head the body's content ended
    }
    for (std::size_t i = elements.size(); i-- > 0;) {
        if (elements[i].name != "script" || elements[i].start != page.size())
            continue;
        if (elements[i].rearranged)
            return std::nullopt;
        for (std::size_t up = elements[i].parent; up != quorvel::SourceTree::kNone; up = elements[up].parent) {
            const auto& element = elements[up];
            if (element.rearranged)
                return std::nullopt;
            if (element.name == "head" && element.endTagStart != 0 && element.endTagStart < page.size())
                continue;
            if (element.hasStartTag())
                return std::optional<std::size_t>(element.start);
        }
        return std::optional<std::size_t>();
    }
    return std::nullopt;
}

// An element of a parse, told apart from others of another parse of a longer text by its name and place.
struct Node {
    std::string name;
    std::size_t start = 0;
    bool operator==(const Node&) const = default;
};

Node nodeOf(const quorvel::SourceTree& tree, std::size_t element)
{
    if (element == quorvel::SourceTree::kNone)
        return {};
    return {tree.elements()[element].name, tree.elements()[element].start};
}

// The browser's current node at the end of page and its parent, where a script started there would go.
std::optional<std::pair<Node, Node>> currentNode(const std::string& page)
{
    const quorvel::SourceTree tree(page + "<script></script>");
    for (const auto& element : tree.elements())
        if (element.name == "script" && element.start == page.size() && element.parent != quorvel::SourceTree::kNone)
            return std::pair(nodeOf(tree, element.parent), nodeOf(tree, tree.elements()[element.parent].parent));
    return std::nullopt;
}

// Whether the browser made an element of the start tag at position of page, in current (the current node
// before it) or, ending current as the tag implies, in its parent. A tag that ends more than the current
// node (a <th> in a <div> in a cell) is one the help need not follow.
bool browserTakes(const std::string& page, std::size_t position, const std::pair<Node, Node>& current)
{
    const quorvel::SourceTree tree(page);
    const auto& elements = tree.elements();
    for (const auto& element : elements) {
        if (element.start != position || !element.hasStartTag())
            continue;
        const Node parent = nodeOf(tree, element.parent);
        if (parent == current.first)
            return true;
        if (parent != current.second)
            return false;
        // Beside the current node only when that one ended, not moved out of a table before it.
        for (std::size_t i = 0; i < elements.size(); ++i)
            if (nodeOf(tree, i) == current.first)
                return elements[i].end <= position;
        return false;
    }
    return false;
}

std::string cased(std::string_view name, bool capitals)
{
    std::string out(name);
    if (capitals)
        for (char& c : out)
            c = quorvel::asciiUpper(c);
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    std::string page = "<!DOCTYPE html>"; // the page in standards mode (see above)
    std::string rawOpen;                  // the raw-text element the caret is in, whose end tag alone ends it
    bool ended = false;                   // the page has </body> or </html>
    for (std::size_t n = 0; n + 1 < size; n += 2) {
        const std::uint8_t what = data[n];
        const std::uint8_t which = data[n + 1];
        if (!rawOpen.empty()) {
            // Only text and the element's own end tag, as a page's script or title would have.
            if (what % 3 == 0) {
                page += "</" + cased(rawOpen, which & 1) + ">";
                rawOpen.clear();
            } else {
                page += (which & 1) ? "a < b && <p>" : "x";
            }
            continue;
        }
        switch (what % 8) {
        case 0:
        case 1: {
            const std::string_view name = kNames[which % kNames.size()];
            const std::size_t at = page.size();
            const auto current = currentNode(page);
            page += "<" + cased(name, which & 0x80);
            if (which & 0x40)
                page += " title=\"a>b\"";
            page += ">";
            // Left out as well: a tag the browser closes at once (a <form> in a table).
            const bool raw = quorvel::endsOnlyAtOwnEndTag(name);
            const auto after = raw ? std::nullopt : currentNode(page);
            if (!current || !browserTakes(page, at, *current) || (!raw && (!after || after->first.start != at)))
                page.resize(at);
            else if (quorvel::endsOnlyAtOwnEndTag(name))
                rawOpen = name;
            break;
        }
        case 2:
        case 3: {
            // The end tag of the element the browser has open, when the page started it.
            const auto open = browsersOpenElement(page);
            if (!open || !*open)
                break;
            const std::size_t nameFrom = **open + 1;
            std::size_t nameTo = nameFrom;
            while (nameTo < page.size() && quorvel::isTagNameByte(page[nameTo]) && page[nameTo] != '>')
                ++nameTo;
            const std::string name = page.substr(nameFrom, nameTo - nameFrom);
            page += "</" + name + ">";
            ended = ended || quorvel::equalsIgnoringCase(name, "body") || quorvel::equalsIgnoringCase(name, "html");
            break;
        }
        case 4: page += (which & 1) ? "text " : "\r\n"; break;
        case 5: {
            const std::size_t at = page.size();
            const auto current = currentNode(page);
            page += "<" + std::string(kVoid[which % kVoid.size()]) + ((which & 0x80) ? "/>" : ">");
            if (!current || !browserTakes(page, at, *current))
                page.resize(at);
            break;
        }
        case 6: page += (which & 1) ? "<!-- <p> </div> -->" : "<!DOCTYPE html>"; break;
        default: page += (which & 1) ? "a &amp; b" : "1 > 0"; break;
        }
        if (ended || !rawOpen.empty())
            continue;
        const auto browsers = browsersOpenElement(page);
        if (!browsers)
            continue;
        const auto helps = quorvel::openElement(page);
        if (helps.has_value() != browsers->has_value() || (helps && *browsers && helps->from != **browsers + 1))
            std::fprintf(stderr, "page: %s\nhelp: %zd browser: %zd\n", page.c_str(),
                         helps ? static_cast<std::ptrdiff_t>(helps->from) - 1 : -1,
                         *browsers ? static_cast<std::ptrdiff_t>(**browsers) : -1);
        check(helps.has_value() == browsers->has_value(),
              "the help finds an element open where the browser does, and none where it does not");
        if (helps && *browsers)
            check(helps->from == **browsers + 1, "the help's open element is the browser's");
    }
    return 0;
}
