// EditorAccessible: re1's text, caret, selection and character places for assistive tools, from Scintilla's layout.
#include "EditorAccessible.h"

#include "EditorArea.h"

#include <QAccessible>
#include <QTextBoundaryFinder>

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;
// Assistive tools count in UTF-16 code units, as QString does, while Scintilla's positions are
// UTF-8 bytes. An "é" is two bytes but one unit, and a four-byte character is two units. Every
// offset that comes in or goes out has to pass through offsetOf, positionOf or positionAfter.
constexpr unsigned long kUtf16Index = Sci::SC_LINECHARACTERINDEX_UTF16;

} // namespace

EditorAccessible::EditorAccessible(EditorArea* area) : QAccessibleWidget(area, QAccessible::EditableText) {}

// An accessibility factory: nullptr means the object is not one this function describes. The cast
// after the name test covers an object that bears the name without being an EditorArea. An area
// that gives no accessible text gets Qt's plain widget description under the same role.
QAccessibleInterface* EditorAccessible::describe(const QString& className, QObject* object)
{
    if (className != QLatin1String("EditorArea"))
        return nullptr;
    auto* area = qobject_cast<EditorArea*>(object);
    if (!area)
        return nullptr;
    if (area->accessibleText())
        return new EditorAccessible(area);
    return new QAccessibleWidget(area, QAccessible::EditableText);
}

// Tells assistive tools where the caret and selection now are, but only if they differ from what
// was last reported. That memory lives in the interface object, which Qt keeps and returns again
// for the same widget.
void EditorAccessible::followCaret(EditorArea* area)
{
    if (!QAccessible::isActive() || !area->accessibleText())
        return;
    // The cast fails when describe made the plain widget description, which has no caret to
    // follow.
    auto* described = dynamic_cast<EditorAccessible*>(QAccessible::queryAccessibleInterface(area));
    if (!described)
        return;
    const int caret = described->cursorPosition();
    const int anchor = described->offsetOf(described->send(Sci::SCI_GETANCHOR));
    if (caret == described->caret_ && anchor == described->anchor_)
        return;
    const bool selectionChanged = anchor != described->anchor_ || anchor != caret;
    // Stored before the events go out, so a call that comes back in while they are handled finds
    // nothing new and returns.
    described->caret_ = caret;
    described->anchor_ = anchor;
    if (selectionChanged) {
        QAccessibleTextSelectionEvent selection(area, std::min(anchor, caret), std::max(anchor, caret));
        selection.setCursorPosition(caret);
        QAccessible::updateAccessibility(&selection);
    }
    QAccessibleTextCursorEvent moved(area, caret);
    QAccessible::updateAccessibility(&moved);
}

// The casts matter because the class has several bases: each interface sits at its own address
// within the object, and a bare this turned into void* would point the caller at the wrong one.
void* EditorAccessible::interface_cast(QAccessible::InterfaceType type)
{
    if (type == QAccessible::TextInterface)
        return static_cast<QAccessibleTextInterface*>(this);
    if (type == QAccessible::EditableTextInterface)
        return static_cast<QAccessibleEditableTextInterface*>(this);
    return QAccessibleWidget::interface_cast(type);
}

QAccessible::State EditorAccessible::state() const
{
    QAccessible::State state = QAccessibleWidget::state();
    state.multiLine = true;
    state.editable = !area()->isReadOnly();
    state.readOnly = area()->isReadOnly();
    state.selectableText = true;
    return state;
}

EditorArea* EditorAccessible::area() const { return static_cast<EditorArea*>(widget()); }

long EditorAccessible::send(unsigned int message, unsigned long wParam, long lParam) const
{
    return area()->SendScintilla(message, wParam, lParam);
}

// The per-line index only makes conversion quicker. Without it, offsets are counted from the start
// of the text, so the callers below need both ways.
bool EditorAccessible::indexed() const { return send(Sci::SCI_GETLINECHARACTERINDEX) & kUtf16Index; }

