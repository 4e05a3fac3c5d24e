// The modal text prompt the prompted tag commands ask their questions with.
#pragma once

#include <QDialog>

class QLabel;
class QLineEdit;

// Caption, a label above one edit box of at most quorvel::kTagLimit characters, "OK" (the
// default button, Enter) and "Cancel" (Escape). The edit box starts empty.
class TextPrompt final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextPrompt)

public:
    TextPrompt(const QString& caption, const QString& prompt, QWidget* parent = nullptr);

    // Shows a prompt modally; the typed text after OK, the empty text otherwise.
    static QString ask(QWidget* parent, const QString& caption, const QString& prompt);

    QString answer() const;

private:
    QLineEdit* answer_ = nullptr;
};
