/*
 * Checks a text search that finds, counts and replaces, and the reading of a typed line number. A
 * Search is built once from pattern, options and replacement, which is also when bad input is
 * refused, and then serves every operation on texts passed in later. Places are half-open ranges
 * of UTF-8 bytes, and an empty range stands for a caret. A replacement comes back as a range and
 * its new text, which the caller puts in; the searched text itself stays as it was. Tables of
 * cases run through loops that put the case in the failure trace.
 */
#include "core/gotoline.h"
#include "core/search.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

using namespace quorvel;

namespace {

// Collects the matches in the order forEach reports them, so an expected list must be in that
// order too.
std::vector<TextRange> allMatches(const Search& search, std::string_view text)
{
    std::vector<TextRange> found;
    // The callback's true asks for the next match; tables that expect several matches depend on
    // it.
    search.forEach(text, 0, text.size(), [&](TextRange match) {
        found.push_back(match);
        return true;
    });
    return found;
}

// Turns a throw into a string that can be compared. Only SearchError is caught, so another
// exception type still fails the test, and a run that throws nothing gives "no error", which
// matches no expected message.
std::string errorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const SearchError& error) {
        return error.what();
    }
    return "no error";
}

// A regular expression replaced everywhere in text: the result, and how many matches changed it.
struct ReplaceCase {
    const char* name;
    std::string pattern;
    std::string replacement;
    std::string text;
    std::string replaced;
    std::size_t count;
};

// Takes the table by reference to an array, so its length is deduced and a case can be added
// without touching a count.
template <std::size_t N>
void expectReplacedAll(const ReplaceCase (&cases)[N])
{
    for (const ReplaceCase& c : cases) {
        SCOPED_TRACE(c.name);
        const Search search(c.pattern, SearchOptions{.regex = true}, c.replacement);
        const Replacement all = search.replaceAll(c.text);
        EXPECT_EQ(all.count, c.count);
        // Puts the one returned range back into a copy, as a caller would. The text left of the
        // first match and right of the last is not in all.text, so comparing all.text alone would
        // miss a wrong range. With no match the range must be empty and lie within the text, or
        // this step would change the copy or throw.
        std::string result = c.text;
        result.replace(all.range.begin, all.range.end - all.range.begin, all.text);
        EXPECT_EQ(result, c.replaced);
    }
}

// With nothing set, case is ignored and the pattern is literal text, not an expression.
constexpr SearchOptions kPlain{};
constexpr SearchOptions kCase{.matchCase = true};
constexpr SearchOptions kWord{.wholeWord = true};
constexpr SearchOptions kRegex{.regex = true};

} // namespace

