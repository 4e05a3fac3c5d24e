// The element and attribute tables, written from the indices of elements and of attributes of the WHATWG
// HTML Living Standard as it stood on 1 December 2026. Elements the standard lists as obsolete (center,
// font, frame, marquee, param...) are left out, and so are the event handler attributes (onclick...),
// which the standard indexes apart. MathML and SVG have tables of their own (foreignelements).
#include "core/htmlelements.h"

#include <algorithm>
#include <array>

namespace quorvel {

namespace {

using Names = std::span<const std::string_view>;

// ---- Attributes of each element ---------------------------------------------------------------------

constexpr std::string_view kA[] = {"download", "href", "hreflang", "ping", "referrerpolicy", "rel", "target", "type"};
// The link attributes without hreflang and type, plus the three that describe the clickable area
// of an image map: 8 - 2 + 3 = 9. The values for shape come from kShapes.
constexpr std::string_view kArea[] = {"alt", "coords", "download", "href", "ping", "referrerpolicy",
                                      "rel", "shape",  "target"};
constexpr std::string_view kAudio[] = {"autoplay", "controls", "crossorigin", "loop", "muted", "preload", "src"};
constexpr std::string_view kBase[] = {"href", "target"};
// Shared by blockquote and q, for the address of the source quoted.
constexpr std::string_view kCite[] = {"cite"};
// Names beginning with form, other than form itself, override the owner form's settings when this
// button submits it. They therefore have the same value sets as the form's own attributes in
// kValueSets, for example kMethods for both method and formmethod.
constexpr std::string_view kButton[] = {
    "command",        "commandfor", "disabled", "form",          "formaction",          "formenctype", "formmethod",
    "formnovalidate", "formtarget", "name",     "popovertarget", "popovertargetaction", "type",        "value"};
constexpr std::string_view kSize[] = {"height", "width"};
// Shared by col and colgroup: the number of columns they stand for.
constexpr std::string_view kSpan[] = {"span"};
// Shared by data and li. The meaning differs, a machine-readable value in one and the item's
// number in the other, but the tables record names alone.
constexpr std::string_view kValue[] = {"value"};
// Shared by del and ins: the source that explains the change and when it was made.
constexpr std::string_view kEdit[] = {"cite", "datetime"};
constexpr std::string_view kDetails[] = {"name", "open"};
constexpr std::string_view kDialog[] = {"closedby", "open"};
constexpr std::string_view kEmbed[] = {"height", "src", "type", "width"};
constexpr std::string_view kFieldset[] = {"disabled", "form", "name"};
constexpr std::string_view kForm[] = {"accept-charset", "action",     "autocomplete", "enctype", "method",
                                      "name",           "novalidate", "rel",          "target"};
constexpr std::string_view kIframe[] = {"allow",          "allowfullscreen", "height", "loading", "name",
                                        "referrerpolicy", "sandbox",         "src",    "srcdoc",  "width"};
constexpr std::string_view kImg[] = {"alt",    "crossorigin", "decoding",       "fetchpriority", "height",
                                     "ismap",  "loading",     "referrerpolicy", "sizes",         "src",
                                     "srcset", "usemap",      "width"};
// The names for all kinds of input in one list. Many work with certain types alone, such as
// checked with checkbox and radio or maxlength with text fields, but a row knows just the
// element's name, so the type is not considered.
constexpr std::string_view kInput[] = {"accept",
                                       "alpha",
                                       "alt",
                                       "autocomplete",
                                       "checked",
                                       "colorspace",
                                       "dirname",
                                       "disabled",
                                       "form",
                                       "formaction",
                                       "formenctype",
                                       "formmethod",
                                       "formnovalidate",
                                       "formtarget",
                                       "height",
                                       "list",
                                       "max",
                                       "maxlength",
                                       "min",
                                       "minlength",
                                       "multiple",
                                       "name",
                                       "pattern",
                                       "placeholder",
                                       "popovertarget",
                                       "popovertargetaction",
                                       "readonly",
                                       "required",
                                       "size",
                                       "src",
                                       "step",
                                       "type",
                                       "value",
                                       "width"};
constexpr std::string_view kLabel[] = {"for"};
// Also a union over uses: as, imagesizes and imagesrcset matter for preloading, media and disabled
// for stylesheets. title has a special meaning on link but is in kGlobal already, so it is not
// repeated here.
constexpr std::string_view kLink[] = {
    "as",         "blocking",    "color",     "crossorigin", "disabled",       "fetchpriority", "href",  "hreflang",
    "imagesizes", "imagesrcset", "integrity", "media",       "referrerpolicy", "rel",           "sizes", "type"};
// Shared by map, whose name is what usemap refers to, and slot, whose name is what the global slot
// attribute refers to.
constexpr std::string_view kName[] = {"name"};
constexpr std::string_view kMeta[] = {"charset", "content", "http-equiv", "media", "name"};
constexpr std::string_view kMeter[] = {"high", "low", "max", "min", "optimum", "value"};
constexpr std::string_view kObject[] = {"data", "form", "height", "name", "type", "width"};
constexpr std::string_view kOl[] = {"reversed", "start", "type"};
constexpr std::string_view kOptgroup[] = {"disabled", "label"};
constexpr std::string_view kOption[] = {"disabled", "label", "selected", "value"};
constexpr std::string_view kOutput[] = {"for", "form", "name"};
constexpr std::string_view kProgress[] = {"max", "value"};
constexpr std::string_view kScript[] = {"async",     "blocking", "crossorigin",    "defer", "fetchpriority",
                                        "integrity", "nomodule", "referrerpolicy", "src",   "type"};
constexpr std::string_view kSelect[] = {"autocomplete", "disabled", "form", "multiple", "name", "required", "size"};
constexpr std::string_view kSource[] = {"height", "media", "sizes", "src", "srcset", "type", "width"};
constexpr std::string_view kStyle[] = {"blocking", "media"};
// The header cell list below is this one plus abbr and scope. The two are separate arrays, so a
// name meant for both kinds of cell goes into both.
constexpr std::string_view kTd[] = {"colspan", "headers", "rowspan"};
constexpr std::string_view kTh[] = {"abbr", "colspan", "headers", "rowspan", "scope"};
// Three of these are switches and appear in kBoolean too; shadowrootmode takes a value and has its
// set in kShadowRootMode. A name added here needs an entry in one of those places if it is a
// switch or has fixed values.
constexpr std::string_view kTemplate[] = {"shadowrootclonable", "shadowrootdelegatesfocus", "shadowrootmode",
                                          "shadowrootserializable"};
constexpr std::string_view kTextarea[] = {"autocomplete", "cols",      "dirname", "disabled",    "form",
                                          "maxlength",    "minlength", "name",    "placeholder", "readonly",
                                          "required",     "rows",      "wrap"};
constexpr std::string_view kTime[] = {"datetime"};
constexpr std::string_view kTrack[] = {"default", "kind", "label", "src", "srclang"};
// The audio list plus height, playsinline, poster and width: 7 + 4 = 11. A playback attribute that
// suits both elements has to be added to both lists.
constexpr std::string_view kVideo[] = {"autoplay",    "controls", "crossorigin", "height", "loop", "muted",
                                       "playsinline", "poster",   "preload",     "src",    "width"};

// Turns an attribute or value array into the span that the rows of kElements and kValueSets hold.
// Taking the array by reference keeps its length, so the span's size can never disagree with the
// array. The span points into the array and does not own it, which is sound here because the
// arrays have static storage.
constexpr Names own(const auto& names) { return Names(names); }
// The row value for elements with global attributes alone; it takes the place of an array with no
// entries, which C++ does not allow.
constexpr Names kNoAttributes{};

// clang-format off
constexpr HtmlElement kElements[] = {
    {"a", own(kA)}, {"abbr", kNoAttributes}, {"address", kNoAttributes},
    {"area", own(kArea)}, {"article", kNoAttributes}, {"aside", kNoAttributes},
    {"audio", own(kAudio)}, {"b", kNoAttributes}, {"base", own(kBase)},
    {"bdi", kNoAttributes}, {"bdo", kNoAttributes}, {"blockquote", own(kCite)},
    {"body", kNoAttributes}, {"br", kNoAttributes}, {"button", own(kButton)},
    {"canvas", own(kSize)}, {"caption", kNoAttributes}, {"cite", kNoAttributes},
    {"code", kNoAttributes}, {"col", own(kSpan)}, {"colgroup", own(kSpan)},
    {"data", own(kValue)}, {"datalist", kNoAttributes}, {"dd", kNoAttributes},
    {"del", own(kEdit)}, {"details", own(kDetails)}, {"dfn", kNoAttributes},
    {"dialog", own(kDialog)}, {"div", kNoAttributes}, {"dl", kNoAttributes},
    {"dt", kNoAttributes}, {"em", kNoAttributes}, {"embed", own(kEmbed)},
    {"fieldset", own(kFieldset)}, {"figcaption", kNoAttributes}, {"figure", kNoAttributes},
    {"footer", kNoAttributes}, {"form", own(kForm)}, {"h1", kNoAttributes},
    {"h2", kNoAttributes}, {"h3", kNoAttributes}, {"h4", kNoAttributes},
    {"h5", kNoAttributes}, {"h6", kNoAttributes}, {"head", kNoAttributes},
    {"header", kNoAttributes}, {"hgroup", kNoAttributes}, {"hr", kNoAttributes},
    {"html", kNoAttributes}, {"i", kNoAttributes}, {"iframe", own(kIframe)},
    {"img", own(kImg)}, {"input", own(kInput)}, {"ins", own(kEdit)},
    {"kbd", kNoAttributes}, {"label", own(kLabel)}, {"legend", kNoAttributes},
    {"li", own(kValue)}, {"link", own(kLink)}, {"main", kNoAttributes},
    {"map", own(kName)}, {"mark", kNoAttributes}, {"menu", kNoAttributes},
    {"meta", own(kMeta)}, {"meter", own(kMeter)}, {"nav", kNoAttributes},
    {"noscript", kNoAttributes}, {"object", own(kObject)}, {"ol", own(kOl)},
    {"optgroup", own(kOptgroup)}, {"option", own(kOption)}, {"output", own(kOutput)},
    {"p", kNoAttributes}, {"picture", kNoAttributes}, {"pre", kNoAttributes},
    {"progress", own(kProgress)}, {"q", own(kCite)}, {"rp", kNoAttributes},
    {"rt", kNoAttributes}, {"ruby", kNoAttributes}, {"s", kNoAttributes},
    {"samp", kNoAttributes}, {"script", own(kScript)}, {"search", kNoAttributes},
    {"section", kNoAttributes}, {"select", own(kSelect)}, {"slot", own(kName)},
    {"small", kNoAttributes}, {"source", own(kSource)}, {"span", kNoAttributes},
    {"strong", kNoAttributes}, {"style", own(kStyle)}, {"sub", kNoAttributes},
    {"summary", kNoAttributes}, {"sup", kNoAttributes}, {"table", kNoAttributes},
    {"tbody", kNoAttributes}, {"td", own(kTd)}, {"template", own(kTemplate)},
    {"textarea", own(kTextarea)}, {"tfoot", kNoAttributes}, {"th", own(kTh)},
    {"thead", kNoAttributes}, {"time", own(kTime)}, {"title", kNoAttributes},
    {"tr", kNoAttributes}, {"track", own(kTrack)}, {"u", kNoAttributes},
    {"ul", kNoAttributes}, {"var", kNoAttributes}, {"video", own(kVideo)},
    {"wbr", kNoAttributes},
};
// clang-format on

constexpr std::string_view kGlobal[] = {"accesskey",
                                        "autocapitalize",
                                        "autocorrect",
                                        "autofocus",
                                        "class",
                                        "contenteditable",
                                        "dir",
                                        "draggable",
                                        "enterkeyhint",
                                        "hidden",
                                        "id",
                                        "inert",
                                        "inputmode",
                                        "is",
                                        "itemid",
                                        "itemprop",
                                        "itemref",
                                        "itemscope",
                                        "itemtype",
                                        "lang",
                                        "nonce",
                                        "popover",
                                        "slot",
                                        "spellcheck",
                                        "style",
                                        "tabindex",
                                        "title",
                                        "translate",
                                        "writingsuggestions"};

// hidden takes "until-found" too, but is nearly always written bare.
constexpr std::string_view kBoolean[] = {"allowfullscreen",
                                         "alpha",
                                         "async",
                                         "autofocus",
                                         "autoplay",
                                         "checked",
                                         "controls",
                                         "default",
                                         "defer",
                                         "disabled",
                                         "formnovalidate",
                                         "hidden",
                                         "inert",
                                         "ismap",
                                         "itemscope",
                                         "loop",
                                         "multiple",
                                         "muted",
                                         "nomodule",
                                         "novalidate",
                                         "open",
                                         "playsinline",
                                         "readonly",
                                         "required",
                                         "reversed",
                                         "selected",
                                         "shadowrootclonable",
                                         "shadowrootdelegatesfocus",
                                         "shadowrootserializable"};

// ---- Fixed value sets -----------------------------------------------------------------------------------

constexpr std::string_view kInputTypes[] = {
    "button",   "checkbox", "color", "date",  "datetime-local", "email",  "file", "hidden", "image", "month", "number",
    "password", "radio",    "range", "reset", "search",         "submit", "tel",  "text",   "time",  "url",   "week"};
constexpr std::string_view kButtonTypes[] = {"button", "reset", "submit"};
// Letter case carries meaning here: "a" numbers the list a, b, c and "A" numbers it A, B, C. The
// order is therefore by character code, digits, then capitals, then small letters, and the list
// must not be searched with containsIgnoringCase, which would take the two for one.
constexpr std::string_view kOlTypes[] = {"1", "A", "I", "a", "i"};
// One list for link, a, area and form together, though some keywords suit just one of them, such
// as stylesheet for link. rel may hold several keywords separated by spaces; each entry here is a
// single keyword.
constexpr std::string_view kRel[] = {"alternate",    "author",   "bookmark",        "canonical",
                                     "dns-prefetch", "expect",   "external",        "help",
                                     "icon",         "license",  "manifest",        "modulepreload",
                                     "next",         "nofollow", "noopener",        "noreferrer",
                                     "opener",       "pingback", "preconnect",      "prefetch",
                                     "preload",      "prev",     "privacy-policy",  "search",
                                     "stylesheet",   "tag",      "terms-of-service"};
// The keywords alone. A target may also be the name of a frame or window, so a value outside this
// list is not wrong.
constexpr std::string_view kTargets[] = {"_blank", "_parent", "_self", "_top"};
constexpr std::string_view kMethods[] = {"dialog", "get", "post"};
constexpr std::string_view kDir[] = {"auto", "ltr", "rtl"};
// Field names and the on and off switches in one list, which serves form, input, select and
// textarea alike. Longer values made of several words, such as a section or shipping prefix before
// a field name, are not spelled out.
constexpr std::string_view kAutocomplete[] = {"additional-name",
                                              "address-level1",
                                              "address-level2",
                                              "address-line1",
                                              "address-line2",
                                              "bday",
                                              "cc-csc",
                                              "cc-exp",
                                              "cc-name",
                                              "cc-number",
                                              "country",
                                              "country-name",
                                              "current-password",
                                              "email",
                                              "family-name",
                                              "given-name",
                                              "name",
                                              "new-password",
                                              "nickname",
                                              "off",
                                              "on",
                                              "one-time-code",
                                              "organization",
                                              "postal-code",
                                              "sex",
                                              "street-address",
                                              "tel",
                                              "url",
                                              "username"};
constexpr std::string_view kEnctypes[] = {"application/x-www-form-urlencoded", "multipart/form-data", "text/plain"};
constexpr std::string_view kCrossorigin[] = {"anonymous", "use-credentials"};
constexpr std::string_view kPreload[] = {"auto", "metadata", "none"};
constexpr std::string_view kLoading[] = {"eager", "lazy"};
constexpr std::string_view kDecoding[] = {"async", "auto", "sync"};
constexpr std::string_view kPriority[] = {"auto", "high", "low"};
constexpr std::string_view kReferrer[] = {
    "no-referrer",   "no-referrer-when-downgrade",      "origin",    "origin-when-cross-origin", "same-origin",
    "strict-origin", "strict-origin-when-cross-origin", "unsafe-url"};
constexpr std::string_view kShapes[] = {"circle", "default", "poly", "rect"};
constexpr std::string_view kScopes[] = {"col", "colgroup", "row", "rowgroup"};
constexpr std::string_view kWrap[] = {"hard", "soft"};
constexpr std::string_view kKinds[] = {"captions", "chapters", "descriptions", "metadata", "subtitles"};
// For attributes that look like switches but need their value written out. draggable="false" says
// something other than leaving draggable away, so such attributes have a value set and are kept
// out of kBoolean. The same goes for kYesNo and kOnOff.
constexpr std::string_view kTrueFalse[] = {"false", "true"};
constexpr std::string_view kEditable[] = {"false", "plaintext-only", "true"};
constexpr std::string_view kYesNo[] = {"no", "yes"};
constexpr std::string_view kCapitalize[] = {"characters", "none", "off", "on", "sentences", "words"};
constexpr std::string_view kOnOff[] = {"off", "on"};
constexpr std::string_view kEnterKey[] = {"done", "enter", "go", "next", "previous", "search", "send"};
constexpr std::string_view kInputModes[] = {"decimal", "email", "none", "numeric", "search", "tel", "text", "url"};
// A bare popover attribute means auto, yet popover is not in kBoolean because it has other values
// to choose from.
constexpr std::string_view kPopover[] = {"auto", "hint", "manual"};
constexpr std::string_view kPopoverActions[] = {"hide", "show", "toggle"};
constexpr std::string_view kHttpEquiv[] = {"content-security-policy", "content-type", "default-style", "refresh",
                                           "x-ua-compatible"};
constexpr std::string_view kCharset[] = {"utf-8"};
// Each entry lifts one restriction, and the attribute takes several of them separated by spaces. A
// sandbox attribute with no entries keeps all restrictions in place.
constexpr std::string_view kSandbox[] = {"allow-downloads",
                                         "allow-forms",
                                         "allow-modals",
                                         "allow-orientation-lock",
                                         "allow-pointer-lock",
                                         "allow-popups",
                                         "allow-popups-to-escape-sandbox",
                                         "allow-presentation",
                                         "allow-same-origin",
                                         "allow-scripts",
                                         "allow-top-navigation",
                                         "allow-top-navigation-by-user-activation",
                                         "allow-top-navigation-to-custom-protocols"};
constexpr std::string_view kAs[] = {"audio",  "document", "embed", "fetch", "font",  "image", "json",
                                    "object", "script",   "style", "track", "video", "worker"};
constexpr std::string_view kBlocking[] = {"render"};
constexpr std::string_view kShadowRootMode[] = {"closed", "open"};
constexpr std::string_view kClosedBy[] = {"any", "closerequest", "none"};
// Ordinary scripts normally leave type out, so no JavaScript MIME type is listed. These three
// change how the browser treats the content.
constexpr std::string_view kScriptTypes[] = {"importmap", "module", "speculationrules"};

// One row of the table below: which values an attribute has, and on which element. It holds views
// of static text and arrays, so rows can be built at compile time and are cheap to scan.
struct ValueSet {
    std::string_view element; // empty: on every element that takes the attribute
    std::string_view attribute;
    Names values;
};

// Rows for one element come before the row for all of them.
constexpr ValueSet kValueSets[] = {
    {"input", "type", own(kInputTypes)},
    {"button", "type", own(kButtonTypes)},
    {"ol", "type", own(kOlTypes)},
    {"script", "type", own(kScriptTypes)},
    {"meta", "charset", own(kCharset)},
    {"", "rel", own(kRel)},
    {"", "target", own(kTargets)},
    {"", "formtarget", own(kTargets)},
    {"", "method", own(kMethods)},
    {"", "formmethod", own(kMethods)},
    {"", "dir", own(kDir)},
    {"", "autocomplete", own(kAutocomplete)},
    {"", "enctype", own(kEnctypes)},
    {"", "formenctype", own(kEnctypes)},
    {"", "crossorigin", own(kCrossorigin)},
    {"", "preload", own(kPreload)},
    {"", "loading", own(kLoading)},
    {"", "decoding", own(kDecoding)},
    {"", "fetchpriority", own(kPriority)},
    {"", "referrerpolicy", own(kReferrer)},
    {"", "shape", own(kShapes)},
    {"", "scope", own(kScopes)},
    {"", "wrap", own(kWrap)},
    {"", "kind", own(kKinds)},
    {"", "contenteditable", own(kEditable)},
    {"", "draggable", own(kTrueFalse)},
    {"", "spellcheck", own(kTrueFalse)},
    {"", "writingsuggestions", own(kTrueFalse)},
    {"", "translate", own(kYesNo)},
    {"", "autocapitalize", own(kCapitalize)},
    {"", "autocorrect", own(kOnOff)},
    {"", "enterkeyhint", own(kEnterKey)},
    {"", "inputmode", own(kInputModes)},
    {"", "popover", own(kPopover)},
    {"", "popovertargetaction", own(kPopoverActions)},
    {"", "http-equiv", own(kHttpEquiv)},
    {"", "sandbox", own(kSandbox)},
    {"", "as", own(kAs)},
    {"", "blocking", own(kBlocking)},
    {"", "shadowrootmode", own(kShadowRootMode)},
    {"", "closedby", own(kClosedBy)},
};

// Tells whether a list holds a name in any letter case, by binary search. The list must be sorted
// ignoring case and have no entries that differ in case alone, or a name that is present may be
// missed.
bool containsIgnoringCase(Names sorted, std::string_view name)
{
    // The order used for searching has to be the one the list was sorted by, hence
    // lessIgnoringCase and not the usual comparison of string_view.
    const auto found = std::lower_bound(sorted.begin(), sorted.end(), name, lessIgnoringCase);
    // The search gives the place where the name would stand, not proof that it is there, and that
    // place may be the end, which must be ruled out before it is read. In kBoolean, "crossorigin"
    // falls between controls and default, so default is compared, differs, and the answer is
    // false.
    return found != sorted.end() && equalsIgnoringCase(*found, name);
}

} // namespace

// A view of the static table, valid for the whole run. Its rows are in the order findHtmlElement
// relies on, so a new element must go in at its sorted place and not at the end.
std::span<const HtmlElement> htmlElements() { return kElements; }

// Looks an element up by name in any letter case. The pointer leads into the static table, so it
// never needs freeing and does not go stale; it is nullptr for names the table does not have,
// obsolete elements among them.
const HtmlElement* findHtmlElement(std::string_view name)
{
    // The lambda compares a row with a bare name, as lower_bound calls it with the row first and
    // the searched name second. Digits sort before letters, so h1 to h6 stand before head; a row
    // put elsewhere would break the search.
    const auto found =
        std::lower_bound(std::begin(kElements), std::end(kElements), name,
                         [](const HtmlElement& e, std::string_view n) { return lessIgnoringCase(e.name, n); });
    // "center" lands on cite, the first name not less than it, and the equality test makes that
    // nullptr. A name after wbr, such as "xmp", gives the end of the table, where there is no row
    // to read, so that test has to come first. The search runs over a plain array, so found is
    // already the pointer to return.
    return found != std::end(kElements) && equalsIgnoringCase(found->name, name) ? found : nullptr;
}

// Attributes that any HTML element takes. The elements' own lists do not repeat them, so the full
// set for an element is both lists together, without duplicates.
std::span<const std::string_view> globalAttributes() { return kGlobal; }

// Answers by the attribute's name alone and does not check that a given element takes it.
// "DISABLED" gives true. Attributes in kBoolean have no row in kValueSets, so for those
// attributeValues returns an empty span.
bool isBooleanAttribute(std::string_view attribute) { return containsIgnoringCase(kBoolean, attribute); }

// Gives the fixed values of an attribute on an element, both named in any letter case. The result
// views static data. An empty span means that no fixed set is recorded, which covers free text
// such as href, switches such as checked and names that are unknown; it does not mean that the
// attribute takes no value.
std::span<const std::string_view> attributeValues(std::string_view element, std::string_view attribute)
{
    // Rows are tried from the top and the first that fits wins, so a general row placed above one
    // for a single element would hide it. At present no attribute has both kinds; the order starts
    // to matter once, say, a general row for type joins those for input, button, ol and script.
    // The table is not sorted by name, so it is scanned and not searched by halving.
    for (const ValueSet& set : kValueSets) {
        // For "button" and "type", the input row fails on the element, and the next row fits on
        // both counts and gives kButtonTypes. A general row skips the element test altogether, so
        // it answers for any element name, including one whose own list lacks the attribute.
        if ((set.element.empty() || equalsIgnoringCase(set.element, element)) &&
            equalsIgnoringCase(set.attribute, attribute))
            return set.values;
    }
    // For example type on link: the rows for type name input, button, ol and script, none fits,
    // and the MIME type is left for the user to write.
    return {};
}

} // namespace quorvel
