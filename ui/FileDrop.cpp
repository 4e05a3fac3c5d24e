// FileDrop: the first URL of a drop decides; the file opens after the drop, so an error box cannot stall
// the drag source.
#include "FileDrop.h"

#include <QDropEvent>
#include <QFileInfo>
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
    const QUrl first = data->urls().value(0);
    if (!first.isLocalFile() || QFileInfo(first.toLocalFile()).isDir())
        return QString();
    return first.toLocalFile();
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
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
