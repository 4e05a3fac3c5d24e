// Help while typing HTML: lists, end tags, open elements and pairs, from the text near the caret.
#include "core/tagassist.h"

#include "core/foreignelements.h"
#include "core/htmlelements.h"
#include "core/lexicon.h"

#include <algorithm>
#include <array>

namespace quorvel {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::string inCaseOf(std::string_view typed, std::string_view name)
{
    std::string out(name);
    if (!typed.empty() && isAsciiUpper(typed.front()))
        std::transform(out.begin(), out.end(), out.begin(), asciiUpper);
    return out;
}

// The last place of needle in text[0, before), ignoring ASCII case.
std::size_t rfindIgnoringCase(std::string_view text, std::string_view needle, std::size_t before)
{
    if (needle.empty() || before < needle.size())
        return npos;
    for (std::size_t at = std::min(before, text.size()) - needle.size() + 1; at-- > 0;) {
        if (asciiLower(text[at]) == asciiLower(needle[0]) && equalsIgnoringCase(text.substr(at, needle.size()), needle))
            return at;
    }
    return npos;
}

std::size_t findIgnoringCase(std::string_view text, std::string_view needle, std::size_t from)
{
    for (std::size_t at = from; at + needle.size() <= text.size(); ++at) {
        if (asciiLower(text[at]) == asciiLower(needle[0]) && equalsIgnoringCase(text.substr(at, needle.size()), needle))
            return at;
    }
    return npos;
}

// Where opening ("<" or "</") and the name make a tag in text: the name ends there.
bool endsName(std::string_view text, std::size_t at) { return at >= text.size() || !isTagNameByte(text[at]); }

// The first tag opening+name from from on, and the last before before; npos when there is none.
std::size_t findTag(std::string_view text, std::string_view opening, std::string_view name, std::size_t from)
{
    const std::string tag = std::string(opening) + std::string(name);
    for (std::size_t at = from; (at = findIgnoringCase(text, tag, at)) != npos; ++at) {
        if (endsName(text, at + tag.size()))
            return at;
    }
    return npos;
}

std::size_t rfindTag(std::string_view text, std::string_view opening, std::string_view name, std::size_t before)
{
    const std::string tag = std::string(opening) + std::string(name);
    for (std::size_t at = before; (at = rfindIgnoringCase(text, tag, at)) != npos;) {
        if (endsName(text, at + tag.size()))
            return at;
        at += tag.size() - 1; // the next search ends before this one's last byte
    }
    return npos;
}

// Whether a start tag of later ends an open element open that has no end tag written: the end tags the
// standard lets a page leave out.
bool closedBy(std::string_view open, std::string_view later)
{
    // The start tags that close a <p> (the tree builder's "close a p element"): list items and definition
    // terms as well as blocks.
    static constexpr std::array<std::string_view, 39> kEndsP = {
        "address", "article", "aside",    "blockquote", "center", "dd",      "details", "dialog",  "dir",  "div",
        "dl",      "dt",      "fieldset", "figcaption", "figure", "footer",  "form",    "h1",      "h2",   "h3",
        "h4",      "h5",      "h6",       "header",     "hgroup", "hr",      "li",      "listing", "main", "menu",
        "nav",     "ol",      "p",        "plaintext",  "pre",    "section", "summary", "table",   "xmp"};
    const auto is = [](std::string_view name, std::initializer_list<std::string_view> names) {
        return std::any_of(names.begin(), names.end(),
                           [name](std::string_view n) { return equalsIgnoringCase(n, name); });
    };
    if (equalsIgnoringCase(open, "p"))
        return is(later, {"ul", "search"}) || std::any_of(kEndsP.begin(), kEndsP.end(), [later](std::string_view n) {
                   return equalsIgnoringCase(n, later);
               });
    if (equalsIgnoringCase(open, "li"))
        return is(later, {"li"});
    // A link, a button, a table (outside its cells) or a heading does not hold another of its kind: the new
    // one ends it.
    if (is(open, {"a", "button", "nobr", "table"}))
        return equalsIgnoringCase(open, later);
    if (is(open, {"h1", "h2", "h3", "h4", "h5", "h6"}))
        return is(later, {"h1", "h2", "h3", "h4", "h5", "h6"});
    if (is(open, {"dt", "dd"}))
        return is(later, {"dt", "dd"});
    // A field in a list box ends the list box: it cannot hold one.
    if (equalsIgnoringCase(open, "select"))
        return is(later, {"input", "keygen", "textarea"});
    if (equalsIgnoringCase(open, "option"))
        return is(later, {"option", "optgroup"});
    if (equalsIgnoringCase(open, "optgroup"))
        return is(later, {"optgroup"});
    if (is(open, {"rt", "rp"}))
        return is(later, {"rt", "rp"});
    if (equalsIgnoringCase(open, "tr"))
        return is(later, {"tr", "tbody", "thead", "tfoot"});
    if (is(open, {"td", "th"}))
        return is(later, {"td", "th", "tr", "tbody", "thead", "tfoot"});
    if (is(open, {"thead", "tbody"}))
        return is(later, {"tbody", "tfoot", "thead"});
    if (equalsIgnoringCase(open, "head"))
        return is(later, {"body"});
    return false;
}

// A start tag read from its '<' up to an end.
struct TagScan {
    enum class State {
        Name,
        Between,
        AttributeName,
        AfterAttributeName,
        BeforeValue,
        QuotedValue,
        UnquotedValue,
        Ended
    };
    State state = State::Name;
    std::string_view name;
    std::size_t partFrom = 0;                 // where the name or value being read starts
    std::string_view attribute;               // the attribute being read, or whose value is
    std::vector<std::string_view> attributes; // every attribute name read
    std::size_t end = npos;                   // just after the '>', once Ended
    bool selfClosing = false;                 // ended by "/>"
};

// Reads the start tag whose '<' is at lt in text, up to limit or its '>'.
TagScan scanStartTag(std::string_view text, std::size_t lt, std::size_t limit)
{
    using State = TagScan::State;
    TagScan tag;
    std::size_t at = lt + 1;
    tag.partFrom = at;
    char quote = 0;
    limit = std::min(limit, text.size());
    for (; at < limit; ++at) {
        const char c = text[at];
        switch (tag.state) {
        case State::Name:
            if (isTagNameByte(c))
                continue;
            tag.name = text.substr(lt + 1, at - lt - 1);
            tag.state = State::Between;
            [[fallthrough]];
        case State::Between:
        case State::AfterAttributeName:
            if (c == '>') {
                tag.selfClosing = at > lt + 1 && text[at - 1] == '/';
                tag.state = State::Ended;
                tag.end = at + 1;
                return tag;
            }
            if (c == '=' && tag.state == State::AfterAttributeName) {
                tag.state = State::BeforeValue;
            } else if (isTagNameByte(c)) {
                tag.state = State::AttributeName;
                tag.partFrom = at;
            } else if (!isHtmlSpace(c)) {
                tag.state = State::Between; // a '/' or a stray quote
            }
            continue;
        case State::AttributeName:
            if (isTagNameByte(c))
                continue;
            tag.attribute = text.substr(tag.partFrom, at - tag.partFrom);
            tag.attributes.push_back(tag.attribute);
            tag.state = State::AfterAttributeName;
            --at; // read again as what follows a name
            continue;
        case State::BeforeValue:
            if (isHtmlSpace(c))
                continue;
            if (c == '"' || c == '\'') {
                quote = c;
                tag.state = State::QuotedValue;
                tag.partFrom = at + 1;
            } else if (c == '>') {
                tag.state = State::Between;
                --at;
            } else {
                tag.state = State::UnquotedValue;
                tag.partFrom = at;
            }
            continue;
        case State::QuotedValue:
            if (c == quote)
                tag.state = State::Between;
            continue;
        case State::UnquotedValue:
            if (isHtmlSpace(c) || c == '>') {
                tag.state = State::Between;
                --at;
            }
            continue;
        case State::Ended: return tag;
        }
    }
    if (tag.state == State::Name)
        tag.name = text.substr(lt + 1, at - lt - 1);
    if (tag.state == State::AttributeName)
        tag.attribute = text.substr(tag.partFrom, at - tag.partFrom);
    return tag;
}

// Whether a '<' at lt starts a start tag, an end tag, or neither.
bool startsStartTag(std::string_view text, std::size_t lt)
{
    return lt + 1 < text.size() && isAsciiAlpha(text[lt + 1]);
}
bool startsEndTag(std::string_view text, std::size_t lt)
{
    return lt + 2 < text.size() && text[lt + 1] == '/' && isAsciiAlpha(text[lt + 2]);
}

std::string_view nameAt(std::string_view text, std::size_t from)
{
    std::size_t to = from;
    while (to < text.size() && isTagNameByte(text[to]))
        ++to;
    return text.substr(from, to - from);
}

// How many '<' that start no tag (in text, or in a quoted value) are passed looking for a tag's start.
constexpr int kMostLooseLessThans = 64;

// The start tag the caret at the end of before is in: its '<', or npos. A '<' that starts no tag, as in
// title="a < b", is passed over.
std::size_t tagStartBefore(std::string_view before)
{
    std::size_t lt = before.size();
    for (int passed = 0; passed <= kMostLooseLessThans && lt > 0; ++passed) {
        lt = before.rfind('<', lt - 1);
        if (lt == npos)
            return npos;
        if (startsEndTag(before, lt) || before.substr(lt, 2) == "<!" || before.substr(lt, 2) == "<?")
            return npos;
        if (startsStartTag(before, lt))
            return scanStartTag(before, lt, before.size()).state == TagScan::State::Ended ? npos : lt;
    }
    return npos;
}

// A start tag that ends with "/>" and names a foreign element (<circle/>, <mprescripts/>) has no content.
bool closesItself(const TagScan& tag)
{
    return tag.selfClosing && !findHtmlElement(tag.name) &&
           (findForeignElement(Markup::Svg, tag.name) || findForeignElement(Markup::MathMl, tag.name));
}

// HTML names follow the case of the first letter typed; SVG's and MathML's keep their own.
std::vector<std::string> matching(auto&& names, std::string_view typed, Markup markup, auto&& leftOut)
{
    std::vector<std::string> items;
    for (std::string_view name : names) {
        if (startsWithIgnoringCase(name, typed) && !leftOut(name))
            items.push_back(markup == Markup::Html ? inCaseOf(typed, name) : std::string(name));
    }
    return items;
}

// The element names offered in a markup: HTML's with the roots of SVG and MathML, or a foreign one's own.
std::vector<std::string_view> elementNames(Markup markup)
{
    std::vector<std::string_view> names;
    if (markup != Markup::Html) {
        for (const HtmlElement& element : foreignElements(markup))
            names.push_back(element.name);
        return names;
    }
    for (const HtmlElement& element : htmlElements())
        names.push_back(element.name);
    names.push_back("math");
    names.push_back("svg");
    std::sort(names.begin(), names.end());
    return names;
}

// The markup of a start tag's attributes: the roots' own, else the markup the tag stands in.
Markup markupOfTag(std::string_view name, std::string_view before)
{
    if (equalsIgnoringCase(name, "svg"))
        return Markup::Svg;
    if (equalsIgnoringCase(name, "math"))
        return Markup::MathMl;
    return markupAt(before);
}

} // namespace

