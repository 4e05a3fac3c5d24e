// The main window driven through its controls: tag buttons, popup menus, prompts, shortcuts and edit commands.
#include "EditorArea.h"
#include "Unit1.h"
#include "aids/CssColours.h"
#include "aids/MatchMarks.h"
#include "aids/PageCheck.h"
#include "core/document.h"
#include "core/tags.h"
#include "uitest.h"

#include <QAccessible>
#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileSystemModel>
#include <QInputMethodEvent>
#include <QInputMethodQueryEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>

#include <algorithm>
#include <memory>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

using namespace uitest;

namespace {

// The group buttons and the popup menus they open (pm1 is re1's context menu);
// the first two also open theirs on a right click.
struct GroupButton {
    const char* button;
    const char* menu;
    // True adds two more rows for that button in groupButtonsOpenTheirMenus_data, one for the
    // mouse and one for the menu key, so the five entries give 5 + 2 * 2 = 9 rows.
    bool rightClick;
};

// Each menu stands here once, which is what lets buttonOpening find a single button for it.
constexpr GroupButton kGroupButtons[] = {
    {"Button7", "pm3", true},   {"Button11", "pm2", true},  {"Button14", "pm4", false},
    {"Button15", "pm5", false}, {"Button16", "pm6", false},
};

// Looks the table up backwards, from menu to button. pm1 and the menus of the menu bar have no
// entry and give a null string, so runControl must deal with pm1 before it comes here.
QString buttonOpening(const QString& menu)
{
    for (const GroupButton& entry : kGroupButtons) {
        if (menu == QLatin1String(entry.menu))
            return QString::fromLatin1(entry.button);
    }
    return {};
}

// What the user sees and gets, control by control: the items of each menu in order ("-" a separator) and
// the tag bar from left to right, each with its caption and, for a fixed tag, the line it appends (empty for
// a command that asks first or opens a menu); the menu bar's items with their keys instead.
struct Shown {
    const char* name;
    const char* caption;
    // Left out for separators too. fixedTagControlAppendsItsLine_data skips an entry whose text is
    // empty, so leaving this out for a fixed tag would drop it from the rows and upset the count
    // there.
    const char* lineOrKeys = "";
};

struct ShownMenu {
    const char* name;
    // Decides how lineOrKeys is read: with an empty title it is the line to append, otherwise the
    // shortcut.
    const char* title; // a menu of the menu bar; empty for a popup menu
    // The order counts, since the menu's actions are compared with this list position by position.
    std::vector<Shown> items;
};

// Separators carry object names as well, because names are compared for every item. Name, caption
// and line are independent of each other: OL2 is the item shown as </UL>. Letter case matters in
// the lines, as in "</body>" beside "</LI>".
const ShownMenu kShownMenus[] = {
    {"pm1",
     "",
     {{"HEAD1", "Kraj na BODY", "</body>"},
      {"N17", "Kraj na HTML", "</html>"},
      {"HEAD2", "Kraj na HEAD", "</head>"},
      {"N25", "-"},
      {"LI3", "Kraj na <LI>", "</LI>"},
      {"UL2", "Kraj na <UL>", "</UL>"},
      {"OL4", "Kraj na <OL>", "</OL>"},
      {"N26", "-"},
      {"PRE3", "Kraj na <PRE>", "</PRE>"},
      {"P3", "Kraj na <P>", "</P>"}}},
    {"pm2",
     "",
     {{"Bold1", "Bold", "<b>"},
      {"Italic1", "Italic", "<i>"},
      {"Underline1", "Underline", "<u>"},
      {"N18", "-"},
      {"Bold2", "Kraj na Bold", "</b>"},
      {"Italic2", "Kraj na Italic", "</i>"},
      {"Underline2", "Kraj na Underline", "</u>"}}},
    {"pm3",
     "",
     {{"FORM2", "<FORM>", "<FORM>"},
      {"N27", "-"},
      {"Inputtype1", "Input type", "<input type= name= value= >"},
      {"button13", "button"},
      {"radionbutton1", "radion button"},
      {"checkbox1", "check box"},
      {"textarea1", "textarea", "<TEXTAREA COLS= ROWS= NAME= ALIGN=>"},
      {"N19", "-"},
      {"textarea2", "Kraj na textarea", "</TEXTAREA>"},
      {"FORM1", "Kraj na FORM", "</form>"}}},
    {"pm4",
     "",
     {{"TABLE1", "<TABLE>"},
      {"TD1", "<TD>", "<TD>"},
      {"TR1", "<TR>", "<TR>"},
      {"N20", "-"},
      {"TR2", "</TR>", "</TR>"},
      {"TD2", "</TD>", "</TD>"},
      {"TABLE2", "</TABLE>", "</TABLE>"}}},
    {"pm5",
     "",
     {{"OL1", "<OL>", "<OL>"},
      {"UL1", "<UL>", "<UL>"},
      {"LI1", "<LI>", "<LI>"},
      {"N22", "-"},
      {"LI2", "</LI>", "</LI>"},
      {"OL2", "</UL>", "</UL>"},
      {"OL3", "</OL>", "</OL>"}}},
    {"pm6",
     "",
     {{"HR1", "<HR>"},
      {"BR1", "<BR>", "<br>"},
      {"P1", "<P>", "<p align=>"},
      {"PRE1", "<PRE>", "<pre>"},
      {"N23", "-"},
      {"PRE2", "</PRE>", "</pre>"},
      {"P2", "</P>", "</p>"},
      {"N24", "Komentar", "<!-- -->"}}},
    {"N1",
     "&Glavno",
     {{"N5", "Nov dokument", "Ctrl+N"},
      {"N16", "Otvori dokument", "Ctrl+O"},
      {"N4", "Sochuvaj", "Ctrl+S"},
      {"N6", "-"},
      {"N7", "Izlez", "Alt+F4"}}},
    {"N2",
     "&Alatki",
     {{"N8", "Kopiraj", "Ctrl+C"},
      {"N21", "Popravi", "Ctrl+Z"},
      {"N9", "Vmetni", "Ctrl+V"},
      {"N13", "Sechi", "Shift+Ctrl+C"},
      {"N15", "WordWrap", "Ctrl+W"},
      {"N12", "Brishi", "Del"}}},
    {"N3", "&Pomosh", {{"N14", "About", "F1"}}},
};

// Left to right, with each button's left edge and width; every one 25 pixels high at the top.
struct ShownButton {
    Shown shown;
    int x;
    int width;
};

// Neighbours share one pixel column: Button1 covers 0 to 48 and Button6 starts at 48. The one gap
// is before Button4, where Button15 ends at 504 and the next button starts at 512. All left edges
// differ, so sorting by them gives one definite order.
const ShownButton kShownTagBar[] = {
    {{"Button1", "<HTML>", "<html>"}, 0, 49},
    {{"Button6", "<HEAD>", "<head>"}, 48, 49},
    {{"Button2", "<BODY>"}, 96, 49},
    {{"Button12", "<TITLE>"}, 144, 49},
    {{"Button3", "IMG"}, 192, 33},
    {{"Button7", "<FORM>"}, 224, 49},
    {{"Button16", "Dopolnitelni"}, 272, 89},
    {{"Button11", "Stilovi"}, 360, 49},
    {{"Button14", "Tabeli"}, 408, 49},
    {{"Button15", "Listi"}, 456, 49},
    {{"Button4", "<SCRIPT>"}, 512, 57},
    {{"Button5", "CSS"}, 568, 49},
};

} // namespace

