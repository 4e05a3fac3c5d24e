// re1: Scintilla set up as a plain UTF-8 text area with HTML colouring, and the core's adapter on it.
#include "EditorArea.h"

#include "EditorAccessible.h"
#include "LongLines.h"

#include "core/declaredcharset.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>

#include <QAccessible>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <array>
#include <stdexcept>

namespace {

using Sci = QsciScintillaBase;

// The character index Scintilla keeps per line: code points, as the core counts.
constexpr long kUtf32Index = Sci::SC_LINECHARACTERINDEX_UTF32;
// Both indexes come and go together: code points for the capacity, UTF-16
// units for assistive tools (see EditorAccessible).
constexpr unsigned long kIndexes = Sci::SC_LINECHARACTERINDEX_UTF32 | Sci::SC_LINECHARACTERINDEX_UTF16;

// The keys of a plain text box keep Scintilla's bindings; every other command
// (line cut, duplicate, transpose, case change, zoom, rectangles...) loses its
// keys so that nothing surprising happens to the page.
// clang-format off
constexpr std::array kKeptCommands = {
    // caret movement and selection
    QsciCommand::LineDown, QsciCommand::LineDownExtend, QsciCommand::LineUp, QsciCommand::LineUpExtend,
    QsciCommand::CharLeft, QsciCommand::CharLeftExtend, QsciCommand::CharRight, QsciCommand::CharRightExtend,
    QsciCommand::WordLeft, QsciCommand::WordLeftExtend, QsciCommand::WordRight, QsciCommand::WordRightExtend,
    QsciCommand::Home, QsciCommand::HomeExtend, QsciCommand::HomeDisplay, QsciCommand::HomeDisplayExtend,
    QsciCommand::HomeWrap, QsciCommand::HomeWrapExtend, QsciCommand::VCHome, QsciCommand::VCHomeExtend,
    QsciCommand::VCHomeWrap, QsciCommand::VCHomeWrapExtend,
    QsciCommand::LineEnd, QsciCommand::LineEndExtend, QsciCommand::LineEndDisplay, QsciCommand::LineEndDisplayExtend,
    QsciCommand::LineEndWrap, QsciCommand::LineEndWrapExtend,
    QsciCommand::DocumentStart, QsciCommand::DocumentStartExtend, QsciCommand::DocumentEnd,
    QsciCommand::DocumentEndExtend,
    QsciCommand::PageUp, QsciCommand::PageUpExtend, QsciCommand::PageDown, QsciCommand::PageDownExtend,
    QsciCommand::StutteredPageUp, QsciCommand::StutteredPageUpExtend, QsciCommand::StutteredPageDown,
    QsciCommand::StutteredPageDownExtend,
    QsciCommand::SelectAll, QsciCommand::Cancel,
    // editing
    QsciCommand::Delete, QsciCommand::DeleteBack, QsciCommand::DeleteBackNotLine, QsciCommand::DeleteWordLeft,
    QsciCommand::DeleteWordRight, QsciCommand::Newline, QsciCommand::EditToggleOvertype,
    QsciCommand::SelectionCut, QsciCommand::SelectionCopy, QsciCommand::Paste, QsciCommand::Undo, QsciCommand::Redo,
};
// clang-format on

struct StyleColour {
    int style;
    QRgb colour;
};

// Every style not listed stays black.
constexpr QRgb kTagColour = EditorArea::kTagColour;
constexpr QRgb kAttributeColour = EditorArea::kAttributeColour;
constexpr QRgb kValueColour = EditorArea::kValueColour;
constexpr QRgb kCommentColour = EditorArea::kCommentColour;
constexpr QRgb kEntityColour = EditorArea::kEntityColour;

constexpr StyleColour kStyleColours[] = {
    {QsciLexerHTML::Tag, kTagColour},
    {QsciLexerHTML::UnknownTag, kTagColour},
    {QsciLexerHTML::XMLTagEnd, kTagColour},
    {QsciLexerHTML::XMLStart, kTagColour},
    {QsciLexerHTML::XMLEnd, kTagColour},
    {QsciLexerHTML::Script, kTagColour},
    {QsciLexerHTML::SGMLDefault, kTagColour},
    {QsciLexerHTML::SGMLCommand, kTagColour},
    {QsciLexerHTML::Attribute, kAttributeColour},
    {QsciLexerHTML::UnknownAttribute, kAttributeColour},
    {QsciLexerHTML::SGMLParameter, kAttributeColour},
    {QsciLexerHTML::HTMLNumber, kValueColour},
    {QsciLexerHTML::HTMLDoubleQuotedString, kValueColour},
    {QsciLexerHTML::HTMLSingleQuotedString, kValueColour},
    {QsciLexerHTML::HTMLValue, kValueColour},
    {QsciLexerHTML::SGMLDoubleQuotedString, kValueColour},
    {QsciLexerHTML::SGMLSingleQuotedString, kValueColour},
    {QsciLexerHTML::HTMLComment, kCommentColour},
    {QsciLexerHTML::SGMLComment, kCommentColour},
    {QsciLexerHTML::CDATA, kCommentColour},
    {QsciLexerHTML::Entity, kEntityColour},
    {QsciLexerHTML::SGMLEntity, kEntityColour},
    {QsciLexerHTML::JavaScriptComment, kCommentColour},
    {QsciLexerHTML::JavaScriptCommentLine, kCommentColour},
    {QsciLexerHTML::JavaScriptCommentDoc, kCommentColour},
    {QsciLexerHTML::JavaScriptKeyword, kTagColour},
    {QsciLexerHTML::JavaScriptDoubleQuotedString, kValueColour},
    {QsciLexerHTML::JavaScriptSingleQuotedString, kValueColour},
    {QsciLexerHTML::JavaScriptNumber, kValueColour},
};

// Courier 13 pixels high. Scintilla sizes its styles in points, so the pixel
// height is turned into points for the screen's resolution.
QFont editorFont(const QWidget* widget)
{
    QFont font(QStringLiteral("Courier"));
    font.setPointSizeF(13.0 * 72.0 / widget->logicalDpiY());
    font.setStyleHint(QFont::TypeWriter);
    font.setFixedPitch(true);
    return font;
}

} // namespace

