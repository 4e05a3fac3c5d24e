// Page encodings: detection in one pass, and conversion to and from the editing area's UTF-8.
#include "core/encoding.h"

#include "core/codepage.h"
#include "core/declaredcharset.h"
#include "core/largebuffer.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>

namespace quorvel {
namespace {

constexpr std::uint64_t kHighBits = 0x8080808080808080ull;
constexpr char32_t kReplacement = 0xFFFD;

std::uint64_t load8(const unsigned char* p)
{
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    return word;
}

// The length of the well-formed UTF-8 sequence at p (left bytes remain from
// p, at least one): no overlong forms, no surrogates, nothing above U+10FFFF.
// 0 when p starts none.
std::size_t sequenceAt(const unsigned char* p, std::size_t left)
{
    const unsigned char c = p[0];
    if (c < 0x80)
        return 1;
    std::size_t length;
    unsigned char low = 0x80;
    unsigned char high = 0xBF;
    if (c >= 0xC2 && c < 0xE0) {
        length = 2;
    } else if (c >= 0xE0 && c < 0xF0) {
        length = 3;
        if (c == 0xE0)
            low = 0xA0;
        else if (c == 0xED)
            high = 0x9F; // no surrogates
    } else if (c >= 0xF0 && c < 0xF5) {
        length = 4;
        if (c == 0xF0)
            low = 0x90;
        else if (c == 0xF4)
            high = 0x8F;
    } else {
        return 0; // a continuation byte, an overlong lead or past U+10FFFF
    }
    if (left < length || p[1] < low || p[1] > high)
        return 0;
    for (std::size_t k = 2; k < length; ++k) {
        if (!isUtf8Continuation(p[k]))
            return 0;
    }
    return length;
}

// Checks strict UTF-8 and tells whether any character took more than one
// byte. ASCII runs are skipped eight bytes at a time.
bool validUtf8(std::string_view text, bool& multiByte)
{
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const std::size_t n = text.size();
    std::size_t i = 0;
    for (;;) {
        while (i + 8 <= n && !(load8(p + i) & kHighBits))
            i += 8;
        while (i < n && p[i] < 0x80)
            ++i;
        if (i >= n)
            return true;
        multiByte = true;
        while (i < n && p[i] >= 0x80) {
            const std::size_t length = sequenceAt(p + i, n - i);
            if (length == 0)
                return false;
            i += length;
        }
    }
}

char16_t unitAt(const unsigned char* p, bool bigEndian)
{
    return bigEndian ? char16_t(p[0] << 8 | p[1]) : char16_t(p[1] << 8 | p[0]);
}

bool isHighSurrogate(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool isLowSurrogate(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// An even length and every surrogate paired.
bool cleanUtf16(std::string_view bytes, bool bigEndian)
{
    if (bytes.size() % 2 != 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    for (std::size_t i = 0; i < bytes.size(); i += 2) {
        const char16_t unit = unitAt(p + i, bigEndian);
        if (isLowSurrogate(unit))
            return false;
        if (isHighSurrogate(unit)) {
            if (i + 4 > bytes.size() || !isLowSurrogate(unitAt(p + i + 2, bigEndian)))
                return false;
            i += 2;
        }
    }
    return true;
}

// UTF-16 without a byte-order mark, told by its NUL bytes: most units of the
// first 512 bytes are ASCII text (a tab, a line break or a printable
// character) in this byte order. A page's other characters, whose high byte
// or both bytes are not zero (a surrogate, U+0100, U+4E00), may make up the rest.
bool looksLikeUtf16(std::string_view bytes, bool bigEndian)
{
    constexpr std::size_t kSample = 512;
    const std::size_t n = std::min(bytes.size(), kSample) & ~std::size_t(1);
    if (n == 0)
        return false;
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    std::size_t ascii = 0;
    for (std::size_t i = 0; i < n; i += 2) {
        const char16_t unit = unitAt(p + i, bigEndian);
        ascii += unit == '\t' || unit == '\n' || unit == '\r' || (unit >= 0x20 && unit < 0x7F);
    }
    return 2 * ascii > n / 2;
}

std::size_t utf8Length(char32_t cp) { return cp < 0x80 ? 1 : cp < 0x800 ? 2 : cp < 0x10000 ? 3 : 4; }

// Writes cp as UTF-8 at out; returns the byte after it.
char* putUtf8(char* out, char32_t cp)
{
    if (cp < 0x80) {
        *out++ = static_cast<char>(cp);
    } else if (cp < 0x800) {
        *out++ = static_cast<char>(0xC0 | (cp >> 6));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        *out++ = static_cast<char>(0xE0 | (cp >> 12));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        *out++ = static_cast<char>(0xF0 | (cp >> 18));
        *out++ = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        *out++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        *out++ = static_cast<char>(0x80 | (cp & 0x3F));
    }
    return out;
}

void appendUtf8(std::string& out, char32_t cp)
{
    char buffer[4];
    out.append(buffer, putUtf8(buffer, cp));
}

void appendReference(std::string& out, char32_t cp)
{
    out += "&#";
    out += std::to_string(static_cast<unsigned long>(cp));
    out += ';';
}

// Reads the character at p (before end) and moves p past it; a byte that does
// not start a valid sequence is U+FFFD and moves one byte.
char32_t nextCharacter(const unsigned char*& p, const unsigned char* end)
{
    const std::size_t length = sequenceAt(p, static_cast<std::size_t>(end - p));
    if (length == 0) {
        ++p;
        return kReplacement;
    }
    constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    char32_t cp = p[0] & kLeadBits[length];
    for (std::size_t k = 1; k < length; ++k)
        cp = cp << 6 | (p[k] & 0x3F);
    p += length;
    return cp;
}

// UTF-8 of each Windows-1252 byte, padded to four bytes so that it is stored
// with one unaligned write, and its length.
struct Windows1252Table {
    std::array<std::uint32_t, 256> utf8{};
    std::array<unsigned char, 256> length{};
};

const Windows1252Table& windows1252Table()
{
    static const Windows1252Table table = [] {
        Windows1252Table t;
        for (int b = 0; b < 256; ++b) {
            char bytes[4] = {};
            t.length[b] =
                static_cast<unsigned char>(putUtf8(bytes, byteToCodePoint(static_cast<unsigned char>(b))) - bytes);
            std::memcpy(&t.utf8[b], bytes, 4);
        }
        return t;
    }();
    return table;
}

// The sum of a word's bytes, each at most 8.
int byteSum(std::uint64_t word) { return static_cast<int>((word * 0x0101010101010101ull) >> 56); }

// Bytes 0x80-0x9F in a word: the only ones that may take three bytes of UTF-8.
int controlRangeBytes(std::uint64_t word)
{
    constexpr std::uint64_t kLow7 = 0x7F7F7F7F7F7F7F7Full;
    const std::uint64_t t = (word & 0xE0E0E0E0E0E0E0E0ull) ^ kHighBits; // zero where the byte is 100xxxxx
    const std::uint64_t zero = ~(((t & kLow7) + kLow7) | t | kLow7);
    return byteSum(zero >> 7);
}

} // namespace

std::size_t windows1252Utf8Size(std::string_view bytes)
{
    const Windows1252Table& table = windows1252Table();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();
    // One more byte per byte >= 0x80, and a second one where 0x80-0x9F stand
    // for a character above U+07FF (the euro sign, quotes, dashes).
    std::size_t size = n;
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t word = load8(in + i);
        if (!(word & kHighBits))
            continue;
        size += static_cast<std::size_t>(byteSum((word & kHighBits) >> 7));
        if (controlRangeBytes(word)) {
            for (std::size_t k = 0; k < 8; ++k)
                size += in[i + k] >= 0x80 && in[i + k] < 0xA0 && table.length[in[i + k]] == 3;
        }
    }
    for (; i < n; ++i)
        size += table.length[in[i]] - 1u;
    return size;
}

namespace {

std::string windows1252ToUtf8(std::string bytes)
{
    const Windows1252Table& table = windows1252Table();
    const auto* in = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t n = bytes.size();

    // The exact size first, so the text is written once into memory of its size.
    const std::size_t size = windows1252Utf8Size(bytes);
    if (size == n)
        return bytes; // ASCII: nothing to change

    // Three bytes to spare for the four-byte writes.
    std::string text;
    reserveLarge(text, size + 3);
    text.resize(size + 3);
    char* out = text.data();
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const std::uint64_t word = load8(in + i);
        if (!(word & kHighBits)) {
            std::memcpy(out, &word, 8);
            out += 8;
            continue;
        }
        for (std::size_t k = 0; k < 8; ++k) {
            const unsigned char b = in[i + k];
            std::memcpy(out, &table.utf8[b], 4);
            out += table.length[b];
        }
    }
    for (; i < n; ++i) {
        const unsigned char b = in[i];
        std::memcpy(out, &table.utf8[b], 4);
        out += table.length[b];
    }
    text.resize(size);
    return text;
}

// The character at p + i of UTF-16 whose whole units end at whole, a pair
// joined; an unpaired surrogate is its own value. Moves i past it.
template <bool bigEndian>
char32_t utf16Character(const unsigned char* p, std::size_t& i, std::size_t whole)
{
    char32_t cp = unitAt(p + i, bigEndian);
    i += 2;
    if (isHighSurrogate(cp) && i + 2 <= whole) {
        const char16_t low = unitAt(p + i, bigEndian);
        if (isLowSurrogate(low)) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(low) - 0xDC00);
            i += 2;
        }
    }
    return cp;
}

// True when the four units at p are ASCII.
template <bool bigEndian>
bool fourAsciiUnits(const unsigned char* p)
{
    // Per unit as loaded: the high byte whole and the low byte's top bit.
    constexpr bool sameOrder = bigEndian == (std::endian::native == std::endian::big);
    constexpr std::uint64_t kNotAscii = sameOrder ? 0xFF80FF80FF80FF80ull : 0x80FF80FF80FF80FFull;
    return !(load8(p) & kNotAscii);
}

// UTF-16 from byte start on as UTF-8. putUtf8 writes an unpaired surrogate in
// its generalized form, which is its mark; a left-over byte gets its own.
// Markup is ASCII: runs of it go four units at a time.
template <bool bigEndian>
std::string utf16ToUtf8(std::string_view bytes, std::size_t start)
{
    const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
    const std::size_t whole = start + ((bytes.size() - start) & ~std::size_t(1));
    // Sizes first, so the text is written once into memory of its size.
    std::size_t size = whole < bytes.size() ? 3 : 0;
    for (std::size_t i = start; i < whole;) {
        const char16_t unit = unitAt(p + i, bigEndian);
        if (unit < 0x80 && i + 8 <= whole && fourAsciiUnits<bigEndian>(p + i)) {
            size += 4;
            i += 8;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            size += utf8Length(utf16Character<bigEndian>(p, i, whole));
        } else {
            size += 1u + (unit >= 0x80) + (unit >= 0x800);
            i += 2;
        }
    }
    std::string text;
    reserveLarge(text, size);
    text.resize(size);
    char* out = text.data();
    for (std::size_t i = start; i < whole;) {
        const char16_t unit = unitAt(p + i, bigEndian);
        if (unit < 0x80 && i + 8 <= whole && fourAsciiUnits<bigEndian>(p + i)) {
            for (std::size_t k = 0; k < 4; ++k)
                out[k] = static_cast<char>(p[i + 2 * k + (bigEndian ? 1 : 0)]);
            out += 4;
            i += 8;
        } else if (isHighSurrogate(unit) || isLowSurrogate(unit)) {
            out = putUtf8(out, utf16Character<bigEndian>(p, i, whole));
        } else {
            out = putUtf8(out, unit);
            i += 2;
        }
    }
    if (whole < bytes.size()) {
        const unsigned char odd = p[whole];
        *out++ = static_cast<char>(0xE0);
        *out++ = static_cast<char>(0x80 | (odd >> 6));
        *out++ = static_cast<char>(0x80 | (odd & 0x3F));
    }
    return text;
}

std::string utf8ToWindows1252(std::string_view text)
{
    std::string out;
    reserveLarge(out, text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (end - p >= 8 && !(load8(p) & kHighBits)) {
            out.append(reinterpret_cast<const char*>(p), 8);
            p += 8;
            continue;
        }
        // Latin-1 letters (U+00A0-U+00FF) are their own byte: the common case.
        if ((p[0] == 0xC2 || p[0] == 0xC3) && end - p >= 2 && isUtf8Continuation(p[1])) {
            const auto byte = static_cast<unsigned char>((p[0] & 0x1F) << 6 | (p[1] & 0x3F));
            if (byte >= 0xA0) {
                out += static_cast<char>(byte);
                p += 2;
                continue;
            }
        }
        const char32_t cp = nextCharacter(p, end);
        const int byte = codePointToByte(cp);
        if (byte >= 0)
            out += static_cast<char>(byte);
        else
            appendReference(out, cp);
    }
    return out;
}

void putUnit(std::string& out, char16_t unit, bool bigEndian)
{
    const char hi = static_cast<char>(unit >> 8);
    const char lo = static_cast<char>(unit & 0xFF);
    out += bigEndian ? hi : lo;
    out += bigEndian ? lo : hi;
}

// The unit an unpaired surrogate's mark at p (before end) stands for, or 0
// when p starts none.
char16_t surrogateMark(const unsigned char* p, const unsigned char* end)
{
    if (end - p < 3 || p[0] != 0xED || p[1] < 0xA0 || !isUtf8Continuation(p[1]) || !isUtf8Continuation(p[2]))
        return 0;
    return static_cast<char16_t>(0xD000 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F));
}

