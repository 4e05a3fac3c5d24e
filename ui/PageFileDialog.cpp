// PageFileDialog: keeps Open and Save usable for a name too long for its folder, so the command can say why.
#include "PageFileDialog.h"

#include "FileName.h"

#include <QAbstractItemView>
#include <QCompleter>
#include <QDialogButtonBox>
#include <QDir>
#include <QEvent>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

PageFileDialog::PageFileDialog(QWidget* parent) : QFileDialog(parent) { setOption(DontUseNativeDialog); }

void PageFileDialog::accept()
{
    if (fileMode() != AnyFile) {
        QFileDialog::accept();
        return;
    }
    const QString name = typedName();
    if (name.isEmpty())
        return;
    // A folder is gone into, as the system finds it.
    if (isFolder(name)) {
        setDirectory(folderForDialog(name));
        if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
            edit->clear();
        return;
    }
    // Open takes a name that does not exist (the command reports it), and
    // Save asks about the final name itself, so nothing is left to check.
    QDialog::accept();
}

std::optional<QString> PageFileDialog::choose(QString& lastName)
{
    offer(lastName);
    const int result = exec();
    // Name completion that was still waiting for a folder listing would open
    // its list once the listing arrives, over the editor, and swallow the next key.
    for (QCompleter* completer : findChildren<QCompleter*>()) {
        completer->setCompletionPrefix(QString());
        completer->popup()->hide();
    }
    if (result != QDialog::Accepted)
        return std::nullopt;
    const QString name = typedName();
    if (name.isEmpty())
        return std::nullopt;
    lastName = name;
    return lastName;
}

void PageFileDialog::offer(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    if (fileName.isEmpty() || slash < 0)
        return;
    setDirectory(folderForDialog(slash == 0 ? QStringLiteral("/") : fileName.left(slash)));
    if (auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
        edit->setText(fileName.mid(slash + 1));
}

QString PageFileDialog::typedName() const
{
    const auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    const QString typed = edit ? edit->text() : QString();
    if (typed.isEmpty())
        return {};
    if (typed.startsWith(QLatin1Char('/')))
        return typed;
    if (typed == QLatin1String("~") || typed.startsWith(QLatin1String("~/")))
        return QDir::homePath() + typed.mid(1);
    const QString folder = directory().path();
    return folder.endsWith(QLatin1Char('/')) ? folder + typed : folder + QLatin1Char('/') + typed;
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
    const QString file = typedName();
    if (file.isEmpty())
        return false;
    const qsizetype slash = file.lastIndexOf(QLatin1Char('/'));
    const QString folder = slash > 0 ? file.left(slash) : QStringLiteral("/");
    const std::string name = fileNameBytes(file.mid(slash + 1));
    if (name.empty())
        return false;
    const long limit = ::pathconf(fileNameBytes(folder).c_str(), _PC_NAME_MAX);
    return limit >= 0 && name.size() > static_cast<std::size_t>(limit);
}
