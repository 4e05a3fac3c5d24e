// Finding a page's declared encoding the way browsers prescan the start of a page.
#include "core/declaredcharset.h"

#include "core/lexicon.h"

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

namespace quorvel {
namespace {

// The labels browsers know for UTF-8, and for UTF-16, which in a page whose
// start reads as ASCII they take to mean UTF-8 as well.
constexpr std::string_view kUtf8Labels[] = {
    "unicode-1-1-utf-8", "unicode11utf8", "unicode20utf8",   "utf-8",    "utf8",
    "x-unicode20utf8",   "csunicode",     "iso-10646-ucs-2", "ucs-2",    "unicode",
    "unicodefeff",       "unicodefffe",   "utf-16",          "utf-16be", "utf-16le",
};

// Every other label of the Encoding Standard: a declaration naming one of
// these is taken; one naming anything else is passed over. One encoding a line.
// clang-format off
constexpr std::string_view kOtherLabels[] = {
    "866", "cp866", "csibm866", "ibm866",
    "csisolatin2", "iso-8859-2", "iso-ir-101", "iso8859-2", "iso88592", "iso_8859-2", "iso_8859-2:1987", "l2",
    "latin2",
    "csisolatin3", "iso-8859-3", "iso-ir-109", "iso8859-3", "iso88593", "iso_8859-3", "iso_8859-3:1988", "l3",
    "latin3",
    "csisolatin4", "iso-8859-4", "iso-ir-110", "iso8859-4", "iso88594", "iso_8859-4", "iso_8859-4:1988", "l4",
    "latin4",
    "csisolatincyrillic", "cyrillic", "iso-8859-5", "iso-ir-144", "iso8859-5", "iso88595", "iso_8859-5",
    "iso_8859-5:1988",
    "arabic", "asmo-708", "csiso88596e", "csiso88596i", "csisolatinarabic", "ecma-114", "iso-8859-6",
    "iso-8859-6-e", "iso-8859-6-i", "iso-ir-127", "iso8859-6", "iso88596", "iso_8859-6", "iso_8859-6:1987",
    "csisolatingreek", "ecma-118", "elot_928", "greek", "greek8", "iso-8859-7", "iso-ir-126", "iso8859-7",
    "iso88597", "iso_8859-7", "iso_8859-7:1987", "sun_eu_greek",
    "csiso88598e", "csisolatinhebrew", "hebrew", "iso-8859-8", "iso-8859-8-e", "iso-ir-138", "iso8859-8",
    "iso88598", "iso_8859-8", "iso_8859-8:1988", "visual",
    "csiso88598i", "iso-8859-8-i", "logical",
    "csisolatin6", "iso-8859-10", "iso-ir-157", "iso8859-10", "iso885910", "l6", "latin6",
    "iso-8859-13", "iso8859-13", "iso885913",
    "iso-8859-14", "iso8859-14", "iso885914",
    "csisolatin9", "iso-8859-15", "iso8859-15", "iso885915", "iso_8859-15", "l9",
    "iso-8859-16",
    "cskoi8r", "koi", "koi8", "koi8-r", "koi8_r",
    "koi8-ru", "koi8-u",
    "csmacintosh", "mac", "macintosh", "x-mac-roman",
    "dos-874", "iso-8859-11", "iso8859-11", "iso885911", "tis-620", "windows-874",
    "cp1250", "windows-1250", "x-cp1250",
    "cp1251", "windows-1251", "x-cp1251",
    "ansi_x3.4-1968", "ascii", "cp1252", "cp819", "csisolatin1", "ibm819", "iso-8859-1", "iso-ir-100",
    "iso8859-1", "iso88591", "iso_8859-1", "iso_8859-1:1987", "l1", "latin1", "us-ascii", "windows-1252",
    "x-cp1252",
    "cp1253", "windows-1253", "x-cp1253",
    "cp1254", "csisolatin5", "iso-8859-9", "iso-ir-148", "iso8859-9", "iso88599", "iso_8859-9", "iso_8859-9:1989",
    "l5", "latin5", "windows-1254", "x-cp1254",
    "cp1255", "windows-1255", "x-cp1255",
    "cp1256", "windows-1256", "x-cp1256",
    "cp1257", "windows-1257", "x-cp1257",
    "cp1258", "windows-1258", "x-cp1258",
    "x-mac-cyrillic", "x-mac-ukrainian",
    "chinese", "csgb2312", "csiso58gb231280", "gb2312", "gb_2312", "gb_2312-80", "gbk", "iso-ir-58", "x-gbk",
    "gb18030",
    "big5", "big5-hkscs", "cn-big5", "csbig5", "x-x-big5",
    "cseucpkdfmtjapanese", "euc-jp", "x-euc-jp",
    "csiso2022jp", "iso-2022-jp",
    "csshiftjis", "ms932", "ms_kanji", "shift-jis", "shift_jis", "sjis", "windows-31j", "x-sjis",
    "cseuckr", "csksc56011987", "euc-kr", "iso-ir-149", "korean", "ks_c_5601-1987", "ks_c_5601-1989", "ksc5601",
    "ksc_5601", "windows-949",
    "csiso2022kr", "hz-gb-2312", "iso-2022-cn", "iso-2022-cn-ext", "iso-2022-kr",
    "x-user-defined",
};
// clang-format on

// The charset a label names, or nothing for a label no browser knows.
std::optional<DeclaredCharset> charsetOfLabel(std::string_view label)
{
    // Labels are compared without outer spaces and in lower case, as both tables are written: "
    // UTF-8 " becomes "utf-8" and gives Utf8.
    while (!label.empty() && isHtmlSpace(label.front()))
        label.remove_prefix(1);
    while (!label.empty() && isHtmlSpace(label.back()))
        label.remove_suffix(1);
    std::string name(label);
    std::transform(name.begin(), name.end(), name.begin(), asciiLower);
    // The lambda is generic because the two tables are arrays of different sizes.
    const auto known = [&name](const auto& labels) {
        return std::find(std::begin(labels), std::end(labels), name) != std::end(labels);
    };
    if (known(kUtf8Labels))
        return DeclaredCharset::Utf8;
    if (known(kOtherLabels))
        return DeclaredCharset::Other;
    return std::nullopt;
}

// Running out of bytes in the middle of a tag ends the scan without an answer.
struct OutOfBytes {};

// The prescan over the bytes, one position at a time.
class Prescan {
public:
    // Only a view is kept, so the bytes must outlive the Prescan.
    explicit Prescan(std::string_view bytes) : bytes_(bytes) {}

