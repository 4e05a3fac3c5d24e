/*
 * Builds the HTML lines that the tag buttons and menu items append to a page. Fixed lines come
 * from a table searched by control name. Prompted lines start in a second table whose rows hold a
 * function: it asks through TagPrompts, passes the answers to a composer and hands the result to
 * the editing area. Composers touch neither prompts nor page, and nearly all cut each answer and
 * then the finished line to kTagLimit characters. The BODY tag takes its values from a filled-in
 * struct instead and picks its attribute list by the first empty one.
 */
#include "core/tags.h"

#include "core/document.h"
#include "core/encoding.h"

#include <array>
#include <initializer_list>
#include <stdexcept>

namespace quorvel {
namespace {

// Joins the pieces, each answer already cut, and cuts the result.
std::string join(std::initializer_list<std::string_view> pieces)
{
    // The limit covers markup and answers together. With `<hr width=` taking ten characters, a
    // 255-character width keeps its first 245.
    std::string out;
    for (std::string_view piece : pieces)
        out += piece;
    // The cut makes a new string, so the result does not depend on out, which ends with this call.
    return cutToTagLimit(out);
}

std::string_view cut(std::string_view answer) { return firstCharacters(answer, kTagLimit); }

// The row of a command table that belongs to control, or nullptr.
template <typename Row>
const Row* findByControl(std::span<const Row> rows, std::string_view control)
{
    // The match is exact and case-sensitive: "button13" is found, "Button13" is not. Were two rows
    // to share a control, the first would win.
    for (const Row& row : rows) {
        if (row.control == control)
            return &row;
    }
    return nullptr;
}

} // namespace

std::string cutToTagLimit(std::string_view text) { return std::string(cut(text)); }

// ---- Fixed tags ----------------------------------------------------------------

namespace {

// The control is the key because texts repeat: `</UL>` stands in the rows of both UL2 and OL2. The
// size must follow the number of rows: too small does not compile, too large leaves rows with an
// empty control and text.
constexpr std::array<FixedTag, 38> kFixedTags = {{
    {"Button1", "<HTML>", "<html>"},
    {"Button6", "<HEAD>", "<head>"},
    {"HEAD1", "Kraj na BODY", "</body>"},
    {"N17", "Kraj na HTML", "</html>"},
    {"HEAD2", "Kraj na HEAD", "</head>"},
    {"LI3", "Kraj na <LI>", "</LI>"},
    {"UL2", "Kraj na <UL>", "</UL>"},
    {"OL4", "Kraj na <OL>", "</OL>"},
    {"PRE3", "Kraj na <PRE>", "</PRE>"},
    {"P3", "Kraj na <P>", "</P>"},
    {"Bold1", "Bold", "<b>"},
    {"Italic1", "Italic", "<i>"},
    {"Underline1", "Underline", "<u>"},
    {"Bold2", "Kraj na Bold", "</b>"},
    {"Italic2", "Kraj na Italic", "</i>"},
    {"Underline2", "Kraj na Underline", "</u>"},
    {"FORM2", "<FORM>", "<FORM>"},
    {"Inputtype1", "Input type", "<input type= name= value= >"},
    {"textarea1", "textarea", "<TEXTAREA COLS= ROWS= NAME= ALIGN=>"},
    {"textarea2", "Kraj na textarea", "</TEXTAREA>"},
    {"FORM1", "Kraj na FORM", "</form>"},
    {"TD1", "<TD>", "<TD>"},
    {"TR1", "<TR>", "<TR>"},
    {"TR2", "</TR>", "</TR>"},
    {"TD2", "</TD>", "</TD>"},
    {"TABLE2", "</TABLE>", "</TABLE>"},
    {"OL1", "<OL>", "<OL>"},
    {"UL1", "<UL>", "<UL>"},
    {"LI1", "<LI>", "<LI>"},
    {"LI2", "</LI>", "</LI>"},
    {"OL2", "</UL>", "</UL>"},
    {"OL3", "</OL>", "</OL>"},
    {"BR1", "<BR>", "<br>"},
    {"P1", "<P>", "<p align=>"},
    {"PRE1", "<PRE>", "<pre>"},
    {"PRE2", "</PRE>", "</pre>"},
    {"P2", "</P>", "</p>"},
    {"N24", "Komentar", "<!-- -->"},
}};

} // namespace

std::span<const FixedTag> fixedTags() { return kFixedTags; }

// Passing the span rather than the array lets the template deduce its row type. The pointer
// returned leads into the constant table, so it stays valid while the program runs.
const FixedTag* findFixedTag(std::string_view control) { return findByControl(fixedTags(), control); }

// ---- Prompted tags -------------------------------------------------------------

std::vector<FilterEntry> parseFilter(std::string_view filter)
{
    // Splits in two passes, first at each '|' and then the pattern fields at each ';'.
    // kPictureFilter gives six fields and so three entries, the second with the patterns "*.jpg"
    // and "*.jpeg". Spaces are kept, as in " Site dokumenti (*.*)".
    std::vector<FilterEntry> entries;
    // Without this return an empty filter would yield one entry with an empty description, since
    // the loop below stores a field before it looks for the end.
    if (filter.empty())
        return entries;
    std::vector<std::string_view> fields;
    for (std::size_t start = 0;;) {
        const std::size_t bar = filter.find('|', start);
        // With no further bar the count is npos, which makes substr take all the rest. The last
        // field is therefore stored before the loop ends, even when it is empty after a closing
        // '|'.
        fields.push_back(filter.substr(start, bar == std::string_view::npos ? bar : bar - start));
        if (bar == std::string_view::npos)
            break;
        start = bar + 1;
    }
    for (std::size_t i = 0; i < fields.size(); i += 2) {
        FilterEntry entry{std::string(fields[i]), {}};
        // An odd number of fields leaves the last description without a partner; its entry is kept
        // with no patterns.
        if (i + 1 < fields.size()) {
            const std::string_view patterns = fields[i + 1];
            for (std::size_t start = 0;;) {
                const std::size_t semi = patterns.find(';', start);
                const std::string_view pattern =
                    patterns.substr(start, semi == std::string_view::npos ? semi : semi - start);
                // Empty patterns, as between two semicolons or after a last one, are dropped,
                // while empty descriptions are kept.
                if (!pattern.empty())
                    entry.patterns.emplace_back(pattern);
                if (semi == std::string_view::npos)
                    break;
                start = semi + 1;
            }
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::string composeScript(std::string_view language, std::string_view file)
{
    // Only an empty file leaves out src; an empty language still leaves `language=` in the tag.
    if (file.empty())
        return join({"<script language=", cut(language), " > </script>"});
    return join({"<script language=", cut(language), " src=", cut(file), "> </script>"});
}

std::string composeCss(std::string_view file)
{
    // The answer only chooses between the two texts.
    return file.empty() ? std::string(R"(<style="css/text"></style>)")
                        : std::string(R"(<style="css/text" src=></style>)");
}

std::string composeTitle(std::string_view title)
{
    // The empty result tells the caller that there is nothing to append, where the other composers
    // still return a tag for an empty answer.
    if (title.empty())
        return {};
    return join({"<title>", cut(title), "</title>"});
}

std::string composeButton(std::string_view value) { return join({"<input type=button value=", cut(value), " name=>"}); }

std::string composeRadio(std::string_view value) { return join({"<input type=radio value=", cut(value), " name=>"}); }

std::string composeCheckBox(std::string_view value)
{
    return join({"<input type=checkbox value=", cut(value), " name=>"});
}

std::string composeTable(std::string_view border, std::string_view spacing, std::string_view padding)
{
    return join({"<table border=", cut(border), " cellspacing=", cut(spacing), " cellpadding=", cut(padding), ">"});
}

std::string composeHr(std::string_view width) { return join({"<hr width=", cut(width), ">"}); }

std::string composeImg(std::string_view fileName) { return join({"<img src=", cut(fileName), ">"}); }

namespace {

std::string askValue(TagPrompts& prompts) { return prompts.ask("Vrednost", "Vnesi ja vrednosta"); }

// Every question is asked before anything is composed, so a cancel (an empty
// answer) never skips the questions after it.

void runScript(EditingArea& area, TagPrompts& prompts)
{
    const std::string language = prompts.ask("Jazik", "Vnesete skript jazik");
    const std::string file = prompts.ask("File", "Vnesete file");
    appendLine(area, composeScript(language, file));
}

void runCss(EditingArea& area, TagPrompts& prompts)
{
    appendLine(area, composeCss(prompts.ask("File", "Vnesete file")));
}

void runTitle(EditingArea& area, TagPrompts& prompts)
{
    const std::string title = prompts.ask("Naslov", "Vnesi go naslovot");
    // Cancel and an empty answer look the same here, and both leave the page as it was. The focus
    // is given back explicitly because appendLine is not called on this path.
    if (title.empty())
        focusEditor(area);
    else
        appendLine(area, composeTitle(title));
}

void runButton(EditingArea& area, TagPrompts& prompts) { appendLine(area, composeButton(askValue(prompts))); }

void runRadio(EditingArea& area, TagPrompts& prompts) { appendLine(area, composeRadio(askValue(prompts))); }

void runCheckBox(EditingArea& area, TagPrompts& prompts) { appendLine(area, composeCheckBox(askValue(prompts))); }

void runTable(EditingArea& area, TagPrompts& prompts)
{
    // Each answer gets its own statement because C++ does not fix the order in which function
    // arguments are evaluated; asking inside the call could show the three prompts in another
    // order.
    const std::string border = prompts.ask("Vrednost", "Vnesi ja vrednosta na BORDER");
    const std::string spacing = prompts.ask("Vrednost", "Vnesi ja vrednosta na CELLSPACING");
    const std::string padding = prompts.ask("Vrednost", "Vnesi ja vrednosta na CELLPADDING");
    appendLine(area, composeTable(border, spacing, padding));
}

void runHr(EditingArea& area, TagPrompts& prompts)
{
    appendLine(area, composeHr(prompts.ask("Dolzina", "Dolzinata e")));
}

void runImg(EditingArea& area, TagPrompts& prompts)
{
    // A cancelled dialog appends nothing, whatever name it held before.
    const std::optional<std::string> name = prompts.pickFile(kPictureFilter);
    // No name and an empty name are treated alike. Both still reach the two lines below, so the
    // focus and the filter are set again whether or not a picture was chosen.
    if (name && !name->empty())
        appendLine(area, composeImg(*name));
    focusEditor(area);
    // Picking a picture used the dialog with kPictureFilter, so the filter is put back to the HTML
    // one for the next time it opens.
    prompts.setOpenFilter(kHtmlFilter);
}

// A new command needs a runner above and a row here, with the array size raised to match. A size
// larger than the row count would leave a row whose run is null.
constexpr std::array<PromptedTag, 9> kPromptedTags = {{
    {"Button4", "<SCRIPT>", &runScript},
    {"Button5", "CSS", &runCss},
    {"Button12", "<TITLE>", &runTitle},
    {"button13", "button", &runButton},
    {"radionbutton1", "radion button", &runRadio},
    {"checkbox1", "check box", &runCheckBox},
    {"TABLE1", "<TABLE>", &runTable},
    {"HR1", "<HR>", &runHr},
    {"Button3", "IMG", &runImg},
}};

} // namespace

std::span<const PromptedTag> promptedTags() { return kPromptedTags; }

const PromptedTag* findPromptedTag(std::string_view control) { return findByControl(promptedTags(), control); }

void runPromptedTag(std::string_view control, EditingArea& area, TagPrompts& prompts)
{
    const PromptedTag* tag = findPromptedTag(control);
    // The check comes before any prompt is shown, so an unknown control changes nothing on the
    // page.
    if (!tag)
        throw std::invalid_argument("no prompted tag command for control " + std::string(control));
    tag->run(area, prompts);
}

// ---- BODY tag ------------------------------------------------------------------

namespace {

// The values serve as indexes into kAttributeNames and into the values array of composeBody, so
// the names must stay in this same order.
enum Attribute { kBgcolor, kBackground, kText, kLink, kAlink, kVlink, kHlink, kOnLoad };

constexpr std::array<std::string_view, 8> kAttributeNames = {
    "bgcolor", "background", "text", "link", "alink", "vlink", "hlink", "OnLoad",
};

struct Variant {
    std::array<Attribute, 8> attributes;
    // Seven-item lists leave the eighth slot zero, which reads as kBgcolor. The count keeps that
    // filler from being written as a second bgcolor.
    std::size_t count;
};

// The nine variants, each its attributes in order; the first empty value picks one.
constexpr std::array<Variant, 9> kBodyVariants = {{
    {{kBgcolor, kLink, kText, kAlink, kVlink, kHlink, kOnLoad}, 7},
    {{kBackground, kLink, kText, kAlink, kVlink, kHlink, kOnLoad}, 7},
    {{kBgcolor, kBackground, kLink, kAlink, kVlink, kHlink, kOnLoad}, 7},
    {{kBgcolor, kBackground, kText, kAlink, kVlink, kHlink, kOnLoad}, 7},
    {{kBgcolor, kBackground, kText, kLink, kAlink, kHlink, kOnLoad}, 7},
    {{kBgcolor, kBackground, kText, kLink, kAlink, kVlink, kOnLoad}, 7},
    {{kBgcolor, kBackground, kText, kLink, kVlink, kHlink, kOnLoad}, 7},
    {{kBgcolor, kBackground, kText, kLink, kAlink, kVlink, kHlink}, 7},
    {{kBgcolor, kBackground, kText, kLink, kAlink, kVlink, kHlink, kOnLoad}, 8},
}};

} // namespace

std::string composeBody(const BodyFields& fields)
{
    // Holds views, not copies; the fields outlive them for the length of this call.
    std::array<std::string_view, 8> values{};
    values[kBgcolor] = cut(fields.color);
    values[kBackground] = cut(fields.image);
    values[kText] = cut(fields.text);
    values[kLink] = cut(fields.link);
    values[kAlink] = cut(fields.alink);
    values[kVlink] = cut(fields.vlink);
    values[kHlink] = cut(fields.hlink);
    values[kOnLoad] = cut(fields.onload);

    // The fixed order of tests; the first empty value picks its variant.
    constexpr std::array<Attribute, 8> kTestOrder = {
        kBackground, kBgcolor, kText, kLink, kVlink, kHlink, kAlink, kOnLoad,
    };
    // Row 8 has all eight attributes and stands when no value is empty. Rows 0 to 7 each lack the
    // attribute at the same place in kTestOrder, so the two tables must be changed together.
    std::size_t variant = 8;
    for (std::size_t i = 0; i < kTestOrder.size(); ++i) {
        if (values[kTestOrder[i]].empty()) {
            variant = i;
            // Only the first empty value loses its attribute. With link and vlink both empty, link
            // is met at index 3, row 3 leaves it out, and the tag still carries `vlink=""`. With
            // all fields empty, row 0 leaves out just background.
            break;
        }
    }

    std::string tag = "<body";
    const Variant& chosen = kBodyVariants[variant];
    for (std::size_t i = 0; i < chosen.count; ++i) {
        const Attribute attribute = chosen.attributes[i];
        tag += ' ';
        tag += kAttributeNames[attribute];
        tag += "=\"";
        tag += values[attribute];
        tag += '"';
    }
    tag += '>';
    return cutToTagLimit(tag);
}

} // namespace quorvel
