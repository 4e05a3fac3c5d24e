// Tf2: the modeless BODY dialog that composes the page's body tag from eight fields.
#pragma once

#include <QDialog>

#include <array>
#include <functional>
#include <string>

class QLineEdit;
class QPushButton;

class Tf2 final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tf2)

public:
    // The dialog stays above owner, which decides what becomes of the tags it composes.
    explicit Tf2(QWidget* owner);

    // Shows the dialog, or brings it to the front and activates it when it is showing.
    void showDialog();

    // Composes the body tag from the fields and hands it on with bodyComposed.
    void BitBtn1Click();

    QLineEdit* edit(int number) const; // Edit1..Edit8

    // How a field's text goes into the page (its encoding's input rule), set
    // by the owner; Windows-1252's until then.
    using FieldRule = std::function<std::string(const QString&)>;
    void setFieldRule(FieldRule rule);

signals:
    // The owner appends tag to its page and hides the dialog once it is there;
    // while it is not, the dialog stays open with its fields as they were.
    void bodyComposed(const std::string& tag);

private:
    std::string fieldText(const QLineEdit* edit) const;

    FieldRule fieldRule_;
    std::array<QLineEdit*, 8> edits_{};
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    bool shownBefore_ = false;
};
