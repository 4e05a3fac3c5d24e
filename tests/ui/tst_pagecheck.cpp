// The page check in the window: marks after a pause at both ends of a pair, their tooltips, F8 and Shift+F8,
// the list of problems, the fixes of Ctrl+., and the line numbers.
#include "EditorArea.h"
#include "Unit1.h"
#include "Unit2.h"
#include "aids/FixMenu.h"
#include "aids/PageCheck.h"
#include "aids/ProblemList.h"
#include "uitest.h"

#include <QElapsedTimer>
#include <QHelpEvent>
#include <QListWidget>
#include <QMenu>
#include <QSignalSpy>
#include <QTextDocumentFragment>
#include <QToolTip>

using namespace uitest;

namespace {

using Sci = QsciScintillaBase;

long send(QsciScintilla* re1, unsigned message, unsigned long w = 0, long l = 0)
{
    return re1->SendScintilla(message, w, l);
}

// The text under indicator's mark at position, or "" when there is none.
QByteArray markedText(QsciScintilla* re1, int indicator, long position)
{
    if (send(re1, Sci::SCI_INDICATORVALUEAT, indicator, position) == 0)
        return {};
    const long start = send(re1, Sci::SCI_INDICATORSTART, indicator, position);
    const long end = send(re1, Sci::SCI_INDICATOREND, indicator, position);
    return documentBytes(re1).mid(start, end - start);
}

bool hasMarker(QsciScintilla* re1, long line, int marker)
{
    return (send(re1, Sci::SCI_MARKERGET, static_cast<unsigned long>(line)) & (1 << marker)) != 0;
}

long find(QsciScintilla* re1, const QByteArray& what) { return documentBytes(re1).indexOf(what); }

// The tooltip re1 shows for the mouse at at, as a person reads it: a label
// shows text that looks like markup as rich text.
QString shownToolTip(QsciScintilla* re1, QPoint at)
{
    QWidget* viewport = re1->viewport();
    QHelpEvent help(QEvent::ToolTip, at, viewport->mapToGlobal(at));
    QApplication::sendEvent(viewport, &help);
    if (!QToolTip::isVisible())
        return {};
    const QString text = QToolTip::text();
    return Qt::mightBeRichText(text) ? QTextDocumentFragment::fromHtml(text).toPlainText() : text;
}

// A point a little into the character at position.
QPoint pointAt(QsciScintilla* re1, long position)
{
    return {static_cast<int>(send(re1, Sci::SCI_POINTXFROMPOSITION, 0, position)) + 2,
            static_cast<int>(send(re1, Sci::SCI_POINTYFROMPOSITION, 0, position)) + 2};
}

// A page with an unknown element on line 3, a picture without alt on line 5 and a bad entity on line 6.
const QByteArray kPage = "<!DOCTYPE html>\r\n<title>Page</title>\r\n<p><dvi>x</dvi></p>\r\n<p>fine</p>\r\n"
                         "<p><img src=\"a.png\"></p>\r\n<p>a &bogus; b</p>\r\n";

} // namespace

class TestPageCheck : public QObject, private PageFixture {
    Q_OBJECT

private:
    PageCheck* check() const { return form1->pageCheck(); }

    // Puts text in the page as one change and waits until the check has drawn its marks.
    void setPageAndWait(const QByteArray& page)
    {
        QSignalSpy drawn(check(), &PageCheck::drawn);
        re1->setText(QString::fromUtf8(page));
        QVERIFY(drawn.wait(10000));
    }

    // Ctrl+. with the caret at at: the labels of the fixes the menu offers, none when it stays shut.
    QStringList openFixes(long at)
    {
        send(re1, Sci::SCI_GOTOPOS, static_cast<unsigned long>(at));
        press(Qt::Key_Period, Qt::ControlModifier);
        QStringList labels;
        QMenu* menu = form1->fixMenu()->menu();
        if (menu->isVisible()) {
            for (const QAction* action : menu->actions())
                labels << action->text();
        }
        return labels;
    }

    // Chooses the menu's first fix with Enter and waits until the marks are drawn again.
    void chooseFirstFix()
    {
        QSignalSpy drawn(check(), &PageCheck::drawn);
        QTest::keyClick(form1->fixMenu()->menu(), Qt::Key_Return);
        QVERIFY(drawn.wait(10000));
    }

    QStringList rows() const
    {
        QStringList texts;
        const QListWidget* list = form1->problemList()->rows();
        for (int i = 0; i < list->count(); ++i)
            texts << list->item(i)->text();
        return texts;
    }

