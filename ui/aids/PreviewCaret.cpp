// PreviewCaret: re1's caret to the element the tabs outline, and a tab's Ctrl+click back to re1's caret.
#include "PreviewCaret.h"

#include "EditorArea.h"
#include "GoToLine.h"
#include "Preview.h"

#include <QEvent>
#include <QWidget>

#include <string_view>

PreviewCaret::PreviewCaret(EditorArea* area, QWidget* window, Preview* preview)
    : QObject(window), area_(area), window_(window), preview_(preview)
{
    settle_.setSingleShot(true);
    settle_.setInterval(kSettleMs);
    connect(&settle_, &QTimer::timeout, this, &PreviewCaret::tell);
    // With the tree in step with the text, the caret's element is found at once; a page to be parsed anew
    // waits for the keys to settle.
    const auto changed = [this] {
        if (tree_)
            tell();
        else
            settle_.start();
    };
    // Typing in a text moves the tree's places along; anything else has the page parsed again when next asked.
    connect(area_, &EditorArea::edited, this, [this, changed](const EditorArea::Edit& edit) {
        // Scintilla keeps what it removes wherever undo is on; without it the tree cannot follow.
        const bool known = edit.removedLength == 0 || !edit.removed.empty();
        const bool followed =
            tree_ && known && tree_->followEdit(static_cast<std::size_t>(edit.position), edit.removed, edit.added);
        if (!followed)
            tree_.reset();
        changed();
    });
    connect(area_, &EditorArea::pageLoaded, this, [this, changed] {
        tree_.reset();
        changed();
    });
    connect(area_, &EditorArea::caretMoved, this, changed);
    window_->installEventFilter(this);
    preview_->setPlaceShower([this](const quorvel::TreePlace& place) { show(place); });
    tell();
}

bool PreviewCaret::eventFilter(QObject* watched, QEvent* event)
{
    // The outline goes at once when the window is left, so the page shows as it is.
    if (watched == window_ && event->type() == QEvent::ActivationChange)
        tell();
    return QObject::eventFilter(watched, event);
}

const quorvel::SourceTree& PreviewCaret::tree()
{
    if (!tree_) {
        tree_.emplace(area_->text());
    }
    return *tree_;
}

void PreviewCaret::tell()
{
    settle_.stop();
    std::optional<quorvel::ElementPath> element;
    const auto length = static_cast<std::size_t>(area_->textLength());
    if (window_->isActiveWindow() && length <= kLivePageBytes) {
        const auto caret = static_cast<std::size_t>(area_->caretPosition());
        if (const auto found = tree().elementAt(caret))
            element = tree().pathOf(*found);
    }
    if (told_ && *told_ == element)
        return;
    told_ = element;
    preview_->caretAt(element);
}

void PreviewCaret::show(const quorvel::TreePlace& place)
{
    if (static_cast<std::size_t>(area_->textLength()) > kLivePageBytes)
        return;
    const auto position = tree().position(place);
    if (!position)
        return;
    putCaretCentred(area_, *position);
    window_->raise();
    window_->activateWindow();
}
