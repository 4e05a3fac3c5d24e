// The page check on libtidy and libgumbo: Tidy parses the page and only reports, the page's tree says where
// elements and attributes lie; their findings are put into the table's words and placed.
#include "core/pagecheck.h"

#include "core/lexicon.h"

#include "core/encoding.h"
#include "core/gumbowalk.h"
#include "core/htmlelements.h"
#include "core/problemtable.h"
#include "core/sourcetree.h"

#include <tidy/tidy.h>
#include <tidy/tidybuffio.h>

#include <algorithm>
#include <charconv>
#include <exception>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <system_error>
#include <utility>

namespace quorvel {

namespace {

// Tidy's reports that are read, by their stable keys. Left out: its
// accessibility checks, pure style and version nits real pages use
// (attributes HTML5 dropped, obsolete or vendor elements, vendor attributes,
// empty elements trimmed, quoting that still reads right), and what it only
// says about its own repairs.
constexpr std::string_view kReadReports[] = {
    // unclosed and misnested elements
    "MISSING_ENDTAG_FOR",
    "MISSING_ENDTAG_BEFORE",
    "NON_MATCHING_ENDTAG",
    "DISCARDING_UNEXPECTED",
    "UNEXPECTED_ENDTAG",
    "UNEXPECTED_ENDTAG_IN",
    "UNEXPECTED_ENDTAG_ERR",
    "MISSING_STARTTAG",
    "TAG_NOT_ALLOWED_IN",
    "CANT_BE_NESTED",
    "ILLEGAL_NESTING",
    "NESTED_EMPHASIS",
    "COERCE_TO_ENDTAG",
    "INSERTING_TAG", // only for a <p>: see read()
    "TOO_MANY_ELEMENTS",
    "TOO_MANY_ELEMENTS_IN",
    "UNEXPECTED_END_OF_FILE",
    "UNEXPECTED_END_OF_FILE_ATTR",
    "UNEXPECTED_GT",
    "SUSPECTED_MISSING_QUOTE",
    "MISSING_QUOTEMARK",
    // unknown elements and attributes, attributes twice
    "UNKNOWN_ELEMENT",
    "UNKNOWN_ELEMENT_LOOKS_CUSTOM",
    "PROPRIETARY_ATTRIBUTE", // only for attributes Tidy does not know: see read()
    "REPEATED_ATTRIBUTE",
    // duplicate ids
    "ANCHOR_NOT_UNIQUE",
    // bad entities and a bare &
    "UNKNOWN_ENTITY",
    "MISSING_SEMICOLON",
    "MISSING_SEMICOLON_NCR",
    "UNESCAPED_AMPERSAND",
    "INVALID_NCR",
    // required attributes (alt, src)
    "MISSING_ATTRIBUTE",
    // the doctype and the title
    "MISSING_DOCTYPE",
    "MALFORMED_DOCTYPE",
    "DOCTYPE_AFTER_TAGS",
    "MISSING_TITLE_ELEMENT",
};

struct Report {
    std::string_view key; // one of kReadReports
    std::size_t line = 0;
    std::size_t column = 0;
    Severity severity = Severity::Warning;
    std::vector<std::string> arguments; // the message's string arguments
};

// What Tidy found: its reports, and where <html> stands when it has no lang.
struct TidyFindings {
    std::vector<Report> reports;
    std::optional<std::pair<std::size_t, std::size_t>> htmlWithoutLang; // its line and column
};

struct Collector {
    std::vector<Report> reports;
    std::exception_ptr failure; // an exception must not cross Tidy's C frames
};

std::optional<std::string_view> readKey(const char* key)
{
    if (!key)
        return std::nullopt;
    const auto found = std::find(std::begin(kReadReports), std::end(kReadReports), std::string_view(key));
    if (found == std::end(kReadReports))
        return std::nullopt;
    return *found;
}

Bool TIDY_CALL collect(TidyMessage message)
{
    auto* collector = static_cast<Collector*>(tidyGetAppData(tidyGetMessageDoc(message)));
    const std::optional<std::string_view> key = readKey(tidyGetMessageKey(message));
    if (collector->failure || !key)
        return no;
    try {
        Report report;
        report.key = *key;
        report.line = static_cast<std::size_t>(std::max(tidyGetMessageLine(message), 0));
        report.column = static_cast<std::size_t>(std::max(tidyGetMessageColumn(message), 0));
        const TidyReportLevel level = tidyGetMessageLevel(message);
        report.severity = level >= TidyError && level <= TidyFatal ? Severity::Error : Severity::Warning;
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

bool read(const Report& report, const std::set<std::string>& unknown)
{
    // An end tag </p> whose paragraph a block closed already makes a new, empty
    // paragraph: the sign of a <p> left open. Tidy's other inserted elements
    // are the html, head and body a page may leave out, or its repairs after
    // a mistake it has reported already.
    if (report.key == "INSERTING_TAG")
        return !report.arguments.empty() && report.arguments.front() == "p";
    if (report.key == "PROPRIETARY_ATTRIBUTE")
        return !report.arguments.empty() && unknown.contains(report.arguments.back());
    return true;
}

// Tidy's reports for text, sifted.
TidyFindings tidyReports(std::string_view text)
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
    const auto attributeReport = [](const Report& report) { return report.key == "PROPRIETARY_ATTRIBUTE"; };
    if (!collector.failure && std::any_of(collector.reports.begin(), collector.reports.end(), attributeReport))
        unknown = unknownAttributes(doc.get());
    TidyFindings found;
    if (TidyNode html = parsed >= 0 ? tidyGetHtml(doc.get()) : nullptr; html && !tidyAttrGetById(html, TidyAttr_LANG))
        found.htmlWithoutLang.emplace(tidyNodeLine(html), tidyNodeColumn(html));
    doc.reset();
    tidyBufFree(&errors);
    if (collector.failure)
        std::rethrow_exception(collector.failure);
    std::erase_if(collector.reports, [&unknown](const Report& report) { return !read(report, unknown); });
    found.reports = std::move(collector.reports);
    return found;
}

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
        while (to > at + 1 && isHtmlSpace(text[to - 1]))
            --to;
    } else if (text[at] == '&') {
        while (to < end && isNameByte(text[to]))
            ++to;
        if (to < end && text[to] == ';')
            ++to;
    } else if (isHtmlSpace(text[at])) {
        return 0;
    } else {
        while (to < end && !isHtmlSpace(text[to]) && text[to] != '<')
            ++to;
    }
    // Whole characters only.
    while (to < end && (static_cast<unsigned char>(text[to]) & 0xC0) == 0x80)
        ++to;
    return to - at;
}

bool isNameEnd(char c) { return isHtmlSpace(c) || c == '>' || c == '/'; }

// Whether a tag named name (lower case) starts its name at text[at].
bool tagNameAt(std::string_view text, std::size_t at, std::string_view name)
{
    if (at + name.size() > text.size())
        return false;
    for (std::size_t i = 0; i < name.size(); ++i) {
        if (asciiLower(text[at + i]) != name[i])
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

// The name of the start tag at text[at], lower case; empty when none starts there.
std::string startTagName(std::string_view text, std::size_t at)
{
    std::string name;
    if (at + 1 < text.size() && text[at] == '<' && isAsciiAlpha(text[at + 1])) {
        for (std::size_t i = at + 1; i < text.size() && !isNameEnd(text[i]); ++i)
            name += asciiLower(text[i]);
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

bool looksLikeMarkup(std::string_view text)
{
    const std::string_view sample = text.substr(0, kMarkupSample);
    for (std::size_t at = sample.find('<'); at != std::string_view::npos && at + 1 < sample.size();
         at = sample.find('<', at + 1)) {
        const char next = sample[at + 1];
        if (isAsciiAlpha(next) || next == '!' || next == '/')
            return true;
    }
    return false;
}

// ---- The page's attributes, where the parser found them ---------------------------------

struct Attribute {
    std::string name; // lower case
    std::size_t nameStart = 0;
    std::size_t nameEnd = 0;
    std::size_t valueStart = 0; // its quote, for a quoted value
    std::size_t valueEnd = 0;   // after its closing quote; == valueStart for none
    std::string value;          // as the browser reads it
};

struct Tag {
    std::size_t start = 0; // its '<'
    std::string name;      // lower case
    std::vector<Attribute> attributes;
};

// The start tags written in text, with their attributes, in order.
std::vector<Tag> writtenTags(std::string_view text)
{
    std::vector<Tag> tags;
    forEachElement(text, [&](const GumboNode& node, std::size_t) {
        const GumboElement& element = node.v.element;
        if (element.original_tag.length > 0) {
            Tag tag;
            tag.start = element.start_pos.offset;
            GumboStringPiece name = element.original_tag;
            gumbo_tag_from_original_text(&name);
            tag.name.assign(name.data, name.length);
            std::transform(tag.name.begin(), tag.name.end(), tag.name.begin(), asciiLower);
            for (unsigned i = 0; i < element.attributes.length; ++i) {
                const auto* attribute = static_cast<const GumboAttribute*>(element.attributes.data[i]);
                Attribute a;
                a.name = attribute->name;
                a.nameStart = attribute->name_start.offset;
                a.nameEnd = attribute->name_end.offset;
                a.valueStart = attribute->original_value.length ? attribute->value_start.offset : a.nameEnd;
                a.valueEnd = attribute->original_value.length ? attribute->value_end.offset : a.nameEnd;
                a.value = attribute->value;
                tag.attributes.push_back(std::move(a));
            }
            tags.push_back(std::move(tag));
        }
    });
    std::sort(tags.begin(), tags.end(), [](const Tag& a, const Tag& b) { return a.start < b.start; });
    return tags;
}

// ---- Finding the problems --------------------------------------------------------------

const std::vector<SourceTree::Element> noElements;

bool isAttributeNameByte(char c) { return isAsciiAlphanumeric(c) || c == '-' || c == ':' || c == '_'; }

class Finder {
public:
    Finder(std::string_view text, const PageContext& context)
        : text_(text), context_(context), starts_(lineStarts(text)), tidy_(tidyReports(text))
    {}

    // The causes: a quote or a space missing in a tag, that make it read wrongly.
    std::vector<Finding> causes() const;
    // Everything else.
    std::vector<Finding> others() const;

private:
    std::size_t offsetOf(const Report& report) const;
    std::size_t lineOf(std::size_t at) const
    {
        return static_cast<std::size_t>(std::upper_bound(starts_.begin(), starts_.end(), at) - starts_.begin());
    }
    // The tag or text at at, up to the end of its line.
    Span spanAt(std::size_t at) const
    {
        at = std::min(at, text_.size());
        return {at, spanLength(text_, at, lineEnd(text_, at))};
    }
    // The tag's name as written, from the '<' (or "</") at at; fallback when there is none.
    std::string writtenName(std::size_t at, std::string_view fallback) const;
    // The page's tree and its tags with their attributes are read only where
    // a problem needs them: the parser costs as much as Tidy.
    const SourceTree& tree() const
    {
        if (!tree_) {
            tree_.emplace(text_);
            for (std::size_t i = 0; i < tree_->elements().size(); ++i) {
                if (tree_->elements()[i].hasStartTag())
                    byStart_.emplace(tree_->elements()[i].start, i);
            }
        }
        return *tree_;
    }
    const std::vector<Tag>& tags() const
    {
        if (!tags_)
            tags_ = writtenTags(text_);
        return *tags_;
    }
    const SourceTree::Element* elementStartingAt(std::size_t at) const
    {
        tree();
        const auto found = byStart_.find(at);
        return found == byStart_.end() ? nullptr : &tree_->elements()[found->second];
    }
    // Where an end tag for element goes: where it ends, before the white space there.
    std::size_t endTagPlace(const SourceTree::Element& element) const;
    // Back from at over white space, no further than floor.
    std::size_t backOverSpace(std::size_t at, std::size_t floor) const
    {
        while (at > floor && isHtmlSpace(text_[at - 1]))
            --at;
        return at;
    }
    // Where something goes inside the start of <head> (a title, a declaration):
    // after <head>, else after <html>, else after the doctype, else at the start.
    std::size_t headPlace(bool& newLineAfter) const;
    void fromTidy(const Report& report, std::vector<Finding>& found, std::multiset<std::string>& repaired) const;
    void endTagProblem(Finding& f, std::string_view name, std::size_t at, std::multiset<std::string>& repaired,
                       bool replaced) const;
    void nested(Finding& f, std::string_view name, std::size_t inner) const;
    bool nestedAfter(Finding& f, std::string_view name, std::size_t outer) const;
    void fromTree(std::vector<Finding>& found) const;
    void tagCauses(std::string_view source, const Tag& tag, std::size_t shift, std::vector<Finding>& found) const;
    void diskPaths(std::vector<Finding>& found) const;

    std::string_view text_;
    const PageContext& context_;
    std::vector<std::size_t> starts_;
    TidyFindings tidy_;
    mutable std::optional<SourceTree> tree_;
    mutable std::optional<std::vector<Tag>> tags_;
    mutable std::map<std::size_t, std::size_t> byStart_; // elements with a start tag, by where it starts
};

std::size_t Finder::offsetOf(const Report& report) const
{
    const std::size_t line = std::clamp<std::size_t>(report.line, 1, starts_.size());
    const std::size_t start = starts_[line - 1];
    const std::size_t end = lineEnd(text_, start);
    std::size_t at = columnOffset(text_, start, end, std::max<std::size_t>(report.column, 1));
    // Where Tidy points at white space or past the end of a line: the next
    // character on that line, else the last one before it, else the first one
    // in the page.
    while (at < end && isHtmlSpace(text_[at]))
        ++at;
    if (at == end) {
        const std::size_t before = backOverSpace(at, 0);
        if (before > 0) {
            at = characterBefore(text_, before);
        } else {
            while (at < text_.size() && isHtmlSpace(text_[at]))
                ++at;
        }
    }
    return std::min(at, text_.size());
}

std::string Finder::writtenName(std::size_t at, std::string_view fallback) const
{
    if (at < text_.size() && text_[at] == '<') {
        std::size_t from = at + 1;
        if (from < text_.size() && text_[from] == '/')
            ++from;
        std::size_t to = from;
        while (to < text_.size() && !isNameEnd(text_[to]) && text_[to] != '<')
            ++to;
        if (to > from)
            return std::string(text_.substr(from, to - from));
    }
    return std::string(fallback);
}

std::size_t Finder::endTagPlace(const SourceTree::Element& element) const
{
    std::size_t end = std::min(element.end, text_.size());
    if (!element.endImplied && element.endTagStart > element.start)
        end = element.endTagStart;
    // The parser keeps an element open past </body> and </html> to the page's
    // end; it belongs before the first end tag written around it.
    const std::vector<SourceTree::Element>& all = tree().elements();
    for (std::size_t up = element.parent; up != SourceTree::kNone; up = all[up].parent) {
        if (!all[up].endImplied && all[up].endTagStart > element.start && all[up].endTagStart < end)
            end = all[up].endTagStart;
    }
    return backOverSpace(end, element.startTagEnd);
}

std::size_t Finder::headPlace(bool& newLineAfter) const
{
    newLineAfter = false;
    for (const std::string_view name : {"head", "html"}) {
        for (const SourceTree::Element& element : tree().elements()) {
            if (element.name == name && element.hasStartTag())
                return element.startTagEnd;
        }
    }
    std::size_t at = 0;
    while (at < text_.size() && isHtmlSpace(text_[at]))
        ++at;
    if (startsWithIgnoringCase(text_.substr(at), "<!doctype")) {
        const std::size_t end = text_.find('>', at);
        if (end != std::string_view::npos)
            return end + 1;
    }
    newLineAfter = true;
    return 0;
}

// The stray end tag named name that Tidy reports at at, as the tag the learner
// wrote wrong (see strayEndTag); replaced says Tidy closed the element at at
// with it, so that element's own end tag, reported next, was right.
void Finder::endTagProblem(Finding& f, std::string_view name, std::size_t at, std::multiset<std::string>& repaired,
                           bool replaced) const
{
    f.kind = ProblemKind::NoStartTag;
    std::optional<std::size_t> tag = strayEndTag(text_, name, at);
    if (replaced) {
        repaired.insert(startTagName(text_, at));
        if (!tag) {
            // An end tag whose start tag is open, closing the element at at.
            if (const std::optional<std::size_t> end = firstEndTag(text_, name, at)) {
                f.kind = ProblemKind::NotMatching;
                f.first = writtenName(*end, name);
                f.second = writtenName(at, startTagName(text_, at));
                f.otherLine = lineOf(at);
                f.at = spanAt(*end);
                f.other = spanAt(at);
                f.where = backOverSpace(*end, at);
                return;
            }
        }
    }
    if (!tag && !replaced) {
        if (const auto it = repaired.find(std::string(name)); it != repaired.end()) {
            repaired.erase(it);
            f.at.length = 0; // nothing to report
            f.where = kNowhere;
            f.first.clear();
            return;
        }
    }
    const std::size_t place = tag ? *tag : at;
    f.first = writtenName(place, name);
    f.at = spanAt(place);
    f.where = place;
    f.whereTo = place + f.at.length;
}

// <name> opened at inner, inside an open one of its kind.
void Finder::nested(Finding& f, std::string_view name, std::size_t inner) const
{
    const SourceTree::Element* outer = nullptr;
    for (const SourceTree::Element& element : tree().elements()) {
        // Where the parser refuses the inner one (a <form>), the outer one may end before it.
        if (element.name == name && element.hasStartTag() && element.start < inner &&
            (!outer || element.start > outer->start))
            outer = &element;
    }
    f.first = writtenName(inner, name);
    f.at = spanAt(inner);
    if (!outer) {
        f.kind = ProblemKind::NestedEmphasis;
        return;
    }
    f.kind = ProblemKind::NestedInItself;
    f.otherLine = lineOf(outer->start);
    f.other = spanAt(outer->start);
    f.where = backOverSpace(inner, outer->startTagEnd);
}

// <name> opened inside the open one at outer: the next of its kind after it.
bool Finder::nestedAfter(Finding& f, std::string_view name, std::size_t outer) const
{
    const SourceTree::Element* inner = nullptr;
    for (const SourceTree::Element& element : tree().elements()) {
        if (element.name == name && element.hasStartTag() && element.start > outer &&
            (!inner || element.start < inner->start))
            inner = &element;
    }
    if (!inner)
        return false;
    nested(f, name, inner->start);
    return true;
}

// The elements a start tag of their own kind closes or is refused in.
bool closesItsKind(std::string_view name) { return name == "a" || name == "form" || name == "button"; }

std::string unbracketed(std::string_view name)
{
    while (!name.empty() && (name.front() == '<' || name.front() == '/'))
        name.remove_prefix(1);
    while (!name.empty() && name.back() == '>')
        name.remove_suffix(1);
    return std::string(name);
}

void Finder::fromTidy(const Report& report, std::vector<Finding>& found, std::multiset<std::string>& repaired) const
{
    const std::string_view key = report.key;
    const auto argument = [&report](std::size_t i) {
        return i < report.arguments.size() ? report.arguments[i] : std::string();
    };
    const std::size_t at = offsetOf(report);
    Finding f;
    f.severity = report.severity;
    f.at = spanAt(at);
    if (key == "MISSING_ENDTAG_FOR" || key == "MISSING_ENDTAG_BEFORE") {
        const std::string name = argument(0);
        const std::string before = argument(1);
        if (before.starts_with("</")) {
            // "missing </span> before </div>": the end tag closes another element still open.
            const std::string closing = asciiLowered(unbracketed(before));
            const SourceTree::Element* element = elementStartingAt(at);
            std::optional<std::size_t> end;
            if (element && element->endImplied && tagNameAt(text_, std::min(element->end, text_.size()) + 2, closing))
                end = element->end;
            if (!end)
                end = firstEndTag(text_, closing, at);
            if (!end)
                return;
            f.kind = ProblemKind::NotMatching;
            f.first = writtenName(*end, closing);
            f.second = writtenName(at, name);
            f.otherLine = lineOf(at);
            f.at = spanAt(*end);
            f.other = spanAt(at);
            f.where = backOverSpace(*end, at);
        } else if (!before.empty() && asciiLowered(unbracketed(before)) == name && closesItsKind(name)) {
            // "missing </a> before <a>", reported at the outer one.
            if (!nestedAfter(f, name, at))
                return;
        } else {
            // Tidy reports the inline elements it opened again itself, after a
            // mistake reported already, at whatever follows.
            if (startTagName(text_, at) != name)
                return;
            f.kind = ProblemKind::NeverClosed;
            f.first = writtenName(at, name);
            if (const SourceTree::Element* element = elementStartingAt(at); element && element->name == name)
                f.where = endTagPlace(*element);
        }
    } else if (key == "NON_MATCHING_ENDTAG") {
        endTagProblem(f, asciiLowered(argument(0)), at, repaired, true);
    } else if (key == "MISSING_STARTTAG") {
        f.kind = ProblemKind::StartTagMissing;
        f.first = asciiLowered(unbracketed(argument(0)));
        f.where = at;
    } else if (key == "DISCARDING_UNEXPECTED" || key == "UNEXPECTED_ENDTAG" || key == "UNEXPECTED_ENDTAG_IN" ||
               key == "UNEXPECTED_ENDTAG_ERR") {
        const std::string tag = argument(0);
        const std::string name = asciiLowered(unbracketed(tag));
        if (key == "DISCARDING_UNEXPECTED" && !tag.starts_with("<")) {
            // Text Tidy drops ("plain text"), named by Tidy in English.
            f.kind = ProblemKind::TextNotAllowedIn;
            const std::optional<std::size_t> around = tree().elementAt(at);
            f.second = around ? tree().elements()[*around].name : "body";
        } else if (key == "DISCARDING_UNEXPECTED" && !tag.starts_with("</")) {
            // A start tag Tidy drops: an unknown element's (reported as
            // such), a second <html>, <head> or <body>, or one out of place.
            if (name == "html" || name == "head" || name == "body") {
                f.kind = ProblemKind::TooMany;
                f.first = writtenName(at, name);
            } else {
                f.kind = ProblemKind::NotAllowedIn;
                f.first = writtenName(at, name);
                const std::optional<std::size_t> around = tree().elementAt(at);
                f.second = around ? tree().elements()[*around].name : "body";
            }
        } else {
            endTagProblem(f, name, at, repaired, false);
            if (f.first.empty())
                return;
        }
    } else if (key == "INSERTING_TAG") {
        f.kind = ProblemKind::NoStartTag;
        f.first = writtenName(at, argument(0));
        f.where = at;
        f.whereTo = at + f.at.length;
    } else if (key == "TAG_NOT_ALLOWED_IN") {
        const std::string what = argument(0);
        const std::string parent = asciiLowered(unbracketed(argument(1)));
        const bool isText = !what.starts_with("<");
        f.kind = isText ? (parent == "head" ? ProblemKind::TextInHead : ProblemKind::TextNotAllowedIn)
                        : (parent == "head" ? ProblemKind::NotInHead : ProblemKind::NotAllowedIn);
        if (!isText)
            f.first = writtenName(at, unbracketed(what));
        f.second = parent;
    } else if (key == "CANT_BE_NESTED" || key == "ILLEGAL_NESTING") {
        nested(f, asciiLowered(unbracketed(argument(0))), at);
    } else if (key == "NESTED_EMPHASIS") {
        f.kind = ProblemKind::NestedEmphasis;
        f.first = writtenName(at, unbracketed(argument(0)));
    } else if (key == "COERCE_TO_ENDTAG") {
        const std::string name = asciiLowered(argument(0));
        if (closesItsKind(name)) {
            // Reported at the outer one; Tidy took the inner start tag for its
            // end tag, and drops the end tag that then seems one too many.
            repaired.insert(name);
            if (!nestedAfter(f, name, at))
                return;
        } else {
            f.kind = ProblemKind::MeantAsEndTag;
            f.first = writtenName(at, name);
            f.where = at;
            f.whereTo = at + f.at.length;
        }
    } else if (key == "TOO_MANY_ELEMENTS" || key == "TOO_MANY_ELEMENTS_IN") {
        f.kind = ProblemKind::TooMany;
        f.first = writtenName(at, unbracketed(argument(0)));
    } else if (key == "UNEXPECTED_END_OF_FILE") {
        f.kind = ProblemKind::EndOfPageInside;
        f.first = unbracketed(argument(0));
    } else if (key == "UNEXPECTED_END_OF_FILE_ATTR" || key == "SUSPECTED_MISSING_QUOTE" || key == "MISSING_QUOTEMARK") {
        // A missing quote the tree did not show (see causes()).
        f.kind = ProblemKind::QuoteNotClosed;
        f.first = "atributot";
    } else if (key == "UNEXPECTED_GT") {
        f.kind = ProblemKind::NoGreaterThan;
        f.first = writtenName(at, unbracketed(argument(0)));
    } else if (key == "UNKNOWN_ELEMENT" || key == "UNKNOWN_ELEMENT_LOOKS_CUSTOM") {
        f.kind = ProblemKind::UnknownElement;
        f.first = writtenName(at, unbracketed(argument(0)));
    } else if (key == "PROPRIETARY_ATTRIBUTE") {
        f.kind = ProblemKind::UnknownAttribute;
        f.first = argument(1);
        f.second = writtenName(at, unbracketed(argument(0)));
    } else if (key == "REPEATED_ATTRIBUTE") {
        f.kind = ProblemKind::RepeatedAttribute;
        f.first = argument(2);
    } else if (key == "ANCHOR_NOT_UNIQUE") {
        f.kind = ProblemKind::DuplicateId;
        f.first = argument(1);
    } else if (key == "UNKNOWN_ENTITY" || key == "UNESCAPED_AMPERSAND") {
        const std::string name = argument(0);
        const std::size_t after = at + name.size();
        if (name.size() > 1 && after < text_.size() && text_[after] == ';') {
            f.kind = ProblemKind::UnknownEntity;
            f.first = name + ";";
        } else {
            f.kind = ProblemKind::BareAmpersand;
            if (at < text_.size() && text_[at] == '&') {
                f.where = at;
                f.whereTo = at + 1;
            }
        }
    } else if (key == "MISSING_SEMICOLON" || key == "MISSING_SEMICOLON_NCR") {
        f.kind = ProblemKind::NoSemicolon;
        f.first = argument(0);
        if (text_.substr(at).starts_with(f.first))
            f.where = at + f.first.size();
    } else if (key == "INVALID_NCR") {
        f.kind = ProblemKind::BadCode;
        f.first = argument(0);
    } else if (key == "MISSING_ATTRIBUTE") {
        const std::string name = unbracketed(argument(0));
        const std::string attribute = argument(1);
        if (attribute == "alt") {
            f.kind = ProblemKind::NoAlt;
            // Before the tag's '>' or "/>": on its line, or where the tree ends it.
            std::size_t end = f.at.offset + f.at.length;
            if (f.at.length < 2 || text_[end - 1] != '>') {
                const SourceTree::Element* element = elementStartingAt(at);
                end = element ? element->startTagEnd : 0;
            }
            if (end > at + 1) {
                --end;
                if (text_[end - 1] == '/')
                    --end;
                f.where = backOverSpace(end, at + 1);
            }
        } else {
            f.kind = ProblemKind::NoAttribute;
            f.first = writtenName(at, name);
            f.second = attribute;
        }
    } else if (key == "MISSING_DOCTYPE") {
        f.kind = ProblemKind::NoDoctype;
        f.where = text_.starts_with("\xEF\xBB\xBF") ? 3 : 0;
    } else if (key == "MALFORMED_DOCTYPE") {
        f.kind = ProblemKind::BadDoctype;
    } else if (key == "DOCTYPE_AFTER_TAGS") {
        f.kind = ProblemKind::DoctypeNotFirst;
    } else if (key == "MISSING_TITLE_ELEMENT") {
        f.kind = ProblemKind::NoTitle;
        bool newLineAfter = false;
        f.where = headPlace(newLineAfter);
        f.fixText = newLineAfter ? "<title></title>\r\n" : "\r\n<title></title>";
    } else {
        return;
    }
    found.push_back(std::move(f));
}

// Whether text holds what, in any letter case.
bool holds(std::string_view text, std::string_view what)
{
    const auto found = std::search(text.begin(), text.end(), what.begin(), what.end(),
                                   [](char a, char b) { return asciiLower(a) == asciiLower(b); });
    return found != text.end();
}

void Finder::fromTree(std::vector<Finding>& found) const
{
    const bool endBr = holds(text_, "</br");
    const bool selfClosing = text_.find("/>") != std::string_view::npos;
    for (const SourceTree::Element& element : endBr || selfClosing ? tree().elements() : noElements) {
        // The parser reads </br> as <br>, with no start tag of its own.
        if (element.name == "br" && element.start < text_.size() && text_.substr(element.start, 2) == "</") {
            Finding f;
            f.kind = ProblemKind::EndBr;
            f.at = spanAt(element.start);
            f.where = element.start;
            f.whereTo = element.start + f.at.length;
            found.push_back(std::move(f));
            continue;
        }
        if (!element.hasStartTag())
            continue;
        const std::size_t tagEnd = element.startTagEnd;
        if (tagEnd >= element.start + 3 && text_.substr(tagEnd - 2, 2) == "/>" && !isVoidElement(element.name)) {
            // Foreign elements (in <svg>, <math>) may close themselves.
            bool foreign = false;
            for (std::size_t up = element.parent; up != SourceTree::kNone; up = tree().elements()[up].parent)
                foreign = foreign || tree().elements()[up].name == "svg" || tree().elements()[up].name == "math";
            if (foreign || element.name == "svg" || element.name == "math")
                continue;
            Finding f;
            f.kind = ProblemKind::SelfClosing;
            f.first = writtenName(element.start, element.name);
            f.at = spanAt(element.start);
            f.where = backOverSpace(tagEnd - 2, element.start + 1);
            f.whereTo = tagEnd;
            found.push_back(std::move(f));
        }
    }
    // Tidy's <html>, when the page has written it.
    if (tidy_.htmlWithoutLang) {
        Report html;
        html.line = tidy_.htmlWithoutLang->first;
        html.column = tidy_.htmlWithoutLang->second;
        const std::size_t at = offsetOf(html);
        if (startsWithIgnoringCase(text_.substr(at), "<html") && at + 5 <= text_.size() &&
            (at + 5 == text_.size() || isNameEnd(text_[at + 5]))) {
            Finding f;
            f.kind = ProblemKind::NoLang;
            f.at = spanAt(at);
            f.where = at + 5; // after "<html"
            found.push_back(std::move(f));
        }
    }
    if (context_.windows1252) {
        const std::vector<CharacterCode> codes = characterCodes(text_);
        if (!codes.empty()) {
            Finding f;
            f.kind = ProblemKind::CharacterCodes;
            f.at = {codes.front().offset, codes.front().length};
            bool newLineAfter = false;
            f.where = headPlace(newLineAfter);
            f.fixText = newLineAfter ? "<meta charset=\"utf-8\">\r\n" : "\r\n<meta charset=\"utf-8\">";
            found.push_back(std::move(f));
        }
    }
    diskPaths(found);
}

// The file on this computer's disk that an address names, or "" when it
// names none: a path from the root, from the home folder ("~"), a "file:"
// address or one with a drive letter.
std::string diskFile(std::string_view address, const PageContext& context)
{
    std::string path;
    if (address.starts_with("//")) {
        return {}; // an address on another server
    } else if (address.starts_with("/")) {
        path = address;
    } else if (address.starts_with("~/") && !context.home.empty()) {
        path = context.home + std::string(address.substr(1));
    } else if (startsWithIgnoringCase(address, "file:")) {
        std::string_view rest = address.substr(5);
        if (rest.starts_with("//")) {
            rest.remove_prefix(2);
            if (startsWithIgnoringCase(rest, "localhost"))
                rest.remove_prefix(9);
        }
        for (std::size_t i = 0; i < rest.size(); ++i) {
            int value = 0;
            if (rest[i] == '%' && i + 2 < rest.size() &&
                std::from_chars(rest.data() + i + 1, rest.data() + i + 3, value, 16).ptr == rest.data() + i + 3) {
                path += static_cast<char>(value);
                i += 2;
            } else {
                path += rest[i];
            }
        }
    } else if (address.size() > 2 && isAsciiAlpha(address[0]) && address[1] == ':' &&
               (address[2] == '\\' || address[2] == '/')) {
        path = address;
    } else {
        return {};
    }
    std::error_code error;
    const std::size_t query = path.find_first_of("?#");
    if (query != std::string::npos)
        path.erase(query);
    return std::filesystem::is_regular_file(path, error) ? path : std::string();
}

// Whether text has a src or href whose value begins as an address on the disk does.
bool mayNameDiskFiles(std::string_view text)
{
    for (const std::string_view name : {"src", "href"}) {
        const auto same = [](char a, char b) { return asciiLower(a) == asciiLower(b); };
        for (auto it = std::search(text.begin(), text.end(), name.begin(), name.end(), same); it != text.end();
             it = std::search(it + 1, text.end(), name.begin(), name.end(), same)) {
            std::size_t at = static_cast<std::size_t>(it - text.begin()) + name.size();
            while (at < text.size() && isHtmlSpace(text[at]))
                ++at;
            if (at >= text.size() || text[at] != '=')
                continue;
            ++at;
            while (at < text.size() && isHtmlSpace(text[at]))
                ++at;
            if (at < text.size() && (text[at] == '"' || text[at] == '\''))
                ++at;
            const std::string_view value = text.substr(at, 8);
            if ((value.starts_with('/') && !value.starts_with("//")) || value.starts_with('~') ||
                startsWithIgnoringCase(value, "file:") ||
                (value.size() > 1 && isAsciiAlpha(value[0]) && value[1] == ':'))
                return true;
        }
    }
    return false;
}

void Finder::diskPaths(std::vector<Finding>& found) const
{
    if (!mayNameDiskFiles(text_))
        return;
    for (const Tag& tag : tags()) {
        for (const Attribute& attribute : tag.attributes) {
            if (attribute.name != "src" && attribute.name != "href")
                continue;
            const std::string file = diskFile(attribute.value, context_);
            if (file.empty())
                continue;
            // The value as written, without its quotes.
            std::size_t from = attribute.valueStart;
            std::size_t to = attribute.valueEnd;
            if (to > from + 1 && (text_[from] == '"' || text_[from] == '\'') && text_[to - 1] == text_[from]) {
                ++from;
                --to;
            }
            Finding f;
            f.kind = ProblemKind::DiskPath;
            f.first = std::string(text_.substr(from, to - from));
            f.at = {from, std::min(to, lineEnd(text_, from)) - from};
            f.where = from;
            f.whereTo = to;
            const std::string folder =
                context_.folder.ends_with('/') ? context_.folder : context_.folder + std::string("/");
            if (!context_.folder.empty() && file.starts_with(folder) && file.size() > folder.size())
                f.fixText = file.substr(folder.size());
            found.push_back(std::move(f));
        }
    }
}

// The causes in one tag of source, whose bytes lie shift bytes on in the page.
void Finder::tagCauses(std::string_view source, const Tag& tag, std::size_t shift, std::vector<Finding>& found) const
{
    for (std::size_t i = 0; i < tag.attributes.size(); ++i) {
        const Attribute& a = tag.attributes[i];
        const bool quoted = a.valueEnd > a.valueStart + 1 && a.valueEnd <= source.size() &&
                            (source[a.valueStart] == '"' || source[a.valueStart] == '\'');
        if (!quoted)
            continue;
        const char quote = source[a.valueStart];
        const std::string_view value = source.substr(a.valueStart + 1, a.valueEnd - a.valueStart - 2);
        const Attribute* next = i + 1 < tag.attributes.size() ? &tag.attributes[i + 1] : nullptr;
        // The quote should have closed before the tag's '>': the value runs
        // on over it into text, tags or lines.
        std::optional<std::size_t> close;
        if (const std::size_t gt = value.find('>');
            gt != std::string_view::npos && value.find_first_of("<\r\n", gt) != std::string_view::npos) {
            close = a.valueStart + 1 + gt;
        } else if (next && next->name.find_first_of("\"'") != std::string::npos && value.ends_with('=')) {
            // <a href="x title="y">: the next attribute's quote closed this
            // value, and the rest of it became a name.
            std::size_t nameStart = value.size() - 1;
            while (nameStart > 0 && isAttributeNameByte(value[nameStart - 1]))
                --nameStart;
            if (nameStart > 0 && nameStart < value.size() - 1 && isHtmlSpace(value[nameStart - 1]))
                close = a.valueStart + 1 + nameStart - 1;
        }
        if (close && *close + shift <= text_.size()) {
            Finding f;
            f.kind = ProblemKind::QuoteNotClosed;
            f.severity = Severity::Error;
            f.first = std::string(source.substr(a.nameStart, a.nameEnd - a.nameStart));
            const std::size_t nameStart = a.nameStart + shift;
            const std::size_t at = backOverSpace(*close + shift, a.valueStart + shift + 1);
            f.at = {nameStart, std::min(at, lineEnd(text_, nameStart)) - nameStart};
            f.where = at;
            f.fixText = std::string(1, quote);
            found.push_back(std::move(f));
            return; // what follows in this tag was read wrongly
        }
        if (next && next->nameStart == a.valueEnd) {
            Finding f;
            f.kind = ProblemKind::NoSpace;
            f.severity = Severity::Error;
            const std::size_t quoteAt = a.valueEnd - 1 + shift;
            f.at = {quoteAt, std::min(next->nameEnd + shift, lineEnd(text_, quoteAt)) - quoteAt};
            f.where = next->nameStart + shift;
            found.push_back(std::move(f));
        }
    }
}

std::vector<Finding> Finder::causes() const
{
    std::vector<Finding> found;
    // A quote Tidy finds open, or one closing a value with a letter after it.
    const bool quoteReported = std::any_of(tidy_.reports.begin(), tidy_.reports.end(),
                                           [](const Report& report) { return report.key == "MISSING_QUOTEMARK"; });
    bool quoteBeforeName = false;
    for (std::size_t at = text_.find_first_of("\"'", 1); at != std::string_view::npos && at + 1 < text_.size();
         at = text_.find_first_of("\"'", at + 1)) {
        const char before = text_[at - 1];
        if (isAsciiAlpha(text_[at + 1]) && !isHtmlSpace(before) && before != '=') {
            quoteBeforeName = true;
            break;
        }
    }
    if (quoteReported || quoteBeforeName) {
        for (const Tag& tag : tags())
            tagCauses(text_, tag, 0, found);
    }
    const bool quoteAtEnd = std::any_of(tidy_.reports.begin(), tidy_.reports.end(), [](const Report& report) {
        return report.key == "UNEXPECTED_END_OF_FILE_ATTR" || report.key == "SUSPECTED_MISSING_QUOTE";
    });
    if (!quoteAtEnd)
        return found;
    // A quote left open to the page's end: the parser drops that last tag
    // whole. It starts at the first '<' past all the parser kept; read with
    // the quote and '>' it lacks, it shows which attribute runs on.
    std::size_t kept = 0;
    for (const SourceTree::Element& element : tree().elements()) {
        kept = std::max(kept, element.startTagEnd);
        if (!element.endImplied && element.end > element.endTagStart)
            kept = std::max(kept, element.end);
        for (const SourceTree::Element::Text& piece : element.texts)
            kept = std::max(kept, piece.start + piece.original.size());
    }
    const std::size_t tagStart = text_.find('<', std::min(kept, text_.size()));
    if (tagStart == std::string_view::npos)
        return found;
    for (const char* ending : {"\">", "'>"}) {
        const std::string tail = std::string(text_.substr(tagStart)) + ending;
        const std::vector<Tag> tags = writtenTags(tail);
        const auto first = std::find_if(tags.begin(), tags.end(), [](const Tag& tag) { return tag.start == 0; });
        const std::size_t before = found.size();
        if (first != tags.end())
            tagCauses(tail, *first, tagStart, found);
        if (found.size() > before)
            break;
    }
    return found;
}

std::vector<Finding> Finder::others() const
{
    std::vector<Finding> found;
    std::multiset<std::string> repaired;
    for (const Report& report : tidy_.reports)
        fromTidy(report, found, repaired);
    fromTree(found);

    // An unknown element's end tag, which Tidy drops as unexpected, is its other end.
    for (Finding& unknown : found) {
        if (unknown.kind != ProblemKind::UnknownElement || unknown.other)
            continue;
        const auto end = std::find_if(found.begin(), found.end(), [&](const Finding& f) {
            return f.kind == ProblemKind::NoStartTag && f.at.offset > unknown.at.offset &&
                   asciiLowered(f.first) == asciiLowered(unknown.first);
        });
        if (end != found.end()) {
            unknown.other = end->at;
            end->kind = ProblemKind::UnknownElement; // taken; dropped below
            end->first.clear();
        }
    }
    std::erase_if(found, [&](const Finding& f) {
        if (f.kind == ProblemKind::UnknownElement && f.first.empty())
            return true;
        // The outer of two nested ones is the one not closed: said once.
        if (f.kind == ProblemKind::NeverClosed)
            return std::any_of(found.begin(), found.end(), [&](const Finding& g) {
                return g.kind == ProblemKind::NestedInItself && g.other && g.other->offset == f.at.offset;
            });
        // Tidy's drop of an unknown element's start tag is the same problem.
        if (f.kind == ProblemKind::NotAllowedIn)
            return std::any_of(found.begin(), found.end(), [&](const Finding& g) {
                return g.kind == ProblemKind::UnknownElement && g.at.offset == f.at.offset;
            });
        return false;
    });

    // Body content before </head>: the parser ended the head there, and the
    // </head> and <body> that follow are dropped. The content is the mistake.
    const auto headEnd = std::find_if(found.begin(), found.end(), [](const Finding& f) {
        return f.kind == ProblemKind::NoStartTag && asciiLowered(f.first) == "head";
    });
    if (headEnd != found.end()) {
        const std::size_t before = headEnd->at.offset;
        std::optional<Finding> inHead;
        for (const SourceTree::Element& element : tree().elements()) {
            if (element.name == "body" || element.name == "html" || element.name == "head" || element.start >= before)
                continue;
            bool inBody = false;
            for (std::size_t up = element.parent; up != SourceTree::kNone; up = tree().elements()[up].parent)
                inBody = inBody || tree().elements()[up].name == "body";
            if (!inBody && element.parent != SourceTree::kNone)
                continue;
            Finding f;
            if (element.hasStartTag()) {
                f.kind = ProblemKind::NotInHead;
                f.first = writtenName(element.start, element.name);
                f.at = spanAt(element.start);
            } else {
                continue;
            }
            if (!inHead || f.at.offset < inHead->at.offset)
                inHead = std::move(f);
        }
        const bool reported = std::any_of(found.begin(), found.end(), [](const Finding& f) {
            return f.kind == ProblemKind::NotInHead || f.kind == ProblemKind::TextInHead;
        });
        if (inHead || reported) {
            std::erase_if(found, [](const Finding& f) {
                return (f.kind == ProblemKind::NoStartTag && asciiLowered(f.first) == "head") ||
                       (f.kind == ProblemKind::TooMany && asciiLowered(f.first) == "body");
            });
            if (inHead && !reported)
                found.push_back(std::move(*inHead));
        }
    }
    return found;
}

// ---- Cause first -----------------------------------------------------------------------

// The text with each cause's fix made, and where each went, in order.
struct Mended {
    std::string text;
    std::vector<std::pair<std::size_t, std::size_t>> insertions; // at (in the original), bytes
};

Mended mend(std::string_view text, std::vector<Finding> causes)
{
    std::sort(causes.begin(), causes.end(), [](const Finding& a, const Finding& b) { return a.where < b.where; });
    Mended mended;
    std::size_t from = 0;
    for (const Finding& cause : causes) {
        const std::string inserted = cause.kind == ProblemKind::NoSpace ? " " : cause.fixText;
        if (cause.where < from || cause.where > text.size())
            continue;
        mended.text.append(text.substr(from, cause.where - from));
        mended.text += inserted;
        mended.insertions.emplace_back(cause.where, inserted.size());
        from = cause.where;
    }
    mended.text.append(text.substr(from));
    return mended;
}

// A place in the mended text, back in the original.
std::size_t unmend(const Mended& mended, std::size_t at)
{
    std::size_t shift = 0;
    for (const auto& [where, bytes] : mended.insertions) {
        const std::size_t inMended = where + shift;
        if (at < inMended)
            break;
        if (at < inMended + bytes)
            return where;
        shift += bytes;
    }
    return at - shift;
}

std::vector<Finding> findings(std::string_view text, const PageContext& context)
{
    const Finder finder(text, context);
    std::vector<Finding> causes = finder.causes();
    if (causes.empty())
        return finder.others();
    // What follows from the causes goes away when they are mended: the rest
    // is what the mended page still has, placed back in this one.
    const Mended mended = mend(text, causes);
    const Finder after(mended.text, context);
    std::vector<Finding> found = after.others();
    for (Finding& f : found) {
        const auto back = [&](Span& span) {
            const std::size_t end = unmend(mended, span.offset + span.length);
            span.offset = unmend(mended, span.offset);
            span.length = std::max(end, span.offset) - span.offset;
        };
        back(f.at);
        if (f.other)
            back(*f.other);
        // Its fixes were made for the mended text; they would not fit this one.
        f.where = f.whereTo = kNowhere;
    }
    std::move(causes.begin(), causes.end(), std::back_inserter(found));
    return found;
}

} // namespace

bool checksFileName(std::string_view fileName)
{
    static constexpr std::string_view kNotHtml[] = {".css", ".js", ".json", ".txt", ".md"};
    std::string name(fileName.substr(fileName.find_last_of('/') + 1));
    std::transform(name.begin(), name.end(), name.begin(), asciiLower);
    return std::none_of(std::begin(kNotHtml), std::end(kNotHtml),
                        [&name](std::string_view extension) { return name.ends_with(extension); });
}

std::vector<Problem> checkPage(std::string_view text, const PageContext& context)
{
    if (text.size() > kCheckLimit || std::all_of(text.begin(), text.end(), isHtmlSpace) || !looksLikeMarkup(text))
        return {};
    const std::vector<std::size_t> starts = lineStarts(text);
    const auto lineOf = [&starts](std::size_t at) {
        return static_cast<std::size_t>(std::upper_bound(starts.begin(), starts.end(), at) - starts.begin());
    };
    // A mark covers whole characters of one line, at least one.
    const auto onItsLine = [&](Span span) {
        span.offset = std::min(span.offset, text.size());
        const std::size_t end = lineEnd(text, span.offset);
        std::size_t stop = std::min(span.offset + span.length, end);
        while (stop < end && (static_cast<unsigned char>(text[stop]) & 0xC0) == 0x80)
            ++stop;
        if (stop == span.offset && span.offset < text.size())
            stop = span.offset + (span.offset < end ? characterBytes(text, span.offset) : 0);
        span.length = stop - span.offset;
        return span;
    };
    std::vector<Problem> problems;
    for (Finding& f : findings(text, context)) {
        const ProblemRule& rule = problemRule(f.kind);
        Problem problem;
        problem.kind = f.kind;
        problem.severity = f.severity;
        if (rule.severity == Severity::Error)
            problem.severity = Severity::Error;
        const Span at = onItsLine(f.at);
        problem.offset = at.offset;
        problem.length = at.length;
        problem.line = lineOf(at.offset);
        problem.column = charactersBetween(text, starts[problem.line - 1], at.offset) + 1;
        const bool pair = rule.ends == Ends::EndTagAndStartTag || rule.ends == Ends::TwoStartTags ||
                          rule.ends == Ends::StartAndEndTag;
        if (pair && f.other && f.other->offset != at.offset)
            problem.other = onItsLine(*f.other);
        problem.message = problemMessage(f);
        problem.fixes = rule.fixes(text, f);
        problems.push_back(std::move(problem));
    }
    std::stable_sort(problems.begin(), problems.end(),
                     [](const Problem& a, const Problem& b) { return a.offset < b.offset; });
    // Tidy sometimes says the same thing twice about one place.
    const auto same = [](const Problem& a, const Problem& b) { return a.offset == b.offset && a.message == b.message; };
    problems.erase(std::unique(problems.begin(), problems.end(), same), problems.end());
    return problems;
}

Fixed applyFix(std::string_view text, const Fix& fix)
{
    Fixed fixed;
    std::size_t from = 0;
    for (const Edit& edit : fix.edits) {
        const std::size_t at = std::clamp(edit.from, from, text.size());
        fixed.text.append(text.substr(from, at - from));
        fixed.text += edit.text;
        fixed.caret = fixed.text.size();
        from = std::clamp(edit.to, at, text.size());
    }
    fixed.text.append(text.substr(from));
    if (fix.caret)
        fixed.caret = std::min(*fix.caret, fixed.text.size());
    return fixed;
}

} // namespace quorvel
