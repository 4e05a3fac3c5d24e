// FindDialog: "Najdi", its fields and buttons, and find, replace and the marks of matches in view on re1.
#include "FindDialog.h"

#include "EditorArea.h"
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

using Sci = QsciScintillaBase;

// Marks cost a search of what is in view. Of a line longer than this only
// the part in view is searched, with kMarginBytes either side for matches
// that begin or end out of view.
constexpr long kLongLineBytes = 16 * 1024;
constexpr long kMarginBytes = 4 * 1024;
constexpr QRgb kMarkColour = 0xffb000;
constexpr int kMarkAlpha = 110;

struct ButtonRow {
    const char* name;
    const char* caption;
    void (FindDialog::*click)();
};

constexpr ButtonRow kButtons[] = {
    {"findNext", "Najdi sledno", &FindDialog::findNext},
    {"findPrevious", "Najdi prethodno", &FindDialog::findPrevious},
    {"replace", "Zameni", &FindDialog::replace},
    {"replaceAll", "Zameni gi site", &FindDialog::replaceAll},
    {"close", "Zatvori", nullptr},
};

QKeySequence pressed(const QKeyEvent* event)
{
    return QKeySequence(QKeyCombination(event->modifiers() & ~Qt::KeypadModifier, Qt::Key(event->key())));
}

// The main menu's keys that stay with the dialog: a field's own editing keys
// while a field has the focus, and Alt+F4, which closes the window in front.
bool isFieldKey(const QObject* watched, const QKeySequence& keys)
{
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
        connect(box, &QCheckBox::toggled, this, [this] {
            report({});
            markMatchesInView();
        });
        return box;
    };
    matchCase_ = check("matchCase", "Golemi i mali bukvi", 2);
    wholeWord_ = check("wholeWord", "Cel zbor", 3);
    regex_ = check("regex", "Regularen izraz", 4);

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
    findChild<QPushButton*>(QStringLiteral("findNext"))->setDefault(true);

    status_ = new QLabel(this);
    status_->setObjectName(QStringLiteral("status"));
    status_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // A long message wraps: the dialog's width is its fields' and buttons'.
    status_->setWordWrap(true);
    status_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    layout->addWidget(status_, row, 0, 1, 3);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(findText_, &QLineEdit::textEdited, this, [this] {
        report({});
        markMatchesInView();
    });
    // Marks follow scrolling and every change of the text; they change
    // nothing Scintilla reports as a scroll or an edit, so marking never
    // feeds itself.
    connect(area_, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int type, const char*, int, int, int, int, int, int, int) {
                if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT))
                    textChanged_ = true;
            });
    connect(area_, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (textChanged_ || (updated & (Sci::SC_UPDATE_V_SCROLL | Sci::SC_UPDATE_H_SCROLL))) {
            textChanged_ = false;
            markMatchesInView();
        }
    });
    // A new page loads without telling of the change.
    connect(area_, &EditorArea::pageLoaded, this, &FindDialog::markMatchesInView);
    area_->SendScintilla(Sci::SCI_INDICSETSTYLE, kMarkIndicator, Sci::INDIC_FULLBOX);
    area_->SendScintilla(Sci::SCI_INDICSETFORE, kMarkIndicator, QColor(kMarkColour));
    area_->SendScintilla(Sci::SCI_INDICSETALPHA, kMarkIndicator, kMarkAlpha);
    area_->SendScintilla(Sci::SCI_INDICSETUNDER, kMarkIndicator, 1L);

    installEventFilter(this);
    for (QWidget* child : findChildren<QWidget*>())
        child->installEventFilter(this);
}

QString FindDialog::status() const { return status_->text(); }

// ---- Showing ---------------------------------------------------------------------------

void FindDialog::showFind() { showWith(findText_); }

void FindDialog::showReplace() { showWith(replaceText_); }

