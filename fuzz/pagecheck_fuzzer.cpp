// Fuzzes the page check: Tidy and the page's tree read whatever is typed, and every problem it reports lies
// within the text, on whole characters of one line, in order, at the line and column its offset names; its
// other end lies so too, and its fixes' edits lie in order within the text.
#include "core/encoding.h"
#include "core/pagecheck.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace {

using quorvel::fuzz::check;

bool startsCharacter(std::string_view text, std::size_t at)
{
    return at == text.size() || (static_cast<unsigned char>(text[at]) & 0xC0) != 0x80;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const bool valid = quorvel::isValidUtf8(text);
    std::size_t previous = 0;
    for (const quorvel::Problem& problem : quorvel::checkPage(text)) {
        check(problem.offset <= text.size() && problem.length <= text.size() - problem.offset,
              "a problem lies within the text");
        check(problem.offset >= previous, "problems come in the order of their places");
        previous = problem.offset;
        check(!problem.message.empty(), "a problem has a message");
        if (problem.other) {
            check(problem.other->offset <= text.size() && problem.other->length <= text.size() - problem.other->offset,
                  "the other end lies within the text");
            check(text.substr(problem.other->offset, problem.other->length).find_first_of("\r\n") ==
                      std::string_view::npos,
                  "the other end stays on its line");
        }
        for (const quorvel::Fix& fix : problem.fixes) {
            check(!fix.label.empty() && !fix.edits.empty(), "a fix has a name and changes something");
            std::size_t after = 0;
            for (const quorvel::Edit& edit : fix.edits) {
                check(edit.from >= after && edit.from <= edit.to && edit.to <= text.size(),
                      "a fix's edits lie in order within the text");
                after = edit.to;
            }
            const quorvel::Fixed fixed = quorvel::applyFix(text, fix);
            check(fixed.caret <= fixed.text.size(), "the caret after a fix lies within the page");
        }
        const std::string_view marked = text.substr(problem.offset, problem.length);
        check(marked.find_first_of("\r\n") == std::string_view::npos, "a mark stays on its line");
        if (!valid)
            continue;
        check(startsCharacter(text, problem.offset) && startsCharacter(text, problem.offset + problem.length),
              "a mark covers whole characters");
        // Line and column, counted afresh: CR LF, CR and LF end a line.
        std::size_t line = 1;
        std::size_t lineStart = 0;
        for (std::size_t i = 0; i < problem.offset; ++i) {
            if (text[i] == '\n' || (text[i] == '\r' && (i + 1 >= text.size() || text[i + 1] != '\n'))) {
                ++line;
                lineStart = i + 1;
            }
        }
        check(problem.line == line, "the line is the offset's");
        check(problem.column == quorvel::countCharacters(text.substr(lineStart, problem.offset - lineStart)) + 1,
              "the column counts the characters before the offset on its line");
    }
    return 0;
}