int EditorAccessible::offsetOf(long position) const
{
    if (!indexed())
        return static_cast<int>(send(Sci::SCI_COUNTCODEUNITS, 0, position));
    const auto line = static_cast<unsigned long>(send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const long lineStart = send(Sci::SCI_POSITIONFROMLINE, line);
    return static_cast<int>(send(Sci::SCI_INDEXPOSITIONFROMLINE, line, static_cast<long>(kUtf16Index)) +
                            send(Sci::SCI_COUNTCODEUNITS, static_cast<unsigned long>(lineStart), position));
}

// The inverse of offsetOf, with offsets outside the text clamped to its ends. In a text of "a", a
// four-byte character and "b", offsets 1 and 2 both give byte 1, and offset 3 gives byte 5.
long EditorAccessible::positionOf(int offset) const
{
    if (offset <= 0)
        return 0;
    if (offset >= characterCount())
        return send(Sci::SCI_GETLENGTH);
    // Without the index the walk starts at the beginning of the text; with it, at the start of the
    // offset's line, and into becomes the distance within that line.
    unsigned long lineStart = 0;
    long into = offset;
    if (indexed()) {
        const auto line = static_cast<unsigned long>(
            send(Sci::SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(offset), kUtf16Index));
        lineStart = static_cast<unsigned long>(send(Sci::SCI_POSITIONFROMLINE, line));
        into = offset - send(Sci::SCI_INDEXPOSITIONFROMLINE, line, static_cast<long>(kUtf16Index));
    }
    const long position = send(Sci::SCI_POSITIONRELATIVECODEUNITS, lineStart, into);
    // An offset between the two units of a surrogate pair has no position of
    // its own: it belongs to the character that starts one unit earlier.
    if (position >= 0 && offsetOf(position) == offset)
        return position;
    return send(Sci::SCI_POSITIONRELATIVECODEUNITS, lineStart, into - 1);
}

// Parts from positionOf at an offset inside a surrogate pair: positionOf goes back to the start of
// the character, and this steps on from there. Used for the end of a range, where going back would
// leave the character out.
long EditorAccessible::positionAfter(int offset) const
{
    const long position = positionOf(offset);
    if (offset <= 0 || offsetOf(position) == offset)
        return position;
    return send(Sci::SCI_POSITIONRELATIVECODEUNITS, static_cast<unsigned long>(position), 1);
}

// ---- selection and caret ----------------------------------------------------------

void EditorAccessible::selection(int selectionIndex, int* startOffset, int* endOffset) const
{
    const long start = send(Sci::SCI_GETSELECTIONSTART);
    const long end = send(Sci::SCI_GETSELECTIONEND);
    // Only one selection is ever reported, index 0; any other index, or a bare caret, gives the
    // empty range 0..0.
    if (selectionIndex != 0 || start == end) {
        *startOffset = *endOffset = 0;
        return;
    }
    *startOffset = offsetOf(start);
    *endOffset = offsetOf(end);
}

int EditorAccessible::selectionCount() const
{
    return send(Sci::SCI_GETSELECTIONSTART) == send(Sci::SCI_GETSELECTIONEND) ? 0 : 1;
}

void EditorAccessible::addSelection(int startOffset, int endOffset) { setSelection(0, startOffset, endOffset); }

void EditorAccessible::removeSelection(int selectionIndex)
{
    // Collapses the selection onto the caret; the text itself stays.
    if (selectionIndex == 0)
        send(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(send(Sci::SCI_GETCURRENTPOS)));
}

void EditorAccessible::setSelection(int selectionIndex, int startOffset, int endOffset)
{
    // The start becomes the anchor and the end the caret, so a larger startOffset selects
    // backwards. positionOf turns negative offsets into 0, which keeps them from reaching
    // Scintilla, where a negative position has a special meaning.
    if (selectionIndex == 0)
        send(Sci::SCI_SETSEL, static_cast<unsigned long>(positionOf(startOffset)), positionOf(endOffset));
}

int EditorAccessible::cursorPosition() const { return offsetOf(send(Sci::SCI_GETCURRENTPOS)); }

void EditorAccessible::setCursorPosition(int position)
{
    // SCI_GOTOPOS also drops the selection and scrolls the caret into view.
    send(Sci::SCI_GOTOPOS, static_cast<unsigned long>(positionOf(position)));
}

// ---- text ---------------------------------------------------------------------------

int EditorAccessible::characterCount() const
{
    if (!indexed())
        return static_cast<int>(send(Sci::SCI_COUNTCODEUNITS, 0, send(Sci::SCI_GETLENGTH)));
    // Lines count from 0, so the line count names the line after the last one, and its index
    // position is the length of the whole text.
    const auto lines = static_cast<unsigned long>(send(Sci::SCI_GETLINECOUNT));
    return static_cast<int>(send(Sci::SCI_INDEXPOSITIONFROMLINE, lines, static_cast<long>(kUtf16Index)));
}

QString EditorAccessible::text(int startOffset, int endOffset) const
{
    startOffset = std::clamp(startOffset, 0, characterCount());
    // The end is clamped against the already clamped start, so a reversed range becomes empty
    // instead of giving a negative length.
    endOffset = std::clamp(endOffset, startOffset, characterCount());
    if (startOffset == endOffset)
        return {};
    const long from = positionOf(startOffset);
    const long to = positionAfter(endOffset);
    // The extra byte takes the terminating zero that SCI_GETTEXTRANGE writes; chop removes it
    // again before decoding.
    QByteArray bytes(static_cast<qsizetype>(to - from + 1), '\0');
    area()->SendScintilla(Sci::SCI_GETTEXTRANGE, from, to, bytes.data());
    bytes.chop(1);
    // Whole characters were read; half of a pair at either end is cut off.
    return QString::fromUtf8(bytes).mid(startOffset - offsetOf(from), endOffset - startOffset);
}

// Gives the line step lines away from the one holding offset, with its line break. Both outputs
// stay -1 when there is no such line, which around relies on. In "ab\r\ncd", offset 1 with step 1
// gives 4..6, "cd"; with step -1 it gives nothing.
QString EditorAccessible::line(int offset, int step, int* startOffset, int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    // In Qt's text interface an offset of -1 stands for the end of the text.
    if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count)
        return {};
    const long lines = send(Sci::SCI_GETLINECOUNT);
    const long line = send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(positionOf(offset))) + step;
    if (line < 0 || line >= lines)
        return {};
    const long start = send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const long end = line + 1 < lines ? send(Sci::SCI_POSITIONFROMLINE, static_cast<unsigned long>(line + 1))
                                      : send(Sci::SCI_GETLENGTH);
    *startOffset = offsetOf(start);
    *endOffset = offsetOf(end);
    return text(*startOffset, *endOffset);
}

