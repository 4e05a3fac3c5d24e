// Ctrl+G: go to a line of the page, asked for in the program's own prompt.
#pragma once

#include <cstddef>

class EditorArea;
class QWidget;

// Asks "Broj na red (1-N):" under the caption "Odi na red", N being the lines
// the area shows (the empty line after a final line break counts). A line in
// range gets the caret at its start, centred in the view; any other answer
// changes nothing.
void goToLine(QWidget* parent, EditorArea* area);

// Puts the caret at position, its line centred in the view, and the focus in the area.
void putCaretCentred(EditorArea* area, std::size_t position);