EditorArea::EditorArea(QWidget* parent) : QsciScintilla(parent)
{
    // Installed after QScintilla's factory, so asked first.
    static const bool described = (QAccessible::installFactory(&EditorAccessible::describe), true);
    Q_UNUSED(described);
    setUtf8(true);
    indexed();
    setEolMode(EolWindows);
    for (int margin = 0; margin < kMargins; ++margin)
        setMarginWidth(margin, 0);
    setFolding(NoFoldStyle);
    setAutoIndent(false);
    setAutoCompletionSource(AcsNone);
    setAutoCompletionThreshold(-1);
    setBraceMatching(NoBraceMatch);
    setWrapMode(WrapNone);
    setIndentationsUseTabs(true);
    setTabWidth(8);
    setUpLook();
    setUpKeys();
    // QScintilla's own update handler asks Scintilla for the caret's column at
    // every key, to announce it in cursorPositionChanged; the column is counted
    // from the start of the line, megabytes on a minified page. Nothing here
    // listens to that signal and brace matching is off, so the handler goes.
    disconnect(this, &QsciScintillaBase::SCN_UPDATEUI, this, nullptr);
    // Assistive tools follow the caret through re1's own description.
    connect(this, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if (updated & (SC_UPDATE_CONTENT | SC_UPDATE_SELECTION))
            EditorAccessible::followCaret(this);
        if (updated & SC_UPDATE_SELECTION)
            emit caretMoved();
        const bool scrolled = updated & (SC_UPDATE_V_SCROLL | SC_UPDATE_H_SCROLL);
        if ((updated & SC_UPDATE_CONTENT) || scrolled)
            emit viewUpdated(updated & SC_UPDATE_CONTENT, scrolled);
    });

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int, int, int, int, int token, int) {
                followUndoMarks(position, type, token);
                refuseOverCapacity(type, length);
                followLineLengths(position, type, length);
                const bool before = type & (SC_MOD_BEFOREINSERT | SC_MOD_BEFOREDELETE);
                if (!before && !(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
                    return;
                const bool inserted = type & (SC_MOD_INSERTTEXT | SC_MOD_BEFOREINSERT);
                const std::string_view bytes = text ? std::string_view(text, static_cast<std::size_t>(length)) : "";
                Edit edit;
                edit.position = position;
                edit.addedLength = inserted ? length : 0;
                edit.removedLength = inserted ? 0 : length;
                (inserted ? edit.added : edit.removed) = bytes;
                edit.undoOrRedo = type & (SC_PERFORMED_UNDO | SC_PERFORMED_REDO);
                if (before)
                    emit aboutToEdit(edit);
                else
                    emit edited(edit);
            });
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this](int position) {
        longLines_->styleNeeded(static_cast<std::size_t>(styledTo()), static_cast<std::size_t>(position));
    });
}

void EditorArea::setUpLook()
{
    const QFont font = editorFont(this);
    setFont(font);

    auto* lexer = new QsciLexerHTML(this);
    lexer->setDefaultFont(font);
    lexer->setFont(font, -1);
    lexer->setDefaultColor(Qt::black);
    lexer->setColor(Qt::black, -1);
    lexer->setDefaultPaper(Qt::white);
    lexer->setPaper(Qt::white, -1);
    for (const StyleColour& entry : kStyleColours)
        lexer->setColor(QColor(entry.colour), entry.style);
    setLexer(lexer);
    longLines_ = std::make_unique<LongLines>(this, lexer);
    // Huge pages open at once: only what is on screen is coloured before the
    // first paint, the rest while the program is idle.
    SendScintilla(SCI_SETIDLESTYLING, SC_IDLESTYLING_TOVISIBLE);

    // The C1 controls (in a Windows-1252 page only its five undefined bytes
    // 0x81, 0x8D, 0x8F, 0x90 and 0x9D) have no glyph: they show as marked hex
    // codes, the way Scintilla marks the other control characters.
    for (int code = 0x80; code <= 0x9F; ++code) {
        const char key[3] = {'\xC2', static_cast<char>(code), '\0'};
        const QByteArray shown = "x" + QByteArray::number(code, 16).toUpper();
        SendScintilla(SCI_SETREPRESENTATION, key, shown.constData());
    }
}

