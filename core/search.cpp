// Find and replace on PCRE2 (8-bit, UTF mode, JIT where the machine has it).
#include "core/search.h"

#include "core/lexicon.h"

#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include <algorithm>
#include <string>
#include <vector>

namespace quorvel {

namespace {

// Steps on one starting position before a pattern counts as running away:
// (a+)+$ against thirty a's reaches it in about 0.1 s with the JIT.
constexpr uint32_t kMatchLimit = 10'000'000;
// The JIT's stack for deeply nested patterns, grown as needed up to this.
constexpr std::size_t kJitStackStart = 32 * 1024;
constexpr std::size_t kJitStackMax = 4 * 1024 * 1024;
// Starting positions tried by one call to PCRE2. Between calls the time
// budget is checked; PCRE2's own match limit counts a single position only.
constexpr std::size_t kChunk = std::size_t(1) << 20;
// A search backwards looks this far back first, then twice as far each time.
constexpr std::size_t kBackWindow = 64 * 1024;
// Neither starts nor ends inside a word: not between two word characters.
constexpr std::string_view kWordEdge = "(?:(?<!\\w)|(?!\\w))";
// Not between the CR and the LF of a line break.
constexpr std::string_view kBreakEdge = "(?!(?<=\\r)\\n)";

std::string pcreMessage(int code)
{
    PCRE2_UCHAR buffer[256];
    const int length = pcre2_get_error_message(code, buffer, sizeof buffer);
    return length < 0 ? "error " + std::to_string(code) : std::string(reinterpret_cast<const char*>(buffer));
}

// Plain text as a pattern that matches exactly it: ASCII punctuation escaped.
std::string literalPattern(std::string_view text)
{
    std::string out;
    out.reserve(text.size() * 2);
    for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        const bool alnum = (byte >= '0' && byte <= '9') || ((byte | 0x20) >= 'a' && (byte | 0x20) <= 'z');
        if (byte == 0) {
            out += "\\x00";
            continue;
        }
        if (byte < 0x80 && !alnum)
            out += '\\';
        out += c;
    }
    return out;
}

// A regular expression whose "\\n", "\\r" and "\\r\\n" match one whole line
// break, as "\\R" does: the page's breaks are CR LF, and a match of half of
// one would leave the other half behind. Inside a class or \\Q...\\E they
// stay as they are.
std::string wholeLineBreaks(std::string_view pattern)
{
    std::string out;
    out.reserve(pattern.size() + 8);
    bool inClass = false;
    bool quoted = false;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        const char c = pattern[i];
        const char next = i + 1 < pattern.size() ? pattern[i + 1] : '\0';
        if (quoted) {
            quoted = !(c == '\\' && next == 'E');
        } else if (c == '\\' && next != '\0') {
            if (!inClass && (next == 'n' || next == 'r')) {
                out += "\\R";
                i += next == 'r' && pattern.substr(i + 2, 2) == "\\n" ? 3 : 1;
                continue;
            }
            quoted = next == 'Q';
            out += c;
            out += next;
            ++i;
            continue;
        } else if (inClass) {
            if (c == '[' && next == ':') { // [:alpha:] ends at its own "]"
                const std::size_t end = pattern.find(":]", i + 2);
                if (end != std::string_view::npos) {
                    out.append(pattern.substr(i, end + 2 - i));
                    i = end + 1;
                    continue;
                }
            }
            inClass = c != ']';
        } else if (c == '[') {
            // A "]" first in the class, after an optional "^", is a member.
            std::size_t at = i + 1;
            if (at < pattern.size() && pattern[at] == '^')
                ++at;
            if (at < pattern.size() && pattern[at] == ']')
                ++at;
            out.append(pattern.substr(i, at - i));
            i = at - 1;
            inClass = true;
            continue;
        }
        out += c;
    }
    return out;
}

// The first character start at or after at.
std::size_t characterStart(std::string_view text, std::size_t at)
{
    while (at < text.size() && isUtf8Continuation(text[at]))
        ++at;
    return at;
}

struct Code {
    pcre2_code* code = nullptr;
    int error = 0;
};

Code compile(const std::string& pattern, uint32_t options, pcre2_compile_context* context)
{
    Code result;
    PCRE2_SIZE offset = 0;
    result.code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), options, &result.error,
                                &offset, context);
    return result;
}

// A piece of a replacement: literal text, or a group's text.
struct Piece {
    std::string literal;
    int group = -1;
};

} // namespace