    // The charset of the first <meta> that declares one; nothing when none does.
    std::optional<DeclaredCharset> metaCharset()
    {
        // The functions that read tags fetch their bytes through byte(), which throws at the end.
        // A tag cut off there, even a <meta> whose charset has been read but whose '>' is missing,
        // therefore gives no answer.
        try {
            while (at_ < bytes_.size()) {
                if (bytes_.substr(at_).starts_with("<!--")) {
                    // Up to the first "-->" that ends after the "<!".
                    const std::size_t end = bytes_.find("-->", at_ + 2);
                    // The search starts on the two dashes of the opening, so "<!-->" is a whole
                    // comment: "-->" is found at 2. An unclosed comment hides the rest of the
                    // bytes, and the scan ends.
                    if (end == std::string_view::npos)
                        return std::nullopt;
                    // This leaves the position on the '>', as the other branches do at a tag's
                    // end, and the step at the bottom of the loop moves past it.
                    at_ = end + 2;
                } else if (startsWithIgnoringCase(bytes_.substr(at_), "<meta") && at_ + 5 < bytes_.size() &&
                           (isHtmlSpace(bytes_[at_ + 5]) || bytes_[at_ + 5] == '/')) {
                    // A space or '/' must follow the name, so "<metadata>" is read as any other
                    // tag. The position now stands on that byte, which attribute() skips.
                    at_ += 5;
                    // A <meta> that declares nothing usable does not end the scan; the position is
                    // on its '>' and the search goes on after it.
                    if (const std::optional<DeclaredCharset> found = meta())
                        return found;
                } else if (bytes_[at_] == '<' && at_ + 1 < bytes_.size() &&
                           (isAsciiAlpha(bytes_[at_ + 1]) ||
                            (bytes_[at_ + 1] == '/' && at_ + 2 < bytes_.size() && isAsciiAlpha(bytes_[at_ + 2])))) {
                    // Any other tag: its attributes are read past, so a "<meta" inside a value is no tag.
                    while (!isHtmlSpace(byte()) && byte() != '>')
                        ++at_;
                    // The attributes are thrown away; the calls are made only to bring the
                    // position to the tag's own '>'. In <a title="<meta charset=utf-8>"> the '>'
                    // inside the quotes is part of the value and does not end the tag.
                    while (attribute()) {
                    }
                } else if (bytes_[at_] == '<' && at_ + 1 < bytes_.size() &&
                           (bytes_[at_ + 1] == '!' || bytes_[at_ + 1] == '/' || bytes_[at_ + 1] == '?')) {
                    // Things such as "<!DOCTYPE html>" and "<?xml ... ?>" have no attributes to
                    // read, so the next '>' ends them, whether or not it stands in quotes.
                    const std::size_t end = bytes_.find('>', at_ + 2);
                    if (end == std::string_view::npos)
                        return std::nullopt;
                    at_ = end;
                }
                // This steps over a single byte of plain text, or over the last byte of what a
                // branch has just read.
                ++at_;
            }
        } catch (const OutOfBytes&) {
        }
        return std::nullopt;
    }

private:
    // Both strings are in lower case already when attribute() returns them. The value is empty
    // when the attribute has none.
    struct Attribute {
        std::string name;
        std::string value;
    };

