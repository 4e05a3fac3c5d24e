// Tf2: the modeless BODY dialog that composes the page's body tag from eight fields.
#pragma once

#include <QDialog>
#include <array>

class QLineEdit;
class QPushButton;
class TForm1;

class Tf2 final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Tf2)

public:
    // The dialog stays above form1 and appends to its document.
    explicit Tf2(TForm1* form1);

    // Shows the dialog, or brings it to the front and activates it when it is showing.
    void showDialog();

    // Composes the body tag from the fields and appends it to Form1's page;
    // hides the dialog unless the append failed.
    void BitBtn1Click();

    QLineEdit* edit(int number) const; // Edit1..Edit8

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    TForm1* form1_;
    std::array<QLineEdit*, 8> edits_{};
    QPushButton* BitBtn1 = nullptr;
    QPushButton* BitBtn2 = nullptr;
    bool shownBefore_ = false;
};
