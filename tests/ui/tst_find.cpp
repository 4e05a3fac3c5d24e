// Find, replace and go to a line end to end: the dialog, its keys, the marks, replacing with undo, the limits.
#include "EditorArea.h"
#include "FindDialog.h"
#include "Unit1.h"
#include "Unit2.h"
#include "aids/MatchMarks.h"
#include "core/encoding.h"
#include "core/search.h"
#include "uitest.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

using uitest::documentBytes;
using uitest::ModalScript;

namespace {

using Sci = QsciScintillaBase;

// Puts a page into the editor without a file or dialog. The encoding does not change the bytes
// given here, which are always UTF-8; it decides what happens to characters entered later. With
// the UTF-8 default they stay as they are.
void setPage(EditorArea* re1, const QByteArray& bytes, quorvel::PageEncoding encoding = quorvel::PageEncoding::Utf8)
{
    re1->loadText({bytes.constData(), static_cast<std::size_t>(bytes.size())});
    re1->setEncoding(encoding);
}

// Scintilla counts bytes, not characters, so a "š" before or inside the selection adds two to
// these positions.
long selectionStart(const QsciScintilla* re1) { return re1->SendScintilla(Sci::SCI_GETSELECTIONSTART); }
long selectionEnd(const QsciScintilla* re1) { return re1->SendScintilla(Sci::SCI_GETSELECTIONEND); }

// Without a MatchMarks object everything counts as unmarked. A check that something is not marked
// therefore proves little on its own; the tests pair it with one that something is.
bool marked(const QsciScintilla* re1, long position)
{
    const auto* marks = re1->window()->findChild<MatchMarks*>();
    return marks && re1->SendScintilla(Sci::SCI_INDICATORVALUEAT, marks->indicator(), position) != 0;
}

// The page's marks as a line under its text: '^' under a marked byte, '.' under the rest.
QString marks(const QsciScintilla* re1)
{
    QString line;
    // Goes byte by byte, so a character of two bytes would give two signs. The expected lines
    // below line up with the text because their pages are ASCII.
    for (long at = 0; at < re1->length(); ++at)
        line += marked(re1, at) ? QLatin1Char('^') : QLatin1Char('.');
    return line;
}

} // namespace

// Drives the dialog by its buttons, fields and keys, and reads the result from the editor's bytes,
// its selection and the status text. Each data row gets its own window, so the last searched text
// and the check boxes start fresh.
class TestFind : public QObject {
    Q_OBJECT

private slots:
    void init()
    {
        uitest::quietOffscreenPlatform();
        form1 = std::make_unique<TForm1>();
        re1 = form1->re1();
        // The parent owns this dialog, so a plain pointer is enough and it must not be deleted
        // separately.
        f2 = new Tf2(form1.get());
        form1->setBodyDialog(f2);
        form1->show();
        QApplication::setActiveWindow(form1.get());
        // Key presses and focus checks depend on the window being active, so no test may start
        // before it is.
        QVERIFY(QTest::qWaitForWindowActive(form1.get()));
    }
    // Takes the editor and the dialogs along with the window. The plain pointers re1 and f2 are
    // invalid from here until the next init() sets them.
    void cleanup() { form1.reset(); }

