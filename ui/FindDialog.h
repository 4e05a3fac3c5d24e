// FindDialog: the modeless find and replace dialog, and the searches it runs on the editing area.
#pragma once

#include "core/search.h"

#include <QDialog>

#include <cstddef>
#include <functional>
#include <optional>
#include <vector>

class EditorArea;
class MatchMarks;
class QCheckBox;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QPushButton;

// "Najdi": find and replace on re1. Like the BODY dialog it stays above its
// owner and is hidden, never destroyed, so its texts stay for the run. The
// last search also serves F3 and Shift+F3 while it is hidden. While it is
// shown, every match in view is marked (MatchMarks).
class FindDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FindDialog)

public:
    // Commands run through runner, which reports what they throw (a refused
    // replacement) the way the owner reports every failed command.
    using Runner = std::function<bool(const std::function<void()>&)>;
    FindDialog(EditorArea* area, Runner runner, QWidget* owner);

    // Ctrl+F and Ctrl+H: shows the dialog with the focus in "Najdi:" or in
    // "Zameni so:". A selection within one line becomes the text to find;
    // otherwise the last one stays, selected.
    void showFind();
    void showReplace();

    // "Najdi sledno" and "Najdi prethodno"; F3 and Shift+F3 run them too. With
    // nothing to find yet they show the dialog instead.
    void findNext();
    void findPrevious();
    // "Zameni": replaces the selected match, then finds the next one.
    void replace();
    // "Zameni gi site": every match at once, one change for undo.
    void replaceAll();

    QString status() const;
    const MatchMarks* marks() const { return marks_; }

    // Keys that, pressed in this dialog, stay its own although they are the
    // main menu's: the editing keys of its fields, and Alt+F4, which hides it.
    bool keepsKey(const QObject* watched, const QKeyEvent* event) const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void showWith(QLineEdit* focus);
    // The search the dialog's texts and check boxes describe; on a bad
    // expression the status line says why and there is none.
    std::optional<quorvel::Search> search(bool withReplacement);
    void find(bool forward);
    void select(quorvel::TextRange range);
    void report(const QString& text);
    void reportFound(const quorvel::Search& search, const quorvel::Found& found);
    quorvel::TextRange selection() const;
    // Throws CommandError(kReplacementTooLong), the page unchanged, when text cannot fit.
    void replaceInPage(quorvel::TextRange range, std::string_view text);

    EditorArea* area_;
    Runner runner_;
    QLineEdit* findText_ = nullptr;
    QLineEdit* replaceText_ = nullptr;
    QCheckBox* matchCase_ = nullptr;
    QCheckBox* wholeWord_ = nullptr;
    QCheckBox* regex_ = nullptr;
    QLabel* status_ = nullptr;
    bool shownBefore_ = false;
    MatchMarks* marks_ = nullptr;
};