std::string matchOfText(std::size_t index, std::size_t total)
{
    return std::to_string(index) + " od " + std::to_string(total);
}

std::string replacedText(std::size_t count) { return "Zameneti: " + std::to_string(count); }

struct Search::Engine {
    pcre2_code* code = nullptr;
    pcre2_match_context* context = nullptr;
    pcre2_match_data* data = nullptr;
    pcre2_jit_stack* jitStack = nullptr;
    bool regex = false;
    uint32_t groups = 0;  // capturing groups in the pattern
    bool mayGrow = false; // a replacement may be longer than its match
    std::vector<Piece> replacement;

    ~Engine()
    {
        pcre2_match_data_free(data);
        pcre2_jit_stack_free(jitStack);
        pcre2_match_context_free(context);
        pcre2_code_free(code);
    }

    int groupNumber(std::string_view name) const
    {
        if (!name.empty() && std::all_of(name.begin(), name.end(), [](char c) { return c >= '0' && c <= '9'; }))
            return name.size() > 4 ? 100000 : std::stoi(std::string(name));
        const std::string zeroEnded(name);
        return pcre2_substring_number_from_name(code, reinterpret_cast<PCRE2_SPTR>(zeroEnded.c_str()));
    }

    void parseReplacement(std::string_view text)
    {
        if (!regex) {
            replacement.push_back({std::string(text)});
            return;
        }
        pcre2_pattern_info(code, PCRE2_INFO_CAPTURECOUNT, &groups);
        std::string literal;
        const auto addGroup = [&](int group) {
            if (group < 0 || static_cast<uint32_t>(group) > groups)
                throw SearchError(std::string(kBadReplacement) + pcreMessage(PCRE2_ERROR_NOSUBSTRING));
            replacement.push_back({std::move(literal)});
            literal.clear();
            replacement.push_back({{}, group});
        };
        const auto digit = [](char c) { return c >= '0' && c <= '9'; };
        for (std::size_t i = 0; i < text.size(); ++i) {
            const char c = text[i];
            const char next = i + 1 < text.size() ? text[i + 1] : '\0';
            if (c == '\\' && digit(next)) {
                addGroup(next - '0');
                ++i;
            } else if (c == '\\' && next == '\\') {
                literal += '\\';
                ++i;
            } else if (c == '\\' && (next == 'n' || next == 'r')) {
                // A line break goes in as the page stores one.
                literal += "\r\n";
                i += next == 'r' && text.substr(i + 2, 2) == "\\n" ? 3 : 1;
            } else if (c == '\\' && next == 't') {
                literal += '\t';
                ++i;
            } else if (c == '$' && next == '$') {
                literal += '$';
                ++i;
            } else if (c == '$' && digit(next)) {
                std::size_t end = i + 1;
                while (end < text.size() && digit(text[end]))
                    ++end;
                addGroup(groupNumber(text.substr(i + 1, end - i - 1)));
                i = end - 1;
            } else if (c == '$' && next == '{' && text.find('}', i) != std::string_view::npos) {
                const std::size_t close = text.find('}', i);
                addGroup(groupNumber(text.substr(i + 2, close - i - 2)));
                i = close;
            } else {
                literal += c;
            }
        }
        replacement.push_back({std::move(literal)});
    }
};

