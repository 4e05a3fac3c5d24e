// FixMenu: Ctrl+. on a marked place opens a small menu of the fixes for the problems there.
#pragma once

#include "core/pagecheck.h"

#include <QObject>

#include <functional>
#include <vector>

class EditorArea;
class PageCheck;
class QMenu;

// The fixes come from the page check's table (quorvel::Problem::fixes), for
// the problems marked where the caret is, either end of a pair. Choosing one
// changes the page as one undo step, through the capacity rule of typing: a
// fix that would not fit is refused whole, with the capacity's message, and
// the page is checked again at once.
class FixMenu final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FixMenu)

public:
    // Runs a command as the window runs its commands, reporting what it throws.
    using Runner = std::function<bool(const std::function<void()>&)>;
    FixMenu(PageCheck* check, EditorArea* area, Runner runner);

    // Opens the menu at the caret; nothing opens where no fix is.
    void open();
    QMenu* menu() const { return menu_; }

signals:
    // A fix was made (the page is being checked again).
    void fixed();

private:
    // The problems marked at position, with the text they were found in.
    std::vector<quorvel::Problem> problemsAt(long position, std::string& text) const;
    void apply(const std::string& text, const quorvel::Fix& fix);

    PageCheck* check_;
    EditorArea* area_;
    Runner runner_;
    QMenu* menu_;
};