Offer offerAt(std::string_view before, std::string_view after, CaretIn where)
{
    Offer offer;
    if (where != CaretIn::Page && where != CaretIn::Value)
        return offer;
    const std::size_t lt = tagStartBefore(before);
    if (lt == npos) {
        // Ctrl+Space right after a '<' that starts no tag yet.
        if (where == CaretIn::Page && !before.empty() && before.back() == '<') {
            offer.kind = Offer::Kind::TagName;
            for (std::string_view name : elementNames(markupAt(before.substr(0, before.size() - 1))))
                offer.items.emplace_back(name);
        }
        return offer;
    }
    using State = TagScan::State;
    const TagScan tag = scanStartTag(before, lt, before.size());
    if (where == CaretIn::Value && tag.state != State::QuotedValue)
        return offer;
    if (tag.state == State::Name) {
        offer.kind = Offer::Kind::TagName;
        offer.typed = tag.name.size();
        const Markup markup = markupAt(before.substr(0, lt));
        offer.items = matching(elementNames(markup), tag.name, markup, [](std::string_view) { return false; });
        return offer;
    }
    offer.element = std::string(tag.name);
    if (tag.state == State::QuotedValue) {
        const auto values = attributeValues(tag.name, tag.attribute);
        if (values.empty())
            return offer;
        offer.kind = Offer::Kind::AttributeValue;
        offer.typed = before.size() - tag.partFrom;
        const std::string_view typed = before.substr(tag.partFrom);
        for (std::string_view value : values) {
            if (startsWithIgnoringCase(value, typed))
                offer.items.emplace_back(value);
        }
        return offer;
    }
    if (tag.state != State::Between && tag.state != State::AttributeName)
        return offer;
    if (tag.state == State::Between && !isHtmlSpace(before.back()))
        return offer; // right after a value's closing quote
    // Attributes already in the tag, after the caret too, are not offered again.
    std::vector<std::string_view> present = tag.attributes;
    const std::string_view rest = after.substr(0, after.find('<'));
    const std::string following = "<x " + std::string(rest.substr(nameAt(rest, 0).size()));
    const TagScan later = scanStartTag(following, 0, following.size());
    present.insert(present.end(), later.attributes.begin(), later.attributes.end());
    const std::string_view typed = tag.state == State::AttributeName ? tag.attribute : std::string_view();
    const Markup markup = markupOfTag(tag.name, before.substr(0, lt));
    const auto global = markup == Markup::Html ? globalAttributes() : foreignGlobalAttributes(markup);
    std::vector<std::string_view> names(global.begin(), global.end());
    if (const HtmlElement* element =
            markup == Markup::Html ? findHtmlElement(tag.name) : findForeignElement(markup, tag.name))
        names.insert(names.end(), element->attributes.begin(), element->attributes.end());
    std::sort(names.begin(), names.end(), lessIgnoringCase);
    names.erase(std::unique(names.begin(), names.end()), names.end());
    offer.kind = Offer::Kind::AttributeName;
    offer.typed = typed.size();
    offer.items = matching(names, typed, markup, [&](std::string_view name) {
        return std::any_of(present.begin(), present.end(),
                           [&](std::string_view p) { return equalsIgnoringCase(p, name); });
    });
    return offer;
}