void EditorArea::followLineLengths(int position, int type, int length)
{
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    // Either way: an undo can bring a long page back as well as take one away.
    if (accessibleText_ != (static_cast<std::size_t>(textLength()) <= kAccessibleTextBytes)) {
        // Not from inside Scintilla's change, which its accessible text may be following.
        QMetaObject::invokeMethod(
            this, [this] { describeToAssistiveTools(); }, Qt::QueuedConnection);
    }
    longLines_->followChange(position, type, length);
}

void EditorArea::describeToAssistiveTools()
{
    describeToAssistiveTools(static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)));
}

void EditorArea::describeToAssistiveTools(std::size_t size)
{
    const bool withText = size <= kAccessibleTextBytes;
    if (withText == accessibleText_)
        return;
    accessibleText_ = withText;
    // Interfaces are made once per widget and kept; dropping the one there is
    // lets the next question make the description that fits now.
    if (QAccessibleInterface* described = QAccessible::queryAccessibleInterface(this))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(described));
}

void EditorArea::setUpKeys()
{
    for (QsciCommand* command : standardCommands()->commands()) {
        if (std::find(kKeptCommands.begin(), kKeptCommands.end(), command->command()) != kKeptCommands.end())
            continue;
        command->setKey(0);
        command->setAlternateKey(0);
    }
}

std::string_view EditorArea::text() const
{
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const auto* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return {data, length};
}

void EditorArea::loadText(std::string_view text)
{
    loadPieces(text.size(), [text](const PieceSink& sink) { sink(text); });
}

bool EditorArea::replacePage(quorvel::PageFile& file)
{
    return replacePieces(file.textSize, file.encoding,
                         [&file](const PieceSink& sink) { quorvel::forEachTextPiece(file, sink); });
}

bool EditorArea::replacePage(std::string_view text, quorvel::PageEncoding encoding)
{
    return replacePieces(text.size(), encoding, [text](const PieceSink& sink) { sink(text); });
}

namespace {

// A replacement's own undo action carries the encodings before and after it.
constexpr int kEncodingMark = 0x51450000;
constexpr int kEncodingMarkMask = 0x7FFF0000;
// An aid's step may carry the caret's place for its undo and redo (see UndoStep::caretAfter).
constexpr int kCaretMark = 0x40000000;
constexpr int kCaretMarkMask = 0x7C000000;
constexpr int kCaretPlaceMask = 0x00FFFFFF;
constexpr int kAfterUndo = 0x01000000;
constexpr int kAfterRedo = 0x02000000;

int encodingToken(quorvel::PageEncoding before, quorvel::PageEncoding after)
{
    return kEncodingMark | (static_cast<int>(before) << 8) | static_cast<int>(after);
}

} // namespace

bool EditorArea::replacePieces(std::size_t size, quorvel::PageEncoding encoding,
                               const std::function<void(const PieceSink&)>& forEachPiece)
{
    const auto current = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const bool keepUndo = current <= undoableBytes_ && size <= undoableBytes_;
    if (keepUndo) {
        SendScintilla(SCI_BEGINUNDOACTION);
        SendScintilla(SCI_ADDUNDOACTION, static_cast<unsigned long>(encodingToken(encoding_, encoding)), 0L);
    }
    try {
        loadPieces(size, forEachPiece, keepUndo);
    } catch (...) {
        if (keepUndo)
            SendScintilla(SCI_ENDUNDOACTION);
        throw;
    }
    if (keepUndo)
        SendScintilla(SCI_ENDUNDOACTION);
    encoding_ = encoding;
    emit pageReplaced(keepUndo);
    return keepUndo;
}

void EditorArea::followUndoMarks(int position, int type, int token)
{
    if (!(type & SC_MOD_CONTAINER))
        return;
    // Scintilla hands a step's mark back as the token or, on undo and redo, as the position.
    const int mark = (token & kCaretMarkMask) == kCaretMark ? token : position;
    if ((mark & kCaretMarkMask) == kCaretMark) {
        if (((type & SC_PERFORMED_UNDO) && (mark & kAfterUndo)) ||
            ((type & SC_PERFORMED_REDO) && (mark & kAfterRedo))) {
            caretAfterUndo_ = mark & kCaretPlaceMask;
            // Scintilla places the caret itself once the step is done; this comes after.
            QMetaObject::invokeMethod(this, &EditorArea::placeCaretAfterUndo, Qt::QueuedConnection);
        }
        return;
    }
    if ((token & kEncodingMarkMask) != kEncodingMark)
        return;
    if (type & SC_PERFORMED_UNDO) {
        encoding_ = static_cast<quorvel::PageEncoding>((token >> 8) & 0xFF);
        emit replacementUndone();
    } else if (type & SC_PERFORMED_REDO) {
        encoding_ = static_cast<quorvel::PageEncoding>(token & 0xFF);
        emit replacementRedone();
    }
}

