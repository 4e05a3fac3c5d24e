// The live script's place in a page, read the way a browser's tokenizer reads tags, and the splice between
// two texts.
#include "core/livepage.h"

#include "core/lexicon.h"

#include <algorithm>
#include <array>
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

} // namespace quorvel