Insertion insertionFor(const Offer& offer, std::string_view item)
{
    Insertion insertion;
    insertion.text = std::string(item);
    if (offer.kind == Offer::Kind::AttributeName && !isBooleanAttribute(item)) {
        insertion.text += "=\"\"";
        insertion.opensValues = !attributeValues(offer.element, item).empty();
        insertion.caret = insertion.text.size() - 1;
        return insertion;
    }
    insertion.caret = insertion.text.size();
    return insertion;
}

std::optional<TagName> openElement(std::string_view before)
{
    std::vector<std::string_view> closed;   // end tags passed, not yet paired
    std::vector<std::string_view> siblings; // elements passed at the level of the caret
    std::size_t pos = before.size();
    while (pos > 0) {
        const std::size_t lt = before.rfind('<', pos - 1);
        if (lt == npos)
            return std::nullopt;
        // Passing a comment's end: the whole comment goes.
        if (const std::size_t end = before.substr(0, pos).find("-->", lt); end != npos) {
            if (const std::size_t start = before.rfind("<!--", end); start != npos) {
                pos = start;
                continue;
            }
        }
        pos = lt;
        if (startsEndTag(before, lt)) {
            const std::string_view name = nameAt(before, lt + 2);
            if (isRawText(name)) {
                const std::size_t start = rfindTag(before, "<", name, lt);
                if (start != npos) {
                    pos = start;
                    if (closed.empty())
                        siblings.push_back(name); // a <textarea> ends a <select>, an <xmp> a <p>
                }
                continue;
            }
            closed.push_back(name);
            continue;
        }
        if (!startsStartTag(before, lt))
            continue;
        const TagScan tag = scanStartTag(before, lt, before.size());
        if (tag.state != TagScan::State::Ended)
            continue;
        if (isVoidElement(tag.name) || closesItself(tag)) {
            if (closed.empty())
                siblings.push_back(tag.name); // never open, but an <hr> closes a <p>
            continue;
        }
        if (!closed.empty()) {
            if (equalsIgnoringCase(closed.back(), tag.name)) {
                closed.pop_back();
                if (closed.empty())
                    siblings.push_back(tag.name);
            }
            continue; // else closed by an end tag that came after it
        }
        // Closed by the first element after it that ends it; what came between was inside it, not beside it
        // (an <ol> in a <button> that the next <button> ended does not end the <p> around them).
        const auto closer =
            std::find_if(siblings.rbegin(), siblings.rend(), [&](std::string_view s) { return closedBy(tag.name, s); });
        if (closer != siblings.rend()) {
            siblings.erase(closer.base(), siblings.end());
            siblings.push_back(tag.name);
            continue;
        }
        return TagName{lt + 1, lt + 1 + tag.name.size(), false};
    }
    return std::nullopt;
}