void EditorArea::placeCaretAfterUndo()
{
    if (caretAfterUndo_ < 0)
        return;
    placeCaret(std::min(caretAfterUndo_, textLength()));
    caretAfterUndo_ = -1;
}

void EditorArea::UndoStep::caretAfter(long caret, int following)
{
    if (caret < 0 || caret > kCaretPlaceMask)
        return;
    const int kind = ((following & AfterUndo) ? kAfterUndo : 0) | ((following & AfterRedo) ? kAfterRedo : 0);
    area_->SendScintilla(SCI_ADDUNDOACTION, static_cast<unsigned long>(kCaretMark | kind | static_cast<int>(caret)),
                         0L);
}

void EditorArea::loadPieces(std::size_t size, const std::function<void(const PieceSink&)>& forEachPiece, bool keepUndo)
{
    capacity_.unchecked([&] { loadUnchecked(size, forEachPiece, keepUndo); });
    emit pageLoaded();
}

void EditorArea::loadUnchecked(std::size_t size, const std::function<void(const PieceSink&)>& forEachPiece,
                               bool keepUndo)
{
    // QScintilla turns the text of every change it is told about into a
    // QString for accessibility; for a whole page that is most of the load
    // time, so it hears nothing of the swap.
    const auto eventMask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0);
    if (!keepUndo)
        SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_CLEARALL);
    // A page far over the capacity loads without the character index: nothing
    // it holds counts characters (see indexed()).
    if (size > kIndexedBytes && indexed())
        SendScintilla(SCI_RELEASELINECHARACTERINDEX, kIndexes);
    // Room for exactly the text (and its styles) up front: appending would
    // leave a sixth of the size spare as well, and copy the text as it grows.
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(size + 1));
    // Coloured unless a line turns out too long: attaching the lexer colours
    // the whole text, so that is done while there is none.
    longLines_->setPlain(false);
    describeToAssistiveTools(size);
    // Pieces end after a line break, so the longest line lies within one.
    std::size_t longest = 0;
    forEachPiece([this, &longest](std::string_view piece) {
        longest = std::max(longest, LongLines::longestLine(piece));
        SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(piece.size()), piece.data());
    });
    describeToAssistiveTools();
    // Styled before the caret is placed, which lays the first line out.
    longLines_->setPlain(longest > kLongLine);
    SendScintilla(SCI_SETMODEVENTMASK, eventMask);
    if (!keepUndo) {
        SendScintilla(SCI_SETUNDOCOLLECTION, 1);
        SendScintilla(SCI_EMPTYUNDOBUFFER);
    }
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0);
}

void EditorArea::appendWithoutUndo(std::string_view text)
{
    // Undo positions would go stale after a change it did not record, so the
    // history is emptied as well.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    capacity_.expect(text);
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

std::string EditorArea::input(const QString& text, InputGoes where) const
{
    const std::u16string typed = text.toStdU16String();
    followDeclaration(typed, where);
    return quorvel::pageInput(typed, encoding_);
}

void EditorArea::followDeclaration(std::u16string_view text, InputGoes where) const
{
    // This runs for every key: the cheap questions first. The page's start
    // is read only for a character outside ASCII (a few microseconds, see
    // bench_core BM_DeclaredCharset), and the whole page looked at only when
    // its declaration would change the encoding.
    if (encoding_ != quorvel::PageEncoding::Windows1252 && encoding_ != quorvel::PageEncoding::Utf8)
        return;
    if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
        return;
    // The page's first bytes as they will be, the new text in its place.
    constexpr auto kHead = static_cast<long>(quorvel::kDeclarationBytes);
    const auto length = SendScintilla(SCI_GETLENGTH);
    const bool atEnd = where == InputGoes::AtEnd;
    const long from = atEnd ? length : SendScintilla(SCI_GETSELECTIONSTART);
    const long to = atEnd ? length : SendScintilla(SCI_GETSELECTIONEND);
    std::string head(range(0, std::min(from, kHead)));
    head += quorvel::pageInput(text.substr(0, quorvel::kDeclarationBytes), quorvel::PageEncoding::Utf8);
    if (static_cast<long>(head.size()) < kHead)
        head += range(to, std::min(length, to + kHead - static_cast<long>(head.size())));
    const quorvel::PageEncoding declared = quorvel::encodingForFirstNonAscii(encoding_, head);
    if (declared != encoding_ && asciiOutside(from, to))
        encoding_ = declared;
}

bool EditorArea::asciiOutside(long from, long to) const
{
    const auto bytes = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const auto replaced = static_cast<std::size_t>(to - from);
    if (indexed())
        return characterCount() - (characterIndex(to) - characterIndex(from)) == bytes - replaced;
    const auto ascii = [](char c) { return static_cast<unsigned char>(c) < 0x80; };
    const std::string_view page = text();
    return std::all_of(page.begin(), page.begin() + from, ascii) && std::all_of(page.begin() + to, page.end(), ascii);
}

// ---- The aids' view ----------------------------------------------------------------

long EditorArea::textLength() const { return SendScintilla(SCI_GETLENGTH); }
long EditorArea::caretPosition() const { return SendScintilla(SCI_GETCURRENTPOS); }
long EditorArea::anchorPosition() const { return SendScintilla(SCI_GETANCHOR); }
long EditorArea::selectionStart() const { return SendScintilla(SCI_GETSELECTIONSTART); }
long EditorArea::selectionEnd() const { return SendScintilla(SCI_GETSELECTIONEND); }
void EditorArea::moveCaret(long position) { SendScintilla(SCI_GOTOPOS, static_cast<unsigned long>(position)); }

void EditorArea::placeCaret(long position)
{
    SendScintilla(SCI_SETEMPTYSELECTION, static_cast<unsigned long>(position));
}

void EditorArea::scrollToShow(long from, long to)
{
    SendScintilla(SCI_SCROLLRANGE, static_cast<unsigned long>(from), to);
}

void EditorArea::selectRange(long anchor, long caret)
{
    SendScintilla(SCI_SETSEL, static_cast<unsigned long>(anchor), caret);
}

std::string_view EditorArea::range(long from, long to) const
{
    const long length = textLength();
    from = std::clamp(from, 0L, length);
    to = std::clamp(to, from, length);
    if (to == from)
        return {};
    const auto* data =
        reinterpret_cast<const char*>(SendScintilla(SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), to - from));
    return {data, static_cast<std::size_t>(to - from)};
}

