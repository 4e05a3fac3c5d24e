// re1's capacity guard: weighing what comes in, and Scintilla's insert check.
#include "CapacityGuard.h"

#include "EditorArea.h"

#include "core/document.h"
#include "core/encoding.h"

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;

// Sets a flag for the lifetime of the scope.
class FlagScope {
public:
    explicit FlagScope(bool& flag) : flag_(flag), was_(flag) { flag_ = true; }
    ~FlagScope() { flag_ = was_; }
    FlagScope(const FlagScope&) = delete;
    FlagScope& operator=(const FlagScope&) = delete;

private:
    bool& flag_;
    bool was_;
};

} // namespace

void CapacityGuard::expect(std::string_view text) const
{
    pending_.assign(text);
    pendingAt_ = 0;
}

bool CapacityGuard::refuses(std::size_t length) const
{
    if (off_)
        return false;
    std::size_t added = length;
    if (pendingAt_ + length <= pending_.size()) {
        added = quorvel::countCharacters(std::string_view(pending_).substr(pendingAt_, length));
        pendingAt_ += length;
    } else {
        expect({});
    }
    return area_->characterCount() + added > quorvel::kCapacity;
}

bool CapacityGuard::fits(std::string_view text, long from, long to) const
{
    const long length = area_->textLength();
    if (from < 0 || to < 0) {
        from = area_->selectionStart();
        to = area_->selectionEnd();
    }
    from = std::clamp(from, 0L, length);
    to = std::clamp(to, from, length);
    const std::size_t adding = quorvel::storedLength(text);
    std::size_t removed = 0;
    std::size_t kept = 0;
    const auto count = [this](long a, long b) {
        return static_cast<std::size_t>(
            area_->SendScintilla(Sci::SCI_COUNTCHARACTERS, static_cast<unsigned long>(a), b));
    };
    if (area_->indexed()) {
        removed = area_->characterIndex(to) - area_->characterIndex(from);
        kept = area_->characterCount() - removed;
    } else {
        removed = count(from, to);
        // Past the indexed size of what stays, more characters than the capacity stay (a character is at
        // most four bytes), and how many more changes nothing; short of it, they are few enough to count.
        kept = static_cast<std::size_t>(length - (to - from)) > quorvel::kCapacityBytes
                   ? quorvel::kCapacity + 1
                   : count(0, from) + count(to, length);
    }
    return quorvel::fitsCapacity(kept + removed, kept + adding);
}

void CapacityGuard::insertWeighed(const std::function<void()>& insert)
{
    // Several selections take the text once each: the check weighs every piece.
    if (area_->SendScintilla(Sci::SCI_GETSELECTIONS) > 1) {
        insert();
        return;
    }
    unchecked(insert);
}

void CapacityGuard::unchecked(const std::function<void()>& work)
{
    const FlagScope off(off_);
    work();
}
