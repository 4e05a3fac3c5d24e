// The page check: HTML Tidy and the page's tree find the problems worth a learner's attention, each with where
// it is, both ends of a pair, a message in the interface's language and the fixes that mend it.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

enum class Severity { Warning, Error };

// What a problem is about; each has its row in the table of problems
// (core/problemtable.h): its message, its ends and its fixes.
enum class ProblemKind {
    NeverClosed,     // a start tag never closed
    NotMatching,     // an end tag that closes another element still open
    NoStartTag,      // an end tag with no such element open
    StartTagMissing, // content that needs a start tag before it (<dt> in <dl>)
    NestedInItself,  // <a>, <form> or <button> opened inside an open one of its kind
    NoSpace,         // no space between two attributes
    RepeatedAttribute,
    QuoteNotClosed, // an attribute value whose closing quote is missing
    UnknownElement,
    UnknownAttribute,
    EndBr,       // </br>
    SelfClosing, // /> on an element that is not void
    NoAlt,       // a picture without alt
    BareAmpersand,
    NoDoctype,
    NoTitle,
    NoLang,           // <html> without lang
    NotInHead,        // a tag that may not stand in <head>
    TextInHead,       // text in <head>
    DiskPath,         // src or href naming a file on this computer's disk
    CharacterCodes,   // &#N; codes for letters a Windows-1252 page has no byte for
    NotAllowedIn,     // a tag that may not stand in the element around it
    TextNotAllowedIn, // text that may not stand in the element around it
    NestedEmphasis,   // <b> inside <b>
    MeantAsEndTag,    // <b> where </b> was meant
    TooMany,          // <body> or <title> written twice
    EndOfPageInside,  // the page ends inside a tag or element
    NoGreaterThan,    // a tag missing its '>'
    DuplicateId,
    UnknownEntity, // &name; with a name HTML does not have
    NoSemicolon,   // &copy without its ;
    BadCode,       // &#N; that is no character
    NoAttribute,   // a required attribute other than alt
    BadDoctype,
    DoctypeNotFirst,
};

// A stretch of the page's bytes.
struct Span {
    std::size_t offset = 0;
    std::size_t length = 0;
    friend bool operator==(const Span&, const Span&) = default;
};

// One change of the page's text: bytes [from, to) become text.
struct Edit {
    std::size_t from = 0;
    std::size_t to = 0;
    std::string text;
    friend bool operator==(const Edit&, const Edit&) = default;
};

// A way to mend a problem, offered by name. Its edits lie in the text that
// was checked, in order and apart; they go in as one change.
struct Fix {
    std::string label; // e.g. "Dodadi alt=\"\""
    std::vector<Edit> edits;
    std::optional<std::size_t> caret; // where the caret goes, in the text after the fix
    bool toUtf8 = false;              // the page becomes a UTF-8 page
    friend bool operator==(const Fix&, const Fix&) = default;
};

// One problem. offset and length give the tag or text its message names
// first, where its row in the list of problems stands; other, for a problem
// about a pair, the other tag. Offsets are the page's bytes (UTF-8), so the
// editing area can mark them as they are.
struct Problem {
    ProblemKind kind = ProblemKind::NeverClosed;
    std::size_t line = 1;   // counted from 1
    std::size_t column = 1; // in characters, counted from 1; a tab is one
    std::size_t offset = 0; // byte position of the tag or text
    std::size_t length = 0; // its bytes; never past its line
    std::optional<Span> other;
    Severity severity = Severity::Warning;
    std::string message; // e.g. "<div> ne e zatvorena: nedostasuva </div>."
    std::vector<Fix> fixes;

    friend bool operator==(const Problem&, const Problem&) = default;
};

// What the check knows of the page beyond its text.
struct PageContext {
    bool windows1252 = false; // the page is kept in Windows-1252
    std::string folder;       // the page file's folder, absolute; empty for a page not saved yet
    std::string home;         // the user's home folder, for "~/..." addresses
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
// and a page over kCheckLimit have none. A missing quote or space that makes
// a tag read wrongly is reported, and what follows from it (what mending it
// takes away) is not. Tidy prints nothing; only running out of memory throws.
std::vector<Problem> checkPage(std::string_view text, const PageContext& context = {});

// The text after fix, and where its caret goes (the end of the last edit
// unless the fix says).
struct Fixed {
    std::string text;
    std::size_t caret = 0;
};
Fixed applyFix(std::string_view text, const Fix& fix);

} // namespace quorvel