// Qt Test runs init and cleanup around every test function and around every data row, so each row
// gets a fresh window and no text, filter or wrap setting carries over. A slot whose name ends in
// _data only fills the rows for the slot of the same name without that ending.
class TestMainWindow : public QObject {
    Q_OBJECT

private:
    // Owns the window from init to cleanup; the other pointers used in the tests are borrowed from
    // it.
    std::unique_ptr<TForm1> form1;
    // Borrowed from form1 and valid only while that window lives, so both are set and cleared
    // together.
    EditorArea* re1 = nullptr;

    // The bytes are the editing area's UTF-8, so sizes taken from them can be compared with caret
    // and selection positions, which count bytes as well.
    QByteArray text() const { return documentBytes(re1); }

    // Searches the window's whole object tree by object name. The result is null when the name is
    // missing or belongs to another type, and runControl relies on that to tell a button from a
    // menu item.
    template <typename T>
    T* control(const QString& name) const
    {
        return form1->findChild<T*>(name);
    }

    // Leaves caret and selection as they are, so the keys go in at the caret or replace what is
    // selected. Tests that need a certain place set it first.
    void typeInEditor(const QString& keys)
    {
        re1->setFocus();
        typeText(re1, keys);
    }

    // Runs a control the way a user does: clicks its tag-bar button, or opens
    // its popup menu (group button or right click in re1) and clicks the item.
    void runControl(const QString& name)
    {
        // Buttons are tried first; a name that is no button is taken for a menu item.
        if (auto* button = control<QPushButton>(name)) {
            QTest::mouseClick(button, Qt::LeftButton);
            return;
        }
        auto* action = control<QAction>(name);
        // A failed check here leaves runControl only. The calling test goes on with the failure
        // recorded, so its later comparisons may fail as well.
        QVERIFY2(action, qPrintable(name));
        // The menu is found through the action's parent, so an item has to be created as a child
        // of its own menu; being merely added to the menu would not be enough.
        auto* menu = qobject_cast<QMenu*>(action->parent());
        QVERIFY(menu);
        if (menu->objectName() == "pm1") {
            // No button opens pm1. The event carries the same spot twice, in viewport and in
            // screen coordinates, and sendEvent delivers it before returning.
            QContextMenuEvent click(QContextMenuEvent::Mouse, QPoint(50, 50),
                                    re1->viewport()->mapToGlobal(QPoint(50, 50)));
            QApplication::sendEvent(re1->viewport(), &click);
        } else {
            QTest::mouseClick(control<QPushButton>(buttonOpening(menu->objectName())), Qt::LeftButton);
        }
        // Opening has to return with the menu still showing. A menu run in an event loop of its
        // own would hold up the line above until it closed.
        QVERIFY(menu->isVisible());
        // A command that asks runs its prompts within this click, so the caller must have its
        // ModalScript ready before calling runControl.
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
    }

private slots:
    void init()
    {
        uitest::quietOffscreenPlatform();
        form1 = std::make_unique<TForm1>();
        re1 = form1->re1();
        form1->show();
        QApplication::setActiveWindow(form1.get());
        // Focus checks need an active window, and the first activation also sets up the file
        // dialogs' filters, so no test may start before it. If the wait fails, the test function
        // itself is skipped.
        QVERIFY(QTest::qWaitForWindowActive(form1.get()));
        // The clipboard outlives the window. Text copied by an earlier test could otherwise
        // satisfy a clipboard check in a later one.
        QApplication::clipboard()->clear();
    }

    // Runs after a failed test too, since a failed check only returns from the test function.
    void cleanup()
    {
        form1.reset();
        re1 = nullptr;
    }

    void aidsTakeIndicatorsMarkersAndMarginsByName()
    {
        // The aids attached took theirs, each its own; new names take the rest, each its own, until none is left.
        std::vector<int> aids = {form1->pageCheck()->errorIndicator(), form1->pageCheck()->warningIndicator()};
        // Every part of the CSS colouring has an indicator of its own, so each is collected
        // singly.
        for (int part = 0; part < CssColours::kParts; ++part)
            aids.push_back(form1->findChild<CssColours*>()->indicator(static_cast<quorvel::CssPart>(part)));
        for (const MatchMarks* marks : form1->findChildren<MatchMarks*>())
            aids.push_back(marks->indicator());
        // A set drops duplicates, so equal sizes prove that no two aids share a number.
        std::set<int> taken(aids.begin(), aids.end());
        QCOMPARE(taken.size(), aids.size());
        // The same name must give the same number again, and that number must not belong to any
        // aid; the insert two lines down would report a clash.
        const int mine = re1->indicator("a test's marks");
        QCOMPARE(re1->indicator("a test's marks"), mine);
        QVERIFY(taken.insert(mine).second);
        try {
            // Has no end of its own: it runs until indicator() throws std::logic_error because
            // nothing is left. Should a number be handed out twice instead, the insert fails and
            // ends the loop that way.
            for (int n = 0;; ++n) {
                const int another = re1->indicator("another " + std::to_string(n));
                QVERIFY(another >= QsciScintilla::INDIC_CONTAINER && another < QsciScintilla::INDIC_IME);
                QVERIFY(taken.insert(another).second);
            }
        } catch (const std::logic_error&) {
        }
        // Shows that the exception came only once the range was used up. Scintilla's limits of 8
        // and 32 give 24 numbers, all of which must now be in the set.
        QCOMPARE(taken.size(), std::size_t(QsciScintilla::INDIC_IME - QsciScintilla::INDIC_CONTAINER));
        const int first = re1->margin("a test's margin");
        // Different names must not share a margin, while a marker name asked for twice must give
        // one number.
        QVERIFY(first != re1->margin("another margin"));
        QCOMPARE(re1->marker("a test's marker"), re1->marker("a test's marker"));
    }

    void startsEmptyWithFocusInEditor()
    {
        QCOMPARE(form1->windowTitle(), QStringLiteral("Quorvel  - Brindane"));
        QCOMPARE(text(), QByteArray());
        QCOMPARE(QApplication::focusWidget(), re1);
        // The menu item's check mark and the editor's wrap mode are separate states, so both are
        // checked.
        QVERIFY(!control<QAction>("N15")->isChecked());
        QCOMPARE(re1->wrapMode(), QsciScintilla::WrapNone);
        // The first activation gave both file dialogs the page filter.
        const QStringList pageFilters = {"HTML (*.html) (*.html)", "Site dokumenti (*.*) (*)"};
        // Only the last bracket of each filter holds the patterns; the one before it belongs to
        // the description. So "Site dokumenti (*.*) (*)" matches with "*", which also takes names
        // without a dot.
        QCOMPARE(form1->od1()->nameFilters(), pageFilters);
        QCOMPARE(form1->sd1()->nameFilters(), pageFilters);
    }