// Where a character, word or sentence starts and ends around an offset, in
// the units of text. Qt's rule: an item runs between boundaries that start or
// end one; at the end of the text a word or sentence is the last one, a
// character is nothing. A negative step gives the item before, a positive one the item after.
namespace {

// A start of -1 means no item was found; an empty item at a real place has start equal to end.
struct Span {
    int start = -1;
    int end = -1;
};

// Finds the item at offset first, then moves one item back or on. The gap between words is an item
// as well: in "Hi all", offset 1 gives 0..2, and step 1 from there gives the space, 2..3.
Span itemAround(const QString& text, int offset, QTextBoundaryFinder::BoundaryType type, int step)
{
    const int length = static_cast<int>(text.size());
    if (length == 0 || offset < 0 || offset > length)
        return {};
    QTextBoundaryFinder finder(type, text);
    const auto itemBoundary = [&](int position) {
        finder.setPosition(position);
        // Both ends of the text always count as boundaries, so the searches below stop there
        // whatever the finder says.
        return position == 0 || position == length ||
               (finder.isAtBoundary() &&
                (finder.boundaryReasons() & (QTextBoundaryFinder::StartOfItem | QTextBoundaryFinder::EndOfItem)));
    };
    const auto previous = [&](int position) {
        // Moves before it tests, so a boundary is never returned as its own neighbour. The callers
        // must not pass 0 here, nor length to next.
        do
            --position;
        while (position > 0 && !itemBoundary(position));
        return position;
    };
    const auto next = [&](int position) {
        do
            ++position;
        while (position < length && !itemBoundary(position));
        return position;
    };
    if (offset == length && type == QTextBoundaryFinder::Grapheme) {
        if (step == 0)
            return {length, length};
        return step < 0 ? Span{previous(length), length} : Span{};
    }
    // An offset on a boundary belongs to the item that starts there. Inside an item the search
    // goes back to its start, and at the end of the text back to the start of the last item.
    int start = offset;
    if (offset == length || !itemBoundary(offset))
        start = previous(offset);
    Span span{start, next(start)};
    if (step < 0) {
        if (span.start == 0)
            return {};
        span = {previous(span.start), span.start};
    } else if (step > 0) {
        if (span.end >= length)
            return {};
        span = {span.end, next(span.end)};
    }
    return span;
}

} // namespace

