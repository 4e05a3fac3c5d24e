// The rules of help while typing HTML: which list to offer at the caret, which end tag `</` and a start
// tag's `>` bring, which element is still open, and which tag pairs with a tag for a rename. Each is a
// function of the text near the caret and of what the editing area's colouring says of the caret.
#pragma once

#include "core/foreignelements.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Where the caret stands, as the editing area's colouring tells it: on the page (in text or in a tag), in
// an attribute's value, a comment, a script, or a <style> element's text. Help is given on the page, and
// in a value only its list of values.
enum class CaretIn { Page, Value, Comment, Script, Style };

// A list to offer at the caret.
struct Offer {
    enum class Kind { None, TagName, AttributeName, AttributeValue };
    Kind kind = Kind::None;
    std::size_t typed = 0;          // bytes of the name or value already typed, just before the caret
    std::vector<std::string> items; // in the case they go in
    std::string element;            // for attributes and values: the tag's name as written
};

// The list for the caret. before is the text before the caret (at least back to the start of the tag the
// caret is in), after the text after it (at least to that tag's end).
Offer offerAt(std::string_view before, std::string_view after, CaretIn where);

// What taking an item puts in place of the typed part, and where the caret goes in it.
struct Insertion {
    std::string text;
    std::size_t caret = 0;    // bytes from the start of text
    bool opensValues = false; // the caret is between the quotes of an attribute whose values are offered
};
Insertion insertionFor(const Offer& offer, std::string_view item);

// The end tag's rest ("div>") that completes a `</` just typed (before ends with it), for the innermost
// element still open there; nothing when there is none, or after the caret a name follows already.
std::optional<std::string> endTagAfterSlash(std::string_view before, std::string_view after, CaretIn where);

// The end tag ("</div>") that goes after the caret when the `>` just typed (before ends with it) ends
// a start tag; nothing for a void element, a `/>`, or when that end tag follows already.
std::optional<std::string> endTagAfterStartTag(std::string_view before, std::string_view after, CaretIn where);

// A tag's name in a text: bytes [from, to), and whether the tag is an end tag.
struct TagName {
    std::size_t from = 0;
    std::size_t to = 0;
    bool endTag = false;
    bool operator==(const TagName&) const = default;
};

// The innermost element still open at the end of before, as a browser would see it: void elements and
// elements closed, by their end tag or by what implies it (a <li> by the next <li>, a <p> by a <div>...),
// do not count. Its start tag's name.
std::optional<TagName> openElement(std::string_view before);

// Elements whose text a browser reads raw, up to their own end tag (script, style, textarea, title, and
// the rest of the lexicon's): a '<' in it starts no tag.
bool isRawText(std::string_view name);

// The markup the end of before stands in: SVG inside <svg>, MathML inside <math>, HTML elsewhere and inside
// an SVG <foreignObject>.
Markup markupAt(std::string_view before);

// A tag that the last byte of before, a '>', ends: where its '<' is, its name, and whether it is an end tag.
struct EndedTag {
    std::size_t at = 0;
    std::string_view name;
    bool endTag = false;
};
std::optional<EndedTag> tagEndedAt(std::string_view before);

// The elements still open at the end of before that a tag typed there closes, innermost first: each by
// its start tag's '<'. An end tag closes the elements up to and with its own (none when it ends nothing
// open); a start tag closes those whose end it implies (a <li> the open <li>, a <div> an open <p>).
std::vector<std::size_t> elementsClosedBy(std::string_view before, std::string_view name, bool endTag);

// The tag name the caret at position is in or at either end of.
std::optional<TagName> tagNameAt(std::string_view text, std::size_t position);

// The name of the tag a browser pairs with the tag whose name is name: the end tag of a start tag, the
// start tag of an end tag.
std::optional<TagName> partnerOf(std::string_view text, const TagName& name);

// A <style> start or end tag: the place of its '<'.
struct StyleTag {
    std::size_t at = 0;
    bool endTag = false;
    bool operator==(const StyleTag&) const = default;
};
// The last style tag whose '<' lies in text[from, to), and the first.
std::optional<StyleTag> lastStyleTag(std::string_view text, std::size_t from, std::size_t to);
std::optional<StyleTag> nextStyleTag(std::string_view text, std::size_t from, std::size_t to);
// Where the text of the style element whose start tag is tag starts (just after its '>'), or nothing when
// that tag does not end before limit.
std::optional<std::size_t> styleTextStart(std::string_view text, const StyleTag& tag, std::size_t limit);

// A quoted style attribute in a text: where its name starts, and its value's bytes [from, to) between the
// quotes (to the end of the text when the closing quote is not in it).
struct StyleAttribute {
    std::size_t name = 0;
    std::size_t from = 0;
    std::size_t to = 0;
    bool operator==(const StyleAttribute&) const = default;
};
// The next `style="…"` or `style='…'` whose name starts in text[from, limit). Only the text tells it: the
// caller knows whether the name is an attribute's (in a tag) or the same word in page text.
std::optional<StyleAttribute> nextStyleAttribute(std::string_view text, std::size_t from, std::size_t limit);

// Whether position is in the text of a <style> element: its start tag ended before it and no end tag
// follows it yet. Looks back from position only as far as the nearest style tag.
bool inStyleElement(std::string_view text, std::size_t position);

} // namespace quorvel
