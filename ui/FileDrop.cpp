// FileDrop: the first URL of a drop decides; the file opens after the drop, so an error box cannot stall
// the drag source.
#include "FileDrop.h"

#include "FileName.h"

#include <QDropEvent>
#include <QMimeData>
#include <QTimer>
#include <QUrl>
#include <QWidget>

FileDrop::FileDrop(QObject* parent, Open open) : QObject(parent), open_(std::move(open)) {}

void FileDrop::watch(QWidget* widget)
{
    widget->setAcceptDrops(true);
    widget->installEventFilter(this);
}

std::optional<QString> FileDrop::fileOf(const QMimeData* data)
{
    if (!data || !data->hasUrls())
        return std::nullopt;
    // The URL's own bytes: a name that is not UTF-8 reaches the file unchanged.
    const QString file = fileNameOfUrl(data->urls().value(0));
    if (file.isEmpty() || isFolder(file))
        return QString();
    return file;
}

bool FileDrop::eventFilter(QObject* watched, QEvent* event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop: {
        auto* drop = static_cast<QDropEvent*>(event);
        const std::optional<QString> file = fileOf(drop->mimeData());
        if (!file)
            break;
        // Copy, never move: a file manager deletes what was moved away.
        if (file->isEmpty() || !(drop->possibleActions() & Qt::CopyAction)) {
            drop->ignore();
            return true;
        }
        drop->setDropAction(Qt::CopyAction);
        drop->accept();
        if (event->type() == QEvent::Drop)
            QTimer::singleShot(0, this, [this, name = *file] { open_(name); });
        return true;
    }
    default: break;
    }
    return QObject::eventFilter(watched, event);
}
