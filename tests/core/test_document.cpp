#include "core/document.h"
#include "core/encoding.h"
#include "core/errors.h"
#include "memoryarea.h"

#include <gtest/gtest.h>

#include <string>

using namespace quorvel;

namespace {

std::string expectInsertionError(EditingArea& area, std::string_view text)
{
    try {
        appendLine(area, text);
    } catch (const CommandError& e) {
        return e.what();
    }
    return "no error";
}

// An editing area that takes at most `room` more characters, to exercise the
// caret check after inserting (the area cut the piece).
class ShortArea final : public EditingArea {
public:
    explicit ShortArea(std::size_t room) : room_(room) {}
    std::size_t length() const override { return doc.length(); }
    bool endsWithLineBreakOrEmpty() const override { return doc.endsWithLineBreakOrEmpty(); }
    void collapseSelection(std::size_t pos) override { doc.collapseSelection(pos); }
    void insertAtEndWithoutUndo(std::string_view piece) override { doc.insertAtEndWithoutUndo(piece.substr(0, room_)); }
    std::size_t caret() const override { return doc.caret(); }
    void focus() override { doc.focus(); }
    void clear() override { doc.clear(); }
    MemoryEditingArea doc;

private:
    std::size_t room_;
};

} // namespace

TEST(AppendLine, EmptyDocumentGetsTextThenLineBreak)
{
    MemoryEditingArea doc;
    appendLine(doc, "<html>");
    appendLine(doc, "<head>");
    EXPECT_EQ(doc.text(), "<html>\r\n<head>\r\n");
    EXPECT_EQ(doc.length(), 16u);
    EXPECT_EQ(doc.caret(), 16u);
    EXPECT_FALSE(doc.hasSelection());
    EXPECT_TRUE(doc.focused());
}

TEST(AppendLine, TheTwoLineBreakCases)
{
    struct Case {
        std::string before;
        std::string after; // after appending "<b>" and then "</b>"
    };
    const Case cases[] = {
        {"", "<b>\r\n</b>\r\n"},
        {"typed", "typed\r\n<b>\r\n</b>"}, // last line holds characters
        {"x\r\n", "x\r\n<b>\r\n</b>\r\n"}, // ends with a line break
        {"x\r\n\r\n", "x\r\n\r\n<b>\r\n</b>\r\n"},
        {"a\r\nlast", "a\r\nlast\r\n<b>\r\n</b>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        MemoryEditingArea doc(c.before);
        appendLine(doc, "<b>");
        appendLine(doc, "</b>");
        EXPECT_EQ(doc.text(), c.after);
        EXPECT_EQ(doc.caret(), c.after.size());
        EXPECT_TRUE(doc.focused());
    }
}

TEST(AppendLine, GoesToTheEndAndCollapsesTheSelection)
{
    MemoryEditingArea doc("one\r\ntwo\r\nthree");
    doc.select(5, 8); // "two" selected
    appendLine(doc, "<p>");
    EXPECT_EQ(doc.text(), "one\r\ntwo\r\nthree\r\n<p>");
    EXPECT_FALSE(doc.hasSelection());
    EXPECT_EQ(doc.caret(), doc.length());

    doc.select(2, 2); // caret in the middle
    appendLine(doc, "</p>");
    EXPECT_EQ(doc.text(), "one\r\ntwo\r\nthree\r\n<p>\r\n</p>");
    EXPECT_EQ(doc.caret(), doc.length());
}

TEST(AppendLine, EmptyTagStillAddsALine)
{
    MemoryEditingArea doc;
    appendLine(doc, "");
    EXPECT_EQ(doc.text(), "\r\n");
    MemoryEditingArea typed("x");
    appendLine(typed, "");
    EXPECT_EQ(typed.text(), "x\r\n");
}

TEST(AppendLine, CapacityBoundaryIsAllOrNothing)
{
    const std::string tag = "<table border=1>"; // piece is tag + CR LF
    const std::size_t piece = tag.size() + 2;
    struct Case {
        std::size_t length; // of the document before, ending with a line break
        bool fits;
    };
    const Case cases[] = {
        {kCapacity - piece, true},                                                    // exactly 65535 afterwards
        {kCapacity - piece + 1, false},                                               // one more than fits
        {kCapacity - 2, false},         {kCapacity, false}, {kCapacity + 100, false}, // a long file was loaded
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.length);
        std::string before(c.length - 2, 'x');
        before += "\r\n";
        MemoryEditingArea doc(before);
        doc.select(3, 7);
        doc.setFocused(false);
        if (c.fits) {
            appendLine(doc, tag);
            EXPECT_EQ(doc.length(), kCapacity);
            EXPECT_EQ(doc.text(), before + tag + "\r\n");
            EXPECT_TRUE(doc.focused());
        } else {
            EXPECT_EQ(expectInsertionError(doc, tag), kInsertionError);
            EXPECT_EQ(doc.text(), before); // nothing inserted
            EXPECT_FALSE(doc.focused());   // focus not moved
            EXPECT_EQ(doc.anchor(), 3u);   // nor the selection
            EXPECT_EQ(doc.caret(), 7u);
        }
    }
}

