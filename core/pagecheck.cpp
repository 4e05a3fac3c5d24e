// The page check on libtidy: Tidy parses the page and only reports; its reports are sifted and placed.
#include "core/pagecheck.h"

#include "core/encoding.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <exception>
#include <memory>
#include <optional>
#include <set>
#include <utility>

namespace quorvel {

namespace {

// Tidy's reports that are shown. Left out: its accessibility checks, pure
// style and version nits real pages use (attributes HTML5 dropped, obsolete
// or vendor elements, vendor attributes, empty elements trimmed, quoting that
// still reads right), and what it only says about its own repairs.
constexpr unsigned kShownReports[] = {
    // unclosed and misnested elements
    MISSING_ENDTAG_FOR,
    MISSING_ENDTAG_BEFORE,
    NON_MATCHING_ENDTAG,
    DISCARDING_UNEXPECTED,
    UNEXPECTED_ENDTAG,
    UNEXPECTED_ENDTAG_IN,
    UNEXPECTED_ENDTAG_ERR,
    MISSING_STARTTAG,
    TAG_NOT_ALLOWED_IN,
    CANT_BE_NESTED,
    ILLEGAL_NESTING,
    NESTED_EMPHASIS,
    COERCE_TO_ENDTAG,
    INSERTING_TAG, // only for a <p>: see shown()
    TOO_MANY_ELEMENTS,
    TOO_MANY_ELEMENTS_IN,
    UNEXPECTED_END_OF_FILE,
    UNEXPECTED_END_OF_FILE_ATTR,
    UNEXPECTED_GT,
    SUSPECTED_MISSING_QUOTE,
    // unknown elements and attributes
    UNKNOWN_ELEMENT,
    UNKNOWN_ELEMENT_LOOKS_CUSTOM,
    PROPRIETARY_ATTRIBUTE, // only for attributes Tidy does not know: see shown()
    // duplicate ids
    ANCHOR_NOT_UNIQUE,
    // bad entities and a bare &
    UNKNOWN_ENTITY,
    MISSING_SEMICOLON,
    MISSING_SEMICOLON_NCR,
    UNESCAPED_AMPERSAND,
    INVALID_NCR,
    // required attributes (alt, src)
    MISSING_ATTRIBUTE,
    // the doctype and the title
    MISSING_DOCTYPE,
    MALFORMED_DOCTYPE,
    DOCTYPE_AFTER_TAGS,
    MISSING_TITLE_ELEMENT,
};

struct Report {
    unsigned code = 0;
    std::size_t line = 0;
    std::size_t column = 0;
    Severity severity = Severity::Warning;
    std::string message;
    std::vector<std::string> arguments; // the message's string arguments
};

struct Collector {
    std::vector<Report> reports;
    std::exception_ptr failure; // an exception must not cross Tidy's C frames
};

bool isShownCode(unsigned code)
{
    return std::find(std::begin(kShownReports), std::end(kShownReports), code) != std::end(kShownReports);
}

Bool TIDY_CALL collect(TidyMessage message)
{
    auto* collector = static_cast<Collector*>(tidyGetAppData(tidyGetMessageDoc(message)));
    const unsigned code = tidyGetMessageCode(message);
    if (collector->failure || !isShownCode(code))
        return no;
    try {
        Report report;
        report.code = code;
        report.line = static_cast<std::size_t>(std::max(tidyGetMessageLine(message), 0));
        report.column = static_cast<std::size_t>(std::max(tidyGetMessageColumn(message), 0));
        const TidyReportLevel level = tidyGetMessageLevel(message);
        report.severity = level >= TidyError && level <= TidyFatal ? Severity::Error : Severity::Warning;
        // The English texts, whatever language Tidy picked up from the environment.
        report.message = std::string(tidyGetMessagePrefixDefault(message)) + tidyGetMessageDefault(message);
        for (TidyIterator it = tidyGetMessageArguments(message); it;) {
            TidyMessageArgument argument = tidyGetNextMessageArgument(message, &it);
            if (tidyGetArgType(message, &argument) == tidyFormatType_STRING) {
                const char* value = tidyGetArgValueString(message, &argument);
                report.arguments.emplace_back(value ? value : "");
            }
        }
        collector->reports.push_back(std::move(report));
    } catch (...) {
        collector->failure = std::current_exception();
    }
    return no; // collected, never printed
}

// Names of the attributes in the parsed page that Tidy does not know at all.
// It calls these and the vendor ones it knows alike "proprietary"; only the
// unknown ones are mistakes.
std::set<std::string> unknownAttributes(TidyDoc doc)
{
    std::set<std::string> names;
    std::vector<TidyNode> pending{tidyGetRoot(doc)};
    while (!pending.empty()) {
        TidyNode node = pending.back();
        pending.pop_back();
        for (TidyAttr attribute = tidyAttrFirst(node); attribute; attribute = tidyAttrNext(attribute)) {
            const char* name = tidyAttrName(attribute);
            if (tidyAttrGetId(attribute) == TidyAttr_UNKNOWN && name)
                names.insert(name);
        }
        for (TidyNode child = tidyGetChild(node); child; child = tidyGetNext(child))
            pending.push_back(child);
    }
    return names;
}

bool shown(const Report& report, const std::set<std::string>& unknown)
{
    // An end tag </p> whose paragraph a block closed already makes a new, empty
    // paragraph: the sign of a <p> left open. Tidy's other inserted elements
    // are the html, head and body a page may leave out, or its repairs after
    // a mistake it has reported already.
    if (report.code == INSERTING_TAG)
        return !report.arguments.empty() && report.arguments.front() == "p";
    if (report.code == PROPRIETARY_ATTRIBUTE)
        return !report.arguments.empty() && unknown.contains(report.arguments.back());
    return true;
}

// Tidy's reports for text, sifted.
std::vector<Report> tidyReports(std::string_view text)
{
    using DocPtr = std::unique_ptr<std::remove_pointer_t<TidyDoc>, decltype(&tidyRelease)>;
    DocPtr doc(tidyCreate(), &tidyRelease);
    Collector collector;
    tidySetAppData(doc.get(), &collector);
    tidySetMessageCallback(doc.get(), collect);
    // Anything Tidy would still print goes to a buffer that is thrown away.
    TidyBuffer errors;
    tidyBufInit(&errors);
    tidySetErrorBuffer(doc.get(), &errors);
    tidySetInCharEncoding(doc.get(), "utf8");
    tidyOptSetInt(doc.get(), TidyAccessibilityCheckLevel, 0);
    // A tab counts one column, as the page's characters are counted here.
    tidyOptSetInt(doc.get(), TidyTabSize, 1);
    // Custom elements (<my-widget>) are HTML; Tidy would ask for an option.
    tidyOptSetInt(doc.get(), TidyUseCustomTags, TidyCustomBlocklevel);
    tidyOptSetBool(doc.get(), TidyQuiet, yes);
    tidyOptSetBool(doc.get(), TidyShowInfo, no);
    tidyOptSetBool(doc.get(), TidyShowWarnings, yes);

    // A buffer, not a C string: a NUL in the page must not end it.
    TidyBuffer input;
    tidyBufInit(&input);
    tidyBufAttach(&input, reinterpret_cast<byte*>(const_cast<char*>(text.data())), static_cast<uint>(text.size()));
    const int parsed = tidyParseBuffer(doc.get(), &input);
    // The reports on attributes come while Tidy cleans its own copy of the
    // page; the page's text is never touched.
    if (parsed >= 0 && !collector.failure)
        tidyCleanAndRepair(doc.get());
    tidyBufDetach(&input);
    std::set<std::string> unknown;
    const auto attributeReport = [](const Report& report) { return report.code == PROPRIETARY_ATTRIBUTE; };
    if (!collector.failure && std::any_of(collector.reports.begin(), collector.reports.end(), attributeReport))
        unknown = unknownAttributes(doc.get());
    doc.reset();
    tidyBufFree(&errors);
    if (collector.failure)
        std::rethrow_exception(collector.failure);
    std::erase_if(collector.reports, [&unknown](const Report& report) { return !shown(report, unknown); });
    return std::move(collector.reports);
}

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f'; }

// Where each line of text starts; CR LF, a lone CR and a lone LF each end a
// line, as for Tidy and the editing area.
std::vector<std::size_t> lineStarts(std::string_view text)
{
    std::vector<std::size_t> starts{0};
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
            ++i;
        if (text[i] == '\r' || text[i] == '\n')
            starts.push_back(i + 1);
    }
    return starts;
}

std::size_t lineEnd(std::string_view text, std::size_t from)
{
    const std::size_t end = text.find_first_of("\r\n", from);
    return end == std::string_view::npos ? text.size() : end;
}

// Bytes in one character at text[at]; a byte that starts no valid sequence
// counts alone.
std::size_t characterBytes(std::string_view text, std::size_t at)
{
    return std::max<std::size_t>(utf8SequenceLength(text.substr(at, 4)), 1);
}

// The byte position of Tidy's column (from 1) on the line from start to end.
// Tidy counts a character a column but skips the control characters it
// drops (all below 0x20 but tab and escape), and after a byte-order mark at
// the start of the page it starts counting afresh.
std::size_t columnOffset(std::string_view text, std::size_t start, std::size_t end, std::size_t column)
{
    std::size_t at = start;
    if (start == 0 && text.starts_with("\xEF\xBB\xBF"))
        at = 3;
    for (std::size_t counted = 1; at < end;) {
        const auto byte = static_cast<unsigned char>(text[at]);
        const bool dropped = byte < 0x20 && byte != '\t' && byte != 0x1B;
        if (!dropped) {
            if (counted >= column)
                break;
            ++counted;
        }
        at += characterBytes(text, at);
    }
    return std::min(at, end);
}

// Where the character that ends at end starts; a byte that ends no valid
// sequence counts alone.
std::size_t characterBefore(std::string_view text, std::size_t end)
{
    for (std::size_t back = 1; back <= 4 && back <= end; ++back) {
        if (utf8SequenceLength(text.substr(end - back, 4)) == back)
            return end - back;
    }
    return end - 1;
}

// The characters from start to at, counted as the editing area counts them.
std::size_t charactersBetween(std::string_view text, std::size_t start, std::size_t at)
{
    return countCharacters(text.substr(start, at - start));
}

bool isNameByte(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#';
}

// The tag, entity or word that starts at at, within its line [at, end).
std::size_t spanLength(std::string_view text, std::size_t at, std::size_t end)
{
    if (at >= end)
        return 0;
    std::size_t to = at + 1;
    if (text[at] == '<') {
        // To its '>', or else up to the next tag or the end of the line.
        while (to < end && text[to] != '>' && text[to] != '<')
            ++to;
        if (to < end && text[to] == '>')
            ++to;
        while (to > at + 1 && isSpace(text[to - 1]))
            --to;
    } else if (text[at] == '&') {
        while (to < end && isNameByte(text[to]))
            ++to;
        if (to < end && text[to] == ';')
            ++to;
    } else if (isSpace(text[at])) {
        return 0;
    } else {
        while (to < end && !isSpace(text[to]) && text[to] != '<')
            ++to;
    }
    // Whole characters only.
    while (to < end && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80)
        ++to;
    return to - at;
}

bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool isNameEnd(char c) { return isSpace(c) || c == '>' || c == '/'; }

// Whether a tag named name (lower case) starts its name at text[at].
bool tagNameAt(std::string_view text, std::size_t at, std::string_view name)
{
    if (at + name.size() > text.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (lower(text[at + i]) != name[i])
            return false;
    }
    return at + name.size() == text.size() || isNameEnd(text[at + name.size()]);
}

// The end tag named name that no start tag of that name leaves open, the
// first at or after from; comments are passed over. Tidy reports such a tag
// at the element it was closing, or reports the element's own end tag after
// it replaced the stray one: the stray end tag is what the learner wrote
// wrong.
std::optional<std::size_t> strayEndTag(std::string_view text, std::string_view name, std::size_t from)
{
    std::size_t open = 0;
    for (std::size_t at = text.find('<'); at != std::string_view::npos; at = text.find('<', at + 1)) {
        if (text.substr(at, 4) == "<!--") {
            at = text.find("-->", at + 4);
            if (at == std::string_view::npos)
                break;
        } else if (at + 1 < text.size() && text[at + 1] == '/' && tagNameAt(text, at + 2, name)) {
            if (open == 0 && at >= from)
                return at;
            open -= open > 0 ? 1 : 0;
        } else if (tagNameAt(text, at + 1, name)) {
            ++open;
        }
    }
    return std::nullopt;
}

// The first end tag named name at or after from.
std::optional<std::size_t> firstEndTag(std::string_view text, std::string_view name, std::size_t from)
{
    for (std::size_t at = text.find("</", from); at != std::string_view::npos; at = text.find("</", at + 2)) {
        if (tagNameAt(text, at + 2, name))
            return at;
    }
    return std::nullopt;
}

// The name of the end tag a report calls unexpected ("i" from "replacing
// unexpected i with </i>" or "discarding unexpected </i>"), lower case;
// empty for any other report.
std::string unexpectedEndTag(const Report& report)
{
    if (report.arguments.empty())
        return {};
    std::string_view name = report.arguments.front();
    if (report.code == DISCARDING_UNEXPECTED) {
        if (!name.starts_with("</") || !name.ends_with(">"))
            return {};
        name = name.substr(2, name.size() - 3);
    } else if (report.code != NON_MATCHING_ENDTAG) {
        return {};
    }
    std::string lowered(name);
    std::transform(lowered.begin(), lowered.end(), lowered.begin(), lower);
    return lowered;
}

// The name of the start tag at text[at], lower case; empty when none starts there.
std::string startTagName(std::string_view text, std::size_t at)
{
    std::string name;
    if (at + 1 < text.size() && text[at] == '<' && isLetter(text[at + 1])) {
        for (std::size_t i = at + 1; i < text.size() && !isNameEnd(text[i]); ++i)
            name += lower(text[i]);
    }
    return name;
}

// Places a report in text: its tag or text, or where Tidy points at white
// space or past the end of a line, the next character on that line, else the
// last one before it, else the first one in the page.
//
// A report of an unexpected end tag goes to that tag. Tidy reports a stray
// end tag at the element it was closing, and closes that element there
// (repaired holds its name): the element's own end tag, which Tidy then
// reports as unexpected too, was right, and that report goes. A misnested
// end tag (one whose start tag is open) is marked where it stands as well.
std::optional<Problem> place(std::string_view text, const std::vector<std::size_t>& starts, Report report,
                             std::multiset<std::string>& repaired)
{
    Problem problem;
    problem.severity = report.severity;
    problem.message = std::move(report.message);
    const std::size_t line = std::clamp<std::size_t>(report.line, 1, starts.size());
    const std::size_t start = starts[line - 1];
    std::size_t end = lineEnd(text, start);
    std::size_t at = columnOffset(text, start, end, std::max<std::size_t>(report.column, 1));
    if (const std::string name = unexpectedEndTag(report); !name.empty()) {
        std::optional<std::size_t> tag = strayEndTag(text, name, at);
        if (report.code == NON_MATCHING_ENDTAG) {
            repaired.insert(startTagName(text, at));
            if (!tag)
                tag = firstEndTag(text, name, at);
        } else if (!tag) {
            if (const auto it = repaired.find(name); it != repaired.end()) {
                repaired.erase(it);
                return std::nullopt;
            }
        }
        if (tag) {
            at = *tag;
            end = lineEnd(text, at);
        }
    }
    while (at < end && isSpace(text[at]))
        at += 1;
    if (at == end) {
        std::size_t before = at;
        while (before > 0 && isSpace(text[before - 1]))
            --before;
        if (before > 0) {
            at = characterBefore(text, before);
        } else {
            while (at < text.size() && isSpace(text[at]))
                ++at;
        }
    }
    at = std::min(at, text.size());
    // The line and column of the place marked.
    const auto lineIt = std::upper_bound(starts.begin(), starts.end(), at);
    const std::size_t markedStart = *(lineIt - 1);
    problem.line = static_cast<std::size_t>(lineIt - starts.begin());
    problem.column = charactersBetween(text, markedStart, at) + 1;
    problem.offset = at;
    const std::size_t length = spanLength(text, at, lineEnd(text, markedStart));
    problem.length = length > 0 || at == text.size() ? length : characterBytes(text, at);
    return problem;
}

bool looksLikeMarkup(std::string_view text)
{
    const std::string_view sample = text.substr(0, kMarkupSample);
    for (std::size_t at = sample.find('<'); at != std::string_view::npos && at + 1 < sample.size();
         at = sample.find('<', at + 1)) {
        const char next = sample[at + 1];
        if (isLetter(next) || next == '!' || next == '/')
            return true;
    }
    return false;
}

} // namespace