std::optional<std::string> endTagAfterSlash(std::string_view before, std::string_view after, CaretIn where)
{
    if (where != CaretIn::Page || before.size() < 2 || before.substr(before.size() - 2) != "</")
        return std::nullopt;
    if (!after.empty() && isTagNameByte(after.front()) && after.front() != '>')
        return std::nullopt;
    const auto open = openElement(before.substr(0, before.size() - 2));
    if (!open)
        return std::nullopt;
    return std::string(before.substr(open->from, open->to - open->from)) + ">";
}

std::optional<std::string> endTagAfterStartTag(std::string_view before, std::string_view after, CaretIn where)
{
    if (where != CaretIn::Page || before.empty() || before.back() != '>')
        return std::nullopt;
    const std::size_t lt = tagStartBefore(before.substr(0, before.size() - 1));
    if (lt == npos)
        return std::nullopt;
    const TagScan tag = scanStartTag(before, lt, before.size());
    if (tag.state != TagScan::State::Ended || tag.end != before.size() || tag.selfClosing || tag.name.empty() ||
        isVoidElement(tag.name))
        return std::nullopt;
    const std::string endTag = "</" + std::string(tag.name) + ">";
    const std::size_t next =
        std::find_if_not(after.begin(), after.end(), [](char c) { return c == ' ' || c == '\t'; }) - after.begin();
    if (equalsIgnoringCase(after.substr(next, endTag.size()), endTag))
        return std::nullopt;
    return endTag;
}

