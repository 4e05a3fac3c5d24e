// PageFileHistory: a name kept for each replacement in undo's and in redo's history, in the same order.
#include "PageFileHistory.h"

#include <utility>

void PageFileHistory::replaced(const QString& before, bool undoable)
{
    if (undoable)
        undo_.push_back(before);
    else
        undo_.clear();
    // A new change ends the redo history.
    redo_.clear();
}

std::optional<QString> PageFileHistory::undone(const QString& now)
{
    if (undo_.empty())
        return std::nullopt;
    redo_.push_back(now);
    QString name = std::move(undo_.back());
    undo_.pop_back();
    return name;
}

std::optional<QString> PageFileHistory::redone(const QString& now)
{
    if (redo_.empty())
        return std::nullopt;
    undo_.push_back(now);
    QString name = std::move(redo_.back());
    redo_.pop_back();
    return name;
}
