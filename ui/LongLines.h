// re1's long lines: a page with a line too long to colour is shown plain, in two styles that keep Scintilla's
// layout cache working.
#pragma once

#include <cstddef>
#include <string_view>

class EditorArea;
class QsciLexer;

// Scintilla lays out a whole line whenever it changes, and with the HTML lexer every key on a minified page
// would colour and measure all of it again. A page with a line longer than kLongLine goes without the
// lexer: runs of letters and digits and runs of everything else take two styles that look alike.
class LongLines {
public:
    static constexpr std::size_t kLongLine = 100'000;

    LongLines(EditorArea* area, QsciLexer* lexer) : area_(area), lexer_(lexer) {}
    LongLines(const LongLines&) = delete;
    LongLines& operator=(const LongLines&) = delete;

    bool plain() const { return plain_; }
    // Shows the page plain or coloured.
    void setPlain(bool plain);
    // The longest run of bytes between line breaks in text.
    static std::size_t longestLine(std::string_view text);
    // Follows a change (Scintilla's modification type) of length bytes at position: styles inserted text
    // when plain, and turns colouring off or on when a line grows past the limit or the page empties.
    void followChange(int position, int type, int length);
    // Styles bytes [from, to) as Scintilla asks, when plain.
    void styleNeeded(std::size_t from, std::size_t to);

private:
    void stylePlain(std::size_t from, std::size_t to);
    void followLongestLine();

    EditorArea* area_;
    QsciLexer* lexer_;
    bool plain_ = false;
};
