// PageFileDialog: the open and save dialogs, which let a name too long for its folder through to the command.
#pragma once

#include <QFileDialog>

// Qt's own dialog greys out Open and Save for a typed name longer than its
// folder allows, and its accept() refuses such a name without a word. Here the
// name reaches the command, whose error box says why it cannot be used.
class PageFileDialog final : public QFileDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageFileDialog)

public:
    // A widget-based dialog: the system's own dialog would not show our names.
    explicit PageFileDialog(QWidget* parent);

    void accept() override;

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The chosen name's last part is longer than its folder allows.
    bool nameTooLong() const;
};
