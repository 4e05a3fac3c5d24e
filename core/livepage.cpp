// The live script's place in a page, read the way a browser's tokenizer reads tags, and the request rules.
#include "core/livepage.h"

#include "core/lexicon.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

namespace quorvel {
namespace {

constexpr std::size_t kNone = std::string_view::npos;
constexpr char kOther = '\x7F'; // a code unit that is no ASCII character the scanner looks for

// The page as code units, of which the scanner only needs the ASCII ones:
// bytes for Windows-1252 and UTF-8, 16-bit units for UTF-16.
class Units {
public:
    Units(std::string_view bytes, PageEncoding encoding)
        : bytes_(bytes), width_(traitsOf(encoding).unitBytes), bigEndian_(traitsOf(encoding).bigEndian),
          start_(std::min(traitsOf(encoding).bom.size(), bytes.size()))
    {}

    std::size_t size() const { return (bytes_.size() - start_) / width_; }
    std::size_t byteOffset(std::size_t unit) const { return start_ + unit * width_; }

    // The unit at i as an ASCII character, lower case; kOther beyond ASCII or the end.
    char at(std::size_t i) const
    {
        if (i >= size())
            return '\0';
        unsigned value = 0;
        const std::size_t at = byteOffset(i);
        if (width_ == 1) {
            value = static_cast<unsigned char>(bytes_[at]);
        } else {
            const auto lo = static_cast<unsigned char>(bytes_[at + (bigEndian_ ? 1 : 0)]);
            const auto hi = static_cast<unsigned char>(bytes_[at + (bigEndian_ ? 0 : 1)]);
            value = hi << 8 | lo;
        }
        if (value >= 0x80 || value == 0)
            return kOther;
        const char c = static_cast<char>(value);
        return asciiLower(c);
    }

    // True when the units at i spell lower (ASCII, lower case), in any letter case.
    bool startsWith(std::size_t i, std::string_view lower) const
    {
        for (std::size_t k = 0; k < lower.size(); ++k) {
            if (at(i + k) != lower[k])
                return false;
        }
        return true;
    }

    std::size_t find(std::string_view lower, std::size_t from) const
    {
        for (std::size_t i = from; i + lower.size() <= size(); ++i) {
            if (startsWith(i, lower))
                return i;
        }
        return kNone;
    }

private:
    std::string_view bytes_;
    std::size_t width_;
    bool bigEndian_;
    std::size_t start_;
};

// The unit after the '>' that ends the tag starting at i, attribute values
// in quotes skipped; kNone when the page ends inside the tag.
std::size_t tagEnd(const Units& units, std::size_t i)
{
    std::size_t j = i + 1;
    while (j < units.size()) {
        const char c = units.at(j);
        if (c == '>')
            return j + 1;
        ++j;
        if (c != '=')
            continue;
        while (isHtmlSpace(units.at(j)))
            ++j;
        const char quote = units.at(j);
        if (quote == '"' || quote == '\'') {
            const std::size_t close = units.find(std::string_view(&quote, 1), j + 1);
            if (close == kNone)
                return kNone;
            j = close + 1;
        }
    }
    return kNone;
}

// Where the raw text of element name, starting at from, ends: the '<' of its end tag.
std::size_t rawTextEnd(const Units& units, std::string_view name, std::size_t from)
{
    std::size_t at = from;
    while ((at = units.find("</", at)) != kNone) {
        const char after = units.at(at + 2 + name.size());
        if (units.startsWith(at + 2, name) && (isHtmlSpace(after) || after == '/' || after == '>'))
            return at;
        at += 2;
    }
    return kNone;
}

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t'))
        text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t'))
        text.remove_suffix(1);
    return text;
}

// The value of name in a list of name=value pairs split by separator.
std::optional<std::string_view> pairValue(std::string_view list, char separator, std::string_view name)
{
    while (!list.empty()) {
        const std::size_t end = list.find(separator);
        const std::string_view pair = trimmed(list.substr(0, end));
        list = end == kNone ? std::string_view() : list.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != kNone && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
    }
    return std::nullopt;
}

} // namespace

std::string_view charsetName(PageEncoding encoding) { return traitsOf(encoding).charset; }

std::size_t liveScriptOffset(std::string_view pageBytes, PageEncoding encoding)
{
    const Units units(pageBytes, encoding);
    std::size_t afterHtml = kNone;
    std::size_t afterDoctype = kNone;
    std::size_t i = 0;
    while ((i = units.find("<", i)) != kNone) {
        if (units.startsWith(i, "<!--")) {
            // "<!-->" and "<!--->" are whole, empty comments.
            std::size_t end = kNone;
            if (units.at(i + 4) == '>')
                end = i + 5;
            else if (units.startsWith(i + 4, "->"))
                end = i + 6;
            else if (const std::size_t close = units.find("-->", i + 4); close != kNone)
                end = close + 3;
            if (end == kNone)
                break;
            i = end;
            continue;
        }
        if (units.startsWith(i, "<!") || units.startsWith(i, "<?") || units.startsWith(i, "</")) {
            // A doctype, a bogus comment or an end tag: up to the next '>'.
            const std::size_t close = units.find(">", i + 2);
            if (close == kNone)
                break;
            if (units.startsWith(i, "<!doctype") && afterDoctype == kNone)
                afterDoctype = close + 1;
            i = close + 1;
            continue;
        }
        if (!isAsciiLower(units.at(i + 1))) {
            ++i; // a '<' of text
            continue;
        }
        std::string name;
        for (std::size_t j = i + 1; j < units.size(); ++j) {
            const char c = units.at(j);
            if (isHtmlSpace(c) || c == '/' || c == '>')
                break;
            name += c;
        }
        const std::size_t end = tagEnd(units, i);
        if (end == kNone)
            break;
        if (name == "head")
            return units.byteOffset(end);
        if (name == "html" && afterHtml == kNone)
            afterHtml = end;
        if (name == "plaintext")
            break;
        i = end;
        // A tag-like text inside such an element is no tag (a browser runs scripts: noscript counts).
        if (endsOnlyAtOwnEndTag(name)) {
            i = rawTextEnd(units, name, end);
            if (i == kNone)
                break;
        }
    }
    if (afterHtml != kNone)
        return units.byteOffset(afterHtml);
    if (afterDoctype != kNone)
        return units.byteOffset(afterDoctype);
    return units.byteOffset(0);
}

