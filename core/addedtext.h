// What the typing help has put in after the caret, and how the user's own keys treat it: typed over when
// they agree with it, withdrawn when they do not, and an added end tag given up for one typed by hand.
#pragma once

#include "core/tagassist.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A change the help makes to the page: the bytes [from, to) give way to text.
struct HelpChange {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string text;
    bool operator==(const HelpChange&) const = default;
};

// The help's own text after the caret. Two kinds:
// - ahead: the rest of an end tag that `</` completed. The next keys type over it while they agree with
//   it; another key withdraws it first; once the caret leaves, it is the page's. An attribute's closing
//   quote is typed over the same way, but the value's other characters go in before it.
// - end tags that a start tag's '>' added. They stay after the caret while the element's content is typed
//   before them, and go when the typing closes that element another way: its end tag typed by hand, an end
//   tag of an element around it, or a start tag that implies its end (<li> after <li>).
// Positions are byte offsets in the page. The changes it hands out are at or after the caret, listed from
// the last place to the first, and it has counted them itself: the page's other changes are told to
// changed().
class AddedText {
public:
    struct Ahead {
        std::size_t from = 0;
        std::string text;
        // A closing quote: the value's other characters go in before it, and it moves on with them. From
        // where the value starts.
        std::optional<std::size_t> value;
    };
    struct EndTag {
        std::size_t startTag = 0;    // the '<' of the start tag that brought it
        std::size_t startTagEnd = 0; // just after that tag's '>'
        std::size_t from = 0;
        std::size_t to = 0;
        std::string name; // the element's name, as written in its start tag
    };

    enum class Key { Character, Backspace, Delete };
    // What a key does before it goes in, with the selection [from, to) (from == to: the caret there).
    struct BeforeKey {
        bool typedOver = false;          // the key's text is there already: the caret moves past it, nothing goes in
        std::vector<HelpChange> changes; // withdrawn first
    };
    // typed is the key's text for a character (Enter's line break, a tab); empty for the others.
    BeforeKey beforeKey(Key key, std::string_view typed, std::size_t from, std::size_t to);

    // What follows a character typed at the end of before (after is the text after the caret, at least as
    // far as the end tags added there reach): an end tag after a start tag's '>', the rest of one after
    // `</`, and end tags withdrawn that a tag typed by hand closes.
    struct Follow {
        std::vector<HelpChange> changes;
        std::optional<Ahead> ahead;    // to type over
        std::optional<EndTag> endTag;  // added
        std::optional<EndTag> reowned; // an added end tag at the caret that now closes the new start tag
        std::size_t caret = 0;
    };
    Follow afterTyped(std::string_view before, std::string_view after, CaretIn where) const;
    // Records a follow whose changes were made. Without its insertion (it did not fit), withoutInsertion()
    // gives what is left.
    void take(const Follow& follow);
    static Follow withoutInsertion(Follow follow);

    // The closing quote put after the caret at at by taking an attribute from a list, for keys to type over.
    void addClosingQuote(std::size_t at, std::string quote);

    // Any other change to the page: added bytes inserted at position (removed, when negative).
    void changed(std::size_t position, std::ptrdiff_t added);
    // What was added becomes ordinary text.
    void forget();

    const std::optional<Ahead>& ahead() const { return ahead_; }
    const std::vector<EndTag>& endTags() const { return endTags_; }

private:
    void count(const std::vector<HelpChange>& changes);

    std::optional<Ahead> ahead_;
    std::vector<EndTag> endTags_; // in the page's order
};

} // namespace quorvel
