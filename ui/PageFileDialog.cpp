// PageFileDialog: keeps Open and Save usable for a name too long for its folder, so the command can say why.
#include "PageFileDialog.h"

#include "FileName.h"

#include <QDialogButtonBox>
#include <QEvent>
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
    if (auto* buttons = findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"))) {
        if (QPushButton* button = buttons->button(acceptMode() == AcceptOpen ? QDialogButtonBox::Open
                                                                              : QDialogButtonBox::Save))
            button->installEventFilter(this);
    }
    QFileDialog::showEvent(event);
}

bool PageFileDialog::eventFilter(QObject* watched, QEvent* event)
{
    // Whatever greyed the button out, a name too long is the command's to refuse.
    if (event->type() == QEvent::EnabledChange) {
        auto* button = qobject_cast<QPushButton*>(watched);
        if (button && !button->isEnabled() && fileMode() == AnyFile && nameTooLong())
            button->setEnabled(true);
    }
    return QFileDialog::eventFilter(watched, event);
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
