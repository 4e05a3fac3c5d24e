// FindDialog: "Najdi", its fields and buttons, and find, replace and the marks of matches in view on re1.
#include "FindDialog.h"

#include "EditorArea.h"
#include "aids/MatchMarks.h"
#include "core/document.h"
#include "core/errors.h"

#include <QApplication>
#include <QCheckBox>
#include <QGridLayout>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

namespace {

// Builds a search window that stays open beside the editor and runs searches and replacements on
// the editor area's text. Each search or replace command builds a fresh quorvel::Search from the
// fields, works inside runner_, and shows its outcome through the area's selection and the status
// label. The selection doubles as the search position: find starts from it and moves it, and
// replace tests it before handing over to find. MatchMarks pulls the current pattern through a
// callback, so code that changes a field or the window's visibility has to call marks_->update().
// An event filter on the dialog and its children decides which keys stay here.
struct ButtonRow {
    const char* name;
    const char* caption;
    void (FindDialog::*click)();
};

// Row order is the order of the buttons from top to bottom. A null click means the button only
// hides the dialog. The names become object names, and the constructor looks up "findNext" by its
// name.
constexpr ButtonRow kButtons[] = {
    {"findNext", "Najdi sledno", &FindDialog::findNext},
    {"findPrevious", "Najdi prethodno", &FindDialog::findPrevious},
    {"replace", "Zameni", &FindDialog::replace},
    {"replaceAll", "Zameni gi site", &FindDialog::replaceAll},
    {"close", "Zatvori", nullptr},
};

QKeySequence pressed(const QKeyEvent* event)
{
    // Qt adds KeypadModifier to keys of the numeric pad. Without masking it, Delete on the pad
    // would not compare equal to the plain Delete in the key list.
    return QKeySequence(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
}

// The main menu's keys that stay with the dialog: a field's own editing keys
// while a field has the focus, and Alt+F4, which closes the window in front.
bool isFieldKey(const QObject* watched, const QKeySequence& keys)
{
    // A key added here is also taken away from the main menu while a field has the focus, and
    // eventFilter passes it to the field unless it handles it itself, as it does Shift+Ctrl+C.
    static const QKeySequence kFieldKeys[] = {
        QKeySequence(Qt::CTRL | Qt::Key_C), QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C),
        QKeySequence(Qt::CTRL | Qt::Key_V), QKeySequence(Qt::CTRL | Qt::Key_Z), QKeySequence(Qt::Key_Delete)};
    // On a button or a check box they are the page's, as in the BODY dialog.
    return qobject_cast<const QLineEdit*>(watched) &&
           std::find(std::begin(kFieldKeys), std::end(kFieldKeys), keys) != std::end(kFieldKeys);
}

const QKeySequence kCloseKeys(Qt::ALT | Qt::Key_F4);

} // namespace

