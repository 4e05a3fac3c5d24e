// The modal text prompt: caption, label, one edit box, OK and Cancel.
#include "TextPrompt.h"

#include "core/tags.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

// Asks one question in a modal window: ask builds the dialog on the stack, runs it until it
// closes, and reads the edit box through answer before the dialog is destroyed.
TextPrompt::TextPrompt(const QString& caption, const QString& prompt, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("TextPrompt"));
    setWindowTitle(caption);

    auto* label = new QLabel(prompt, this);
    label->setObjectName(QStringLiteral("prompt"));
    answer_ = new QLineEdit(this);
    answer_->setObjectName(QStringLiteral("answer"));
    // Counted in UTF-16 units, so a character outside the basic plane uses up two; longer pasted
    // text is cut.
    answer_->setMaxLength(static_cast<int>(quorvel::kTagLimit));
    answer_->setMinimumWidth(260);
    label->setBuddy(answer_);

    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OK"));
    ok->setDefault(true);
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(label);
    layout->addWidget(answer_);
    layout->addWidget(buttons);
    // Holds the window at the layout's size hint, so the edit box's minimum width also keeps a
    // short prompt from giving a narrow window.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    answer_->setFocus();
}

QString TextPrompt::answer() const { return answer_->text(); }

QString TextPrompt::ask(QWidget* parent, const QString& caption, const QString& prompt)
{
    TextPrompt prompter(caption, prompt, parent);
    // Cancel, Escape and the close button all reject, so the caller cannot tell them from OK on an
    // empty box.
    return prompter.exec() == QDialog::Accepted ? prompter.answer() : QString();
}
