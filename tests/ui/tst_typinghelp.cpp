// Help while typing in re1, driven by real keys: lists, end tags, pair renames, undo, the capacity, and
// CSS coloured in the lines shown.
#include "CssColours.h"
#include "uitest.h"

#include "core/document.h"

using namespace uitest;
using Sci = QsciScintillaBase;

class TypingHelpTest : public QObject, private PageFixture {
    Q_OBJECT

    // Loads page, the caret where '|' stands in it.
    void load(const QString& page)
    {
        const qsizetype at = page.indexOf(u'|');
        QString text = page;
        text.remove(at, 1);
        re1->SendScintilla(Sci::SCI_SETTEXT, text.toUtf8().constData());
        re1->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
        re1->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(text.left(at).toUtf8().size()));
    }
    // The page with '|' at the caret.
    QByteArray shown() const
    {
        QByteArray page = text();
        page.insert(caret(re1), '|');
        return page;
    }
    bool listShown() const { return re1->SendScintilla(Sci::SCI_AUTOCACTIVE) != 0; }

private slots:
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    void typing_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("list");
        // End tags added after a start tag's '>', the caret between.
        QTest::newRow("start tag") << "<body>|"
                                   << "<div>" << QByteArray("<body><div>|</div>") << false;
        QTest::newRow("in its case") << "|"
                                     << "<P>" << QByteArray("<P>|</P>") << false;
        QTest::newRow("void") << "<p>|"
                              << "<br>" << QByteArray("<p><br>|") << false;
        QTest::newRow("self-closing") << "<p>|"
                                      << "<div/>" << QByteArray("<p><div/>|") << false;
        QTest::newRow("end tag follows") << "|  </div>"
                                         << "<div>" << QByteArray("<div>|  </div>") << false;
        QTest::newRow("comment") << "<!-- |"
                                 << "<p>" << QByteArray("<!-- <p>|") << false;
        QTest::newRow("script") << "<script>var a = 1;|</script>"
                                << "<b>" << QByteArray("<script>var a = 1;<b>|</script>") << false;
        QTest::newRow("style") << "<style>p |</style>"
                               << "<b>" << QByteArray("<style>p <b>|</style>") << false;
        QTest::newRow("value") << "<a title=\"|\">"
                               << "<b>" << QByteArray("<a title=\"<b>|\">") << false;
        // '</' completed for the innermost element still open.
        QTest::newRow("slash") << "<div><p>x</p>|"
                               << "</" << QByteArray("<div><p>x</p></div>|") << false;
        QTest::newRow("implied") << "<ul><li>a<li>b|"
                                 << "</" << QByteArray("<ul><li>a<li>b</li>|") << false;
        QTest::newRow("slash in script") << "<script>s = '|</script>"
                                         << "</" << QByteArray("<script>s = '</|</script>") << false;
        // An end tag typed on by hand goes over what was added or completed, never in twice.
        QTest::newRow("typed by hand") << "|"
                                       << "<p>page</p>" << QByteArray("<p>page</p>|") << false;
        QTest::newRow("typed by hand, then on") << "<p>new</p>|"
                                                << "<b>more</b>x" << QByteArray("<p>new</p><b>more</b>x|") << false;
        QTest::newRow("typed on") << "<div>x|"
                                  << "</div>" << QByteArray("<div>x</div>|") << false;
        QTest::newRow("typed on, differing") << "<div>x|"
                                             << "</dx" << QByteArray("<div>x</div>dx|") << false;
        // Lists only where a tag can start, or inside one.
        QTest::newRow("tag list") << "<p>|"
                                  << "<d" << QByteArray("<p><d|") << true;
        QTest::newRow("prose") << "<p>|"
                               << "a < b" << QByteArray("<p>a < b|") << false;
        QTest::newRow("attribute list") << "|"
                                        << "<input " << QByteArray("<input |") << true;
        QTest::newRow("no match") << "|"
                                  << "<zq" << QByteArray("<zq|") << false;
        QTest::newRow("comment list") << "<!-- |"
                                      << "<d" << QByteArray("<!-- <d|") << false;
    }

    void typing()
    {
        QFETCH(QString, page);
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        QFETCH(bool, list);
        load(page);
        QTest::keyClicks(re1, typed);
        QCOMPARE(shown(), expected);
        QCOMPARE(listShown(), list);
    }

    void takingFromTheLists_data()
    {
        QTest::addColumn<QString>("keys"); // '\n' is Enter, '\t' Tab, '\x1b' Escape, ' ' after Ctrl a Ctrl+Space
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("tag name, Tab") << "<tab\t>" << QByteArray("<table>|</table>");
        QTest::newRow("capitals") << "<TAB\t>" << QByteArray("<TABLE>|</TABLE>");
        QTest::newRow("attribute and value") << "<input ty\nch\n" << QByteArray("<input type=\"checkbox|\"");
        QTest::newRow("boolean attribute") << "<input che\n" << QByteArray("<input checked|");
        QTest::newRow("free value") << "<input na\n" << QByteArray("<input name=\"|\"");
        QTest::newRow("Escape") << "<di\x1b\n" << QByteArray("<di\r\n|");
        QTest::newRow("other keys typed") << "<di=" << QByteArray("<di=|");
    }

    void takingFromTheLists()
    {
        QFETCH(QString, keys);
        QFETCH(QByteArray, expected);
        load("|");
        for (const QChar key : keys) {
            if (key == u'\n')
                QTest::keyClick(re1, Qt::Key_Return);
            else if (key == u'\t')
                QTest::keyClick(re1, Qt::Key_Tab);
            else if (key == u'\x1b')
                QTest::keyClick(re1, Qt::Key_Escape);
            else
                QTest::keyClicks(re1, QString(key));
        }
        QCOMPARE(shown(), expected);
    }

    void valuesOpenAfterTheirAttribute()
    {
        load("|");
        QTest::keyClicks(re1, "<input ty");
        QTest::keyClick(re1, Qt::Key_Return);
        QTRY_VERIFY(listShown());
        QTest::keyClick(re1, Qt::Key_Return);
        QCOMPARE(shown(), QByteArray("<input type=\"button|\""));
    }

    void theListClosesWhenTheCaretLeaves()
    {
        load("<p>x</p>\r\n|");
        QTest::keyClicks(re1, "<d");
        QVERIFY(listShown());
        re1->SendScintilla(Sci::SCI_GOTOPOS, 0UL);
        QTest::keyClick(re1, Qt::Key_Return);
        QVERIFY(!listShown());
        QCOMPARE(shown(), QByteArray("\r\n|<p>x</p>\r\n<d"));
    }

    void ctrlSpaceOpensTheList()
    {
        load("<p>|");
        QTest::keyClick(re1, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(!listShown()); // in text
        QTest::keyClicks(re1, "<");
        QVERIFY(!listShown());
        QTest::keyClick(re1, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(listShown());
        QCOMPARE(shown(), QByteArray("<p><|"));
        QTest::keyClick(re1, Qt::Key_Return);
        QCOMPARE(shown(), QByteArray("<p><a|"));
    }

    void oneUndoTakesBackEachInsertion()
    {
        load("<p>|");
        QTest::keyClicks(re1, "<div>");
        QCOMPARE(shown(), QByteArray("<p><div>|</div>"));
        press(Qt::Key_Z);
        QCOMPARE(text(), QByteArray("<p><div>"));
        load("<div>x|");
        QTest::keyClicks(re1, "</");
        press(Qt::Key_Z);
        QCOMPARE(text(), QByteArray("<div>x</"));
    }

    void renamingAPair_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("typed"); // '\b' is Backspace
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("start tag") << "<div|>x</div>"
                                   << "s" << QByteArray("<divs|>x</divs>");
        QTest::newRow("end tag") << "<p>x</p|>"
                                 << "re" << QByteArray("<pre>x</pre|>");
        QTest::newRow("backspace") << "<div>a<div>b</div>c</div|>"
                                   << "\b\b" << QByteArray("<d>a<div>b</div>c</d|>");
        QTest::newRow("no partner") << "<li|>a<li>b</li>"
                                    << "x" << QByteArray("<lix|>a<li>b</li>");
        QTest::newRow("in a comment") << "<!-- <b|> --></b>"
                                      << "r" << QByteArray("<!-- <br|> --></b>");
    }

    void renamingAPair()
    {
        QFETCH(QString, page);
        QFETCH(QString, typed);
        QFETCH(QByteArray, expected);
        load(page);
        const QByteArray before = text();
        for (const QChar key : typed) {
            if (key == u'\b')
                QTest::keyClick(re1, Qt::Key_Backspace);
            else
                QTest::keyClicks(re1, QString(key));
        }
        QCOMPARE(shown(), expected);
        // Each key, with the partner's change, is one undo step.
        for (qsizetype n = 0; n < typed.size(); ++n)
            press(Qt::Key_Z);
        QCOMPARE(text(), before);
    }

    void insertionsThatCannotFitAreRefusedWhole()
    {
        // Room for the three characters typed, not for the end tag after them.
        QByteArray filler = QByteArray("<p>A line of the page.</p>\r\n").repeated(1500);
        filler += QByteArray(static_cast<qsizetype>(quorvel::kCapacity) - 3 - filler.size(), 'x');
        load(QString::fromLatin1(filler) + "|");
        QTest::keyClicks(re1, "<b>");
        QCOMPARE(text(), filler + "<b>");
        load(QString::fromLatin1(filler.left(filler.size() - 7)) + "<b|></b>");
        QTest::keyClicks(re1, "ig"); // the first key fits with its partner's, the second does not
        QCOMPARE(text(), filler.left(filler.size() - 7) + "<bi></bi>");
    }

    void cssIsColouredWhereItStands()
    {
        load("<style>\r\nbody { margin: 12px !important; } /* c */\r\na { font: \"x\" }\r\n</style>\r\n"
             "<p style=\"color: red\">body { margin: 1px }</p>|");
        re1->viewport()->grab();
        QApplication::processEvents();
        const QByteArray page = text();
        const auto partAt = [&](const char* word, int nth = 0) {
            qsizetype at = -1;
            for (int n = 0; n <= nth; ++n)
                at = page.indexOf(word, at + 1);
            for (int part = 0; part < CssColours::kParts; ++part) {
                const auto indicator = static_cast<unsigned long>(
                    re1->findChild<CssColours*>()->indicator(static_cast<quorvel::CssPart>(part)));
                if (re1->SendScintilla(Sci::SCI_INDICATORVALUEAT, indicator, static_cast<long>(at)) != 0)
                    return part;
            }
            return -1;
        };
        using P = quorvel::CssPart;
        QCOMPARE(partAt("body"), int(P::Selector));
        QCOMPARE(partAt("margin"), int(P::Property));
        QCOMPARE(partAt("12px"), int(P::Number));
        QCOMPARE(partAt("!important"), int(P::Important));
        QCOMPARE(partAt("/* c */"), int(P::Comment));
        QCOMPARE(partAt("\"x\""), int(P::String));
        QCOMPARE(partAt("color"), int(P::Property));
        QCOMPARE(partAt("red"), int(P::Value));
        QCOMPARE(partAt("style"), -1);   // the tag's name is the lexer's
        QCOMPARE(partAt("body", 1), -1); // text in a paragraph is no CSS
        QCOMPARE(partAt("margin", 1), -1);
        // A style element ended above the lines shown leaves them plain.
        re1->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 3L);
        re1->viewport()->grab();
        QCOMPARE(partAt("body", 1), -1);
    }
};

QTEST_MAIN(TypingHelpTest)
#include "tst_typinghelp.moc"
