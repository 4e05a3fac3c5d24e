// re1, the editing area: a QScintilla editor holding the page as UTF-8 beside the page's encoding, and its
// adapter to the core's EditingArea.
#pragma once

#include "CapacityGuard.h"
#include "LongLines.h"
#include "core/document.h"
#include "core/encoding.h"
#include "core/pagefile.h"

#include <Qsci/qsciscintilla.h>

#include <QColor>

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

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
// The aids attached to it (colouring, checks, completion...) see the page through
// its typed calls and its signals, and take their indicators, markers and margins
// from it by name. QsciScintilla's cursorPositionChanged is not emitted (see the
// constructor): caretMoved is.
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

    // Whether Scintilla's character index is there, making it if the text is short enough (see kIndexedBytes).
    bool indexed() const;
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
    static constexpr std::size_t kLongLine = LongLines::kLongLine;
    bool colouring() const { return !longLines_->plain(); }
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

    // ---- The aids' view of the page: typed calls, in byte positions of its UTF-8 text ----

    long textLength() const;
    long caretPosition() const;
    long anchorPosition() const;
    long selectionStart() const;
    long selectionEnd() const;
    // Empties the selection and puts the caret at position, scrolled into view.
    void moveCaret(long position);
    // The same without scrolling.
    void placeCaret(long position);
    void selectRange(long anchor, long caret);
    // Scrolls so that to is in view, and from as well where both fit.
    void scrollToShow(long from, long to);
    // Bytes [from, to) of the text, clamped to it; valid until the next change. Moves Scintilla's gap no
    // further than they reach.
    std::string_view range(long from, long to) const;
    // The lexer's style at position, and how far it has styled the page.
    int styleAt(long position) const;
    long styledTo() const;
    int lineOf(long position) const;
    long lineStart(int line) const;
    long lineEnd(int line) const; // before its line break
    int lineTotal() const;
    // The first and last lines of the page on screen.
    int firstLineShown() const;
    int lastLineShown() const;
    // Puts the caret at position with its line in the middle of the view.
    void centreOn(long position);
    // Where the character at position is drawn, and the character drawn nearest point (-1 for none near).
    QPoint pointOf(long position) const;
    long positionNear(QPoint point) const;
    // The character drawn nearest point, however far.
    long positionAt(QPoint point) const;
    // The page's line drawn at height y of the view, or -1 past the last.
    int lineAtHeight(int y) const;
    // The height of a line, and the width of the margins with the space before them, in pixels.
    int lineHeight() const;
    int marginsWidth() const;
    // A small note shown at position, as for a problem found; it goes at the next change.
    void showTip(long position, const QByteArray& text);
    void cancelTip();
    // The width in pixels of text drawn in a style.
    int textWidth(int style, const QByteArray& text) const;
    // Makes the lexer style the page as far as position, where it has not yet.
    void styleUpTo(long position);
    // Scintilla's list of choices at the caret (showUserList shows one): its height in rows, and the
    // choice highlighted in it taken, as a double click takes it.
    void setListRows(int rows);
    void takeListChoice();

    // Indicators, markers and margins are handed out by name: the same name gets the same number, and no
    // two names share one. Throws std::logic_error when none is left.
    int indicator(std::string_view name);
    int marker(std::string_view name);
    int margin(std::string_view name);
    // Changes an indicator over [from, from + length). Nothing listens to indicator changes, so Scintilla
    // reports none (each report would cost more than the change).
    void fillIndicator(int indicator, long from, long length, int value = 1);
    void clearIndicator(int indicator, long from, long length);
    int indicatorValueAt(int indicator, long position) const;
    void setIndicatorAlpha(int indicator, int alpha);
    long indicatorStart(int indicator, long position) const;
    long indicatorEnd(int indicator, long position) const;

    // What an aid changes as one step of undo: the changes made while one lives.
    class UndoStep {
    public:
        explicit UndoStep(EditorArea* area);
        ~UndoStep();
        UndoStep(const UndoStep&) = delete;
        UndoStep& operator=(const UndoStep&) = delete;

        // Where the caret goes once undo takes the step back, or redo makes it again, instead of where
        // Scintilla puts it (the start of the change). A place past 16 MB is not kept.
        enum Following { AfterUndo = 1, AfterRedo = 2 };
        void caretAfter(long caret, int following);

    private:
        EditorArea* area_;
    };

    // A change of the text: bytes removed and added at position. The texts are Scintilla's, valid while the
    // signal is handled; removed is empty (its length kept) when Scintilla did not keep what it removed,
    // which it does wherever undo is on.
    struct Edit {
        long position = 0;
        long removedLength = 0;
        long addedLength = 0;
        std::string_view removed;
        std::string_view added;
        bool undoOrRedo = false; // made by undo or redo, not by a key or a command
    };

