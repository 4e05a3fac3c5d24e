// The live preview's rules that need no network: where the live script goes in a page's bytes, and the one
// splice that turns the text the tabs hold into the new one. The requests' rules are in httprequest.h.
#pragma once

#include "core/encoding.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The charset a page in encoding is served under: "windows-1252", "utf-8",
// "utf-16le" or "utf-16be" (with or without a byte-order mark).
std::string_view charsetName(PageEncoding encoding);

// The byte offset in pageBytes (a page file's bytes in encoding) where the
// live script goes without changing how the page parses: right after the
// first <head...> start tag, else after the first <html...>, else after the
// doctype, else at the very start (after a byte-order mark). Tags inside a
// comment, a script, a style, a textarea or other raw text do not count, so
// the script never lands in one. Always at a code-unit boundary.
std::size_t liveScriptOffset(std::string_view pageBytes, PageEncoding encoding);

// asciiTag in a page's encoding: two bytes a character in UTF-16.
std::string liveScriptBytes(std::string_view asciiTag, PageEncoding encoding);

// Appends pageBytes to out with asciiTag written in at liveScriptOffset, in
// the page's own encoding; every other byte unchanged. out is a byte container
// with reserve, size and append(data, length): std::string, or the server's
// QByteArray, which then holds the page once.
template <typename Bytes>
void appendWithLiveScript(Bytes& out, std::string_view pageBytes, PageEncoding encoding, std::string_view asciiTag)
{
    const std::size_t at = liveScriptOffset(pageBytes, encoding);
    const std::string tag = liveScriptBytes(asciiTag, encoding);
    out.reserve(out.size() + pageBytes.size() + tag.size());
    out.append(pageBytes.data(), at);
    out.append(tag.data(), tag.size());
    out.append(pageBytes.data() + at, pageBytes.size() - at);
}

// pageBytes with asciiTag written in, as appendWithLiveScript writes it.
std::string withLiveScript(std::string_view pageBytes, PageEncoding encoding, std::string_view asciiTag);

// The one change of bytes that turns before into after: removed bytes at at
// replaced by inserted (a view into after). What lies between the first and
// the last byte that differ goes whole, so an edit, or a burst of them close
// together, is a few bytes whatever the page's size. Bytes, not characters:
// whoever applies it decodes the whole result.
struct Splice {
    std::size_t at = 0;
    std::size_t removed = 0;
    std::string_view inserted;
};
Splice spliceBetween(std::string_view before, std::string_view after);

} // namespace quorvel
