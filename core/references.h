// The files a page's text names: its attributes' addresses and its CSS's url()s and @imports, and the file in
// the page's folder each such address leads to.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// The addresses a page (UTF-8 text) names, as written once character references are read: the values of
// every src, href (in any namespace, SVG's xlink:href too), poster and data attribute, each candidate of a
// srcset, and the url()s and @imports of its <style> elements and style attributes. In document order,
// repeats kept; the parse is a browser's (gumbo), so a name inside a comment or a script names nothing.
std::vector<std::string> pageReferences(std::string_view page);

// The addresses a stylesheet's text names: its url()s and @import strings.
std::vector<std::string> stylesheetReferences(std::string_view css);

// The file an address names, relative to folder (a '/'-joined path below the page's folder, or empty for
// that folder itself), as a '/'-joined path below the page's folder ("sub/a.css"), percent-escapes
// decoded and "." and ".." steps taken, query and fragment dropped, as a browser reads it; or nothing when
// it names no file there: another scheme or host, a path from the root, nothing but a fragment or query,
// a folder, or a climb above the page's folder.
std::optional<std::string> referencedFile(std::string_view address, std::string_view folder = {});

} // namespace quorvel
