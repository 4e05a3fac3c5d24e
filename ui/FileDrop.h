// Opens a page dropped from a file manager on the widgets it watches; drops of text go on to the widget.
#pragma once

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

class QMimeData;
class QWidget;

// A drag that carries URLs (a file manager's, a browser's link) is this
// object's: only the first URL counts, and only a local file that is not a
// folder can be dropped; anything else is refused and nothing happens. Drags
// without URLs (text) are left to the watched widget.
class FileDrop final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FileDrop)

public:
    using Open = std::function<void(const QString& fileName)>;

    // open runs once the drop has finished, from the event loop.
    FileDrop(QObject* parent, Open open);

    // Takes the file drops of widget (which then accepts drops).
    void watch(QWidget* widget);

    // The file a drop would open: nothing for a drag without URLs, an empty
    // name for one that is refused.
    static std::optional<QString> fileOf(const QMimeData* data);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Open open_;
};