TEST(Search, PlainTextWholeWordsAndCaseInEveryScript)
{
    struct Case {
        const char* name;
        std::string pattern;
        SearchOptions options;
        std::string text;
        std::vector<TextRange> matches; // bytes
    };
    // Offsets count bytes, not characters: in "шума Шума" the first word takes 8 bytes and the
    // space one, so the capital Ш is {9, 11}. The whole-word cases ask for a word edge only where
    // the pattern itself ends in a word character, which is why "<b>" is found straight after an
    // x.
    const Case cases[] = {
        {"plain ignores case", "colour", kPlain, "Colour colours COLOUR", {{0, 6}, {7, 13}, {15, 21}}},
        {"match case", "colour", kCase, "Colour colours COLOUR", {{7, 13}}},
        {"whole word", "colour", kWord, "Colour colours COLOUR", {{0, 6}, {15, 21}}},
        {"punctuation is literal", "a.b*", kPlain, "axbb a.b*", {{5, 9}}},
        {"Cyrillic capital finds small", "Ш", kPlain, "шума Шума", {{0, 2}, {9, 11}}},
        {"Cyrillic with match case", "Ш", kCase, "шума Шума", {{9, 11}}},
        {"Latin with accent", "É", kPlain, "été", {{0, 2}, {3, 5}}},
        {"Greek final sigma folds", "ΟΣ", kPlain, "λόγος ος", {{6, 10}, {11, 15}}},
        {"whole word in Cyrillic", "шума", kWord, "шумата шума", {{13, 21}}},
        {"a word next to markup is whole", "b", kWord, "<b>bold</b>", {{1, 2}, {9, 10}}},
        {"markup ends need no word edge", "<b>", kWord, "x<b>y <<b>", {{1, 4}, {7, 10}}},
        {"a character of two bytes is one", "š", kPlain, "aš Š", {{1, 3}, {4, 6}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(allMatches(Search(c.pattern, c.options), c.text), c.matches);
    }
}

TEST(Search, RegularExpressionsWithGroupsInTheReplacement)
{
    // Groups can be written with a dollar or a backslash, so each sign must be doubled to stand
    // for itself: $$ followed by two backslashes gives one dollar and one backslash. "x*" matches
    // emptily at 0, 1 and 2 in "ab", hence three dashes and a count of 3.
    const ReplaceCase cases[] = {
        {"dollar groups", R"((\w+)@(\w+))", "$2 at $1", "me@here, you@there", "here at me, there at you", 2},
        {"backslash groups", R"((\w+)@(\w+))", R"(\2 at \1)", "me@here", "here at me", 1},
        {"named group and whole match", R"((?<tag>b|i)>)", "${tag}$0", "<b><i>", "<bb><ii>", 2},
        {"dollar and backslash escaped", "x", R"($$\\)", "axb", R"(a$\b)", 1},
        {"a group that took no part is empty", "(a)|b", "[$1]", "ab", "[a][]", 2},
        {"line anchors at every CR LF line", "^(\\w)", "<$1>", "ab\r\ncd\r\n", "<a>b\r\n<c>d\r\n", 2},
        {"dot takes a whole character", "^.$", "?", "š\r\nab", "?\r\nab", 1},
        {"empty matches between characters", "x*", "-", "ab", "-a-b-", 3},
        {"case folds in a class too", "[ш]+", "_", "ШшШ!", "_!", 1},
    };
    expectReplacedAll(cases);
}

TEST(Search, ALineBreakIsOneThingToFindAndToReplace)
{
    // The breaks lie at {1, 3} and {4, 6}. A match that took only the LF would leave a stray CR
    // behind, so the expected results show both bytes gone or both kept.
    const std::string page = "a\r\nb\r\nc";
    // In a pattern, an escape for CR, LF or both takes the whole pair, while a class that could
    // take only the LF finds nothing and counts 0. In a replacement, a written break comes out as
    // CR LF, so LF alone adds two bytes. The last case counts 1 of 2 matches, because turning b
    // into b changes nothing.
    const ReplaceCase cases[] = {
        {"LF to nothing joins the lines", R"(\n)", "", page, "abc", 2},
        {"LF to a letter", R"(\n)", "Y", page, "aYbYc", 2},
        {"CR to a letter", R"(\r)", "X", page, "aXbXc", 2},
        {"CR LF is one break", R"(\r\n)", "-", page, "a-b-c", 2},
        {"any break", R"(\R)", "", page, "abc", 2},
        {"a lone LF and a lone CR are breaks too", R"(\n)", "|", "a\nb\rc", "a|b|c", 2},
        {"a break after text", R"(b\n)", "", page, "a\r\nc", 1},
        {"white space takes a break whole or not at all", R"(a\s+)", "a ", page, "a b\r\nc", 1},
        {"a class never takes half a break", R"([\n])", "Y", page, page, 0},
        {"a quoted backslash n is literal", R"(\Q\n\E)", "x", "\\n\r\n", "x\r\n", 1},
        {"a break in the replacement", "b", R"(1\n2)", page, "a\r\n1\r\n2\r\nc", 1},
        {"CR LF and CR in the replacement are one break each", "b", R"(\r\n\r)", page, "a\r\n\r\n\r\n\r\nc", 1},
        {"a tab and a backslash in the replacement", "b", R"(\t\\n)", page, "a\r\n\t\\n\r\nc", 1},
        {"only what changes counts", "[ab]", "b", "ab", "bb", 1},
    };
    expectReplacedAll(cases);
    // Plain text finds a pasted break as it is.
    EXPECT_EQ(allMatches(Search("a\r\nb", kPlain), page), (std::vector<TextRange>{{0, 4}}));
}

TEST(Search, TheSelectedMatchIsReplacedEvenWhenEmpty)
{
    struct Case {
        const char* name;
        std::string pattern;
        std::string text;
        // An empty range is a caret, which can itself be an empty match.
        TextRange selection;
        std::optional<std::string> replacement;
    };
    // The selection must be exactly a match. In "abb", b+ takes {1, 3}, so {1, 2} gives nothing.
    // The \K case needs the text before the selection: the a at 1 must be seen, though the match
    // is only {2, 3}.
    const Case cases[] = {
        {"a line start at the caret", "^", "ab\r\ncd", {4, 4}, "> "},
        {"a match after \\K", R"(a\Kb)", "xab", {2, 3}, "> "},
        {"a match selected", "b+", "abb", {1, 3}, "> "},
        {"a caret where no match is", "^", "ab", {1, 1}, std::nullopt},
        {"a selection that is part of a match", "b+", "abb", {1, 2}, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = Search(c.pattern, kRegex, "> ").replacementAt(c.text, c.selection);
        // Stops the test on a mismatch, so *c.replacement below is read only when it holds a
        // value.
        ASSERT_EQ(found.has_value(), c.replacement.has_value());
        if (found) {
            EXPECT_EQ(found->range, c.selection);
            EXPECT_EQ(found->text, *c.replacement);
            EXPECT_EQ(found->count, 1u);
        }
    }
}

TEST(Search, ReplaceAllCoversFirstToLastMatchOnly)
{
    const Search search("cat", kPlain, "dog");
    const Replacement all = search.replaceAll("a cat and a CAT here");
    // The matches are {2, 5} and {12, 15}. The returned text therefore carries the unchanged " and
    // a " between them, but not the "a " before or the " here" after.
    EXPECT_EQ(all.range, (TextRange{2, 15}));
    EXPECT_EQ(all.text, "dog and a dog");
    EXPECT_EQ(all.count, 2u);

    const Replacement none = search.replaceAll("nothing");
    EXPECT_EQ(none.count, 0u);
    EXPECT_EQ(none.text, "");
}

TEST(Search, OneReplacementTakesItsMatchsGroups)
{
    const std::string text = "key=1; door=22";
    const Search search(R"((\w+)=(\d+))", kRegex, "$2:$1");
    // A match with text in it may start right at the caret: the one at 7 is found, not skipped.
    const auto found = search.find(text, {7, 7}, true);
    ASSERT_TRUE(found);
    EXPECT_EQ(found->range, (TextRange{7, 14}));
    EXPECT_EQ(search.replacementAt(text, found->range)->text, "22:door");
    // Plain text replaces with the text as typed.
    EXPECT_EQ(Search("door", kPlain, "$1").replacementAt(text, {7, 11})->text, "$1");
}

TEST(Search, BadExpressionsAndRunawaysSayWhy)
{
    struct Case {
        const char* name;
        std::string pattern;
        std::string replacement;
        std::string message;
    };
    // The start of the message tells whether the pattern or the replacement is at fault. For a)(b,
    // merely wrapping the pattern in a group to test word edges would make (?:a)(b), which is
    // valid, so the pattern has to be judged as typed.
    const Case cases[] = {
        {"unclosed group", "a(b", "", "Neispraven izraz: missing closing parenthesis"},
        {"nothing to repeat", "*a", "", "Neispraven izraz: quantifier does not follow a repeatable item"},
        {"no such group", "(a)", "$2", "Neispravna zamena: unknown substring"},
        {"no such named group", "(?<n>a)", "${m}", "Neispravna zamena: unknown substring"},
        {"a single byte could split a character", "^\\C", "X",
         "Neispraven izraz: using \\C is disabled by the application"},
        {"stray parenthesis cannot pass as a word", "a)(b", "", "Neispraven izraz: unmatched closing parenthesis"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Building the object is enough to throw; no text is searched, and a replacement naming a
        // missing group is caught here as well.
        EXPECT_EQ(errorOf([&] { Search(c.pattern, {.wholeWord = true, .regex = true}, c.replacement); }), c.message);
    }

    // Catastrophic backtracking stops at the match limit, in every operation.
    const std::string text = std::string(40, 'a') + "!";
    // This pattern is valid and builds without error. A run of 40 letters can be split among the
    // repeated groups in 2^39 ways, and the "!" makes each of them fail at the $.
    const Search runaway("(a+)+$", kRegex, "x");
    const std::string tooComplex(kTooComplex);
    EXPECT_EQ(errorOf([&] { runaway.find(text, {0, 0}, true); }), tooComplex);
    EXPECT_EQ(errorOf([&] { runaway.find(text, {0, 0}, false); }), tooComplex);
    EXPECT_EQ(errorOf([&] { runaway.count(text); }), tooComplex);
    EXPECT_EQ(errorOf([&] { runaway.replaceAll(text); }), tooComplex);
}

TEST(Search, FindStartsAfterTheSelectionAndGoesRoundBothWays)
{
    // "one" at 0, 8 and, far away, at the end.
    const std::string far(200'000, '.');
    const std::string text = "one two one" + far + "one";
    // The last match starts at 11 + 200,000 = 200,011, so reaching it means crossing the whole
    // filler.
    const std::size_t last = text.size() - 3;
    struct Case {
        const char* name;
        TextRange selection;
        bool forward;
        TextRange expected;
        // True when the search had to pass an end of the text to reach the match.
        bool wrapped;
    };
    // Forward takes the first match starting at or after the selection's end; backward takes the
    // last one ending at or before its start. So a caret at 1, inside the first match, leads
    // forward to 8, and a caret at the text's end leads back to the match that ends there.
    const Case cases[] = {
        {"forward from the caret", {0, 0}, true, {0, 3}, false},
        {"forward after a selected match", {0, 3}, true, {8, 11}, false},
        {"forward from inside a match", {1, 1}, true, {8, 11}, false},
        {"forward far away", {8, 11}, true, {last, last + 3}, false},
        {"forward round the end", {last, last + 3}, true, {0, 3}, true},
        {"backward before a selected match", {8, 11}, false, {0, 3}, false},
        {"backward far away", {text.size(), text.size()}, false, {last, last + 3}, false},
        {"backward from the middle of the filler", {100'000, 100'000}, false, {8, 11}, false},
        {"backward round the start", {0, 3}, false, {last, last + 3}, true},
    };
    const Search search("ONE", kPlain);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto found = search.find(text, c.selection, c.forward);
        ASSERT_TRUE(found);
        EXPECT_EQ(found->range, c.expected);
        EXPECT_EQ(found->wrapped, c.wrapped);
    }
    // Going round must end: with no match at all, both directions return nothing.
    EXPECT_FALSE(search.find("nothing here", {0, 0}, true));
    EXPECT_FALSE(search.find("nothing here", {0, 0}, false));
    // The only match, selected: found again by going round.
    const auto again = search.find("one", {0, 3}, true);
    ASSERT_TRUE(again);
    EXPECT_TRUE(again->wrapped);
}

TEST(Search, EmptyMatchesMoveOnFromTheCaret)
{
    const std::string text = "ab\r\ncd";
    const Search lineStart("^", kRegex);
    const auto first = lineStart.find(text, {0, 0}, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->range, (TextRange{4, 4})); // the one at the caret is passed over
    // The empty match at the caret is passed over backward too. Otherwise repeated searches would
    // stay at 4 and never reach the line start at 0.
    const auto back = lineStart.find(text, {4, 4}, false);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->range, (TextRange{0, 0}));
}

TEST(Search, CountSaysWhichMatchOfHowMany)
{
    const std::string text = "a b a c a d a";
    const Search search("a", kWord);
    EXPECT_EQ(search.count(text), 4u);
    // The matches start at 0, 4, 8 and 12, so the selection {8, 9} is the third; the index counts
    // from one.
    const MatchCount third = search.count(text, {8, 9});
    EXPECT_EQ(third.index, 3u);
    EXPECT_EQ(third.total, 4u);
    EXPECT_EQ(matchOfText(third.index, third.total), "3 od 4");
    EXPECT_EQ(replacedText(17), "Zameneti: 17");
}

TEST(GoToLine, TheAnswerNamesALineAndGoesNoFurtherThanThePage)
{
    struct Case {
        std::string answer;
        std::optional<std::size_t> line;
    };
    // With 3 lines, 0 is raised to 1 and anything above 3 is lowered to 3, even a number too long
    // for 64 bits. A sign is refused rather than clamped, so "-1" names no line. "12a" is past the
    // last line after two digits, yet must be read to its end to be refused.
    const Case cases[] = {
        {"1", 1},
        {"3", 3},
        {" 2 ", 2},
        {"0", 1},
        {"4", 3},
        {" 1600 ", 3},
        {"99999999999999999999999", 3},
        {"", std::nullopt},
        {"  ", std::nullopt},
        {"two", std::nullopt},
        {"2a", std::nullopt},
        {"12a", std::nullopt},
        {"1e3", std::nullopt},
        {"-1", std::nullopt},
        {"-0", std::nullopt},
        {"+7", std::nullopt},
        {"1.5", std::nullopt},
        {"\xEF\xBC\x91\xEF\xBC\x92", std::nullopt}, // full-width 12
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        EXPECT_EQ(answeredLine(c.answer, 3), c.line);
    }
    EXPECT_EQ(goToLinePrompt(120), "Broj na red (1-120):");
}