std::string liveScriptBytes(std::string_view asciiTag, PageEncoding encoding)
{
    if (traitsOf(encoding).unitBytes == 1)
        return std::string(asciiTag);
    const bool bigEndian = traitsOf(encoding).bigEndian;
    std::string tag;
    tag.reserve(asciiTag.size() * 2);
    for (const char c : asciiTag) {
        tag += bigEndian ? '\0' : c;
        tag += bigEndian ? c : '\0';
    }
    return tag;
}

std::string withLiveScript(std::string_view pageBytes, PageEncoding encoding, std::string_view asciiTag)
{
    std::string out;
    appendWithLiveScript(out, pageBytes, encoding, asciiTag);
    return out;
}

namespace {

// How many bytes a and b have in common from the front, or from the back: a block at a time through
// memcmp, which is many times faster than a byte at a time on a page, then byte by byte.
constexpr std::size_t kCompareBlock = 256;

std::size_t commonHead(const char* a, const char* b, std::size_t most)
{
    std::size_t n = 0;
    while (n + kCompareBlock <= most && std::memcmp(a + n, b + n, kCompareBlock) == 0)
        n += kCompareBlock;
    while (n < most && a[n] == b[n])
        ++n;
    return n;
}

std::size_t commonTail(const char* aEnd, const char* bEnd, std::size_t most)
{
    std::size_t n = 0;
    while (n + kCompareBlock <= most &&
           std::memcmp(aEnd - n - kCompareBlock, bEnd - n - kCompareBlock, kCompareBlock) == 0)
        n += kCompareBlock;
    while (n < most && aEnd[-1 - static_cast<std::ptrdiff_t>(n)] == bEnd[-1 - static_cast<std::ptrdiff_t>(n)])
        ++n;
    return n;
}

} // namespace

Splice spliceBetween(std::string_view before, std::string_view after)
{
    const std::size_t head = commonHead(before.data(), after.data(), std::min(before.size(), after.size()));
    // The common tail may not reach into the common head: "aa" to "aaa" is one 'a' inserted at the end.
    const std::size_t tail = commonTail(before.data() + before.size(), after.data() + after.size(),
                                        std::min(before.size(), after.size()) - head);
    return {head, before.size() - head - tail, after.substr(head, after.size() - head - tail)};
}

std::optional<std::vector<std::string>> requestPath(std::string_view target)
{
    const std::string_view path = target.substr(0, target.find('?'));
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string> components;
    std::string_view rest = path.substr(1);
    if (rest.empty())
        return components;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view raw = rest.substr(0, slash);
        std::string component;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                component += raw[i];
                continue;
            }
            const int hi = i + 2 < raw.size() ? hexValue(raw[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(raw[i + 2]) : -1;
            if (lo < 0)
                return std::nullopt;
            component += static_cast<char>(hi << 4 | lo);
            i += 2;
        }
        if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos ||
            component.find('\0') != std::string::npos)
            return std::nullopt;
        components.push_back(std::move(component));
        if (slash == kNone)
            return components;
        rest = rest.substr(slash + 1);
    }
}

std::string_view requestQuery(std::string_view target)
{
    const std::size_t question = target.find('?');
    return question == kNone ? std::string_view() : target.substr(question + 1);
}

std::optional<std::string_view> queryValue(std::string_view query, std::string_view name)
{
    return pairValue(query, '&', name);
}

std::optional<std::size_t> queryNumber(std::string_view query, std::string_view name)
{
    const auto value = queryValue(query, name);
    std::size_t number = 0;
    if (!value || value->empty())
        return std::nullopt;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    if (error != std::errc() || end != value->data() + value->size())
        return std::nullopt;
    return number;
}

std::optional<TreePlace> clickedPlace(std::string_view query)
{
    const auto pathText = queryValue(query, "path");
    const auto path = pathText ? parsePath(*pathText) : std::nullopt;
    if (!path)
        return std::nullopt;
    TreePlace place{*path, queryNumber(query, "text"), 0};
    if (place.text)
        place.offset = queryNumber(query, "offset").value_or(0);
    return place;
}

bool hasHiddenComponent(std::string_view path)
{
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path[at] == '.' && (at == 0 || path[at - 1] == '/'))
            return true;
    }
    return false;
}

std::optional<std::string_view> afterKey(std::string_view target, std::string_view key)
{
    const std::size_t end = 1 + key.size();
    if (key.empty() || target.size() <= end || target[0] != '/' || target[end] != '/' ||
        !sameSecret(target.substr(1, key.size()), key))
        return std::nullopt;
    return target.substr(end);
}

bool isOwnHost(std::string_view host, unsigned port)
{
    const std::string suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix))
        return false;
    std::string name(host.substr(0, host.size() - suffix.size()));
    std::transform(name.begin(), name.end(), name.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool isOwnOrigin(std::string_view origin, unsigned port)
{
    constexpr std::string_view scheme = "http://";
    return origin.starts_with(scheme) && isOwnHost(origin.substr(scheme.size()), port);
}

bool sameSecret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

std::string encodePathComponent(std::string_view bytes)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~';
        if (plain) {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

} // namespace quorvel
