// Go to a line: the prompt's text and the answer's bounds.
#include "core/gotoline.h"

#include <algorithm>
#include <charconv>

namespace quorvel {

std::string goToLinePrompt(std::size_t lineCount) { return "Broj na red (1-" + std::to_string(lineCount) + "):"; }

std::optional<std::size_t> answeredLine(std::string_view answer, std::size_t lineCount)
{
    const auto first = answer.find_first_not_of(' ');
    if (first == std::string_view::npos)
        return std::nullopt;
    answer = answer.substr(first, answer.find_last_not_of(' ') - first + 1);
    std::size_t line = 0;
    const auto [end, error] = std::from_chars(answer.data(), answer.data() + answer.size(), line);
    if (end != answer.data() + answer.size() || (error != std::errc() && error != std::errc::result_out_of_range))
        return std::nullopt;
    // Too many digits for a number are past the last line too.
    if (error != std::errc() || line > lineCount)
        return std::max<std::size_t>(lineCount, 1);
    return std::max<std::size_t>(line, 1);
}

} // namespace quorvel