bool isRawText(std::string_view name) { return endsOnlyAtOwnEndTag(name); }

Markup markupAt(std::string_view before)
{
    // The nearest root start tag before pos, or npos. Most pages hold none: one pass over the text tells.
    const auto lastRoot = [before](std::size_t pos) {
        const std::size_t svg = rfindTag(before, "<", "svg", pos);
        const std::size_t math = rfindTag(before, "<", "math", pos);
        return svg == npos ? math : math == npos ? svg : std::max(svg, math);
    };
    std::size_t root = lastRoot(before.size());
    std::size_t pos = before.size();
    // The open elements are walked outwards only as far as a root could be, not to the page's start.
    while (root != npos) {
        const auto open = openElement(before.substr(0, pos));
        if (!open)
            break;
        const std::string_view name = before.substr(open->from, open->to - open->from);
        if (equalsIgnoringCase(name, "foreignObject"))
            return Markup::Html;
        if (equalsIgnoringCase(name, "svg"))
            return Markup::Svg;
        if (equalsIgnoringCase(name, "math"))
            return Markup::MathMl;
        pos = open->from - 1;
        if (pos < root)
            root = lastRoot(pos);
    }
    return Markup::Html;
}

std::optional<EndedTag> tagEndedAt(std::string_view before)
{
    if (before.empty() || before.back() != '>')
        return std::nullopt;
    // An end tag: "</name" and perhaps spaces before the '>'.
    std::size_t at = before.size() - 1;
    while (at > 0 && isHtmlSpace(before[at - 1]))
        --at;
    std::size_t from = at;
    while (from > 0 && isTagNameByte(before[from - 1]))
        --from;
    if (from >= 2 && from < at && before[from - 1] == '/' && before[from - 2] == '<' && isAsciiAlpha(before[from]))
        return EndedTag{from - 2, before.substr(from, at - from), true};
    const std::size_t lt = tagStartBefore(before.substr(0, before.size() - 1));
    if (lt == npos)
        return std::nullopt;
    const TagScan tag = scanStartTag(before, lt, before.size());
    if (tag.state != TagScan::State::Ended || tag.end != before.size())
        return std::nullopt;
    return EndedTag{lt, tag.name, false};
}

