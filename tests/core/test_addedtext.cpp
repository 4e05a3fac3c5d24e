// What the typing help adds after the caret gives way to what is typed: keys typed one by one through the
// core's rules, as the editing area types them.
#include "core/addedtext.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;

namespace {

// A page typed key by key; '\b' is Backspace. The help reads every place as page text.
struct Typist {
    AddedText added;
    std::string page;
    std::size_t caret = 0;

    void make(const std::vector<HelpChange>& changes)
    {
        for (const HelpChange& change : changes)
            page.replace(change.from, change.to - change.from, change.text);
    }

    void type(std::string_view keys)
    {
        for (const char c : keys) {
            if (c == '\b') {
                make(added.beforeKey(AddedText::Key::Backspace, {}, caret, caret).changes);
                page.erase(--caret, 1);
                added.changed(caret, -1);
                continue;
            }
            const std::string key(1, c);
            const auto plan = added.beforeKey(AddedText::Key::Character, key, caret, caret);
            if (!plan.typedOver) {
                make(plan.changes);
                page.insert(caret, key);
                added.changed(caret, 1);
            }
            ++caret;
            const auto follow = added.afterTyped(std::string_view(page).substr(0, caret),
                                                 std::string_view(page).substr(caret), CaretIn::Page);
            make(follow.changes);
            added.take(follow);
        }
    }

    std::string shown() const { return page.substr(0, caret) + "|" + page.substr(caret); }
};

} // namespace

TEST(AddedText, WhatIsTypedComesOutAsTyped)
{
    struct Row {
        const char* keys;
        const char* shown; // nullptr: the keys, the caret after them and nothing added after it
    };
    const Row rows[] = {
        // An end tag added after '>' stays while the content is typed, and an end tag typed goes over it.
        {"<p>", "<p>|</p>"},
        {"<p>Hello", "<p>Hello|</p>"},
        {"<p>Hello</p>", nullptr},
        {"<p>Hello</", "<p>Hello</|p>"}, // </ brings the rest, to be typed over
        {"<div>x</dx", nullptr},         // another name: the rest withdrawn
        {"<div><p>A</p></div>", nullptr},
        {"<ul><li>A</li></ul>", nullptr},
        // Typed tags close what the browser closes: their added end tags go.
        {"<ul><li>One<li>Two</ul>", nullptr},
        {"<ul><li>One<li>Two", "<ul><li>One<li>Two|</li></ul>"},
        {"<table><tr><td>a<td>b<tr><td>c</table>", nullptr},
        {"<p>a<div>b</div>", "<p>a<div>b</div>|"}, // the div closed the p
        {"<div><b>x</div>", nullptr},              // the b goes with the div
        {"<div>x</span>y", nullptr},               // </ took the div's end tag, and "span" withdrew it
        {"<HTML><BODY><P>X</P></BODY></HTML>", nullptr},
        {"<script>if (a < b) x('</div>');</script>", nullptr},
        {"<style>h1 > b {}</style>", nullptr},
        {"<p title=\"a < c\">", "<p title=\"a < c\">|</p>"},
        {"<svg><circle r=\"1\"/><g></g></svg>", nullptr},
        {"<br><img src=x>", nullptr},
        // Backspace over the '>' takes the end tag it brought.
        {"<p>\b", "<p|"},
        {"<div><p>\b", "<div><p|</div>"},
    };
    for (const Row& row : rows) {
        Typist typist;
        typist.type(row.keys);
        EXPECT_EQ(typist.shown(), row.shown ? std::string(row.shown) : std::string(row.keys) + "|") << row.keys;
    }
}

TEST(AddedText, OnceTheCaretLeavesWhatWasAddedIsThePages)
{
    Typist typist;
    typist.type("<div>x</");
    ASSERT_EQ(typist.shown(), "<div>x</|div>");
    // A click elsewhere and back: a key no longer types over or withdraws anything.
    EXPECT_TRUE(typist.added.beforeKey(AddedText::Key::Character, "d", 0, 0).changes.empty());
    EXPECT_FALSE(typist.added.ahead());
    EXPECT_TRUE(typist.added.endTags().empty());
    const auto plan = typist.added.beforeKey(AddedText::Key::Character, "d", typist.caret, typist.caret);
    EXPECT_FALSE(plan.typedOver);
    EXPECT_TRUE(plan.changes.empty());
}

TEST(AddedText, AClosingQuoteLetsTheValueInAndIsTypedOver)
{
    Typist typist;
    typist.page = "<a href=\"\"";
    typist.caret = 9;
    typist.added.addClosingQuote(9, "\"");
    typist.type("x.html\">");
    EXPECT_EQ(typist.shown(), "<a href=\"x.html\">|</a>");
    // Backspace over the opening quote of an empty value takes the closing one with it.
    Typist empty;
    empty.page = "<a href=\"\"";
    empty.caret = 9;
    empty.added.addClosingQuote(9, "\"");
    empty.type("\b");
    EXPECT_EQ(empty.shown(), "<a href=|");
}

TEST(AddedText, ChangesElsewhereMoveWhatWasAdded)
{
    Typist typist;
    typist.type("<div>x");
    ASSERT_EQ(typist.shown(), "<div>x|</div>");
    // Text put in before the element moves it; text put in its end tag makes the end tag the page's.
    typist.page.insert(0, "ab");
    typist.added.changed(0, 2);
    typist.caret += 2;
    ASSERT_EQ(typist.added.endTags().size(), 1U);
    EXPECT_EQ(typist.added.endTags()[0].from, 8U);
    EXPECT_EQ(typist.added.endTags()[0].startTag, 2U);
    typist.type("</div>");
    EXPECT_EQ(typist.shown(), "ab<div>x</div>|");
    Typist cut;
    cut.type("<div>x");
    cut.added.changed(9, 1);
    EXPECT_TRUE(cut.added.endTags().empty());
}

TEST(AddedText, AnEndTagInPlaceIsKeptForTheNewElement)
{
    Typist typist;
    typist.type("<ul><li>A<li>");
    EXPECT_EQ(typist.shown(), "<ul><li>A<li>|</li></ul>");
    ASSERT_EQ(typist.added.endTags().size(), 2U);
    EXPECT_EQ(typist.added.endTags()[0].startTag, 9U); // the first li's end tag closes the second now
}

TEST(AddedText, AnInsertionThatCannotFitLeavesTheRest)
{
    Typist typist;
    typist.type("<ul><li>A<li>B<div");
    typist.page.insert(typist.caret++, ">");
    typist.added.changed(typist.caret - 1, 1);
    const auto follow = typist.added.afterTyped(std::string_view(typist.page).substr(0, typist.caret),
                                                std::string_view(typist.page).substr(typist.caret), CaretIn::Page);
    ASSERT_EQ(follow.changes.size(), 1U);
    EXPECT_EQ(follow.changes[0].text, "</div>");
    const auto left = AddedText::withoutInsertion(follow);
    EXPECT_TRUE(left.changes.empty());
    EXPECT_FALSE(left.endTag);
    typist.added.take(left);
    EXPECT_EQ(typist.added.endTags().size(), 2U);
}
