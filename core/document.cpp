#include "core/document.h"

#include "core/encoding.h"
#include "core/errors.h"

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

    // The editing area may still refuse the piece (its own capacity guard);
    // the caret after the insertion shows whether it took it.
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

} // namespace quorvel