    void menusShowTheirItemsInOrder_data()
    {
        QTest::addColumn<QString>("menu");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("keys");
        for (const ShownMenu& menu : kShownMenus) {
            QStringList names;
            QStringList captions;
            QStringList keys;
            // Tests the title's first character, which is the terminating zero for a popup menu.
            const bool popup = !*menu.title;
            for (const Shown& item : menu.items) {
                names << QString::fromLatin1(item.name);
                captions << QString::fromLatin1(item.caption);
                // For a popup menu the field holds a tag, not keys. An empty string is expected
                // there, so the test also proves that popup items show no shortcut.
                keys << (popup ? QString() : QString::fromLatin1(item.lineOrKeys));
            }
            QTest::newRow(menu.name) << QString::fromLatin1(menu.name) << QString::fromLatin1(menu.title) << names
                                     << captions << keys;
        }
    }

    void menusShowTheirItemsInOrder()
    {
        QFETCH(QString, menu);
        QFETCH(QString, title);
        QFETCH(QStringList, names);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, keys);
        // Finds popup menus and menu bar menus alike, since both are QMenu objects below the
        // window.
        const auto* shown = control<QMenu>(menu);
        QVERIFY(shown);
        QCOMPARE(shown->title(), title);
        QStringList shownNames;
        QStringList shownCaptions;
        QStringList shownKeys;
        // actions() includes the separators, in display order, so a missing, extra or moved
        // separator fails as well.
        for (const QAction* item : shown->actions()) {
            shownNames << item->objectName();
            shownCaptions << (item->isSeparator() ? QStringLiteral("-") : item->text());
            // Portable text does not change with the system's language, unlike the native form.
            shownKeys << item->shortcut().toString(QKeySequence::PortableText);
        }
        QCOMPARE(shownNames, names);
        QCOMPARE(shownCaptions, captions);
        // "Shift+Ctrl+C" becomes "Ctrl+Shift+C", while an empty string stays empty, so popup rows
        // pass through unchanged.
        for (QString& key : keys) // written as the user reads it ("Shift+Ctrl+C"), compared as Qt spells it
            key = QKeySequence(key, QKeySequence::PortableText).toString(QKeySequence::PortableText);
        QCOMPARE(shownKeys, keys);
    }

    void tagBarShowsItsButtonsFromLeftToRight()
    {
        // findChildren follows the order of the object tree, not the places on screen, so the
        // buttons are sorted by their left edge before they are compared.
        QList<QPushButton*> buttons = form1->centralWidget()->findChildren<QPushButton*>();
        std::sort(buttons.begin(), buttons.end(),
                  [](const QPushButton* a, const QPushButton* b) { return a->x() < b->x(); });
        // Has to come before the loop, which uses the buttons' count to index the table.
        QCOMPARE(buttons.size(), qsizetype(std::size(kShownTagBar)));
        for (qsizetype i = 0; i < buttons.size(); ++i) {
            const ShownButton& expected = kShownTagBar[i];
            QCOMPARE(buttons[i]->objectName(), QString::fromLatin1(expected.shown.name));
            QCOMPARE(buttons[i]->text(), QString::fromLatin1(expected.shown.caption));
            QCOMPARE(buttons[i]->geometry(), QRect(expected.x, 0, expected.width, 25));
        }
    }

    void fixedTagControlAppendsItsLine_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QByteArray>("line");
        std::size_t rows = 0;
        // std::for_each below works on a copy of this lambda. The counter is captured by
        // reference, so the copies add to the same total.
        const auto add = [&rows](const Shown& shown) {
            if (!*shown.lineOrKeys)
                return;
            QTest::newRow(shown.name) << QString::fromLatin1(shown.name) << QString::fromLatin1(shown.caption)
                                      << QByteArray(shown.lineOrKeys);
            ++rows;
        };
        for (const ShownButton& button : kShownTagBar)
            add(button.shown);
        for (const ShownMenu& menu : kShownMenus) {
            // Skips the menu bar, whose entries would otherwise pass "Ctrl+N" and the like off as
            // tags.
            if (!*menu.title)
                std::for_each(menu.items.begin(), menu.items.end(), add);
        }
        // Every fixed tag command of the core is one of these.
        QCOMPARE(rows, quorvel::fixedTags().size());
    }

    void fixedTagControlAppendsItsLine()
    {
        QFETCH(QString, name);
        QFETCH(QString, caption);
        QFETCH(QByteArray, line);

        const auto* button = control<QPushButton>(name);
        const auto* action = control<QAction>(name);
        // One of the two is null, depending on the kind of control; the caption is then read from
        // the other.
        QVERIFY2(button || action, "no control of that name");
        QCOMPARE(button ? button->text() : action->text(), caption);

        // Typed text on the last line: the tag goes after a line break, at the end,
        // whatever the caret and selection.
        typeInEditor("ab cd");
        // Puts caret and selection in the middle of the text, so a tag inserted at the caret or
        // over the selection would show up as a different result.
        select(re1, 1, 3);
        runControl(name);
        QCOMPARE(text(), "ab cd\r\n" + line);
        // For "<html>" this is 5 + 2 + 6 = 13: the typed text, the line break and the tag.
        QCOMPARE(caret(re1), text().size());
        QVERIFY(!re1->hasSelectedText());
        QCOMPARE(QApplication::focusWidget(), re1);

        // The same command twice gives two lines.
        runControl(name);
        // Nothing is typed in between, so the second line break comes from the command itself.
        QCOMPARE(text(), "ab cd\r\n" + line + "\r\n" + line);
    }

    void groupButtonsOpenTheirMenus_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("menu");
        QTest::addColumn<int>("how"); // 0 click, 1 right click, 2 context-menu key
        for (const GroupButton& entry : kGroupButtons) {
            const QString button = QString::fromLatin1(entry.button);
            const QString menu = QString::fromLatin1(entry.menu);
            // The button's name is in the row name because several buttons share the same way of
            // opening.
            QTest::addRow("%s click", entry.button) << button << menu << 0;
            if (entry.rightClick) {
                QTest::addRow("%s right click", entry.button) << button << menu << 1;
                QTest::addRow("%s menu key", entry.button) << button << menu << 2;
            }
        }
    }

    void groupButtonsOpenTheirMenus()
    {
        QFETCH(QString, button);
        QFETCH(QString, menu);
        QFETCH(int, how);
        auto* pushButton = control<QPushButton>(button);
        auto* popup = control<QMenu>(menu);
        // Away from the screen's origin, local and screen coordinates differ, so a menu placed by
        // the wrong kind would be found out.
        form1->move(40, 30); // the menus follow the window

        QPoint expected;
        if (how == 0) {
            QTest::mouseClick(pushButton, Qt::LeftButton);
            // A click drops the menu from the button's lower left corner, 25 pixels below its top
            // edge.
            expected = pushButton->mapToGlobal(QPoint(0, pushButton->height()));
        } else {
            const QPoint local(7, 5);
            // Both kinds of event carry the point (7, 5), but only the mouse one may use it. From
            // the keyboard the menu has to open at the button's upper left corner.
            const auto reason = how == 1 ? QContextMenuEvent::Mouse : QContextMenuEvent::Keyboard;
            QContextMenuEvent event(reason, local, pushButton->mapToGlobal(local));
            QApplication::sendEvent(pushButton, &event);
            expected = pushButton->mapToGlobal(how == 1 ? local : QPoint(0, 0));
        }
        QVERIFY(popup->isVisible());
        QCOMPARE(popup->pos(), expected);
        QCOMPARE(text(), QByteArray()); // opening appends nothing
        // Ends the popup before the window is taken down; an open popup keeps taking the mouse and
        // keys.
        popup->close();
    }

    // Covers ten of the twelve buttons. Button14, Button15 and Button16 are among them: they open
    // a menu on a click but not on a right click.
    void otherTagBarButtonsHaveNoRightClickMenu()
    {
        for (QPushButton* button : form1->centralWidget()->findChildren<QPushButton*>()) {
            if (button->objectName() == "Button7" || button->objectName() == "Button11")
                continue;
            QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), button->mapToGlobal(QPoint(5, 5)));
            QApplication::sendEvent(button, &event);
            // Asks for an open popup of any kind, so a menu that is not in the tables would be
            // noticed too.
            QVERIFY2(!QApplication::activePopupWidget(), qPrintable(button->objectName()));
        }
    }

    void editorContextMenuOpensCentredOnThePoint()
    {
        auto* pm1 = control<QMenu>("pm1");
        const QPoint at = re1->viewport()->mapToGlobal(QPoint(300, 200));
        QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(300, 200), at);
        QApplication::sendEvent(re1->viewport(), &event);
        QVERIFY(pm1->isVisible());
        // Only x is shifted, by half the menu's width in whole pixels: a width of 151 moves it 75
        // to the left. The width is read after opening, when the menu has its final size.
        QCOMPARE(pm1->pos(), at - QPoint(pm1->width() / 2, 0));
        pm1->close();
    }

    // Each row pairs the answers with the prompts expected, in the order they are asked. A prompt
    // is noted as its caption, " / " and its question.
    void promptedCommandAsksAndAppends_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QStringList>("answers"); // a null string cancels that prompt
        QTest::addColumn<QStringList>("prompts");
        QTest::addColumn<QByteArray>("appended"); // empty: nothing appended

        // Null, not merely empty: the test uses isNull() to choose between cancelling and
        // answering, so an empty string would count as an answer.
        const QString cancelled;
        const QStringList value = {"Vrednost / Vnesi ja vrednosta"};
        QTest::newRow("SCRIPT with file") << "Button4" << QStringList{"JavaScript", "a b.js"}
                                          << QStringList{"Jazik / Vnesete skript jazik", "File / Vnesete file"}
                                          << QByteArray("<script language=JavaScript src=a b.js> </script>");
        // Without a file the src= part is left out, but the space before it stays.
        QTest::newRow("SCRIPT without file") << "Button4" << QStringList{"vbs", cancelled}
                                             << QStringList{"Jazik / Vnesete skript jazik", "File / Vnesete file"}
                                             << QByteArray("<script language=vbs > </script>");
        // A cancelled language does not stop the command; the tag is appended with nothing after
        // "language=".
        QTest::newRow("SCRIPT both cancelled") << "Button4" << QStringList{cancelled, cancelled}
                                               << QStringList{"Jazik / Vnesete skript jazik", "File / Vnesete file"}
                                               << QByteArray("<script language= > </script>");
        QTest::newRow("CSS with answer") << "Button5" << QStringList{"x.css"} << QStringList{"File / Vnesete file"}
                                         << QByteArray(R"(<style="css/text" src=></style>)");
        QTest::newRow("CSS cancelled") << "Button5" << QStringList{cancelled} << QStringList{"File / Vnesete file"}
                                       << QByteArray(R"(<style="css/text"></style>)");
        QTest::newRow("TITLE") << "Button12" << QStringList{"Moja strana"} << QStringList{"Naslov / Vnesi go naslovot"}
                               << QByteArray("<title>Moja strana</title>");
        // TITLE appends nothing when cancelled, unlike the form controls, the table and the
        // script, which append their tag with the value left empty.
        QTest::newRow("TITLE cancelled") << "Button12" << QStringList{cancelled}
                                         << QStringList{"Naslov / Vnesi go naslovot"} << QByteArray();
        QTest::newRow("button") << "button13" << QStringList{"Isprati"} << value
                                << QByteArray("<input type=button value=Isprati name=>");
        QTest::newRow("radio cancelled") << "radionbutton1" << QStringList{cancelled} << value
                                         << QByteArray("<input type=radio value= name=>");
        // A new page is Windows-1252. The two Cyrillic letters are not in that code page and
        // become references with their numbers, 1076 and 1072; the euro sign is in it and stays.
        QTest::newRow("check box, Cyrillic answer") << "checkbox1" << QStringList{QStringLiteral("да €")} << value
                                                    << QByteArray("<input type=checkbox value=&#1076;&#1072; € name=>");
        QTest::newRow("TABLE") << "TABLE1" << QStringList{"1", "2", "3"}
                               << QStringList{"Vrednost / Vnesi ja vrednosta na BORDER",
                                              "Vrednost / Vnesi ja vrednosta na CELLSPACING",
                                              "Vrednost / Vnesi ja vrednosta na CELLPADDING"}
                               << QByteArray("<table border=1 cellspacing=2 cellpadding=3>");
        // Each of the three questions is asked on its own, so cancelling the first still leaves
        // two to come.
        QTest::newRow("TABLE all cancelled")
            << "TABLE1" << QStringList{cancelled, cancelled, cancelled}
            << QStringList{"Vrednost / Vnesi ja vrednosta na BORDER", "Vrednost / Vnesi ja vrednosta na CELLSPACING",
                           "Vrednost / Vnesi ja vrednosta na CELLPADDING"}
            << QByteArray("<table border= cellspacing= cellpadding=>");
        // The box takes 255 characters; the tag is cut to 255 and loses its ">".
        QTest::newRow("HR, 300 characters typed")
            << "HR1" << QStringList{QString(300, 'w')} << QStringList{"Dolzina / Dolzinata e"}
            << QByteArray("<hr width=") + QByteArray(245, 'w');
    }

    // In the HR row the start "<hr width=" takes 10 characters, which leaves 245 of the 255 for
    // the answer.
    void promptedCommandAsksAndAppends()
    {
        QFETCH(QString, name);
        QFETCH(QStringList, answers);
        QFETCH(QStringList, prompts);
        QFETCH(QByteArray, appended);

        // The steps keep a pointer to this list and write to it while the prompts run, so it is
        // declared before them and outlives the script.
        QStringList seen;
        std::deque<ModalScript::Step> steps;
        // One step per expected prompt, used up in the order the prompts appear.
        for (const QString& reply : answers)
            steps.push_back(reply.isNull() ? cancel(&seen) : answer(reply, &seen));
        // Must exist before runControl, whose click returns only after the last prompt has closed.
        ModalScript script(std::move(steps));

        typeInEditor("x");
        runControl(name);
        // Fails if fewer prompts came than there are steps, for instance when a cancel ended the
        // command early.
        QVERIFY(script.done());
        QCOMPARE(seen, prompts); // every question is asked, even after a cancel
        QCOMPARE(text(), appended.isEmpty() ? QByteArray("x") : "x\r\n" + appended);
        // The focus may come back only once the event loop has run after the prompt closed, so
        // this waits for it.
        QTRY_COMPARE(QApplication::focusWidget(), re1);
    }

    void imgAppendsThePictureNameAndRestoresThePageFilter()
    {
        QTemporaryDir dir;
        // The space in the name shows that the path goes into the tag as it is, without quotes or
        // escapes.
        const QString picture = dir.filePath("my pic.gif");
        QFile file(picture);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("GIF89a");
        file.close();

        QStringList filtersShown;
        ModalScript pick{[&](QWidget* dialog) {
            // Read while the dialog is open, because the picture filters are gone again once the
            // click has returned.
            filtersShown = qobject_cast<QFileDialog*>(dialog)->nameFilters();
            chooseFile(picture)(dialog);
        }};
        QTest::mouseClick(control<QPushButton>("Button3"), Qt::LeftButton);
        QVERIFY(pick.done());
        // The dialog's own filter names are trimmed; the list shows the space (see below).
        const QStringList pictureFilters = {"GIF (*.gif) (*.gif)", "JPEG (*.jpg,*.jpeg) (*.jpg *.jpeg)",
                                            "Site dokumenti (*.*) (*)"};
        QCOMPARE(filtersShown, pictureFilters);
        // The tag takes the full path, not just the file's name.
        const QByteArray tag = "<img src=" + picture.toUtf8() + ">";
        // On an empty page the tag stands first and the line break follows it, whereas a tag added
        // after text has the break in front.
        QCOMPARE(text(), tag + "\r\n");
        const QStringList pageFilters = {"HTML (*.html) (*.html)", "Site dokumenti (*.*) (*)"};
        // od1 serves both for pictures and for opening pages, so picture filters left behind would
        // turn up in the next "Otvori dokument".
        QCOMPARE(form1->od1()->nameFilters(), pageFilters);

        // Cancel appends nothing, though the dialog still offers the last name.
        QString prefilled;
        ModalScript cancelPick{[&](QWidget* dialog) {
            // value(0) gives an empty string if nothing is selected, so the comparison below fails
            // cleanly instead of reading past the list.
            prefilled = qobject_cast<QFileDialog*>(dialog)->selectedFiles().value(0);
            cancel()(dialog);
        }};
        QTest::mouseClick(control<QPushButton>("Button3"), Qt::LeftButton);
        QVERIFY(cancelPick.done());
        QCOMPARE(prefilled, picture);
        QCOMPARE(text(), tag + "\r\n");
        QTRY_COMPARE(QApplication::focusWidget(), re1);
        // The page filter has to return on the cancelled path as well.
        QCOMPARE(form1->od1()->nameFilters(), pageFilters);
    }

    void fileTypeListShowsTheDescriptionsAsWritten_data()
    {
        QTest::addColumn<int>("key"); // with Ctrl; 0: click Button3
        QTest::addColumn<QStringList>("shown");
        QTest::addColumn<QStringList>("patterns"); // what each entry lists
        // The leading space belongs to the text shown in the list, although nameFilters() gives
        // the same entry trimmed.
        const QStringList page = {"HTML (*.html)", " Site dokumenti (*.*)"};
        const QStringList pagePatterns = {"*.html", "*"};
        QTest::newRow("open") << int(Qt::Key_O) << page << pagePatterns;
        QTest::newRow("save") << int(Qt::Key_S) << page << pagePatterns;
        // The JPEG description separates its patterns with a comma, while the patterns really used
        // are separated by a space.
        QTest::newRow("IMG") << 0 << QStringList{"GIF (*.gif)", "JPEG (*.jpg,*.jpeg)", " Site dokumenti (*.*)"}
                             << QStringList{"*.gif", "*.jpg *.jpeg", "*"};
    }

    void fileTypeListShowsTheDescriptionsAsWritten()
    {
        QFETCH(int, key);
        QFETCH(QStringList, shown);
        QFETCH(QStringList, patterns);

        QStringList items;
        QStringList listed;
        ModalScript script{[&](QWidget* dialog) {
            // "fileTypeCombo" is the object name inside Qt's own file dialog. A native system
            // dialog has no such child, so the null check below would fail with one.
            auto* types = dialog->findChild<QComboBox*>(QStringLiteral("fileTypeCombo"));
            auto* model = dialog->findChild<QFileSystemModel*>();
            QVERIFY(types && model);
            for (int i = 0; i < types->count(); ++i)
                items << types->itemText(i);
            // Picking each entry, as a user does, lists the files of its own filter.
            types->setFocus();
            // Home picks the first entry and each Down the next, so entry i is current in round i.
            for (int i = 0; i < types->count(); ++i) {
                QTest::keyClick(types, i == 0 ? Qt::Key_Home : Qt::Key_Down);
                // The model knows only the filter in force, so it is read after every key. For the
                // JPEG entry this gives "*.jpg *.jpeg".
                listed << model->nameFilters().join(' ');
            }
            // Closes the dialog without opening or saving anything, so picking the filters has no
            // other effect.
            cancel()(dialog);
        }};
        if (key)
            pressInEditor(form1.get(), re1, key, Qt::ControlModifier);
        else
            QTest::mouseClick(control<QPushButton>("Button3"), Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(items, shown);
        QCOMPARE(listed, patterns);
    }

    // The capacity is 65535 characters. Each part fills the page to just below it and then tries
    // pieces that do and do not fit.
    void appendOverCapacityShowsErrorBoxAndKeepsText()
    {
        const QByteArray nearlyFull(65535 - 7, 'a'); // "<html>" needs 8 with its line break
        // loadText gets pointer and length together. The load leaves 7 places and the tag with its
        // line break is one too many.
        re1->loadText({nearlyFull.constData(), static_cast<std::size_t>(nearlyFull.size())});

        SeenBox box;
        ModalScript script{pressInBox(QMessageBox::Ok, &box)};
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        QVERIFY(script.done());
        QCOMPARE(box.caption, QStringLiteral("Quorvel"));
        QCOMPARE(box.text, QStringLiteral("RichEdit line insertion error."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(box.buttons, 1);
        QCOMPARE(text(), nearlyFull);
        QCOMPARE(form1->focusWidget(), control<QPushButton>("Button1")); // the focus stays where it was

        // Typing and pasting stop at the capacity too, taking a piece whole or not at all.
        re1->setFocus();
        // Typing goes in at the caret, which has to be at the end for the comparisons below.
        re1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        QTest::keyClick(re1, Qt::Key_Return);
        // The line break took 2 of the 7 places, so "bcdef" fills the remaining 5 and the last
        // four keys are refused one by one.
        QTest::keyClicks(re1, "bcdefghij");
        QCOMPARE(text(), nearlyFull + "\r\nbcdef");
        QApplication::clipboard()->setText("12");
        QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), nearlyFull + "\r\nbcdef");
        // Two deletions make exactly the room that "12" needs, so the paste that was just refused
        // now goes in.
        QTest::keyClick(re1, Qt::Key_Backspace);
        QTest::keyClick(re1, Qt::Key_Backspace);
        QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), nearlyFull + "\r\nbcd12");

        // The capacity counts characters, not bytes: a page of two-byte letters
        // still takes 65535 characters, and no character is split.
        QByteArray letters;
        // 65523 letters, which are 131046 bytes. In characters that leaves 12 places: 8 for the
        // tag with its line break and 4 for what is typed and pasted after it.
        for (int i = 0; i < 65535 - 12; ++i)
            letters += "ж";
        re1->loadText({letters.constData(), static_cast<std::size_t>(letters.size())});
        // With the default encoding the letters typed below would become references of several
        // characters each, and the count would not come out.
        re1->setEncoding(quorvel::PageEncoding::Utf8);
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton); // 8 characters
        re1->setFocus();
        // One place each, so 3 of the 4 are used. The emoji counts once, although it takes two
        // units in a QString and four bytes in the editing area.
        for (const QString& key : {QStringLiteral("ш"), QStringLiteral("😀"), QStringLiteral("€")})
            QTest::sendKeyEvent(QTest::Click, re1, Qt::Key_unknown, key, Qt::NoModifier);
        QApplication::clipboard()->setText(QStringLiteral("шш"));
        QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier); // two characters, one place left
        QCOMPARE(text(), letters + "\r\n<html>ш😀€");
        QApplication::clipboard()->setText(QStringLiteral("😀"));
        QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), letters + "\r\n<html>ш😀€😀");
        // The last emoji took the one place left, so the page now holds exactly the capacity,
        // counted in characters.
        QCOMPARE(form1->editingArea().length(), quorvel::kCapacity);
    }

    void aKeyThatCannotFitChangesNothing()
    {
        auto* area = re1;
        // 65531 letters and 4 more characters: full to the last place, with "<b>c" at the end as
        // something to select.
        const QByteArray full = QByteArray(65535 - 4, 'a') + "<b>c";
        area->loadText({full.constData(), static_cast<std::size_t>(full.size())});
        re1->setFocus();
        re1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);

        typeInEditor(QStringLiteral("x"));
        QTest::keyClick(re1, Qt::Key_Tab);
        // Return would need two places, for CR and LF; neither half may go in alone.
        QTest::keyClick(re1, Qt::Key_Return);
        QCOMPARE(text(), full);

        // Refused whole: over a selection too small to make room ("&#1096;" takes 7 bytes), the
        // selection stays.
        select(re1, full.size() - 4, full.size() - 2);
        typeInEditor(QStringLiteral("ш"));
        QCOMPARE(text(), full);
        // The selection is checked apart from the text: a refused key that merely dropped it would
        // leave the text the same.
        QCOMPARE(re1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONSTART), full.size() - 4);
        QCOMPARE(re1->SendScintilla(QsciScintillaBase::SCI_GETSELECTIONEND), full.size() - 2);

        // A key that replaces enough still goes in.
        QTest::keyClick(re1, Qt::Key_X);
        QCOMPARE(text(), QByteArray(65535 - 4, 'a') + "x>c");
    }

    void aPageWithAVeryLongLineIsShownWithoutColouring()
    {
        auto* area = re1;
        const auto load = [area](const QByteArray& page) {
            area->loadText({page.constData(), static_cast<std::size_t>(page.size())});
        };
        // Exactly kLongLine bytes with its "<p>". The cases use one byte less, which is coloured,
        // and one more, which is not.
        const QByteArray longLine = "<p>" + QByteArray(EditorArea::kLongLine - 3, 'w');
        const QByteArray almost = longLine.left(longLine.size() - 1);
        const struct {
            QByteArray page;
            bool coloured;
        } cases[] = {
            {"<p>short</p>\r\n<b>x</b>", true},
            {almost + "\r\n" + almost, true},
            {"<html>\r\n" + longLine + "x\r\n</html>", false},
            {longLine + "x", false},
            {almost + "\r" + almost, true}, // a lone CR breaks the line too
        };
        // Goes from plain back to coloured and the other way within one window, so each load must
        // set the state afresh. The text has to come out unchanged either way.
        for (const auto& entry : cases) {
            load(entry.page);
            QCOMPARE(area->colouring(), entry.coloured);
            // No lexer may be attached while colouring is off, and one must be while it is on.
            QCOMPARE(re1->lexer() != nullptr, entry.coloured);
            QCOMPARE(text(), entry.page);
        }

        // Plain, the text still shows in one look: markup and words only take different styles
        // with the same font and colours.
        load("<p>" + QByteArray(EditorArea::kLongLine, 'w'));
        // Position 0 is the "<" of the tag and position 5 is in the run of "w"; their style
        // numbers must differ even with colouring off.
        QVERIFY(re1->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 0ul) !=
                re1->SendScintilla(QsciScintillaBase::SCI_GETSTYLEAT, 5ul));
        // Styles 0 and 1 must agree in text colour, background and size, so that the difference in
        // style number cannot be seen.
        for (const int attribute : {QsciScintillaBase::SCI_STYLEGETFORE, QsciScintillaBase::SCI_STYLEGETBACK,
                                    QsciScintillaBase::SCI_STYLEGETSIZEFRACTIONAL})
            QCOMPARE(re1->SendScintilla(attribute, 0ul), re1->SendScintilla(attribute, 1ul));

        // Deleting the break between two lines that together are too long switches colouring off;
        // emptying the page brings it back.
        load(almost + "\r\n" + almost);
        re1->setFocus();
        // The start of the second line, past both bytes of the line break, so that Backspace joins
        // the two lines.
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(almost.size() + 2));
        QTest::keyClick(re1, Qt::Key_Backspace); // CR LF goes as one
        QCOMPARE(text(), almost + almost);
        // The change need not come within the key press itself, so this waits for the event loop
        // to bring it about.
        QTRY_VERIFY(!area->colouring());
        re1->selectAll();
        QTest::keyClick(re1, Qt::Key_Delete);
        // Emptying the page is an edit, not a load, so colouring has to return without loadText
        // being called.
        QTRY_VERIFY(area->colouring());
        QCOMPARE(text(), QByteArray());
    }

    void inputMethodsSeeTheTextNearTheCaret()
    {
        auto* area = re1;
        // The middle line has a three-byte character between two runs of 3000, so the text given
        // out must be cut on both sides of it and its bytes must be counted properly.
        const QByteArray page =
            "first\r\n" + QByteArray(3000, 'a') + "\xE2\x82\xAC" + QByteArray(3000, 'b') + "\r\nlast";
        area->loadText({page.constData(), static_cast<std::size_t>(page.size())});
        const auto ask = [this](long caret) {
            re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(caret));
            // Text and position are asked for in one query, so both describe the same state.
            QInputMethodQueryEvent query(Qt::ImSurroundingText | Qt::ImCursorPosition);
            QApplication::sendEvent(re1, &query);
            return std::pair{query.value(Qt::ImSurroundingText).toString(), query.value(Qt::ImCursorPosition).toInt()};
        };
        // The 7 bytes of "first" and its line break and then 3000 letters: the caret stands just
        // before the euro sign.
        const auto [near, at] = ask(7 + 3000);
        QCOMPARE(at, 1024);
        // 1024 bytes on each side of the caret. After it come the 3 bytes of the euro sign and
        // 1021 letters, so the limit counts bytes although the position is given in characters.
        QCOMPARE(near, QString(1024, 'a') + QChar(0x20AC) + QString(1021, 'b'));
        const auto [line, atEnd] = ask(page.size());
        // Only the caret's own line is offered, without the line break before it.
        QCOMPARE(line, QStringLiteral("last"));
        QCOMPARE(atEnd, 4);
    }

    // Typed keys, input-method commits, pastes and prompt answers follow the
    // page's encoding; copy gives the characters back.
    void inputFollowsThePagesEncoding()
    {
        const auto typeKey = [this](const QString& character) { // one key, as a keyboard layout sends it
            QTest::sendKeyEvent(QTest::Click, re1, Qt::Key_unknown, character, Qt::NoModifier);
        };
        // An input method may hand over several characters at once, and each must be turned into a
        // reference or kept on its own.
        const auto commit = [this](const QString& text) { // an input method's commit
            QInputMethodEvent event;
            event.setCommitString(text);
            QApplication::sendEvent(re1, &event);
        };

        // A new page is Windows-1252: what the code page holds is kept, the rest is a reference.
        re1->setFocus();
        typeKey(QStringLiteral("ш"));
        typeKey(QStringLiteral("€"));
        typeKey(QStringLiteral("😀"));
        commit(QStringLiteral("é😀"));
        QCOMPARE(text(), QByteArray("&#1096;€&#128512;é&#128512;"));
        // "&#1096;" takes bytes 0 to 6, so the euro sign is at 7 to 10.
        select(re1, 7, 10); // "€" is three bytes of the editing area's UTF-8
        QTest::keyClick(re1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("€"));
        QApplication::clipboard()->setText(QStringLiteral("Ω\n€"));
        // The paste replaces the selected euro sign. Its single LF becomes CR LF, and the omega,
        // missing from Windows-1252, becomes "&#937;".
        QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), QByteArray("&#1096;&#937;\r\n€&#128512;é&#128512;"));

        // A UTF-8 page keeps every character as itself.
        QTemporaryDir dir;
        const QString page = dir.filePath("utf8.html");
        writeFile(page, "<p>Здраво</p>");
        // The page is loaded through runCommand; from here on its encoding is UTF-8 and no
        // reference may appear.
        form1->runCommand([&] { form1->loadPage(page); });
        re1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        typeKey(QStringLiteral("ш"));
        typeKey(QStringLiteral("😀"));
        commit(QStringLiteral("Ω😀"));
        QApplication::clipboard()->setText(QStringLiteral(" “€”"));
        QTest::keyClick(re1, Qt::Key_V, Qt::ControlModifier);
        QCOMPARE(text(), QByteArray("<p>Здраво</p>ш😀Ω😀 “€”"));
        re1->selectAll();
        QTest::keyClick(re1, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("<p>Здраво</p>ш😀Ω😀 “€”"));

        ModalScript script{answer(QStringLiteral("да €"))};
        runControl("checkbox1");
        QVERIFY(script.done());
        // The same answer gave "&#1076;&#1072; €" in promptedCommandAsksAndAppends, on a new page;
        // here the letters stay.
        QVERIFY(text().endsWith("\r\n<input type=checkbox value=да € name=>"));
        // For a UTF-8 page the file's bytes equal the editing area's, with nothing converted and
        // nothing put in front.
        QCOMPARE(form1->pageFileBytes(), text());

        // Tab types a tab, also over a selection spanning lines.
        re1->selectAll();
        QTest::keyClick(re1, Qt::Key_Tab);
        QCOMPARE(text(), QByteArray("\t"));
    }

    // A Windows-1252 page shows its characters as themselves, to the eye and to
    // a screen reader; only the five undefined bytes stay marks.
    void windows1252CharactersShowAsThemselves()
    {
        QByteArray file;
        // Counts in an int, since a signed char could not hold 0x80 and the values after it.
        for (int byte = 0x80; byte <= 0x9F; ++byte)
            file += char(byte);
        QTemporaryDir dir;
        writeFile(dir.filePath("high.html"), file);
        form1->runCommand([&] { form1->loadPage(dir.filePath("high.html")); });
        // The five bytes without a character in Windows-1252 appear as the control characters of
        // the same number, so each of the 32 bytes gives exactly one character.
        const QString shown = QStringLiteral("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ");
        QCOMPARE(QString::fromUtf8(text()), shown);

        const QSet<QChar> undefined = {QChar(0x81), QChar(0x8D), QChar(0x8F), QChar(0x90), QChar(0x9D)};
        for (const QChar character : shown) {
            const QByteArray key = QString(character).toUtf8();
            // Zeroed, so a character without a mark of its own reads as an empty string. The
            // longest mark expected, such as "x9D", fits with room to spare.
            char mark[16] = {};
            re1->SendScintilla(QsciScintillaBase::SCI_GETREPRESENTATION, key.constData(), mark);
            // 0x81 gives "x81" in capital hex digits; every other character must have no mark, or
            // the mark would be drawn in its place.
            const QByteArray expected =
                undefined.contains(character) ? "x" + QByteArray::number(character.unicode(), 16).toUpper() : "";
            QCOMPARE(QByteArray(mark), expected);
        }

        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(re1);
        QVERIFY(accessible && accessible->textInterface());
        // A screen reader's offsets count characters, not the editing area's bytes, so 0 to 32
        // must cover the whole page.
        QCOMPARE(accessible->textInterface()->text(0, int(shown.size())), shown);
    }

    // Past a few megabytes the page's text is not offered to assistive tools (counting up to the caret
    // at every update would stall the window); a page back under that size offers it again.
    void assistiveToolsGetTheTextOfPagesUpToTheirLimit()
    {
        // One byte over the limit, so the boundary itself is tried.
        const QByteArray huge(int(EditorArea::kAccessibleTextBytes) + 1, 'a');
        re1->loadText({huge.constData(), static_cast<std::size_t>(huge.size())});
        QAccessibleInterface* accessible = QAccessible::queryAccessibleInterface(re1);
        QVERIFY(accessible);
        // The editor stays known to assistive tools as an editable text; only the interface to its
        // content is withheld.
        QCOMPARE(accessible->role(), QAccessible::EditableText);
        QVERIFY(!accessible->textInterface());

        QTest::keyClick(re1, Qt::Key_N, Qt::ControlModifier); // Nov dokument
        QCOMPARE(text(), QByteArray());
        // The interface is asked for again rather than reusing the earlier pointer, and the test
        // waits, as the change may come after the key press.
        QTRY_VERIFY(QAccessible::queryAccessibleInterface(re1)->textInterface());
        typeInEditor("€");
        // One character although it is three bytes, so the offsets are right on the page that is
        // offered again.
        QCOMPARE(QAccessible::queryAccessibleInterface(re1)->textInterface()->text(0, 1), QStringLiteral("€"));
    }

    void delDeletesOnlyASelection()
    {
        typeInEditor("abcdef");
        // The caret stands before "c" with nothing selected, where an editor's usual Delete would
        // take that letter.
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 2);
        QTest::keyClick(re1, Qt::Key_Delete);
        QCOMPARE(text(), QByteArray("abcdef"));
        select(re1, 1, 4);
        QTest::keyClick(re1, Qt::Key_Delete);
        QCOMPARE(text(), QByteArray("aef"));
    }

    void cutIsShiftCtrlCAndCtrlXStaysTheEditorsOwn()
    {
        // A shortcut on any action of the window would catch Ctrl+X before the editor sees it, so
        // all of them are searched.
        for (const QAction* action : form1->findChildren<QAction*>())
            QVERIFY2(action->shortcut() != QKeySequence(Qt::CTRL | Qt::Key_X), qPrintable(action->objectName()));
        typeInEditor("abcdef");
        // Each cut takes a different piece, so the clipboard check after it cannot be met by what
        // the other one left.
        select(re1, 0, 2);
        QTest::keyClick(re1, Qt::Key_C, Qt::ShiftModifier | Qt::ControlModifier);
        QCOMPARE(text(), QByteArray("cdef"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ab"));
        select(re1, 2, 4);
        QTest::keyClick(re1, Qt::Key_X, Qt::ControlModifier);
        QCOMPARE(text(), QByteArray("cd"));
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("ef"));
    }

    void undoCannotTakeBackAnAppendedTag()
    {
        typeInEditor("abc");
        // A single undo takes back all three keys, so the typing counts as one step.
        QTest::keyClick(re1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QByteArray()); // typing is undone
        typeInEditor("abc");
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        // Undo finds nothing to do here: neither the tag nor the "abc" typed before it may go.
        QTest::keyClick(re1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QByteArray("abc\r\n<html>"));
        typeInEditor("x");
        // Undo works again for what is typed after the tag, but goes back no further than the tag.
        QTest::keyClick(re1, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(text(), QByteArray("abc\r\n<html>"));
    }

    void menuShortcutsAreBlockedWhileAPromptIsOpen()
    {
        typeInEditor("page");
        QCOMPARE(text(), QByteArray("page"));
        // The step runs while the prompt is open. Del takes the "x" out of "xyz", and the blocked
        // keys would otherwise switch the wrapping or empty the page.
        ModalScript script{[](QWidget* prompt) {
            auto* edit = prompt->findChild<QLineEdit*>("answer");
            QTest::keyClicks(edit, "xyz");
            QTest::keyClick(edit, Qt::Key_Home);
            QTest::keyClick(edit, Qt::Key_Delete);                 // the box's own Del
            QTest::keyClick(edit, Qt::Key_W, Qt::ControlModifier); // not WordWrap
            QTest::keyClick(edit, Qt::Key_N, Qt::ControlModifier); // not "Nov dokument"
            QTest::keyClick(edit, Qt::Key_Return);
        }};
        QTest::mouseClick(control<QPushButton>("Button12"), Qt::LeftButton);
        QVERIFY(script.done());
        // "page" still being there proves that Ctrl+N had no effect, and "yz" that Del reached the
        // box and not the menu.
        QCOMPARE(text(), QByteArray("page\r\n<title>yz</title>"));
        QVERIFY(!control<QAction>("N15")->isChecked());
    }

    void menuShortcutsActOnTheEditorFromAModelessChildWindow()
    {
        // The BODY dialog is such a window; any modeless child of Form1 behaves alike.
        typeInEditor("abcdef");
        select(re1, 1, 3);
        // On the stack with form1 as parent: it is destroyed when the test returns, before cleanup
        // deletes the window, so it is not deleted twice.
        QDialog child(form1.get());
        auto* field = new QLineEdit("field", &child);
        // show() rather than exec(), so the dialog does not block and the main window's shortcuts
        // stay in reach.
        child.show();
        QApplication::setActiveWindow(&child);
        QVERIFY(QTest::qWaitForWindowActive(&child));
        field->setFocus();
        field->setCursorPosition(0);

        // The field has the focus and the key is sent to it, yet the copy must take "bc", the
        // selection in re1.
        QTest::keyClick(field, Qt::Key_C, Qt::ControlModifier);
        QCOMPARE(QApplication::clipboard()->text(), QStringLiteral("bc"));
        // Deletes re1's selection, although the field's caret stands at the start of its own text.
        QTest::keyClick(field, Qt::Key_Delete);
        QCOMPARE(text(), QByteArray("adef"));
        QCOMPARE(field->text(), QStringLiteral("field"));
        QTest::keyClick(field, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(control<QAction>("N15")->isChecked());
        // Keys that are no menu shortcut stay the field's.
        QTest::keyClick(field, Qt::Key_X);
        QCOMPARE(field->text(), QStringLiteral("xfield"));
        QCOMPARE(text(), QByteArray("adef"));
    }

    void wordWrapSwitchesTwiceBackToTheStart()
    {
        // One long line, so wrapping has something to break. The text is kept to show that
        // wrapping changes the display only.
        typeInEditor(QString(300, 'w') + " end");
        const QByteArray before = text();
        QTest::keyClick(re1, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(control<QAction>("N15")->isChecked());
        QCOMPARE(re1->wrapMode(), QsciScintilla::WrapWord);
        QTest::mouseClick(control<QPushButton>("Button1"), Qt::LeftButton);
        // The tag is appended the same way while wrapping is on, with one real line break and none
        // where the line merely wraps.
        QCOMPARE(text(), before + "\r\n<html>");
        QTest::keyClick(re1, Qt::Key_W, Qt::ControlModifier);
        QVERIFY(!control<QAction>("N15")->isChecked());
        QCOMPARE(re1->wrapMode(), QsciScintilla::WrapNone);
        QCOMPARE(text(), before + "\r\n<html>");
    }

    void f1ShowsTheAboutMessage()
    {
        SeenBox box;
        ModalScript script{pressInBox(QMessageBox::Ok, &box)};
        QTest::keyClick(re1, Qt::Key_F1);
        QVERIFY(script.done());
        QCOMPARE(box.caption, QStringLiteral("Quorvel"));
        // The spaces at the end are part of the message and are compared too.
        QCOMPARE(box.text, QStringLiteral("mal HTML editor     "));
        QCOMPARE(box.icon, QMessageBox::NoIcon);
        QCOMPARE(box.buttons, 1);
        QCOMPARE(text(), QByteArray());
    }

    void altF4ClosesTheWindowWithoutAsking()
    {
        typeInEditor("unsaved");
        // No ModalScript is set up, so a question put to the user here would have nobody to answer
        // it.
        QTest::keyClick(re1, Qt::Key_F4, Qt::AltModifier);
        // Closing hides the window but leaves the object alive; it is still read here and deleted
        // in cleanup.
        QVERIFY(!form1->isVisible());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }
};

// Supplies main() with a QApplication, which widgets need. The .moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestMainWindow)
#include "tst_unit1.moc"
