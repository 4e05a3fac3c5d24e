// The SVG and MathML elements and attributes that typing help offers inside <svg> and <math>, in their own
// letter case.
#pragma once

#include "core/htmlelements.h"

#include <span>
#include <string_view>

namespace quorvel {

// The markup language a place in a page is written in, as the browser reads it there.
enum class Markup { Html, Svg, MathMl };

// The elements of a foreign markup (Svg or MathMl), sorted by name ignoring case; an empty span for Html.
// None is void: an element ends with its end tag or a "/>".
std::span<const HtmlElement> foreignElements(Markup markup);
// The element of a foreign markup with a name (any letter case), or nullptr.
const HtmlElement* findForeignElement(Markup markup, std::string_view name);
// The attributes every element of a foreign markup takes, sorted ignoring case.
std::span<const std::string_view> foreignGlobalAttributes(Markup markup);

} // namespace quorvel