    char byte() const
    {
        // The one bounds check for all the tag reading: the loops below can wait for a quote or
        // '>' without testing for the end, because this throw breaks them off.
        if (at_ >= bytes_.size())
            throw OutOfBytes();
        return bytes_[at_];
    }

    // Reads the attributes of a <meta> (the position is after "<meta") and
    // gives the charset it declares, if any.
    std::optional<DeclaredCharset> meta()
    {
        // Of attributes with the same name only the first counts: <meta charset=utf-8
        // charset=latin1> declares UTF-8.
        std::vector<std::string> seen;
        bool gotPragma = false;
        // Three states: empty while no charset has been named, true when it came from content and
        // needs the http-equiv beside it, false when the charset attribute gave it.
        std::optional<bool> needPragma;
        bool charsetFound = false; // a charset was named, known or not
        std::optional<DeclaredCharset> charset;
        // The loop runs to the '>' even once a charset is found, because http-equiv may come after
        // content, and because the caller relies on the position being there.
        while (const std::optional<Attribute> a = attribute()) {
            if (std::find(seen.begin(), seen.end(), a->name) != seen.end())
                continue;
            seen.push_back(a->name);
            if (a->name == "http-equiv") {
                gotPragma = gotPragma || a->value == "content-type";
            } else if (a->name == "content" && !charsetFound) {
                if (const std::optional<std::string_view> label = charsetInContent(a->value)) {
                    charsetFound = true;
                    charset = charsetOfLabel(*label);
                    needPragma = true;
                }
            } else if (a->name == "charset" && !charsetFound) {
                charsetFound = true;
                charset = charsetOfLabel(a->value);
                needPragma = false;
            }
        }
        // content="text/html; charset=utf-8" alone declares nothing; with
        // http-equiv="Content-Type" in the same tag, before or after it, it gives Utf8. A charset
        // attribute needs no such company.
        if (!needPragma || (*needPragma && !gotPragma))
            return std::nullopt;
        // Still empty when the label is in neither table, which the caller treats like a <meta>
        // without a declaration.
        return charset;
    }

    // The next attribute of a tag, name and value in lower case, or nothing at
    // the tag's end (the position stays on its ">").
    std::optional<Attribute> attribute()
    {
        // A '/' between attributes is skipped like a space, so the one in "<br />" leads straight
        // to the '>'.
        while (isHtmlSpace(byte()) || byte() == '/')
            ++at_;
        if (byte() == '>')
            return std::nullopt;
        Attribute a;
        for (;;) {
            const char c = byte();
            // An '=' with no name before it becomes the first character of the name, so "=x" is an
            // attribute called "=x" and the reading still moves on.
            if (c == '=' && !a.name.empty()) {
                ++at_;
                return withValue(std::move(a));
            }
            if (isHtmlSpace(c))
                break;
            // The byte is left unread: the next call skips the '/' or finds the tag's end at the
            // '>'.
            if (c == '/' || c == '>')
                return a;
            a.name += asciiLower(c);
            ++at_;
        }
        // Spaces may stand before the '=', as in "charset = utf-8". If something else follows
        // them, the attribute has no value and the position is already where the next one is
        // looked for.
        while (isHtmlSpace(byte()))
            ++at_;
        if (byte() != '=')
            return a;
        ++at_;
        return withValue(std::move(a));
    }

    // Expects the position just after the '=' and returns the attribute it was given with its
    // value filled in.
    Attribute withValue(Attribute a)
    {
        while (isHtmlSpace(byte()))
            ++at_;
        const char first = byte();
        if (first == '"' || first == '\'') {
            // Between quotes only the same quote ends the value; spaces, '>' and the other kind of
            // quote belong to it. The loop's first step passes the opening quote, and the line
            // after it passes the closing one.
            for (++at_; byte() != first; ++at_)
                a.value += asciiLower(byte());
            ++at_;
            return a;
        }
        // In "charset=>" the value is empty, and the '>' stays unread so that the next call sees
        // the tag's end.
        if (first == '>')
            return a;
        // A '/' does not end an unquoted value: <meta charset=utf-8/> gives "utf-8/", a label in
        // neither table.
        while (!isHtmlSpace(byte()) && byte() != '>') {
            a.value += asciiLower(byte());
            ++at_;
        }
        return a;
    }

