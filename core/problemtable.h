// The table of the page check's problems: for each kind, its message in Macedonian, where its ends are, its
// fixes; and what the check found of one problem before it is put into words.
#pragma once

#include "core/pagecheck.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// Where a problem's marks go. The first named is the place its message names
// first (its row in the list); a second is the other tag of a pair.
enum class Ends {
    StartTag,          // the start tag
    EndTagAndStartTag, // the end tag, and the start tag it is about
    TwoStartTags,      // the inner start tag, and the outer one of its kind
    StartAndEndTag,    // the start tag, and its end tag when there is one
    EndTag,            // the end tag
    Tag,               // the tag the problem is in
    Attribute,         // the attribute, or where two meet
    Reference,         // the & and what follows it
    Text,              // the text
    FirstTag,          // the page's first tag: a problem of the whole page
};

inline constexpr std::size_t kNowhere = static_cast<std::size_t>(-1);

// What the check found of one problem: its kind, the names its message
// quotes as the page has them, its places, and where its fixes act.
struct Finding {
    ProblemKind kind = ProblemKind::NeverClosed;
    std::string first;         // %1
    std::string second;        // %2
    std::size_t otherLine = 0; // %L: the line of the other end
    Span at;                   // the place named first
    std::optional<Span> other; // the other end of a pair
    Severity severity = Severity::Warning;
    std::size_t where = kNowhere;   // where a fix's text goes, kNowhere for none
    std::size_t whereTo = kNowhere; // the end of what it replaces, kNowhere to insert
    std::string fixText;            // a fix's own text where the kind does not give it (a quote, a path)
};

struct ProblemRule {
    ProblemKind kind;
    std::string_view message; // %1, %2 and %L filled in from a Finding
    Ends ends;
    Severity severity; // for what Tidy does not grade itself
    // The fixes for a finding in text; none when the finding has no place for them.
    std::vector<Fix> (*fixes)(std::string_view text, const Finding& finding);
};

const ProblemRule& problemRule(ProblemKind kind);

// The message of a finding, with its names and line filled in.
std::string problemMessage(const Finding& finding);

// A decimal "&#N;" in the text for a character Windows-1252 has no byte for,
// as the input rule writes one into such a page.
struct CharacterCode {
    std::size_t offset;
    std::size_t length;
    char32_t codePoint;
};
std::vector<CharacterCode> characterCodes(std::string_view text);

} // namespace quorvel