std::vector<std::size_t> elementsClosedBy(std::string_view before, std::string_view name, bool endTag)
{
    // Deep enough for any page written by hand; past it an end tag is taken to close nothing.
    constexpr int kMostLevels = 256;
    std::vector<std::size_t> closed;
    std::size_t pos = before.size();
    for (int level = 0; level < kMostLevels; ++level) {
        const auto open = openElement(before.substr(0, pos));
        if (!open)
            break;
        const std::string_view openName = before.substr(open->from, open->to - open->from);
        pos = open->from - 1;
        if (!endTag) {
            if (!closedBy(openName, name))
                return closed;
            closed.push_back(pos);
            continue;
        }
        closed.push_back(pos);
        if (equalsIgnoringCase(openName, name))
            return closed;
    }
    return endTag ? std::vector<std::size_t>() : closed;
}

std::optional<TagName> tagNameAt(std::string_view text, std::size_t position)
{
    position = std::min(position, text.size());
    std::size_t from = position;
    while (from > 0 && isTagNameByte(text[from - 1]))
        --from;
    TagName name;
    if (from >= 1 && text[from - 1] == '<')
        name.endTag = false;
    else if (from >= 2 && text[from - 1] == '/' && text[from - 2] == '<')
        name.endTag = true;
    else
        return std::nullopt;
    if (from == text.size() || !isAsciiAlpha(text[from]))
        return std::nullopt;
    name.from = from;
    name.to = from + nameAt(text, from).size();
    return name;
}

std::optional<TagName> partnerOf(std::string_view text, const TagName& name)
{
    const std::string_view own = text.substr(name.from, name.to - name.from);
    if (name.endTag) {
        const auto open = openElement(text.substr(0, name.from - 2));
        if (open && equalsIgnoringCase(text.substr(open->from, open->to - open->from), own))
            return open;
        return std::nullopt;
    }
    const TagScan start = scanStartTag(text, name.from - 1, text.size());
    if (start.state != TagScan::State::Ended || isVoidElement(own))
        return std::nullopt;
    if (isRawText(own)) {
        const std::size_t end = findTag(text, "</", own, start.end);
        if (end == npos)
            return std::nullopt;
        return TagName{end + 2, end + 2 + nameAt(text, end + 2).size(), true};
    }
    std::vector<std::string_view> open; // elements opened inside it, innermost last
    std::size_t pos = start.end;
    while (true) {
        const std::size_t lt = text.find('<', pos);
        if (lt == npos)
            return std::nullopt;
        pos = lt + 1;
        if (text.substr(lt, 4) == "<!--") {
            const std::size_t end = text.find("-->", lt + 4);
            if (end == npos)
                return std::nullopt;
            pos = end + 3;
            continue;
        }
        if (startsEndTag(text, lt)) {
            const std::string_view ended = nameAt(text, lt + 2);
            const auto inside = std::find_if(open.rbegin(), open.rend(),
                                             [&](std::string_view o) { return equalsIgnoringCase(o, ended); });
            if (inside != open.rend()) {
                open.erase(std::prev(inside.base()), open.end());
                continue;
            }
            if (equalsIgnoringCase(ended, own))
                return TagName{lt + 2, lt + 2 + ended.size(), true};
            return std::nullopt; // an element around it ends, and it with it
        }
        if (!startsStartTag(text, lt))
            continue;
        const TagScan tag = scanStartTag(text, lt, text.size());
        if (tag.state != TagScan::State::Ended)
            return std::nullopt;
        pos = tag.end;
        if (isVoidElement(tag.name) || closesItself(tag))
            continue;
        while (!open.empty() && closedBy(open.back(), tag.name))
            open.pop_back();
        if (open.empty() && closedBy(own, tag.name))
            return std::nullopt;
        if (isRawText(tag.name)) {
            const std::size_t end = findTag(text, "</", tag.name, pos);
            if (end == npos)
                return std::nullopt;
            pos = end + 2;
            continue; // its end tag is read as text
        }
        open.push_back(tag.name);
    }
}