int EditorArea::styleAt(long position) const
{
    return static_cast<int>(SendScintilla(SCI_GETSTYLEAT, static_cast<unsigned long>(position)));
}

long EditorArea::styledTo() const { return SendScintilla(SCI_GETENDSTYLED); }

void EditorArea::styleUpTo(long position)
{
    const long styled = styledTo();
    if (styled < position)
        SendScintilla(SCI_COLOURISE, static_cast<unsigned long>(styled), position);
}

void EditorArea::setListRows(int rows) { SendScintilla(SCI_AUTOCSETMAXHEIGHT, static_cast<unsigned long>(rows)); }

void EditorArea::takeListChoice() { SendScintilla(SCI_AUTOCCOMPLETE); }

int EditorArea::lineOf(long position) const
{
    return static_cast<int>(SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position)));
}

long EditorArea::lineStart(int line) const
{
    return SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
}

long EditorArea::lineEnd(int line) const
{
    return SendScintilla(SCI_GETLINEENDPOSITION, static_cast<unsigned long>(line));
}

int EditorArea::lineTotal() const { return static_cast<int>(SendScintilla(SCI_GETLINECOUNT)); }

int EditorArea::firstLineShown() const
{
    return static_cast<int>(SendScintilla(SCI_DOCLINEFROMVISIBLE, SendScintilla(SCI_GETFIRSTVISIBLELINE)));
}

int EditorArea::lastLineShown() const
{
    const long last = SendScintilla(SCI_GETFIRSTVISIBLELINE) + SendScintilla(SCI_LINESONSCREEN) + 1;
    return static_cast<int>(SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(last)));
}

void EditorArea::centreOn(long position)
{
    moveCaret(position);
    const long shown = SendScintilla(SCI_VISIBLEFROMDOCLINE, static_cast<unsigned long>(lineOf(position)));
    const long onScreen = SendScintilla(SCI_LINESONSCREEN);
    SendScintilla(SCI_SETFIRSTVISIBLELINE, static_cast<unsigned long>(std::max(0L, shown - onScreen / 2)));
}

QPoint EditorArea::pointOf(long position) const
{
    const auto at = static_cast<unsigned long>(position);
    return {static_cast<int>(SendScintilla(SCI_POINTXFROMPOSITION, 0UL, at)),
            static_cast<int>(SendScintilla(SCI_POINTYFROMPOSITION, 0UL, at))};
}

long EditorArea::positionNear(QPoint point) const
{
    return SendScintilla(SCI_CHARPOSITIONFROMPOINTCLOSE, static_cast<unsigned long>(point.x()), point.y());
}

long EditorArea::positionAt(QPoint point) const
{
    return SendScintilla(SCI_POSITIONFROMPOINT, static_cast<unsigned long>(point.x()), point.y());
}

int EditorArea::lineAtHeight(int y) const
{
    const long visible = SendScintilla(SCI_GETFIRSTVISIBLELINE) + y / std::max(1, lineHeight());
    const auto line = static_cast<int>(SendScintilla(SCI_DOCLINEFROMVISIBLE, static_cast<unsigned long>(visible)));
    return line < lineTotal() ? line : -1;
}

int EditorArea::lineHeight() const { return static_cast<int>(SendScintilla(SCI_TEXTHEIGHT, 0UL)); }

int EditorArea::marginsWidth() const
{
    auto width = static_cast<int>(SendScintilla(SCI_GETMARGINLEFT));
    for (int margin = 0; margin < kMargins; ++margin)
        width += static_cast<int>(SendScintilla(SCI_GETMARGINWIDTHN, static_cast<unsigned long>(margin)));
    return width;
}