Search::Search(std::string_view pattern, SearchOptions options, std::string_view replacement)
    : engine_(std::make_unique<Engine>())
{
    Engine& e = *engine_;
    e.regex = options.regex;
    // "\\C" would match one byte of a character and split it.
    uint32_t flags = PCRE2_UTF | PCRE2_MATCH_INVALID_UTF | PCRE2_UCP | PCRE2_USE_OFFSET_LIMIT | PCRE2_NEVER_BACKSLASH_C;
    if (!options.matchCase)
        flags |= PCRE2_CASELESS;
    if (options.regex)
        flags |= PCRE2_MULTILINE;
    pcre2_compile_context* context = pcre2_compile_context_create(nullptr);
    // Lines end in CR LF; "$" stands before the pair and "." takes neither.
    pcre2_set_newline(context, PCRE2_NEWLINE_ANYCRLF);
    // "\\R" is a CR LF, a CR or an LF, never a vertical tab or a form feed.
    pcre2_set_bsr(context, PCRE2_BSR_ANYCRLF);

    std::string body = options.regex ? wholeLineBreaks(pattern) : literalPattern(pattern);
    if (options.regex) {
        // Checked alone first: wrapped for whole words, a stray ")" could close the wrapper.
        Code alone = compile(body, flags, context);
        if (!alone.code) {
            pcre2_compile_context_free(context);
            throw SearchError(std::string(kBadExpression) + pcreMessage(alone.error));
        }
        pcre2_code_free(alone.code);
    }
    if (options.wholeWord)
        body = std::string(kWordEdge) + "(?:" + body + ")" + std::string(kWordEdge);
    if (options.regex)
        body = std::string(kBreakEdge) + "(?:" + body + ")" + std::string(kBreakEdge);
    const Code compiled = compile(body, flags, context);
    pcre2_compile_context_free(context);
    if (!compiled.code)
        throw SearchError(std::string(kBadExpression) + pcreMessage(compiled.error));
    e.code = compiled.code;
    pcre2_jit_compile(e.code, PCRE2_JIT_COMPLETE); // without the JIT the interpreter runs

    e.context = pcre2_match_context_create(nullptr);
    pcre2_set_match_limit(e.context, kMatchLimit);
    e.jitStack = pcre2_jit_stack_create(kJitStackStart, kJitStackMax, nullptr);
    pcre2_jit_stack_assign(e.context, nullptr, e.jitStack);
    e.data = pcre2_match_data_create_from_pattern(e.code, nullptr);
    if (!e.context || !e.data)
        throw std::bad_alloc();
    e.parseReplacement(replacement);
    e.mayGrow = options.regex || replacement.size() > pattern.size();
}

Search::~Search() = default;
Search::Search(Search&&) noexcept = default;
Search& Search::operator=(Search&&) noexcept = default;

void Search::scanWith(std::string_view text, std::size_t from, std::size_t to, Callback& callback) const
{
    Engine& e = *engine_;
    const auto subject = reinterpret_cast<PCRE2_SPTR>(text.data());
    const auto started = std::chrono::steady_clock::now();
    to = std::min(to, text.size());
    std::size_t at = characterStart(text, from);
    uint32_t options = 0;
    std::size_t sinceCheck = 0;
    const auto checkTime = [&] {
        sinceCheck = 0;
        if (std::chrono::steady_clock::now() - started > kTimeBudget)
            throw SearchError(std::string(kTooComplex));
    };
    while (at <= to) {
        const std::size_t chunkEnd = std::min(to, at + kChunk);
        pcre2_set_offset_limit(e.context, chunkEnd);
        const int rc = pcre2_match(e.code, subject, text.size(), at, options, e.data, e.context);
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (chunkEnd == to)
                return;
            at = characterStart(text, chunkEnd + 1);
            options = 0;
            checkTime();
            continue;
        }
        if (rc < 0) {
            switch (rc) {
            case PCRE2_ERROR_MATCHLIMIT:
            case PCRE2_ERROR_DEPTHLIMIT:
            case PCRE2_ERROR_HEAPLIMIT:
            case PCRE2_ERROR_JIT_STACKLIMIT:
            case PCRE2_ERROR_NOMEMORY: throw SearchError(std::string(kTooComplex));
            default: throw SearchError(std::string(kBadExpression) + pcreMessage(rc));
            }
        }
        const PCRE2_SIZE* groups = pcre2_get_ovector_pointer(e.data);
        if (!callback(groups))
            return;
        // After an empty match the next one may start at the same place only if it is not empty.
        at = groups[1];
        options = groups[1] == groups[0] ? PCRE2_NOTEMPTY_ATSTART : 0;
        if (groups[1] == groups[0] && at >= text.size())
            return;
        if (++sinceCheck == 4096)
            checkTime();
    }
}

std::optional<TextRange> Search::lastBefore(std::string_view text, std::size_t before, std::size_t floor,
                                            std::optional<TextRange> passOver) const
{
    // Windows that grow backwards from before, so a match near it costs little
    // and one far away costs at most twice the distance.
    for (std::size_t window = kBackWindow;; window *= 2) {
        const std::size_t from = before > floor + window ? before - window : floor;
        std::optional<TextRange> last;
        forEach(text, from, before, [&](TextRange match) {
            if (match.end > before)
                return false;
            if (match != passOver)
                last = match;
            return true;
        });
        if (last || from == floor)
            return last;
    }
}