bool checksFileName(std::string_view fileName)
{
    static constexpr std::string_view kNotHtml[] = {".css", ".js", ".json", ".txt", ".md"};
    std::string name(fileName.substr(fileName.find_last_of('/') + 1));
    std::transform(name.begin(), name.end(), name.begin(), lower);
    return std::none_of(std::begin(kNotHtml), std::end(kNotHtml),
                        [&name](std::string_view extension) { return name.ends_with(extension); });
}

std::vector<Problem> checkPage(std::string_view text)
{
    if (text.size() > kCheckLimit || std::all_of(text.begin(), text.end(), isSpace) || !looksLikeMarkup(text))
        return {};
    std::vector<Report> reports = tidyReports(text);
    const std::vector<std::size_t> starts = lineStarts(text);
    std::vector<Problem> problems;
    problems.reserve(reports.size());
    std::multiset<std::string> repaired;
    for (Report& report : reports) {
        if (std::optional<Problem> problem = place(text, starts, std::move(report), repaired))
            problems.push_back(std::move(*problem));
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
    // Tidy sometimes says the same thing twice about one place.
    const auto same = [](const Problem& a, const Problem& b) { return a.offset == b.offset && a.message == b.message; };
    problems.erase(std::unique(problems.begin(), problems.end(), same), problems.end());
    return problems;
}

} // namespace quorvel
