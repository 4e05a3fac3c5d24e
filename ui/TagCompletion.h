// Help while typing in re1: lists of tag names, attributes and values, end tags completed and added, and
// a start tag's name renamed with its end tag's.
#pragma once

#include "core/tagassist.h"

#include <QObject>

#include <string>
#include <string_view>

class EditorArea;
class QKeyEvent;

// An aid of re1's: it watches its keys, asks the core's rules what the text near the caret calls for, and
// shows Scintilla's list or puts the text in. Every insertion goes through the page's input rule and its
// capacity, as one undo step of its own; what cannot fit is left out whole.
// Keys: Ctrl+Space opens the list at the caret, Enter or Tab takes the item chosen, Escape closes it.
class TagCompletion final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TagCompletion)

public:
    // Helps in area's page from now on; a child of area.
    explicit TagCompletion(EditorArea* area);

    // Opens the list for the caret, when the place has one.
    void showList();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // After a typed key has gone in: end tags, and the list opened, narrowed or closed.
    void followTyped(QChar typed);
    bool offer(bool opening);
    void take(const QString& item);
    // A key in a tag's name, its partner renamed with it; false when the key is not one.
    bool renameWith(QKeyEvent* key);
    // Puts text (as typed) in place of the bytes from..to as one undo step, the caret then at caret
    // bytes into it; false, with nothing changed, when it cannot fit.
    bool put(long from, long to, const std::string& text, std::size_t caret);
    quorvel::CaretIn caretIn(long position);
    std::string_view before(long position, long reach) const;
    std::string_view after(long position) const;

    void followChange(long position, long added);

    EditorArea* area_;
    long listCaret_ = -1; // where the caret was when the list was shown
    // The end tag the last start tag's '>' added, while it stands unchanged.
    long addedFrom_ = -1;
    long addedTo_ = -1;
    // The rest of the end tag '</' completed, which the next keys type over while they match it.
    std::string ahead_;
    std::string aheadTyped_; // the keys typed over it so far
    long aheadAt_ = -1;
};