std::optional<Found> Search::find(std::string_view text, TextRange selection, bool forward) const
{
    // Going round covers the rest of the text, where it may find the
    // selection again; only the first part passes over it.
    if (forward) {
        const auto first = [&](std::size_t from, std::size_t to, std::optional<TextRange> passOver) {
            std::optional<TextRange> hit;
            forEach(text, from, to, [&](TextRange match) {
                if (match == passOver)
                    return true;
                hit = match;
                return false;
            });
            return hit;
        };
        if (auto hit = first(selection.end, text.size(), selection))
            return Found{*hit, false};
        if (auto hit = first(0, selection.end, std::nullopt))
            return Found{*hit, true};
        return std::nullopt;
    }
    if (auto hit = lastBefore(text, selection.begin, 0, selection))
        return Found{*hit, false};
    if (auto hit = lastBefore(text, text.size(), selection.begin, std::nullopt))
        return Found{*hit, true};
    return std::nullopt;
}

MatchCount Search::count(std::string_view text, TextRange match) const
{
    MatchCount result;
    forEach(text, 0, text.size(), [&](TextRange found) {
        ++result.total;
        if (found.begin <= match.begin)
            result.index = result.total;
        return true;
    });
    return result;
}

std::size_t Search::count(std::string_view text) const { return count(text, TextRange{}).total; }

std::size_t Search::replacementSize(const std::size_t* groups) const
{
    std::size_t size = 0;
    for (const Piece& piece : engine_->replacement) {
        if (piece.group < 0) {
            size += piece.literal.size();
            continue;
        }
        const std::size_t begin = groups[2 * piece.group];
        const std::size_t end = groups[2 * piece.group + 1];
        if (begin != PCRE2_UNSET && end != PCRE2_UNSET && begin <= end)
            size += end - begin;
    }
    return size;
}

bool Search::appendReplacement(std::string& out, std::string_view text, const std::size_t* groups) const
{
    const std::size_t start = out.size();
    for (const Piece& piece : engine_->replacement) {
        if (piece.group < 0) {
            out += piece.literal;
            continue;
        }
        const std::size_t begin = groups[2 * piece.group];
        const std::size_t end = groups[2 * piece.group + 1];
        if (begin != PCRE2_UNSET && end != PCRE2_UNSET && begin <= end)
            out.append(text.substr(begin, end - begin));
    }
    return std::string_view(out).substr(start) != text.substr(groups[0], groups[1] - groups[0]);
}

std::optional<Replacement> Search::replacementAt(std::string_view text, TextRange selection) const
{
    std::optional<Replacement> found;
    const auto take = [&](const std::size_t* groups) {
        if (groups[0] == selection.begin && groups[1] == selection.end) {
            found = Replacement{selection, {}, 0, 1};
            found->count = appendReplacement(found->text, text, groups) ? 1 : 0;
            return false;
        }
        return groups[0] <= selection.begin;
    };
    // Found by a search from the selection; a match that starts after "\\K"
    // is reached only from where its search began, as replaceAll reaches it.
    scan(text, selection.begin, selection.begin, take);
    if (!found && selection.begin > 0)
        scan(text, 0, selection.begin, take);
    return found;
}

Replacement Search::replaceAll(std::string_view text) const
{
    Replacement result;
    std::string& out = result.text;
    // A replacement that may be longer than its match is measured first, so
    // the new text is allocated once at its size: growing it as it goes would
    // hold the old and the new buffer at once.
    if (engine_->mayGrow) {
        std::size_t size = 0;
        std::size_t previousEnd = 0;
        bool first = true;
        scan(text, 0, text.size(), [&](const std::size_t* groups) {
            if (!first)
                size += groups[0] - previousEnd;
            first = false;
            size += replacementSize(groups);
            previousEnd = groups[1];
            return true;
        });
        out.reserve(size);
    }
    std::size_t copied = 0; // text up to here is in out already
    scan(text, 0, text.size(), [&](const std::size_t* groups) {
        if (result.matches == 0) {
            result.range.begin = groups[0];
            copied = groups[0];
            // A replacement no longer than its match never needs more than the rest of the text.
            if (!engine_->mayGrow)
                out.reserve(text.size() - groups[0]);
        }
        out.append(text.substr(copied, groups[0] - copied));
        result.count += appendReplacement(out, text, groups) ? 1 : 0;
        copied = groups[1];
        ++result.matches;
        return true;
    });
    result.range.end = result.matches ? copied : 0;
    return result;
}

} // namespace quorvel
