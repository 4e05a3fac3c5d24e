// The addresses a page names, read from gumbo's tree, and the files they lead to in the page's folder.
#include "core/references.h"

#include "core/gumbowalk.h"

#include <algorithm>
#include <cstddef>
#include <memory>

namespace quorvel {
namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f'; }

// ASCII letters only and independent of the locale, so the bytes of UTF-8 characters pass through
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool startsWithNoCase(std::string_view text, std::string_view prefix)
{
    // The size is compared first because std::equal is given no end for text and would read past a
    // shorter one.
    return text.size() >= prefix.size() &&
           std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) { return lower(a) == lower(b); });
}

// A srcset's candidates: each an address, then descriptors up to the next comma.
void addSrcset(std::string_view set, std::vector<std::string>& out)
{
    std::size_t at = 0;
    while (at < set.size()) {
        while (at < set.size() && (isSpace(set[at]) || set[at] == ','))
            ++at;
        const std::size_t start = at;
        // Only white space ends an address, so a comma inside one, as in a data: URL, stays part
        // of it.
        while (at < set.size() && !isSpace(set[at]))
            ++at;
        std::string_view address = set.substr(start, at - start);
        // A comma at the end of the address closes the candidate without descriptors. Skipping to
        // the next comma then would swallow the following candidate: in "a.png, b.png 2x" the
        // first address is "a.png," and b.png must still be read.
        const bool ended = address.ends_with(',');
        while (address.ends_with(','))
            address.remove_suffix(1);
        if (!address.empty())
            out.emplace_back(address);
        if (!ended) {
            // Stops on the comma itself, which the loop at the top skips along with any spaces.
            while (at < set.size() && set[at] != ',')
                ++at;
        }
    }
}

// Gives -1 for anything but a hexadecimal digit; callers test for that before using the value.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    c = lower(c);
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

std::vector<std::string> stylesheetReferences(std::string_view css)
{
    std::vector<std::string> out;
    for (std::size_t at = 0; at < css.size(); ++at) {
        const std::string_view rest = css.substr(at);
        if (startsWithNoCase(rest, "url(")) {
            std::size_t from = at + 4;
            while (from < css.size() && isSpace(css[from]))
                ++from;
            // A zero here means an unquoted address, which ends at ")" or white space; a quoted
            // one runs to the same quote, so it may hold both.
            const char quote = from < css.size() && (css[from] == '"' || css[from] == '\'') ? css[from] : '\0';
            if (quote)
                ++from;
            std::size_t to = from;
            while (to < css.size() && (quote ? css[to] != quote : css[to] != ')' && !isSpace(css[to])))
                ++to;
            // An empty "url()" is added as an empty string, for which referencedFile gives
            // nothing.
            out.emplace_back(css.substr(from, to - from));
            // Leaves at on the closing character, and the loop's own step moves past it, so text
            // inside the address is not searched again.
            at = to;
        } else if (startsWithNoCase(rest, "@import")) {
            // Only the quoted form is read here. For "@import url(a.css)" at stays put, and the
            // scan reaches the "url(" by itself a few characters on.
            std::size_t from = at + 7;
            while (from < css.size() && isSpace(css[from]))
                ++from;
            if (from < css.size() && (css[from] == '"' || css[from] == '\'')) {
                const std::size_t to = css.find(css[from], from + 1);
                // A string that is never closed takes up the rest of the text, so the scan ends
                // with what it has.
                if (to == std::string_view::npos)
                    break;
                out.emplace_back(css.substr(from + 1, to - from - 1));
                at = to;
            }
        }
    }
    return out;
}

std::vector<std::string> pageReferences(std::string_view page)
{
    std::vector<std::string> out;
    forEachElement(page, [&](const GumboNode& node, std::size_t) {
        const GumboElement& element = node.v.element;
        for (unsigned i = 0; i < element.attributes.length; ++i) {
            const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
            const std::string_view name = attribute->name;
            const std::string_view value = attribute->value;
            // The names can be compared as they are because gumbo gives HTML attribute names in
            // lower case. The values belong to its tree and are copied into the result.
            if (name == "src" || name == "href" || name == "poster" || name == "data")
                out.emplace_back(value);
            else if (name == "srcset")
                addSrcset(value, out);
            else if (name == "style")
                std::ranges::move(stylesheetReferences(value), std::back_inserter(out));
        }
        // The CSS of a style element is not an attribute but the text of its child nodes.
        if (element.tag == GUMBO_TAG_STYLE) {
            for (unsigned i = 0; i < element.children.length; ++i) {
                const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
                if (child->type == GUMBO_NODE_TEXT || child->type == GUMBO_NODE_WHITESPACE)
                    std::ranges::move(stylesheetReferences(child->v.text.text), std::back_inserter(out));
            }
        }
    });
    return out;
}

