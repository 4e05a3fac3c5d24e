// Ctrl+G: the prompt for a line number, then the caret to that line's start, centred; and the centring itself.
#include "GoToLine.h"

#include "EditorArea.h"
#include "TextPrompt.h"
#include "core/gotoline.h"

#include <algorithm>

// Asks for a line with the page's line count in the prompt, and turns an accepted answer, counted
// from 1, into the position where that line starts, counted from 0 in Scintilla; putCaretCentred
// then moves there. Without an accepted answer the caret and view stay as they were.
void goToLine(QWidget* parent, EditorArea* area)
{
    using Sci = QsciScintillaBase;
    const auto lines = static_cast<std::size_t>(area->SendScintilla(Sci::SCI_GETLINECOUNT));
    const std::string prompt = quorvel::goToLinePrompt(lines);
    const QString answer =
        TextPrompt::ask(parent, QString::fromUtf8(quorvel::kGoToLineCaption.data(), quorvel::kGoToLineCaption.size()),
                        QString::fromStdString(prompt));
    const std::optional<std::size_t> line = quorvel::answeredLine(answer.toStdString(), lines);
    if (!line)
        return;
    putCaretCentred(area, static_cast<std::size_t>(
                              area->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(*line - 1))));
}

void putCaretCentred(EditorArea* area, std::size_t position)
{
    using Sci = QsciScintillaBase;
    area->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(position));
    const long line = area->SendScintilla(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    // Scrolling counts display lines, which part from document lines once some are wrapped or
    // folded.
    const long shown = area->SendScintilla(Sci::SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(line));
    const long onScreen = area->SendScintilla(Sci::SCI_LINESONSCREEN);
    area->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(0L, shown - onScreen / 2)));
    area->setFocus(Qt::OtherFocusReason);
}
