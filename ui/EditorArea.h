// re1, the editing area: a QScintilla editor holding the page as 8-bit bytes, and its adapter to the core's
// EditingArea.
#pragma once

#include "core/document.h"

#include <Qsci/qsciscintilla.h>

#include <string_view>

class QMenu;

// The page lives here and nowhere else. Scintilla runs in 8-bit mode with CR LF
// line ends, so its buffer is exactly the document the core describes: one byte
// per character, a line break counting two. Text from Qt (keys, input methods,
// the clipboard, drops) enters through the code page, and the capacity holds for
// everything the user types or pastes.
class EditorArea final : public QsciScintilla {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(EditorArea)

public:
    explicit EditorArea(QWidget* parent = nullptr);

    // The whole text; valid until the next change.
    std::string_view bytes() const;
    // Replaces the text with bytes, whatever their length; the undo history is
    // emptied and the caret goes to the start.
    void loadBytes(std::string_view bytes);
    // Appends bytes at the end as a change undo cannot take back.
    void appendWithoutUndo(std::string_view bytes);

    // The menu shown by the context-menu event, centred horizontally on its point.
    void setContextMenu(QMenu* menu) { contextMenu_ = menu; }

    // A page with a line longer than this is shown without colouring: Scintilla
    // lays out a whole line whenever it changes, and with the HTML lexer every
    // key on a minified page would re-colour and re-measure all of it.
    static constexpr std::size_t kLongLine = 100'000;
    bool colouring() const { return !plain_; }

protected:
    QByteArray fromMimeData(const QMimeData* source, bool& rectangular) const override;
    QMimeData* toMimeData(const QByteArray& text, bool rectangular) const override;
    void keyPressEvent(QKeyEvent* event) override;
    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void setUpKeys();
    void setUpLook();
    void insertTyped(const QString& text);
    void refuseOverCapacity(int position, int type, const char* text, int length);
    bool cannotFit(std::size_t adding) const;
    void setPlain(bool plain);
    void stylePlain(std::size_t from, std::size_t to);
    void followLineLengths(int position, int type, int length);
    void followLongestLine();

    QMenu* contextMenu_ = nullptr;
    QsciLexer* lexer_ = nullptr;
    bool capacityOff_ = false; // while loading a file
    bool plain_ = false;       // no colouring: the page has a line longer than kLongLine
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