// The byte a left-over byte's mark at p stands for, or -1 when p starts none.
int leftOverMark(const unsigned char* p, const unsigned char* end)
{
    if (end - p < 3 || p[0] != 0xE0 || p[1] < 0x80 || p[1] > 0x83 || !isUtf8Continuation(p[2]))
        return -1;
    return (p[1] & 0x03) << 6 | (p[2] & 0x3F);
}

std::string utf8ToUtf16(std::string_view text, bool bigEndian, bool withBom)
{
    std::string out;
    reserveLarge(out, 2 * text.size() + 2);
    if (withBom)
        putUnit(out, 0xFEFF, bigEndian);
    std::string leftOver;
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end) {
        if (const char16_t unit = surrogateMark(p, end)) {
            putUnit(out, unit, bigEndian);
            p += 3;
            continue;
        }
        if (const int byte = leftOverMark(p, end); byte >= 0) {
            leftOver += static_cast<char>(byte);
            p += 3;
            continue;
        }
        const char32_t cp = nextCharacter(p, end);
        if (cp >= 0x10000) {
            putUnit(out, static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10)), bigEndian);
            putUnit(out, static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF)), bigEndian);
        } else {
            putUnit(out, static_cast<char16_t>(cp), bigEndian);
        }
    }
    // After the last whole unit, where it was: anywhere else it would shift every unit after it.
    out += leftOver;
    return out;
}

