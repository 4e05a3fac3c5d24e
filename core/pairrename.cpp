// A tag name and its partner's, renamed together.
#include "core/pairrename.h"

#include "core/lexicon.h"

namespace quorvel {

namespace {

// Keeps the offsets of a tag name and its partner's in step with edits to the page, so that the
// partner can be rewritten to match. follow() runs before an edit and picks the pair, changed()
// shifts the offsets by that edit, and rename() then compares the two names and returns the
// replacement.
std::size_t nameEnd(std::string_view text, std::size_t from)
{
    while (from < text.size() && isTagNameByte(text[from]))
        ++from;
    return from;
}

char byteAt(std::string_view text, std::size_t at) { return at < text.size() ? text[at] : '\0'; }

} // namespace

bool PairRename::follow(std::string_view text, std::size_t from, std::size_t to)
{
    // The pair is kept without a new lookup, so a name erased to nothing still has its partner.
    if (following_ && name_ <= from && to <= nameEnd(text, name_) && name_ <= text.size()) {
        ending_ = byteAt(text, nameEnd(text, name_));
        return true;
    }
    following_ = false;
    const auto name = tagNameAt(text, from);
    if (!name || to > name->to)
        return false;
    const char ending = byteAt(text, name->to);
    if (ending != ' ' && ending != '\t' && ending != '\r' && ending != '\n' && ending != '/' && ending != '>')
        return false;
    const auto partner = partnerOf(text, *name);
    if (!partner)
        return false;
    following_ = true;
    name_ = name->from;
    ending_ = ending;
    partner_ = *partner;
    return true;
}

std::optional<HelpChange> PairRename::rename(std::string_view text)
{
    if (!following_ || name_ > text.size())
        return std::nullopt;
    const std::size_t end = nameEnd(text, name_);
    // In "<div>" the ending is '>'; a space typed after "di" makes the name end at ' ' instead,
    // and the pair is dropped.
    if (byteAt(text, end) != ending_ || partner_.to > text.size()) {
        following_ = false;
        return std::nullopt;
    }
    const std::string_view name = text.substr(name_, end - name_);
    if (name.empty() || text.substr(partner_.from, partner_.to - partner_.from) == name)
        return std::nullopt;
    HelpChange change{partner_.from, partner_.to, std::string(name)};
    // Must use the partner's old width, so it comes before partner_.to changes: name_ 6, partner 1
    // to 2 and new name "bi" give 6 + 2 - 1 = 7.
    if (partner_.from < name_)
        name_ = name_ + name.size() - (partner_.to - partner_.from);
    partner_.to = partner_.from + name.size();
    return change;
}

void PairRename::changed(std::size_t position, std::ptrdiff_t added)
{
    if (!following_)
        return;
    if (added > 0) {
        const auto n = static_cast<std::size_t>(added);
        if (position > partner_.from && position < partner_.to) {
            following_ = false;
            return;
        }
        if (position <= partner_.from) {
            partner_.from += n;
            partner_.to += n;
        }
        // Strictly less: text inserted at name_ itself becomes part of the name, so its start
        // stays.
        if (position < name_)
            name_ += n;
        return;
    }
    const std::size_t to = position + static_cast<std::size_t>(-added);
    // The partner cut into, or the '<' or "</" before the name: no pair to follow any more.
    if ((position < partner_.to && partner_.from < to) || (position < name_ && to >= name_)) {
        following_ = false;
        return;
    }
    if (to <= partner_.from) {
        partner_.from -= to - position;
        partner_.to -= to - position;
    }
    // A removal starting at name_ takes only the name's own bytes or later ones, so the start
    // stays put.
    if (to <= name_)
        name_ -= to - position;
}

} // namespace quorvel
