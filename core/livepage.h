// The live preview's rules that need no network: where the live script goes in a page's bytes, and how a
// request's path, Host, Origin, key and query are judged.
#pragma once

#include "core/encoding.h"
#include "core/sourcetree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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

// The components of a request target's path (the part before any '?'), each
// percent-decoded once, or nothing when the path is refused: not starting
// with '/', an empty component (a folder's own address, "//"), a bad escape,
// a component that decodes to contain '/' or NUL, or one that is "." or "..".
// Hidden names pass: the page itself may have one (see hasHiddenComponent).
std::optional<std::vector<std::string>> requestPath(std::string_view target);

// True when a component of a '/'-separated path begins with '.': a hidden
// file or folder (".env", ".git/config"), which no file address may reach,
// neither as asked nor where its links lead.
bool hasHiddenComponent(std::string_view path);

// The query of a request target, after '?', or empty.
std::string_view requestQuery(std::string_view target);

// The raw value of name in a query ("a=1&code=x"), or nothing.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name);

// The value of name in a query as a decimal number, or nothing when it is
// missing or not one.
std::optional<std::size_t> queryNumber(std::string_view query, std::string_view name);

// The place a Ctrl+click in a tab names in its query: "path=1.0.2" for an
// element, with "text=0&offset=5" for a character of its text; nothing when
// the path is missing or malformed.
std::optional<TreePlace> clickedPlace(std::string_view query);

// The rest of a request target (from the '/' after its first path component) when that component is key,
// compared in time that depends only on the lengths; nothing for any other target. Every address of the
// preview begins with the run's key, so that access rests on no cookie, which any page on another port
// of the same host could evict or swamp.
std::optional<std::string_view> afterKey(std::string_view target, std::string_view key);

// True when a Host header names this machine's loopback and port exactly:
// "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT". Anything else is a
// name that some other site's DNS could point here.
bool isOwnHost(std::string_view host, unsigned port);

// True when an Origin header is this server's own: "http://" and a host isOwnHost takes.
bool isOwnOrigin(std::string_view origin, unsigned port);

// Compares two secrets in time that depends only on their lengths.
bool sameSecret(std::string_view a, std::string_view b);

// bytes as a URL path component: everything but letters, digits and "-._~"
// percent-encoded, so any file name (not UTF-8 included) survives the trip.
std::string encodePathComponent(std::string_view bytes);

} // namespace quorvel