    void theDialogsTextsAndHowItOpens()
    {
        setPage(re1, "first line\r\nsecond line\r\n");
        uitest::select(re1, 6, 10); // "line"
        press(Qt::Key_F);
        FindDialog* find = dialog();
        QVERIFY(find->isVisible());
        QCOMPARE(find->windowTitle(), QStringLiteral("Najdi"));
        QStringList labels;
        // Empty labels are skipped because the status line is a label too and has nothing to say
        // yet. The lists compare in the order in which the dialog holds its children.
        for (const QLabel* label : find->findChildren<QLabel*>())
            if (!label->text().isEmpty())
                labels << label->text();
        QCOMPARE(labels, (QStringList{"Najdi:", "Zameni so:"}));
        QStringList boxes;
        for (const QCheckBox* box : find->findChildren<QCheckBox*>())
            boxes << box->text();
        QCOMPARE(boxes, (QStringList{"Golemi i mali bukvi", "Cel zbor", "Regularen izraz"}));
        QStringList buttons;
        for (const QPushButton* button : find->findChildren<QPushButton*>())
            buttons << button->text();
        QCOMPARE(buttons, (QStringList{"Najdi sledno", "Najdi prethodno", "Zameni", "Zameni gi site", "Zatvori"}));
        // This is what makes Enter in a field mean "Najdi sledno".
        QVERIFY(child<QPushButton>("findNext")->isDefault());
        QCOMPARE(field("findText")->text(), QStringLiteral("line"));
        QCOMPARE(find->focusWidget(), field("findText"));

        // A selection over a line break leaves the last text, selected for typing over.
        QTest::keyClick(field("findText"), Qt::Key_Escape);
        QVERIFY(!find->isVisible());
        // Bytes 6 to 14 take in "line", the CR LF at 10 and 11, and "se" of the next line. Such a
        // selection is not taken as the text to find.
        uitest::select(re1, 6, 14);
        press(Qt::Key_F);
        QCOMPARE(field("findText")->text(), QStringLiteral("line"));
        QCOMPARE(field("findText")->selectedText(), QStringLiteral("line"));

        // Ctrl+H: the same dialog, the focus in "Zameni so:".
        press(Qt::Key_H);
        QCOMPARE(find->focusWidget(), field("replaceText"));
        QTest::mouseClick(child<QPushButton>("close"), Qt::LeftButton);
        QVERIFY(!find->isVisible());
        // Closing by the button keeps the text as well, so F3 can go on with it.
        QCOMPARE(field("findText")->text(), QStringLiteral("line"));
    }

    void findGoesRoundBothWaysAndCounts()
    {
        // "one" at 0, 8 and 13.
        setPage(re1, "one two one\r\nONE");
        openWith("one");
        struct Step {
            const char* button;
            long start;
            long end;
            const char* status;
        };
        // The upper-case ONE counts because "Golemi i mali bukvi" is off at the start. A step
        // forward from 13 goes round to 0 and says "od pochetok"; a step back from 0 goes round to
        // 13 and says "od kraj". The search starts from the selection, so each step depends on the
        // one before it.
        const Step steps[] = {
            {"findNext", 0, 3, "1 od 3"},
            {"findNext", 8, 11, "2 od 3"},
            {"findNext", 13, 16, "3 od 3"},
            {"findNext", 0, 3, "1 od 3 (od pochetok)"},
            {"findPrevious", 13, 16, "3 od 3 (od kraj)"},
            {"findPrevious", 8, 11, "2 od 3"},
        };
        uitest::select(re1, 0, 0);
        for (const Step& step : steps) {
            QTest::mouseClick(child<QPushButton>(step.button), Qt::LeftButton);
            QCOMPARE(selectionStart(re1), step.start);
            QCOMPARE(selectionEnd(re1), step.end);
            QCOMPARE(dialog()->status(), QString::fromLatin1(step.status));
        }
        // Enter in the field is "Najdi sledno".
        QTest::keyClick(field("findText"), Qt::Key_Return);
        QCOMPARE(selectionStart(re1), 13L);

        // F3 and Shift+F3 from the editor, without the dialog.
        QTest::keyClick(field("findText"), Qt::Key_Escape);
        // The caret stands in front of "two", between the first match and the second. F3 has to go
        // on to 8, and Shift+F3 from there back to 0.
        uitest::select(re1, 4, 4);
        press(Qt::Key_F3, Qt::NoModifier);
        QCOMPARE(selectionStart(re1), 8L);
        press(Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selectionStart(re1), 0L);
        QVERIFY(!dialog()->isVisible());

        openWith("zzz");
        QTest::mouseClick(child<QPushButton>("findNext"), Qt::LeftButton);
        QCOMPARE(dialog()->status(), QStringLiteral("Ne e najdeno"));
    }

    void marksEveryMatchInViewWhileShown()
    {
        setPage(re1, "cat dog cat\r\nbird cat");
        openWith("cat");
        // These are the first and last byte of the first match and the first byte of the other
        // two. The unmarked ones below are the space right after a match, the "d" of "dog", the LF
        // at 12 and the "b" of "bird".
        for (const long at : {0L, 2L, 8L, 18L})
            QVERIFY2(marked(re1, at), qPrintable(QString::number(at)));
        for (const long at : {3L, 4L, 12L, 13L})
            QVERIFY2(!marked(re1, at), qPrintable(QString::number(at)));
        // An edit is marked as soon as the view is updated.
        re1->SendScintilla(Sci::SCI_INSERTTEXT, 4UL, "cat ");
        // The marks follow when the view is next updated, not inside the insert call, so the check
        // has to wait for them.
        QTRY_VERIFY(marked(re1, 4));
        QTest::keyClick(field("findText"), Qt::Key_Escape);
        // The marks belong to the open dialog and have to go when it closes; here they must be
        // gone at once, without waiting.
        QVERIFY(!marked(re1, 0));
    }

