#include "core/document.h"

#include "core/errors.h"

#include <algorithm>

namespace quorvel {

void appendLine(EditingArea& area, std::string_view text)
{
    // The insertion point is always the end of the text;
    // only the side the line break goes on depends on the last line.
    const std::size_t at = area.length();
    const bool lastLineEmpty = area.endsWithLineBreakOrEmpty();
    const std::size_t pieceLength = text.size() + kLineBreak.size();

    // All or nothing: a piece that does not fit is not inserted at all.
    if (pieceLength > kCapacity || at > kCapacity - pieceLength)
        throw CommandError(std::string(kInsertionError));

    std::string piece;
    piece.reserve(pieceLength);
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
    if (area.caret() != at + piece.size())
        throw CommandError(std::string(kInsertionError));

    area.focus();
}

void focusEditor(EditingArea& area) { area.focus(); }

void setCaret(EditingArea& area, std::size_t position) { area.collapseSelection(position); }

void clearDocument(EditingArea& area) { area.clear(); }

// ---- MemoryEditingArea ------------------------------------------------------------------

MemoryEditingArea::MemoryEditingArea(std::string text) { setText(std::move(text)); }

void MemoryEditingArea::setText(std::string text)
{
    text_ = std::move(text);
    caret_ = anchor_ = text_.size();
}

void MemoryEditingArea::select(std::size_t anchor, std::size_t caret)
{
    anchor_ = std::min(anchor, text_.size());
    caret_ = std::min(caret, text_.size());
}

std::size_t MemoryEditingArea::length() const { return text_.size(); }

bool MemoryEditingArea::endsWithLineBreakOrEmpty() const
{
    return text_.empty() || text_.back() == '\r' || text_.back() == '\n';
}

void MemoryEditingArea::collapseSelection(std::size_t pos) { caret_ = anchor_ = std::min(pos, text_.size()); }

void MemoryEditingArea::insertAtEndWithoutUndo(std::string_view piece)
{
    // Like the editing area, take only what fits under the capacity.
    const std::size_t room = text_.size() < kCapacity ? kCapacity - text_.size() : 0;
    text_.append(piece.substr(0, std::min(room, piece.size())));
    caret_ = anchor_ = text_.size();
}

void MemoryEditingArea::clear()
{
    text_.clear();
    caret_ = anchor_ = 0;
}

} // namespace quorvel
