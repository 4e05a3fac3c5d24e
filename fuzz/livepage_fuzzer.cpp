// Fuzzes the live preview's rules that read what others wrote: where the live script goes in any page, in
// any encoding, the one splice between two texts, and how a request's path is read. The first byte picks the
// rule and the page's encoding.
//
// The script's place: right after a '>' or at the start, on a code-unit boundary; every byte of the page
// kept around the tag, which is written in the page's encoding; and the page with the script in it places
// the script where it was, so the tag changed nothing about how the rest is read.
//
// An edit: the splice between two texts turns the first into the second, lies within the first, and starts
// at their first difference.
//
// A path: every component it accepts is non-empty, has no '/' or NUL and is neither "." nor "..", and a
// path built from such components with encodePathComponent reads back as exactly those components; the file
// an address in a page names is such a path.
#include "core/encoding.h"
#include "core/httprequest.h"
#include "core/livepage.h"
#include "core/references.h"
#include "fuzz/check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using quorvel::PageEncoding;
using quorvel::fuzz::check;

constexpr PageEncoding kEncodings[] = {PageEncoding::Windows1252, PageEncoding::Utf8,    PageEncoding::Utf8Bom,
                                       PageEncoding::Utf16Le,     PageEncoding::Utf16Be, PageEncoding::Utf16LeNoBom,
                                       PageEncoding::Utf16BeNoBom};

constexpr std::string_view kTag = "<script src=\"/_live/live.js\" data-revision=\"7\" defer></script>";

void checkPlacement(std::string_view page, PageEncoding encoding)
{
    const std::string_view charset = quorvel::charsetName(encoding);
    const bool wide = charset.starts_with("utf-16");
    const bool bigEndian = charset == "utf-16be";
    std::size_t start = 0;
    if (encoding == PageEncoding::Utf8Bom)
        start = 3;
    else if (encoding == PageEncoding::Utf16Le || encoding == PageEncoding::Utf16Be)
        start = 2;
    const std::size_t width = wide ? 2 : 1;

    const std::size_t at = quorvel::liveScriptOffset(page, encoding);
    check(at >= start && at <= page.size(), "the script goes within the page, after any byte-order mark");
    check((at - start) % width == 0, "the script goes on a code-unit boundary");
    if (at != start) {
        const std::size_t unit = at - width;
        const bool isClose =
            wide ? page[unit + (bigEndian ? 1 : 0)] == '>' && page[unit + (bigEndian ? 0 : 1)] == 0 : page[unit] == '>';
        check(isClose, "the script goes right after a '>' or at the start");
    }

    std::string tag;
    for (const char c : kTag) {
        if (wide) {
            tag += bigEndian ? '\0' : c;
            tag += bigEndian ? c : '\0';
        } else {
            tag += c;
        }
    }
    const std::string served = quorvel::withLiveScript(page, encoding, kTag);
    check(served.size() == page.size() + tag.size(), "the served page is the page and the tag");
    const std::string_view view(served);
    check(view.substr(0, at) == page.substr(0, at), "the bytes before the script are kept");
    check(view.substr(at, tag.size()) == tag, "the tag is written in the page's encoding");
    check(view.substr(at + tag.size()) == page.substr(at), "the bytes after the script are kept");
    check(quorvel::liveScriptOffset(served, encoding) == at, "the script does not change where it goes");
}

void checkPath(std::string_view input)
{
    const std::string target(input);
    if (const auto components = quorvel::requestPath(target)) {
        for (const std::string& component : *components) {
            check(!component.empty(), "an accepted component is not empty");
            check(component.find('/') == std::string::npos, "an accepted component has no slash");
            check(component.find('\0') == std::string::npos, "an accepted component has no NUL");
            check(component != "." && component != "..", "an accepted component is neither . nor ..");
        }
    }

    // The input cut at NUL and '/' as components: those a path may hold come back from their address.
    std::vector<std::string> parts;
    std::string built;
    std::size_t from = 0;
    while (from <= input.size()) {
        const std::size_t end = std::min(input.find_first_of(std::string_view("/\0", 2), from), input.size());
        const std::string_view part = input.substr(from, end - from);
        if (!part.empty() && part != "." && part != "..") {
            parts.emplace_back(part);
            built += "/" + quorvel::encodePathComponent(part);
        }
        from = end + 1;
    }
    if (!parts.empty()) {
        const auto read = quorvel::requestPath(built + "?code=x");
        check(read.has_value() && *read == parts, "an encoded path reads back as its components");
    }

    // A file an address in a page names is one a request can ask for: its steps read back whole.
    if (const auto file = quorvel::referencedFile(input)) {
        std::vector<std::string> steps;
        std::string asked;
        for (std::size_t at = 0; at <= file->size();) {
            const std::size_t end = std::min(file->find('/', at), file->size());
            steps.push_back(file->substr(at, end - at));
            asked += "/" + quorvel::encodePathComponent(steps.back());
            at = end + 1;
        }
        const auto read = quorvel::requestPath(asked);
        check(read.has_value() && *read == steps, "a named file is a path a request can ask for");
    }
}

void checkSplice(std::string_view texts)
{
    const std::string_view before = texts.substr(0, texts.size() / 2);
    const std::string_view after = texts.substr(texts.size() / 2);
    const quorvel::Splice splice = quorvel::spliceBetween(before, after);
    check(splice.at + splice.removed <= before.size(), "a splice lies within the old text");
    std::string applied(before);
    applied.replace(splice.at, splice.removed, splice.inserted);
    check(applied == after, "a splice turns the old text into the new");
    check(before.substr(0, splice.at) == after.substr(0, splice.at) &&
              (splice.at == std::min(before.size(), after.size()) || before[splice.at] != after[splice.at]),
          "a splice starts at the first difference");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    const std::string_view rest(reinterpret_cast<const char*>(data) + 1, size - 1);
    if (data[0] & 0x80) {
        checkPath(rest);
        return 0;
    }
    if (data[0] & 0x40) {
        checkSplice(rest);
        return 0;
    }
    // A page saved in an encoding with a byte-order mark always starts with it.
    const PageEncoding encoding = kEncodings[data[0] % std::size(kEncodings)];
    std::string_view mark;
    if (encoding == PageEncoding::Utf8Bom)
        mark = "\xEF\xBB\xBF";
    else if (encoding == PageEncoding::Utf16Le)
        mark = "\xFF\xFE";
    else if (encoding == PageEncoding::Utf16Be)
        mark = "\xFE\xFF";
    const std::string page = rest.starts_with(mark) ? std::string(rest) : std::string(mark) + std::string(rest);
    checkPlacement(page, encoding);
    return 0;
}
