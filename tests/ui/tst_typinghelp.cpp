// Help while typing in re1, driven by real keys: lists, end tags, pair renames, undo, the capacity, and
// CSS coloured in the lines shown.
#include "aids/CssColours.h"
#include "uitest.h"

#include "core/document.h"

#include <QClipboard>

using namespace uitest;
using Sci = QsciScintillaBase;

// Drives the editor re1 through key events and compares the page and caret, written as text with
// '|' at the caret, with what each row expects. A test loads a page, types, then reads the result
// back through shown() or text(). Most tests are table-driven: a _data slot fills the rows and the
// slot of the same name runs once for each. The rest cover what a row can't hold, such as
// scrolling, the capacity or the moment a list opens.
class TypingHelpTest : public QObject, private PageFixture {
    Q_OBJECT

    // Loads page, the caret where '|' stands in it.
    void load(const QString& page)
    {
        // The first '|' is taken as the caret, so a page must hold one and can't have another '|'
        // in its text before it.
        const qsizetype at = page.indexOf(u'|');
        QString text = page;
        text.remove(at, 1);
        re1->SendScintilla(Sci::SCI_SETTEXT, text.toUtf8().constData());
        // With the undo history emptied, Ctrl+Z in a test can take back what was typed but never
        // the loading of the page itself.
        re1->SendScintilla(Sci::SCI_EMPTYUNDOBUFFER);
        // Scintilla counts positions in UTF-8 bytes while indexOf counts UTF-16 units, so the text
        // left of the caret is converted before it is measured. A Cyrillic letter before the caret
        // counts as 2 here, not 1.
        re1->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(text.left(at).toUtf8().size()));
    }
    // The page with '|' at the caret.
    QByteArray shown() const
    {
        // The caret is put into the UTF-8 bytes, not into a QString, since re1's positions are
        // byte offsets.
        QByteArray page = text();
        page.insert(caret(re1), '|');
        return page;
    }
    // Reads Scintilla's own autocompletion state, so the popup need not be found among the
    // widgets.
    bool listShown() const { return re1->SendScintilla(Sci::SCI_AUTOCACTIVE) != 0; }

    // Types keys one by one as a user does, the event loop running between them. '\n' is Enter, '\t' Tab,
    // '\b' Backspace, '\x7f' Delete, '\x02' Down, '\x03' Shift+Right, '\x16' Ctrl+V, '\x1a' Ctrl+Z, '\x19'
    // Ctrl+Y; anything else is typed as it is.
    void typeKeys(const QString& keys)
    {
        // Control characters stand for the keys that have no text, which lets one string hold a
        // whole session in the order typed. A new code needs a case here; without one it falls to
        // the default and is sent as a character.
        for (const QChar key : keys) {
            switch (key.unicode()) {
            case u'\n': QTest::keyClick(re1, Qt::Key_Return); break;
            case u'\t': QTest::keyClick(re1, Qt::Key_Tab); break;
            case u'\b': QTest::keyClick(re1, Qt::Key_Backspace); break;
            case 0x7f: QTest::keyClick(re1, Qt::Key_Delete); break;
            case 0x02: QTest::keyClick(re1, Qt::Key_Down); break;
            case 0x16: QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier); break;
            case 0x1a: press(Qt::Key_Z); break;
            case 0x19: press(Qt::Key_Y); break;
            case 0x03: QTest::keyClick(re1, Qt::Key_Right, Qt::ShiftModifier); break;
            default: QTest::keyClicks(re1, QString(key)); break;
            }
            // Work that the key left queued is done before the next key comes, as it would be
            // between a person's keystrokes. A list opened late is therefore up when the following
            // Tab arrives.
            QApplication::processEvents();
        }
    }

