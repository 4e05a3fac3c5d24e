// re1: Scintilla set up as a plain 8-bit text area with HTML colouring, and the core's adapter on it.
#include "EditorArea.h"

#include "core/codepage.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>

#include <QAccessible>
#include <QAccessibleWidget>
#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <array>

namespace {

using Sci = QsciScintillaBase;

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

// Restrained colours on white: markup in blue and brown, values in green,
// comments in grey. Every other style stays black.
constexpr QRgb kTagColour = 0x1f4e8c;
constexpr QRgb kAttributeColour = 0x8a4b08;
constexpr QRgb kValueColour = 0x2e6b30;
constexpr QRgb kCommentColour = 0x808080;
constexpr QRgb kEntityColour = 0x7a3e9d;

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

// The longest run of bytes between line breaks.
std::size_t longestLine(std::string_view bytes)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        // A lone CR breaks a line too; it only matters inside a run that is long already.
        std::size_t from = start;
        if (end - start > EditorArea::kLongLine) {
            for (std::size_t cr = bytes.find('\r', from); cr < end; cr = bytes.find('\r', from)) {
                longest = std::max(longest, cr - from);
                from = cr + 1;
            }
        }
        longest = std::max(longest, (end > from && bytes[end - 1] == '\r' ? end - 1 : end) - from);
        start = end + 1;
    }
    return longest;
}

// Without colouring, runs of letters and digits and runs of everything else
// take two styles that look alike. Scintilla measures text in pieces that
// end where the style changes and remembers only pieces shorter than 30
// bytes, so words keep a long line's layout in its cache; one style for the
// whole line would have every key measure all of it again.
constexpr int kWordStyle = 0;
constexpr int kOtherStyle = 1;
constexpr int kPositionCache = 1 << 18; // pieces remembered without colouring
constexpr int kDefaultPositionCache = 1024;

char plainStyle(unsigned char byte)
{
    const bool word = (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || byte >= 0xA0;
    return static_cast<char>(word ? kWordStyle : kOtherStyle);
}

// QScintilla's own accessible text counts the characters from the start of the
// page to the caret whenever the view is updated, which at the end of a huge
// page takes seconds and comes round again while the window is idle. re1 is
// described to assistive tools as an editable text field instead.
QAccessibleInterface* describeEditorArea(const QString& className, QObject* object)
{
    if (className == QLatin1String("EditorArea") && object->isWidgetType())
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::EditableText);
    return nullptr;
}

// Sets a flag for the lifetime of the scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = false; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
};

} // namespace

