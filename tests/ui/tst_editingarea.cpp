// The in-memory editing area of the core's tests keeps the window's editing-area rules, step for step.
#include "EditorArea.h"
#include "core/document.h"
#include "memoryarea.h"
#include "uitest.h"

#include <string>
#include <vector>

namespace {

// A step on both areas: a piece inserted at the end, the caret put at a place, or the text emptied.
struct Step {
    enum Kind { Insert, Caret, Clear } kind;
    std::string piece;
    // Read for Caret steps only; Insert and Clear leave it at 0.
    std::size_t at = 0;
};

Step insert(std::string piece) { return {Step::Insert, std::move(piece)}; }
Step caretTo(std::size_t at) { return {Step::Caret, {}, at}; }

struct Case {
    const char* name;
    std::vector<Step> steps;
};

// Leaves room for exactly three: "abc" still fits, "abcd" does not. Must stay above kCases, which
// copies it during initialization in order of definition.
const std::string kNearlyFull(quorvel::kCapacity - 3, 'x');

// No expected results are listed, since the two areas are checked against each other. "шж😀€" is
// four characters in 11 bytes of UTF-8 and "шж😀" three in 9, so with three places left, counting
// bytes would refuse both.
const Case kCases[] = {
    {"pieces and line breaks", {insert("ab"), insert("\r\n"), insert("шж"), insert("\n"), insert("\r")}},
    {"a piece past the capacity is refused whole", {insert(kNearlyFull), insert("abcd"), insert("abc"), insert("a")}},
    {"characters count, not bytes", {insert(kNearlyFull), insert("шж😀€"), insert("шж😀")}},
    {"a line break counts two", {insert(kNearlyFull), insert("ab\r\n"), insert("a\r\n")}},
    {"the caret is clamped to the text", {insert("абв\r\nг"), caretTo(2), caretTo(4), caretTo(99), caretTo(0)}},
    {"after emptying, the full capacity", {insert(kNearlyFull), {Step::Clear, {}}, insert(kNearlyFull + "abc")}},
};

} // namespace

class TestEditingAreas : public QObject {
    Q_OBJECT

private slots:
    // Qt Test calls this before every data row, not once for the class.
    void init() { uitest::quietOffscreenPlatform(); }

    void theInMemoryAreaFollowsTheWindowsArea_data()
    {
        // A row carries just the index into kCases, so Step and Case need no metatype
        // registration.
        QTest::addColumn<int>("index");
        for (int i = 0; i < int(std::size(kCases)); ++i)
            QTest::newRow(kCases[i].name) << i;
    }

    void theInMemoryAreaFollowsTheWindowsArea()
    {
        QFETCH(int, index);
        // Both areas are new for each row, so no text or caret carries over between cases.
        EditorArea re1;
        ScintillaEditingArea window(&re1);
        quorvel::MemoryEditingArea memory;
        int n = 0;
        for (const Step& step : kCases[index].steps) {
            ++n;
            // The casts give the braced list one element type; with two different pointer types it
            // could not be deduced.
            for (quorvel::EditingArea* area :
                 {static_cast<quorvel::EditingArea*>(&window), static_cast<quorvel::EditingArea*>(&memory)}) {
                switch (step.kind) {
                case Step::Insert: area->insertAtEndWithoutUndo(step.piece); break;
                case Step::Caret: area->collapseSelection(step.at); break;
                case Step::Clear: area->clear(); break;
                }
            }
            // QVERIFY2 returns at the first failure, so the number, counted from 1, names the step
            // where the areas first part.
            const QByteArray context = "after step " + QByteArray::number(n);
            QVERIFY2(uitest::documentBytes(&re1) == QByteArray::fromStdString(memory.text()), context);
            QVERIFY2(window.length() == memory.length(), context);
            QVERIFY2(window.caret() == memory.caret(), context);
            QVERIFY2(window.endsWithLineBreakOrEmpty() == memory.endsWithLineBreakOrEmpty(), context);
        }
    }
};

QTEST_MAIN(TestEditingAreas)
#include "tst_editingarea.moc"
