// Windows-1252, made byte-transparent: the five undefined bytes stand for the C1
// controls of the same value.
#include "core/codepage.h"

#include <array>
#include <cstddef>

namespace quorvel {
namespace {

// The characters of bytes 0x80-0x9F (€, ‚, ƒ...); the rest of the code page is Latin-1.
constexpr std::array<char16_t, 32> kBytes80To9F = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F, // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014, // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178, // 0x98
};

} // namespace

char32_t byteToCodePoint(unsigned char byte)
{
    if (byte >= 0x80 && byte < 0xA0)
        return kBytes80To9F[byte - 0x80];
    return byte;
}

int codePointToByte(char32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF))
        return static_cast<int>(codePoint);
    for (std::size_t i = 0; i < kBytes80To9F.size(); ++i) {
        if (kBytes80To9F[i] == codePoint)
            return static_cast<int>(0x80 + i);
    }
    return -1;
}

} // namespace quorvel
