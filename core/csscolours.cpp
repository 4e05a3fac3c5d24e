// A small CSS reader for colouring, after the tokens of CSS Syntax Level 3: enough to tell selectors,
// properties, values, numbers with their units, strings, comments and !important apart.
#include "core/csscolours.h"

#include "core/lexicon.h"

namespace quorvel {

namespace {

// Bytes from 0x80 up count as name characters, so a word holding multi-byte UTF-8 characters stays
// in one piece. The cast matters where char is signed: without it those bytes would compare as
// negative and split the word.
bool isNameChar(char c)
{
    return isAsciiAlphanumeric(c) || c == '-' || c == '_' || static_cast<unsigned char>(c) >= 0x80;
}

} // namespace

// Each pass of the loop deals with one construct at at, moves past it and starts over. The order
// of the tests matters: an open comment comes before everything else, and comments, spaces and
// strings are taken out before a brace, colon or semicolon can change the state. The caller hands
// the returned state in again with the next piece of text.
CssState readCss(std::string_view text, CssState state, std::vector<CssSpan>& spans)
{
    using Where = CssState::Where;
    const std::size_t size = text.size();
    std::size_t at = 0;
    const auto add = [&spans](std::size_t from, std::size_t to, CssPart part) {
        if (to <= from)
            return;
        // Spans join only when they touch and have the same part, so a piece read in several
        // steps, such as a comment's opening and its rest, ends up as one span.
        if (!spans.empty() && spans.back().part == part && spans.back().to == from)
            spans.back().to = to; // a selector's words and spaces make one span
        else
            spans.push_back({from, to, part});
    };
    // What a plain word is where it stands.
    const auto wordPart = [&state] {
        // The lambda holds state by reference, so the answer follows each change the loop makes to
        // where and atRule.
        switch (state.where) {
        case Where::Selectors: return state.atRule ? CssPart::AtRule : CssPart::Selector;
        case Where::Declarations: return CssPart::Property;
        case Where::Value: break;
        }
        return CssPart::Value;
    };
    const auto innerIsRules = [&state] { return state.depth > 0 && (state.blocks & 1U); };
    while (at < size) {
        if (state.inComment) {
            const std::size_t end = text.find("*/", at);
            const std::size_t to = end == std::string_view::npos ? size : end + 2;
            add(at, to, CssPart::Comment);
            state.inComment = end == std::string_view::npos;
            at = to;
            continue;
        }
        const char c = text[at];
        if (c == '/' && at + 1 < size && text[at + 1] == '*') {
            state.inComment = true;
            add(at, at + 2, CssPart::Comment);
            at += 2;
            continue;
        }
        if (isHtmlSpace(c)) {
            // In "ul li {" the first space joins the two words, since a span ends right at it and
            // a word follows. The second stands before '{' and gets no span.
            std::size_t to = at + 1;
            while (to < size && isHtmlSpace(text[to]))
                ++to;
            // Inside a selector the spaces between words belong to it, not at its ends.
            if (state.where == Where::Selectors && !spans.empty() && spans.back().to == at &&
                spans.back().part == wordPart() && to < size && text[to] != '{' && text[to] != ',')
                add(at, to, wordPart());
            at = to;
            continue;
        }
        if (c == '"' || c == '\'') {
            // A string ends at its own quote, at a line break or at the end of the text, and the
            // state keeps no open string. A backslash takes the next character with it, so the
            // inner quote of "a\"b" does not end the string.
            std::size_t to = at + 1;
            while (to < size && text[to] != c && text[to] != '\n') {
                if (text[to] == '\\' && to + 1 < size)
                    ++to;
                ++to;
            }
            to = to < size && text[to] == c ? to + 1 : to;
            // In a selector the string takes the selector's part, so [type="text"] comes out as
            // one span.
            add(at, to, state.where == Where::Selectors ? wordPart() : CssPart::String);
            at = to;
            continue;
        }
        switch (c) {
        case '{':
            // blocks has 32 bits, one for each open block, so nothing is pushed beyond that depth.
            if (state.depth < 32) {
                // An at-rule's block (@media) and a block met in the selectors of a block of rules hold rules.
                const bool rules = state.where == Where::Selectors && state.atRule;
                state.blocks = (state.blocks << 1) | (rules ? 1U : 0U);
                ++state.depth;
            }
            // This looks at the bit just pushed. In "@media print{a{color:red}}" the first '{'
            // makes blocks 1 and selectors follow; the second makes it binary 10 and declarations
            // follow. The first '}' brings back 1, and so selectors.
            state.where = innerIsRules() ? Where::Selectors : Where::Declarations;
            state.atRule = false;
            ++at;
            continue;
        case '}':
            // A '}' with no open block leaves depth at 0 instead of wrapping round. The brace also
            // ends a value that has no ';' after it.
            if (state.depth > 0) {
                state.blocks >>= 1;
                --state.depth;
            }
            state.where = state.depth == 0 || innerIsRules() ? Where::Selectors : Where::Declarations;
            state.atRule = false;
            ++at;
            continue;
        case ';':
            if (state.where == Where::Value)
                state.where = Where::Declarations;
            else if (state.where == Where::Selectors)
                state.atRule = false; // @import "x";
            ++at;
            continue;
        case ':':
            // Only the colon after a property opens a value. A colon that starts a selector word,
            // as in ":root", goes on to the word code below, and one inside a value is passed over
            // as punctuation.
            if (state.where == Where::Declarations) {
                state.where = Where::Value;
                ++at;
                continue;
            }
            break;
        case '!':
            if (state.where == Where::Value) {
                std::size_t to = at + 1;
                while (to < size && isHtmlSpace(text[to]))
                    ++to;
                std::size_t word = to;
                while (word < size && isNameChar(text[word]))
                    ++word;
                // Spaces may stand between '!' and the word, and its case does not matter. With
                // any other word only the '!' is passed over, and the word is then read as part of
                // the value.
                if (equalsIgnoringCase(text.substr(to, word - to), "important")) {
                    add(at, word, CssPart::Important);
                    at = word;
                    continue;
                }
            }
            break;
        case '@':
            if (state.where == Where::Selectors) {
                state.atRule = true;
                std::size_t to = at + 1;
                while (to < size && isNameChar(text[to]))
                    ++to;
                add(at, to, CssPart::AtRule);
                at = to;
                continue;
            }
            break;
        default: break;
        }
        if (state.where == Where::Value) {
            // A number, with its sign, fraction, exponent and unit or percent sign; '#' colours count as numbers.
            const bool sign =
                (c == '+' || c == '-' || c == '.') && at + 1 < size &&
                (isAsciiDigit(text[at + 1]) || (text[at + 1] == '.' && at + 2 < size && isAsciiDigit(text[at + 2])));
            // "-1", ".5" and "-.5" start a number, but "-webkit-box" does not, because no digit
            // follows its sign; it is read as a word.
            if (isAsciiDigit(c) || sign || (c == '#' && at + 1 < size && isNameChar(text[at + 1]))) {
                std::size_t to = at + 1;
                while (to < size && (isAsciiDigit(text[to]) || text[to] == '.'))
                    ++to;
                if (to + 1 < size && (text[to] == 'e' || text[to] == 'E') && isAsciiDigit(text[to + 1])) {
                    to += 1;
                    while (to < size && isAsciiDigit(text[to]))
                        ++to;
                }
                // This takes the unit, as in "2em" or "50%", and also the letters of a colour such
                // as "#ff8800".
                while (to < size && (isNameChar(text[to]) || text[to] == '%'))
                    ++to;
                add(at, to, CssPart::Number);
                at = to;
                continue;
            }
        }
        if (isNameChar(c) || state.where == Where::Selectors) {
            // A word, or in selectors any character of one ('.', '#', '>', '[', ':'...).
            std::size_t to = at + 1;
            if (state.where == Where::Selectors) {
                while (to < size && !isHtmlSpace(text[to]) && text[to] != '{' && text[to] != ',' && text[to] != ';' &&
                       text[to] != '"' && text[to] != '\'' &&
                       !(text[to] == '/' && to + 1 < size && text[to + 1] == '*'))
                    ++to;
                if (c == ',') {
                    at = to;
                    continue;
                }
            } else {
                while (to < size && isNameChar(text[to]))
                    ++to;
            }
            add(at, to, wordPart());
            at = to;
            continue;
        }
        ++at; // punctuation: ( ) , / and the like
    }
    return state;
}

} // namespace quorvel
