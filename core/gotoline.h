// Go to a line: the prompt's texts and how its answer is read.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quorvel {

inline constexpr std::string_view kGoToLineCaption = "Odi na red";

// "Broj na red (1-N):" for a page of lineCount lines.
std::string goToLinePrompt(std::size_t lineCount);

// The line (from 1) an answer names: digits only, spaces around them
// allowed. A number past the last line names the last line, and 0 the first.
// Anything else (a sign, other characters, nothing) names no line.
std::optional<std::size_t> answeredLine(std::string_view answer, std::size_t lineCount);

} // namespace quorvel
