#include "core/document.h"

#include "core/encoding.h"
#include "core/errors.h"

#include <algorithm>

namespace quorvel {

void appendLine(EditingArea& area, std::string_view text)
{
    // The insertion point is always the end of the text;
    // only the side the line break goes on depends on the last line.
    const std::size_t at = area.length();
    const bool lastLineEmpty = area.endsWithLineBreakOrEmpty();
    // Counted in characters, as the capacity is.
    const std::size_t pieceLength = countCharacters(text) + kLineBreak.size();

    // All or nothing: a piece that does not fit is not inserted at all.
    if (pieceLength > kCapacity || !fitsCapacity(at, at + pieceLength))
        throw CommandError(std::string(kInsertionError));

    std::string piece;
    piece.reserve(text.size() + kLineBreak.size());
    if (lastLineEmpty) {
        piece += text;
        piece += kLineBreak;
    } else {
        piece += kLineBreak;
        piece += text;
    }

    // A selection is collapsed, never overwritten by the new line.
    area.collapseSelection(at);
    area.insertAtEndWithoutUndo(piece);

    // The editing area may take less than it was given (it stops at its
    // capacity); the caret after the insertion shows what it took.
    if (area.caret() != at + pieceLength)
        throw CommandError(std::string(kInsertionError));

    area.focus();
}

std::size_t storedLength(std::string_view text)
{
    std::size_t loneBreaks = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\n' && (i == 0 || text[i - 1] != '\r'))
            ++loneBreaks;
        else if (text[i] == '\r' && (i + 1 == text.size() || text[i + 1] != '\n'))
            ++loneBreaks;
    }
    return countCharacters(text) + loneBreaks;
}

void focusEditor(EditingArea& area) { area.focus(); }

void setCaret(EditingArea& area, std::size_t position) { area.collapseSelection(position); }

void clearDocument(EditingArea& area) { area.clear(); }

// ---- MemoryEditingArea ------------------------------------------------------------------

MemoryEditingArea::MemoryEditingArea(std::string text) { setText(std::move(text)); }

void MemoryEditingArea::setText(std::string text)
{
    text_ = std::move(text);
    length_ = countCharacters(text_);
    caret_ = anchor_ = length_;
}

void MemoryEditingArea::select(std::size_t anchor, std::size_t caret)
{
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
    // Like the editing area, take only what fits under the capacity.
    const std::size_t room = length_ < kCapacity ? kCapacity - length_ : 0;
    const std::string_view taken = firstCharacters(piece, room);
    text_.append(taken);
    length_ += countCharacters(taken);
    caret_ = anchor_ = length_;
}

void MemoryEditingArea::clear()
{
    text_.clear();
    length_ = caret_ = anchor_ = 0;
}

} // namespace quorvel
