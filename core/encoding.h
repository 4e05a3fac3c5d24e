// Page encodings: how a page file's bytes become the editing area's text (UTF-8) and back, and the
// rule for text the user brings in.
#pragma once

#include "core/lexicon.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The encoding of a file's bytes. A UTF-16 byte-order mark decides whatever
// follows it. UTF-16 without one is taken when most units of its first 512
// bytes are ASCII text (a tab, a line break or a printable character) in one
// byte order, and only when it is clean: an even length and every surrogate
// paired. UTF-8 must be valid throughout (a byte-order mark alone
// is not enough); a file of ASCII alone is UTF-8 when it declares so
// (declaredCharset), since the bytes are the same. Anything else is
// Windows-1252, which takes any bytes.
PageEncoding detectEncoding(std::string_view bytes);

// What a UTF-16 file holds that is no character is kept in the text as a mark
// that strict UTF-8 forbids, so that no real character ever looks like one and
// the file's bytes come back when it is saved; the editing area shows each
// byte of a mark as a visible box. An unpaired surrogate is its generalized
// UTF-8 (WTF-8) form, ED A0 80 to ED BF BF; a byte left over after the last
// whole unit is the overlong form of its value, E0 80 80 to E0 83 BF, and is
// written after the last whole unit again, wherever it then stands in the text.

// The bytes as UTF-8 text, the byte-order mark dropped; line breaks are left
// as they are. bytes must be in encoding (as detectEncoding found it); in
// UTF-16 they may hold what is no character (see above). Takes
// the buffer, so text that needs no change (ASCII, UTF-8) is not copied.
std::string decodeToUtf8(std::string bytes, PageEncoding encoding);

// The size in bytes of Windows-1252 bytes as UTF-8 (decodeToUtf8's result).
std::size_t windows1252Utf8Size(std::string_view bytes);

// UTF-8 text as bytes of encoding, with the byte-order mark the encoding
// has. In Windows-1252 a character the code page cannot hold becomes "&#N;".
// In UTF-16 the marks above become the bytes they stand for. Any other
// invalid UTF-8 in text counts as U+FFFD.
std::string encodeFromUtf8(std::string_view text, PageEncoding encoding);

// Text the user brings into a page of encoding (typed, pasted, dropped, a
// prompt's answer, a dialog field), as the UTF-8 the page then holds. In a
// Windows-1252 page a character the code page holds is kept and any other
// becomes the HTML numeric reference "&#N;" (decimal); in a UTF-8 or UTF-16
// page every character is kept. A surrogate pair is one character; an
// unpaired surrogate is U+FFFD.
std::string pageInput(std::u16string_view text, PageEncoding encoding);

// The length of the well-formed UTF-8 sequence that text starts with (no
// overlong forms, no surrogates, nothing above U+10FFFF), or 0 when there is
// none (text empty included).
std::size_t utf8SequenceLength(std::string_view text);

// True when text is valid UTF-8 throughout.
bool isValidUtf8(std::string_view text);

// Characters (code points) in UTF-8 text.
std::size_t countCharacters(std::string_view text);

// The first count characters of UTF-8 text, never half of one.
std::string_view firstCharacters(std::string_view text, std::size_t count);

} // namespace quorvel