EditorArea::EditorArea(QWidget* parent) : QsciScintilla(parent)
{
    // Installed after QScintilla's factory, so asked first.
    static const bool described = (QAccessible::installFactory(&describeEditorArea), true);
    Q_UNUSED(described);
    setUtf8(false);
    setEolMode(EolWindows);
    for (int margin = 0; margin < 5; ++margin)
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

    connect(this, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char* text, int length, int, int, int, int, int, int) {
                refuseOverCapacity(position, type, text, length);
                followLineLengths(position, type, length);
            });
    connect(this, &QsciScintillaBase::SCN_STYLENEEDED, this, [this](int position) {
        if (plain_)
            stylePlain(static_cast<std::size_t>(SendScintilla(SCI_GETENDSTYLED)), static_cast<std::size_t>(position));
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
    lexer_ = lexer;
    setLexer(lexer);
    // Huge pages open at once: only what is on screen is coloured before the
    // first paint, the rest while the program is idle.
    SendScintilla(SCI_SETIDLESTYLING, SC_IDLESTYLING_TOVISIBLE);

    // Scintilla draws 8-bit text as Latin-1, where bytes 0x80-0x9F (the euro
    // sign, curly quotes and dashes of Windows-1252) are invisible controls;
    // they show as marked hex codes instead, the way control bytes show.
    for (int byte = 0x80; byte <= 0x9F; ++byte) {
        const char key[2] = {static_cast<char>(byte), '\0'};
        const QByteArray shown = "x" + QByteArray::number(byte, 16).toUpper();
        SendScintilla(SCI_SETREPRESENTATION, key, shown.constData());
    }
}

void EditorArea::setPlain(bool plain)
{
    if (plain == plain_)
        return;
    plain_ = plain;
    if (!plain) {
        setLexer(lexer_);
        SendScintilla(SCI_SETPOSITIONCACHE, kDefaultPositionCache);
        return;
    }
    setLexer(nullptr);
    const QFont font = editorFont(this);
    SendScintilla(SCI_STYLESETFONT, STYLE_DEFAULT, font.family().toLatin1().constData());
    SendScintilla(SCI_STYLESETSIZEFRACTIONAL, STYLE_DEFAULT,
                  static_cast<long>(font.pointSizeF() * static_cast<double>(SC_FONT_SIZE_MULTIPLIER)));
    SendScintilla(SCI_STYLESETFORE, STYLE_DEFAULT, QColor(Qt::black));
    SendScintilla(SCI_STYLESETBACK, STYLE_DEFAULT, QColor(Qt::white));
    SendScintilla(SCI_STYLECLEARALL);
    SendScintilla(SCI_SETPOSITIONCACHE, kPositionCache);
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    stylePlain(0, length);
}

void EditorArea::stylePlain(std::size_t from, std::size_t to)
{
    const std::string_view text = bytes();
    to = std::min(to, text.size());
    if (from >= to)
        return;
    std::string styles(to - from, '\0');
    std::transform(text.begin() + static_cast<std::ptrdiff_t>(from), text.begin() + static_cast<std::ptrdiff_t>(to),
                   styles.begin(), [](char byte) { return plainStyle(static_cast<unsigned char>(byte)); });
    SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(from));
    SendScintilla(SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.data());
}

void EditorArea::followLineLengths(int position, int type, int length)
{
    if (!(type & (SC_MOD_INSERTTEXT | SC_MOD_DELETETEXT)))
        return;
    const auto size = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    if (plain_) {
        // Only inserted text lacks its styles; the rest kept them, so nothing
        // after the change needs styling again.
        if (type & SC_MOD_INSERTTEXT)
            stylePlain(static_cast<std::size_t>(position), static_cast<std::size_t>(position) + length);
        SendScintilla(SCI_STARTSTYLING, static_cast<unsigned long>(size));
        if (size == 0)
            followLongestLine();
        return;
    }
    // Inserted lines, or the two lines a deleted line break joined.
    const auto first = SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position));
    const auto last = (type & SC_MOD_INSERTTEXT)
                          ? SendScintilla(SCI_LINEFROMPOSITION, static_cast<unsigned long>(position + length))
                          : first;
    for (auto line = first; line <= last; ++line) {
        if (static_cast<std::size_t>(SendScintilla(SCI_LINELENGTH, static_cast<unsigned long>(line))) > kLongLine) {
            followLongestLine();
            return;
        }
    }
}

void EditorArea::followLongestLine()
{
    // Not while Scintilla is still inside the change, and with the page as it
    // is by then.
    QMetaObject::invokeMethod(
        this, [this] { setPlain(longestLine(bytes()) > kLongLine); }, Qt::QueuedConnection);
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

std::string_view EditorArea::bytes() const
{
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const auto* data = static_cast<const char*>(SendScintillaPtrResult(SCI_GETCHARACTERPOINTER));
    return {data, length};
}

void EditorArea::loadBytes(std::string_view bytes)
{
    const FlagScope loading(capacityOff_);
    // QScintilla turns the text of every change it is told about into a
    // QString for accessibility; for a whole page that is most of the load
    // time, so it hears nothing of the swap.
    const auto eventMask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_CLEARALL);
    setPlain(longestLine(bytes) > kLongLine);
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
    // Styled before the caret is placed, which lays the first line out.
    if (plain_)
        stylePlain(0, bytes.size());
    SendScintilla(SCI_SETMODEVENTMASK, eventMask);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0);
}

