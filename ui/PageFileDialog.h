// PageFileDialog: the open and save dialogs, which let a name too long for its folder through to the command.
#pragma once

#include <QFileDialog>

#include <optional>

class QPushButton;

// Qt's own dialog greys out Open and Save for a typed name longer than its
// folder allows, and its accept() refuses such a name without a word. Here the
// name reaches the command, whose error box says why it cannot be used.
// Qt also cleans names as text ("lnk/../a.html" becomes "a.html", wherever
// the link leads); here the name typed is taken as it stands, in the folder
// shown, and the system resolves it.
class PageFileDialog final : public QFileDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PageFileDialog)

public:
    // A widget-based dialog: the system's own dialog would not show our names.
    explicit PageFileDialog(QWidget* parent);

    void accept() override;

    // Shows the dialog, offering lastName (a full name) pre-filled. Returns the
    // name the user confirmed, which also becomes lastName, or nothing on Cancel.
    std::optional<QString> choose(QString& lastName);

protected:
    void showEvent(QShowEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPushButton* acceptButton() const;
    // The typed name in the folder shown, not cleaned; empty when none was typed.
    QString typedName() const;
    void offer(const QString& fileName);
    // Enables Open or Save again where the dialog greyed it out for a name too long.
    void keepAcceptable();
    // The chosen name's last part is longer than its folder allows.
    bool nameTooLong() const;
};
