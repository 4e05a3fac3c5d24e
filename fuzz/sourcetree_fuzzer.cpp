// Fuzzes the source tree on any text: every element's place lies within the text in order, every element is
// found again by its path, the element found at a position holds it, a place in the tree always leads to a
// position within the text, and an edit the tree follows without parsing leaves it as a new parse makes it.
#include "core/sourcetree.h"
#include "fuzz/check.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

using quorvel::fuzz::check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const quorvel::SourceTree tree(text);
    const auto& elements = tree.elements();
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const auto& element = elements[i];
        check(element.start <= element.startTagEnd && element.startTagEnd <= element.end && element.end <= size,
              "an element's start, start tag's end and end are in order within the text");
        const quorvel::ElementPath path = tree.pathOf(i);
        check(tree.elementAtPath(path) == i, "an element is found again by its path");
        check(quorvel::parsePath(quorvel::formatPath(path)) == path, "a path reads back as written");
        const auto at =
            tree.position({path, element.texts.empty() ? std::nullopt : std::optional<std::size_t>(0), size % 7});
        check(at && *at <= size, "a place in the tree is a position in the text");
    }
    for (std::size_t position = 0; position <= size; position += 1 + size / 16) {
        if (const auto found = tree.elementAt(position)) {
            const auto& element = elements[*found];
            check(element.hasStartTag() && element.start <= position && position < element.end,
                  "the element found at a position holds it");
        }
    }
    // The edit: where from the first byte, how much goes from the second, what comes from the next three.
    if (size >= 5) {
        const std::size_t at = data[0] % (size + 1);
        const std::size_t removed = std::min<std::size_t>(data[1] % 4, size - at);
        const std::string_view inserted = text.substr(2, data[1] / 64);
        quorvel::SourceTree followed(text);
        if (followed.followEdit(at, text.substr(at, removed), inserted)) {
            std::string edited(text);
            edited.replace(at, removed, inserted);
            const quorvel::SourceTree parsed(edited);
            const auto& a = followed.elements();
            const auto& b = parsed.elements();
            bool same = a.size() == b.size();
            for (std::size_t i = 0; same && i < a.size(); ++i) {
                same = a[i].name == b[i].name && a[i].start == b[i].start && a[i].startTagEnd == b[i].startTagEnd &&
                       a[i].end == b[i].end && a[i].children == b[i].children && a[i].texts.size() == b[i].texts.size();
                for (std::size_t t = 0; same && t < a[i].texts.size(); ++t)
                    same =
                        a[i].texts[t].start == b[i].texts[t].start && a[i].texts[t].original == b[i].texts[t].original;
            }
            check(same, "an edit the tree follows leaves it as a new parse of the edited text makes it");
        }
    }
    return 0;
}
