// Text pasted, dropped or committed by an input method at the page's capacity: in whole or not at all.
#include "EditorArea.h"
#include "core/document.h"
#include "uitest.h"

#include <QAction>
#include <QClipboard>
#include <QDropEvent>
#include <QInputMethodEvent>
#include <QMimeData>

#include <functional>

using namespace uitest;

namespace {

using Sci = QsciScintillaBase;

// How text comes in.
enum class Way { CtrlV, MenuPaste, Drop, InputMethod };

// Drags text from another program onto the page's first character and drops
// it there, offering copy and move as a text editor does. Returns whether the
// drop was taken and, through action, what the source is told happened.
bool dropAtStart(QsciScintilla* re1, const QString& text, Qt::DropAction* action)
{
    QMimeData data;
    data.setText(text);
    const QPoint at(int(re1->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, 0L)) + 1,
                    int(re1->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, 0L)) + 1);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(re1->viewport(), &enter);
    QDragMoveEvent move(at, offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(re1->viewport(), &move);
    QDropEvent drop(QPointF(at), offered, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(re1->viewport(), &drop);
    *action = drop.dropAction();
    return drop.isAccepted();
}

QByteArray repeated(const char* character, int times)
{
    QByteArray text;
    for (int i = 0; i < times; ++i)
        text += character;
    return text;
}

} // namespace

class TestInsertions : public QObject, private PageFixture {
    Q_OBJECT

    EditorArea* area() const { return form1->re1(); }

    void load(const QByteArray& page, quorvel::PageEncoding encoding)
    {
        area()->loadText({page.constData(), static_cast<std::size_t>(page.size())});
        area()->setEncoding(encoding);
        re1->setFocus();
    }
    long selectionStart() const { return long(re1->SendScintilla(Sci::SCI_GETSELECTIONSTART)); }
    long selectionEnd() const { return long(re1->SendScintilla(Sci::SCI_GETSELECTIONEND)); }

    // Brings text in; for a drop, returns whether it was taken and sets action.
    void bringIn(Way way, const QString& text, bool* taken = nullptr, Qt::DropAction* action = nullptr)
    {
        switch (way) {
        case Way::CtrlV:
            QApplication::clipboard()->setText(text);
            QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier);
            break;
        case Way::MenuPaste:
            QApplication::clipboard()->setText(text);
            form1->findChild<QAction*>(QStringLiteral("N9"))->trigger();
            break;
        case Way::Drop: {
            Qt::DropAction dropped = Qt::CopyAction;
            const bool accepted = dropAtStart(re1, text, &dropped);
            if (taken)
                *taken = accepted;
            if (action)
                *action = dropped;
            break;
        }
        case Way::InputMethod: {
            QInputMethodEvent commit;
            commit.setCommitString(text);
            QApplication::sendEvent(re1, &commit);
            break;
        }
        }
    }

