// The HTML elements and attributes that typing help offers: names, boolean attributes and
// the attributes whose values come from a fixed set.
#pragma once

#include "core/lexicon.h"

#include <span>
#include <string_view>

namespace quorvel {

struct HtmlElement {
    std::string_view name;
    std::span<const std::string_view> attributes; // its own, the global ones aside
};

// Every element of the standard in use today, obsolete ones left out, sorted by name.
std::span<const HtmlElement> htmlElements();
// The element of a name, any letter case; nullptr when the name is no element of the table.
const HtmlElement* findHtmlElement(std::string_view name);

// The attributes every element takes, sorted.
std::span<const std::string_view> globalAttributes();
// True when the attribute is written bare (disabled, checked...), any letter case.
bool isBooleanAttribute(std::string_view attribute);
// The values an attribute of an element takes from a fixed set (type on input, target, dir...), or an
// empty span when its value is free. Any letter case.
std::span<const std::string_view> attributeValues(std::string_view element, std::string_view attribute);

} // namespace quorvel
