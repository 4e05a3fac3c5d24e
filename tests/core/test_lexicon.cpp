// The lexicon: the element sets by the tokenizer's states, ASCII case, the line-break rule, the encodings' traits.
#include "core/lexicon.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

using namespace quorvel;
using namespace std::string_literals;

namespace {

// A byte-at-a-time statement of the rule, to check the fast one against.
std::string referenceNormalize(std::string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += "\r\n";
            // CR LF is one break, so its LF is skipped here; left in place, the next turn would
            // write a second CR LF. The bound comes first so that a CR at the very end does not
            // read past the text.
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else if (in[i] == '\n') {
            // Reached only by an LF that no CR took with it. In LF CR the LF gives one break here
            // and the CR gives another on the next turn.
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

} // namespace

TEST(Elements, TextStatesFollowTheTokenizer)
{
    // The two states differ only for noscript: its content is raw text where scripts run and
    // markup where they do not.
    struct Case {
        std::string_view name;
        TextState withScripts;
        TextState withoutScripts;
    };
    const Case cases[] = {
        {"title", TextState::Rcdata, TextState::Rcdata},
        {"TEXTAREA", TextState::Rcdata, TextState::Rcdata},
        {"style", TextState::Rawtext, TextState::Rawtext},
        {"xmp", TextState::Rawtext, TextState::Rawtext},
        {"iframe", TextState::Rawtext, TextState::Rawtext},
        {"noembed", TextState::Rawtext, TextState::Rawtext},
        {"noframes", TextState::Rawtext, TextState::Rawtext},
        {"noscript", TextState::Rawtext, TextState::Data}, // markup where no script runs
        {"Script", TextState::ScriptData, TextState::ScriptData},
        {"plaintext", TextState::Plaintext, TextState::Plaintext},
        {"div", TextState::Data, TextState::Data},
        {"scripts", TextState::Data, TextState::Data}, // a longer name is another element
        {"", TextState::Data, TextState::Data},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Called without a second argument, so this also fixes the default as scripting on.
        EXPECT_EQ(textStateAfter(c.name), c.withScripts);
        EXPECT_EQ(textStateAfter(c.name, Scripting::Off), c.withoutScripts);
    }
    EXPECT_TRUE(endsOnlyAtOwnEndTag("script"));
    EXPECT_FALSE(endsOnlyAtOwnEndTag("plaintext")); // never ends
    // With scripting off its content is ordinary markup, which other tags can interrupt.
    EXPECT_FALSE(endsOnlyAtOwnEndTag("noscript", Scripting::Off));
}

TEST(Elements, VoidElementsInAnyCase)
{
    for (const std::string_view name : {"br", "IMG", "Input", "wbr", "source", "track"})
        EXPECT_TRUE(isVoidElement(name)) << name;
    // Names are compared whole: b is shorter than br and brr longer, and neither is void.
    for (const std::string_view name : {"p", "brr", "b", "", "template", "param"}) // param left the standard
        EXPECT_FALSE(isVoidElement(name)) << name;
}

TEST(Ascii, CaseOfNamesOnly)
{
    EXPECT_TRUE(equalsIgnoringCase("DiV", "div"));
    EXPECT_FALSE(equalsIgnoringCase("div", "divs"));
    // The second bytes, 89 and A9, differ by 20 hex, the same gap as between A and a. Folding case
    // on that bit without checking for letters would make these equal.
    EXPECT_FALSE(equalsIgnoringCase("\xC3\x89", "\xC3\xA9")); // É and é: only ASCII has case here
    EXPECT_TRUE(startsWithIgnoringCase("<SCRIPT>", "<script"));
    EXPECT_EQ(asciiLowered("Ж A-z"), "Ж a-z");
    // As plain bytes B (42 hex) comes before a (61 hex), so both must be folded before they are
    // compared.
    EXPECT_TRUE(lessIgnoringCase("a", "B"));
    for (const char c : {' ', '\t', '\n', '\f', '\r'})
        EXPECT_TRUE(isHtmlSpace(c));
    EXPECT_FALSE(isHtmlSpace('\v')); // not HTML's
}

TEST(Encodings, TraitsOfEachEncoding)
{
    // The kinds without a mark keep the byte order and the two-byte unit of their marked twins;
    // they only have no mark to skip or write.
    EXPECT_EQ(traitsOf(PageEncoding::Utf16Be).bom, "\xFE\xFF");
    EXPECT_TRUE(traitsOf(PageEncoding::Utf16BeNoBom).bigEndian);
    EXPECT_TRUE(traitsOf(PageEncoding::Utf16BeNoBom).bom.empty());
    EXPECT_EQ(traitsOf(PageEncoding::Utf16LeNoBom).unitBytes, 2u);
    EXPECT_FALSE(traitsOf(PageEncoding::Utf16Le).bigEndian);
    EXPECT_EQ(traitsOf(PageEncoding::Utf8Bom).bom, "\xEF\xBB\xBF");
    EXPECT_EQ(traitsOf(PageEncoding::Utf8Bom).charset, "utf-8");
    EXPECT_EQ(traitsOf(PageEncoding::Windows1252).unitBytes, 1u);
}

TEST(LineBreaks, Normalisation)
{
    // std::string and not a C string, because one case holds NUL bytes that must come through
    // unchanged.
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"}, // LF CR is two breaks
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"a\r\n\nb", "a\r\n\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r", "\r\n\r\n"},
        {"\n", "\r\n"},
        {"\r", "\r\n"},
        {"a\n", "a\r\n"}, // trailing
        {"a\r", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"\nlead", "\r\nlead"},
        {"a\r\nb\nc\rd\n\re\r\n", "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n"}, // mixed
        {"\0\x80\xff\n\0"s, "\0\x80\xff\r\n\0"s},                   // other bytes kept
    };
    for (const Case& c : cases) {
        // PrintToString shows CR and LF as escapes; printed raw, they would break up the trace.
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(withCrLfLineBreaks(c.in), c.out);
    }
}

TEST(LineBreaks, AgreesWithTheByteRuleOnRandomText)
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(12345);
    // Half the letters are CR or LF, which makes runs and mixed pairs of them common.
    const char alphabet[] = {'a', '\r', '\n', 'b'};
    for (int round = 0; round < 3000; ++round) {
        // Lengths run from 0 to 23, so the empty text and breaks at either end turn up as well.
        std::string in(random() % 24, ' ');
        for (char& c : in)
            c = alphabet[random() % 4];
        ASSERT_EQ(withCrLfLineBreaks(in), referenceNormalize(in)) << ::testing::PrintToString(in);
    }
}
