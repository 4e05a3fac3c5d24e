// Find and replace over the page's UTF-8 text in place: plain text, whole words and regular expressions.
#pragma once

#include <chrono>
#include <cstddef>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// The status line's texts.
inline constexpr std::string_view kNotFound = "Ne e najdeno";
inline constexpr std::string_view kWrappedFromStart = " (od pochetok)";
inline constexpr std::string_view kWrappedFromEnd = " (od kraj)";
inline constexpr std::string_view kBadExpression = "Neispraven izraz: ";
inline constexpr std::string_view kBadReplacement = "Neispravna zamena: ";
inline constexpr std::string_view kTooComplex = "Izrazot e premnogu slozhen";

// "3 od 17": the third of seventeen matches.
std::string matchOfText(std::size_t index, std::size_t total);
// "Zameneti: 17".
std::string replacedText(std::size_t count);

// A search that cannot run: a regular expression that does not compile
// (kBadExpression and PCRE2's own message), a replacement that names no
// group (kBadReplacement and PCRE2's message), or one that runs away
// (kTooComplex). what() is the text for the status line.
class SearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct SearchOptions {
    bool matchCase = false; // "Golemi i mali bukvi"; off ignores case in every script
    bool wholeWord = false; // "Cel zbor"
    bool regex = false;     // "Regularen izraz": Perl-compatible (PCRE2)
    friend bool operator==(const SearchOptions&, const SearchOptions&) = default;
};

// A run of bytes of the text, [begin, end).
struct TextRange {
    std::size_t begin = 0;
    std::size_t end = 0;
    friend bool operator==(const TextRange&, const TextRange&) = default;
};

// A match found by Search::find, and whether the search went round the end
// (forwards) or the start (backwards) of the text to reach it.
struct Found {
    TextRange range;
    bool wrapped = false;
};

// Where a match stands among all matches of the text: the index-th (from 1) of total.
struct MatchCount {
    std::size_t index = 0;
    std::size_t total = 0;
};

// Matches replaced: the bytes [range.begin, range.end) of the text give way
// to text (the first match's start to the last match's end; empty when there
// is no match). count is the matches whose replacement differs from them, the
// ones that change the page; matches counts them all.
struct Replacement {
    TextRange range;
    std::string text;
    std::size_t count = 0;
    std::size_t matches = 0;
};

// One compiled pattern. Matches are whole characters of UTF-8 text (a
// character of any script is one, whatever its bytes); with matchCase off,
// letters match by their Unicode case folding. A whole word is a match that
// neither starts nor ends inside a word (letters, digits and "_" of any
// script). A regular expression's "^" and "$" match at every line, and "."
// matches any character but a line break. A line break is one thing: in a
// regular expression "\n", "\r", "\r\n" and "\R" each match a whole one (CR
// LF, or a lone CR or LF), and no match starts or ends between the CR and
// the LF of a pair. "\C", which could split a character, is refused. Text is searched where it lies,
// without copying. A pattern that runs away is stopped: at PCRE2's match
// limit on one position, or after kTimeBudget on one call.
class Search {
public:
    static constexpr std::chrono::milliseconds kTimeBudget{2000};

    // The replacement is literal for plain text; for a regular expression, "$1"
    // or "\1" (and "${1}", "${name}") stand for a group, "$0" or "\0" for the
    // whole match, "$$" for "$" and "\\" for "\"; "\n", "\r\n" and "\r" are a
    // line break (CR LF) and "\t" a tab. Throws SearchError for an expression
    // or a group reference that is not valid.
    Search(std::string_view pattern, SearchOptions options, std::string_view replacement = {});
    ~Search();
    Search(Search&&) noexcept;
    Search& operator=(Search&&) noexcept;
    Search(const Search&) = delete;
    Search& operator=(const Search&) = delete;

    // The next match after the selection (starting at selection.end or later)
    // or, backwards, the last match before it (ending at selection.begin or
    // earlier), going round the text when there is none that side. A match
    // equal to the selection itself (an empty one at the caret) is passed
    // over. Throws SearchError when the expression runs away.
    std::optional<Found> find(std::string_view text, TextRange selection, bool forward) const;

    // All matches, one after another without overlapping, and where match stands among them.
    MatchCount count(std::string_view text, TextRange match) const;
    std::size_t count(std::string_view text) const;

    // Calls visit(range) for each match that starts in [from, to], in order;
    // stops when visit returns false.
    template <typename Visit>
    void forEach(std::string_view text, std::size_t from, std::size_t to, Visit visit) const
    {
        scan(text, from, to, [&](const std::size_t* groups) { return visit(TextRange{groups[0], groups[1]}); });
    }

    // The replacement of the match the selection is, empty or not, as
    // replaceAll would make it (count 1 when it changes the text); none when
    // the selection is no match.
    std::optional<Replacement> replacementAt(std::string_view text, TextRange selection) const;

    // Every match replaced, built in one pass.
    Replacement replaceAll(std::string_view text) const;

private:
    class Callback {
    public:
        virtual ~Callback() = default;
        // groups: begin and end of each group, the whole match first.
        virtual bool operator()(const std::size_t* groups) = 0;
    };
    template <typename F>
    void scan(std::string_view text, std::size_t from, std::size_t to, F f) const
    {
        struct Adapter final : Callback {
            explicit Adapter(F& f) : f_(f) {}
            bool operator()(const std::size_t* groups) override { return f_(groups); }
            F& f_;
        } adapter(f);
        scanWith(text, from, to, adapter);
    }
    void scanWith(std::string_view text, std::size_t from, std::size_t to, Callback& callback) const;
    // The last match that starts at floor or later and ends at or before before, other than passOver.
    std::optional<TextRange> lastBefore(std::string_view text, std::size_t before, std::size_t floor,
                                        std::optional<TextRange> passOver) const;
    std::size_t replacementSize(const std::size_t* groups) const;
    // Appends the match's replacement to out; true when it differs from the match.
    bool appendReplacement(std::string& out, std::string_view text, const std::size_t* groups) const;

    struct Engine;
    std::unique_ptr<Engine> engine_;
};

} // namespace quorvel