namespace {

// Whether the five bytes "style" at at in text make a style tag's name; sets endTag.
bool styleTagAt(std::string_view text, std::size_t at, bool& endTag)
{
    const std::size_t nameEnd = at + 5;
    if (!(nameEnd == text.size() || isHtmlSpace(text[nameEnd]) || text[nameEnd] == '>' || text[nameEnd] == '/'))
        return false;
    endTag = at >= 2 && text[at - 1] == '/' && text[at - 2] == '<';
    return endTag || (at >= 1 && text[at - 1] == '<');
}

} // namespace

std::optional<StyleTag> lastStyleTag(std::string_view text, std::size_t from, std::size_t to)
{
    to = std::min(to, text.size());
    // The name may run past to; its '<' may not.
    for (std::size_t at = std::min(text.size(), to + 6); (at = rfindIgnoringCase(text, "style", at)) != npos;) {
        bool endTag = false;
        if (styleTagAt(text, at, endTag)) {
            const std::size_t lt = at - (endTag ? 2 : 1);
            if (lt < from)
                return std::nullopt;
            if (lt < to)
                return StyleTag{lt, endTag};
        } else if (at < from) {
            return std::nullopt;
        }
        if (at == 0)
            break;
        at += 4; // the next search ends before this "style"'s last letter
    }
    return std::nullopt;
}

std::optional<StyleTag> nextStyleTag(std::string_view text, std::size_t from, std::size_t to)
{
    to = std::min(to, text.size());
    for (std::size_t at = from; (at = findIgnoringCase(text, "style", at)) != npos; ++at) {
        bool endTag = false;
        if (!styleTagAt(text, at, endTag))
            continue;
        const std::size_t lt = at - (endTag ? 2 : 1);
        if (lt >= to)
            return std::nullopt;
        if (lt >= from)
            return StyleTag{lt, endTag};
    }
    return std::nullopt;
}

std::optional<std::size_t> styleTextStart(std::string_view text, const StyleTag& tag, std::size_t limit)
{
    if (tag.endTag)
        return std::nullopt;
    const TagScan scan = scanStartTag(text, tag.at, limit);
    if (scan.state != TagScan::State::Ended)
        return std::nullopt;
    return scan.end;
}

std::optional<StyleAttribute> nextStyleAttribute(std::string_view text, std::size_t from, std::size_t limit)
{
    limit = std::min(limit, text.size());
    for (std::size_t at = from; (at = findIgnoringCase(text, "style", at)) != npos && at < limit; ++at) {
        if (at > 0 && !isHtmlSpace(text[at - 1]) && text[at - 1] != '"' && text[at - 1] != '\'')
            continue;
        std::size_t next = at + 5;
        while (next < text.size() && isHtmlSpace(text[next]))
            ++next;
        if (next >= text.size() || text[next] != '=')
            continue;
        ++next;
        while (next < text.size() && isHtmlSpace(text[next]))
            ++next;
        if (next >= text.size() || (text[next] != '"' && text[next] != '\''))
            continue;
        const std::size_t close = text.find(text[next], next + 1);
        return StyleAttribute{at, next + 1, close == npos ? text.size() : close};
    }
    return std::nullopt;
}

bool inStyleElement(std::string_view text, std::size_t position)
{
    const auto tag = lastStyleTag(text, 0, position);
    return tag && styleTextStart(text, *tag, position).has_value();
}

} // namespace quorvel
