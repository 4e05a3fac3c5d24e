// The tree an HTML5 parser builds from a page's text, with each element's place in that text: which element
// holds a position, and where an element (or a character of its text) named by its path lies.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// An element by its element-child indices, from the children of <html> down.
// Elements inside a <template> count as the template's children, as its
// content's children do in a browser.
using ElementPath = std::vector<std::size_t>;

// A place in a browser's tree: an element, and optionally a character of one
// of its text children (the text's index among the element's text children,
// and the character's offset in UTF-16 code units, as a browser counts them).
struct TreePlace {
    ElementPath element;
    std::optional<std::size_t> text;
    std::size_t offset = 0;
};

class SourceTree {
public:
    struct Element {
        std::string name;                  // the tag name, lower case
        std::size_t start = 0;             // the start tag's '<'
        std::size_t startTagEnd = 0;       // after the start tag's '>'; == start when the tag is implied
        std::size_t end = 0;               // after the end tag, or where the element was closed
        bool endImplied = false;           // closed by the next tag or text, where that starts
        std::size_t endTagStart = 0;       // where its end tag starts, when it has one
        std::size_t parent = kNone;        // the parent element's index, kNone for <html>
        std::vector<std::size_t> children; // element children's indices, in order
        bool rearranged = false;           // cloned, moved or rebuilt for misnested tags, or moved out of a table
        struct Text {
            std::size_t start;       // its first character in the page's text
            std::string original;    // as the source has it, references undecoded
            bool rearranged = false; // moved out of a table it stood in
        };
        std::vector<Text> texts; // text children, in order
        bool hasStartTag() const { return startTagEnd > start; }
    };
    static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

    // Parses text (UTF-8, as the editing area holds it); places are byte
    // offsets in it, which is how the editing area counts positions.
    explicit SourceTree(std::string_view text);

    const std::vector<Element>& elements() const { return elements_; }

    // Follows an edit of the text (removed went at position at, and inserted
    // came in its place) without parsing again, where the edit cannot change
    // the tree: inside one text of the page, with no '<', '>', '&' or NUL in
    // either, and text that stays more than white space where white space
    // alone would be placed elsewhere (in a table, a head). Typing in a
    // paragraph's text is that case. False, with the tree as it was, when the
    // text must be parsed anew.
    bool followEdit(std::size_t at, std::string_view removed, std::string_view inserted);

    // The innermost element with a start tag in the text whose source (start
    // tag to end tag, or to where it was closed) holds position, or nothing.
    std::optional<std::size_t> elementAt(std::size_t position) const;
    ElementPath pathOf(std::size_t element) const;
    std::optional<std::size_t> elementAtPath(const ElementPath& path) const;

    // Where place lies in the text: the clicked character when its text came
    // from the source as it is up to that character, else the start of the
    // element's start tag, or of its nearest ancestor's that has one.
    std::optional<std::size_t> position(const TreePlace& place) const;

private:
    void spanImplied();

    std::vector<Element> elements_; // in document order; [0] is <html>
    std::size_t size_;              // the text's length
};

// A path as it travels: indices joined by '.', "" for none.
std::string formatPath(const ElementPath& path);
std::optional<ElementPath> parsePath(std::string_view text);

} // namespace quorvel