// Text that must be valid UTF-8 (a page of a UTF encoding): kept when it is,
// repaired with U+FFFD where it is not.
std::string validUtf8Copy(std::string_view text, std::string_view prefix = {})
{
    bool multiByte = false;
    if (validUtf8(text, multiByte)) {
        std::string out;
        reserveLarge(out, prefix.size() + text.size());
        out.append(prefix);
        out.append(text);
        return out;
    }
    std::string out(prefix);
    out.reserve(prefix.size() + text.size());
    const auto* p = reinterpret_cast<const unsigned char*>(text.data());
    const auto* end = p + text.size();
    while (p < end)
        appendUtf8(out, nextCharacter(p, end));
    return out;
}

} // namespace

std::size_t utf8SequenceLength(std::string_view text)
{
    return text.empty() ? 0 : sequenceAt(reinterpret_cast<const unsigned char*>(text.data()), text.size());
}

bool isValidUtf8(std::string_view text)
{
    bool multiByte = false;
    return validUtf8(text, multiByte);
}

PageEncoding detectEncoding(std::string_view bytes)
{
    for (const PageEncoding marked : {PageEncoding::Utf16Le, PageEncoding::Utf16Be})
        if (bytes.starts_with(traitsOf(marked).bom))
            return marked;
    // Before UTF-8: markup in UTF-16 is valid UTF-8 too, NULs and all.
    if (looksLikeUtf16(bytes, false) && cleanUtf16(bytes, false))
        return PageEncoding::Utf16LeNoBom;
    if (looksLikeUtf16(bytes, true) && cleanUtf16(bytes, true))
        return PageEncoding::Utf16BeNoBom;
    bool multiByte = false;
    if (!validUtf8(bytes, multiByte))
        return PageEncoding::Windows1252;
    if (bytes.starts_with(traitsOf(PageEncoding::Utf8Bom).bom))
        return PageEncoding::Utf8Bom;
    if (multiByte)
        return PageEncoding::Utf8;
    return declaredCharset(bytes) == DeclaredCharset::Utf8 ? PageEncoding::Utf8 : PageEncoding::Windows1252;
}

