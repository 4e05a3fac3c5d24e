// The page as a browser's parser builds it (gumbo), walked: what the source tree, the page check and the
// list of files a page names each read from it. Inside core only; it includes gumbo.
#pragma once

#include <gumbo.h>

#include <cstddef>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

namespace quorvel {

inline bool isGumboElement(const GumboNode* node)
{
    return node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE;
}

// Parses text (UTF-8) and calls visit(element, parent) for every element, a template's content included,
// depth first in document order, without recursion (a page may nest deeply). Elements are numbered in the
// order they are visited; parent is the number of the element's parent, or kNoParent for the root.
inline constexpr std::size_t kNoParent = static_cast<std::size_t>(-1);

template <typename Visit>
void forEachElement(std::string_view text, Visit visit)
{
    const std::unique_ptr<GumboOutput, void (*)(GumboOutput*)> output(
        gumbo_parse_with_options(&kGumboDefaultOptions, text.data(), text.size()),
        [](GumboOutput* parsed) { gumbo_destroy_output(&kGumboDefaultOptions, parsed); });
    if (!output || !output->root || !isGumboElement(output->root))
        return;
    std::vector<std::pair<const GumboNode*, std::size_t>> stack{{output->root, kNoParent}};
    for (std::size_t number = 0; !stack.empty(); ++number) {
        const auto [node, parent] = stack.back();
        stack.pop_back();
        visit(*node, parent);
        const GumboVector& children = node->v.element.children;
        for (unsigned i = children.length; i-- > 0;) {
            const auto* child = static_cast<const GumboNode*>(children.data[i]);
            if (isGumboElement(child))
                stack.emplace_back(child, number);
        }
    }
}

} // namespace quorvel