void EditorArea::showTip(long position, const QByteArray& text)
{
    SendScintilla(SCI_CALLTIPSHOW, static_cast<uintptr_t>(position), text.constData());
}

void EditorArea::cancelTip() { SendScintilla(SCI_CALLTIPCANCEL); }

int EditorArea::textWidth(int style, const QByteArray& text) const
{
    return static_cast<int>(SendScintilla(SCI_TEXTWIDTH, static_cast<unsigned long>(style), text.constData()));
}

int EditorArea::allocate(std::vector<std::string>& names, std::string_view name, int first, int last)
{
    const auto found = std::find(names.begin(), names.end(), name);
    if (found != names.end())
        return first + static_cast<int>(found - names.begin());
    if (first + static_cast<int>(names.size()) > last)
        throw std::logic_error("no number is left for " + std::string(name));
    names.emplace_back(name);
    return first + static_cast<int>(names.size()) - 1;
}

// Indicators from INDIC_CONTAINER on are the program's own (those below are the lexers'); markers past 24
// are kept for folding; Scintilla has five margins, drawn in their order from the left, and draws markers
// in their order, the last on top.
int EditorArea::indicator(std::string_view name) { return allocate(indicators_, name, INDIC_CONTAINER, INDIC_IME - 1); }
int EditorArea::marker(std::string_view name) { return allocate(markers_, name, 0, SC_MARKNUM_FOLDEREND - 1); }
int EditorArea::margin(std::string_view name) { return allocate(margins_, name, 0, kMargins - 1); }

void EditorArea::changeIndicator(int indicator, long from, long length, int value)
{
    const auto eventMask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(eventMask & ~SC_MOD_CHANGEINDICATOR));
    SendScintilla(SCI_SETINDICATORCURRENT, static_cast<unsigned long>(indicator));
    if (value) {
        SendScintilla(SCI_SETINDICATORVALUE, static_cast<unsigned long>(value));
        SendScintilla(SCI_INDICATORFILLRANGE, static_cast<unsigned long>(from), length);
    } else {
        SendScintilla(SCI_INDICATORCLEARRANGE, static_cast<unsigned long>(from), length);
    }
    SendScintilla(SCI_SETMODEVENTMASK, static_cast<unsigned long>(eventMask));
}

void EditorArea::fillIndicator(int indicator, long from, long length, int value)
{
    changeIndicator(indicator, from, length, value);
}

void EditorArea::clearIndicator(int indicator, long from, long length) { changeIndicator(indicator, from, length, 0); }

int EditorArea::indicatorValueAt(int indicator, long position) const
{
    return static_cast<int>(SendScintilla(SCI_INDICATORVALUEAT, static_cast<unsigned long>(indicator), position));
}

void EditorArea::setIndicatorAlpha(int indicator, int alpha)
{
    SendScintilla(SCI_INDICSETALPHA, static_cast<unsigned long>(indicator), alpha);
}

long EditorArea::indicatorStart(int indicator, long position) const
{
    return SendScintilla(SCI_INDICATORSTART, static_cast<unsigned long>(indicator), position);
}

long EditorArea::indicatorEnd(int indicator, long position) const
{
    return SendScintilla(SCI_INDICATOREND, static_cast<unsigned long>(indicator), position);
}

EditorArea::UndoStep::UndoStep(EditorArea* area) : area_(area) { area_->SendScintilla(SCI_BEGINUNDOACTION); }
EditorArea::UndoStep::~UndoStep() { area_->SendScintilla(SCI_ENDUNDOACTION); }

bool EditorArea::indexed() const
{
    if (SendScintilla(SCI_GETLINECHARACTERINDEX) & SC_LINECHARACTERINDEX_UTF32)
        return true;
    if (static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)) > kIndexedBytes)
        return false;
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, kIndexes);
    return true;
}

std::size_t EditorArea::characterCount() const
{
    const auto bytes = SendScintilla(SCI_GETLENGTH);
    if (!indexed())
        return static_cast<std::size_t>(bytes); // far over the capacity either way
    const auto lines = SendScintilla(SCI_GETLINECOUNT);
    return static_cast<std::size_t>(
        SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(lines), kUtf32Index));
}

std::size_t EditorArea::characterIndex(long position) const
{
    if (!indexed())
        return static_cast<std::size_t>(SendScintilla(SCI_COUNTCHARACTERS, 0UL, position));
    const auto line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const auto lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    const auto before = SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), kUtf32Index);
    return static_cast<std::size_t>(
        before + SendScintilla(SCI_COUNTCHARACTERS, static_cast<unsigned long>(lineStart), position));
}

