// re1: Scintilla set up as a plain UTF-8 text area with HTML colouring, and the core's adapter on it.
#include "EditorArea.h"

#include <Qsci/qscicommand.h>
#include <Qsci/qscicommandset.h>
#include <Qsci/qscilexerhtml.h>

#include <QContextMenuEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>

#include <algorithm>
#include <array>

namespace {

using Sci = QsciScintillaBase;

// The character index Scintilla keeps per line: code points, as the core counts.
constexpr long kUtf32Index = Sci::SC_LINECHARACTERINDEX_UTF32;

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
    setUtf8(true);
    indexed();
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
            [this](int, int type, const char*, int length, int, int, int, int, int, int) {
                refuseOverCapacity(type, length);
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
    const FlagScope loading(capacityOff_);
    // QScintilla turns the text of every change it is told about into a
    // QString for accessibility; for a whole page that is most of the load
    // time, so it hears nothing of the swap.
    const auto eventMask = SendScintilla(SCI_GETMODEVENTMASK);
    SendScintilla(SCI_SETMODEVENTMASK, 0);
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    SendScintilla(SCI_CLEARALL);
    // A page far over the capacity loads without the character index: nothing
    // it holds counts characters (see indexed()).
    if (text.size() > kIndexedBytes && indexed())
        SendScintilla(SCI_RELEASELINECHARACTERINDEX, static_cast<unsigned long>(SC_LINECHARACTERINDEX_UTF32));
    // Room for exactly the text (and its styles) up front: appending would
    // leave a sixth of the size spare as well.
    SendScintilla(SCI_ALLOCATE, static_cast<unsigned long>(text.size() + 1));
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
    SendScintilla(SCI_SETMODEVENTMASK, eventMask);
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
    SendScintilla(SCI_SETSAVEPOINT);
    SendScintilla(SCI_GOTOPOS, 0);
}

void EditorArea::appendWithoutUndo(std::string_view text)
{
    // Undo positions would go stale after a change it did not record, so the
    // history is emptied as well.
    SendScintilla(SCI_SETUNDOCOLLECTION, 0);
    expectInsertion(text);
    SendScintilla(SCI_APPENDTEXT, static_cast<uintptr_t>(text.size()), text.data());
    SendScintilla(SCI_SETUNDOCOLLECTION, 1);
    SendScintilla(SCI_EMPTYUNDOBUFFER);
}

std::string EditorArea::input(const QString& text) const { return quorvel::pageInput(text.toStdU16String(), encoding_); }

bool EditorArea::indexed() const
{
    if (SendScintilla(SCI_GETLINECHARACTERINDEX) & SC_LINECHARACTERINDEX_UTF32)
        return true;
    if (static_cast<std::size_t>(SendScintilla(SCI_GETLENGTH)) > kIndexedBytes)
        return false;
    SendScintilla(SCI_ALLOCATELINECHARACTERINDEX, static_cast<unsigned long>(SC_LINECHARACTERINDEX_UTF32));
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

void EditorArea::expectInsertion(std::string_view text) const
{
    pending_.assign(text);
    pendingAt_ = 0;
}

void EditorArea::refuseOverCapacity(int type, int length)
{
    if (!(type & SC_MOD_INSERTCHECK) || capacityOff_)
        return;
    const auto bytes = static_cast<std::size_t>(length);
    std::size_t added = bytes;
    if (pendingAt_ + bytes <= pending_.size()) {
        added = quorvel::countCharacters(std::string_view(pending_).substr(pendingAt_, bytes));
        pendingAt_ += bytes;
    } else {
        expectInsertion({});
    }
    if (characterCount() + added > quorvel::kCapacity)
        SendScintilla(SCI_CHANGEINSERTION, static_cast<uintptr_t>(0), "");
}

QByteArray EditorArea::fromMimeData(const QMimeData* source, bool& rectangular) const
{
    QsciScintilla::fromMimeData(source, rectangular);
    const std::string text = input(source->text());
    expectInsertion(text);
    return {text.data(), static_cast<qsizetype>(text.size())};
}

QMimeData* EditorArea::toMimeData(const QByteArray& text, bool rectangular) const
{
    QMimeData* mime = QsciScintilla::toMimeData(text, rectangular);
    mime->setText(QString::fromUtf8(text));
    return mime;
}

void EditorArea::insertTyped(const QString& text)
{
    const std::string taken = input(text);
    expectInsertion(taken);
    QInputMethodEvent commit;
    commit.setCommitString(QString::fromUtf8(taken.data(), static_cast<qsizetype>(taken.size())));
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
    const std::string taken = input(event->commitString());
    expectInsertion(taken);
    QInputMethodEvent converted(event->preeditString(), event->attributes());
    converted.setCommitString(QString::fromUtf8(taken.data(), static_cast<qsizetype>(taken.size())),
                              event->replacementStart(), event->replacementLength());
    QsciScintilla::inputMethodEvent(&converted);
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
