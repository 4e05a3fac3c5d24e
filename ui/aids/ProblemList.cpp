// ProblemList: the rows of the page check's problems, where they stand in the window, and going to one.
#include "ProblemList.h"

#include "EditorArea.h"
#include "PageCheck.h"

#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QVBoxLayout>

namespace {

// What a row keeps: the index of its problem in the check's list.
constexpr int kProblemRole = Qt::UserRole;

} // namespace

// The list is a child of client outside any layout, so it sets its own geometry and watches
// client's resizes through the event filter. The closing fill() shows what the check already
// holds, without waiting for its next drawn signal.
ProblemList::ProblemList(PageCheck* check, EditorArea* area, QWidget* client)
    : QWidget(client), check_(check), area_(area), client_(client)
{
    setObjectName(QStringLiteral("problemList"));
    heading_ = new QLabel(QStringLiteral("Problemi"), this);
    heading_->setObjectName(QStringLiteral("problemHeading"));
    rows_ = new QListWidget(this);
    rows_->setObjectName(QStringLiteral("problemRows"));
    rows_->setAccessibleName(QStringLiteral("Problemi"));
    heading_->setBuddy(rows_);
    rows_->setWordWrap(true);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 4);
    layout->setSpacing(2);
    layout->addWidget(heading_);
    layout->addWidget(rows_);
    setAutoFillBackground(true);

    connect(check_, &PageCheck::drawn, this, &ProblemList::fill);
    connect(check_, &PageCheck::wentToProblem, this, [this] {
        summoned_ = true;
        follow();
    });
    // Where the platform activates items on a single click, both signals come for one click, and
    // goTo runs twice for the same row.
    connect(rows_, &QListWidget::itemClicked, this, &ProblemList::goTo);
    connect(rows_, &QListWidget::itemActivated, this, &ProblemList::goTo);
    rows_->installEventFilter(this);
    client_->installEventFilter(this);
    fill();
}

void ProblemList::fill()
{
    // Rows are rebuilt whole, since each holds an index that only matches the list it was made
    // from.
    rows_->clear();
    const std::vector<quorvel::Problem>& problems = check_->problems();
    for (std::size_t i = 0; i < problems.size(); ++i) {
        auto* row = new QListWidgetItem(
            QStringLiteral("Red %1: %2").arg(problems[i].line).arg(QString::fromStdString(problems[i].message)), rows_);
        row->setData(kProblemRole, static_cast<qulonglong>(i));
    }
    if (problems.empty()) {
        auto* none = new QListWidgetItem(QStringLiteral("Nema problemi."), rows_);
        // Enabled but not selectable, and without kProblemRole data, which is how goTo knows to
        // ignore it.
        none->setFlags(Qt::ItemIsEnabled);
    }
    follow();
}

void ProblemList::follow()
{
    // place() must come first: it works out covering_, which the next line reads.
    place();
    setVisible(check_->checksThisPage() && (!covering_ || summoned_));
    if (isVisible())
        raise();
}

void ProblemList::place()
{
    // re1 stays where it is; the list takes the room the window has left.
    const QRect editor = area_->geometry();
    const QRect room = client_->rect();
    // QRect::right() is the last column inside, hence the extra 1: a room 1000 wide with right()
    // at 699 leaves 300.
    const int besideWidth = room.width() - editor.right() - 1;
    const int belowHeight = room.height() - editor.bottom() - 1;
    const QRect beside(editor.right() + 1, editor.top(), besideWidth, room.height() - editor.top());
    const QRect below(0, editor.bottom() + 1, room.width(), belowHeight);
    covering_ = false;
    // A wide window tries beside first, then below; a tall one tries below first and beside only
    // when that is too low.
    if (room.width() > room.height() && besideWidth >= kLeastWidth)
        setGeometry(beside);
    else if (belowHeight >= kLeastHeight)
        setGeometry(below);
    else if (besideWidth >= kLeastWidth)
        setGeometry(beside);
    else {
        // No room: over the lower part of re1's visible part.
        covering_ = true;
        const QRect shown = editor.intersected(room);
        // A third of what shows of re1, but at least kLeastHeight: 600 gives 200, while 210 would
        // give 70 and so takes 90.
        const int height = std::max(kLeastHeight, shown.height() / 3);
        setGeometry(shown.left(), shown.bottom() + 1 - height, shown.width(), height);
    }
}

void ProblemList::goTo(QListWidgetItem* item)
{
    if (!item || !item->data(kProblemRole).isValid())
        return;
    // A negative position means there is no place to go, and the caret and focus stay as they are.
    const long at = check_->positionOf(static_cast<std::size_t>(item->data(kProblemRole).toULongLong()));
    if (at < 0)
        return;
    area_->moveCaret(at);
    area_->setFocus();
}

bool ProblemList::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == client_ && event->type() == QEvent::Resize) {
        follow();
    } else if (watched == rows_ && event->type() == QEvent::KeyPress &&
               static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && covering_) {
        // Cleared so that a later follow(), from a resize or a new check, does not bring the list
        // back over the text.
        summoned_ = false;
        hide();
        area_->setFocus();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
