// re1 as a screen reader sees it through Qt's accessibility interface: every offset, the end of the text included.
#include "EditorArea.h"
#include "core/document.h"
#include "uitest.h"

#include <QAccessible>
#include <QAccessibleTextInterface>

using namespace uitest;

namespace {

using Sci = QsciScintillaBase;

// Tab, a two-byte letter, a character outside the Basic Multilingual Plane
// (two UTF-16 units), CR LF line breaks, an empty line, no break at the end.
// Offsets: a0 b1 tab2 ж3 😀4-5 c6 CR7 LF8 | l9 … o16 CR17 LF18 | CR19 LF20 | e21 n22 d23, 24 in all.
const QString kPage = QStringLiteral("ab\tж😀c\r\nline two\r\n\r\nend");

} // namespace

class TestAccessible : public QObject, private PageFixture {
    Q_OBJECT

    EditorArea* area() const { return form1->re1(); }

    QAccessibleTextInterface* load(const QString& page)
    {
        const QByteArray bytes = page.toUtf8();
        area()->loadText({bytes.constData(), static_cast<std::size_t>(bytes.size())});
        area()->setEncoding(quorvel::PageEncoding::Utf8);
        QAccessibleInterface* described = QAccessible::queryAccessibleInterface(re1);
        return described ? described->textInterface() : nullptr;
    }

    // The first offset of the character that holds offset.
    static int characterStart(const QString& page, int offset)
    {
        return offset > 0 && offset < page.size() && page.at(offset).isLowSurrogate() ? offset - 1 : offset;
    }

private slots:
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    // Each character's rectangle lies where the screen shows it: characters of a line side by
    // side, lines one below the other, wherever the view is scrolled; the caret placed at the
    // character stands at its left edge; the point in its middle is answered with its offset.
    // The end of the text answers where the caret stands there; past it, nothing.
    void everyOffsetIsAnsweredWhereItsCharacterIs_data()
    {
        QTest::addColumn<QString>("page");
        QTest::addColumn<int>("firstLine"); // scrolled to
        QTest::addColumn<int>("xOffset");
        QTest::newRow("mixed characters") << kPage << 0 << 0;
        QTest::newRow("empty") << QString() << 0 << 0;
        QTest::newRow("ends with a line break") << QStringLiteral("<p>\r\n") << 0 << 0;
        QString tall;
        for (int line = 0; line < 60; ++line)
            tall += QStringLiteral("line %1 ж\r\n").arg(line);
        QTest::newRow("scrolled down") << tall << 30 << 0;
        QTest::newRow("scrolled right") << QStringLiteral("<p>") + QString(300, 'w') + QStringLiteral("</p>") << 0
                                        << 200;
    }

    void everyOffsetIsAnsweredWhereItsCharacterIs()
    {
        QFETCH(QString, page);
        QFETCH(int, firstLine);
        QFETCH(int, xOffset);
        QAccessibleTextInterface* text = load(page);
        QVERIFY(text);
        re1->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
        re1->SendScintilla(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(xOffset));
        const int count = text->characterCount();
        QCOMPARE(count, page.size());
        // The text is shown right of the margins (line numbers, the check's marks).
        int margins = 0;
        for (long margin = 0; margin < re1->SendScintilla(Sci::SCI_GETMARGINS); ++margin)
            margins +=
                static_cast<int>(re1->SendScintilla(Sci::SCI_GETMARGINWIDTHN, static_cast<unsigned long>(margin)));
        const QRect view(re1->viewport()->mapToGlobal(QPoint(margins, 0)), re1->viewport()->size() - QSize(margins, 0));
        // Screen readers ask for the end whenever the caret is there.
        QVERIFY(!text->characterRect(count).isEmpty());

        QRect previous;
        for (int offset = 0; offset <= count; ++offset) {
            const QRect rect = text->characterRect(offset);
            QVERIFY2(!rect.isEmpty(), qPrintable(QString::number(offset)));
            const int start = characterStart(page, offset);
            if (start != offset) { // the second unit of a pair: the same character
                QCOMPARE(rect, previous);
                continue;
            }

            // The caret put there stands at the character's left edge, on its line.
            re1->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
            re1->SendScintilla(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(xOffset));
            const long position = QStringView(page).left(offset).toUtf8().size();
            re1->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(position));
            re1->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(firstLine));
            re1->SendScintilla(Sci::SCI_SETXOFFSET, static_cast<unsigned long>(xOffset));
            QInputMethodQueryEvent query(Qt::ImCursorRectangle);
            QApplication::sendEvent(re1, &query);
            const QRect caret = query.value(Qt::ImCursorRectangle).toRect();
            // (Scintilla gives the caret's rectangle in its viewport's coordinates.)
            QCOMPARE(rect.topLeft(), re1->viewport()->mapToGlobal(caret.topLeft()));
            QCOMPARE(text->characterRect(offset), rect); // the caret's move changed nothing

