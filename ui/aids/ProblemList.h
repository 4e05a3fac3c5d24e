// ProblemList: the list headed "Problemi" in the window's free space, a row per problem of the page check.
#pragma once

#include <QWidget>

class EditorArea;
class PageCheck;
class QLabel;
class QListWidget;
class QListWidgetItem;

// Each row is "Red N: message", in page order; clicking a row or Enter on it
// puts the caret at its problem in re1. The list stands below re1 where the
// window has room there, beside it where the window is wider than tall, and
// else over re1's lower part: there it covers text, so it comes with F8 and
// Escape hides it until the next F8. It is hidden for a page the check
// leaves out. re1 keeps its place and size.
class ProblemList final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProblemList)

public:
    // The least room the list takes beside or below re1 before it covers it instead.
    static constexpr int kLeastWidth = 240;
    static constexpr int kLeastHeight = 90;

    // A child of client, the window's area that holds re1 at its fixed place.
    ProblemList(PageCheck* check, EditorArea* area, QWidget* client);

    QListWidget* rows() const { return rows_; }
    // Whether the list covers part of re1, the window having no room for it.
    bool covering() const { return covering_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void fill();
    void place();
    void follow();
    void goTo(QListWidgetItem* item);

    PageCheck* check_;
    EditorArea* area_;
    QWidget* client_;
    QLabel* heading_;
    QListWidget* rows_;
    bool covering_ = false;
    bool summoned_ = false; // over re1, shown from an F8 until Escape
};
