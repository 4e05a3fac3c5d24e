// The page's lexicon: ASCII character classes, the HTML standard's sets of elements, the line-break rule,
// the page encodings' traits and the page's limits. Every rule of the core takes these from here.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// ---- Limits ------------------------------------------------------------------------------------------

// Characters a page may hold; a line break (CR LF) counts two. The text handed around is UTF-8, and every
// position and length counts characters (code points), not bytes.
inline constexpr std::size_t kCapacity = 65535;
// The most bytes a page within kCapacity takes as UTF-8 (a character is at most four bytes).
inline constexpr std::size_t kCapacityBytes = 4 * kCapacity;
// Pages up to this many bytes follow every edit in the preview and have their caret's element outlined;
// longer ones follow at each F12 (the reasons are given in the preview's interface, Preview.h).
inline constexpr std::size_t kLivePageBytes = std::size_t(1) << 20;

// ---- ASCII, which is all HTML names and syntax know -----------------------------------------------------

// The HTML standard's ASCII whitespace: tab, line feed, form feed, carriage return and space.
constexpr bool isHtmlSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r'; }
constexpr bool isAsciiLower(char c) { return c >= 'a' && c <= 'z'; }
constexpr bool isAsciiUpper(char c) { return c >= 'A' && c <= 'Z'; }
constexpr bool isAsciiAlpha(char c) { return isAsciiLower(c) || isAsciiUpper(c); }
constexpr bool isAsciiDigit(char c) { return c >= '0' && c <= '9'; }
constexpr bool isAsciiAlphanumeric(char c) { return isAsciiAlpha(c) || isAsciiDigit(c); }
constexpr char asciiLower(char c) { return isAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
constexpr char asciiUpper(char c) { return isAsciiLower(c) ? static_cast<char>(c - 'a' + 'A') : c; }
std::string asciiLowered(std::string_view text);
bool equalsIgnoringCase(std::string_view a, std::string_view b);
bool startsWithIgnoringCase(std::string_view text, std::string_view prefix);
bool lessIgnoringCase(std::string_view a, std::string_view b);

// What a tag's or an attribute's name is made of as typing help reads it: anything but whitespace and the
// bytes that end a name or stand around a value ('/', '>', '<', '=' and quotes).
constexpr bool isTagNameByte(char c)
{
    return !isHtmlSpace(c) && c != '/' && c != '>' && c != '<' && c != '=' && c != '"' && c != '\'';
}

// A byte that continues a UTF-8 sequence (10xxxxxx).
constexpr bool isUtf8Continuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }
constexpr bool isUtf8Continuation(char byte) { return isUtf8Continuation(static_cast<unsigned char>(byte)); }

// ---- Elements ------------------------------------------------------------------------------------------

// The void elements: a start tag and never an end tag (the standard's element table).
bool isVoidElement(std::string_view name); // any letter case

// How the tokenizer reads an element's text after its start tag. In RCDATA (title, textarea) and RAWTEXT
// (style, xmp, iframe, noembed, noframes, and noscript where scripts run) a '<' is text up to the element's
// own end tag; in RCDATA character references still count. Script data (script) ends at its end tag too,
// with escapes of its own ("<!--", "<script") deciding which one. PLAINTEXT never ends.
enum class TextState { Data, Rcdata, Rawtext, ScriptData, Plaintext };
// Whether scripts run where the page is read: in a browser they do; a parser without scripting (gumbo)
// reads noscript's content as markup.
enum class Scripting { On, Off };
TextState textStateAfter(std::string_view name, Scripting scripting = Scripting::On); // any letter case
// Whether an element's text runs up to its own end tag, a '<' in it being text (every state but Data and
// PLAINTEXT).
inline bool endsOnlyAtOwnEndTag(std::string_view name, Scripting scripting = Scripting::On)
{
    const TextState state = textStateAfter(name, scripting);
    return state != TextState::Data && state != TextState::Plaintext;
}

// ---- Line breaks ---------------------------------------------------------------------------------------

inline constexpr std::string_view kLineBreak = "\r\n";
// text with every line break (CR LF, a lone CR, a lone LF) written CR LF, as the page stores it; every other
// byte is kept as it is.
std::string withCrLfLineBreaks(std::string_view text);
// Whether every CR and LF of text belongs to a CR LF pair already (the usual case).
bool hasOnlyCrLfLineBreaks(std::string_view text);
// withCrLfLineBreaks into out, for callers that keep their own buffer: false, leaving out alone, when text
// needs no change, so its bytes can be kept without a copy.
bool withCrLfLineBreaksInto(std::string_view text, std::string& out);

// ---- Page encodings ------------------------------------------------------------------------------------

// The encoding a page is kept in. Windows-1252 is the default: every new page, and every file that is none
// of the others.
enum class PageEncoding {
    Windows1252,
    Utf8,         // valid UTF-8 with a multi-byte character, or ASCII that declares UTF-8; no byte-order mark
    Utf8Bom,      // starts with EF BB BF
    Utf16Le,      // starts with FF FE
    Utf16Be,      // starts with FE FF
    Utf16LeNoBom, // no byte-order mark: told by its NUL bytes, and saved without one
    Utf16BeNoBom,
};

struct EncodingTraits {
    std::size_t unitBytes;    // 1, or 2 for UTF-16
    bool bigEndian;           // the byte order of a UTF-16 unit
    std::string_view bom;     // the byte-order mark a file starts with, or nothing
    std::string_view charset; // its name in a Content-Type header
};
constexpr EncodingTraits traitsOf(PageEncoding encoding)
{
    switch (encoding) {
    case PageEncoding::Windows1252: return {1, false, {}, "windows-1252"};
    case PageEncoding::Utf8: return {1, false, {}, "utf-8"};
    case PageEncoding::Utf8Bom: return {1, false, "\xEF\xBB\xBF", "utf-8"};
    case PageEncoding::Utf16Le: return {2, false, "\xFF\xFE", "utf-16le"};
    case PageEncoding::Utf16Be: return {2, true, "\xFE\xFF", "utf-16be"};
    case PageEncoding::Utf16LeNoBom: return {2, false, {}, "utf-16le"};
    case PageEncoding::Utf16BeNoBom: return {2, true, {}, "utf-16be"};
    }
    return {1, false, {}, "windows-1252"};
}

} // namespace quorvel
