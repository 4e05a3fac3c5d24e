// The source tree from libgumbo, which parses as browsers do and keeps where each tag came from.
#include "core/sourcetree.h"

#include "core/lexicon.h"

#include "core/gumbowalk.h"

#include <algorithm>
#include <charconv>
#include <memory>
#include <span>
#include <utility>

namespace quorvel {

namespace {

bool isText(const GumboNode* node)
{
    return node->type == GUMBO_NODE_TEXT || node->type == GUMBO_NODE_WHITESPACE || node->type == GUMBO_NODE_CDATA;
}

std::string nameOf(const GumboElement& element)
{
    if (element.tag != GUMBO_TAG_UNKNOWN)
        return gumbo_normalized_tagname(element.tag);
    GumboStringPiece piece = element.original_tag;
    gumbo_tag_from_original_text(&piece);
    std::string name(piece.data, piece.length);
    for (char& c : name) {
        if (c >= 'A' && c <= 'Z')
            c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

// The bytes of original that a browser's first units UTF-16 code units of
// its text came from, or nothing when a character reference comes first (a
// browser's line breaks are one unit for CR LF).
std::optional<std::size_t> bytesFor(std::string_view original, std::size_t units)
{
    std::size_t at = 0;
    while (units > 0) {
        if (at >= original.size() || original[at] == '&')
            return std::nullopt;
        const auto lead = static_cast<unsigned char>(original[at]);
        std::size_t width = 1;
        std::size_t counts = 1;
        if (lead == '\r' && at + 1 < original.size() && original[at + 1] == '\n')
            width = 2;
        else if (lead >= 0xF0)
            width = 4, counts = 2;
        else if (lead >= 0xE0)
            width = 3;
        else if (lead >= 0xC0)
            width = 2;
        if (counts > units || at + width > original.size())
            return std::nullopt;
        at += width;
        units -= counts;
    }
    return at;
}

// Where the parser cloned, moved or rebuilt a node for misnested tags, or moved it out of a table, its
// places follow rules an edit may upset from afar.
bool rearranged(const GumboNode* node)
{
    return (node->parse_flags &
            (GUMBO_INSERTION_RECONSTRUCTED_FORMATTING_ELEMENT | GUMBO_INSERTION_ADOPTION_AGENCY_CLONED |
             GUMBO_INSERTION_ADOPTION_AGENCY_MOVED | GUMBO_INSERTION_FOSTER_PARENTED)) != 0;
}

bool treeMarkup(std::string_view text) { return text.find_first_of(std::string_view("<>&\0", 4)) != text.npos; }

bool onlyWhiteSpace(std::string_view text) { return text.find_first_not_of(" \t\r\n\f") == text.npos; }

// Elements whose white-space text stays theirs while other text is moved out of them or ends them.
bool whiteSpaceOnlyHolds(std::string_view name)
{
    for (const std::string_view holder :
         {"html", "head", "table", "tbody", "thead", "tfoot", "tr", "colgroup", "frameset", "select"})
        if (name == holder)
            return true;
    return false;
}

// Elements whose text the tokenizer reads as it is, up to their own end tag or for good, as gumbo reads them
// (without scripting).
bool readsRawText(std::string_view name) { return textStateAfter(name, Scripting::Off) != TextState::Data; }

// Whether an edit that puts [from, to) in a raw text makes or breaks one of the marks the tokenizer looks
// for there: the element's end tag with the character after it, which decides whether it is one, and in a
// script the escapes that decide which "</script" ends it. Every mark begins with '<' or ends with '>', which
// an edit the tree follows neither types nor deletes, so a mark it changes overlaps what it put in, or
// straddles the place of what it took out.
bool touchesRawTextMarks(std::string_view name, std::string_view text, std::size_t from, std::size_t to)
{
    struct Mark {
        std::string_view text;
        std::size_t decidedBy; // characters after it that decide what it does
    };
    const std::string endTag = "</" + std::string(name);
    const Mark marks[] = {{endTag, 1}, {"<!--", 0}, {"-->", 0}, {"<script", 1}};
    const std::span<const Mark> looked(marks, name == "script" ? std::size(marks) : 1);
    const std::size_t longest = endTag.size() + 1;
    for (std::size_t at = from > longest ? from - longest : 0; at < to; ++at) {
        for (const Mark& mark : looked) {
            if (startsWithIgnoringCase(text.substr(at), mark.text) && at + mark.text.size() + mark.decidedBy > from)
                return true;
        }
    }
    return false;
}

} // namespace

SourceTree::SourceTree(std::string_view text) : size_(text.size())
{
    forEachElement(text, [&](const GumboNode& node, std::size_t parent) {
        const GumboElement& element = node.v.element;
        Element out;
        out.name = nameOf(element);
        out.start = element.start_pos.offset;
        out.startTagEnd = element.original_tag.length ? out.start + element.original_tag.length : out.start;
        const bool implicitEnd = (node.parse_flags & GUMBO_INSERTION_IMPLICIT_END_TAG) != 0;
        out.end = element.end_pos.offset + (implicitEnd ? 0 : element.original_end_tag.length);
        out.endImplied = implicitEnd;
        out.endTagStart = element.end_pos.offset;
        out.end = std::max({out.end, out.startTagEnd, out.start});
        out.end = std::min(out.end, text.size());
        out.parent = parent;
        out.rearranged = rearranged(&node);
        // Numbered as visited: this one's index.
        if (parent != kNone)
            elements_[parent].children.push_back(elements_.size());
        for (unsigned i = 0; i < element.children.length; ++i) {
            const auto* child = static_cast<const GumboNode*>(element.children.data[i]);
            if (isText(child))
                out.texts.push_back({child->v.text.start_pos.offset,
                                     std::string(child->v.text.original_text.data, child->v.text.original_text.length),
                                     rearranged(child)});
        }
        elements_.push_back(std::move(out));
    });
    spanImplied();
}

void SourceTree::spanImplied()
{
    // An element the parser implied (a <tbody>, a <body>) spans its children;
    // children come after their parent, so a backward pass sees them first.
    for (std::size_t i = elements_.size(); i-- > 0;) {
        Element& element = elements_[i];
        if (element.hasStartTag() || element.children.empty())
            continue;
        element.start = element.startTagEnd = elements_[element.children.front()].start;
        element.end = std::max(element.start, elements_[element.children.back()].end);
    }
}

std::optional<std::size_t> SourceTree::elementAt(std::size_t position) const
{
    std::optional<std::size_t> found;
    if (elements_.empty())
        return found;
    // Down from <html>, into the child that holds position, at each level.
    for (std::size_t at = 0;;) {
        const Element& element = elements_[at];
        if (element.hasStartTag() && element.start <= position && position < element.end)
            found = at;
        const auto next = std::find_if(element.children.begin(), element.children.end(), [&](std::size_t child) {
            return elements_[child].start <= position && position < elements_[child].end;
        });
        if (next == element.children.end())
            return found;
        at = *next;
    }
}

bool SourceTree::followEdit(std::size_t at, std::string_view removed, std::string_view inserted)
{
    if (treeMarkup(removed) || treeMarkup(inserted))
        return false;
    // The text that holds the whole edit.
    std::size_t owner = kNone;
    Element::Text* text = nullptr;
    for (std::size_t i = 0; i < elements_.size() && !text; ++i) {
        for (Element::Text& t : elements_[i].texts) {
            if (t.start <= at && at + removed.size() <= t.start + t.original.size()) {
                owner = i;
                text = &t;
                break;
            }
        }
    }
    if (!text || text->original.compare(at - text->start, removed.size(), removed) != 0 || text->rearranged)
        return false;
    for (std::size_t i = owner; i != kNone; i = elements_[i].parent) {
        if (elements_[i].rearranged)
            return false;
    }
    // A text's source may run over tags the parser dropped (a second <html>, the </html> before the
    // page's last line break, the </body> before it), or NULs it drops: an edit follows only after the last
    // of those tags, or before the first.
    const std::size_t offset = at - text->start;
    const std::size_t firstMark = text->original.find_first_of("<>");
    const bool beforeMarks = firstMark != std::string::npos && offset + removed.size() <= firstMark;
    const std::size_t lastOpen = text->original.rfind('<');
    const std::size_t lastClose = text->original.rfind('>');
    const auto atOrAfter = [offset](std::size_t found) { return found != std::string::npos && found >= offset; };
    // A '<' the text keeps as it is ("a < b") may begin a tag with what is typed right after it; one that
    // began a tag or a declaration no '>' closes ("<!DOCTY", "<a hre" at the page's end) may change with
    // what is typed anywhere after it.
    bool openBefore = false;
    for (std::size_t open = text->original.find('<', lastClose == std::string::npos ? 0 : lastClose);
         open != std::string::npos && open < offset; open = text->original.find('<', open + 1)) {
        const char next = open + 1 < text->original.size() ? text->original[open + 1] : '\0';
        openBefore = openBefore || open + 3 >= offset || (next >= 'a' && next <= 'z') || (next >= 'A' && next <= 'Z') ||
                     next == '!' || next == '/' || next == '?';
    }
    if (((atOrAfter(lastOpen) || atOrAfter(lastClose) || openBefore) && !beforeMarks &&
         !readsRawText(elements_[owner].name)) ||
        text->original.find('\0') != std::string::npos)
        return false;
    std::string edited = text->original;
    edited.replace(at - text->start, removed.size(), inserted);
    // A tag the text runs over stays in its source only while some of the text stands on each side of it.
    if (firstMark != std::string::npos &&
        (edited.find_first_of("<>") == 0 || edited.find_last_of("<>") + 1 == edited.size()))
        return false;
    if (readsRawText(elements_[owner].name) &&
        (touchesRawTextMarks(elements_[owner].name, text->original, offset, offset + removed.size()) ||
         touchesRawTextMarks(elements_[owner].name, edited, offset, offset + inserted.size())))
        return false;
    // White space at a text's start may be dropped (before <html>), or a text may start after a CR LF's
    // CR: an edit at its first two characters may move its start.
    const auto spaceFirst = [](std::string_view t) { return !t.empty() && onlyWhiteSpace(t.substr(0, 1)); };
    if ((at == text->start && (spaceFirst(text->original) || spaceFirst(edited))) ||
        (at == text->start + 1 && text->original.starts_with('\r')))
        return false;
    // A text that goes altogether leaves no node behind.
    if (edited.empty() ||
        (whiteSpaceOnlyHolds(elements_[owner].name) && (onlyWhiteSpace(text->original) || onlyWhiteSpace(edited))))
        return false;
    // In an element with an end tag of its own, and at the text's end only where that end tag follows:
    // another tag there may have closed elements, or made them. Before a tag the text runs over, its
    // part up to that tag is the text here.
    const std::size_t textEnd = text->start + text->original.size();
    const bool atTextEnd = at + removed.size() == textEnd;
    const std::size_t partEnd = beforeMarks ? text->start + firstMark : textEnd;
    const bool atPartEnd = at + removed.size() == partEnd;
    const Element& holder = elements_[owner];
    const bool ownEnd =
        !holder.endImplied && holder.endTagStart >= partEnd && (!atPartEnd || holder.endTagStart == partEnd);
    // In an element closed by what follows (a list item, a paragraph, the body with no end tags), the parser puts
    // its end where the next token is, which is the text's end at the nearest: clear of it, an edit only moves
    // that end along. Unless the text is white space alone, or becomes it, which some places keep apart
    // (before <body>, after </body>, in a table) and which decides whether a <frameset> later may still replace
    // the body.
    const bool impliedEnd =
        holder.endImplied && !atPartEnd && !onlyWhiteSpace(text->original) && !onlyWhiteSpace(edited);
    // Typing at the page's very end is the other case: nothing follows to close or make an element.
    const bool atPageEnd = atTextEnd && textEnd == size_;
    // Either way, only where every element that holds the text ends past it: misnested formatting tags leave
    // elements the parser closed, or put an implied end at, before a text it then put in them. (An element
    // with no start tag spans its children alone.)
    const auto endsPastText = [&] {
        for (std::size_t i = owner; i != kNone; i = elements_[i].parent) {
            if (elements_[i].hasStartTag() && elements_[i].end < partEnd)
                return false;
        }
        return true;
    };
    if (!atPageEnd && !((ownEnd || impliedEnd) && endsPastText()))
        return false;
    text->original = std::move(edited);

    // Everything after the edit moves with it; the text's own elements end after it.
    // A place where the edit is stays, unless from it on is after the edit (the next tag, an element the
    // text is in); a place inside what went is where it went.
    const auto move = [&](std::size_t& place, bool from) {
        if (place < at || (place == at && !from))
            return;
        place = place >= at + removed.size() ? place - removed.size() + inserted.size() : at;
    };
    std::vector<bool> holds(elements_.size(), false);
    for (std::size_t i = owner; i != kNone; i = elements_[i].parent)
        holds[i] = true;
    for (std::size_t i = 0; i < elements_.size(); ++i) {
        Element& element = elements_[i];
        // The next tag starts where the edit ends; an element the parser implied starts where the tag that
        // made it does.
        const bool implied = !element.hasStartTag();
        move(element.start, !holds[i] && (!implied || atTextEnd));
        if (implied)
            element.startTagEnd = element.start;
        else
            move(element.startTagEnd, false);
        // An element closed by the tag after the text ends where that tag now starts.
        move(element.end, holds[i] || (element.endImplied && atTextEnd));
        if (!element.endImplied)
            move(element.endTagStart, holds[i]);
        for (Element::Text& t : element.texts) {
            if (&t != text)
                move(t.start, false);
        }
    }
    size_ = size_ - removed.size() + inserted.size();
    spanImplied();
    return true;
}

ElementPath SourceTree::pathOf(std::size_t element) const
{
    ElementPath path;
    for (std::size_t at = element; at < elements_.size() && elements_[at].parent != kNone; at = elements_[at].parent) {
        const std::vector<std::size_t>& siblings = elements_[elements_[at].parent].children;
        path.insert(path.begin(),
                    static_cast<std::size_t>(std::find(siblings.begin(), siblings.end(), at) - siblings.begin()));
    }
    return path;
}

std::optional<std::size_t> SourceTree::elementAtPath(const ElementPath& path) const
{
    if (elements_.empty())
        return std::nullopt;
    std::size_t at = 0;
    for (const std::size_t step : path) {
        if (step >= elements_[at].children.size())
            return std::nullopt;
        at = elements_[at].children[step];
    }
    return at;
}

std::optional<std::size_t> SourceTree::position(const TreePlace& place) const
{
    const std::optional<std::size_t> found = elementAtPath(place.element);
    if (!found)
        return std::nullopt;
    const Element& element = elements_[*found];
    if (place.text && *place.text < element.texts.size()) {
        const Element::Text& text = element.texts[*place.text];
        if (const auto bytes = bytesFor(text.original, place.offset))
            return text.start + *bytes;
    }
    std::size_t at = *found;
    while (!elements_[at].hasStartTag() && elements_[at].parent != kNone)
        at = elements_[at].parent;
    return elements_[at].start;
}

std::string formatPath(const ElementPath& path)
{
    std::string text;
    for (const std::size_t step : path) {
        if (!text.empty())
            text += '.';
        text += std::to_string(step);
    }
    return text;
}

std::optional<ElementPath> parsePath(std::string_view text)
{
    ElementPath path;
    if (text.empty())
        return path;
    // At most one step a character: a path is never longer than its text.
    while (true) {
        const std::size_t dot = text.find('.');
        const std::string_view step = text.substr(0, dot);
        std::size_t value = 0;
        const auto [end, error] = std::from_chars(step.data(), step.data() + step.size(), value);
        if (step.empty() || error != std::errc() || end != step.data() + step.size())
            return std::nullopt;
        path.push_back(value);
        if (dot == std::string_view::npos)
            return path;
        text.remove_prefix(dot + 1);
    }
}

} // namespace quorvel
