// PageFileHistory: the page file's name through undo and redo of whole-page replacements (a new page, an
// open), so that the name always belongs to the text shown.
#pragma once

#include <QString>

#include <optional>
#include <vector>

class PageFileHistory {
public:
    // The page was replaced; before was its file's name until now. undoable: undo can take the replacement
    // back (else the editor's undo history was emptied, and the names kept go with it).
    void replaced(const QString& before, bool undoable);
    // Undo took the last replacement back: the name that goes with the text it brought back, given the one
    // now, which redo brings back; nothing when no replacement is kept.
    std::optional<QString> undone(const QString& now);
    // Redo made the replacement undo took back again: the name that goes with it.
    std::optional<QString> redone(const QString& now);

private:
    std::vector<QString> undo_; // the names before each replacement undo can take back, the last one last
    std::vector<QString> redo_; // the names after each replacement redo can make again
};
