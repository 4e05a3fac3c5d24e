// re1 as assistive tools see it: an editable text whose characters are placed where Scintilla draws them.
#pragma once

#include <QAccessibleWidget>

class EditorArea;

// Offsets count UTF-16 units, as in every Qt text widget: text(a, b) has
// b - a units, and a character outside the Basic Multilingual Plane takes two
// offsets, both answered with the whole character. Scintilla's UTF-16 line
// index, which re1 keeps beside its code-point one, turns offsets into byte
// positions a line at a time; a page too long for the indexes is counted from
// its start, only when a tool asks.
// Geometry comes from Scintilla's own layout: what the screen shows, scrolled
// and wrapped as it is. Text put in by an assistive tool obeys the capacity.
class EditorAccessible final : public QAccessibleWidget,
                               public QAccessibleTextInterface,
                               public QAccessibleEditableTextInterface {
public:
    explicit EditorAccessible(EditorArea* area);

    // The factory for QAccessible::installFactory: re1 with its text up to
    // EditorArea::kAccessibleTextBytes, an editable field without it past that.
    static QAccessibleInterface* describe(const QString& className, QObject* object);
    // Tells assistive tools where the caret and the selection went (when any listens).
    static void followCaret(EditorArea* area);

    void* interface_cast(QAccessible::InterfaceType type) override;
    QAccessible::State state() const override;

    // QAccessibleTextInterface
    void selection(int selectionIndex, int* startOffset, int* endOffset) const override;
    int selectionCount() const override;
    void addSelection(int startOffset, int endOffset) override;
    void removeSelection(int selectionIndex) override;
    void setSelection(int selectionIndex, int startOffset, int endOffset) override;
    int cursorPosition() const override;
    void setCursorPosition(int position) override;
    QString text(int startOffset, int endOffset) const override;
    QString textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                             int* endOffset) const override;
    QString textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                            int* endOffset) const override;
    QString textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                         int* endOffset) const override;
    int characterCount() const override;
    QRect characterRect(int offset) const override;
    int offsetAtPoint(const QPoint& point) const override;
    void scrollToSubstring(int startIndex, int endIndex) override;
    QString attributes(int offset, int* startOffset, int* endOffset) const override;

    // QAccessibleEditableTextInterface
    void deleteText(int startOffset, int endOffset) override;
    void insertText(int offset, const QString& text) override;
    void replaceText(int startOffset, int endOffset, const QString& text) override;

private:
    EditorArea* area() const;
    bool indexed() const;
    long send(unsigned int message, unsigned long wParam = 0, long lParam = 0) const;
    // The byte position of the character that holds offset (clamped to the text).
    long positionOf(int offset) const;
    // The byte position just past the character that holds the unit before offset.
    long positionAfter(int offset) const;
    int offsetOf(long position) const;
    // The line (offset, line before, line after) as Scintilla breaks them: CR LF, CR or LF.
    QString line(int offset, int step, int* startOffset, int* endOffset) const;
    // The item of boundaryType at offset, or the one before (step < 0) or after it (step > 0).
    QString around(int offset, QAccessible::TextBoundaryType boundaryType, int step, int* startOffset,
                   int* endOffset) const;

    int caret_ = -1; // last announced
    int anchor_ = -1;
};
