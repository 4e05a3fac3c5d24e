// re1, the editing area: a QScintilla editor holding the page as UTF-8 beside the page's encoding, and its
// adapter to the core's EditingArea.
#pragma once

#include "core/document.h"
#include "core/encoding.h"
#include "core/pagefile.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>

#include <functional>
#include <string>
#include <string_view>

class QMenu;

// The page lives here and nowhere else. Scintilla holds it as UTF-8 with CR LF
// line ends, whatever encoding the page file has, so every character shows as
// itself; the encoding is kept beside it for saving and for the input rule.
// Positions the core counts are characters: Scintilla keeps a per-line
// character index, so converting a position never walks the whole text (a page
// too long to matter for the capacity goes without it, see kIndexedBytes). Text
// from Qt (keys, input methods, the clipboard, drops) enters through the
// page's input rule, and the capacity holds for everything typed, pasted or
// dropped (see fits()).
// QsciScintilla's cursorPositionChanged is not emitted (see the constructor).
class EditorArea final : public QsciScintilla {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorArea)

public:
    explicit EditorArea(QWidget* parent = nullptr);

    // The whole text, UTF-8; valid until the next change.
    std::string_view text() const;
    // Replaces the text with text (UTF-8), whatever its length; the undo
    // history is emptied and the caret goes to the start.
    void loadText(std::string_view text);
    // Replaces the page with a page file's text in the file's encoding (given to
    // the editing component a piece at a time so that it is never held twice;
    // uses up file.bytes), or with
    // text in encoding (an empty page for "Nov dokument"), as one change that a
    // single undo takes back whole, text and encoding, and redo makes again.
    // When the page replaced or the new one is over undoableBytes(), the undo
    // history is emptied instead, as loadText does. The caret goes to the start.
    // True when undo can take the replacement back.
    bool replacePage(quorvel::PageFile& file);
    bool replacePage(std::string_view text, quorvel::PageEncoding encoding);
    // Keeping a replaced page for undo holds both pages in the undo history,
    // and undo hands the old one back to every listener of the change.
    // Measured (bench_replace, processor time, a loaded machine): at 10 MB a
    // replacement took 90 ms instead of 40, held 20 MB more, and its undo 0.3 s;
    // at 50 MB 790 ms instead of 425, 100 MB more, and 4.7 s to undo. Past
    // 10 MB undo is given up.
    static constexpr std::size_t kUndoableBytes = std::size_t(10) << 20;
    std::size_t undoableBytes() const { return undoableBytes_; }
    void setUndoableBytes(std::size_t bytes) { undoableBytes_ = bytes; }
    // Appends text at the end as a change undo cannot take back.
    void appendWithoutUndo(std::string_view text);

    // The encoding the page is saved in and whose input rule applies.
    quorvel::PageEncoding encoding() const { return encoding_; }
    void setEncoding(quorvel::PageEncoding encoding) { encoding_ = encoding; }
    // Where text from the user goes: at the selection (keys, input methods,
    // the clipboard, drops), or after the end (a tag's prompted answer or field).
    enum class InputGoes { AtSelection, AtEnd };
    // Text from the user as this page takes it (UTF-8). A first character
    // outside ASCII in an ASCII page first settles the page's encoding by the
    // page's own declaration (quorvel::encodingForFirstNonAscii).
    std::string input(const QString& text, InputGoes where = InputGoes::AtSelection) const;

    // Whether text (UTF-8, as the page takes it) fits in place of the bytes
    // from..to, or of the selection when no range is given, by
    // quorvel::fitsCapacity: under the capacity, or no longer than before.
    // Its line breaks count as stored: CR LF, two characters, whatever form
    // they come in. Every insertion asks this first and what does not fit is
    // refused whole, the selection kept.
    bool fits(std::string_view text, long from = -1, long to = -1) const;

    // Puts text (UTF-8, as the page takes it) in place of the bytes from..to,
    // line breaks as CR LF, as one change undo takes back; false, with nothing
    // changed, when it cannot fit.
    bool replaceRange(long from, long to, std::string_view text);

    // The clipboard's text over the selection, or nothing at all when it cannot fit.
    void paste() override;

    // Characters in the text, a line break counting two. For a text over
    // kIndexedBytes, which holds more characters than the capacity, the byte
    // count (a count no smaller than the real one) instead.
    std::size_t characterCount() const;
    // The character index of a byte position, and the position of a character
    // index (clamped to the end).
    std::size_t characterIndex(long position) const;
    long positionOfCharacter(std::size_t index) const;

    // The menu shown by the context-menu event, centred horizontally on its point.
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }

    // A page with a line longer than this is shown without colouring: Scintilla
    // lays out a whole line whenever it changes, and with the HTML lexer every
    // key on a minified page would re-colour and re-measure all of it.
    static constexpr std::size_t kLongLine = 100'000;
    bool colouring() const { return !plain_; }
    // The page's colours, restrained on white: markup in blue and brown, values in green, comments in
    // grey (aids that colour more of the page take theirs from the same family).
    static constexpr QRgb kTagColour = 0x1f4e8c;
    static constexpr QRgb kAttributeColour = 0x8a4b08;
    static constexpr QRgb kValueColour = 0x2e6b30;
    static constexpr QRgb kCommentColour = 0x808080;
    static constexpr QRgb kEntityColour = 0x7a3e9d;

    // Assistive tools get the page's text up to this size (see
    // EditorAccessible). Beyond it re1 is described as an editable field
    // without its text: QScintilla counts the characters from the start of the
    // page at every change it reports to them, seconds at the end of a page of
    // hundreds of megabytes, and past kIndexedBytes every offset a tool asks
    // for is counted from the start of the page.
    static constexpr std::size_t kAccessibleTextBytes = std::size_t(4) << 20;
    bool accessibleText() const { return accessibleText_; }