TEST(AppendLine, CapacityCountsTheLeadingLineBreak)
{
    // Last line holds characters: the piece is CR LF then the tag.
    const std::string before(kCapacity - 5, 'x');
    MemoryEditingArea fits(before);
    appendLine(fits, "<b>");
    EXPECT_EQ(fits.length(), kCapacity);
    EXPECT_EQ(fits.text().substr(before.size()), "\r\n<b>");

    MemoryEditingArea full(before);
    EXPECT_EQ(expectInsertionError(full, "</b>"), kInsertionError);
    EXPECT_EQ(full.text(), before);
}

TEST(AppendLine, CapacityAndCaretCountCharactersNotBytes)
{
    // "ш" is two bytes of UTF-8 and "😀" four, but each is one character.
    std::string before;
    for (std::size_t i = 0; i + 6 < kCapacity; ++i)
        before += "ш";
    MemoryEditingArea doc(before + "\r\n");
    ASSERT_EQ(doc.length(), kCapacity - 4);
    appendLine(doc, "😀€");
    EXPECT_EQ(doc.length(), kCapacity);
    EXPECT_EQ(doc.caret(), kCapacity);
    EXPECT_EQ(expectInsertionError(doc, ""), kInsertionError);

    MemoryEditingArea small("шш\r\n");
    appendLine(small, "<p>ж</p>");
    EXPECT_EQ(small.caret(), 4u + 8u + 2u);
    setCaret(small, 7);
    EXPECT_EQ(small.caret(), 7u);

    // The area counts characters too: a two-byte one takes the last place, two of them are refused whole.
    MemoryEditingArea nearlyFull(std::string(kCapacity - 1, 'x'));
    nearlyFull.insertAtEndWithoutUndo("шш");
    EXPECT_EQ(nearlyFull.length(), kCapacity - 1);
    nearlyFull.insertAtEndWithoutUndo("ш");
    EXPECT_EQ(nearlyFull.text().substr(kCapacity - 1), "ш");
    EXPECT_EQ(nearlyFull.length(), kCapacity);
}

TEST(AppendLine, FailsWhenTheAreaTakesOnlyPartOfThePiece)
{
    ShortArea area(4);
    area.doc.setFocused(false);
    EXPECT_EQ(expectInsertionError(area, "<html>"), kInsertionError);
    EXPECT_EQ(area.doc.text(), "<htm"); // what the area took stays
    EXPECT_FALSE(area.doc.focused());
}

TEST(DocumentOperations, FocusCaretAndClear)
{
    MemoryEditingArea doc("<html>\r\n<head>\r\n");
    doc.select(2, 10);
    focusEditor(doc);
    EXPECT_TRUE(doc.focused());
    EXPECT_EQ(doc.anchor(), 2u); // nothing else changes
    EXPECT_EQ(doc.caret(), 10u);

    doc.setFocused(false);
    setCaret(doc, 7);
    EXPECT_EQ(doc.caret(), 7u);
    EXPECT_FALSE(doc.hasSelection());
    EXPECT_FALSE(doc.focused()); // no focus change
    EXPECT_EQ(doc.text(), "<html>\r\n<head>\r\n");

    setCaret(doc, 1000); // clamped to the text
    EXPECT_EQ(doc.caret(), doc.length());

    clearDocument(doc);
    EXPECT_EQ(doc.text(), "");
    EXPECT_EQ(doc.caret(), 0u);
    EXPECT_TRUE(doc.endsWithLineBreakOrEmpty());

    MemoryEditingArea empty;
    setCaret(empty, 7);
    EXPECT_EQ(empty.caret(), 0u);
}

TEST(DocumentOperations, EndsWithLineBreakOrEmpty)
{
    struct Case {
        std::string text;
        bool expected;
    };
    const Case cases[] = {{"", true}, {"a", false}, {"a\r\n", true}, {"a\n", true}, {"a\r", true}, {"\r\na", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(MemoryEditingArea(c.text).endsWithLineBreakOrEmpty(), c.expected);
    }
}

// Pasted and dropped text is stored with CR LF line breaks, and the capacity counts what is stored.
TEST(StoredText, LineBreaksBecomeCrLfAndCountTwo)
{
    struct Case {
        std::string text;
        std::string stored;
    };
    const Case cases[] = {
        {"", ""},
        {"ab", "ab"},
        {"a\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\r\nb", "a\r\nb"},
        {"\n\r", "\r\n\r\n"},         // LF then CR: two breaks
        {"\r\r\n\n", "\r\n\r\n\r\n"}, // CR, CR LF, LF
        {"ж\n😀", "ж\r\n😀"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(withCrLfLineBreaks(c.text), c.stored);
        EXPECT_EQ(storedLength(c.text), countCharacters(c.stored));
    }
}