    // Typed keys that make, break, join or move matches: the marks are the matches after every key.
    void marksFollowTyping_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<long>("caret");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("a key completes a match") << QByteArray("cat dog ca") << "cat" << 10L << "t"
                                                 << "^^^.....^^^";
        QTest::newRow("a key breaks a match") << QByteArray("cat dog cat") << "cat" << 9L << "x"
                                              << "^^^.........";
        // Typing "ab" at 2 gives "abab ab". The two matches share an edge and all four bytes must
        // be marked, with the space still free.
        QTest::newRow("matches that touch") << QByteArray("ab ab") << "ab" << 2L << "ab"
                                            << "^^^^.^^";
        QTest::newRow("no match changes") << QByteArray("cat dog") << "cat" << 7L << "s"
                                          << "^^^.....";
        // "xdog cat" has its match one byte further on than before; marks left at the old place
        // would start at 4 instead of 5.
        QTest::newRow("every match moves") << QByteArray("dog cat") << "cat" << 0L << "x"
                                           << ".....^^^";
    }
    void marksFollowTyping()
    {
        QFETCH(QByteArray, page);
        QFETCH(QString, pattern);
        QFETCH(long, caret);
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        setPage(re1, page);
        openWith(pattern);
        // Comes after openWith(), which moves the caret to the start. The keys then go to the
        // editor while the dialog stays open, since the marks are shown only that long.
        re1->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(caret));
        QTest::keyClicks(re1, typed);
        QTRY_COMPARE(marks(re1), expected);
    }

    void replaceOneThenAllAndOneUndoTakesAllBack()
    {
        const QByteArray page = "colour, Colour; colours";
        setPage(re1, page);
        openWith("colour");
        field("replaceText")->setText("color");
        uitest::select(re1, 0, 0);
        // Not a match selected yet: "Zameni" only finds one.
        QTest::mouseClick(child<QPushButton>("replace"), Qt::LeftButton);
        QCOMPARE(documentBytes(re1), page);
        QCOMPARE(selectionStart(re1), 0L);
        QTest::mouseClick(child<QPushButton>("replace"), Qt::LeftButton);
        QCOMPARE(documentBytes(re1), QByteArray("color, Colour; colours"));
        QCOMPARE(selectionStart(re1), 7L); // the next match, selected
        QCOMPARE(selectionEnd(re1), 13L);

        QTest::mouseClick(child<QPushButton>("replaceAll"), Qt::LeftButton);
        QCOMPARE(documentBytes(re1), QByteArray("color, color; colors"));
        // Only the two matches still left are counted, not the one replaced before. "Colour"
        // becomes "color": the replacement is put in as typed and does not take over the capital.
        QCOMPARE(dialog()->status(), QStringLiteral("Zameneti: 2"));

        // One undo takes back both replacements of "Zameni gi site", the next one the single
        // "Zameni" before it.
        uitest::pressInEditor(form1.get(), re1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(documentBytes(re1), QByteArray("color, Colour; colours"));
        uitest::pressInEditor(form1.get(), re1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(documentBytes(re1), page);
    }

    void regularExpressionsGroupsErrorsAndRunaways_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QString>("status");
        // Both ways of naming a group work in one replacement, $2 and \1. Each match fills them
        // from its own groups.
        QTest::newRow("groups") << R"((\w+)@(\w+))"
                                << R"($2 at \1)" << QByteArray("me@here, you@there")
                                << QByteArray("here at me, there at you") << "Zameneti: 2";
        QTest::newRow("syntax error") << "a(b"
                                      << "x" << QByteArray("a(b") << QByteArray("a(b")
                                      << "Neispraven izraz: missing closing parenthesis";
        // \n stands for the whole CR LF. If it took the LF alone, a CR would be left behind at
        // each join.
        QTest::newRow("a line break to nothing joins the lines")
            << R"(\n)"
            << "" << QByteArray("a\r\nb\r\nc") << QByteArray("abc") << "Zameneti: 2";
        QTest::newRow("a line break to a letter")
            << R"(\n)"
            << "Y" << QByteArray("a\r\nb\r\nc") << QByteArray("aYbYc") << "Zameneti: 2";
        // \r takes the whole break in the same way, so no lone LF remains after the "X".
        QTest::newRow("CR to a letter") << R"(\r)"
                                        << "X" << QByteArray("a\r\nb\r\nc") << QByteArray("aXbXc") << "Zameneti: 2";
        QTest::newRow("a line break in the replacement")
            << "b"
            << R"(1\r\n2\t)" << QByteArray("a b c") << QByteArray("a 1\r\n2\t c") << "Zameneti: 1";
        // Each "a" is matched and would be replaced by itself. The status counts changes to the
        // page, not matches, so it says 0.
        QTest::newRow("matches that stay as they are count for nothing")
            << "[ab]"
            << "a" << QByteArray("aa") << QByteArray("aa") << "Zameneti: 0";
        // \C would match half of "ж", which is two bytes, and replacing it would leave broken
        // UTF-8. The pattern is refused with a message and the page stays as it is.
        QTest::newRow("a single byte of a character") << R"(^\C)"
                                                      << "X" << QByteArray("ж1") << QByteArray("ж1")
                                                      << "Neispraven izraz: using \\C is disabled by the application";
        // The pattern has one group, so $5 names nothing. The message is about the replacement,
        // not the expression, and nothing is replaced.
        QTest::newRow("no such group in the replacement")
            << "(a)"
            << "$5" << QByteArray("a") << QByteArray("a") << "Neispravna zamena: unknown substring";
        // The "!" keeps $ from matching, so the search tries every way to split the run of 40
        // letters into groups, about 2 to the 39th power. It has to give up with a message instead
        // of freezing the program.
        QTest::newRow("runaway") << "(a+)+$"
                                 << "x" << QByteArray(40, 'a') + "!" << QByteArray(40, 'a') + "!"
                                 << "Izrazot e premnogu slozhen";
    }
    void regularExpressionsGroupsErrorsAndRunaways()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, after);
        QFETCH(QString, status);
        setPage(re1, page);
        openWith(pattern);
        // Has to be set before the click, since without it the pattern would be searched for as
        // plain text.
        child<QCheckBox>("regex")->setChecked(true);
        field("replaceText")->setText(replacement);
        QTest::mouseClick(child<QPushButton>("replaceAll"), Qt::LeftButton);
        QCOMPARE(documentBytes(re1), after);
        QCOMPARE(dialog()->status(), status);
    }

    // A page loaded longer than the capacity can still be edited down; no
    // replacement makes a page longer than the capacity and than it was.
    void aReplacementThatCannotFitIsRefusedWhole_data()
    {
        QTest::addColumn<int>("filler");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<bool>("fits");
        // The page adds " ab ab ab", 9 bytes, to the filler. 65525 gives 65534, one below the
        // capacity, so a single "abcd" for "ab" would make 65536 and is refused. 70000 gives
        // 70009, which is already over: shorter and equally long replacements pass, but one byte
        // more does not.
        const int under = 65535 - 10;
        const int over = 70000;
        QTest::newRow("under, shorter") << under << "a" << true;
        QTest::newRow("under, as long") << under << "cd" << true;
        QTest::newRow("under, longer past the capacity") << under << "abcd" << false;
        QTest::newRow("over, shorter") << over << "a" << true;
        QTest::newRow("over, as long") << over << "cd" << true;
        QTest::newRow("over, longer") << over << "abc" << false;
    }
    void aReplacementThatCannotFitIsRefusedWhole()
    {
        QFETCH(int, filler);
        QFETCH(QString, replacement);
        QFETCH(bool, fits);
        const QByteArray page = QByteArray(filler, 'x') + " ab ab ab";
        setPage(re1, page);
        openWith("ab");
        field("replaceText")->setText(replacement);
        QByteArray after = page;
        // The filler holds no "ab", so exactly the three at the end are replaced in the expected
        // text too.
        after.replace("ab", replacement.toLatin1());
        // "Zameni" on the selected match, then "Zameni gi site".
        QTest::mouseClick(child<QPushButton>("findNext"), Qt::LeftButton);
        // Both buttons have to obey the same limit. For a replacement that fits no box is
        // expected, so the script is left unfinished and only the empty text is checked.
        for (const char* button : {"replace", "replaceAll"}) {
            uitest::SeenBox box;
            ModalScript script{uitest::pressInBox(QMessageBox::Ok, &box)};
            QTest::mouseClick(child<QPushButton>(button), Qt::LeftButton);
            if (fits) {
                QCOMPARE(box.text, QString());
            } else {
                QVERIFY(script.done());
                QCOMPARE(box.text, QStringLiteral("Zamenata ne sobira: stranicata mozhe da ima najmnogu 65535 znaci."));
                // Refused as a whole: "Zameni gi site" may not replace the first matches and stop
                // where the page is full.
                QCOMPARE(documentBytes(re1), page);
            }
        }
        // "Zameni" did the first match and "Zameni gi site" the other two, so together they must
        // equal a replacement of all three.
        if (fits)
            QCOMPARE(documentBytes(re1), after);
    }

    // "Zameni" replaces the match selected, or at the caret when it is empty, then finds the next one.
    void replaceTakesEmptyMatchesToo_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("replacement");
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<int>("clicks");
        QTest::addColumn<QByteArray>("after");
        // "^" matches without any text, and the caret at 0 already stands on such a match, so the
        // first click replaces it without a search before.
        QTest::newRow("a line start at the caret") << "^"
                                                   << "> " << QByteArray("a\r\nb") << 1 << QByteArray("> a\r\nb");
        QTest::newRow("then the next line start") << "^"
                                                  << "> " << QByteArray("a\r\nb") << 2 << QByteArray("> a\r\n> b");
        // The caret at 0 is not at a line end, so the first click only moves to 1 and the second
        // one puts in the ";". It goes before the CR and leaves the line break whole.
        QTest::newRow("a line end, found first") << "$"
                                                 << ";" << QByteArray("a\r\nb") << 2 << QByteArray("a;\r\nb");
        // \K drops the "a" from the match, so only the "b" at 1 is selected. To know it again as a
        // match, the test for it has to see the "a" in front of the selection; looking at the
        // selected text alone would fail and nothing would be replaced.
        QTest::newRow("a match after \\K") << R"(a\Kb)"
                                           << "X" << QByteArray("abab") << 2 << QByteArray("aXab");
        QTest::newRow("both matches after \\K") << R"(a\Kb)"
                                                << "X" << QByteArray("abab") << 3 << QByteArray("aXaX");
    }
    void replaceTakesEmptyMatchesToo()
    {
        QFETCH(QString, pattern);
        QFETCH(QString, replacement);
        QFETCH(QByteArray, page);
        QFETCH(int, clicks);
        QFETCH(QByteArray, after);
        setPage(re1, page);
        openWith(pattern);
        child<QCheckBox>("regex")->setChecked(true);
        field("replaceText")->setText(replacement);
        // The number of clicks in the rows is counted from a caret at the start with nothing
        // selected.
        uitest::select(re1, 0, 0);
        for (int i = 0; i < clicks; ++i)
            QTest::mouseClick(child<QPushButton>("replace"), Qt::LeftButton);
        QCOMPARE(documentBytes(re1), after);
    }

    // The main menu's keys act on the page from the dialog's buttons and check
    // boxes; only a field keeps its own editing keys.
    void menuKeysFromTheDialogsButtons_data()
    {
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("pageUndone");
        QTest::newRow("a button") << "replaceAll" << true;
        QTest::newRow("a check box") << "regex" << true;
        QTest::newRow("a field") << "replaceText" << false;
    }
    void menuKeysFromTheDialogsButtons()
    {
        QFETCH(QString, focus);
        QFETCH(bool, pageUndone);
        setPage(re1, "ab ab");
        openWith("ab");
        field("replaceText")->setText("x");
        QTest::mouseClick(child<QPushButton>("replaceAll"), Qt::LeftButton);
        QCOMPARE(documentBytes(re1), QByteArray("x x"));
        auto* widget = dialog()->findChild<QWidget*>(focus);
        QVERIFY(widget);
        // The same key goes to a button, a check box or a field. Ctrl+Z from the first two undoes
        // the replacing on the page; in the field it belongs to the field's own text, so the page
        // keeps "x x".
        widget->setFocus();
        QTest::keyClick(widget, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(documentBytes(re1), pageUndone ? QByteArray("ab ab") : QByteArray("x x"));
        QVERIFY(dialog()->isVisible());
    }

    void aLongMessageWrapsInsideTheDialog()
    {
        setPage(re1, "ab");
        openWith("a");
        // Taken before the error appears, as the width that the message must not change.
        const int width = dialog()->width();
        child<QCheckBox>("regex")->setChecked(true);
        // Two groups with the same name are an error whose message is long enough to need more
        // than one line.
        field("findText")->setText("(?<n>a)(?<n>b)");
        QTest::mouseClick(child<QPushButton>("findNext"), Qt::LeftButton);
        QVERIFY(dialog()->status().startsWith("Neispraven izraz: "));
        // The layout adapts to the new text through events, so they have to run before the
        // geometry is measured.
        QCoreApplication::processEvents();
        QCOMPARE(dialog()->width(), width);
        const auto* status = child<QLabel>("status");
        QVERIFY(status->geometry().right() <= dialog()->rect().right());
        QVERIFY(status->geometry().bottom() <= dialog()->rect().bottom());
    }

    // Every match on the lines in view is marked, however many there are, and
    // a page opened while the dialog is shown is marked at once.
    void everyMatchInViewIsMarked()
    {
        QByteArray page;
        // 600 lines of 98 letters and a CR LF make 60000 bytes with a match at every letter.
        for (int i = 0; i < 600; ++i)
            page += QByteArray(98, 'a') + "\r\n";
        setPage(re1, page);
        openWith("a");
        const long lastShown =
            re1->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE) + re1->SendScintilla(Sci::SCI_LINESONSCREEN) - 1;
        QVERIFY(lastShown > 25);
        const long lastLineStart = re1->SendScintilla(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(lastShown));
        // Offset 97 is the last "a" of the last line shown, so marking that stops early at some
        // number of matches would be noticed here.
        QTRY_VERIFY(marked(re1, lastLineStart + 97));

        // Of a long line, the part scrolled into view.
        setPage(re1, QByteArray(200000, 'a'));
        // The whole page is one line, so "the lines in view" would be all 200000 bytes. Moving the
        // caret scrolls sideways, and only the part around it is marked; 100000 is out of sight.
        re1->SendScintilla(Sci::SCI_GOTOPOS, 150000UL);
        QTRY_VERIFY(marked(re1, 150000));
        QVERIFY(!marked(re1, 100000));

        QTemporaryDir dir;
        const QString name = dir.filePath("other.html");
        uitest::writeFile(name, "<p>no match</p>\r\n<b>a</b>\r\n");
        form1->openFromOutside(name);
        QCOMPARE(documentBytes(re1), QByteArray("<p>no match</p>\r\n<b>a</b>\r\n"));
        // No waiting here: the marks have to be there when the open returns. The first line with
        // its CR LF takes 17 bytes and "<b>" three more, so the letter is at 20 and the ">" at 19.
        QVERIFY(marked(re1, 20));
        QVERIFY(!marked(re1, 19));
    }

    void theReplacementFollowsThePagesInputRule_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("after");
        // "ш" has no place in Windows-1252 and goes in as a numeric reference, just as if it had
        // been typed. The "š" already on the page does exist there and is left alone.
        QTest::newRow("Windows-1252") << int(quorvel::PageEncoding::Windows1252) << QByteArray("&#1096; š &#1096;");
        QTest::newRow("UTF-8") << int(quorvel::PageEncoding::Utf8) << QByteArray("ш š ш");
    }
    void theReplacementFollowsThePagesInputRule()
    {
        QFETCH(int, encoding);
        QFETCH(QByteArray, after);
        // The editing area holds UTF-8 in either encoding, so "š" is one character to find.
        setPage(re1, "x š x", quorvel::PageEncoding(encoding));
        // The capital has to find the small letter, so ignoring case must work beyond ASCII. The
        // match is 2 bytes long, as "š" is in UTF-8.
        openWith(QStringLiteral("Š"));
        QTest::mouseClick(child<QPushButton>("findNext"), Qt::LeftButton);
        QCOMPARE(dialog()->status(), QStringLiteral("1 od 1"));
        QCOMPARE(selectionEnd(re1) - selectionStart(re1), 2L);
        field("findText")->setText("x");
        field("replaceText")->setText(QStringLiteral("ш"));
        QTest::mouseClick(child<QPushButton>("replaceAll"), Qt::LeftButton);
        QCOMPARE(documentBytes(re1), after);
    }

    void goToLineStaysWithinThePage_data()
    {
        QTest::addColumn<QString>("answer"); // empty: cancelled
        QTest::addColumn<long>("caret");
        // The lines start at 0, 3, 6 and 9, the last one empty after the final CR LF. The caret
        // starts at 1, so a 1 in this column means that the answer was refused and nothing moved.
        QTest::newRow("second line") << "2" << 3L;
        QTest::newRow("the empty last line") << "4" << 9L;
        QTest::newRow("spaces around") << " 3 " << 6L;
        QTest::newRow("zero: the first line") << "0" << 0L;
        // Digits alone always lead somewhere: too small goes to the first line, too large to the
        // last. Signs, letters and exponents are refused instead, even where a number could be
        // read from them.
        QTest::newRow("past the end: the last line") << "1600" << 9L;
        QTest::newRow("negative") << "-1" << 1L;
        QTest::newRow("not a number") << "two" << 1L;
        QTest::newRow("digits then a letter") << "12a" << 1L;
        QTest::newRow("an exponent") << "1e3" << 1L;
        QTest::newRow("a plus sign") << "+7" << 1L;
        // U+FF12 is a digit 2 by Unicode, but only the ASCII digits are accepted.
        QTest::newRow("full-width digits") << QStringLiteral("\uFF12") << 1L;
        QTest::newRow("cancelled") << "" << 1L;
    }
    void goToLineStaysWithinThePage()
    {
        QFETCH(QString, answer);
        QFETCH(long, caret);
        setPage(re1, "a\r\nb\r\nc\r\n");
        // Position 1 is the start of no line, so a jump to any line can be seen.
        uitest::select(re1, 1, 1);
        QStringList seen;
        ModalScript script{answer.isEmpty() ? uitest::cancel(&seen) : uitest::answer(answer, &seen)};
        press(Qt::Key_G);
        QVERIFY(script.done());
        // The prompt names the range, and its upper end counts the empty last line.
        QCOMPARE(seen, QStringList{"Odi na red / Broj na red (1-4):"});
        QCOMPARE(uitest::caret(re1), caret);
        QCOMPARE(documentBytes(re1), QByteArray("a\r\nb\r\nc\r\n"));
    }

    void theKeysWorkFromTheBodyDialogAndNotUnderAPrompt()
    {
        setPage(re1, "abc abc");
        QTest::mouseClick(form1->findChild<QPushButton*>("Button2"), Qt::LeftButton);
        QVERIFY(QTest::qWaitForWindowActive(f2->windowHandle()));
        QLineEdit* bodyField = f2->edit(1);
        bodyField->setFocus();
        // Ctrl+F belongs to the main window's menu, but has to work while the focus is in a field
        // of the body dialog.
        QTest::keyClick(bodyField, Qt::Key_F, Qt::ControlModifier);
        QVERIFY(dialog()->isVisible());
        field("findText")->setText("abc");
        dialog()->hide();

        f2->showDialog();
        QVERIFY(QTest::qWaitForWindowActive(f2->windowHandle()));
        bodyField->setFocus();
        // The body dialog keeps the focus while F3 moves the selection in the editor: first to 0,
        // then to 4, and back with Shift.
        uitest::select(re1, 0, 0);
        QTest::keyClick(bodyField, Qt::Key_F3);
        QCOMPARE(selectionStart(re1), 0L);
        QTest::keyClick(bodyField, Qt::Key_F3);
        QCOMPARE(selectionStart(re1), 4L);
        QTest::keyClick(bodyField, Qt::Key_F3, Qt::ShiftModifier);
        QCOMPARE(selectionStart(re1), 0L);
        // None of the keys may have left a character in the field they were pressed in.
        QCOMPARE(bodyField->text(), QString());

        QStringList seen;
        // Runs while the prompt is open. Ctrl+H and F3 must do nothing there; whether they did is
        // checked after it has closed, by the hidden find dialog and the selection still at 0.
        // Escape ends the prompt, without which the key press below would not return.
        ModalScript script{[&](QWidget* prompt) {
            // The keys are the main window's, which a prompt disables.
            auto* edit = prompt->findChild<QLineEdit*>("answer");
            QTest::keyClick(edit, Qt::Key_H, Qt::ControlModifier);
            QTest::keyClick(edit, Qt::Key_F3);
            seen << prompt->windowTitle();
            QTest::keyClick(edit, Qt::Key_Escape);
        }};
        QTest::keyClick(bodyField, Qt::Key_G, Qt::ControlModifier);
        QVERIFY(script.done());
        QCOMPARE(seen, QStringList{"Odi na red"});
        QVERIFY(!dialog()->isVisible());
        QCOMPARE(selectionStart(re1), 0L);
    }

    void editingKeysInTheDialogsFieldsStayThere()
    {
        setPage(re1, "abcdef");
        openWith("xyz");
        // A selection on the page that Delete, copy or cut would hit if they went to the editor;
        // it is compared again at the end.
        uitest::select(re1, 1, 3);
        QLineEdit* edit = field("findText");
        edit->setCursorPosition(0);
        QTest::keyClick(edit, Qt::Key_Delete); // not "Brishi"
        QCOMPARE(edit->text(), QStringLiteral("yz"));
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("yz"));
        // This is the cut key. The text is still selected from the copy before, so the field has
        // to end up empty and the clipboard keeps "yz" for the two pastes.
        QTest::keyClick(edit, Qt::Key_C, Qt::ControlModifier | Qt::ShiftModifier);
        QCOMPARE(edit->text(), QString());
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("yzyz"));
        // Takes back one paste only, from the field's own undo history.
        QTest::keyClick(edit, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(edit->text(), QStringLiteral("yz"));
        QCOMPARE(documentBytes(re1), QByteArray("abcdef"));
        QCOMPARE(selectionStart(re1), 1L);
        QCOMPARE(selectionEnd(re1), 3L);

        // The other menu keys act as from the main window.
        QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier);
        // The checked state shows that Ctrl+W reached the main window's menu from inside a field,
        // unlike the editing keys above.
        QVERIFY(form1->findChild<QAction*>("N15")->isChecked());
        // Alt+F4 closes the dialog, not the program.
        QTest::keyClick(edit, Qt::Key_F4, Qt::AltModifier);
        QVERIFY(!dialog()->isVisible());
        QVERIFY(form1->isVisible());
    }

