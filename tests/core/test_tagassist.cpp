#include "core/foreignelements.h"
#include "core/htmlelements.h"
#include "core/tagassist.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

using namespace quorvel;

namespace {

// A fixture's text with the caret written as '|'.
struct AtCaret {
    std::string before;
    std::string after;
};

AtCaret split(std::string_view text)
{
    const std::size_t caret = text.find('|');
    return {std::string(text.substr(0, caret)), std::string(text.substr(caret + 1))};
}

bool holds(const std::vector<std::string>& items, std::string_view item)
{
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

TEST(HtmlElements, TableFacts)
{
    EXPECT_TRUE(std::is_sorted(htmlElements().begin(), htmlElements().end(),
                               [](const HtmlElement& a, const HtmlElement& b) { return a.name < b.name; }));
    for (const char* name : {"area", "base", "br", "col", "embed", "hr", "img", "input", "link", "meta", "source",
                             "track", "wbr", "BR", "Img"})
        EXPECT_TRUE(isVoidElement(name)) << name;
    for (const char* name : {"p", "div", "script", "li", "td", "nosuch"})
        EXPECT_FALSE(isVoidElement(name)) << name;
    for (const char* obsolete : {"center", "font", "marquee", "frame", "param", "acronym", "tt"})
        EXPECT_EQ(findHtmlElement(obsolete), nullptr) << obsolete;
    EXPECT_TRUE(isBooleanAttribute("checked"));
    EXPECT_TRUE(isBooleanAttribute("DISABLED"));
    EXPECT_FALSE(isBooleanAttribute("type"));
    // The value sets depend on the element where the standard says so.
    EXPECT_EQ(attributeValues("input", "type").size(), 22U);
    EXPECT_EQ(attributeValues("BUTTON", "type").size(), 3U);
    EXPECT_EQ(attributeValues("ol", "type").front(), "1");
    EXPECT_TRUE(attributeValues("a", "type").empty());
    EXPECT_FALSE(attributeValues("a", "target").empty());
    EXPECT_FALSE(attributeValues("form", "method").empty());
    EXPECT_TRUE(attributeValues("p", "class").empty());
}

TEST(TagAssist, OffersByContext)
{
    using Kind = Offer::Kind;
    struct Row {
        const char* text;
        CaretIn where;
        Kind kind;
        std::size_t typed;
        const char* has;    // an item the list holds, or nullptr
        const char* hasNot; // an item it leaves out, or nullptr
    };
    const Row rows[] = {
        // Tag names after '<' and a letter, in the case typed.
        {"<p>Text <d|", CaretIn::Page, Kind::TagName, 1, "div", "DIV"},
        {"<D|", CaretIn::Page, Kind::TagName, 1, "DIV", "div"},
        {"<bl|", CaretIn::Page, Kind::TagName, 2, "blockquote", "b"},
        {"<<|", CaretIn::Page, Kind::TagName, 0, "div", nullptr}, // Ctrl+Space after '<'
        {"<zz|", CaretIn::Page, Kind::TagName, 2, nullptr, "div"},
        // Prose, comments, scripts and style sheets offer nothing.
        {"<p>a < b|", CaretIn::Page, Kind::None, 0, nullptr, nullptr},
        {"<p>a <|", CaretIn::Page, Kind::TagName, 0, "p", nullptr},
        {"plain text|", CaretIn::Page, Kind::None, 0, nullptr, nullptr},
        {"<p>x</p>|", CaretIn::Page, Kind::None, 0, nullptr, nullptr},
        {"<!-- <d|", CaretIn::Comment, Kind::None, 0, nullptr, nullptr},
        {"<script>if (a <b|", CaretIn::Script, Kind::None, 0, nullptr, nullptr},
        {"<style>a <b|", CaretIn::Style, Kind::None, 0, nullptr, nullptr},
        // Attributes: the element's and the global ones, those present left out, before the caret and after.
        {"<input |>", CaretIn::Page, Kind::AttributeName, 0, "checked", "href"},
        {"<input ty|>", CaretIn::Page, Kind::AttributeName, 2, "type", "title"},
        {"<INPUT T|>", CaretIn::Page, Kind::AttributeName, 1, "TYPE", "type"},
        {"<input type=\"text\" |>", CaretIn::Page, Kind::AttributeName, 0, "name", "type"},
        {"<a | href=\"x\">", CaretIn::Page, Kind::AttributeName, 0, "target", "href"},
        {"<my-widget |", CaretIn::Page, Kind::AttributeName, 0, "class", "href"},
        {"<a\nclass=\"x\"\n|", CaretIn::Page, Kind::AttributeName, 0, "href", "class"},
        // Values: between the quotes of an attribute with a fixed set.
        {"<input type=\"|\">", CaretIn::Value, Kind::AttributeValue, 0, "checkbox", nullptr},
        {"<input type='ch|'>", CaretIn::Page, Kind::AttributeValue, 2, "checkbox", "text"},
        {"<button type=\"|\">", CaretIn::Page, Kind::AttributeValue, 0, "reset", "checkbox"},
        {"<a target=\"|\">", CaretIn::Page, Kind::AttributeValue, 0, "_blank", nullptr},
        {"<form method=\"|\">", CaretIn::Page, Kind::AttributeValue, 0, "post", nullptr},
        {"<p class=\"|\">", CaretIn::Page, Kind::None, 0, nullptr, nullptr},
        {"<a title=\"<|\">", CaretIn::Value, Kind::None, 0, nullptr, nullptr},
        {"<p title=\"x |\">", CaretIn::Page, Kind::None, 0, nullptr, nullptr},
        {"<input type=\"text\"|", CaretIn::Page, Kind::None, 0, nullptr, nullptr},
        {"<p title=\"a < c\" |", CaretIn::Page, Kind::AttributeName, 0, "class", "title"}, // a '<' in a value
        // SVG and MathML: their roots among HTML's names, their own names and attributes inside them.
        {"<s|", CaretIn::Page, Kind::TagName, 1, "svg", nullptr},
        {"<ma|", CaretIn::Page, Kind::TagName, 2, "math", "mfrac"},
        {"<svg><c|", CaretIn::Page, Kind::TagName, 1, "circle", "canvas"},
        {"<svg><LIN|", CaretIn::Page, Kind::TagName, 3, "linearGradient", "LINEARGRADIENT"},
        {"<svg |", CaretIn::Page, Kind::AttributeName, 0, "viewBox", "accesskey"},
        {"<svg><rect |", CaretIn::Page, Kind::AttributeName, 0, "width", "href"},
        {"<math><m|", CaretIn::Page, Kind::TagName, 1, "mfrac", "main"},
    };
    for (const Row& row : rows) {
        const AtCaret at = split(row.text);
        const Offer offer = offerAt(at.before, at.after, row.where);
        EXPECT_EQ(offer.kind, row.kind) << row.text;
        if (offer.kind == Kind::None)
            continue;
        EXPECT_EQ(offer.typed, row.typed) << row.text;
        if (row.has) {
            EXPECT_TRUE(holds(offer.items, row.has)) << row.text << " lacks " << row.has;
        }
        if (row.hasNot) {
            EXPECT_FALSE(holds(offer.items, row.hasNot)) << row.text << " holds " << row.hasNot;
        }
    }
}

TEST(TagAssist, TakingAnItem)
{
    const Offer attributes = offerAt("<input ", ">", CaretIn::Page);
    const Insertion type = insertionFor(attributes, "type");
    EXPECT_EQ(type.text, "type=\"\"");
    EXPECT_EQ(type.caret, 6U);
    EXPECT_TRUE(type.opensValues);
    const Insertion name = insertionFor(attributes, "name");
    EXPECT_EQ(name.text, "name=\"\"");
    EXPECT_FALSE(name.opensValues);
    const Insertion checked = insertionFor(attributes, "checked");
    EXPECT_EQ(checked.text, "checked");
    EXPECT_EQ(checked.caret, 7U);
    const Insertion tag = insertionFor(offerAt("<d", "", CaretIn::Page), "div");
    EXPECT_EQ(tag.text, "div");
    EXPECT_EQ(tag.caret, 3U);
}

TEST(TagAssist, SlashCompletesTheInnermostOpenElement)
{
    struct Row {
        const char* text;
        const char* completion; // nullptr: nothing
    };
    const Row rows[] = {
        {"<div><p>Text</|", "p>"},
        {"<DIV><P>Text</P></|", "DIV>"},
        {"<div>a<br><img src=x>b</|", "div>"}, // void elements never count
        {"<div><br/><hr /></|", "div>"},
        {"<ul><li>one<li>two</|", "li>"},                              // the second li, the first is closed by it
        {"<ul><li>one<li>two</li></|", "ul>"},                         // both li closed: the ul
        {"<ul><li>one</ul><p>x</p></|", nullptr},                      // nothing open
        {"<div><p>para<table><tr><td>x</td></tr></table></|", "div>"}, // the table closed the p
        {"<dl><dt>a<dd>b</|", "dd>"},
        {"<ol><p>a<li>b</li></|", "ol>"}, // an item closes a paragraph, as a block does
        {"<dl><p>a<dt>b</dt></|", "dl>"},
        {"<div><p>a<hr></|", "div>"},
        {"<nav><a href=x>a<a href=y>b</a></|", "nav>"}, // a link ends the link before it
        {"<div><h1>a<h2>b</h2></|", "div>"},
        {"<form><select><input></|", "form>"}, // a field ends the list box
        {"<form><select><textarea>a</textarea></|", "form>"},
        {"<div><p>a<xmp>b</xmp></|", "div>"},
        {"<p><button><ol></ol><button>b</button></|", "p>"}, // the ol was in the first button, not beside the p
        {"<section><p>a</p><!-- <span> --></|", "section>"}, // tags in a comment do not count
        {"<body><script>if (a<b) x = '<i>';</script></|", "body>"},
        {"<b><i>x</i></|", "b>"},
        {"<div><span>a</div></|", nullptr}, // </div> closed the span with it
        {"text only </|", nullptr},
        {"<p>x</|p>", nullptr},                 // a name follows already
        {"<svg><g><circle r=\"1\"/></|", "g>"}, // a foreign element closed by "/>"
    };
    for (const Row& row : rows) {
        const AtCaret at = split(row.text);
        const auto completion = endTagAfterSlash(at.before, at.after, CaretIn::Page);
        if (row.completion) {
            EXPECT_EQ(completion.value_or("(none)"), row.completion) << row.text;
        } else {
            EXPECT_FALSE(completion) << row.text << " gave " << completion.value_or("");
        }
    }
    EXPECT_FALSE(endTagAfterSlash("<div><!-- </", "", CaretIn::Comment));
    EXPECT_FALSE(endTagAfterSlash("<script>document.write('</", "", CaretIn::Script));
    EXPECT_FALSE(endTagAfterSlash("<style>p {}</", "", CaretIn::Style));
}

TEST(TagAssist, GreaterThanClosesOnlyANonVoidStartTag)
{
    struct Row {
        const char* text;
        CaretIn where;
        const char* endTag; // nullptr: nothing
    };
    const Row rows[] = {
        {"<div>|", CaretIn::Page, "</div>"},
        {"<P>|", CaretIn::Page, "</P>"},                             // in the case of its start tag
        {"<a href=\"x.html\" title='a>b'>|", CaretIn::Page, "</a>"}, // a '>' in a value ends nothing
        {"<td\n  class=\"x\">|", CaretIn::Page, "</td>"},
        {"<br>|", CaretIn::Page, nullptr}, // void
        {"<IMG src=x>|", CaretIn::Page, nullptr},
        {"<div>|</div>", CaretIn::Page, nullptr},    // already follows
        {"<div>|  </DIV>", CaretIn::Page, nullptr},  // only spaces between
        {"<div>|\n</div>", CaretIn::Page, "</div>"}, // a line between is more than spaces
        {"<div/>|", CaretIn::Page, nullptr},         // a "/>" ending
        {"</div>|", CaretIn::Page, nullptr},         // an end tag
        {"<p>a > b|", CaretIn::Page, nullptr},
        {"x -> y|", CaretIn::Page, nullptr},
        {"<!-- <p>|", CaretIn::Comment, nullptr},
        {"<script>if (a<b>|", CaretIn::Script, nullptr},
        {"<style>ul > li|", CaretIn::Style, nullptr},
        {"<a title=\"<b>|\">", CaretIn::Value, nullptr}, // in a value
        {"<p title=\"a < c\">|", CaretIn::Page, "</p>"}, // a '<' in a value starts no tag
        {"<style>|", CaretIn::Page, "</style>"},
        {"<circle r=\"1\"/>|", CaretIn::Page, nullptr},
    };
    for (const Row& row : rows) {
        const AtCaret at = split(row.text);
        const auto endTag = endTagAfterStartTag(at.before, at.after, row.where);
        if (row.endTag) {
            EXPECT_EQ(endTag.value_or("(none)"), row.endTag) << row.text;
        } else {
            EXPECT_FALSE(endTag) << row.text << " gave " << endTag.value_or("");
        }
    }
}

TEST(TagAssist, PartnersForRenaming)
{
    struct Row {
        const char* text;    // the caret in the name renamed
        const char* partner; // the partner's name, marked by the text after its position; nullptr: none
        std::size_t partnerAt;
    };
    const Row rows[] = {
        {"<di|v>x</div>", "div", 8},
        {"<div>x</di|v>", "div", 1},
        {"<div><div>a</div>b</div|>", "div", 1},
        {"<di|v><div>a</div>b</div>", "div", 20},
        {"<u|l><li>a<li>b</ul>", "ul", 16},
        {"<l|i>a<li>b</ul>", nullptr, 0},      // closed by the next li: no end tag of its own
        {"<p|>a<div>b</div></p>", nullptr, 0}, // closed by the div
        {"<sp|an>a</div>", nullptr, 0},        // the element around it ends first
        {"<b|r>x</br>", nullptr, 0},           // void
        {"<scri|pt>if (a<b) {}</script>", "script", 21},
        {"<scr|ipt>x</scripts></script>", "script", 21}, // a longer name is no end tag of it
        {"<d|iv><!-- </div> --></div>", "div", 22},
        {"<B|>bold</b>", "b", 9},
        {"<p>te|xt</p>", nullptr, 0}, // not in a name
    };
    for (const Row& row : rows) {
        const AtCaret at = split(row.text);
        const std::string text = at.before + at.after;
        const auto name = tagNameAt(text, at.before.size());
        if (!row.partner && !name)
            continue;
        ASSERT_TRUE(name) << row.text;
        const auto partner = partnerOf(text, *name);
        if (!row.partner) {
            EXPECT_FALSE(partner) << row.text;
            continue;
        }
        ASSERT_TRUE(partner) << row.text;
        EXPECT_EQ(partner->from, row.partnerAt) << row.text;
        EXPECT_TRUE(equalsIgnoringCase(text.substr(partner->from, partner->to - partner->from), row.partner))
            << row.text;
        EXPECT_NE(partner->endTag, name->endTag) << row.text;
    }
}

TEST(TagAssist, StyleElementText)
{
    struct Row {
        const char* text;
        bool inside;
    };
    const Row rows[] = {
        {"<style>\np { color: red }|", true}, {"<STYLE type=\"text/css\">|", true}, {"<style|>", false},
        {"<style>p {}</style>|", false},      {"<p style=\"color: red\">|", false}, {"<div class=style>|", false},
        {"no style at all|", false},
    };
    for (const Row& row : rows) {
        const AtCaret at = split(row.text);
        const std::string text = at.before + at.after;
        EXPECT_EQ(inStyleElement(text, at.before.size()), row.inside) << row.text;
    }
}

TEST(TagAssist, StyleAttributes)
{
    struct Row {
        const char* text;
        const char* value; // nullptr: none found
    };
    const Row rows[] = {
        {"<p style=\"color: red\">", "color: red"},
        {"<p STYLE = 'margin: 0'>", "margin: 0"},
        {"<p class=\"a\"style=\"x\">", "x"},
        {"<p style=\"open", "open"},       // its end beyond the text read
        {"<p data-style=\"x\">", nullptr}, // another attribute's name
        {"<p style=x>", nullptr},          // unquoted
        {"a lifestyle choice", nullptr},
    };
    for (const Row& row : rows) {
        const std::string_view text = row.text;
        const auto found = nextStyleAttribute(text, 0, text.size());
        if (!row.value) {
            EXPECT_FALSE(found) << row.text;
            continue;
        }
        ASSERT_TRUE(found) << row.text;
        EXPECT_EQ(text.substr(found->from, found->to - found->from), row.value) << row.text;
        EXPECT_TRUE(equalsIgnoringCase(text.substr(found->name, 5), "style")) << row.text;
    }
}

TEST(ForeignElements, TablesInTheirOwnCase)
{
    for (const Markup markup : {Markup::Svg, Markup::MathMl}) {
        const auto elements = foreignElements(markup);
        EXPECT_TRUE(std::is_sorted(elements.begin(), elements.end(), [](const HtmlElement& a, const HtmlElement& b) {
            std::string x(a.name), y(b.name);
            std::transform(x.begin(), x.end(), x.begin(), ::tolower);
            std::transform(y.begin(), y.end(), y.begin(), ::tolower);
            return x < y;
        }));
    }
    ASSERT_TRUE(findForeignElement(Markup::Svg, "lineargradient"));
    EXPECT_EQ(findForeignElement(Markup::Svg, "lineargradient")->name, "linearGradient");
    EXPECT_TRUE(findForeignElement(Markup::MathMl, "mfrac"));
    EXPECT_FALSE(findForeignElement(Markup::Svg, "div"));
    EXPECT_FALSE(findForeignElement(Markup::Html, "svg"));
}

TEST(TagAssist, MarkupAtTheCaret)
{
    struct Row {
        const char* before;
        Markup markup;
    };
    const Row rows[] = {
        {"<p>", Markup::Html},
        {"<svg viewBox=\"0 0 9 9\"><g>", Markup::Svg},
        {"<SVG><g></g>", Markup::Svg},
        {"<svg><circle/></svg>", Markup::Html},
        {"<svg><foreignObject><div>", Markup::Html},
        {"<svg><foreignObject></foreignObject>", Markup::Svg},
        {"<math><mrow>", Markup::MathMl},
        {"<svg><g><svg></svg><rect>", Markup::Svg}, // an inner svg closed, the outer one still open
        {"<math></math><p><svg></svg>", Markup::Html},
        {"<p>svg and math in text", Markup::Html},
    };
    for (const Row& row : rows)
        EXPECT_EQ(markupAt(row.before), row.markup) << row.before;
}

TEST(TagAssist, WhatATypedTagCloses)
{
    struct Row {
        const char* text;                // ends with the tag typed
        std::vector<std::size_t> closed; // the '<' of each start tag it closes, innermost first
    };
    const Row rows[] = {
        {"<div><p>x</p>", {5}},     {"<ul><li>a<li>", {4}},
        {"<ul><li>a</ul>", {4, 0}}, {"<table><tr><td>a<tr>", {11, 7}},
        {"<div><p>a<div>", {5}},    {"<div><b>x</div>", {5, 0}},
        {"<div>x</span>", {}}, // closes nothing open
        {"<div><br>", {}},          {"<svg><circle/><g></g>", {14}},
    };
    for (const Row& row : rows) {
        const std::string_view text = row.text;
        const auto tag = tagEndedAt(text);
        ASSERT_TRUE(tag) << row.text;
        EXPECT_EQ(elementsClosedBy(text.substr(0, tag->at), tag->name, tag->endTag), row.closed) << row.text;
    }
    EXPECT_FALSE(tagEndedAt("<p>a > b"));
    EXPECT_FALSE(tagEndedAt("<!-- x -->"));
    const auto quoted = tagEndedAt("<p title=\"a < c\">");
    ASSERT_TRUE(quoted);
    EXPECT_EQ(quoted->name, "p");
}