signals:
    // The whole page was replaced by loadText. Scintilla reports no change
    // for it (see loadPieces).
    void pageLoaded();
    // Undo took a replacePage back, or redo made it again (text and encoding
    // are back as they were): what goes with the page, its file, follows.
    void replacementUndone();
    void replacementRedone();

protected:
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;

private:
    using PieceSink = std::function<void(std::string_view)>;
    // Loads a text of size bytes that forEachPiece gives to its sink in order.
    // With keepUndo, the swap is recorded in the undo history; otherwise the history is emptied.
    void loadPieces(std::size_t size, const std::function<void(const PieceSink&)>& forEachPiece, bool keepUndo = false);
    bool replacePieces(std::size_t size, quorvel::PageEncoding encoding,
                       const std::function<void(const PieceSink&)>& forEachPiece);
    // Undo and redo of a replacement put back the encoding it changed.
    void followEncodingChange(int type, int token);
    void setUpKeys();
    void setUpLook();
    void insertTyped(const QString& text);
    void setPlain(bool plain);
    void stylePlain(std::size_t from, std::size_t to);
    void followLineLengths(int position, int type, int length);
    void followLongestLine();
    void describeToAssistiveTools();
    // The same for a text of size bytes, before it is there.
    void describeToAssistiveTools(std::size_t size);
    // Scintilla's per-line character indexes (code points for the capacity,
    // UTF-16 units for assistive tools) cost a pass over every line loaded. Only a text that could fit under the
    // capacity needs characters counted (a character is at most four bytes), so the index is kept while the text is at
    // most this long and made again when it shrinks back.
    static constexpr std::size_t kIndexedBytes = 4 * quorvel::kCapacity;
    // True when the index is there, making it if the text is short enough.
    bool indexed() const;
    void refuseOverCapacity(int type, int length);
    // Runs insert, which puts in text fits() has weighed whole in place of
    // the selection, without Scintilla's insert check weighing it again once
    // the selection is gone: on a page loaded over the capacity, that check
    // would refuse a replacement that leaves the page shorter.
    void insertWeighed(const std::function<void()>& insert);
    // Notes text as what Scintilla inserts next (see pending_).
    void expectInsertion(std::string_view text) const;
    void followDeclaration(std::u16string_view text, InputGoes where) const;
    // True when the text outside bytes [from, to) is ASCII.
    bool asciiOutside(long from, long to) const;
    // Bytes [from, to) of the text; moves Scintilla's gap no further than they reach.
    std::string textRange(long from, long to) const;

    QMenu* contextMenu_ = nullptr;
    QsciLexer* lexer_ = nullptr;
    bool plain_ = false;         // no colouring: the page has a line longer than kLongLine
    bool accessibleText_ = true; // assistive tools are given the page's text
    // Changed by what enters the page, through Scintilla's const hooks as well (fromMimeData).
    mutable quorvel::PageEncoding encoding_ = quorvel::PageEncoding::Windows1252;
    bool capacityOff_ = false; // while loading a file, or inserting what fits() weighed
    std::size_t undoableBytes_ = kUndoableBytes;
    // The insert check Scintilla sends carries only the byte length of what it
    // inserts. Text that comes in through this class is noted here first, so
    // the check can count its characters; bytes not covered by it count as a
    // character each, which never lets the page grow past the capacity.
    mutable std::string pending_;
    mutable std::size_t pendingAt_ = 0;
};

// The core's view of re1: appendLine and friends run on this.
class ScintillaEditingArea final : public quorvel::EditingArea {
public:
    explicit ScintillaEditingArea(EditorArea* area) : area_(area) {}

    std::size_t length() const override;
    bool endsWithLineBreakOrEmpty() const override;
    void collapseSelection(std::size_t pos) override;
    void insertAtEndWithoutUndo(std::string_view piece) override;
    std::size_t caret() const override;
    void focus() override;
    void clear() override;

private:
    EditorArea* area_;
};
