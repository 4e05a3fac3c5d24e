// MemoryEditingArea: the window's editing-area rules on a string.
#include "memoryarea.h"

#include "core/encoding.h"

#include <algorithm>

namespace quorvel {

// Delegates to setText so that the character count, caret and anchor are set from the text by one
// piece of code.
MemoryEditingArea::MemoryEditingArea(std::string text) { setText(std::move(text)); }

void MemoryEditingArea::setText(std::string text)
{
    text_ = std::move(text);
    // Counted in characters, not bytes. select, collapseSelection and the capacity check rely on
    // this cached figure, so whatever changes text_ must update it too.
    length_ = countCharacters(text_);
    caret_ = anchor_ = length_;
}

void MemoryEditingArea::select(std::size_t anchor, std::size_t caret)
{
    // Each end is clamped by itself and never swapped, so an anchor after the caret stays a
    // backward selection.
    anchor_ = std::min(anchor, length_);
    caret_ = std::min(caret, length_);
}

bool MemoryEditingArea::endsWithLineBreakOrEmpty() const
{
    return text_.empty() || text_.back() == '\r' || text_.back() == '\n';
}

void MemoryEditingArea::collapseSelection(std::size_t pos) { caret_ = anchor_ = std::min(pos, length_); }

void MemoryEditingArea::insertAtEndWithoutUndo(std::string_view piece)
{
    const std::size_t added = countCharacters(piece);
    // A text of exactly kCapacity characters still fits.
    if (length_ + added <= kCapacity) {
        text_.append(piece);
        length_ += added;
    }
    caret_ = anchor_ = length_;
}

void MemoryEditingArea::clear()
{
    text_.clear();
    length_ = caret_ = anchor_ = 0;
}

} // namespace quorvel
