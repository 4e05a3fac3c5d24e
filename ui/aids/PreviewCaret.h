// PreviewCaret: the aid that links re1 and the live preview's tabs: the element that holds the caret goes to
// the tabs to be outlined while the window is active, and a Ctrl+click in a tab brings the caret to its code.
#pragma once

#include "core/sourcetree.h"

#include <QObject>
#include <QTimer>

#include <optional>

class EditorArea;
class Preview;
class QWidget;

class PreviewCaret final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewCaret)

public:
    // Where the page must be parsed anew (an edit the tree cannot follow),
    // caret moves, selections and edits settle this long before the tabs are
    // told: a burst of keys parses the page once.
    static constexpr int kSettleMs = 30;

    // Follows area's caret for preview while window is active; a child of window.
    PreviewCaret(EditorArea* area, QWidget* window, Preview* preview);

    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    const quorvel::SourceTree& tree();
    void tell();
    void show(const quorvel::TreePlace& place);

    EditorArea* area_;
    QWidget* window_;
    Preview* preview_;
    QTimer settle_;
    std::optional<quorvel::SourceTree> tree_; // of the text as it is, made when first asked after a change
    std::optional<std::optional<quorvel::ElementPath>> told_;
};