std::string decodeToUtf8(std::string bytes, PageEncoding encoding)
{
    const EncodingTraits traits = traitsOf(encoding);
    if (traits.unitBytes == 2) {
        const std::size_t mark = std::min(bytes.size(), traits.bom.size());
        return traits.bigEndian ? utf16ToUtf8<true>(bytes, mark) : utf16ToUtf8<false>(bytes, mark);
    }
    if (encoding == PageEncoding::Windows1252)
        return windows1252ToUtf8(std::move(bytes));
    if (bytes.starts_with(traits.bom))
        bytes.erase(0, traits.bom.size());
    return bytes;
}

std::string encodeFromUtf8(std::string_view text, PageEncoding encoding)
{
    const EncodingTraits traits = traitsOf(encoding);
    if (traits.unitBytes == 2)
        return utf8ToUtf16(text, traits.bigEndian, !traits.bom.empty());
    if (encoding == PageEncoding::Windows1252)
        return utf8ToWindows1252(text);
    return validUtf8Copy(text, traits.bom);
}

std::string pageInput(std::u16string_view text, PageEncoding encoding)
{
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (isHighSurrogate(cp) && i + 1 < text.size() && isLowSurrogate(text[i + 1])) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (char32_t(text[i + 1]) - 0xDC00);
            ++i;
        } else if (isHighSurrogate(cp) || isLowSurrogate(cp)) {
            cp = kReplacement; // an unpaired surrogate is no character
        }
        if (encoding == PageEncoding::Windows1252 && codePointToByte(cp) < 0)
            appendReference(out, cp);
        else
            appendUtf8(out, cp);
    }
    return out;
}

std::size_t countCharacters(std::string_view text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += !isUtf8Continuation(static_cast<unsigned char>(c));
    return count;
}

std::string_view firstCharacters(std::string_view text, std::size_t count)
{
    std::size_t i = 0;
    for (; i < text.size(); ++i) {
        if (!isUtf8Continuation(static_cast<unsigned char>(text[i])) && count-- == 0)
            break;
    }
    return text.substr(0, i);
}

} // namespace quorvel