            // Side by side on a line, one line height lower after a line break.
            if (offset > 0 && page.at(offset - 1) != QChar('\n') && page.at(offset - 1) != QChar('\r')) {
                QCOMPARE(rect.top(), previous.top());
                QCOMPARE(rect.left(), previous.right() + 1);
            } else if (offset > 0 && page.at(offset - 1) == QChar('\n')) {
                QCOMPARE(rect.top(), previous.bottom() + 1);
            }

            // What is on screen answers for the point in its middle.
            if (offset < count && view.contains(rect) && page.at(offset) != QChar('\r') &&
                page.at(offset) != QChar('\n'))
                QCOMPARE(text->offsetAtPoint(rect.center()), offset);
            previous = rect;
        }
        QVERIFY(text->characterRect(count + 1).isEmpty());
        QVERIFY(text->characterRect(-1).isEmpty());
        QCOMPARE(text->offsetAtPoint(view.topLeft() - QPoint(5, 5)), -1);

        // With the view back at the start, the first character is in its top-left corner.
        re1->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, 0UL);
        re1->SendScintilla(Sci::SCI_SETXOFFSET, 0UL);
        if (count > 0) {
            const QRect first = text->characterRect(0);
            QVERIFY(view.contains(first));
            QVERIFY(first.top() - view.top() < first.height());
            QVERIFY(first.left() - view.left() < first.width());
        }
    }

    // Characters, words and lines around an offset, in UTF-16 units; lines are the page's lines
    // with their CR LF.
    void textAroundAnOffset_data()
    {
        QTest::addColumn<QString>("where");
        QTest::addColumn<int>("boundary");
        QTest::addColumn<int>("offset");
        QTest::addColumn<QString>("expected");
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("end");
        const int character = QAccessible::CharBoundary;
        const int word = QAccessible::WordBoundary;
        const int line = QAccessible::LineBoundary;
        QTest::newRow("first character") << "at" << character << 0 << "a" << 0 << 1;
        QTest::newRow("two-byte letter") << "at" << character << 3 << "ж" << 3 << 4;
        QTest::newRow("pair, first unit") << "at" << character << 4 << "😀" << 4 << 6;
        QTest::newRow("pair, second unit") << "at" << character << 5 << "😀" << 4 << 6;
        QTest::newRow("after the pair") << "at" << character << 6 << "c" << 6 << 7;
        QTest::newRow("line break") << "at" << character << 7 << "\r\n" << 7 << 9;
        QTest::newRow("last character") << "at" << character << 23 << "d" << 23 << 24;
        QTest::newRow("no character at the end") << "at" << character << 24 << "" << 24 << 24;
        QTest::newRow("character before the end") << "before" << character << 24 << "d" << 23 << 24;
        QTest::newRow("character before a line") << "before" << character << 9 << "\r\n" << 7 << 9;
        QTest::newRow("nothing after the last character") << "after" << character << 23 << "" << -1 << -1;
        QTest::newRow("character after the pair") << "after" << character << 4 << "c" << 6 << 7;
        QTest::newRow("character before the pair's end") << "before" << character << 6 << "😀" << 4 << 6;
        QTest::newRow("word") << "at" << word << 10 << "line" << 9 << 13;
        QTest::newRow("second word") << "at" << word << 15 << "two" << 14 << 17;
        QTest::newRow("last word at the end") << "at" << word << 24 << "end" << 21 << 24;
        QTest::newRow("first line") << "at" << line << 0 << "ab\tж😀c\r\n" << 0 << 9;
        QTest::newRow("first line at its LF") << "at" << line << 8 << "ab\tж😀c\r\n" << 0 << 9;
        QTest::newRow("second line") << "at" << line << 9 << "line two\r\n" << 9 << 19;
        QTest::newRow("empty line") << "at" << line << 19 << "\r\n" << 19 << 21;
        QTest::newRow("last line at the end") << "at" << line << 24 << "end" << 21 << 24;
        QTest::newRow("the end as -1") << "at" << line << -1 << "end" << 21 << 24;
        QTest::newRow("line before") << "before" << line << 12 << "ab\tж😀c\r\n" << 0 << 9;
        QTest::newRow("line after") << "after" << line << 12 << "\r\n" << 19 << 21;
        QTest::newRow("nothing before the first line") << "before" << line << 3 << "" << -1 << -1;
        QTest::newRow("nothing after the last line") << "after" << line << 22 << "" << -1 << -1;
        QTest::newRow("nothing past the end") << "at" << line << 25 << "" << -1 << -1;
    }

    void textAroundAnOffset()
    {
        QFETCH(QString, where);
        QFETCH(int, boundary);
        QFETCH(int, offset);
        QFETCH(QString, expected);
        QFETCH(int, start);
        QFETCH(int, end);
        QAccessibleTextInterface* text = load(kPage);
        QVERIFY(text);
        const auto type = static_cast<QAccessible::TextBoundaryType>(boundary);
        int from = -2;
        int to = -2;
        const QString found = where == "at"       ? text->textAtOffset(offset, type, &from, &to)
                              : where == "before" ? text->textBeforeOffset(offset, type, &from, &to)
                                                  : text->textAfterOffset(offset, type, &from, &to);
        QCOMPARE(found, expected);
        QCOMPARE(from, start);
        QCOMPARE(to, end);
    }

    // Text, caret and selection in the same units, both ways.
    void textCaretAndSelectionCountUtf16Units()
    {
        QAccessibleTextInterface* text = load(kPage);
        QVERIFY(text);
        QCOMPARE(text->text(0, text->characterCount()), kPage);
        QCOMPARE(text->text(3, 7), QStringLiteral("ж😀c"));
        QCOMPARE(text->text(5, 7), kPage.mid(5, 2)); // half a pair stays half
        QCOMPARE(text->text(20, 99), QStringLiteral("\nend"));

        QCOMPARE(text->selectionCount(), 0);
        text->setSelection(0, 4, 7);
        QCOMPARE(re1->selectedText(), QStringLiteral("😀c"));
        QCOMPARE(text->selectionCount(), 1);
        int start = -1;
        int end = -1;
        text->selection(0, &start, &end);
        QCOMPARE(std::pair(start, end), std::pair(4, 7));
        QCOMPARE(text->cursorPosition(), 7);

        text->removeSelection(0);
        QCOMPARE(text->selectionCount(), 0);
        QCOMPARE(text->cursorPosition(), 7);
        text->setCursorPosition(5); // inside the pair: before it
        QCOMPARE(text->cursorPosition(), 4);
        text->addSelection(9, 24);
        QCOMPARE(re1->selectedText(), QStringLiteral("line two\r\n\r\nend"));
        text->setCursorPosition(24);
        QCOMPARE(re1->SendScintilla(Sci::SCI_GETCURRENTPOS), kPage.toUtf8().size());
    }

    // A page too long for Scintilla's character indexes answers the same, counted from its start.
    void aLongPageAnswersTheSame()
    {
        const int before = int(EditorArea::kAccessibleTextBytes / 8);
        QAccessibleTextInterface* text = load(QString(before, 'a') + kPage);
        QVERIFY(text);
        QCOMPARE(text->characterCount(), before + kPage.size());
        QCOMPARE(text->text(before, before + kPage.size()), kPage);
        int start = -1;
        int end = -1;
        QCOMPARE(text->textAtOffset(before + 5, QAccessible::CharBoundary, &start, &end), QStringLiteral("😀"));
        QCOMPARE(std::pair(start, end), std::pair(before + 4, before + 6));
        QCOMPARE(text->textAtOffset(before + 12, QAccessible::LineBoundary, &start, &end),
                 QStringLiteral("line two\r\n"));
        QCOMPARE(std::pair(start, end), std::pair(before + 9, before + 19));
        text->setSelection(0, before + 4, before + 7);
        QCOMPARE(re1->selectedText(), QStringLiteral("😀c"));
        QVERIFY(!text->characterRect(text->characterCount()).isEmpty());
        QCOMPARE(text->characterRect(before + 10).top(), text->characterRect(before + 9).top());
        QCOMPARE(text->characterRect(before + 10).left(), text->characterRect(before + 9).right() + 1);
    }

    // An assistive tool edits the page under the same capacity as the keyboard.
    void textPutInByAnAssistiveToolObeysTheCapacity()
    {
        const QString nearlyFull = QString(int(quorvel::kCapacity) - 2, QChar(0x0436));
        QAccessibleInterface* described = (load(nearlyFull), QAccessible::queryAccessibleInterface(re1));
        QAccessibleEditableTextInterface* editable = described->editableTextInterface();
        QVERIFY(editable);
        editable->insertText(0, QStringLiteral("ab\n")); // four characters stored
        QCOMPARE(QString::fromUtf8(text()), nearlyFull);
        editable->replaceText(0, 1, QStringLiteral("xy\n")); // four in place of one
        QCOMPARE(QString::fromUtf8(text()), nearlyFull);
        editable->replaceText(0, 2, QStringLiteral("xy\n")); // four in place of two: full
        QCOMPARE(QString::fromUtf8(text()), "xy\r\n" + nearlyFull.mid(2));
        QCOMPARE(form1->editingArea().length(), quorvel::kCapacity);
        editable->deleteText(0, 4);
        QCOMPARE(QString::fromUtf8(text()), nearlyFull.mid(2));
    }
};

QTEST_MAIN(TestAccessible)
#include "tst_accessible.moc"
