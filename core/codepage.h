// Windows-1252: each byte's character, and the byte of each character it holds.
#pragma once

namespace quorvel {

// Every byte 0x00-0xFF stands for exactly one character, so any file's bytes
// survive a load and a save. The five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
char32_t byteToCodePoint(unsigned char byte);

// The byte for a code point, or -1 when the code page cannot hold it.
int codePointToByte(char32_t codePoint);

} // namespace quorvel
