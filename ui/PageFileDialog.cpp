// PageFileDialog: keeps Open and Save usable for a name too long for its folder, so the command can say why.
#include "PageFileDialog.h"

#include "FileName.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

PageFileDialog::PageFileDialog(QWidget* parent) : QFileDialog(parent) { setOption(DontUseNativeDialog); }

void PageFileDialog::accept()
{
    if (fileMode() == AnyFile && nameTooLong()) {
        QDialog::accept();
        return;
    }
    QFileDialog::accept();
}

void PageFileDialog::showEvent(QShowEvent* event)
{
    // The button follows the accept mode, which may change after construction.
    // Ours run after the dialog's own updates of the button.
    if (QPushButton* button = acceptButton())
        button->installEventFilter(this);
    if (auto* name = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        connect(name, &QLineEdit::textChanged, this, &PageFileDialog::keepAcceptable, Qt::UniqueConnection);
    QFileDialog::showEvent(event);
}

bool PageFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::EnabledChange && watched == acceptButton())
        keepAcceptable();
    return QFileDialog::eventFilter(watched, event);
}

QPushButton* PageFileDialog::acceptButton() const
{
    auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    return buttons ? buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open : QDialogButtonBox::Save)
                   : nullptr;
}

void PageFileDialog::keepAcceptable()
{
    // Whatever greyed the button out, a name too long is the command's to refuse.
    QPushButton* button = acceptButton();
    if (button && !button->isEnabled() && fileMode() == AnyFile && nameTooLong())
        button->setEnabled(true);
}

bool PageFileDialog::nameTooLong() const
{
    const QStringList files = selectedFiles();
    if (files.isEmpty())
        return false;
    const QString& file = files.front();
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? file.left(slash) : QStringLiteral("/");
    const std::string name = fileNameBytes(file.mid(slash + 1));
    if (name.empty())
        return false;
    const long limit = ::pathconf(fileNameBytes(folder).c_str(), _PC_NAME_MAX);
    return limit >= 0 && name.size() > static_cast<std::size_t>(limit);
}