    // The window's area for re1 and the list, with re1 where it always is.
    QWidget* client() const { return re1->parentWidget(); }

private slots:
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    void marksAppearAfterAPauseInTyping()
    {
        QSignalSpy drawn(check(), &PageCheck::drawn);
        QElapsedTimer sinceLastKey;
        // Each piece comes within the pause after the one before.
        for (const char* piece : {"<p>", "<dvi>", "x", "</p>"}) {
            QTest::keyClicks(re1, piece);
            sinceLastKey.start();
            QTest::qWait(PageCheck::kPauseMs / 2);
            QCOMPARE(drawn.count(), 0); // never while typing
        }
        QVERIFY(drawn.wait(10000));
        // A coarse timer may end up to 5 % early.
        QVERIFY(sinceLastKey.elapsed() >= PageCheck::kPauseMs * 95 / 100);

        const long dvi = find(re1, "<dvi>");
        QCOMPARE(markedText(re1, check()->errorIndicator(), dvi), QByteArray("<dvi>"));
        QVERIFY(hasMarker(re1, 0, check()->errorMarker()));
        QCOMPARE(check()->messagesAt(dvi), QStringLiteral("<dvi> ne e HTML oznaka."));
        // The missing doctype is a warning, on the first tag.
        QCOMPARE(markedText(re1, check()->warningIndicator(), 0), QByteArray("<p>"));
        QVERIFY(check()->messagesAt(0).contains("Na pochetokot nedostasuva <!DOCTYPE html>."));
    }

    void hoveringAMarkShowsItsMessages()
    {
        setPageAndWait(kPage);
        const auto showTipAt = [&](QPoint at) { return shownToolTip(re1, at); };
        // Over the squiggle under <img ...>, a little into it.
        const long img = find(re1, "<img");
        const QPoint onImg(static_cast<int>(send(re1, Sci::SCI_POINTXFROMPOSITION, 0, img + 2)),
                           static_cast<int>(send(re1, Sci::SCI_POINTYFROMPOSITION, 0, img + 2)) + 2);
        QCOMPARE(showTipAt(onImg), QStringLiteral("Slikata nema alt: opishi ja so alt=\"...\"."));
        // Over line 6's mark in the symbol margin.
        const int marginX = static_cast<int>(send(re1, Sci::SCI_GETMARGINWIDTHN, 0)) + 3;
        const int line6 = static_cast<int>(send(re1, Sci::SCI_TEXTHEIGHT, 0)) * 5 + 2;
        QCOMPARE(showTipAt(QPoint(marginX, line6)), QStringLiteral("&bogus; ne e poznat znak: proveri go imeto."));
        // Nothing over a line without problems, in the margin or on the text.
        const int line4 = static_cast<int>(send(re1, Sci::SCI_TEXTHEIGHT, 0)) * 3 + 2;
        for (const QPoint at : {QPoint(marginX, line4), QPoint(marginX + 40, line4)}) {
            QCOMPARE(showTipAt(onImg), QStringLiteral("Slikata nema alt: opishi ja so alt=\"...\"."));
            showTipAt(at);
            QTRY_VERIFY(!QToolTip::isVisible());
        }
    }

    // Tidy's messages quote tags, an ampersand and quotes: the tooltip shows them as they are.
    void tooltipsShowTheMessageAsPlainText_data()
    {
        QTest::addColumn<QByteArray>("line");
        QTest::addColumn<QByteArray>("marked");
        QTest::addColumn<QString>("message");
        QTest::newRow("a tag with a source") << QByteArray("<p><img src=\"a.png\"></p>") << QByteArray("<img")
                                             << "Slikata nema alt: opishi ja so alt=\"...\".";
        QTest::newRow("a tag that would nest")
            << QByteArray("<p><b>x<b>y</b></b></p>") << QByteArray("<b>x") << "<b> tuka treba da bide </b>.";
        QTest::newRow("an attribute in quotes") << QByteArray("<table foo=\"1\"><tr><td>x</td></tr></table>")
                                                << QByteArray("<table") << "foo ne e atribut na <table>.";
        QTest::newRow("an ampersand") << QByteArray("<p>a &amp &lt;b&gt; &bogus; b</p>") << QByteArray("&bogus")
                                      << "&bogus; ne e poznat znak: proveri go imeto.";
    }
    void tooltipsShowTheMessageAsPlainText()
    {
        QFETCH(QByteArray, line);
        QFETCH(QByteArray, marked);
        QFETCH(QString, message);
        setPageAndWait("<!DOCTYPE html>\r\n<title>Page</title>\r\n" + line + "\r\n");
        const long at = find(re1, marked);
        QCOMPARE(shownToolTip(re1, pointAt(re1, at + 1)), message);
        QCOMPARE(check()->messagesAt(at + 1), message);
    }

