// The SVG and MathML tables, written from the element and attribute indices of SVG 2 (W3C Candidate
// Recommendation) and MathML Core. SVG's attributes are its own letter case (viewBox, refX); presentation
// attributes are taken by every SVG element. Deprecated xlink: attributes are left out for href.
#include "core/foreignelements.h"

#include "core/lexicon.h"

#include <algorithm>

namespace quorvel {

namespace {

using Names = std::span<const std::string_view>;

// Makes a table row's view of one of the name arrays below. The parameter is a reference, so the
// array keeps its length in its type and the span takes its size from there; passed by value it
// would decay to a pointer and the length would be lost. The span copies nothing, so what is
// passed must live as long as the tables do, as these namespace-scope arrays do. A temporary would
// leave the span dangling.
constexpr Names own(const auto& names) { return Names(names); }
// For elements that take just the attributes of their markup's global list. C++ has no zero-length
// arrays, so such an element cannot have an array of its own to pass to own(). The span has size 0
// and may be looped over like any other.
constexpr Names kNone{};

// ---- SVG ------------------------------------------------------------------------------------------------

// Core, styling, conditional processing and presentation attributes.
constexpr std::string_view kSvgGlobal[] = {"alignment-baseline",
                                           "baseline-shift",
                                           "class",
                                           "clip-path",
                                           "clip-rule",
                                           "color",
                                           "color-interpolation",
                                           "color-interpolation-filters",
                                           "cursor",
                                           "direction",
                                           "display",
                                           "dominant-baseline",
                                           "fill",
                                           "fill-opacity",
                                           "fill-rule",
                                           "filter",
                                           "flood-color",
                                           "flood-opacity",
                                           "font-family",
                                           "font-size",
                                           "font-size-adjust",
                                           "font-stretch",
                                           "font-style",
                                           "font-variant",
                                           "font-weight",
                                           "id",
                                           "image-rendering",
                                           "lang",
                                           "letter-spacing",
                                           "lighting-color",
                                           "marker-end",
                                           "marker-mid",
                                           "marker-start",
                                           "mask",
                                           "opacity",
                                           "overflow",
                                           "paint-order",
                                           "pointer-events",
                                           "requiredExtensions",
                                           "shape-rendering",
                                           "stop-color",
                                           "stop-opacity",
                                           "stroke",
                                           "stroke-dasharray",
                                           "stroke-dashoffset",
                                           "stroke-linecap",
                                           "stroke-linejoin",
                                           "stroke-miterlimit",
                                           "stroke-opacity",
                                           "stroke-width",
                                           "style",
                                           "systemLanguage",
                                           "tabindex",
                                           "text-anchor",
                                           "text-decoration",
                                           "text-overflow",
                                           "text-rendering",
                                           "transform",
                                           "transform-origin",
                                           "unicode-bidi",
                                           "vector-effect",
                                           "visibility",
                                           "white-space",
                                           "word-spacing",
                                           "writing-mode",
                                           "xml:space"};

// The same eight names as the link list in htmlelements.cpp, but a separate array, since the
// tables of each file are private to it. A name added to one is not carried to the other.
constexpr std::string_view kSvgA[] = {"download",       "href", "hreflang", "ping",
                                      "referrerpolicy", "rel",  "target",   "type"};
// Serves both animate and set, so a name added or removed here changes what is offered on both.
// The two longer animation lists below repeat names from this one and have to be kept in step by
// hand.
constexpr std::string_view kAnimate[] = {
    "accumulate", "additive", "attributeName", "begin", "by",          "calcMode",  "dur",     "end", "from",  "href",
    "keySplines", "keyTimes", "max",           "min",   "repeatCount", "repeatDur", "restart", "to",  "values"};
// Motion moves the element along a path instead of animating a named attribute, so attributeName
// is absent, while keyPoints, path and rotate are added: 19 names in kAnimate, less 1, plus 3,
// gives the 21 here.
constexpr std::string_view kAnimateMotion[] = {
    "accumulate", "additive",    "begin",     "by",         "calcMode", "dur", "end",
    "from",       "href",        "keyPoints", "keySplines", "keyTimes", "max", "min",
    "path",       "repeatCount", "repeatDur", "restart",    "rotate",   "to",  "values"};
// The names of kAnimate plus type, which says which kind of transform is animated: 19 + 1 = 20.
// They are written out again because a span can view just one contiguous array, so two lists
// cannot be joined into one row.
constexpr std::string_view kAnimateTransform[] = {
    "accumulate", "additive", "attributeName", "begin", "by",          "calcMode",  "dur",     "end", "from", "href",
    "keySplines", "keyTimes", "max",           "min",   "repeatCount", "repeatDur", "restart", "to",  "type", "values"};
constexpr std::string_view kCircle[] = {"cx", "cy", "pathLength", "r"};
constexpr std::string_view kClipPath[] = {"clipPathUnits"};
constexpr std::string_view kDiscard[] = {"begin", "href"};
constexpr std::string_view kEllipse[] = {"cx", "cy", "pathLength", "rx", "ry"};
// The five names that filter primitives share: the area a primitive works on and the name its
// result is kept under. feFlood and feMerge use the list as it stands, having no in attribute: a
// flood is made from flood-color and flood-opacity, which are in the global list, and a merge gets
// its inputs from feMergeNode children. The longer primitive lists repeat these five names.
constexpr std::string_view kRegion[] = {"height", "result", "width", "x", "y"};
constexpr std::string_view kFeBlend[] = {"height", "in", "in2", "mode", "result", "width", "x", "y"};
constexpr std::string_view kFeColorMatrix[] = {"height", "in", "result", "type", "values", "width", "x", "y"};
// kRegion plus in, the input image, for primitives with one input and nothing else to set on the
// element itself. feComponentTransfer belongs here because its settings sit on its feFunc
// children, listed under kFeFunc.
constexpr std::string_view kFeIn[] = {"height", "in", "result", "width", "x", "y"};
constexpr std::string_view kFeComposite[] = {"height", "in",       "in2",    "k1",    "k2", "k3",
                                             "k4",     "operator", "result", "width", "x",  "y"};
constexpr std::string_view kFeConvolveMatrix[] = {
    "bias",    "divisor", "edgeMode", "height", "in", "kernelMatrix", "order", "preserveAlpha", "result",
    "targetX", "targetY", "width",    "x",      "y"};
constexpr std::string_view kFeDiffuseLighting[] = {"diffuseConstant", "height", "in", "result",
                                                   "surfaceScale",    "width",  "x",  "y"};
// Shows the order these lists keep: letter case is ignored and a name comes before longer names
// that begin with it, so x, xChannelSelector, y, yChannelSelector. A new name has to go in at its
// place by that rule, since the header promises sorted lists for the global attributes and the
// element lists follow the same order.
constexpr std::string_view kFeDisplacementMap[] = {
    "height", "in", "in2", "result", "scale", "width", "x", "xChannelSelector", "y", "yChannelSelector"};
// Light sources are children of a lighting primitive and not primitives themselves, so they have
// neither a region nor a result.
constexpr std::string_view kFeDistantLight[] = {"azimuth", "elevation"};
constexpr std::string_view kFeDropShadow[] = {"dx", "dy", "height", "in", "result", "stdDeviation", "width", "x", "y"};
// One list for the four channel elements feFuncA, feFuncB, feFuncG and feFuncR. Which names have
// an effect depends on the value of type: slope and intercept for linear, tableValues for table
// and discrete, amplitude, exponent and offset for gamma. The list does not look at that value and
// holds them all.
constexpr std::string_view kFeFunc[] = {"amplitude", "exponent", "intercept", "offset", "slope", "tableValues", "type"};
constexpr std::string_view kFeGaussianBlur[] = {"edgeMode",     "height", "in", "result",
                                                "stdDeviation", "width",  "x",  "y"};
// Its picture comes from href and not from another primitive's result, so there is no in here.
constexpr std::string_view kFeImage[] = {"crossorigin", "height", "href", "preserveAspectRatio",
                                         "result",      "width",  "x",    "y"};
constexpr std::string_view kFeMergeNode[] = {"in"};
constexpr std::string_view kFeMorphology[] = {"height", "in", "operator", "radius", "result", "width", "x", "y"};
constexpr std::string_view kFeOffset[] = {"dx", "dy", "height", "in", "result", "width", "x", "y"};
// In this list x and y are the position of the light, with z as its height, not the corner of a
// filter region as in kRegion.
constexpr std::string_view kFePointLight[] = {"x", "y", "z"};
constexpr std::string_view kFeSpecularLighting[] = {
    "height", "in", "result", "specularConstant", "specularExponent", "surfaceScale", "width", "x", "y"};
constexpr std::string_view kFeSpotLight[] = {"limitingConeAngle", "pointsAtX", "pointsAtY", "pointsAtZ",
                                             "specularExponent",  "x",         "y",         "z"};
constexpr std::string_view kFeTurbulence[] = {"baseFrequency", "height", "numOctaves", "result", "seed",
                                              "stitchTiles",   "type",   "width",      "x",      "y"};
constexpr std::string_view kFilter[] = {"filterUnits", "height", "primitiveUnits", "width", "x", "y"};
constexpr std::string_view kBox[] = {"height", "width", "x", "y"};
constexpr std::string_view kImage[] = {"crossorigin", "height", "href", "preserveAspectRatio", "width", "x", "y"};
constexpr std::string_view kLine[] = {"pathLength", "x1", "x2", "y1", "y2"};
constexpr std::string_view kLinearGradient[] = {
    "gradientTransform", "gradientUnits", "href", "spreadMethod", "x1", "x2", "y1", "y2"};
constexpr std::string_view kMarker[] = {"markerHeight",        "markerUnits", "markerWidth", "orient",
                                        "preserveAspectRatio", "refX",        "refY",        "viewBox"};
constexpr std::string_view kMask[] = {"height", "maskContentUnits", "maskUnits", "width", "x", "y"};
// mpath points at the path that an animateMotion follows, so the reference is all it needs.
constexpr std::string_view kHref[] = {"href"};
constexpr std::string_view kPath[] = {"d", "pathLength"};
constexpr std::string_view kPattern[] = {"height",
                                         "href",
                                         "patternContentUnits",
                                         "patternTransform",
                                         "patternUnits",
                                         "preserveAspectRatio",
                                         "viewBox",
                                         "width",
                                         "x",
                                         "y"};
// Shared by polygon and polyline, which read points alike and differ in whether the outline is
// closed.
constexpr std::string_view kPoly[] = {"pathLength", "points"};
constexpr std::string_view kRadialGradient[] = {
    "cx", "cy", "fr", "fx", "fy", "gradientTransform", "gradientUnits", "href", "r", "spreadMethod"};
constexpr std::string_view kRect[] = {"height", "pathLength", "rx", "ry", "width", "x", "y"};
constexpr std::string_view kSvgScript[] = {"crossorigin", "href", "type"};
constexpr std::string_view kStop[] = {"offset"};
// title is an own attribute here because kSvgGlobal has no title. HTML keeps it in its global
// list, so the style list in htmlelements.cpp goes without it.
constexpr std::string_view kSvgStyle[] = {"media", "title", "type"};
// The namespace declarations are held as plain names, colon included, and sort like the others: x,
// xmlns, xmlns:xlink, y. They are listed for svg alone, the usual root of a standalone drawing,
// where the declarations are needed.
constexpr std::string_view kSvg[] = {"height", "preserveAspectRatio", "viewBox", "width", "x",
                                     "xmlns",  "xmlns:xlink",         "y"};
constexpr std::string_view kSymbol[] = {"height", "preserveAspectRatio", "refX", "refY", "viewBox", "width", "x", "y"};
// Shared by text and tspan, since a tspan can move and stretch its part of the text in the same
// way as the whole.
constexpr std::string_view kText[] = {"dx", "dy", "lengthAdjust", "rotate", "textLength", "x", "y"};
constexpr std::string_view kTextPath[] = {"href", "lengthAdjust", "method",      "path",
                                          "side", "spacing",      "startOffset", "textLength"};
constexpr std::string_view kView[] = {"preserveAspectRatio", "viewBox"};

// clang-format off
constexpr HtmlElement kSvgElements[] = {
    {"a", own(kSvgA)}, {"animate", own(kAnimate)}, {"animateMotion", own(kAnimateMotion)},
    {"animateTransform", own(kAnimateTransform)}, {"circle", own(kCircle)},
    {"clipPath", own(kClipPath)}, {"defs", kNone}, {"desc", kNone},
    {"discard", own(kDiscard)}, {"ellipse", own(kEllipse)}, {"feBlend", own(kFeBlend)},
    {"feColorMatrix", own(kFeColorMatrix)}, {"feComponentTransfer", own(kFeIn)},
    {"feComposite", own(kFeComposite)}, {"feConvolveMatrix", own(kFeConvolveMatrix)},
    {"feDiffuseLighting", own(kFeDiffuseLighting)}, {"feDisplacementMap", own(kFeDisplacementMap)},
    {"feDistantLight", own(kFeDistantLight)}, {"feDropShadow", own(kFeDropShadow)},
    {"feFlood", own(kRegion)}, {"feFuncA", own(kFeFunc)}, {"feFuncB", own(kFeFunc)},
    {"feFuncG", own(kFeFunc)}, {"feFuncR", own(kFeFunc)},
    {"feGaussianBlur", own(kFeGaussianBlur)}, {"feImage", own(kFeImage)},
    {"feMerge", own(kRegion)}, {"feMergeNode", own(kFeMergeNode)},
    {"feMorphology", own(kFeMorphology)}, {"feOffset", own(kFeOffset)},
    {"fePointLight", own(kFePointLight)}, {"feSpecularLighting", own(kFeSpecularLighting)},
    {"feSpotLight", own(kFeSpotLight)}, {"feTile", own(kFeIn)},
    {"feTurbulence", own(kFeTurbulence)}, {"filter", own(kFilter)},
    {"foreignObject", own(kBox)}, {"g", kNone}, {"image", own(kImage)},
    {"line", own(kLine)}, {"linearGradient", own(kLinearGradient)}, {"marker", own(kMarker)},
    {"mask", own(kMask)}, {"metadata", kNone}, {"mpath", own(kHref)},
    {"path", own(kPath)}, {"pattern", own(kPattern)}, {"polygon", own(kPoly)},
    {"polyline", own(kPoly)}, {"radialGradient", own(kRadialGradient)}, {"rect", own(kRect)},
    {"script", own(kSvgScript)}, {"set", own(kAnimate)}, {"stop", own(kStop)},
    {"style", own(kSvgStyle)}, {"svg", own(kSvg)}, {"switch", kNone},
    {"symbol", own(kSymbol)}, {"text", own(kText)}, {"textPath", own(kTextPath)},
    {"title", kNone}, {"tspan", own(kText)}, {"use", own(kBox)}, {"view", own(kView)},
};
// clang-format on

// ---- MathML Core ----------------------------------------------------------------------------------------

constexpr std::string_view kMathGlobal[] = {"autofocus", "class",    "dir",   "displaystyle", "id",    "mathbackground",
                                            "mathcolor", "mathsize", "nonce", "scriptlevel",  "style", "tabindex"};
// Shared by annotation and annotation-xml; it names the format of the annotation's content.
constexpr std::string_view kEncoding[] = {"encoding"};
// display chooses between block and inline for the whole formula. It is not the displaystyle of
// kMathGlobal, which any MathML element may set for its own content.
constexpr std::string_view kMath[] = {"display"};
constexpr std::string_view kMfrac[] = {"linethickness"};
// MathML Core keeps mathvariant for mi alone, where it turns off the automatic italics of a single
// letter, so it is not among the global names.
constexpr std::string_view kMi[] = {"mathvariant"};
// These override what the browser's operator dictionary gives for the operator, such as its
// spacing and whether it stretches.
constexpr std::string_view kMo[] = {"fence",         "form",   "largeop",   "lspace",   "maxsize",  "minsize",
                                    "movablelimits", "rspace", "separator", "stretchy", "symmetric"};
constexpr std::string_view kMover[] = {"accent"};
constexpr std::string_view kMunder[] = {"accentunder"};
// The union of kMover and kMunder, written out because a row holds a single span. A change to
// either of those has to be made here too.
constexpr std::string_view kMunderover[] = {"accent", "accentunder"};
constexpr std::string_view kMpadded[] = {"depth", "height", "lspace", "voffset", "width"};
constexpr std::string_view kMspace[] = {"depth", "height", "width"};
constexpr std::string_view kMtd[] = {"columnspan", "rowspan"};

// clang-format off
constexpr HtmlElement kMathElements[] = {
    {"annotation", own(kEncoding)}, {"annotation-xml", own(kEncoding)}, {"maction", kNone},
    {"math", own(kMath)}, {"merror", kNone}, {"mfrac", own(kMfrac)}, {"mi", own(kMi)},
    {"mmultiscripts", kNone}, {"mn", kNone}, {"mo", own(kMo)}, {"mover", own(kMover)},
    {"mpadded", own(kMpadded)}, {"mphantom", kNone}, {"mprescripts", kNone},
    {"mroot", kNone}, {"mrow", kNone}, {"ms", kNone}, {"mspace", own(kMspace)},
    {"msqrt", kNone}, {"mstyle", kNone}, {"msub", kNone}, {"msubsup", kNone},
    {"msup", kNone}, {"mtable", kNone}, {"mtd", own(kMtd)}, {"mtext", kNone},
    {"mtr", kNone}, {"munder", own(kMunder)}, {"munderover", own(kMunderover)},
    {"semantics", kNone},
};
// clang-format on

} // namespace

// Gives the table for a markup as a view of static data, so the result stays valid for the whole
// run and costs no copy. The order of the rows matters to findForeignElement, which searches them
// by halving: a row put in the wrong place can make itself, or others near it, impossible to find.
std::span<const HtmlElement> foreignElements(Markup markup)
{
    // There is no default label, so compilers that check switches can warn when a markup is added
    // to the enum and not handled here.
    switch (markup) {
    case Markup::Svg: return kSvgElements;
    case Markup::MathMl: return kMathElements;
    case Markup::Html: break;
    }
    // Reached for Html, whose elements come from htmlElements() instead. An empty span lets
    // callers loop or search without a special case.
    return {};
}

// Binary search in the table of the given markup. The row carries the name in its proper letter
// case, so "FEMERGE" in Svg finds the row named feMerge, and a caller can correct the spelling
// from it. For Html the table is empty, the search ends at once and the result is nullptr.
const HtmlElement* findForeignElement(Markup markup, std::string_view name)
{
    const std::span<const HtmlElement> elements = foreignElements(markup);
    // Finds the first row whose name is not less than the one asked for, which need not be a
    // match. The comparison has to ignore case just as the table's order does; a case-sensitive
    // one would put feMerge and femerge in different places and miss rows.
    const auto found =
        std::lower_bound(elements.begin(), elements.end(), name,
                         [](const HtmlElement& e, std::string_view n) { return lessIgnoringCase(e.name, n); });
    // The end test comes first because a name sorting after the last row gives end(), which must
    // not be read. The equality test then turns away near misses: "mfenced" in MathMl lands on
    // mfrac, so nullptr is returned. A span's iterator is not a pointer, hence the &*, which gives
    // the address of the row in the static table.
    return found != elements.end() && equalsIgnoringCase(found->name, name) ? &*found : nullptr;
}

// These names are not repeated in the elements' own lists, so everything an element takes is this
// list and its own list together. Neither list is merged here; that falls to the caller.
std::span<const std::string_view> foreignGlobalAttributes(Markup markup)
{
    switch (markup) {
    case Markup::Svg: return kSvgGlobal;
    case Markup::MathMl: return kMathGlobal;
    case Markup::Html: break;
    }
    return {};
}

} // namespace quorvel