long EditorArea::positionOfCharacter(std::size_t index) const
{
    const auto length = SendScintilla(SCI_GETLENGTH);
    if (!indexed()) {
        const auto position = SendScintilla(SCI_POSITIONRELATIVE, 0UL, static_cast<long>(index));
        return position > 0 || index == 0 ? position : length;
    }
    if (index >= characterCount())
        return length;
    const auto line = SendScintilla(SCI_LINEFROMINDEXPOSITION, static_cast<unsigned long>(index), kUtf32Index);
    const auto before = SendScintilla(SCI_INDEXPOSITIONFROMLINE, static_cast<unsigned long>(line), kUtf32Index);
    const auto lineStart = SendScintilla(SCI_POSITIONFROMLINE, static_cast<unsigned long>(line));
    return SendScintilla(SCI_POSITIONRELATIVE, static_cast<unsigned long>(lineStart),
                         static_cast<long>(index) - before);
}

QByteArray EditorArea::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    QsciScintilla::fromMimeData(source, rectangular);
    const std::string text = input(source->text());
    // Scintilla makes every line break CR LF before it inserts the text.
    capacity_.expect(quorvel::withCrLfLineBreaks(text));
    return {text.data(), static_cast<qsizetype>(text.size())};
}

QMimeData* EditorArea::toMimeData(const QByteArray& text, bool rectangular) const
{
    QMimeData* mime = QsciScintilla::toMimeData(text, rectangular);
    mime->setText(QString::fromUtf8(text));
    return mime;
}

void EditorArea::refuseOverCapacity(int type, int length)
{
    if ((type & SC_MOD_INSERTCHECK) && capacity_.refuses(static_cast<std::size_t>(length)))
        SendScintilla(SCI_CHANGEINSERTION, static_cast<uintptr_t>(0), "");
}

bool EditorArea::fits(std::string_view text, long from, long to) const { return capacity_.fits(text, from, to); }

bool EditorArea::replaceRange(long from, long to, std::string_view text)
{
    if (isReadOnly() || !fits(text, from, to))
        return false;
    const std::string stored = quorvel::withCrLfLineBreaks(text);
    capacity_.expect(stored);
    capacity_.unchecked([&] {
        SendScintilla(SCI_SETTARGETRANGE, static_cast<unsigned long>(from), to);
        SendScintilla(SCI_REPLACETARGET, static_cast<uintptr_t>(stored.size()), stored.c_str());
    });
    return true;
}

void EditorArea::paste()
{
    // Scintilla deletes the selection before its own check can refuse the
    // text, so the whole text is weighed first.
    const QMimeData* source = QGuiApplication::clipboard()->mimeData();
    if (!isReadOnly() && source && source->hasText() && !fits(input(source->text())))
        return;
    capacity_.insertWeighed([this] { QsciScintilla::paste(); });
}

void EditorArea::dropEvent(QDropEvent* event)
{
    // Text moved within the page takes no room; anything else is weighed
    // whole before Scintilla takes it (a drop replaces nothing).
    const bool movedWithin =
        (event->source() == this || event->source() == viewport()) && event->dropAction() == Qt::MoveAction;
    const QMimeData* source = event->mimeData();
    if (!isReadOnly() && !movedWithin && source && source->hasText() && !fits(input(source->text()), 0, 0)) {
        // The drag source learns that nothing was taken, and the drop mark goes.
        event->setDropAction(Qt::IgnoreAction);
        event->ignore();
        QDragLeaveEvent leave;
        QsciScintilla::dragLeaveEvent(&leave);
        return;
    }
    QsciScintilla::dropEvent(event);
}

void EditorArea::insertTyped(const QString& text)
{
    const std::string taken = input(text);
    // A key that cannot fit goes no further: handed to Scintilla only to be
    // refused, it would still cost a full update of a huge page. In overtype
    // a key replaces what it types over; Scintilla's own check decides.
    if (!overwriteMode() && !fits(taken))
        return;
    capacity_.expect(taken);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(taken.data(), static_cast<qsizetype>(taken.size())));
    if (overwriteMode())
        QsciScintilla::inputMethodEvent(&commit);
    else
        capacity_.insertWeighed([&] { QsciScintilla::inputMethodEvent(&commit); });
}

void EditorArea::keyPressEvent(QKeyEvent* event)
{
    // The paste keys (Ctrl+V, Shift+Insert) paste through paste(), which weighs the text first.
    const int keyWithModifiers = event->key() | (event->modifiers() & ~Qt::KeypadModifier).toInt();
    const QsciCommand* command = standardCommands()->boundTo(keyWithModifiers);
    if (command && command->command() == QsciCommand::Paste) {
        paste();
        event->accept();
        return;
    }
    const Qt::KeyboardModifiers commandModifiers = Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;
    if (isReadOnly() || (event->modifiers() & commandModifiers)) {
        QsciScintilla::keyPressEvent(event);
        return;
    }
    // Tab types a tab, over a selection too, as in a plain text box.
    if (event->key() == Qt::Key_Tab || event->key() == Qt::Key_Backtab) {
        insertTyped(QStringLiteral("\t"));
        event->accept();
        return;
    }
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && !overwriteMode()) {
        if (fits(quorvel::kLineBreak))
            capacity_.insertWeighed([&] { QsciScintilla::keyPressEvent(event); });
        event->accept();
        return;
    }
    // A character outside the Basic Multilingual Plane arrives as a surrogate
    // pair, which is printable as a whole.
    const QString text = event->text();
    const char32_t first = text.isEmpty() ? 0 : QStringView(text).toUcs4().value(0);
    if (!text.isEmpty() && QChar::isPrint(first)) {
        insertTyped(text);
        event->accept();
        return;
    }
    QsciScintilla::keyPressEvent(event);
}

