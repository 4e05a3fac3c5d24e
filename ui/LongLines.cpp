// re1's long lines: plain styling for a page with a line too long to colour.
#include "LongLines.h"

#include "EditorArea.h"

#include <QColor>
#include <QMetaObject>

#include <algorithm>
#include <string>

namespace {

using Sci = QsciScintillaBase;

// Scintilla measures text in pieces that end where the style changes and remembers only pieces shorter
// than 30 bytes, so words keep a long line's layout in its cache; one style for the whole line would have
// every key measure all of it again. Every byte of a multi-byte character counts as a letter, so no
// character is split.
constexpr int kWordStyle = 0;
constexpr int kOtherStyle = 1;
constexpr int kPositionCache = 1 << 18; // pieces remembered without colouring
constexpr int kDefaultPositionCache = 1024;

char plainStyle(unsigned char byte)
{
    const bool word = (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z') || byte >= 0x80;
    return static_cast<char>(word ? kWordStyle : kOtherStyle);
}

} // namespace

std::size_t LongLines::longestLine(std::string_view bytes)
{
    std::size_t longest = 0;
    std::size_t start = 0;
    while (start <= bytes.size()) {
        std::size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos)
            end = bytes.size();
        // A lone CR breaks a line too; it only matters inside a run that is long already.
        std::size_t from = start;
        if (end - start > kLongLine) {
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

void LongLines::setPlain(bool plain)
{
    if (plain == plain_)
        return;
    plain_ = plain;
    if (!plain) {
        area_->setLexer(lexer_);
        area_->SendScintilla(Sci::SCI_SETPOSITIONCACHE, kDefaultPositionCache);
        return;
    }
    area_->setLexer(nullptr);
    const QFont font = area_->font();
    area_->SendScintilla(Sci::SCI_STYLESETFONT, Sci::STYLE_DEFAULT, font.family().toLatin1().constData());
    area_->SendScintilla(Sci::SCI_STYLESETSIZEFRACTIONAL, Sci::STYLE_DEFAULT,
                         static_cast<long>(font.pointSizeF() * static_cast<double>(Sci::SC_FONT_SIZE_MULTIPLIER)));
    area_->SendScintilla(Sci::SCI_STYLESETFORE, Sci::STYLE_DEFAULT, QColor(Qt::black));
    area_->SendScintilla(Sci::SCI_STYLESETBACK, Sci::STYLE_DEFAULT, QColor(Qt::white));
    area_->SendScintilla(Sci::SCI_STYLECLEARALL);
    area_->SendScintilla(Sci::SCI_SETPOSITIONCACHE, kPositionCache);
    stylePlain(0, static_cast<std::size_t>(area_->textLength()));
}

void LongLines::styleNeeded(std::size_t from, std::size_t to)
{
    if (plain_)
        stylePlain(from, to);
}

void LongLines::stylePlain(std::size_t from, std::size_t to)
{
    const std::string_view page = area_->text();
    to = std::min(to, page.size());
    if (from >= to)
        return;
    std::string styles(to - from, '\0');
    std::transform(page.begin() + static_cast<std::ptrdiff_t>(from), page.begin() + static_cast<std::ptrdiff_t>(to),
                   styles.begin(), [](char byte) { return plainStyle(static_cast<unsigned char>(byte)); });
    area_->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(from));
    area_->SendScintilla(Sci::SCI_SETSTYLINGEX, static_cast<unsigned long>(styles.size()), styles.data());
}

void LongLines::followChange(int position, int type, int length)
{
    if (plain_) {
        // Only inserted text lacks its styles; the rest kept them, so nothing after the change needs
        // styling again.
        const auto size = static_cast<std::size_t>(area_->textLength());
        if (type & Sci::SC_MOD_INSERTTEXT)
            stylePlain(static_cast<std::size_t>(position), static_cast<std::size_t>(position) + length);
        area_->SendScintilla(Sci::SCI_STARTSTYLING, static_cast<unsigned long>(size));
        if (size == 0)
            followLongestLine();
        return;
    }
    // Inserted lines, or the two lines a deleted line break joined.
    const int first = area_->lineOf(position);
    const int last = (type & Sci::SC_MOD_INSERTTEXT) ? area_->lineOf(position + length) : first;
    for (int line = first; line <= last; ++line) {
        if (static_cast<std::size_t>(area_->SendScintilla(Sci::SCI_LINELENGTH, static_cast<unsigned long>(line))) >
            kLongLine) {
            followLongestLine();
            return;
        }
    }
}

void LongLines::followLongestLine()
{
    // Not while Scintilla is still inside the change, and with the page as it is by then.
    QMetaObject::invokeMethod(
        area_, [this] { setPlain(longestLine(area_->text()) > kLongLine); }, Qt::QueuedConnection);
}
