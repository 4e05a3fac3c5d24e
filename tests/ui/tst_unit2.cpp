// The BODY dialog end to end: fields, OK/Enter, Escape/Close, persistence, shortcuts into the editor.
#include "Unit1.h"
#include "Unit2.h"
#include "core/document.h"
#include "uitest.h"

#include <QApplication>
#include <QClipboard>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using uitest::documentBytes;

namespace {

// The size is passed along with the pointer, so the text's length comes from the array rather than
// from a search for a terminating zero.
void setDocument(EditorArea* re1, const QByteArray& bytes)
{
    re1->loadText({bytes.constData(), static_cast<std::size_t>(bytes.size())});
}

// What the dialog writes when every field is blank, 70 bytes without a line break. Tests add the
// "\r\n" themselves, since its place depends on how the document ends.
const QByteArray kEmptyBody = R"(<body bgcolor="" link="" text="" alink="" vlink="" hlink="" OnLoad="">)";

} // namespace

// Drives the dialog as a user would: Button2 on the main window opens it, BitBtn1 confirms,
// BitBtn2 closes, and the outcome is read back as the editor's bytes. Fields keep their text
// between openings within one test, and several tests rely on that.
class TestBodyDialog : public QObject {
    Q_OBJECT

private slots:
    // Qt Test runs this before each test function and each data row, so no field text, caret or
    // window position carries over.
    void init()
    {
        uitest::quietOffscreenPlatform();
        form1 = std::make_unique<TForm1>();
        f2 = new Tf2(form1.get());
        form1->setBodyDialog(f2);
        form1->show();
        QVERIFY(QTest::qWaitForWindowExposed(form1.get()));
    }
    // Leaves f2 holding its old value, so it must not be used again until the next init assigns
    // it.
    void cleanup() { form1.reset(); }

    void okWithEmptyFieldsAppendsFirstVariantAndHides()
    {
        openDialog();
        QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
        QCOMPARE(documentBytes(form1->re1()), kEmptyBody + "\r\n");
        QVERIFY(!f2->isVisible());
        // The caret ends up behind the line break, at 70 + 2 = 72.
        QCOMPARE(uitest::caret(form1->re1()), kEmptyBody.size() + 2);
    }

    void enterInAnyFieldActsAsOkAndFieldsPersist()
    {
        openDialog();
        QTest::keyClicks(f2->edit(1), "bg.gif");
        QTest::keyClick(f2->edit(1), Qt::Key_Return);
        QVERIFY(!f2->isVisible());
        // Text in the first field swaps the bgcolor attribute for background; the others stay in
        // place.
        const QByteArray variant2 =
            R"(<body background="bg.gif" link="" text="" alink="" vlink="" hlink="" OnLoad="">)";
        QCOMPARE(documentBytes(form1->re1()), variant2 + "\r\n");

        openDialog();
        QCOMPARE(f2->edit(1)->text(), QStringLiteral("bg.gif"));
        f2->edit(5)->setFocus();
        // Return above was the main key, this is the keypad's. Nothing is typed this time, so the
        // second identical tag comes from the kept field.
        QTest::keyClick(f2->edit(5), Qt::Key_Enter);
        QCOMPARE(documentBytes(form1->re1()), variant2 + "\r\n" + variant2 + "\r\n");
    }

