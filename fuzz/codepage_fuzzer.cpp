// Fuzzes page encodings: any bytes open in some encoding and save back unchanged, and any UTF-16 text
// typed into a page is kept or turned into references as that page's encoding says.
#include "core/encoding.h"
#include "fuzz/check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quorvel::PageEncoding;
using quorvel::fuzz::check;

// Windows-1252's characters at 0x80-0x9F, written out apart from the core's table; the five
// bytes it leaves undefined stand for the C1 controls of the same value.
constexpr std::array<char16_t, 32> kHighBytes = {
    u'€',      u'\u0081', u'‚', u'ƒ', u'„', u'…', u'†', u'‡', u'ˆ', u'‰', u'Š', u'‹', u'Œ', u'\u008D', u'Ž', u'\u008F',
    u'\u0090', u'‘',      u'’', u'“', u'”', u'•', u'–', u'—', u'˜', u'™', u'š', u'›', u'œ', u'\u009D', u'ž', u'Ÿ',
};

bool inWindows1252(char32_t cp)
{
    return cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF) ||
           std::find(kHighBytes.begin(), kHighBytes.end(), cp) != kHighBytes.end();
}

void appendUtf8(std::string& out, char32_t cp)
{
    if (cp < 0x80) {
        out += static_cast<char>(cp);
    } else if (cp < 0x800) {
        out += static_cast<char>(0xC0 | (cp >> 6));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
        out += static_cast<char>(0xE0 | (cp >> 12));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (cp >> 18));
        out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (cp & 0x3F));
    }
}

// What a page of encoding must take for typed text: surrogate pairs joined, unpaired ones as
// U+FFFD, and in Windows-1252 every character the code page lacks as "&#N;".
std::string expectedInput(std::u16string_view text, PageEncoding encoding)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        const bool high = cp >= 0xD800 && cp < 0xDC00;
        const bool low = cp >= 0xDC00 && cp < 0xE000;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            cp = 0x10000 + (cp - 0xD800) * 0x400 + (text[i + 1] - 0xDC00);
            ++i;
        } else if (high || low) {
            cp = 0xFFFD;
        }
        if (encoding == PageEncoding::Windows1252 && !inWindows1252(cp))
            out += "&#" + std::to_string(static_cast<unsigned long>(cp)) + ";";
        else
            appendUtf8(out, cp);
    }
    return out;
}

// Valid UTF-8, checked by decoding each character and encoding it again.
bool isUtf8(std::string_view text)
{
    std::size_t i = 0;
    while (i < text.size()) {
        const auto c = static_cast<unsigned char>(text[i]);
        const std::size_t length = c < 0x80 ? 1 : c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 0;
        if (length == 0 || i + length > text.size())
            return false;
        char32_t cp = length == 1 ? c : c & (0x7F >> length);
        for (std::size_t k = 1; k < length; ++k)
            cp = cp << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
        if ((cp >= 0xD800 && cp < 0xE000) || cp > 0x10FFFF)
            return false;
        std::string again;
        appendUtf8(again, cp);
        if (again != text.substr(i, length))
            return false;
        i += length;
    }
    return true;
}

bool isUtf16(PageEncoding encoding)
{
    return encoding == PageEncoding::Utf16Le || encoding == PageEncoding::Utf16Be ||
           encoding == PageEncoding::Utf16LeNoBom || encoding == PageEncoding::Utf16BeNoBom;
}

// Text with the marks of what UTF-16 cannot decode taken out: an unpaired surrogate's generalized
// UTF-8 (ED A0 80 - ED BF BF) and a left-over byte's overlong form (E0 80 80 - E0 83 BF).
std::string withoutMarks(std::string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto at = [&](std::size_t k) { return static_cast<unsigned char>(text[i + k]); };
        const bool three = i + 2 < text.size() && at(2) >= 0x80 && at(2) < 0xC0;
        if (three &&
            ((at(0) == 0xED && at(1) >= 0xA0 && at(1) < 0xC0) || (at(0) == 0xE0 && at(1) >= 0x80 && at(1) < 0x84))) {
            i += 2;
            continue;
        }
        out += text[i];
    }
    return out;
}

void checkOpenAndSave(std::string_view bytes)
{
    const PageEncoding encoding = quorvel::detectEncoding(bytes);
    const std::string text = quorvel::decodeToUtf8(std::string(bytes), encoding);
    check(isUtf8(isUtf16(encoding) ? withoutMarks(text) : text),
          "every file decodes to valid UTF-8, apart from the marks of what UTF-16 cannot decode");
    if (encoding == PageEncoding::Utf16LeNoBom || encoding == PageEncoding::Utf16BeNoBom)
        check(isUtf8(text) && bytes.size() % 2 == 0, "UTF-16 without a byte-order mark is taken only when clean");
    check(quorvel::encodeFromUtf8(text, encoding) == bytes, "encoding the text again gives the file's bytes");
    if (encoding == PageEncoding::Windows1252)
        check(quorvel::countCharacters(text) == bytes.size(), "in Windows-1252 a byte is a character");
}

void checkInput(std::u16string_view typed)
{
    for (PageEncoding encoding :
         {PageEncoding::Windows1252, PageEncoding::Utf8, PageEncoding::Utf16Be, PageEncoding::Utf16LeNoBom}) {
        const std::string taken = quorvel::pageInput(typed, encoding);
        check(taken == expectedInput(typed, encoding), "input kept or referenced as the page's encoding says");
        const std::string saved = quorvel::encodeFromUtf8(taken, encoding);
        check(quorvel::decodeToUtf8(saved, encoding) == taken, "what was typed saves and opens unchanged");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkOpenAndSave(std::string_view(reinterpret_cast<const char*>(data), size));

    // The same input read as little-endian UTF-16, as typed text.
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    checkInput(text);
    return 0;
}
