// Help while typing in re1: lists of tag names, attributes and values, end tags completed and added, and
// a start tag's name renamed with its end tag's.
#pragma once

#include "EditorArea.h"
#include "core/addedtext.h"
#include "core/pairrename.h"
#include "core/tagassist.h"

#include <QObject>

#include <string>
#include <string_view>
#include <vector>

class QKeyEvent;

// An aid of re1's: it watches its keys, asks the core's rules what the text near the caret calls for, and
// shows Scintilla's list or puts the text in. What it puts in gives way to the user's own keys (the core's
// AddedText decides how). Every insertion goes through the page's input rule and its capacity, as one undo
// step of its own, whose undo and redo put the caret back where the typing was; what cannot fit is left
// out whole.
// Keys: Ctrl+Space opens the list at the caret, Tab takes the item chosen, Enter too once an item was
// chosen with the arrow keys (else it types a line break), Escape closes the list.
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
    // A key pressed in re1: true when this handled it (and made it go in, where it types).
    bool followKey(QKeyEvent* key);
    // After a typed key has gone in (or was typed over): end tags, and the list opened, narrowed or closed.
    void followTyped(QChar typed);
    bool offer(bool opening);
    void take(const QString& item);
    // A key that changes a tag's name with the partner renamed with it, as one undo step; false when the
    // key is not one.
    bool changeWithPartner(QKeyEvent* key);
    // Makes the help's changes (from the last place to the first) as one undo step, the caret then at
    // caret; false, with nothing changed, when an insertion cannot fit.
    bool apply(const std::vector<quorvel::HelpChange>& changes, long caret);
    bool put(long from, long to, const std::string& text, std::size_t caret);
    // A change of the text, made by anyone: what the help added and the name followed move with it.
    void followEdit(const EditorArea::Edit& edit);
    // A change made by a command (the menu's paste or delete, a drop) in a tag's name: its partner follows
    // once it is done, as a step of its own.
    void followCommand(long from, long to);
    void renameAfterCommand();
    // Whether bytes from..to lie in one tag's name.
    bool inTagName(long from, long to) const;
    quorvel::CaretIn caretIn(long position);
    std::string_view before(long position, long reach) const;
    std::string_view after(long position) const;

    EditorArea* area_;
    quorvel::AddedText added_;
    quorvel::PairRename rename_;
    bool applying_ = false; // the changes being made are counted by added_ or rename_ already
    bool inKey_ = false;    // a key's own changes are being made
    bool renameQueued_ = false;
    long listCaret_ = -1; // where the caret was when the list was shown
    bool chosen_ = false; // an item of the list was chosen with the arrow keys
};