void EditorArea::appendWithoutUndo(std::string_view bytes)
{
    // Undo positions would go stale after a change it did not record, so the
    // history is emptied as well.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(bytes.size()), bytes.data());
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

void EditorArea::refuseOverCapacity(int, int type, const char*, int length)
{
    if (!(type & SC_MOD_INSERTCHECK) || capacityOff_)
        return;
    const auto current = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    if (current + static_cast<std::size_t>(length) > quorvel::kCapacity)
        SendScintilla(SCI_CHANGEINSERTION, static_cast<uintptr_t>(0), "");
}

bool EditorArea::cannotFit(std::size_t adding) const
{
    // In overtype a key replaces what it types over; Scintilla's own check decides.
    if (overwriteMode())
        return false;
    const auto length = static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH));
    const auto selected =
        static_cast<std::size_t>(SendScintilla(SCI_GETSELECTIONEND) - SendScintilla(SCI_GETSELECTIONSTART));
    return length - selected + adding > quorvel::kCapacity;
}

QByteArray EditorArea::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    QsciScintilla::fromMimeData(source, rectangular);
    const std::string bytes = quorvel::encodeText(source->text().toStdU16String());
    return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

QMimeData* EditorArea::toMimeData(const QByteArray& text, bool rectangular) const
{
    QMimeData* mime = QsciScintilla::toMimeData(text, rectangular);
    mime->setText(
        QString::fromStdU16String(quorvel::decodeText({text.constData(), static_cast<std::size_t>(text.size())})));
    return mime;
}

void EditorArea::insertTyped(const QString& text)
{
    // Scintilla turns the event's text into bytes as Latin-1; handing it the
    // code page's bytes as Latin-1 characters makes that exact.
    const std::string bytes = quorvel::encodeText(text.toStdU16String());
    // A key that cannot fit goes no further: handed to Scintilla only to be
    // refused, it would still cost a full update of a huge page.
    if (cannotFit(bytes.size()))
        return;
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())));
    QsciScintilla::inputMethodEvent(&commit);
}

void EditorArea::keyPressEvent(QKeyEvent* event)
{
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
    if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && cannotFit(2)) {
        event->accept();
        return;
    }
    const QString text = event->text();
    if (!text.isEmpty() && text.front().isPrint()) {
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
    const std::string bytes = quorvel::encodeText(event->commitString().toStdU16String());
    QInputMethodEvent converted(event->preeditString(), event->attributes());
    converted.setCommitString(QString::fromLatin1(bytes.data(), static_cast<qsizetype>(bytes.size())),
                              event->replacementStart(), event->replacementLength());
    QsciScintilla::inputMethodEvent(&converted);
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
    const long from = std::max(caret - kNearCaret, static_cast<long>(SendScintilla(SCI_POSITIONFROMLINE, line)));
    const long to = std::min(caret + kNearCaret, static_cast<long>(SendScintilla(SCI_GETLINEENDPOSITION, line)));
    if (query == Qt::ImCursorPosition)
        return static_cast<int>(caret - from);
    const std::string_view near = bytes().substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from));
    return QString::fromStdU16String(quorvel::decodeText(near));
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

std::size_t ScintillaEditingArea::length() const
{
    return static_cast<std::size_t>(area_->SendScintilla(Sci::SCI_GETLENGTH));
}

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
    const std::size_t at = std::min(pos, length());
    area_->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(at));
}

void ScintillaEditingArea::insertAtEndWithoutUndo(std::string_view piece)
{
    area_->appendWithoutUndo(piece);
    area_->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(length()));
}

std::size_t ScintillaEditingArea::caret() const
{
    return static_cast<std::size_t>(area_->SendScintilla(Sci::SCI_GETCURRENTPOS));
}

void ScintillaEditingArea::focus()
{
    // From the BODY dialog this brings the main window back to the front.
    area_->window()->activateWindow();
    area_->setFocus(Qt::OtherFocusReason);
}

void ScintillaEditingArea::clear() { area_->SendScintilla(Sci::SCI_CLEARALL); }
