// Fuzzes the source tree on any text: every element's place lies within the text in order, every element is
// found again by its path, the element found at a position holds it, and a place in the tree always leads to
// a position within the text.
#include "core/sourcetree.h"
#include "fuzz/check.h"

#include <cstddef>
#include <cstdint>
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
        const auto at = tree.position({path, element.texts.empty() ? std::nullopt : std::optional<std::size_t>(0),
                                       size % 7});
        check(at && *at <= size, "a place in the tree is a position in the text");
    }
    for (std::size_t position = 0; position <= size; position += 1 + size / 16) {
        if (const auto found = tree.elementAt(position)) {
            const auto& element = elements[*found];
            check(element.hasStartTag() && element.start <= position && position < element.end,
                  "the element found at a position holds it");
        }
    }
    return 0;
}