// Shared by the three text...Offset methods, which differ only in step: -1 before, 0 at, 1 after.
// The outputs start at -1 and stay so whenever nothing is found.
QString EditorAccessible::around(int offset, QAccessible::TextBoundaryType boundaryType, int step, int* startOffset,
                                 int* endOffset) const
{
    *startOffset = *endOffset = -1;
    const int count = characterCount();
    if (offset == -1)
        offset = count;
    if (offset < 0 || offset > count)
        return {};
    switch (boundaryType) {
    case QAccessible::LineBoundary:
    case QAccessible::ParagraphBoundary: return line(offset, step, startOffset, endOffset);
    case QAccessible::NoBoundary:
        *startOffset = 0;
        *endOffset = count;
        return text(0, count);
    case QAccessible::CharBoundary: {
        // A character never spans lines (CR LF ends its line): the lines
        // around the offset are enough.
        int from = 0;
        int to = 0;
        int ignored = 0;
        // The range starts one line earlier for a step back and ends one line later for a step on,
        // as the neighbouring character may lie there. A result of -1 means that there is no such
        // line, and the offset's own line is used instead.
        line(offset, step < 0 ? -1 : 0, &from, &ignored);
        if (from < 0)
            line(offset, 0, &from, &ignored);
        line(offset, step > 0 ? 1 : 0, &ignored, &to);
        if (to < 0)
            line(offset, 0, &ignored, &to);
        // The finder sees only these lines, so from is taken off the offset here and added back to
        // the span. In "ab\r\ncd", offset 4 with step -1 reads from 0 and gives 2..4, the CR LF as
        // one character.
        const Span span = itemAround(text(from, to), offset - from, QTextBoundaryFinder::Grapheme, step);
        if (span.start < 0)
            return {};
        *startOffset = from + span.start;
        *endOffset = from + span.end;
        return text(*startOffset, *endOffset);
    }
    case QAccessible::WordBoundary:
    case QAccessible::SentenceBoundary: {
        // A sentence can run over line breaks, so the whole text is searched, and the span needs
        // no shift because it starts at 0.
        const QString all = text(0, count);
        const Span span = itemAround(all, offset,
                                     boundaryType == QAccessible::WordBoundary ? QTextBoundaryFinder::Word
                                                                               : QTextBoundaryFinder::Sentence,
                                     step);
        if (span.start < 0)
            return {};
        *startOffset = span.start;
        *endOffset = span.end;
        return all.mid(span.start, span.end - span.start);
    }
    }
    return {};
}

QString EditorAccessible::textBeforeOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                           int* endOffset) const
{
    return around(offset, boundaryType, -1, startOffset, endOffset);
}

QString EditorAccessible::textAfterOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                          int* endOffset) const
{
    return around(offset, boundaryType, 1, startOffset, endOffset);
}