private:
    // Always aims at the editor, whatever has the focus. Tests of keys pressed inside a dialog
    // call QTest::keyClick on the widget instead.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        uitest::pressInEditor(form1.get(), re1, key, modifiers);
    }
    // Fetches the dialog anew on each call, so no pointer to it outlives the window. QVERIFY
    // cannot be used in a function that returns a value, so a missing dialog ends the whole run
    // with qFatal.
    FindDialog* dialog() const
    {
        auto* find = form1->findChild<FindDialog*>();
        if (!find)
            qFatal("no find dialog");
        return find;
    }
    // The name and the type both have to fit: a control of another class under the same name also
    // counts as missing.
    template <typename T>
    T* child(const char* name) const
    {
        T* found = dialog()->findChild<T*>(QString::fromLatin1(name));
        if (!found)
            qFatal("no control %s", name);
        return found;
    }
    QLineEdit* field(const char* name) const { return child<QLineEdit>(name); }
    // Ctrl+F, then the text to find typed over the last one.
    void openWith(const QString& text)
    {
        // Drops the selection, which Ctrl+F would otherwise take over as the text to find. Tests
        // that need a certain caret or selection therefore set it after this call.
        uitest::select(re1, 0, 0);
        press(Qt::Key_F);
        QVERIFY(dialog()->isVisible());
        QVERIFY(QTest::qWaitForWindowActive(dialog()->windowHandle()));
        field("findText")->setText(text);
        // setText() does not emit textEdited, which Qt keeps for changes made by the user. It is
        // sent by hand so that the dialog reacts as it does to typing.
        emit field("findText")->textEdited(text);
    }

    // Owns the window and through it the two objects below, which are only borrowed and are set
    // anew by init().
    std::unique_ptr<TForm1> form1;
    EditorArea* re1 = nullptr;
    Tf2* f2 = nullptr;
};

QTEST_MAIN(TestFind)
#include "tst_find.moc"