signals:
    // The whole page was replaced by loadText. Scintilla reports no change
    // for it (see loadPieces).
    void pageLoaded();
    // The text is about to change (see Edit: the removed text is not given); not for a whole page loaded.
    void aboutToEdit(const EditorArea::Edit& edit);
    // The text changed (see Edit); not for a whole page loaded.
    void edited(const EditorArea::Edit& edit);
    // The caret or the selection moved.
    void caretMoved();
    // The view was updated: its lines' contents or styles changed, or it scrolled.
    void viewUpdated(bool contentChanged, bool scrolled);
    // replacePage replaced the page, as a change undo can take back or not (see replacePage). Whoever
    // replaced it, what goes with the page follows undo and redo of it (see replacementUndone).
    void pageReplaced(bool undoable);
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
    void loadUnchecked(std::size_t size, const std::function<void(const PieceSink&)>& forEachPiece, bool keepUndo);
    bool replacePieces(std::size_t size, quorvel::PageEncoding encoding,
                       const std::function<void(const PieceSink&)>& forEachPiece);
    // Undo and redo of a replacement put back the encoding it changed, and of an aid's step the caret
    // where the step said.
    void followUndoMarks(int position, int type, int token);
    void placeCaretAfterUndo();
    void setUpKeys();
    void setUpLook();
    void insertTyped(const QString& text);
    void followLineLengths(int position, int type, int length);
    void describeToAssistiveTools();
    // The same for a text of size bytes, before it is there.
    void describeToAssistiveTools(std::size_t size);
    // Scintilla's per-line character indexes (code points for the capacity,
    // UTF-16 units for assistive tools) cost a pass over every line loaded. Only a text that could fit under the
    // capacity needs characters counted (a character is at most four bytes), so the index is kept while the text is at
    // most this long and made again when it shrinks back.
    static constexpr std::size_t kIndexedBytes = quorvel::kCapacityBytes;
    void refuseOverCapacity(int type, int length);
    void followDeclaration(std::u16string_view text, InputGoes where) const;
    // True when the text outside bytes [from, to) is ASCII.
    bool asciiOutside(long from, long to) const;
    // Fills [from, from + length) with value, or clears it for 0, without Scintilla reporting it.
    void changeIndicator(int indicator, long from, long length, int value);
    int allocate(std::vector<std::string>& names, std::string_view name, int first, int last);
    static constexpr int kMargins = 5; // Scintilla's

    QMenu* contextMenu_ = nullptr;
    std::unique_ptr<LongLines> longLines_;
    bool accessibleText_ = true; // assistive tools are given the page's text
    // Changed by what enters the page, through Scintilla's const hooks as well (fromMimeData).
    mutable quorvel::PageEncoding encoding_ = quorvel::PageEncoding::Windows1252;
    std::size_t undoableBytes_ = kUndoableBytes;
    CapacityGuard capacity_{this};
    // The names of the indicators, markers and margins handed out, each at its number less the first.
    std::vector<std::string> indicators_;
    std::vector<std::string> markers_;
    std::vector<std::string> margins_;
    long caretAfterUndo_ = -1; // where an undo or redo just done puts the caret, or -1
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