QString EditorAccessible::textAtOffset(int offset, QAccessible::TextBoundaryType boundaryType, int* startOffset,
                                       int* endOffset) const
{
    return around(offset, boundaryType, 0, startOffset, endOffset);
}

// ---- geometry -----------------------------------------------------------------------

QRect EditorAccessible::characterRect(int offset) const
{
    const int count = characterCount();
    // An offset equal to count is allowed: it is the place after the last character, where the
    // caret can stand.
    if (offset < 0 || offset > count)
        return {};
    const long position = positionOf(offset);
    const int x = static_cast<int>(send(Sci::SCI_POINTXFROMPOSITION, 0, position));
    const int y = static_cast<int>(send(Sci::SCI_POINTYFROMPOSITION, 0, position));
    const auto line = static_cast<unsigned long>(send(Sci::SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
    const int height = static_cast<int>(send(Sci::SCI_TEXTHEIGHT, line));
    int width = 0;
    if (offset == count) {
        // The end of the text holds no character: it is where the caret stands.
        width = static_cast<int>(send(Sci::SCI_GETCARETWIDTH));
    } else {
        const long next = send(Sci::SCI_POSITIONAFTER, static_cast<unsigned long>(position));
        const int nextX = static_cast<int>(send(Sci::SCI_POINTXFROMPOSITION, 0, next));
        const int nextY = static_cast<int>(send(Sci::SCI_POINTYFROMPOSITION, 0, next));
        // The next character gives the width only if it stands on the same row and further right;
        // after a line break or a wrap it is on another row.
        if (nextY == y && nextX > x) {
            width = nextX - x;
        } else {
            // A line break (or the last character before a wrap) is drawn as
            // nothing; it takes the place of a space at the end of its line.
            const long style = send(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(position));
            width = static_cast<int>(area()->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(style), " "));
        }
    }
    // Scintilla's points are relative to the viewport, while accessibility works in screen
    // coordinates. The width is at least 1, so that the rectangle never has zero width.
    return {area()->viewport()->mapToGlobal(QPoint(x, y)), QSize(std::max(width, 1), height)};
}

int EditorAccessible::offsetAtPoint(const QPoint& point) const
{
    const QPoint at = area()->viewport()->mapFromGlobal(point);
    const long position =
        send(Sci::SCI_CHARPOSITIONFROMPOINTCLOSE, static_cast<unsigned long>(std::max(at.x(), 0)), at.y());
    if (at.x() < 0 || position < 0)
        return -1;
    return offsetOf(position);
}

void EditorAccessible::scrollToSubstring(int startIndex, int endIndex)
{
    // SCI_SCROLLRANGE takes the secondary end first and favours the primary one when both do not
    // fit, so the start of the substring stays in view.
    send(Sci::SCI_SCROLLRANGE, static_cast<unsigned long>(positionAfter(endIndex)), positionOf(startIndex));
}

QString EditorAccessible::attributes(int offset, int* startOffset, int* endOffset) const
{
    // Colours only mark up the source; the text carries no attributes.
    const int count = characterCount();
    if (offset < 0 || offset > count) {
        *startOffset = *endOffset = -1;
        return {};
    }
    *startOffset = 0;
    *endOffset = count;
    return {};
}

// ---- editing ------------------------------------------------------------------------

void EditorAccessible::deleteText(int startOffset, int endOffset) { replaceText(startOffset, endOffset, QString()); }

// An insertion is a replacement of an empty range, as a deletion is one by empty text, so all
// three edits take the same path.
void EditorAccessible::insertText(int offset, const QString& text) { replaceText(offset, offset, text); }

void EditorAccessible::replaceText(int startOffset, int endOffset, const QString& text)
{
    // The offsets may come in either order. The range is widened outwards to whole characters, so
    // that an edit cannot leave half of a multi-byte one in the page.
    const long from = positionOf(std::min(startOffset, endOffset));
    const long to = positionAfter(std::max(startOffset, endOffset));
    area()->replaceRange(from, to, area()->input(text));
}
