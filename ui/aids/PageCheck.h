// The page check in re1: a pause after a change checks the page in a worker thread; its problems are drawn as
// squiggles and margin marks at both ends of a pair that show their messages when hovered, and F8 / Shift+F8
// go to them.
#pragma once

#include "EditorArea.h"
#include "core/pagecheck.h"

#include <QByteArray>
#include <QFutureWatcher>
#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <string>
#include <vector>

class QHelpEvent;
class QWidget;

// The marks live in Scintilla itself, as indicators and line markers, so they
// move with the text; a change takes them off the lines it touches, and the
// next check puts back what is still wrong. Each mark's indicator value names
// its messages. Checking never touches the text, the caret, the selection,
// the undo history, the focus or the scroll position.
class PageCheck final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageCheck)

public:
    int errorIndicator() const { return errorIndicator_; }
    int warningIndicator() const { return warningIndicator_; }
    int warningMarker() const { return warningMarker_; }
    int errorMarker() const { return errorMarker_; }
    int symbolMargin() const { return symbolMargin_; }
    // Quiet time after a change before the page is checked.
    static constexpr int kPauseMs = 500;

    // Checks area's page from now on; a child of area.
    explicit PageCheck(EditorArea* area);
    ~PageCheck() override;

    // The page file's name (its bytes; empty for a page not saved yet). A file
    // that is not HTML by its name is not checked (quorvel::checksFileName):
    // it shows no marks, and F8 finds none.
    void setFileName(std::string fileName);

    // F8 and Shift+F8: the caret goes to the start of the next problem after
    // it (the previous one before it), round the page's end, into view, and
    // the problem's messages show at that place. A problem about a pair is
    // visited at the first of its two tags. Nothing happens without any.
    void goToNext();
    void goToPrevious();

    // Checks the page at once, without the pause (after a fix, say).
    void checkNow();
    // The problems the marks show, in order, as found on the page checked;
    // current() says whether the page is still that page.
    const std::vector<quorvel::Problem>& problems() const { return problems_; }
    bool current() const { return drawnRevision_ == revision_; }
    // Where problem (an index into problems()) is now: its mark's start,
    // which moved with the text, or where it was when its line was edited.
    long positionOf(std::size_t problem) const;
    // What the check knows of the page beyond its text, now.
    quorvel::PageContext context() const;
    // False for a page the check leaves out: by its file's name, or its size.
    bool checksThisPage() const;

    // The messages shown for the mark at position, or on line's margin; empty
    // where there is none.
    QString messagesAt(long position) const;
    QString messagesOnLine(long line) const;
    // True while a check runs in the worker thread.
    bool checking() const { return watcher_.isRunning(); }

signals:
    // A check's problems are drawn.
    void drawn();
    // F8 or Shift+F8 was pressed.
    void wentToProblem();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Mark {
        long start;
        long end;
        int value;
    };
    // Every mark in the page, in order.
    std::vector<Mark> marks(long from, long to) const;
    // The marks F8 stops at.
    std::vector<Mark> stops() const;
    void changed(const EditorArea::Edit& edit);
    void check();
    void finished();
    void draw(const std::vector<quorvel::Problem>& problems);
    // Takes the marks off the lines from firstLine to lastLine, or off the page.
    void clear(long firstLine, long lastLine);
    void clearAll();
    void goTo(const Mark& mark);
    void showToolTip(const QHelpEvent* event);
    long lineAt(int y) const;
    QString messagesOf(const std::vector<Mark>& marks) const;

    EditorArea* area_;
    // Taken from the editing area by name, in this order. A line with both markers shows the error's, drawn
    // last, since it is taken after the warning's.
    int errorIndicator_;
    int warningIndicator_;
    int warningMarker_;
    int errorMarker_;
    int symbolMargin_;
    QWidget* viewport_ = nullptr; // area_'s
    QTimer pause_;
    QFutureWatcher<std::vector<quorvel::Problem>> watcher_;
    std::uint64_t revision_ = 0;        // counts the page's changes
    std::uint64_t checkedRevision_ = 0; // the one the running check reads
    bool checkAgain_ = false;           // the pause ran out while a check was running
    // The messages of a mark, by its indicator value less one, as Qt and
    // Scintilla (UTF-8) show them, and whether F8 stops there (the first end
    // of one of its problems is there).
    std::vector<QString> messages_;
    std::vector<bool> stops_;
    std::vector<quorvel::Problem> problems_;
    std::vector<int> problemValues_; // each problem's first-named place's indicator value
    std::uint64_t drawnRevision_ = 0;
    std::string fileName_;
};
