// A page's own statement of its encoding (<meta charset>, http-equiv, XML declaration), found as browsers find it.
#pragma once

#include "core/encoding.h"

#include <cstddef>
#include <string_view>

namespace quorvel {

// What a page says it is encoded in, as far as this editor can keep it.
enum class DeclaredCharset {
    None,  // nothing declared, or nothing a browser would take
    Utf8,  // UTF-8 (a UTF-16 label counts: a browser reads such an ASCII page as UTF-8)
    Other, // an encoding that is not UTF-8 (windows-1252, iso-8859-2, koi8-r...)
};

// Browsers look for a declaration in a page's first 1024 bytes only.
constexpr std::size_t kDeclarationBytes = 1024;

// The encoding the first kDeclarationBytes bytes of head declare (head may be
// longer or shorter). Found as browsers prescan a page: the first <meta> with a
// charset attribute, or an http-equiv="Content-Type" with a content whose
// charset=... names an encoding, outside comments; failing that, the encoding
// of an XML declaration at the very start. A label no browser knows is passed
// over; a tag cut off by the end of the bytes declares nothing.
DeclaredCharset declaredCharset(std::string_view head);

// The encoding a page kept in current takes when its first character outside
// ASCII is about to enter it. Its text so far is ASCII, the same bytes in
// Windows-1252 and UTF-8, so either can hold it unchanged; head is its start
// with the new text in place. The declaration decides: UTF-8 for UTF-8,
// Windows-1252 for any other. Without one, and for a page with a byte-order
// mark or in UTF-16, current stays.
PageEncoding encodingForFirstNonAscii(PageEncoding current, std::string_view head);

} // namespace quorvel