FindDialog::FindDialog(EditorArea* area, Runner runner, QWidget* owner)
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      area_(area), runner_(std::move(runner))
{
    setObjectName(QStringLiteral("findDialog"));
    setWindowTitle(QStringLiteral("Najdi"));
    setModal(false);

    auto* layout = new QGridLayout(this);
    const auto field = [&](const char* name, const char* caption, int row) {
        auto* label = new QLabel(QString::fromUtf8(caption), this);
        auto* edit = new QLineEdit(this);
        edit->setObjectName(QString::fromLatin1(name));
        edit->setMinimumWidth(240);
        label->setBuddy(edit);
        layout->addWidget(label, row, 0);
        layout->addWidget(edit, row, 1);
        return edit;
    };
    findText_ = field("findText", "Najdi:", 0);
    replaceText_ = field("replaceText", "Zameni so:", 1);
    const auto check = [&](const char* name, const char* caption, int row) {
        auto* box = new QCheckBox(QString::fromUtf8(caption), this);
        box->setObjectName(QString::fromLatin1(name));
        layout->addWidget(box, row, 1);
        // The handler uses status_ and marks_, which are created further down. A box may therefore
        // not be checked from code before the constructor has made both.
        connect(box, &QCheckBox::toggled, this, [this] {
            report({});
            marks_->update();
        });
        return box;
    };
    matchCase_ = check("matchCase", "Golemi i mali bukvi", 2);
    wholeWord_ = check("wholeWord", "Cel zbor", 3);
    regex_ = check("regex", "Regularen izraz", 4);

    // Buttons fill column 2 beside the fields and check boxes. The five entries take rows 0 to 4
    // and leave row at 5, where the status line then spans all three columns; a further button
    // would push it down by itself.
    int row = 0;
    for (const ButtonRow& entry : kButtons) {
        auto* button = new QPushButton(QString::fromUtf8(entry.caption), this);
        button->setObjectName(QString::fromLatin1(entry.name));
        layout->addWidget(button, row++, 2);
        if (entry.click)
            connect(button, &QPushButton::clicked, this, entry.click);
        else
            connect(button, &QPushButton::clicked, this, &QWidget::hide);
    }
    // Enter in a field clicks this button. The result of the lookup is used directly, so the name
    // must match a row of kButtons.
    findChild<QPushButton*>(QStringLiteral("findNext"))->setDefault(true);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long message wraps: the dialog's width is its fields' and buttons'.
    status_->setWordWrap(true);
    // Ignored keeps the label's text width out of the layout's calculation. Together with the
    // wrapping, a long message makes the fixed-size window taller, not wider.
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(status_, row, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // textEdited fires for the user's edits but not for setText, so showWith has to clear the
    // status and update the marks itself.
    connect(findText_, &QLineEdit::textEdited, this, [this] {
        report({});
        marks_->update();
    });
    marks_ = new MatchMarks(
        area_,
        [this]() -> std::optional<MatchMarks::Wanted> {
            // No pattern is wanted while the dialog is hidden or the field is empty; the show and
            // hide events call update so that this is asked again.
            if (!isVisible() || findText_->text().isEmpty())
                return std::nullopt;
            return MatchMarks::Wanted{findText_->text().toUtf8(),
                                      {matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()}};
        },
        this);

    // Must come after the last widget is made: findChildren sees only the children that exist now,
    // and a later one would miss the key handling.
    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

QString FindDialog::status() const { return status_->text(); }

// ---- Showing ---------------------------------------------------------------------------

void FindDialog::showFind() { showWith(findText_); }

void FindDialog::showReplace() { showWith(replaceText_); }

// Fills the search field from the area's selection, but only from a non-empty one within a single
// line, since the field holds one line. With "foo" selected the field becomes "foo"; with a
// selection across a line break, or just a caret, the previous search text stays.
void FindDialog::showWith(QLineEdit* focus)
{
    const quorvel::TextRange selected = selection();
    if (selected.end > selected.begin) {
        const std::string_view piece = area_->text().substr(selected.begin, selected.end - selected.begin);
        if (piece.find_first_of("\r\n") == std::string_view::npos) {
            findText_->setText(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
            report({});
            marks_->update();
        }
    }
    if (!isVisible()) {
        if (!shownBefore_) {
            // First showing: at the owner's top right, clear of the text's start.
            if (const QWidget* owner = parentWidget()) {
                // width() is used just below, so the size has to be settled first. For an owner
                // frame with right edge 1299 and top 50, a dialog 400 wide goes to x = 1299 - 400
                // - 40 = 859 and y = 140.
                adjustSize();
                const QRect frame = owner->frameGeometry();
                move(frame.right() - width() - 40, frame.top() + 90);
            }
            shownBefore_ = true;
        }
        show();
    }
    raise();
    activateWindow();
    focus->setFocus(Qt::ShortcutFocusReason);
    focus->selectAll();
}

void FindDialog::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    marks_->update();
}

void FindDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    // isVisible() is already false here, so the marks callback answers with no pattern.
    marks_->update();
}

// ---- Finding ---------------------------------------------------------------------------

std::optional<quorvel::Search> FindDialog::search(bool withReplacement)
{
    const QByteArray pattern = findText_->text().toUtf8();
    // The flags go in by position, in the same order as in the marks callback. Keep the two in
    // step, or the marks would differ from what find selects.
    const quorvel::SearchOptions options{matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()};
    // The replacement goes into the page, so it is page text like everything typed.
    const std::string replacement = withReplacement ? area_->input(replaceText_->text()) : std::string();
    // A pattern that cannot be used ends as a message in the status line and an empty result, on
    // which the callers simply stop.
    try {
        return quorvel::Search({pattern.constData(), static_cast<std::size_t>(pattern.size())}, options, replacement);
    } catch (const quorvel::SearchError& error) {
        report(QString::fromUtf8(error.what()));
        return std::nullopt;
    }
}

void FindDialog::findNext() { find(true); }

void FindDialog::findPrevious() { find(false); }

void FindDialog::find(bool forward)
{
    // Reachable with the dialog hidden. It only opens the dialog, perhaps filled from the
    // selection, and the search waits for the next command.
    if (findText_->text().isEmpty()) {
        showFind();
        return;
    }
    // The lambda captures forward by reference, so runner_ has to call it before it returns.
    runner_([&] {
        const std::optional<quorvel::Search> pattern = search(false);
        if (!pattern) {
            // The status line cannot be seen while the dialog is hidden, so a beep stands in for
            // the message.
            if (!isVisible())
                QApplication::beep();
            return;
        }
        try {
            const std::optional<quorvel::Found> found = pattern->find(area_->text(), selection(), forward);
            if (!found) {
                report(QString::fromUtf8(quorvel::kNotFound.data(), quorvel::kNotFound.size()));
                if (!isVisible())
                    QApplication::beep();
                return;
            }
            select(found->range);
            if (!isVisible())
                return; // the status line is not in view; counting can wait
            // Counting comes after the match is selected, so an error thrown here still leaves the
            // match selected and only replaces the status text.
            const quorvel::MatchCount count = pattern->count(area_->text(), found->range);
            std::string text = quorvel::matchOfText(count.index, count.total);
            if (found->wrapped)
                text += forward ? quorvel::kWrappedFromStart : quorvel::kWrappedFromEnd;
            report(QString::fromStdString(text));
        } catch (const quorvel::SearchError& error) {
            report(QString::fromUtf8(error.what()));
        }
    });
}

void FindDialog::select(quorvel::TextRange range)
{
    area_->selectRange(static_cast<long>(range.begin), static_cast<long>(range.end));
    area_->scrollToShow(static_cast<long>(range.begin), static_cast<long>(range.end));
}

quorvel::TextRange FindDialog::selection() const
{
    return {static_cast<std::size_t>(area_->selectionStart()), static_cast<std::size_t>(area_->selectionEnd())};
}

void FindDialog::report(const QString& text) { status_->setText(text); }

// ---- Replacing -------------------------------------------------------------------------

void FindDialog::replaceInPage(quorvel::TextRange range, std::string_view text)
{
    // Refused whole, like a paste that cannot fit, and reported like a tag that cannot.
    if (!area_->replaceRange(static_cast<long>(range.begin), static_cast<long>(range.end), text))
        throw quorvel::CommandError(std::string(quorvel::kReplacementTooLong));
}

void FindDialog::replace()
{
    runner_([&] {
        const std::optional<quorvel::Search> pattern = search(true);
        if (!pattern)
            return;
        try {
            // Only a selection that is itself a match is replaced, an empty one
            // at the caret too.
            const quorvel::TextRange selected = selection();
            // When the selection is not a match, nothing is replaced and the call just finds the
            // next one. So from a bare caret the first press usually selects and the second
            // replaces.
            if (const auto here = pattern->replacementAt(area_->text(), selected)) {
                if (here->count)
                    replaceInPage(selected, here->text);
                // The caret goes behind the new text, so the search that follows does not start
                // inside it. With 10..13 replaced by "ab" it lands at 10 + 2 = 12. A match that
                // equals its replacement is not written, but is stepped over the same way.
                const auto after = static_cast<long>(selected.begin + here->text.size());
                area_->selectRange(after, after);
            }
        } catch (const quorvel::SearchError& error) {
            report(QString::fromUtf8(error.what()));
            return;
        }
        // find enters runner_ again from inside this run, so runner_ has to allow nested calls.
        find(true);
    });
}

void FindDialog::replaceAll()
{
    if (findText_->text().isEmpty())
        return;
    runner_([&] {
        const std::optional<quorvel::Search> pattern = search(true);
        if (!pattern)
            return;
        try {
            const quorvel::Replacement all = pattern->replaceAll(area_->text());
            // matches counts what was found, count what would change. Replacing "a" with "a"
            // therefore reports zero replacements, not a missing match.
            if (all.matches == 0) {
                report(QString::fromUtf8(quorvel::kNotFound.data(), quorvel::kNotFound.size()));
                return;
            }
            // Matches whose replacement is themselves change nothing, and count for nothing.
            if (all.count) {
                // The changes go in as one range with one text. If this throws, the caret stays
                // unplaced and no count is reported.
                replaceInPage(all.range, all.text);
                area_->placeCaret(static_cast<long>(all.range.begin));
            }
            report(QString::fromStdString(quorvel::replacedText(all.count)));
        } catch (const quorvel::SearchError& error) {
            report(QString::fromUtf8(error.what()));
        }
    });
}

// ---- Keys ------------------------------------------------------------------------------

bool FindDialog::keepsKey(const QObject* watched, const QKeyEvent* event) const
{
    const auto* widget = qobject_cast<const QWidget*>(watched);
    // Accepts the dialog itself and widgets inside it; keys going to other windows are left alone.
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    const QKeySequence keys = pressed(event);
    return keys == kCloseKeys || isFieldKey(watched, keys);
}

bool FindDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Qt sends ShortcutOverride first, and accepting it makes the same key arrive as a KeyPress.
    // Both pass through keepsKey, so a key claimed in the first step is the one acted on in the
    // second.
    if (event->type() != QEvent::ShortcutOverride && event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    if (!keepsKey(watched, key))
        return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::ShortcutOverride) {
        // Claimed here, so the main menu's shortcut does not run.
        key->accept();
        return true;
    }
    const QKeySequence keys = pressed(key);
    auto* field = qobject_cast<QLineEdit*>(watched);
    if (keys == kCloseKeys) {
        // Hides like the close button does, so the fields and options are kept for the next
        // showing.
        hide();
    } else if (field && keys == QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C)) {
        field->cut(); // the program's cut key, in the field
    } else if (field) {
        return false; // the field's own copy, paste, undo and delete
    }
    return true;
}
