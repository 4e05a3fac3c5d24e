// MemoryEditingArea: an editing area held in memory, for the core's tests and figures.
#pragma once

#include "core/document.h"

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// UTF-8 text, caret, selection (in characters) and a focus flag. It keeps the window's editing area's
// rules: a piece that would take the text past kCapacity is refused whole, and the caret then goes to the
// end, as the window's area puts it there after any insertion at the end.
class MemoryEditingArea final : public EditingArea {
public:
    MemoryEditingArea() = default;
    explicit MemoryEditingArea(std::string text);

    const std::string& text() const { return text_; }
    void setText(std::string text); // caret to the end, no selection
    std::size_t anchor() const { return anchor_; }
    bool hasSelection() const { return anchor_ != caret_; }
    void select(std::size_t anchor, std::size_t caret);
    bool focused() const { return focused_; }
    void setFocused(bool focused) { focused_ = focused; }

    std::size_t length() const override { return length_; }
    bool endsWithLineBreakOrEmpty() const override;
    void collapseSelection(std::size_t pos) override;
    void insertAtEndWithoutUndo(std::string_view piece) override;
    std::size_t caret() const override { return caret_; }
    void focus() override { focused_ = true; }
    void clear() override;

private:
    std::string text_;
    std::size_t length_ = 0; // in characters
    std::size_t caret_ = 0;
    std::size_t anchor_ = 0;
    bool focused_ = false;
};

} // namespace quorvel
