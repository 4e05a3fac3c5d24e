// Ctrl+G: the prompt for a line number, then the caret to that line's start, centred; and the centring itself.
#include "GoToLine.h"

#include "EditorArea.h"
#include "TextPrompt.h"
#include "core/gotoline.h"

#include <algorithm>

void goToLine(QWidget* parent, EditorArea* area)
{
    const auto lines = static_cast<std::size_t>(area->lineTotal());
    const std::string prompt = quorvel::goToLinePrompt(lines);
    const QString answer =
        TextPrompt::ask(parent, QString::fromUtf8(quorvel::kGoToLineCaption.data(), quorvel::kGoToLineCaption.size()),
                        QString::fromStdString(prompt));
    const std::optional<std::size_t> line = quorvel::answeredLine(answer.toStdString(), lines);
    if (!line)
        return;
    putCaretCentred(area, static_cast<std::size_t>(area->lineStart(static_cast<int>(*line - 1))));
}

void putCaretCentred(EditorArea* area, std::size_t position)
{
    area->centreOn(static_cast<long>(position));
    area->setFocus(Qt::OtherFocusReason);
}
