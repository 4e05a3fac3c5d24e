// A tag's name followed while the user changes it, and the tag it pairs with renamed to match.
#pragma once

#include "core/addedtext.h"
#include "core/tagassist.h"

#include <cstddef>
#include <optional>
#include <string_view>

namespace quorvel {

// Follows one tag name from before a key to after it, however the key changes it (typing, Backspace,
// Delete, a selection typed over, a paste), and tells how the partner's name follows. The name is followed
// while the caret stays in it, also while it is empty, so a name erased and typed again renames the
// partner too.
class PairRename {
public:
    // Before a change: follows the name that the selection [from, to) (from == to: the caret) lies in, when
    // its tag is written whole (the name ends in a space, '/' or '>') and has a partner. The name followed
    // already stays followed while the selection is in it. False when no name is followed.
    bool follow(std::string_view text, std::size_t from, std::size_t to);
    // After the change: the partner's name made the same as the name; nothing when that is so already, when
    // the name is empty, or when the change made it no whole name (a space typed in it), which ends the
    // following. The partner is counted as renamed.
    std::optional<HelpChange> rename(std::string_view text);
    // Any change to the page (bytes added at position, removed when negative), the partner's rename aside.
    void changed(std::size_t position, std::ptrdiff_t added);
    void forget() { following_ = false; }
    bool following() const { return following_; }

private:
    bool following_ = false;
    std::size_t name_ = 0; // where the name starts
    char ending_ = 0;      // the byte after it
    TagName partner_;
};

} // namespace quorvel