void EditorArea::inputMethodEvent(QInputMethodEvent* event)
{
    if (event->commitString().isEmpty()) {
        QsciScintilla::inputMethodEvent(event);
        return;
    }
    // Scintilla takes a commit character by character, line breaks as they
    // come: they are made CR LF here, and a commit that cannot fit is
    // refused whole before its first character replaces the selection.
    const std::string taken = quorvel::withCrLfLineBreaks(input(event->commitString()));
    QInputMethodEvent converted(event->preeditString(), event->attributes());
    if (!fits(taken)) {
        QsciScintilla::inputMethodEvent(&converted);
        return;
    }
    capacity_.expect(taken);
    if (taken.find('\n') != std::string::npos) {
        // Character by character, a CR LF would go in as a CR and then an LF,
        // which Scintilla's character index miscounts: such a commit goes in
        // as one insertion, after the input method's pending text is gone.
        QInputMethodEvent pendingGone;
        QsciScintilla::inputMethodEvent(&pendingGone);
        capacity_.insertWeighed([&] { SendScintilla(SCI_REPLACESEL, taken.c_str()); });
        QsciScintilla::inputMethodEvent(&converted);
        return;
    }
    converted.setCommitString(QString::fromUtf8(taken.data(), static_cast<qsizetype>(taken.size())),
                              event->replacementStart(), event->replacementLength());
    capacity_.insertWeighed([&] { QsciScintilla::inputMethodEvent(&converted); });
}

QVariant EditorArea::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // Scintilla answers with the whole paragraph around the caret, which on a
    // page without blank lines is the whole page, copied whenever the window
    // gains the focus; an input method needs only the text near the caret.
    if (query != Qt::ImSurroundingText && query != Qt::ImCursorPosition)
        return QsciScintilla::inputMethodQuery(query);
    constexpr long kNearCaret = 1024;
    const auto caret = static_cast<long>(SendScintilla(SCI_GETCURRENTPOS));
    const auto line = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(caret));
    long from = std::max(caret - kNearCaret, static_cast<long>(SendScintilla(SCI_POSITIONFROMLINE, line)));
    long to = std::min(caret + kNearCaret, static_cast<long>(SendScintilla(SCI_GETLINEENDPOSITION, line)));
    // Whole characters only: the range ends move off UTF-8 continuation bytes.
    const std::string_view page = text();
    const auto continuation = [&](long at) {
        return at < static_cast<long>(page.size()) &&
               (static_cast<unsigned char>(page[static_cast<std::size_t>(at)]) & 0xC0) == 0x80;
    };
    while (from < caret && continuation(from))
        ++from;
    while (to > caret && continuation(to))
        --to;
    const auto slice = [&](long a, long b) {
        return QString::fromUtf8(page.data() + a, static_cast<qsizetype>(b - a));
    };
    if (query == Qt::ImCursorPosition)
        return static_cast<int>(slice(from, caret).size());
    return slice(from, to);
}

void EditorArea::contextMenuEvent(QContextMenuEvent* event)
{
    if (!contextMenu_) {
        QsciScintilla::contextMenuEvent(event);
        return;
    }
    QPoint at = event->reason() == QContextMenuEvent::Keyboard ? mapToGlobal(QPoint(0, 0)) : event->globalPos();
    at.rx() -= contextMenu_->sizeHint().width() / 2;
    contextMenu_->popup(at);
    event->accept();
}

// ---- ScintillaEditingArea ----------------------------------------------------------

std::size_t ScintillaEditingArea::length() const { return area_->characterCount(); }

bool ScintillaEditingArea::endsWithLineBreakOrEmpty() const
{
    const auto size = area_->SendScintilla(Sci::SCI_GETLENGTH);
    if (size == 0)
        return true;
    const auto last = area_->SendScintilla(Sci::SCI_GETCHARAT, static_cast<unsigned long>(size - 1));
    return last == '\r' || last == '\n';
}

void ScintillaEditingArea::collapseSelection(std::size_t pos)
{
    area_->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(area_->positionOfCharacter(pos)));
}

void ScintillaEditingArea::insertAtEndWithoutUndo(std::string_view piece)
{
    area_->appendWithoutUndo(piece);
    area_->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(area_->SendScintilla(Sci::SCI_GETLENGTH)));
}

std::size_t ScintillaEditingArea::caret() const
{
    return area_->characterIndex(area_->SendScintilla(Sci::SCI_GETCURRENTPOS));
}

void ScintillaEditingArea::focus()
{
    // From the BODY dialog this brings the main window back to the front.
    area_->window()->activateWindow();
    area_->setFocus(Qt::OtherFocusReason);
}

void ScintillaEditingArea::clear() { area_->SendScintilla(Sci::SCI_CLEARALL); }