void FindDialog::showWith(QLineEdit* focus)
{
    const quorvel::TextRange selected = selection();
    if (selected.end > selected.begin) {
        const std::string_view piece = area_->text().substr(selected.begin, selected.end - selected.begin);
        if (piece.find_first_of("\r\n") == std::string_view::npos) {
            findText_->setText(QString::fromUtf8(piece.data(), static_cast<qsizetype>(piece.size())));
            report({});
            markMatchesInView();
        }
    }
    if (!isVisible()) {
        if (!shownBefore_) {
            // First showing: at the owner's top right, clear of the text's start.
            if (const QWidget* owner = parentWidget()) {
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
    markMatchesInView();
}

void FindDialog::hideEvent(QHideEvent* event)
{
    QDialog::hideEvent(event);
    clearMarks();
}

// ---- Finding ---------------------------------------------------------------------------

std::optional<quorvel::Search> FindDialog::search(bool withReplacement)
{
    const QByteArray pattern = findText_->text().toUtf8();
    const quorvel::SearchOptions options{matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()};
    // The replacement goes into the page, so it is page text like everything typed.
    const std::string replacement = withReplacement ? area_->input(replaceText_->text()) : std::string();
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
    if (findText_->text().isEmpty()) {
        showFind();
        return;
    }
    runner_([&] {
        const std::optional<quorvel::Search> pattern = search(false);
        if (!pattern) {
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
    area_->SendScintilla(Sci::SCI_SETSEL, static_cast<unsigned long>(range.begin), static_cast<long>(range.end));
    area_->SendScintilla(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(range.begin), static_cast<long>(range.end));
}

quorvel::TextRange FindDialog::selection() const
{
    return {static_cast<std::size_t>(area_->SendScintilla(Sci::SCI_GETSELECTIONSTART)),
            static_cast<std::size_t>(area_->SendScintilla(Sci::SCI_GETSELECTIONEND))};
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
            if (const auto here = pattern->replacementAt(area_->text(), selected)) {
                if (here->count)
                    replaceInPage(selected, here->text);
                const auto after = static_cast<unsigned long>(selected.begin + here->text.size());
                area_->SendScintilla(Sci::SCI_SETSEL, after, static_cast<long>(after));
            }
        } catch (const quorvel::SearchError& error) {
            report(QString::fromUtf8(error.what()));
            return;
        }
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
            if (all.matches == 0) {
                report(QString::fromUtf8(quorvel::kNotFound.data(), quorvel::kNotFound.size()));
                return;
            }
            // Matches whose replacement is themselves change nothing, and count for nothing.
            if (all.count) {
                replaceInPage(all.range, all.text);
                area_->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(all.range.begin));
            }
            report(QString::fromStdString(quorvel::replacedText(all.count)));
        } catch (const quorvel::SearchError& error) {
            report(QString::fromUtf8(error.what()));
        }
    });
}

// ---- Marks -----------------------------------------------------------------------------

void FindDialog::clearMarks()
{
    area_->SendScintilla(Sci::SCI_SETINDICATORCURRENT, kMarkIndicator);
    area_->SendScintilla(Sci::SCI_INDICATORCLEARRANGE, 0UL, area_->SendScintilla(Sci::SCI_GETLENGTH));
}

const quorvel::Search* FindDialog::markingSearch()
{
    const QByteArray pattern = findText_->text().toUtf8();
    const quorvel::SearchOptions options{matchCase_->isChecked(), wholeWord_->isChecked(), regex_->isChecked()};
    if (!markSearchMade_ || pattern != markPattern_ || options != markOptions_) {
        markPattern_ = pattern;
        markOptions_ = options;
        markSearchMade_ = true;
        markSearch_.reset();
        try {
            markSearch_.emplace(std::string_view(pattern.constData(), static_cast<std::size_t>(pattern.size())),
                                options);
        } catch (const quorvel::SearchError&) {
            // A bad expression marks nothing; finding says why.
        }
    }
    return markSearch_ ? &*markSearch_ : nullptr;
}

void FindDialog::markMatchesInView()
{
    if (!isVisible() || findText_->text().isEmpty()) {
        clearMarks();
        return;
    }
    const quorvel::Search* search = markingSearch();
    const auto firstShown = area_->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
    const auto shown = area_->SendScintilla(Sci::SCI_LINESONSCREEN);
    const auto first = area_->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(firstShown));
    const auto last =
        std::min(area_->SendScintilla(Sci::SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(firstShown + shown + 1)),
                 area_->SendScintilla(Sci::SCI_GETLINECOUNT) - 1);
    const std::vector<quorvel::TextRange> parts = shownParts(first, last);
    const std::size_t from = parts.front().begin;
    const std::size_t to = parts.back().end;
    // The marks as Scintilla keeps them: matches that touch make one run.
    std::vector<quorvel::TextRange> runs;
    if (search) {
        try {
            const std::string_view text = area_->text();
            for (const quorvel::TextRange& part : parts) {
                search->forEach(text, part.begin, part.end, [&](quorvel::TextRange match) {
                    if (match.begin >= part.end)
                        return false;
                    if (match.end > match.begin) {
                        if (!runs.empty() && runs.back().end >= match.begin)
                            runs.back().end = std::max(runs.back().end, match.end);
                        else
                            runs.push_back(match);
                    }
                    return true;
                });
            }
        } catch (const quorvel::SearchError&) {
            runs.clear(); // a runaway expression marks nothing; finding says why
        }
    }
    // Marks that are already there stay: making them again would redraw the
    // whole view at every key.
    if (runs == markedRuns(from, to))
        return;
    clearMarks();
    area_->SendScintilla(Sci::SCI_SETINDICATORCURRENT, kMarkIndicator);
    for (const quorvel::TextRange& run : runs)
        area_->SendScintilla(Sci::SCI_INDICATORFILLRANGE, static_cast<unsigned long>(run.begin),
                             static_cast<long>(run.end - run.begin));
}

