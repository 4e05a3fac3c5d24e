// The typing help's own text after the caret: typed over, withdrawn, or given up for an end tag typed by hand.
#include "core/addedtext.h"

#include "core/htmlelements.h"

#include <algorithm>

namespace quorvel {

namespace {

bool overlaps(std::size_t from, std::size_t to, const HelpChange& change)
{
    return from < change.to && change.from < to;
}

} // namespace

AddedText::BeforeKey AddedText::beforeKey(Key key, std::string_view typed, std::size_t from, std::size_t to)
{
    BeforeKey result;
    // Where the caret has left what was added, that is the page's text now.
    if (ahead_ && (from != to || ahead_->from != from))
        ahead_.reset();
    std::erase_if(endTags_, [&](const EndTag& e) { return from < e.startTagEnd || to > e.from; });
    if (key == Key::Character && ahead_ && !typed.empty() && ahead_->text.starts_with(typed)) {
        ahead_->from += typed.size();
        ahead_->text.erase(0, typed.size());
        if (ahead_->text.empty())
            ahead_.reset();
        result.typedOver = true;
        return result;
    }
    // Delete takes what the caret stands before, as the user sees it: that is no longer the help's.
    if (ahead_ && key == Key::Delete)
        ahead_.reset();
    // A value is typed before its closing quote, which goes with Backspace over the opening one.
    if (ahead_ && ahead_->value && !(key == Key::Backspace && *ahead_->value == from))
        return result;
    // Backspace over the '>' that brought an end tag takes that end tag back with it.
    if (key == Key::Backspace && from == to) {
        for (auto e = endTags_.rbegin(); e != endTags_.rend(); ++e) {
            if (e->startTagEnd == from)
                result.changes.push_back({e->from, e->to, {}});
        }
    }
    if (ahead_)
        result.changes.push_back({ahead_->from, ahead_->from + ahead_->text.size(), {}});
    std::sort(result.changes.begin(), result.changes.end(),
              [](const HelpChange& a, const HelpChange& b) { return a.from > b.from; });
    count(result.changes);
    return result;
}

AddedText::Follow AddedText::afterTyped(std::string_view before, std::string_view after, CaretIn where) const
{
    Follow follow;
    const std::size_t caret = before.size();
    follow.caret = caret;
    if (before.empty())
        return follow;
    if (before.back() == '/') {
        const auto rest = endTagAfterSlash(before, after, where);
        if (!rest)
            return follow;
        // The end tag the element's '>' added, right here, becomes this one.
        const auto open = openElement(before.substr(0, caret - 2));
        const auto here = std::find_if(endTags_.begin(), endTags_.end(), [&](const EndTag& e) {
            return e.from == caret && open && e.startTag + 1 == open->from;
        });
        follow.changes.push_back({caret, here != endTags_.end() ? here->to : caret, *rest});
        follow.ahead = Ahead{caret, *rest, std::nullopt};
        return follow;
    }
    if (before.back() != '>')
        return follow;
    const auto tag = tagEndedAt(before);
    if (!tag)
        return follow;
    // The elements this tag closes: their added end tags go.
    std::vector<std::size_t> closed;
    if (tag->endTag && isRawText(tag->name)) {
        for (const EndTag& e : endTags_) {
            if (equalsIgnoringCase(e.name, tag->name) && e.startTagEnd <= tag->at)
                closed.push_back(e.startTag);
        }
    } else if (where == CaretIn::Page && !endTags_.empty()) {
        closed = elementsClosedBy(before.substr(0, tag->at), tag->name, tag->endTag);
    }
    std::vector<const EndTag*> withdrawn;
    for (const EndTag& e : endTags_) {
        if (e.from >= caret && std::find(closed.begin(), closed.end(), e.startTag) != closed.end())
            withdrawn.push_back(&e);
    }
    std::optional<std::string> endTag;
    if (!tag->endTag) {
        // What follows once those have gone.
        std::size_t skip = 0;
        for (bool more = true; more;) {
            more = false;
            for (const EndTag* e : withdrawn) {
                if (e->from == caret + skip && e->to - caret <= after.size()) {
                    skip = e->to - caret;
                    more = true;
                }
            }
        }
        endTag = endTagAfterStartTag(before, after.substr(skip), where);
    }
    const std::size_t start = tag->at;
    for (auto e = withdrawn.rbegin(); e != withdrawn.rend(); ++e) {
        if (endTag && (*e)->from == caret && after.substr(0, (*e)->to - caret) == *endTag) {
            // The same end tag stands here already: it now closes the new element.
            follow.reowned = **e;
            follow.reowned->startTag = start;
            follow.reowned->startTagEnd = caret;
            follow.reowned->name = tag->name;
            endTag.reset();
            continue;
        }
        follow.changes.push_back({(*e)->from, (*e)->to, {}});
    }
    if (endTag) {
        if (!follow.changes.empty() && follow.changes.back().from == caret)
            follow.changes.back().text = *endTag;
        else
            follow.changes.push_back({caret, caret, *endTag});
        follow.endTag = EndTag{start, caret, caret, caret + endTag->size(), std::string(tag->name)};
    }
    return follow;
}

AddedText::Follow AddedText::withoutInsertion(Follow follow)
{
    // What stood where the insertion was to go stays too.
    std::erase_if(follow.changes, [](const HelpChange& change) { return !change.text.empty(); });
    follow.ahead.reset();
    follow.endTag.reset();
    return follow;
}

void AddedText::take(const Follow& follow)
{
    if (follow.reowned) {
        for (EndTag& e : endTags_) {
            if (e.from == follow.reowned->from)
                e = *follow.reowned;
        }
    }
    count(follow.changes);
    if (follow.ahead)
        ahead_ = follow.ahead;
    if (follow.endTag) {
        const auto at = std::find_if(endTags_.begin(), endTags_.end(),
                                     [&](const EndTag& e) { return e.from >= follow.endTag->from; });
        endTags_.insert(at, *follow.endTag);
    }
}

void AddedText::addClosingQuote(std::size_t at, std::string quote) { ahead_ = Ahead{at, std::move(quote), at}; }

void AddedText::count(const std::vector<HelpChange>& changes)
{
    for (const HelpChange& change : changes) {
        const auto grown =
            static_cast<std::ptrdiff_t>(change.text.size()) - static_cast<std::ptrdiff_t>(change.to - change.from);
        const auto moved = [&](std::size_t& at) {
            if (at >= change.to && (at > change.from || change.from == change.to))
                at = static_cast<std::size_t>(static_cast<std::ptrdiff_t>(at) + grown);
        };
        if (ahead_ && overlaps(ahead_->from, ahead_->from + ahead_->text.size(), change))
            ahead_.reset();
        else if (ahead_)
            moved(ahead_->from);
        std::erase_if(endTags_, [&](const EndTag& e) { return overlaps(e.from, e.to, change); });
        for (EndTag& e : endTags_) {
            moved(e.from);
            moved(e.to);
        }
    }
}

void AddedText::changed(std::size_t position, std::ptrdiff_t added)
{
    if (added > 0) {
        const auto n = static_cast<std::size_t>(added);
        // Inserted at a start goes before it; at an end, after it.
        const auto start = [&](std::size_t& at) {
            if (position <= at)
                at += n;
        };
        const auto end = [&](std::size_t& at) {
            if (position < at)
                at += n;
        };
        if (ahead_ && position > ahead_->from && position < ahead_->from + ahead_->text.size())
            ahead_.reset();
        else if (ahead_)
            start(ahead_->from);
        if (ahead_ && ahead_->value && position < *ahead_->value)
            *ahead_->value += n;
        std::erase_if(endTags_, [&](const EndTag& e) { return position > e.from && position < e.to; });
        for (EndTag& e : endTags_) {
            start(e.startTag);
            end(e.startTagEnd);
            start(e.from);
            end(e.to);
        }
        return;
    }
    const std::size_t to = position + static_cast<std::size_t>(-added);
    const HelpChange removed{position, to, {}};
    const auto moved = [&](std::size_t& at) {
        if (at >= to)
            at -= to - position;
    };
    if (ahead_ && overlaps(ahead_->from, ahead_->from + ahead_->text.size(), removed))
        ahead_.reset();
    else if (ahead_)
        moved(ahead_->from);
    if (ahead_ && ahead_->value && position < *ahead_->value)
        ahead_->value = to <= *ahead_->value ? *ahead_->value - (to - position) : position;
    // An end tag, or the start tag that brought it, cut into: what is left of it is the page's.
    std::erase_if(endTags_, [&](const EndTag& e) {
        return overlaps(e.from, e.to, removed) || overlaps(e.startTag, e.startTagEnd, removed);
    });
    for (EndTag& e : endTags_) {
        moved(e.startTag);
        moved(e.startTagEnd);
        moved(e.from);
        moved(e.to);
    }
}

void AddedText::forget()
{
    ahead_.reset();
    endTags_.clear();
}

} // namespace quorvel
