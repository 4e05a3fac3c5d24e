// re1's line-number margin, as wide as the page's line count needs.
#pragma once

#include <QObject>

class EditorArea;

// Widens or narrows the margin when the line count gains or loses a digit;
// the editing area keeps its own size and place, its text starts further right.
class LineNumberMargin final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LineNumberMargin)

public:
    // Numbers area's lines from now on; a child of area.
    explicit LineNumberMargin(EditorArea* area);

    int margin() const { return margin_; }

private:
    void fit();

    EditorArea* area_;
    int margin_;
    int digits_ = 0;
};
