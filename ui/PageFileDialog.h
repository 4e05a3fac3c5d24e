// PageFileDialog: the open and save dialogs, which let a name too long for its folder through to the command.
#pragma once

#include <QFileDialog>

class QPushButton;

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
    QPushButton* acceptButton() const;
    // Enables Open or Save again where the dialog greyed it out for a name too long.
    void keepAcceptable();
    // The chosen name's last part is longer than its folder allows.
    bool nameTooLong() const;
};
