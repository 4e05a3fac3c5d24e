// Tf2: the BODY dialog. Eight fields; OK composes the body tag and hands it to the dialog's owner.
#include "Unit2.h"

#include "core/encoding.h"
#include "core/tags.h"

#include <QFocusEvent>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QStyle>

namespace {

// An edit box that keeps its caret instead of selecting all its text when
// tabbed into, so a value is not overwritten by the next key press.
class FieldEdit final : public QLineEdit {
public:
    using QLineEdit::QLineEdit;

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        const int position = cursorPosition();
        QLineEdit::focusInEvent(event);
        deselect();
        setCursorPosition(position);
    }
};

struct LabelRow {
    const char* name;
    const char* caption;
    int group; // 0, 1 or 2: GroupBox1..3
    QPoint at;
};

struct EditRow {
    int number; // EditN
    int group;  // -1: on the dialog itself, else the group box it sits in
    QRect rect; // relative to its parent
};

struct GroupRow {
    const char* name;
    const char* caption;
    QRect rect;
};

constexpr GroupRow kGroups[] = {
    {"GroupBox1", "Pozadina", {0, 8, 169, 113}},
    {"GroupBox2", "Text i linkovi", {176, 8, 201, 153}},
    {"GroupBox3", "", {0, 120, 169, 65}},
};

constexpr LabelRow kLabels[] = {
    {"Label1", "Slika", 0, {8, 24}},  {"Label2", "Boja", 0, {8, 64}},    {"Label4", "text", 1, {8, 24}},
    {"Label5", "link", 1, {8, 64}},   {"Label6", "vlink", 1, {104, 24}}, {"Label7", "hlink", 1, {104, 64}},
    {"Label8", "alink", 1, {8, 104}},
};

// In tab order: Edit1, Edit2, then GroupBox2's fields, then Edit7.
constexpr EditRow kEdits[] = {
    {1, -1, {8, 48, 73, 21}},  {2, -1, {8, 88, 129, 21}}, {3, 1, {8, 40, 73, 21}},  {4, 1, {8, 80, 73, 21}},
    {5, 1, {104, 40, 81, 21}}, {6, 1, {104, 80, 81, 21}}, {8, 1, {8, 120, 73, 21}}, {7, -1, {8, 152, 121, 21}},
};

} // namespace

Tf2::Tf2(QWidget* owner)
    // Title, system menu and close box only: no minimise or maximise.
    : QDialog(owner, Qt::Dialog | Qt::CustomizeWindowHint | Qt::MSWindowsFixedSizeDialogHint | Qt::WindowTitleHint |
                         Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    setObjectName(QStringLiteral("f2"));
    setWindowTitle(QStringLiteral("<BODY>"));
    setModal(false);
    setFixedSize(378, 197);
    setSizeGripEnabled(false);

    QFont font;
    font.setFamilies({QStringLiteral("MS Sans Serif"), QStringLiteral("Arial")});
    font.setPixelSize(11);
    setFont(font);

    QGroupBox* groups[std::size(kGroups)] = {};
    for (std::size_t i = 0; i < std::size(kGroups); ++i) {
        auto* box = new QGroupBox(QString::fromLatin1(kGroups[i].caption), this);
        box->setObjectName(QString::fromLatin1(kGroups[i].name));
        box->setGeometry(kGroups[i].rect);
        groups[i] = box;
    }
    for (const LabelRow& row : kLabels) {
        auto* label = new QLabel(QString::fromLatin1(row.caption), groups[row.group]);
        label->setObjectName(QString::fromLatin1(row.name));
        label->move(row.at);
        label->adjustSize();
    }
    auto* label3 = new QLabel(QStringLiteral("OnLoad skripta ili funkcija"), groups[2]);
    label3->setObjectName(QStringLiteral("Label3"));
    label3->setWordWrap(true);
    label3->setGeometry(8, 8, 121, label3->heightForWidth(121));

    // Fields created after the group boxes so that those on the dialog itself
    // are drawn above the boxes they sit in.
    QWidget* previous = nullptr;
    for (const EditRow& row : kEdits) {
        QWidget* parent = row.group < 0 ? static_cast<QWidget*>(this) : groups[row.group];
        auto* edit = new FieldEdit(parent);
        edit->setObjectName(QStringLiteral("Edit%1").arg(row.number));
        edit->setGeometry(row.rect);
        edits_[static_cast<std::size_t>(row.number - 1)] = edit;
        if (previous)
            setTabOrder(previous, edit);
        previous = edit;
    }

    BitBtn1 = new QPushButton(style()->standardIcon(QStyle::SP_DialogApplyButton), QStringLiteral("OK"), this);
    BitBtn1->setObjectName(QStringLiteral("BitBtn1"));
    BitBtn1->setGeometry(200, 168, 75, 25);
    BitBtn1->setDefault(true);
    BitBtn2 = new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton), QStringLiteral("&Close"), this);
    BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
    BitBtn2->setGeometry(288, 168, 75, 25);
    setTabOrder(previous, BitBtn1);
    setTabOrder(BitBtn1, BitBtn2);

    connect(BitBtn1, &QPushButton::clicked, this, &Tf2::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);

    edits_[0]->setFocus();
}

QLineEdit* Tf2::edit(int number) const { return edits_.at(static_cast<std::size_t>(number - 1)); }

void Tf2::showDialog()
{
    if (!isVisible()) {
        if (!shownBefore_) {
            // First showing: centred on the screen; later ones keep where the user left it.
            const QWidget* owner = parentWidget();
            const QScreen* screen = owner && owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
            shownBefore_ = true;
        }
        show();
    }
    raise();
    activateWindow();
}

void Tf2::setFieldRule(FieldRule rule) { fieldRule_ = std::move(rule); }

std::string Tf2::fieldText(const QLineEdit* edit) const
{
    if (fieldRule_)
        return fieldRule_(edit->text());
    return quorvel::pageInput(edit->text().toStdU16String(), quorvel::PageEncoding::Windows1252);
}

void Tf2::BitBtn1Click()
{
    quorvel::BodyFields fields;
    fields.image = fieldText(edit(1));
    fields.color = fieldText(edit(2));
    fields.text = fieldText(edit(3));
    fields.link = fieldText(edit(4));
    fields.vlink = fieldText(edit(5));
    fields.hlink = fieldText(edit(6));
    fields.onload = fieldText(edit(7));
    fields.alink = fieldText(edit(8));

    emit bodyComposed(quorvel::composeBody(fields));
}
