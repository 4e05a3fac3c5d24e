// CSS read for colouring: the parts of a style sheet or a style attribute's declarations, line by line.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace quorvel {

enum class CssPart : unsigned char { Selector, AtRule, Property, Value, Number, String, Comment, Important };

struct CssSpan {
    std::size_t from = 0; // bytes of the text read
    std::size_t to = 0;
    CssPart part = CssPart::Value;
    bool operator==(const CssSpan&) const = default;
};

// Where reading stands between two pieces of text, so that a style sheet can be read a line at a time.
struct CssState {
    enum class Where : unsigned char { Selectors, Declarations, Value };
    Where where = Where::Selectors;
    bool inComment = false;
    // Open blocks, innermost in the lowest bit: 1 for a block of rules (@media...), 0 for declarations.
    std::uint32_t blocks = 0;
    std::uint8_t depth = 0;
    bool atRule = false; // the selectors part is an at-rule's prelude
    bool operator==(const CssState&) const = default;
};

// The state a style attribute's value starts in: declarations, outside any block.
inline constexpr CssState kDeclarations{CssState::Where::Declarations};

// Reads text from state, adding the spans of its parts to spans (positions from the start of text; white
// space and punctuation get none); returns the state after it.
CssState readCss(std::string_view text, CssState state, std::vector<CssSpan>& spans);

} // namespace quorvel
