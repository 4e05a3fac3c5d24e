// The document: its capacity, the editing-area operations the commands need,
// and appendLine.
#pragma once

#include "core/lexicon.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// Characters text takes in the document once its line breaks are CR LF: a
// lone CR or LF counts two, like the CR LF it becomes.
std::size_t storedLength(std::string_view text);

// Whether a change that makes a page of before characters one of after fits:
// after is within kCapacity, or no longer than before, so that a page loaded
// longer than the capacity can still be edited down.
constexpr bool fitsCapacity(std::size_t before, std::size_t after) { return after <= kCapacity || after <= before; }

// The editor's established wording for a failed append: keep it as it is.
inline constexpr std::string_view kInsertionError = "RichEdit line insertion error";
// A replacement from the find dialog that does not fit.
inline const std::string kReplacementTooLong =
    "Zamenata ne sobira: stranicata mozhe da ima najmnogu " + std::to_string(kCapacity) + " znaci.";

// What appendLine and the tag commands need from an editing area. The window's
// Scintilla area provides it (and the tests' in-memory one), so the rules here
// are written once.
class EditingArea {
public:
    virtual ~EditingArea() = default;

    // Characters in the text, line breaks counted as two.
    virtual std::size_t length() const = 0;
    // True when the text is empty or its last character ends a line (CR or LF).
    virtual bool endsWithLineBreakOrEmpty() const = 0;
    // Empties the selection and puts the caret at pos (clamped to the length).
    virtual void collapseSelection(std::size_t pos) = 0;
    // Inserts piece at the end of the text as a change undo cannot take back,
    // or refuses it whole when it would not fit under kCapacity; either way the
    // caret ends up at the end of the text.
    virtual void insertAtEndWithoutUndo(std::string_view piece) = 0;
    virtual std::size_t caret() const = 0;
    // Gives the keyboard focus to the editing area (activating its window).
    virtual void focus() = 0;
    // Makes the text empty.
    virtual void clear() = 0;
};

// Adds text as the new last line and gives the editing area the focus. The
// selection is collapsed, never overwritten. When the piece does not fit under
// kCapacity nothing is inserted and CommandError(kInsertionError) is thrown,
// without moving the focus. Costs O(text.size()), whatever the document's size,
// as long as the area's length() and caret() do.
void appendLine(EditingArea& area, std::string_view text);

// Gives the focus to the editing area and changes nothing else.
void focusEditor(EditingArea& area);

// Empties the selection and puts the caret at position; no focus change.
void setCaret(EditingArea& area, std::size_t position);

// The text becomes empty.
void clearDocument(EditingArea& area);

} // namespace quorvel
