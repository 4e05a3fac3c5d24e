// A tag's name followed through any change, its partner renamed to match.
#include "core/pairrename.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;

namespace {

// One change the user makes: bytes [from, to) give way to text.
struct Edit {
    std::size_t from;
    std::size_t to;
    const char* text;
};

} // namespace

TEST(PairRename, ThePartnerFollowsAnyChange)
{
    struct Row {
        const char* page;
        std::size_t from, to;    // the selection (or the caret) before the first change
        std::vector<Edit> edits; // each where the page stands after the one before and its partner's rename
        const char* expected;
    };
    const Row rows[] = {
        {"<div>x</div>", 4, 4, {{4, 4, "s"}}, "<divs>x</divs>"},
        {"<div>x</div>", 9, 9, {{9, 9, "X"}}, "<dXiv>x</dXiv>"},                            // in the end tag
        {"<p>Naslov</p>", 2, 2, {{1, 2, ""}, {1, 1, "h"}, {2, 2, "2"}}, "<h2>Naslov</h2>"}, // erased, typed again
        {"<div class=\"a\">x</div>",
         4,
         4,
         {{3, 4, ""}, {2, 3, ""}, {1, 2, ""}, {1, 1, "section"}},
         "<section class=\"a\">x</section>"},
        {"<div class=\"a\">x</div>",
         21,
         21,
         {{20, 21, ""}, {18, 19, ""}, {16, 17, ""}, {16, 16, "span"}},
         "<span class=\"a\">x</span>"},
        {"<div>x</div>", 1, 4, {{1, 4, "nav"}}, "<nav>x</nav>"}, // a selection typed over, a paste
        {"<div><div>a</div></div>", 1, 1, {{1, 1, "x"}}, "<xdiv><div>a</div></xdiv>"}, // the outer pair
        {"<div>x</div>", 2, 2, {{2, 2, " "}}, "<d iv>x</div>"},                        // a space: no whole name
    };
    for (const Row& row : rows) {
        std::string page = row.page;
        PairRename rename;
        ASSERT_TRUE(rename.follow(page, row.from, row.to)) << row.page;
        for (const Edit& edit : row.edits) {
            page.replace(edit.from, edit.to - edit.from, edit.text);
            if (edit.to > edit.from)
                rename.changed(edit.from, -static_cast<std::ptrdiff_t>(edit.to - edit.from));
            if (*edit.text)
                rename.changed(edit.from, static_cast<std::ptrdiff_t>(std::string_view(edit.text).size()));
            if (const auto change = rename.rename(page))
                page.replace(change->from, change->to - change->from, change->text);
        }
        EXPECT_EQ(page, row.expected) << row.page;
    }
}

TEST(PairRename, FollowsOnlyWholeTagsWithAPartner)
{
    struct Row {
        const char* page;
        std::size_t caret;
        bool follows;
    };
    const Row rows[] = {
        {"<div>x</div>", 2, true}, {"<div>x</div>", 0, false}, // before the '<'
        {"<li>a<li>b", 2, false},  {"<br>", 2, false},         // no partner
        {"<b</p>x</b>", 2, false},                             // a name being typed, before another tag
        {"<p>x</p", 7, false},                                 // an end tag not yet ended
    };
    for (const Row& row : rows) {
        PairRename rename;
        EXPECT_EQ(rename.follow(row.page, row.caret, row.caret), row.follows) << row.page;
    }
}
