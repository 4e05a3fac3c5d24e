// Fuzzes the code page both ways: bytes survive decode and encode, and any UTF-16 encodes to the expected bytes.
#include "core/codepage.h"
#include "fuzz/check.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

using quorvel::fuzz::check;

struct HighByte {
    char16_t character;
    unsigned char byte;
};

// Windows-1252's characters at 0x80-0x9F, written out apart from the core's table; the five
// bytes it leaves undefined stand for the C1 controls of the same value.
constexpr std::array<HighByte, 32> kHighBytes = {{
    {u'€', 0x80}, {u'\u0081', 0x81}, {u'‚', 0x82}, {u'ƒ', 0x83}, {u'„', 0x84}, {u'…', 0x85}, {u'†', 0x86},
    {u'‡', 0x87}, {u'ˆ', 0x88}, {u'‰', 0x89}, {u'Š', 0x8A}, {u'‹', 0x8B}, {u'Œ', 0x8C}, {u'\u008D', 0x8D},
    {u'Ž', 0x8E}, {u'\u008F', 0x8F}, {u'\u0090', 0x90}, {u'‘', 0x91}, {u'’', 0x92}, {u'“', 0x93},
    {u'”', 0x94}, {u'•', 0x95}, {u'–', 0x96}, {u'—', 0x97}, {u'˜', 0x98}, {u'™', 0x99}, {u'š', 0x9A},
    {u'›', 0x9B}, {u'œ', 0x9C}, {u'\u009D', 0x9D}, {u'ž', 0x9E}, {u'Ÿ', 0x9F},
}};

char16_t characterOf(unsigned char byte)
{
    if (byte < 0x80 || byte >= 0xA0)
        return byte;
    const auto* entry = std::find_if(kHighBytes.begin(), kHighBytes.end(),
                                     [byte](const HighByte& high) { return high.byte == byte; });
    return entry->character;
}

// The byte for a code point, or -1 when Windows-1252 has none.
int byteOf(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (const HighByte& high : kHighBytes) {
        if (high.character == codePoint)
            return high.byte;
    }
    return -1;
}

// What encodeText must give: representable characters as their byte, everything else
// (surrogate pairs joined first, unpaired surrogates as U+FFFD) as "&#N;".
std::string expectedBytes(std::u16string_view text)
{
    std::string out;
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t codePoint = text[i];
        const bool high = codePoint >= 0xD800 && codePoint < 0xDC00;
        const bool low = codePoint >= 0xDC00 && codePoint < 0xE000;
        if (high && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
            codePoint = 0x10000 + (codePoint - 0xD800) * 0x400 + (text[i + 1] - 0xDC00);
            ++i;
        } else if (high || low) {
            codePoint = 0xFFFD;
        }
        const int byte = byteOf(codePoint);
        if (byte >= 0)
            out += static_cast<char>(byte);
        else
            out += "&#" + std::to_string(static_cast<unsigned long>(codePoint)) + ";";
    }
    return out;
}

void checkBytesRoundTrip(std::string_view bytes)
{
    const std::u16string text = quorvel::decodeText(bytes);
    check(text.size() == bytes.size(), "one UTF-16 unit per byte");
    for (std::size_t i = 0; i < bytes.size(); ++i)
        check(text[i] == characterOf(static_cast<unsigned char>(bytes[i])), "each byte decodes to its character");
    check(quorvel::encodeText(text) == bytes, "decoding then encoding gives the bytes back");
}

void checkEncoding(std::u16string_view text)
{
    const std::string bytes = quorvel::encodeText(text);
    check(bytes == expectedBytes(text), "representable characters as bytes, others as numeric references");
    // "&#65535;" is the longest a single unit can grow; a pair grows to at most "&#1114111;".
    check(bytes.size() <= 8 * text.size(), "at most 8 bytes per UTF-16 unit");
    check(quorvel::encodeText(quorvel::decodeText(bytes)) == bytes, "the encoded bytes decode back");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    checkBytesRoundTrip(std::string_view(reinterpret_cast<const char*>(data), size));

    // The same input read as little-endian UTF-16.
    std::u16string text(size / 2, u'\0');
    for (std::size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char16_t>(data[2 * i] | (data[2 * i + 1] << 8));
    checkEncoding(text);
    return 0;
}
