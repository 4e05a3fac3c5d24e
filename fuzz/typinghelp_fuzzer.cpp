// Fuzzes the rules of help while typing and the CSS reader on any text, with the caret anywhere (the first
// two bytes place it).
//
// Typing help: every list, end tag and name it gives lies within the text and says what the text holds: an
// open element's name follows a '<' and is no void element, a partner has the same name in any case and
// is an end tag for a start tag and the other way round, the typed part of a list is before the caret.
// Typing by hand: the same bytes typed one by one through the rules of what the help adds and how it
// gives way, no list's item taken, come out as typed before the caret, and after it stands only what the
// help added and still holds, end to end.
// CSS: spans lie in the text, in order, never overlapping, and nesting stays within its bounds.
#include "core/addedtext.h"
#include "core/csscolours.h"
#include "core/htmlelements.h"
#include "core/tagassist.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace {

using quorvel::fuzz::check;

void checkTyping(std::string_view text, std::size_t caret)
{
    const std::string_view before = text.substr(0, caret);
    const std::string_view after = text.substr(caret);
    for (const auto where : {quorvel::CaretIn::Page, quorvel::CaretIn::Value}) {
        const quorvel::Offer offer = quorvel::offerAt(before, after, where);
        check(offer.typed <= before.size(), "the typed part lies before the caret");
        for (const std::string& item : offer.items) {
            check(!item.empty(), "no empty item");
            check(quorvel::startsWithIgnoringCase(item, before.substr(before.size() - offer.typed)),
                  "every item begins with what is typed");
            check(quorvel::insertionFor(offer, item).caret <= quorvel::insertionFor(offer, item).text.size(),
                  "an insertion's caret lies in it");
        }
    }
    if (const auto open = quorvel::openElement(before)) {
        check(open->from > 0 && open->from < open->to && open->to <= before.size(), "the open element lies before");
        check(before[open->from - 1] == '<', "an open element's name follows '<'");
        check(!quorvel::isVoidElement(before.substr(open->from, open->to - open->from)), "no void element is open");
    }
    if (const auto slash = quorvel::endTagAfterSlash(before, after, quorvel::CaretIn::Page))
        check(slash->size() >= 2 && slash->back() == '>', "'</' is completed by a name and '>'");
    if (const auto endTag = quorvel::endTagAfterStartTag(before, after, quorvel::CaretIn::Page))
        check(endTag->starts_with("</") && endTag->back() == '>', "a '>' brings an end tag");
    if (const auto name = quorvel::tagNameAt(text, caret)) {
        check(name->from <= caret && caret <= name->to && name->to <= text.size() && name->from < name->to,
              "the caret is in the name");
        if (const auto partner = quorvel::partnerOf(text, *name)) {
            check(partner->to <= text.size() && partner->from < partner->to, "the partner lies in the text");
            check(partner->endTag != name->endTag, "a start tag pairs with an end tag");
            check(quorvel::equalsIgnoringCase(text.substr(partner->from, partner->to - partner->from),
                                              text.substr(name->from, name->to - name->from)),
                  "a pair shares its name");
        }
    }
    quorvel::inStyleElement(text, caret);
}

// Makes the help's changes, listed from the last place to the first.
void make(std::string& page, const std::vector<quorvel::HelpChange>& changes)
{
    std::size_t last = page.size();
    for (const quorvel::HelpChange& change : changes) {
        check(change.from <= change.to && change.to <= last, "changes in order, in the page");
        page.replace(change.from, change.to - change.from, change.text);
        last = change.from;
    }
}

void checkTypingByHand(std::string_view keys)
{
    // Long enough for pages of nested tags; each '>' reads the page back to its start.
    constexpr std::size_t kMostKeys = 4096;
    keys = keys.substr(0, kMostKeys);
    quorvel::AddedText added;
    std::string page;
    std::string typed;
    std::size_t caret = 0;
    using Key = quorvel::AddedText::Key;
    for (const char c : keys) {
        // Enter puts in the page's line break.
        const std::string key = c == '\n' ? std::string("\r\n") : std::string(1, c);
        const auto plan = added.beforeKey(Key::Character, key, caret, caret);
        if (!plan.typedOver) {
            make(page, plan.changes);
            check(page.size() >= caret, "nothing before the caret withdrawn");
            page.insert(caret, key);
            added.changed(caret, static_cast<std::ptrdiff_t>(key.size()));
        }
        caret += key.size();
        typed += key;
        const auto follow = added.afterTyped(std::string_view(page).substr(0, caret),
                                             std::string_view(page).substr(caret), quorvel::CaretIn::Page);
        for (const quorvel::HelpChange& change : follow.changes)
            check(change.from >= caret, "the help changes nothing before the caret");
        make(page, follow.changes);
        added.take(follow);
        check(std::string_view(page).substr(0, caret) == typed, "what is typed comes out as typed");
        // After the caret: what the help added, and nothing else.
        std::size_t at = caret;
        if (const auto& ahead = added.ahead()) {
            check(ahead->from == at && page.compare(at, ahead->text.size(), ahead->text) == 0,
                  "what is typed over stands at the caret");
            at += ahead->text.size();
        }
        for (const auto& endTag : added.endTags()) {
            check(endTag.from == at && endTag.to <= page.size() && endTag.startTagEnd <= caret,
                  "added end tags follow each other after the caret");
            check(std::string_view(page).substr(endTag.from, endTag.to - endTag.from) == "</" + endTag.name + ">",
                  "an added end tag is its element's");
            at = endTag.to;
        }
        check(at == page.size(), "nothing after the caret but what the help added");
    }
}

void checkCss(std::string_view text)
{
    for (const quorvel::CssState start : {quorvel::CssState{}, quorvel::kDeclarations}) {
        std::vector<quorvel::CssSpan> spans;
        const quorvel::CssState end = quorvel::readCss(text, start, spans);
        std::size_t last = 0;
        for (const quorvel::CssSpan& span : spans) {
            check(span.from >= last && span.from < span.to && span.to <= text.size(), "spans in order, in the text");
            last = span.to;
        }
        check(end.depth <= 32, "nesting stays within its bounds");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const std::string_view text(reinterpret_cast<const char*>(data) + 2, size - 2);
    const std::size_t caret = (static_cast<std::size_t>(data[0]) << 8 | data[1]) % (text.size() + 1);
    checkTyping(text, caret);
    checkTypingByHand(text);
    checkCss(text);
    return 0;
}