private slots:
    // Qt Test calls init and cleanup around each data row as well as each plain test, so every row
    // starts in a new window and leaves no text, list or undo history to the next. The clipboard
    // isn't part of that.
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    void typing_data()
    {
        // QFETCH finds a column by its name and checks its type, so these four have to agree with
        // the fetches in typing().
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("expected");
        QTest::addColumn<bool>("list");
        // End tags added after a start tag's '>', the caret between.
        QTest::newRow("start tag") << "<body>|"
                                   << "<div>" << QByteArray("<body><div>|</div>") << false;
        // The end tag repeats the name as it was typed, not in lower case: <P> gives </P>.
        QTest::newRow("in its case") << "|"
                                     << "<P>" << QByteArray("<P>|</P>") << false;
        // br is a void element and can have no content, so there is nothing to close.
        QTest::newRow("void") << "<p>|"
                              << "<br>" << QByteArray("<p><br>|") << false;
        QTest::newRow("self-closing") << "<p>|"
                                      << "<div/>" << QByteArray("<p><div/>|") << false;
        // An end tag that already follows, even after spaces, serves as the partner of the one
        // typed. Adding another would leave <div></div>  </div>.
        QTest::newRow("end tag follows") << "|  </div>"
                                         << "<div>" << QByteArray("<div>|  </div>") << false;
        // In this row and the next three the typed tag is comment text, script, CSS or an
        // attribute's value, not markup, so its '>' must add nothing.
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
                               << "</" << QByteArray("<div><p>x</p></|div>") << false;
        // The second <li> ends the first without an end tag, so one li is open inside the ul, and
        // it is the innermost. The completion is "li>", not "ul>".
        QTest::newRow("implied") << "<ul><li>a<li>b|"
                                 << "</" << QByteArray("<ul><li>a<li>b</|li>") << false;
        // <li> closes the open paragraph, and </li> then closes the item. What is left open is the
        // ol, so a completion of "p>" here would be wrong.
        QTest::newRow("an item ends a paragraph")
            << "<ol><p>Vovedno|"
            << "<li>Edno</li></" << QByteArray("<ol><p>Vovedno<li>Edno</li></|ol>") << false;
        // An apostrophe opens a string in the script, and '</' inside it starts no end tag of the
        // page, so it stays as typed.
        QTest::newRow("slash in script") << "<script>s = '|</script>"
                                         << "</" << QByteArray("<script>s = '</|</script>") << false;
        // An end tag typed on by hand goes over what was added or completed, never in twice.
        QTest::newRow("typed by hand") << "|"
                                       << "<p>page</p>" << QByteArray("<p>page</p>|") << false;
        // The page already ends in a closed paragraph. The b typed after it gets its own end tag,
        // which the typed </b> goes over, and the x lands behind it.
        QTest::newRow("typed by hand, then on") << "<p>new</p>|"
                                                << "<b>more</b>x" << QByteArray("<p>new</p><b>more</b>x|") << false;
        // '</' brings "div>" with the caret before it; the typed d, i, v and '>' then step over it
        // one by one, leaving the caret at the end.
        QTest::newRow("typed on") << "<div>x|"
                                  << "</div>" << QByteArray("<div>x</div>|") << false;
        // '</' brings "div>". The d goes over its d, but x is not the i that comes next, so the
        // remaining "iv>" is dropped and the typed text stands.
        QTest::newRow("typed on, differing") << "<div>x|"
                                             << "</dx" << QByteArray("<div>x</dx|") << false;
        // Lists only where a tag can start, or inside one.
        QTest::newRow("tag list") << "<p>|"
                                  << "<d" << QByteArray("<p><d|") << true;
        // A '<' with a space after it starts no tag, so the b that follows is prose and opens no
        // list.
        QTest::newRow("prose") << "<p>|"
                               << "a < b" << QByteArray("<p>a < b|") << false;
        // The space ends the tag's name and closes its list. The attribute list waits for a first
        // letter, as the t in the next row gives it.
        QTest::newRow("no list on a space") << "|"
                                            << "<input " << QByteArray("<input |") << false;
        QTest::newRow("attribute list") << "|"
                                        << "<input t" << QByteArray("<input t|") << true;
        // No tag name begins with zq, and an empty list must not stay open where it could catch
        // the next key.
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
        // typeKeys isn't used here, so this test runs no event loop between the keys: the end tags
        // and the list have to be there as soon as the key itself has been handled.
        QTest::keyClicks(re1, typed);
        QCOMPARE(shown(), expected);
        QCOMPARE(listShown(), list);
    }

    void takingFromTheLists_data()
    {
        QTest::addColumn<QString>("keys"); // '\n' is Enter, '\t' Tab, '\x1b' Escape, '\x02' Down
        QTest::addColumn<QByteArray>("expected");
        // Tab completes the name to table, and the '>' typed after it adds the end tag just as if
        // the name had been typed in full.
        QTest::newRow("tag name, Tab") << "<tab\t>" << QByteArray("<table>|</table>");
        QTest::newRow("capitals") << "<TAB\t>" << QByteArray("<TABLE>|</TABLE>");
        // The first Tab turns ty into type="" with the caret between the quotes; ch then picks
        // checkbox from the values. The caret ends before the closing quote, which is already
        // there.
        QTest::newRow("attribute and value") << "<input ty\tch\t" << QByteArray("<input type=\"checkbox|\"");
        // checked takes no value, so neither '=' nor quotes come with it, unlike name in the next
        // row.
        QTest::newRow("boolean attribute") << "<input che\t" << QByteArray("<input checked|");
        QTest::newRow("free value") << "<input na\t" << QByteArray("<input name=\"|\"");
        // Down moves the choice from the first item to the second, tbody. Having moved in the list
        // is what makes Enter take an item; in the next row Enter without it breaks the line.
        QTest::newRow("Enter once chosen") << "<t\x02\n" << QByteArray("<tbody|");
        QTest::newRow("Enter not chosen") << "<tab\n" << QByteArray("<tab\r\n|");
        // Escape closes the list, so the Enter after it goes to the page and di stays as typed.
        QTest::newRow("Escape") << "<di\x1b\n" << QByteArray("<di\r\n|");
        // '=' neither takes the item nor is lost: it goes into the page.
        QTest::newRow("other keys typed") << "<di=" << QByteArray("<di=|");
    }

    void takingFromTheLists()
    {
        QFETCH(QString, keys);
        QFETCH(QByteArray, expected);
        load("|");
        // Keys are mapped here and not by typeKeys because these rows need Escape, which typeKeys
        // has no code for.
        for (const QChar key : keys) {
            if (key == u'\n')
                QTest::keyClick(re1, Qt::Key_Return);
            else if (key == u'\t')
                QTest::keyClick(re1, Qt::Key_Tab);
            else if (key == u'\x1b')
                QTest::keyClick(re1, Qt::Key_Escape);
            else if (key == u'\x02')
                QTest::keyClick(re1, Qt::Key_Down);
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
        QCOMPARE(shown(), QByteArray("<input ty\r\n|")); // nothing chosen: a line break
        load("|");
        QTest::keyClicks(re1, "<input ty");
        QTest::keyClick(re1, Qt::Key_Tab);
        // The list of values may open after the Tab has been handled, so this polls with the event
        // loop running. A plain QVERIFY could look too early.
        QTRY_VERIFY(listShown());
        QTest::keyClick(re1, Qt::Key_Tab);
        // The second Tab, with no letter typed, takes the first value in the list, button.
        QCOMPARE(shown(), QByteArray("<input type=\"button|\""));
    }

    void theListClosesWhenTheCaretLeaves()
    {
        load("<p>x</p>\r\n|");
        QTest::keyClicks(re1, "<d");
        QVERIFY(listShown());
        // Moves the caret by message, not by key, so that the list has to notice the move itself.
        // Were it still open, the Enter below could act on the list or on the wrong place.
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
        // A bare '<' opens no list, since it may be prose. Ctrl+Space is how the user asks for one
        // there, and it must type no space, as the next comparison shows.
        QVERIFY(!listShown());
        QTest::keyClick(re1, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(listShown());
        QCOMPARE(shown(), QByteArray("<p><|"));
        // With no letters to narrow the list, Tab takes its first name, a.
        QTest::keyClick(re1, Qt::Key_Tab);
        QCOMPARE(shown(), QByteArray("<p><a|"));
    }

    void oneUndoTakesBackEachInsertion()
    {
        load("<p>|");
        QTest::keyClicks(re1, "<div>");
        QCOMPARE(shown(), QByteArray("<p><div>|</div>"));
        // The added end tag is an undo step apart from the typing, so a user who didn't want it
        // loses nothing of what was typed. After one Ctrl+Z the start tag still stands, its '>'
        // included.
        press(Qt::Key_Z);
        QCOMPARE(text(), QByteArray("<p><div>"));
        load("<div>x|");
        QTest::keyClicks(re1, "</");
        // Likewise for a completion: "div>" goes and the '</' that brought it stays.
        press(Qt::Key_Z);
        QCOMPARE(text(), QByteArray("<div>x</"));
    }

    // A learner types a page key by key, Enter at each line's end: the page comes out as typed. Where a row
    // gives what to expect, the keys do more than type (a list's item taken, a rename, an undo), and '|'
    // in it is the caret.
    void typingByHand_data()
    {
        QTest::addColumn<QString>("page");        // before the keys, '|' at the caret
        // A hex escape in a C++ literal takes in every hex digit after it, so the character after
        // one has to be something else: "\x7fp" works, while "\x7fa" would be read as a single
        // character.
        QTest::addColumn<QString>("keys");        // as typeKeys reads them
        // A row with this left empty has to start from an empty page, because the keys alone are
        // then compared with the whole text, and it can use no key code but '\n'.
        QTest::addColumn<QByteArray>("expected"); // empty: the keys' text, each Enter a CR LF
        QTest::addColumn<QString>("clipboard");
        const QByteArray asTyped;
        // An end tag typed in full goes over the one the '>' added, however it is reached.
        QTest::newRow("end tag typed over") << "|"
                                            << "<p>Hello</p>\n"
                                            << asTyped << QString();
        // Each <li> is left unclosed, and '</' at the end completes "li>" for the last one. The
        // typed "ul>" must replace that, and no </li> added on the way may be left in the page.
        QTest::newRow("another end tag than </ brings") << "|"
                                                        << "<ul>\n<li>One\n<li>Two\n</ul>\n"
                                                        << asTyped << QString();
        QTest::newRow("no end tag twice, list") << "|"
                                                << "<ul>\n<li>A</li>\n</ul>" << asTyped << QString();
        QTest::newRow("no end tag twice, div") << "|"
                                               << "<div>\n<p>A</p>\n</div>" << asTyped << QString();
        // A closing quote and '>' that the help put there are typed over.
        QTest::newRow("quote typed over")
            << "|"
            << "<a hr\tindex.html\">Pochetna</a>" << QByteArray("<a href=\"index.html\">Pochetna</a>|") << QString();
        QTest::newRow("value's quote typed over")
            << "|"
            << "<input ty\ttex\t\"" << QByteArray("<input type=\"text\"|") << QString();
        // hr has a match in the list, but nothing was chosen with the arrows, so Enter must break
        // the line and not complete href.
        QTest::newRow("Enter in a list breaks the line") << "|"
                                                         << "<a hr\nindex.html\">Pochetna</a>" << asTyped << QString();
        QTest::newRow("no list on a bare space") << "|"
                                                 << "<img src=\"a.jpg\" \nalt=\"\">\n"
                                                 << asTyped << QString();
        QTest::newRow("Enter after a tag name in prose") << "|"
                                                         << "x<b\ny" << asTyped << QString();
        // Renaming follows any change to the name.
        QTest::newRow("name erased and typed again") << "<p|>Naslov</p>"
                                                     << "\bh2" << QByteArray("<h2|>Naslov</h2>") << QString();
        QTest::newRow("start tag's name replaced")
            << "<div| class=\"a\">x</div>"
            << "\b\b\bsection" << QByteArray("<section| class=\"a\">x</section>") << QString();
        QTest::newRow("end tag's name replaced")
            << "<div class=\"a\">x</div|>"
            << "\b\b\bspan" << QByteArray("<span class=\"a\">x</span|>") << QString();
        // Three Shift+Right select div, and the n replaces all of it in a single change. The end
        // tag has to follow a replacement as well as single letters put in or taken out.
        QTest::newRow("selection typed over") << "<|div>x</div>"
                                              << "\x03\x03\x03nav" << QByteArray("<nav|>x</nav>") << QString();
        QTest::newRow("Delete") << "<|div>x</div>"
                                << "\x03\x03\x03\x7fp" << QByteArray("<p|>x</p>") << QString();
        // The clipboard's text arrives in one piece, not letter by letter, and the end tag takes
        // it over whole.
        QTest::newRow("paste") << "<|div>x</div>"
                               << "\x03\x03\x03\x16" << QByteArray("<section|>x</section>")
                               << QStringLiteral("section");
        // <style> as <script>; each one's own end tag typed by hand is not doubled.
        QTest::newRow("style") << "|"
                               << "<style>\np { color: red }\n</style>\n"
                               << asTyped << QString();
        QTest::newRow("style's end tag added") << "|"
                                               << "<style>" << QByteArray("<style>|</style>") << QString();
        QTest::newRow("script") << "|"
                                << "<script>\nvar a = 1;\n</script>\n"
                                << asTyped << QString();
        // A '<' or '>' in a quoted value changes nothing.
        QTest::newRow("'<' in a value") << "|"
                                        << "<p title=\"a < c\">" << QByteArray("<p title=\"a < c\">|</p>") << QString();
        QTest::newRow("'>' in a value") << "|"
                                        << "<p title=\"a > c\">" << QByteArray("<p title=\"a > c\">|</p>") << QString();
        QTest::newRow("values with '<' typed") << "|"
                                               << "<p title=\"a < c\">x</p>\n"
                                               << asTyped << QString();
        // Undo and redo put the caret where the typing was.
        QTest::newRow("redo of an end tag") << "|"
                                            << "<p>\x1a\x19" << QByteArray("<p>|</p>") << QString();
        // The '>' had already added </div>, so '</' is typed in front of it. The completion makes
        // <div>x</div> of the two, and that is one step: undoing it brings the earlier </div> back
        // whole, behind the typed '</'.
        QTest::newRow("undo of a completion") << "|"
                                              << "<div>x</\x1a" << QByteArray("<div>x</|</div>") << QString();
        QTest::newRow("redo of a completion") << "|"
                                              << "<div>x</\x1a\x19" << QByteArray("<div>x</|div>") << QString();
        // Whole pages.
        QTest::newRow("a whole page") << "|"
                                      << "<!DOCTYPE html>\n"
                                         "<html lang=\"mk\">\n"
                                         "<head>\n"
                                         "<meta charset=\"utf-8\">\n"
                                         "<title>Moja prva stranica</title>\n"
                                         "<style>\n"
                                         "body { font-family: sans-serif; }\n"
                                         "h1 > span { color: #336; }\n"
                                         "</style>\n"
                                         "</head>\n"
                                         "<body>\n"
                                         "<h1>Dobredojdovte <span>na mojata stranica</span></h1>\n"
                                         "<p>Ova e <b>prviot</b> pasus, so <i>nekolku</i> zborovi.</p>\n"
                                         "<p>Vtoriot ima <a href=\"za-mene.html\">vrska</a> do druga stranica.</p>\n"
                                         "<ul>\n"
                                         "<li>Prvo</li>\n"
                                         "<li>Vtoro</li>\n"
                                         "<li>Treto</li>\n"
                                         "</ul>\n"
                                         "<ol>\n"
                                         "<li><a href=\"#prvo\">Prvo</a></li>\n"
                                         "<li>Vtoro</li>\n"
                                         "</ol>\n"
                                         "<div class=\"kutija\">\n"
                                         "<h2>Naslov</h2>\n"
                                         "<p>Tekst vo kutijata.<br>\n"
                                         "Nov red.</p>\n"
                                         "<img src=\"slika.jpg\" alt=\"Slika\">\n"
                                         "</div>\n"
                                         "<table>\n"
                                         "<tr><th>Ime</th><th>Vozrast</th></tr>\n"
                                         "<tr><td>Ana</td><td>12</td></tr>\n"
                                         "</table>\n"
                                         "<form action=\"prati.php\" method=\"post\">\n"
                                         "<input type=\"text\" name=\"ime\">\n"
                                         "<button type=\"submit\">Prati</button>\n"
                                         "</form>\n"
                                         "<footer><p>&copy; 2026</p></footer>\n"
                                         "</body>\n"
                                         "</html>\n"
                                      << asTyped << QString();
        QTest::newRow("a page in capitals") << "|"
                                            << "<HTML>\n<HEAD>\n<TITLE>Stranica</TITLE>\n</HEAD>\n"
                                               "<BODY BGCOLOR=\"white\">\n<H1>NASLOV</H1>\n"
                                               "<P>Pasus so <B>zbor</B>.</P>\n<UL>\n<LI>Eden\n<LI>Dva\n</UL>\n"
                                               "</BODY>\n</HTML>\n"
                                            << asTyped << QString();
        // Rows and cells are ended by what follows them. At </table> the innermost open element is
        // a td, so "td>" is offered: the typed t matches, the a does not, and the typed name wins.
        QTest::newRow("a table without </td>") << "|"
                                               << "<table>\n<tr><td>Ana<td>12\n<tr><td>Bojan<td>13\n</table>\n"
                                               << asTyped << QString();
        // Neither 'a < b' nor the </div> in the string is markup inside a script, so nothing may
        // be completed there. The real </script> still has to go over the added one.
        QTest::newRow("a script") << "|"
                                  << "<body>\n<script>\nif (a < b) {\n  document.write(\"</div>\");\n}\n"
                                     "</script>\n</body>\n"
                                  << asTyped << QString();
        // Elements closed by '/>' get no end tag, and linearGradient has to keep its capital in
        // the end tag too.
        QTest::newRow("an SVG drawing") << "|"
                                        << "<svg width=\"120\" height=\"120\" viewBox=\"0 0 120 120\">\n"
                                           "<circle cx=\"60\" cy=\"60\" r=\"50\" fill=\"yellow\"/>\n"
                                           "<rect x=\"10\" y=\"10\" width=\"30\" height=\"30\"></rect>\n"
                                           "<g stroke=\"black\">\n"
                                           "<path d=\"M 10 10 L 110 110\"/>\n"
                                           "<linearGradient id=\"g1\"></linearGradient>\n"
                                           "</g>\n"
                                           "</svg>\n"
                                        << asTyped << QString();
    }

    void typingByHand()
    {
        QFETCH(QString, page);
        QFETCH(QString, keys);
        QFETCH(QByteArray, expected);
        QFETCH(QString, clipboard);
        // The clipboard belongs to the system, so it is touched only by a row that pastes.
        if (!clipboard.isEmpty())
            QApplication::clipboard()->setText(clipboard);
        load(page);
        typeKeys(keys);
        // Here text() is compared and not shown(), so these rows check the page but not the caret.
        // Enter puts in CR LF, hence the replacement.
        if (expected.isEmpty()) {
            expected = keys.toUtf8();
            expected.replace("\n", "\r\n");
            QCOMPARE(text(), expected);
        } else {
            QCOMPARE(shown(), expected);
        }
    }

    // Inside <svg> and <math> their own names are offered, in their own case; HTML's again in <foreignObject>.
    void listsInSvgAndMathMl_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("offered");
        QTest::addColumn<QStringList>("notOffered");
        // These names must be absent because of where the caret is, not because of the letters
        // typed: in each row here they fit those letters as well as the offered ones do.
        QTest::newRow("roots") << "<p>|"
                               << "<" << QStringList{"svg", "math", "p"} << QStringList{"circle"};
        QTest::newRow("svg attributes") << "|"
                                        << "<svg v" << QStringList{"viewBox", "visibility"} << QStringList{"value"};
        QTest::newRow("svg root's own") << "|"
                                        << "<svg x" << QStringList{"xmlns"} << QStringList{};
        QTest::newRow("svg elements") << "<svg>\r\n|"
                                      << "<c" << QStringList{"circle", "clipPath"}
                                      << QStringList{"canvas", "caption", "cite"};
        // lineargradient differs from the offered name in case alone, so this row fails if SVG's
        // names are put in lower case as HTML's are.
        QTest::newRow("svg's own case") << "<svg><defs>|"
                                        << "<l" << QStringList{"line", "linearGradient"}
                                        << QStringList{"lineargradient", "label"};
        // The svg element is closed before the caret, so what counts is the elements still open
        // there, not whether the page has an svg somewhere.
        QTest::newRow("after a closed svg") << "<svg><circle/></svg>|"
                                            << "<c" << QStringList{"canvas"} << QStringList{"circle"};
        QTest::newRow("foreignObject") << "<svg><foreignObject>|"
                                       << "<c" << QStringList{"canvas"} << QStringList{"circle"};
        QTest::newRow("svg element's attributes") << "<svg>|"
                                                  << "<circle c" << QStringList{"cx", "class"} << QStringList{"cite"};
        QTest::newRow("mathml") << "<math>|"
                                << "<m" << QStringList{"mfrac", "mi", "msqrt"} << QStringList{"main", "menu"};
        QTest::newRow("mathml attributes") << "<math>|"
                                           << "<mo s" << QStringList{"stretchy", "style"} << QStringList{"src"};
    }

    void listsInSvgAndMathMl()
    {
        QFETCH(QString, page);
        QFETCH(QString, keys);
        QFETCH(QStringList, offered);
        QFETCH(QStringList, notOffered);
        load(page);
        typeKeys(keys);
        // '<' alone opens no list, so the row that ends in it asks with Ctrl+Space. In the others
        // the last letter typed has opened it.
        if (keys.endsWith(u'<'))
            QTest::keyClick(re1, Qt::Key_Space, Qt::ControlModifier);
        QVERIFY(listShown());
        // Whether the list holds an item: the list moves to the first that begins with it, in any case.
        const auto holds = [&](const QString& item) {
            re1->SendScintilla(Sci::SCI_AUTOCSELECT, 0UL, item.toUtf8().constData());
            // The buffer starts as zeros, so it reads as an empty string if nothing is written
            // into it. An item's name has to fit in the 256 bytes with its final zero.
            QByteArray chosen(256, '\0');
            re1->SendScintilla(Sci::SCI_AUTOCGETCURRENTTEXT, 0UL, chosen.data());
            // The move ignores case and accepts a longer name, so the text is compared in full:
            // with linearGradient chosen, lineargradient is not held.
            return QByteArray(chosen.constData()) == item.toUtf8();
        };
        for (const QString& item : offered)
            QVERIFY2(holds(item), qPrintable(item));
        for (const QString& item : notOffered)
            QVERIFY2(!holds(item), qPrintable(item));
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
        // The end tag's partner is the outer div, not the nearest one before it. Two Backspaces
        // make d of both, and the pair inside stays div.
        QTest::newRow("backspace") << "<div>a<div>b</div>c</div|>"
                                   << "\b\b" << QByteArray("<d>a<div>b</div>c</d|>");
        // The second <li> ends the first, so </li> belongs to the second. The first has no end tag
        // to rename and changes alone.
        QTest::newRow("no partner") << "<li|>a<li>b</li>"
                                    << "x" << QByteArray("<lix|>a<li>b</li>");
        // The <b> is comment text, so the </b> after the comment is not its partner.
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
        // load() emptied the undo history, so as many undos as keys must lead back to exactly this
        // text.
        QCOMPARE(text(), before);
    }

    void insertionsThatCannotFitAreRefusedWhole()
    {
        // Room for the three characters typed, not for the end tag after them.
        QByteArray filler = QByteArray("<p>A line of the page.</p>\r\n").repeated(1500);
        // The repeated line is 28 bytes, 42,000 in all, so kCapacity has to be larger than that.
        // The x's fill the page up to 3 bytes short of it; all of it is ASCII, one byte a
        // character.
        filler += QByteArray(static_cast<qsizetype>(quorvel::kCapacity) - 3 - filler.size(), 'x');
        load(QString::fromLatin1(filler) + "|");
        QTest::keyClicks(re1, "<b>");
        // "<b>" takes the last 3 bytes. The 4 of "</b>" don't fit, and no part of them may be put
        // in.
        QCOMPARE(text(), filler + "<b>");
        // Seven x's make way for the seven bytes of <b></b>, so the page is again 3 bytes short of
        // full. The i goes into both tags and leaves 1 byte; the g would need 2. It would fit in
        // the start tag alone, but that would break the pair, so the key is refused altogether.
        load(QString::fromLatin1(filler.left(filler.size() - 7)) + "<b|></b>");
        QTest::keyClicks(re1, "ig"); // the first key fits with its partner's, the second does not
        QCOMPARE(text(), filler.left(filler.size() - 7) + "<bi></bi>");
    }

    void cssIsColouredWhereItStands()
    {
        load("<style>\r\nbody { margin: 12px !important; } /* c */\r\na { font: \"x\" }\r\n</style>\r\n"
             "<p style=\"color: red\">body { margin: 1px }</p>|");
        // Grabbing the viewport makes it paint at once, and the colours are put on the lines that
        // are shown, so this has to come before any indicator is read.
        re1->viewport()->grab();
        QApplication::processEvents();
        const QByteArray page = text();
        // Gives the part whose indicator covers the first byte of the word's occurrence nth,
        // counted from 0, or -1 if none does. The word must occur that often, since a failed
        // search would start again from the top. "body" is the selector with nth 0 and the
        // paragraph's text with 1.
        const auto partAt = [&](const char* word, int nth = 0) {
            qsizetype at = -1;
            for (int n = 0; n <= nth; ++n)
                at = page.indexOf(word, at + 1);
            for (int part = 0; part < CssColours::kParts; ++part) {
                // Casting the loop's number to CssPart relies on the parts being numbered from 0
                // up to kParts without a gap.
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
        // Scrolled, the view must be painted again before the indicators are read. The offsets
        // found in page still hold, since scrolling changes no text.
        re1->viewport()->grab();
        QCOMPARE(partAt("body", 1), -1);
    }
};

// Supplies main with a QApplication, which the widgets, the clipboard and the key events need.
QTEST_MAIN(TypingHelpTest)
#include "tst_typinghelp.moc"
