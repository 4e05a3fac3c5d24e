/*
 * Runs readCss over style sheet text and compares the spans it yields, flattened by described into
 * words such as "prop:color". One test reads whole snippets from a chosen start state. The other
 * reads one sheet in lines, handing the state returned by each call to the next, and expects the
 * spans of a single reading.
 */
#include "core/csscolours.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;

namespace {

// The text's spans as "part:text" words, for reading a failure at a glance.
std::string described(std::string_view text, const std::vector<CssSpan>& spans)
{
    // Indexed by the numeric value of span.part, so the order must follow the enumerators; a part
    // without a name here would read past the array.
    static const char* const kNames[] = {"sel", "at", "prop", "val", "num", "str", "com", "imp"};
    std::string out;
    for (const CssSpan& span : spans) {
        out += out.empty() ? "" : " ";
        out += kNames[static_cast<int>(span.part)];
        out += ':';
        out += text.substr(span.from, span.to - span.from);
    }
    return out;
}

} // namespace

TEST(CssColours, PartsOfAStyleSheet)
{
    struct Row {
        const char* css;
        CssState from;
        const char* parts;
    };
    // The start state decides how the first word reads: from {} "body" is a selector, from
    // kDeclarations "color" is a property. Braces, colons, semicolons and commas between parts get
    // no span.
    const Row rows[] = {
        {"body { color: red; }", {}, "sel:body prop:color val:red"},
        {"ul > li.a, #x:hover {margin:0 auto}", {}, "sel:ul > li.a sel:#x:hover prop:margin num:0 val:auto"},
        {"p { width: 12.5px; line-height: 1.2e2; top: -3em; z: 50% }",
         {},
         "sel:p prop:width num:12.5px prop:line-height num:1.2e2 prop:top num:-3em prop:z num:50%"},
        {"a { color: #fff !important; font: 'Open Sans' }",
         {},
         "sel:a prop:color num:#fff imp:!important prop:font str:'Open Sans'"},
        {"/* note */ p { } /* a", {}, "com:/* note */ sel:p com:/* a"},
        {"still comment */ h1 {}", {CssState::Where::Selectors, true}, "com:still comment */ sel:h1"},
        {"@media screen { p { color: red } }", {}, "at:@media screen sel:p prop:color val:red"},
        {"color: red; margin: 0", kDeclarations, "prop:color val:red prop:margin num:0"},
        {"background: url(\"a.png\")", kDeclarations, "prop:background val:url str:\"a.png\""},
    };
    for (const Row& row : rows) {
        std::vector<CssSpan> spans;
        readCss(row.css, row.from, spans);
        EXPECT_EQ(described(row.css, spans), row.parts) << row.css;
    }
}

TEST(CssColours, LineByLineAsAWhole)
{
    // A sheet read a line at a time, each from the state the last one left, reads as it does whole.
    const std::string sheet = "@media print {\n  a,\n  b { color:\n red; /* x\n y */ }\n}\np { margin: 0 }\n";
    std::vector<CssSpan> whole;
    const CssState end = readCss(sheet, {}, whole);
    std::vector<CssSpan> pieces;
    CssState state;
    for (std::size_t from = 0; from < sheet.size();) {
        // The sheet must end with a line feed: otherwise find returns npos, adding 1 wraps to 0
        // and the loop starts over for ever.
        const std::size_t to = sheet.find('\n', from) + 1;
        std::vector<CssSpan> line;
        state = readCss(std::string_view(sheet).substr(from, to - from), state, line);
        // Span offsets count from the start of the line, so from is added: the first line has 15
        // characters, and "a" at 2 to 3 in the second becomes 17 to 18.
        for (CssSpan span : line) {
            // A comment over two lines comes in two pieces.
            if (!pieces.empty() && pieces.back().to == span.from + from && pieces.back().part == span.part)
                pieces.back().to = span.to + from;
            else
                pieces.push_back({span.from + from, span.to + from, span.part});
        }
        from = to;
    }
    EXPECT_EQ(state, end);
    // The braces balance and the comment is closed, so the sheet must end in the state it began
    // with.
    EXPECT_EQ(end, CssState{});
    EXPECT_EQ(described(sheet, pieces), described(sheet, whole));
    EXPECT_EQ(described(sheet, whole), "at:@media print sel:a sel:b prop:color val:red com:/* x\n y */ sel:p "
                                       "prop:margin num:0");
}
