// The document's 8-bit text model: Windows-1252 bytes, and how Unicode text gets in and out.
#pragma once

#include <string>
#include <string_view>

namespace quorvel {

// Every byte 0x00-0xFF stands for exactly one character, so any file's bytes
// survive a load and a save. The five bytes Windows-1252 leaves undefined
// (0x81, 0x8D, 0x8F, 0x90, 0x9D) map to the C1 controls of the same value.
char32_t byteToCodePoint(unsigned char byte);

// The byte for a code point, or -1 when the code page cannot hold it.
int codePointToByte(char32_t codePoint);

// Bytes to UTF-16, one UTF-16 unit per byte.
std::u16string decodeText(std::string_view bytes);

// UTF-16 to bytes. A character the code page cannot hold becomes the HTML
// numeric reference "&#N;" (decimal), never "?" and never dropped; an unpaired
// surrogate becomes "&#65533;".
std::string encodeText(std::u16string_view text);

} // namespace quorvel