    // The label after "charset=" in a content value, quoted or up to a space or ";".
    static std::optional<std::string_view> charsetInContent(std::string_view content)
    {
        // The content is in lower case already, so a plain search is enough. The result is a view
        // into it and lasts only as long as the attribute's value.
        std::size_t at = 0;
        for (;;) {
            at = content.find("charset", at);
            if (at == std::string_view::npos)
                return std::nullopt;
            at += 7;
            while (at < content.size() && isHtmlSpace(content[at]))
                ++at;
            // The word may turn up without an '=' after it; the search then goes on from there. In
            // "charset; charset=utf-8" the second one counts.
            if (at < content.size() && content[at] == '=')
                break;
        }
        ++at;
        while (at < content.size() && isHtmlSpace(content[at]))
            ++at;
        if (at == content.size())
            return std::nullopt;
        const char first = content[at];
        if (first == '"' || first == '\'') {
            // A quote that is never closed names no label, rather than one running to the end of
            // the content.
            const std::size_t end = content.find(first, at + 1);
            if (end == std::string_view::npos)
                return std::nullopt;
            return content.substr(at + 1, end - at - 1);
        }
        std::size_t end = at;
        while (end < content.size() && !isHtmlSpace(content[end]) && content[end] != ';')
            ++end;
        return content.substr(at, end - at);
    }

    std::string_view bytes_;
    std::size_t at_ = 0;
};

// The encoding of an XML declaration the bytes start with: encoding="..." within it.
std::optional<DeclaredCharset> xmlCharset(std::string_view bytes)
{
    // The declaration counts only at the very first byte; even a space before it makes this return
    // nothing.
    if (!bytes.starts_with("<?xml"))
        return std::nullopt;
    const std::size_t end = bytes.find('>');
    if (end == std::string_view::npos)
        return std::nullopt;
    // Cutting at the first '>' keeps the search below from finding an "encoding" in the page's own
    // text.
    const std::string_view declaration = bytes.substr(0, end);
    std::size_t at = declaration.find("encoding");
    if (at == std::string_view::npos)
        return std::nullopt;
    // Past the eight letters of "encoding"; the '=' may have spaces on both sides.
    at += 8;
    const auto skipSpace = [&] {
        while (at < declaration.size() && static_cast<unsigned char>(declaration[at]) <= 0x20)
            ++at;
    };
    skipSpace();
    if (at >= declaration.size() || declaration[at] != '=')
        return std::nullopt;
    ++at;
    skipSpace();
    if (at >= declaration.size() || (declaration[at] != '"' && declaration[at] != '\''))
        return std::nullopt;
    const std::size_t close = declaration.find(declaration[at], at + 1);
    if (close == std::string_view::npos)
        return std::nullopt;
    const std::string_view label = declaration.substr(at + 1, close - at - 1);
    // charsetOfLabel() would trim outer spaces, so they are refused here first: encoding=" utf-8"
    // gives nothing, while encoding="utf-8" gives Utf8.
    if (std::any_of(label.begin(), label.end(), [](char c) { return static_cast<unsigned char>(c) <= 0x20; }))
        return std::nullopt;
    return charsetOfLabel(label);
}

} // namespace

DeclaredCharset declaredCharset(std::string_view head)
{
    // Only the first kDeclarationBytes bytes are looked at, and a tag reaching past them counts as
    // cut off.
    head = head.substr(0, std::min(head.size(), kDeclarationBytes));
    // A <meta> wins over an XML declaration, which is asked only when no <meta> names a known
    // charset.
    if (const std::optional<DeclaredCharset> meta = Prescan(head).metaCharset())
        return *meta;
    return xmlCharset(head).value_or(DeclaredCharset::None);
}

PageEncoding encodingForFirstNonAscii(PageEncoding current, std::string_view head)
{
    // Only these two encodings can be exchanged for each other; a page in any other keeps it
    // whatever it declares.
    if (current != PageEncoding::Windows1252 && current != PageEncoding::Utf8)
        return current;
    // A page that declares nothing keeps its encoding. Any known label outside the UTF-8 table
    // leads to Windows-1252: "iso-8859-1" does, and so does "greek", even when current is UTF-8.
    switch (declaredCharset(head)) {
    case DeclaredCharset::None: return current;
    case DeclaredCharset::Utf8: return PageEncoding::Utf8;
    case DeclaredCharset::Other: return PageEncoding::Windows1252;
    }
    return current;
}

} // namespace quorvel