std::optional<std::string> referencedFile(std::string_view address, std::string_view folder)
{
    // As a browser's URL parser: spaces at the ends go, tabs and line breaks anywhere, '\' is '/'.
    while (!address.empty() && (isSpace(address.front()) || static_cast<unsigned char>(address.front()) < 0x20))
        address.remove_prefix(1);
    while (!address.empty() && (isSpace(address.back()) || static_cast<unsigned char>(address.back()) < 0x20))
        address.remove_suffix(1);
    std::string path;
    for (const char c : address) {
        // Cut before any escape is decoded, so "a%23b.css" keeps its "#" and names the file
        // "a#b.css".
        if (c == '?' || c == '#')
            break;
        if (c != '\t' && c != '\n' && c != '\r')
            path += c == '\\' ? '/' : c;
    }
    // Another scheme ("https:", "data:", "mailto:"), another host ("//host"), or the server's root.
    const std::size_t colon = path.find(':');
    // A colon marks a scheme only before the first "/" and after a letter followed by letters,
    // digits, "+", "-" or ".". So "mailto:x" is refused, while "sub/a:b.png" goes on as a path.
    if (colon != std::string::npos && path.find('/') > colon && colon > 0 &&
        std::all_of(path.begin(), path.begin() + static_cast<std::ptrdiff_t>(colon),
                    [](char c) {
                        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' ||
                               c == '-' || c == '.';
                    }) &&
        ((path[0] >= 'a' && path[0] <= 'z') || (path[0] >= 'A' && path[0] <= 'Z')))
        return std::nullopt;
    if (path.empty() || path.front() == '/' || path.ends_with('/'))
        return std::nullopt;

    // One stack for both walks: the folder's steps go in first and the address then moves from
    // there. Folder "sub" with "../img/a%20b.png" ends as "img/a b.png".
    std::vector<std::string> steps;
    const auto walk = [&steps](std::string_view text) {
        std::size_t start = 0;
        // With "<=" an empty text still takes one round, whose empty step is ignored, so an empty
        // folder leaves the stack empty and succeeds.
        while (start <= text.size()) {
            const std::size_t end = std::min(text.find('/', start), text.size());
            std::string step;
            const std::string_view raw = text.substr(start, end - start);
            for (std::size_t i = 0; i < raw.size(); ++i) {
                // Both digits must lie within this step; a "%" without them is kept as an ordinary
                // character.
                if (raw[i] == '%' && i + 2 < raw.size() && hexValue(raw[i + 1]) >= 0 && hexValue(raw[i + 2]) >= 0) {
                    step += static_cast<char>(hexValue(raw[i + 1]) * 16 + hexValue(raw[i + 2]));
                    i += 2;
                } else {
                    step += raw[i];
                }
            }
            // An escaped '/' or NUL is no name of a file (the server refuses it in a request too).
            if (step.find('/') != std::string::npos || step.find('\0') != std::string::npos)
                return false;
            // Compared after decoding, so "%2e%2e" climbs just as ".." does.
            if (step == "..") {
                // Fails at the moment of climbing above the page's folder, even if later steps
                // would come back down.
                if (steps.empty())
                    return false;
                steps.pop_back();
            } else if (!step.empty() && step != ".") {
                steps.push_back(step);
            }
            start = end + 1;
        }
        return true;
    };
    // The folder has to be walked before the path. An empty stack afterwards means the address led
    // back to the page's folder itself, which is no file.
    if (!walk(folder) || !walk(path) || steps.empty())
        return std::nullopt;
    // "a/." and "a/.." name a folder, as "a/" does.
    if (path.ends_with("/.") || path.ends_with("/..") || path == "." || path == "..")
        return std::nullopt;
    std::string file;
    for (const std::string& step : steps)
        file += (file.empty() ? "" : "/") + step;
    return file;
}

} // namespace quorvel
