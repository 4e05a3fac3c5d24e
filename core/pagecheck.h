// The page check: HTML Tidy reads the page's text and reports the problems worth a learner's attention,
// each with where it is and Tidy's own message.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class Severity { Warning, Error };

// One problem Tidy found. Tidy points at the start of a tag, an entity or a
// piece of text; offset and length give that tag or text in the page's bytes
// (UTF-8), so the editing area can mark it as it is.
struct Problem {
    std::size_t line = 1;   // counted from 1
    std::size_t column = 1; // in characters, counted from 1; a tab is one
    std::size_t offset = 0; // byte position of the tag or text
    std::size_t length = 0; // its bytes; never past its line
    Severity severity = Severity::Warning;
    std::string message; // Tidy's own, in English, e.g. "Warning: missing </div>"

    friend bool operator==(const Problem&, const Problem&) = default;
};

// Pages longer than this many bytes are not checked. It holds every page
// that can be typed under the capacity (65535 characters of at most four
// bytes), and Tidy checks an ordinary page this long in about 25 ms of
// processor time on a busy two-core machine (bench_pagecheck), half of the
// 50 ms a check may cost.
inline constexpr std::size_t kCheckLimit = std::size_t(256) * 1024;

// Only markup is checked: a page with no "<" before a letter, "!" or "/" in
// its first kMarkupSample bytes is text of some other kind.
inline constexpr std::size_t kMarkupSample = std::size_t(64) * 1024;

// Whether a page file of this name (its bytes) is checked: style sheets,
// scripts, JSON, text and Markdown (".css", ".js", ".json", ".txt", ".md", in
// any letter case) are not HTML. A page with no name yet is checked.
bool checksFileName(std::string_view fileName);

// The problems in text (UTF-8), in the order of their places in it. An empty
// page, a page of white space, a page that is not markup (see kMarkupSample)
// and a page over kCheckLimit have none. Tidy prints nothing; only running
// out of memory throws.
std::vector<Problem> checkPage(std::string_view text);

} // namespace quorvel