private slots:
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    // The text "ж", LF, "x" is stored as the page's encoding takes it, with a CR LF line break:
    // 4 characters in a UTF-8 or UTF-16 page, 10 in a Windows-1252 one ("&#1078;"). The page is
    // sized so that the text fills it exactly to the capacity, or needs one character more.
    void insertionsAtTheCapacity_data()
    {
        QTest::addColumn<Way>("way");
        QTest::addColumn<quorvel::PageEncoding>("encoding");
        QTest::addColumn<bool>("selection");
        QTest::addColumn<bool>("fitsExactly");
        QTest::addColumn<QByteArray>("stored");
        const struct {
            const char* name;
            quorvel::PageEncoding encoding;
            QByteArray stored;
        } encodings[] = {
            {"windows-1252", quorvel::PageEncoding::Windows1252, "&#1078;\r\nx"},
            {"utf-8", quorvel::PageEncoding::Utf8, "ж\r\nx"},
            {"utf-16", quorvel::PageEncoding::Utf16Le, "ж\r\nx"},
        };
        const struct {
            const char* name;
            Way way;
        } ways[] = {{"Ctrl+V", Way::CtrlV},
                    {"Vmetni", Way::MenuPaste},
                    {"drop", Way::Drop},
                    {"input method", Way::InputMethod}};
        for (const auto& way : ways) {
            for (const auto& encoding : encodings) {
                for (const bool selection : {false, true}) {
                    for (const bool fitsExactly : {true, false}) {
                        QTest::addRow("%s, %s, %s, %s", way.name, encoding.name,
                                      selection ? "over a selection" : "at the caret",
                                      fitsExactly ? "fills the page" : "one too many")
                            << way.way << encoding.encoding << selection << fitsExactly << encoding.stored;
                    }
                }
            }
        }
    }

    void insertionsAtTheCapacity()
    {
        QFETCH(Way, way);
        QFETCH(quorvel::PageEncoding, encoding);
        QFETCH(bool, selection);
        QFETCH(bool, fitsExactly);
        QFETCH(QByteArray, stored);
        const long storedLength = QString::fromUtf8(stored).size();

        // The selection spans a line break: "\r\n" and a letter, three characters, fewer than the
        // text brings, so that one too many makes the page longer than the capacity and than it
        // was. A drop goes to the page's start and replaces nothing.
        const long selected = selection ? 3 : 0;
        const long removed = way == Way::Drop ? 0 : selected;
        const long pageLength = long(quorvel::kCapacity) - storedLength + removed + (fitsExactly ? 0 : 1);
        const QByteArray page = "ab\r\n" + QByteArray(pageLength - 4, 'c');
        load(page, encoding);
        select(re1, 2, 2 + selected);

        bool taken = true;
        Qt::DropAction action = Qt::CopyAction;
        bringIn(way, QStringLiteral("ж\nx"), &taken, &action);

        if (fitsExactly) {
            const QByteArray expected =
                way == Way::Drop ? stored + page : page.left(2) + stored + page.mid(2 + removed);
            QCOMPARE(text(), expected);
            QCOMPARE(form1->editingArea().length(), quorvel::kCapacity);
            QVERIFY(taken);
            QVERIFY(action != Qt::IgnoreAction);
        } else {
            QCOMPARE(text(), page);
            QCOMPARE(selectionStart(), 2);
            QCOMPARE(selectionEnd(), 2 + selected);
            if (way == Way::Drop) { // the drag source must not delete what was not copied
                QVERIFY(!taken);
                QCOMPARE(action, Qt::IgnoreAction);
            }
        }
    }

    // A line break on the clipboard is stored as CR LF; the capacity counts the stored text and
    // its characters, not the clipboard's bytes. (An input method commits text a character at a
    // time, far too slowly for a page of it.)
    void aPasteOverTheWholePageThatFitsReplacesIt()
    {
        for (const Way way : {Way::CtrlV, Way::MenuPaste}) {
            load("<p>old page</p>", quorvel::PageEncoding::Utf8);
            QTest::keyClick(re1, Qt::Key_A, Qt::ControlModifier);
            bringIn(way, QString(33000, QChar(0x0436)) + "\nx"); // 33,003 characters
            QCOMPARE(text(), repeated("ж", 33000) + "\r\nx");
        }
    }

    // A page loaded longer than the capacity can be edited down: text in place of a longer
    // selection goes in whole, and text that would make the page longer still is refused.
    void aPageOverTheCapacityCanBeEditedDown()
    {
        const QByteArray page = "ab\r\n" + QByteArray(70000, 'c');
        const struct {
            const char* name;
            std::function<void()> bringX; // an x, or a line break for Enter
            QByteArray stored;
        } ways[] = {
            {"Ctrl+V", [this] { bringIn(Way::CtrlV, QStringLiteral("x")); }, "x"},
            {"Vmetni", [this] { bringIn(Way::MenuPaste, QStringLiteral("x")); }, "x"},
            {"input method", [this] { bringIn(Way::InputMethod, QStringLiteral("x")); }, "x"},
            {"typed", [this] { QTest::keyClick(re1, Qt::Key_X); }, "x"},
            {"Enter", [this] { QTest::keyClick(re1, Qt::Key_Return); }, "\r\n"},
        };
        for (const auto& way : ways) {
            // In place of six letters: shorter, taken.
            load(page, quorvel::PageEncoding::Utf8);
            select(re1, 4, 10);
            way.bringX();
            QVERIFY2(text() == page.left(4) + way.stored + page.mid(10), way.name);
            // At the caret: longer, refused.
            load(page, quorvel::PageEncoding::Utf8);
            select(re1, 4, 4);
            way.bringX();
            QVERIFY2(text() == page, way.name);
        }
    }

    // What cannot fit under the capacity even in place of the selection leaves page and selection
    // as they were, as a typed key does.
    void aTextLongerThanTheCapacityIsRefusedWithTheSelectionKept()
    {
        const QByteArray page = "<p>hello world</p>";
        for (const Way way : {Way::CtrlV, Way::MenuPaste, Way::Drop, Way::InputMethod}) {
            load(page, quorvel::PageEncoding::Utf8);
            select(re1, 9, 14);
            bool taken = true;
            Qt::DropAction action = Qt::CopyAction;
            bringIn(way, QString(70000, 'a'), &taken, &action);
            QCOMPARE(text(), page);
            QCOMPARE(selectionStart(), 9);
            QCOMPARE(selectionEnd(), 14);
            if (way == Way::Drop) {
                QVERIFY(!taken);
                QCOMPARE(action, Qt::IgnoreAction);
            }
        }
    }
};

QTEST_MAIN(TestInsertions)
#include "tst_insertions.moc"