    // A style sheet, a script or a note is not HTML: it is not checked, so it
    // shows no marks and F8 stays where it is.
    void whatIsNotHtmlCarriesNoMarks_data()
    {
        QTest::addColumn<QString>("name"); // empty: typed, never saved
        QTest::addColumn<QByteArray>("page");
        QTest::newRow("a style sheet") << "style.css" << QByteArray("a::before {\r\n  content: \"<b>\";\r\n}\r\n");
        QTest::newRow("a script") << "app.JS" << QByteArray("document.write(\"<p>\");\r\n");
        QTest::newRow("a note") << "notes.txt" << QByteArray("See <b>this</b>.\r\n");
        QTest::newRow("plain text, typed") << "" << QByteArray("color: red;\r\nif (a < 2) b();\r\n");
    }
    void whatIsNotHtmlCarriesNoMarks()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, page);
        QSignalSpy drawn(check(), &PageCheck::drawn);
        if (name.isEmpty()) {
            re1->setText(QString::fromUtf8(page));
        } else {
            writeFile(path(name), page);
            form1->openFromOutside(path(name));
            QCOMPARE(text(), page);
        }
        QVERIFY(drawn.wait(10000));
        QCOMPARE(check()->messagesOnLine(0) + check()->messagesOnLine(1), QString());
        for (long at = 0; at < re1->length(); ++at) {
            QCOMPARE(send(re1, Sci::SCI_INDICATORVALUEAT, check()->warningIndicator(), at), 0L);
            QCOMPARE(send(re1, Sci::SCI_INDICATORVALUEAT, check()->errorIndicator(), at), 0L);
        }
        send(re1, Sci::SCI_GOTOPOS, 3);
        press(Qt::Key_F8, Qt::NoModifier);
        QCOMPARE(caret(re1), 3L);
    }

    void checkingChangesNothingElse()
    {
        // An undo history, a selection, a scrolled view, the focus in re1.
        QByteArray page = kPage;
        for (int i = 0; i < 80; ++i)
            page += "<p>more</p>\r\n";
        re1->setText(QString::fromUtf8(page));
        send(re1, Sci::SCI_EMPTYUNDOBUFFER);
        re1->setFocus();
        send(re1, Sci::SCI_GOTOPOS, static_cast<unsigned long>(page.size()));
        QTest::keyClicks(re1, "<b>");
        select(re1, 10, 4);
        send(re1, Sci::SCI_SETFIRSTVISIBLELINE, 30);
        QSignalSpy drawn(check(), &PageCheck::drawn);
        const QByteArray before = text();
        QVERIFY(drawn.wait(10000));
        QVERIFY(!markedText(re1, check()->errorIndicator(), find(re1, "<dvi>")).isEmpty());

        QCOMPARE(text(), before);
        QCOMPARE(caret(re1), 4L);
        QCOMPARE(send(re1, Sci::SCI_GETANCHOR), 10L);
        QCOMPARE(send(re1, Sci::SCI_GETFIRSTVISIBLELINE), 30L);
        QCOMPARE(send(re1, Sci::SCI_GETXOFFSET), 0L);
        QCOMPARE(QApplication::focusWidget(), re1);
        QVERIFY(send(re1, Sci::SCI_GETMODIFY));
        // The history holds the typing and nothing from the check.
        QVERIFY(!send(re1, Sci::SCI_CANREDO));
        for (int undos = 0; text() != page && undos < 5; ++undos)
            re1->undo();
        QCOMPARE(text(), page);
        QVERIFY(!send(re1, Sci::SCI_CANUNDO));
    }

    void marksOnEditedLinesGoAndTheOthersMove()
    {
        setPageAndWait(kPage);
        const long img = find(re1, "<img");
        QVERIFY(hasMarker(re1, 4, check()->warningMarker()));

        // Typing on line 5 takes its marks away at once.
        QSignalSpy drawn(check(), &PageCheck::drawn);
        send(re1, Sci::SCI_GOTOPOS, static_cast<unsigned long>(img + 4));
        QTest::keyClicks(re1, " alt");
        QVERIFY(!hasMarker(re1, 4, check()->warningMarker()));
        QCOMPARE(markedText(re1, check()->warningIndicator(), img), QByteArray());
        QVERIFY(check()->messagesOnLine(4).isEmpty());
        // A line break at the top moves the rest with the text.
        send(re1, Sci::SCI_GOTOPOS, 0);
        QTest::keyClick(re1, Qt::Key_Return);
        QVERIFY(hasMarker(re1, 6, check()->warningMarker())); // &bogus, was line 6 (index 5)
        QCOMPARE(markedText(re1, check()->warningIndicator(), find(re1, "&bogus")), QByteArray("&bogus;"));
        QCOMPARE(drawn.count(), 0);

        // The next check finds what is still wrong; the picture now has its alt.
        QVERIFY(drawn.wait(10000));
        QVERIFY(check()->messagesOnLine(5).isEmpty());
        QCOMPARE(markedText(re1, check()->errorIndicator(), find(re1, "<dvi>")), QByteArray("<dvi>"));
    }

    void aResultForAnOlderPageIsNeverDrawn()
    {
        // Deep nesting keeps Tidy busy long enough to type while it checks.
        QByteArray page = "<!DOCTYPE html>\r\n<title>Deep</title>\r\n<dvi>\r\n";
        for (int i = 0; i < 3000; ++i)
            page += "<div>";
        QSignalSpy drawn(check(), &PageCheck::drawn);
        re1->setText(QString::fromUtf8(page));
        QTRY_VERIFY_WITH_TIMEOUT(check()->checking(), 5000);
        send(re1, Sci::SCI_GOTOPOS, 0);
        QTest::keyClicks(re1, "<!-- shifted -->");
        QVERIFY(drawn.wait(60000));
        QCOMPARE(drawn.count(), 1);
        QCOMPARE(markedText(re1, check()->errorIndicator(), find(re1, "<dvi>")), QByteArray("<dvi>"));
    }

    void f8AndShiftF8GoToTheProblemsRoundThePage()
    {
        setPageAndWait(kPage);
        const long dvi = find(re1, "<dvi>");
        const long img = find(re1, "<img");
        const long bogus = find(re1, "&bogus");
        send(re1, Sci::SCI_GOTOPOS, 0);
        const struct {
            Qt::KeyboardModifiers modifiers;
            long caretAfter;
        } steps[] = {
            // <dvi>'s end tag is the same problem's other end: no stop of its own.
            {Qt::NoModifier, dvi},      {Qt::NoModifier, img},
            {Qt::NoModifier, bogus},    {Qt::NoModifier, dvi}, // round the end
            {Qt::ShiftModifier, bogus},                        // and back round the start
            {Qt::ShiftModifier, img},
        };
        for (const auto& step : steps) {
            press(Qt::Key_F8, step.modifiers);
            QCOMPARE(caret(re1), step.caretAfter);
            QCOMPARE(send(re1, Sci::SCI_GETANCHOR), step.caretAfter);
            QVERIFY(send(re1, Sci::SCI_CALLTIPACTIVE));
            QCOMPARE(send(re1, Sci::SCI_CALLTIPPOSSTART), step.caretAfter);
        }
        QCOMPARE(text(), kPage);
    }

    void f8GoesIntoViewAndDoesNothingWithoutProblems()
    {
        QByteArray page = "<!DOCTYPE html>\r\n<title>Page</title>\r\n";
        for (int i = 0; i < 200; ++i)
            page += "<p>fine</p>\r\n";
        setPageAndWait(page + "<img src=\"a.png\">\r\n");
        send(re1, Sci::SCI_GOTOPOS, 0);
        press(Qt::Key_F8, Qt::NoModifier);
        const long line = send(re1, Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret(re1)));
        QCOMPARE(line, 202L);
        const long first = send(re1, Sci::SCI_GETFIRSTVISIBLELINE);
        QVERIFY(line >= first && line < first + send(re1, Sci::SCI_LINESONSCREEN));

        setPageAndWait(page);
        QCOMPARE(check()->messagesOnLine(0), QString());
        send(re1, Sci::SCI_GOTOPOS, 5);
        press(Qt::Key_F8, Qt::NoModifier);
        press(Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(caret(re1), 5L);
        QVERIFY(!send(re1, Sci::SCI_CALLTIPACTIVE));
    }

    void f8WorksFromTheBodyDialog()
    {
        setPageAndWait(kPage);
        auto* f2 = new Tf2(form1.get());
        form1->setBodyDialog(f2);
        send(re1, Sci::SCI_GOTOPOS, 0);
        f2->show();
        QApplication::setActiveWindow(f2);
        QVERIFY(QTest::qWaitForWindowActive(f2));
        f2->edit(1)->setFocus();
        QTest::keyClick(f2->edit(1), Qt::Key_F8);
        QCOMPARE(caret(re1), find(re1, "<dvi>"));
        QTest::keyClick(f2->edit(1), Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(caret(re1), find(re1, "&bogus"));
        QCOMPARE(f2->edit(1)->text(), QString());
    }

    void positionsLandOnTheRightCharacterInEveryEncoding()
    {
        // Little-endian, as the machine's own.
        constexpr std::u16string_view kUtf16 = u"<p>жж 😀</p>\r\n<p>\tжж <dvi>x</dvi></p>\r\n";
        const struct {
            const char* name;
            QByteArray bytes;
        } files[] = {
            {"windows-1252.html", "<p>\xe9t\xe9 \x80</p>\r\n<p>caf\xe9 <dvi>x</dvi></p>\r\n"},
            {"utf-8.html", "<p>\xd0\xb6\xd0\xb6 \xf0\x9f\x98\x80</p>\r\n<p>\xd0\xb6\xd0\xb6 <dvi>x</dvi></p>\r\n"},
            {"utf-16.html", QByteArray("\xff\xfe", 2) + QByteArray(reinterpret_cast<const char*>(kUtf16.data()),
                                                                   static_cast<qsizetype>(kUtf16.size() * 2))},
        };
        for (const auto& file : files) {
            writeFile(path(file.name), file.bytes);
            QSignalSpy drawn(check(), &PageCheck::drawn);
            form1->openFromOutside(path(file.name));
            QVERIFY2(drawn.wait(10000), file.name);
            const long dvi = find(re1, "<dvi>");
            QVERIFY(dvi > 0);
            QCOMPARE(markedText(re1, check()->errorIndicator(), dvi), QByteArray("<dvi>"));
            QCOMPARE(markedText(re1, check()->errorIndicator(), find(re1, "</dvi>")), QByteArray("</dvi>"));
        }
    }

    void aPageOverTheLimitCarriesNoMarks()
    {
        setPageAndWait(kPage);
        QByteArray page = kPage;
        while (static_cast<std::size_t>(page.size()) <= quorvel::kCheckLimit)
            page += "<p>Line of a large page, with some text to fill it out.</p>\r\n";
        setPageAndWait(page);
        QCOMPARE(markedText(re1, check()->errorIndicator(), find(re1, "<dvi>")), QByteArray());
        QCOMPARE(send(re1, Sci::SCI_MARKERNEXT, 0, (1 << check()->errorMarker()) | (1 << check()->warningMarker())),
                 -1L);
    }

    // A problem about a pair is marked at both its tags, in the margin as
    // well, with one message at either; F8 stops at the first of the two.
    void bothEndsOfAPairAreMarked()
    {
        const QByteArray page = "<!DOCTYPE html>\r\n<title>Page</title>\r\n<div><span>x\r\n</div>\r\n"
                                "<img src=\"a.png\">\r\n";
        setPageAndWait(page);
        const QString message = QStringLiteral("</div> ne odgovara na <span> od red 3: pred nea nedostasuva </span>.");
        const long span = find(re1, "<span>");
        const long end = find(re1, "</div>");
        const long img = find(re1, "<img");
        QCOMPARE(markedText(re1, check()->warningIndicator(), span), QByteArray("<span>"));
        QCOMPARE(markedText(re1, check()->warningIndicator(), end), QByteArray("</div>"));
        for (const long line : {2L, 3L})
            QVERIFY(hasMarker(re1, line, check()->warningMarker()));
        for (const long at : {span, end}) {
            QCOMPARE(check()->messagesAt(at + 1), message);
            QCOMPARE(shownToolTip(re1, pointAt(re1, at + 1)), message);
        }
        QCOMPARE(check()->messagesOnLine(2), message);
        QCOMPARE(check()->messagesOnLine(3), message);
        send(re1, Sci::SCI_GOTOPOS, 0);
        for (const long expected : {span, img, span}) {
            press(Qt::Key_F8, Qt::NoModifier);
            QCOMPARE(caret(re1), expected);
        }
        press(Qt::Key_F8, Qt::ShiftModifier);
        QCOMPARE(caret(re1), img);
    }

    // One row per problem in page order, at the line its message names
    // first; a click or Enter takes the caret there; below re1 when the
    // window has room there, re1 staying as it is.
    void theListShowsEachProblemAndGoesToIt()
    {
        form1->resize(1100, 950);
        const QByteArray page = "<!DOCTYPE html>\r\n<title>Page</title>\r\n<div><span>x\r\n</div>\r\n"
                                "<p>a &bogus; b</p>\r\n<img src=\"a.png\">\r\n";
        setPageAndWait(page);
        QCOMPARE(rows(), QStringList({
                             "Red 4: </div> ne odgovara na <span> od red 3: pred nea nedostasuva </span>.",
                             "Red 5: &bogus; ne e poznat znak: proveri go imeto.",
                             "Red 6: Slikata nema alt: opishi ja so alt=\"...\".",
                         }));
        ProblemList* list = form1->problemList();
        QVERIFY(list->isVisible());
        QVERIFY(!list->covering());
        QCOMPARE(re1->geometry(), QRect(0, 24, 1024, 678));
        QVERIFY(list->geometry().top() >= re1->geometry().bottom());
        QCOMPARE(list->findChild<QLabel*>("problemHeading")->text(), QStringLiteral("Problemi"));
        QCOMPARE(list->rows()->accessibleName(), QStringLiteral("Problemi"));

        // A click on the third row, Enter on the first.
        QListWidget* rowsList = list->rows();
        const QRect third = rowsList->visualItemRect(rowsList->item(2));
        QTest::mouseClick(rowsList->viewport(), Qt::LeftButton, Qt::NoModifier, third.center());
        QCOMPARE(caret(re1), find(re1, "<img"));
        QCOMPARE(QApplication::focusWidget(), re1);
        // An edit above moves the problem; its row still finds it.
        send(re1, Sci::SCI_GOTOPOS, 0);
        QTest::keyClicks(re1, "<!-- -->");
        rowsList->setFocus();
        rowsList->setCurrentRow(0);
        QTest::keyClick(rowsList, Qt::Key_Return);
        QCOMPARE(caret(re1), find(re1, "</div>"));

        // No problem: one row that says so.
        setPageAndWait("<!DOCTYPE html>\r\n<title>Page</title>\r\n<p>fine</p>\r\n");
        QCOMPARE(rows(), QStringList({"Nema problemi."}));
        QTest::keyClick(rowsList, Qt::Key_Return);
        QCOMPARE(caret(re1), 0L);
    }

    // Beside re1 when the window is wider than tall with room there; over
    // re1's lower part when there is none, where Escape hides it until F8;
    // never for a file the check leaves out.
    void theListFindsItsPlace()
    {
        ProblemList* list = form1->problemList();
        form1->resize(1500, 800);
        setPageAndWait("<!DOCTYPE html>\r\n<title>Page</title>\r\n<img src=\"a.png\">\r\n");
        QVERIFY(list->isVisible());
        QVERIFY(!list->covering());
        QCOMPARE(list->geometry().left(), re1->geometry().right() + 1);

        // Over re1, only from an F8 until Escape.
        form1->resize(619, 392);
        QTRY_VERIFY(list->covering());
        QVERIFY(!list->isVisible());
        press(Qt::Key_F8, Qt::NoModifier);
        QVERIFY(list->isVisible());
        QVERIFY(re1->geometry().contains(list->geometry().bottomLeft()));
        QCOMPARE(re1->geometry(), QRect(0, 24, 1024, 678));
        list->rows()->setFocus();
        QTest::keyClick(list->rows(), Qt::Key_Escape);
        QVERIFY(!list->isVisible());
        QCOMPARE(QApplication::focusWidget(), re1);
        setPageAndWait("<!DOCTYPE html>\r\n<title>Page</title>\r\n<img src=\"b.png\">\r\n");
        QVERIFY(!list->isVisible());
        press(Qt::Key_F8, Qt::NoModifier);
        QVERIFY(list->isVisible());

        writeFile(path("style.css"), "p::before { content: \"<b>\"; }\r\n");
        QSignalSpy drawn(check(), &PageCheck::drawn);
        form1->openFromOutside(path("style.css"));
        QVERIFY(drawn.wait(10000));
        QVERIFY(!list->isVisible());
    }

    // Ctrl+. on a marked place offers its fixes; one changes the page as
    // one undo step, puts the caret after it, and the marks follow at once.
    void ctrlDotFixesTheProblemThere_data()
    {
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QByteArray>("at"); // the caret goes to its start
        QTest::addColumn<QString>("label");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<QByteArray>("beforeCaret"); // the text before the caret after the fix
        const QByteArray head = "<!DOCTYPE html>\r\n<title>T</title>\r\n";
        QTest::newRow("alt") << head + "<img src=\"a.png\">\r\n"
                             << QByteArray("<img") << "Dodadi alt=\"\"" << head + "<img src=\"a.png\" alt=\"\">\r\n"
                             << head + "<img src=\"a.png\" alt=\"\"";
        QTest::newRow("&amp;") << head + "<p>A&B</p>\r\n"
                               << QByteArray("&B") << "Napishi &amp;" << head + "<p>A&amp;B</p>\r\n"
                               << head + "<p>A&amp;";
        QTest::newRow("doctype") << QByteArray("<title>T</title>\r\n") << QByteArray("<title>")
                                 << "Dodadi <!DOCTYPE html>" << QByteArray("<!DOCTYPE html>\r\n<title>T</title>\r\n")
                                 << QByteArray("<!DOCTYPE html>\r\n");
        QTest::newRow("title") << QByteArray("<!DOCTYPE html>\r\n<head>\r\n</head>\r\n<p>x</p>\r\n")
                               << QByteArray("<head>") << "Dodadi <title></title>"
                               << QByteArray("<!DOCTYPE html>\r\n<head>\r\n<title></title>\r\n</head>\r\n<p>x</p>\r\n")
                               << QByteArray("<!DOCTYPE html>\r\n<head>\r\n<title>");
        QTest::newRow("lang") << "<!DOCTYPE html>\r\n<html>\r\n" + head.mid(17) + "<p>x</p>\r\n"
                              << QByteArray("<html>") << "Dodadi lang=\"mk\""
                              << "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n" + head.mid(17) + "<p>x</p>\r\n"
                              << QByteArray("<!DOCTYPE html>\r\n<html lang=\"mk\"");
        QTest::newRow("</br>") << head + "<p>a</br>b</p>\r\n"
                               << QByteArray("</br>") << "Napishi <br>" << head + "<p>a<br>b</p>\r\n"
                               << head + "<p>a<br>";
        QTest::newRow("never closed") << head + "<div>text\r\n</body>\r\n"
                                      << QByteArray("<div>") << "Dodadi </div>"
                                      << head + "<div>text</div>\r\n</body>\r\n"
                                      << head + "<div>text</div>";
        QTest::newRow("not matching, at the start tag")
            << head + "<div><span>x\r\n</div>\r\n"
            << QByteArray("<span>") << "Dodadi </span> pred </div>" << head + "<div><span>x</span>\r\n</div>\r\n"
            << head + "<div><span>x</span>";
        QTest::newRow("quote") << head + "<p><a href=\"x.html>link</a></p>\r\n"
                               << QByteArray("href") << "Zatvori go navodnikot"
                               << head + "<p><a href=\"x.html\">link</a></p>\r\n"
                               << head + "<p><a href=\"x.html\"";
        QTest::newRow("space") << head + "<p class=\"a\"id=\"b\">x</p>\r\n"
                               << QByteArray("id=") << "Stavi prazno mesto"
                               << head + "<p class=\"a\" id=\"b\">x</p>\r\n"
                               << head + "<p class=\"a\" ";
    }
    void ctrlDotFixesTheProblemThere()
    {
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, at);
        QFETCH(QString, label);
        QFETCH(QByteArray, after);
        QFETCH(QByteArray, beforeCaret);
        setPageAndWait(page);
        QCOMPARE(openFixes(find(re1, at)), QStringList({label}));
        chooseFirstFix();
        QCOMPARE(text(), after);
        QCOMPARE(text().left(caret(re1)), beforeCaret);
        // Checked again at once: the problem is gone.
        QVERIFY(!check()->messagesOnLine(send(re1, Sci::SCI_LINEFROMPOSITION, caret(re1))).contains(label));
        re1->undo();
        QCOMPARE(text(), page);
        // Where nothing is marked, nothing opens.
        QCOMPARE(openFixes(page.size()), QStringList());
    }

    // A picture named by its path on the disk, beside a saved page, is named from the page's folder.
    void aDiskPathBecomesRelative()
    {
        QVERIFY(QDir(dir->path()).mkpath("sliki"));
        writeFile(path("sliki/macka.jpg"), "x");
        const QByteArray picture = QFile::encodeName(path("sliki/macka.jpg"));
        const QByteArray page = "<!DOCTYPE html>\r\n<title>T</title>\r\n<img src=" + picture + " alt=\"\">\r\n";
        writeFile(path("page.html"), page);
        QSignalSpy drawn(check(), &PageCheck::drawn);
        form1->openFromOutside(path("page.html"));
        QVERIFY(drawn.wait(10000));
        QCOMPARE(check()->messagesAt(find(re1, picture)),
                 "Adresata " + QString::fromUtf8(picture) + " e pateka na diskot: na mrezhata nema da se vidi.");
        QCOMPARE(openFixes(find(re1, picture)), QStringList({"Napishi sliki/macka.jpg"}));
        chooseFirstFix();
        QCOMPARE(text(), QByteArray("<!DOCTYPE html>\r\n<title>T</title>\r\n<img src=sliki/macka.jpg alt=\"\">\r\n"));
    }

    // Letters typed into a Windows-1252 page went in as codes: the fix
    // declares UTF-8 and writes them as letters, and the page is UTF-8 now;
    // one undo brings back the codes and the encoding.
    void codesBecomeLettersInAUtf8Page()
    {
        auto* area = static_cast<EditorArea*>(re1);
        QCOMPARE(area->encoding(), quorvel::PageEncoding::Windows1252);
        const QByteArray head = "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<title>T</title>\r\n</head>\r\n<p>";
        // An opened page: its file's name must stay through the fix and its undo.
        writeFile(path("kodovi.html"), head);
        form1->openFromOutside(path("kodovi.html"));
        QCOMPARE(text(), head);
        send(re1, Sci::SCI_DOCUMENTEND);
        QSignalSpy drawn(check(), &PageCheck::drawn);
        typeText(re1, QStringLiteral("Здраво</p>"));
        const QByteArray coded = head + "&#1047;&#1076;&#1088;&#1072;&#1074;&#1086;</p>";
        QCOMPARE(text(), coded);
        QVERIFY(drawn.wait(10000));
        QCOMPARE(rows(), QStringList({"Red 6: Bukvite se zapishani kako kodovi: dodadi <meta charset=\"utf-8\">."}));
        QCOMPARE(openFixes(find(re1, "&#1047;")), QStringList({"Dodadi <meta charset=\"utf-8\">"}));
        chooseFirstFix();
        QCOMPARE(text(), QByteArray("<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<meta charset=\"utf-8\">\r\n"
                                    "<title>T</title>\r\n</head>\r\n<p>Здраво</p>"));
        QCOMPARE(area->encoding(), quorvel::PageEncoding::Utf8);
        QCOMPARE(rows(), QStringList({"Nema problemi."}));
        QVERIFY2(form1->pageFile().endsWith("/kodovi.html"), qPrintable(form1->pageFile()));
        re1->undo();
        QCOMPARE(text(), coded);
        QCOMPARE(area->encoding(), quorvel::PageEncoding::Windows1252);
        QVERIFY2(form1->pageFile().endsWith("/kodovi.html"), qPrintable(form1->pageFile()));
        re1->redo();
        QCOMPARE(area->encoding(), quorvel::PageEncoding::Utf8);
        QVERIFY2(form1->pageFile().endsWith("/kodovi.html"), qPrintable(form1->pageFile()));
    }

    // A fix that would take the page past the capacity is refused whole, with the capacity's message.
    void aFixThatCannotFitIsRefusedWhole()
    {
        QByteArray page = "<!DOCTYPE html>\r\n<title>T</title>\r\n<img src=\"a.png\">\r\n<p>";
        page += QByteArray(65535 - 4 - page.size(), 'x') + "</p>";
        QCOMPARE(page.size(), 65535);
        setPageAndWait(page);
        QCOMPARE(openFixes(find(re1, "<img")), QStringList({"Dodadi alt=\"\""}));
        uitest::SeenBox box;
        ModalScript script{uitest::pressInBox(QMessageBox::Ok, &box)};
        QTest::keyClick(form1->fixMenu()->menu(), Qt::Key_Return);
        QTRY_VERIFY(script.done());
        QCOMPARE(box.text, QStringLiteral("Zamenata ne sobira: stranicata mozhe da ima najmnogu 65535 znaci."));
        QCOMPARE(text(), page);
    }

    void theMarginNumbersTheLinesAndRe1StaysPut()
    {
        const QRect place = re1->geometry();
        QCOMPARE(place, QRect(0, 24, 1024, 678));
        QCOMPARE(send(re1, Sci::SCI_GETMARGINTYPEN, 0), long(Sci::SC_MARGIN_NUMBER));
        const auto width = [this] { return send(re1, Sci::SCI_GETMARGINWIDTHN, 0); };
        const auto needed = [this](const char* digits) {
            return re1->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_LINENUMBER), digits);
        };
        QVERIFY(width() >= needed("99"));
        const long twoDigits = width();
        QByteArray lines;
        for (int i = 1; i < 100; ++i)
            lines += "<br>\r\n";
        re1->setText(QString::fromUtf8(lines)); // 100 lines with the empty last one
        QVERIFY(width() >= needed("100"));
        QVERIFY(width() > twoDigits);
        send(re1, Sci::SCI_DOCUMENTEND);
        QTest::keyClick(re1, Qt::Key_Backspace); // back to 99
        QCOMPARE(width(), twoDigits);
        // A page that is opened is numbered too.
        lines.clear();
        for (int i = 0; i < 12000; ++i)
            lines += "<br>\r\n";
        writeFile(path("long.html"), lines);
        form1->openFromOutside(path("long.html"));
        QVERIFY(width() >= needed("12001"));
        QCOMPARE(re1->geometry(), place);
    }
};

QTEST_MAIN(TestPageCheck)
#include "tst_pagecheck.moc"