std::vector<quorvel::TextRange> FindDialog::shownParts(long first, long last) const
{
    std::vector<quorvel::TextRange> parts;
    const long width = area_->viewport()->width();
    const long lines = area_->SendScintilla(Sci::SCI_GETLINECOUNT);
    for (long line = first; line <= last; ++line) {
        long begin = area_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
        // With its line break, where a match may start.
        long end = line + 1 < lines
                       ? area_->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                       : area_->SendScintilla(Sci::SCI_GETLENGTH);
        if (end - begin > kLongLineBytes) {
            const long y = area_->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, begin);
            const long left = area_->SendScintilla(Sci::SCI_POSITIONFROMPOINT, 0UL, y);
            const long right = area_->SendScintilla(Sci::SCI_POSITIONFROMPOINT, static_cast<unsigned long>(width), y);
            begin = std::max(begin, left - kMarginBytes);
            end = std::min(end, right + kMarginBytes);
        }
        if (!parts.empty() && static_cast<long>(parts.back().end) >= begin)
            parts.back().end = static_cast<std::size_t>(std::max(end, static_cast<long>(parts.back().end)));
        else
            parts.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
    }
    return parts;
}

std::vector<quorvel::TextRange> FindDialog::markedRuns(std::size_t from, std::size_t to) const
{
    std::vector<quorvel::TextRange> runs;
    std::size_t at = from;
    while (at < to) {
        const auto end = static_cast<std::size_t>(
            area_->SendScintilla(Sci::SCI_INDICATOREND, kMarkIndicator, static_cast<long>(at)));
        if (end <= at)
            break;
        if (area_->SendScintilla(Sci::SCI_INDICATORVALUEAT, kMarkIndicator, static_cast<long>(at)) != 0)
            runs.push_back({at, end});
        at = end;
    }
    return runs;
}

// ---- Keys ------------------------------------------------------------------------------

bool FindDialog::keepsKey(const QObject* watched, const QKeyEvent* event) const
{
    const auto* widget = qobject_cast<const QWidget*>(watched);
    if (!widget || (widget != this && !isAncestorOf(widget)))
        return false;
    const QKeySequence keys = pressed(event);
    return keys == kCloseKeys || isFieldKey(watched, keys);
}

bool FindDialog::eventFilter(QObject* watched, QEvent* event)
{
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
        hide();
    } else if (field && keys == QKeySequence(Qt::SHIFT | Qt::CTRL | Qt::Key_C)) {
        field->cut(); // the program's cut key, in the field
    } else if (field) {
        return false; // the field's own copy, paste, undo and delete
    }
    return true;
}