    void escapeCloseAndCloseBoxAppendNothing_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Escape") << 0;
        QTest::newRow("Close button") << 1;
        QTest::newRow("close box") << 2;
    }
    void escapeCloseAndCloseBoxAppendNothing()
    {
        QFETCH(int, how);
        setDocument(form1->re1(), "typed");
        openDialog();
        QTest::keyClicks(f2->edit(3), "red");
        switch (how) {
        case 0: QTest::keyClick(f2->edit(3), Qt::Key_Escape); break;
        case 1: QTest::mouseClick(button("BitBtn2"), Qt::LeftButton); break;
        default: f2->close(); break;
        }
        QVERIFY(!f2->isVisible());
        QCOMPARE(documentBytes(form1->re1()), QByteArray("typed"));
        QCOMPARE(f2->edit(3)->text(), QStringLiteral("red"));
    }

    void selectionInEditorIsCollapsedNotReplaced()
    {
        setDocument(form1->re1(), "hello world");
        uitest::select(form1->re1(), 0, 5);
        QTest::mouseClick(button("Button2", form1.get()), Qt::LeftButton);
        QVERIFY(f2->isVisible());
        QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
        // The last line has text, so the break goes before the tag and none follows; an empty
        // document or one ending in a break gets it after the tag instead.
        const QByteArray expected = "hello world\r\n" + kEmptyBody;
        QCOMPARE(documentBytes(form1->re1()), expected);
        QVERIFY(!form1->re1()->hasSelectedText());
        QCOMPARE(uitest::caret(form1->re1()), expected.size());
    }

    void menuShortcutsInAFieldActOnTheEditor()
    {
        setDocument(form1->re1(), "abcdef");
        openDialog(); // moves the caret, so select afterwards
        uitest::select(form1->re1(), 1, 3);
        QLineEdit* field = f2->edit(1);
        field->setFocus();
        QTest::keyClicks(field, "xyz");
        // With the cursor before "y", a Delete handled by the field would leave "xz", so the check
        // for "xyz" can tell the two targets apart.
        field->setCursorPosition(1);

        // Emptied first so that "bc" can only come from the copy below.
        QApplication::clipboard()->clear();
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("bc"));

        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(documentBytes(form1->re1()), QByteArray("adef"));
        QCOMPARE(field->text(), QStringLiteral("xyz"));
        QVERIFY(f2->isVisible());

        // "Izlez" from the dialog closes the main window, which ends the program.
        QTest::keyClick(field, Qt::Key_F4, Qt::AltModifier);
        QVERIFY(!form1->isVisible());
    }

    // A field's text follows the page's encoding like typing does, and the
    // caret goes to the seventh character, however many bytes come before it.
    void fieldsFollowThePagesEncodingAndTheCaretCountsCharacters()
    {
        // QTest::keyClicks narrows characters to Latin-1, which has neither ш nor €, so each is
        // sent as a key event carrying its own text.
        const auto typeInto = [](QLineEdit* field, const QString& text) {
            for (const QChar ch : text)
                QTest::sendKeyEvent(QTest::Click, field, Qt::Key_unknown, QString(ch), Qt::NoModifier);
        };
        openDialog();
        typeInto(f2->edit(3), QStringLiteral("ш€"));
        QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
        // Before a page is loaded, ш turns into a reference to its decimal code point, 1096, while
        // € stays as it is.
        QCOMPARE(documentBytes(form1->re1()),
                 QByteArray(R"(<body bgcolor="" link="" text="&#1096;€" alink="" vlink="" hlink="" OnLoad="">)") +
                     "\r\n");

        QTemporaryDir dir;
        QFile page(dir.filePath("utf8.html"));
        QVERIFY(page.open(QIODevice::WriteOnly));
        page.write("<p>Здраво</p>\r\n");
        page.close();
        QVERIFY(form1->runCommand([&] { form1->loadPage(page.fileName()); }));
        openDialog();
        // Three ASCII bytes plus four Cyrillic letters of two bytes each make 3 + 4 * 2 = 11,
        // while the editing area counts 7 characters.
        QCOMPARE(form1->re1()->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS), 11L); // "<p>Здра"
        QCOMPARE(form1->editingArea().caret(), 7u);
        QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
        // The third field still holds "ш€" from the first half; in this UTF-8 page both characters
        // are written directly.
        QCOMPARE(documentBytes(form1->re1()),
                 QByteArray("<p>Здраво</p>\r\n") +
                     R"(<body bgcolor="" link="" text="ш€" alink="" vlink="" hlink="" OnLoad="">)" + "\r\n");
    }

    void failedAppendShowsErrorAndKeepsDialogOpen()
    {
        // 65515 bytes leave room for 20 below 65535, too few for the 70-byte tag.
        const QByteArray nearlyFull(65535 - 20, 'x');
        setDocument(form1->re1(), nearlyFull);
        openDialog();
        QString shown;
        // Queued before the click because the message box blocks inside it; the timer fires in the
        // box's own event loop, notes the text and dismisses it. Without a box, shown stays empty
        // and the comparison fails.
        QTimer::singleShot(0, this, [&] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            shown = box->text();
            box->accept();
        });
        QTest::mouseClick(button("BitBtn1"), Qt::LeftButton);
        QCOMPARE(shown, QStringLiteral("RichEdit line insertion error."));
        QVERIFY(f2->isVisible());
        QCOMPARE(documentBytes(form1->re1()), nearlyFull);
    }

    void reappearsWhereItWasLeftWithFocusWhereItWas()
    {
        openDialog();
        QCOMPARE(f2->focusWidget(), f2->edit(1));
        f2->move(f2->pos() + QPoint(40, 30));
        // Read back after the move, so the later check uses the position the window really took.
        const QPoint moved = f2->pos();
        f2->edit(4)->setFocus();
        QTest::keyClick(f2->edit(4), Qt::Key_Escape);
        openDialog();
        QCOMPARE(f2->pos(), moved);
        QCOMPARE(f2->focusWidget(), f2->edit(4));
    }

private:
    // Finds a button by object name, in the dialog unless another parent is given. An unknown name
    // aborts the run, so callers need no null check.
    QPushButton* button(const char* name, QWidget* parent = nullptr)
    {
        auto* b = (parent ? parent : static_cast<QWidget*>(f2))->findChild<QPushButton*>(QString::fromLatin1(name));
        if (!b)
            qFatal("no button %s", name);
        return b;
    }
    void openDialog()
    {
        QTest::mouseClick(button("Button2", form1.get()), Qt::LeftButton);
        QVERIFY(f2->isVisible());
        // Keyboard focus depends on the window being active, so tests that type or check focus
        // need this wait.
        QVERIFY(QTest::qWaitForWindowActive(f2->windowHandle()));
    }

    std::unique_ptr<TForm1> form1;
    Tf2* f2 = nullptr;
};

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// here as well.
QTEST_MAIN(TestBodyDialog)
#include "tst_unit2.moc"
