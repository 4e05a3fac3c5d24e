/*
 * Checks the Windows-1252 mapping in both directions. One test sends all 256 bytes through
 * byteToCodePoint and back through codePointToByte, one pins chosen pairs, and one covers code
 * points that have no byte.
 */
#include "core/codepage.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(CodePage, EveryByteRoundTrips)
{
    // An int counter, since an unsigned char would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        SCOPED_TRACE(b);
        const char32_t cp = byteToCodePoint(static_cast<unsigned char>(b));
        EXPECT_EQ(codePointToByte(cp), b);
    }
}

TEST(CodePage, Windows1252Mapping)
{
    struct Case {
        unsigned char byte;
        char32_t codePoint;
    };
    const Case cases[] = {
        {0x00, 0x0000}, {0x41, 0x0041}, {0x7F, 0x007F}, {0x80, 0x20AC}, {0x81, 0x0081}, {0x8A, 0x0160},
        {0x8D, 0x008D}, {0x8F, 0x008F}, {0x90, 0x0090}, {0x93, 0x201C}, {0x99, 0x2122}, {0x9D, 0x009D},
        {0x9F, 0x0178}, {0xA0, 0x00A0}, {0xE9, 0x00E9}, {0xFF, 0x00FF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(byteToCodePoint(c.byte), c.codePoint);
        EXPECT_EQ(codePointToByte(c.codePoint), c.byte);
    }
}

TEST(CodePage, CodePointsTheCodePageCannotHold)
{
    // U+0080 and U+009F are not bytes 0x80 and 0x9F (those are the euro sign and Y diaeresis).
    for (char32_t cp : {U'\u0080', U'\u0082', U'\u009F', U'\u0100', U'\u0448', U'\uFFFD', U'\U0001F600'}) {
        SCOPED_TRACE(static_cast<unsigned long>(cp));
        // -1 lies outside 0 to 255, so it cannot be mistaken for a byte.
        EXPECT_EQ(codePointToByte(cp), -1);
    }
}
