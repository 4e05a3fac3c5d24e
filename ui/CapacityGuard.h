// re1's capacity guard: what comes into the page is weighed whole before it goes in, and Scintilla's insert
// check refuses whatever would still take the page past the capacity.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

class EditorArea;

// The insert check Scintilla sends carries only the byte length of what it inserts. Text that comes in
// through the editing area is noted here first (expect), so the check can count its characters; bytes not
// covered by it count as a character each, which never lets the page grow past the capacity.
class CapacityGuard {
public:
    explicit CapacityGuard(const EditorArea* area) : area_(area) {}
    CapacityGuard(const CapacityGuard&) = delete;
    CapacityGuard& operator=(const CapacityGuard&) = delete;

    // Whether text (UTF-8, as the page takes it) fits in place of the bytes from..to, or of the selection
    // when either is negative, by quorvel::fitsCapacity. Its line breaks count as stored (CR LF).
    bool fits(std::string_view text, long from, long to) const;
    // Notes text as what Scintilla inserts next.
    void expect(std::string_view text) const;
    // Runs insert, which puts in text fits() has weighed whole in place of the selection, without the insert
    // check weighing it again once the selection is gone: on a page loaded over the capacity, that check
    // would refuse a replacement that leaves the page shorter.
    void insertWeighed(const std::function<void()>& insert);
    // Runs work with the check off (a page being loaded).
    void unchecked(const std::function<void()>& work);
    // Scintilla's insert check for an insertion of length bytes: true when it must be refused.
    bool refuses(std::size_t length) const;

private:
    const EditorArea* area_;
    bool off_ = false;
    mutable std::string pending_;
    mutable std::size_t pendingAt_ = 0;
};
