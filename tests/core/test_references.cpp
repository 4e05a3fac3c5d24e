// The files a page names, which a page in a download folder or the home folder is served and no others.
#include "core/references.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using quorvel::pageReferences;
using quorvel::referencedFile;
using quorvel::stylesheetReferences;
using Names = std::vector<std::string>;

// Names are compared as a list, so order and repeats count. Character references are decoded
// first, so a&amp;b.html gives a&b.html, but a fragment such as #i stays on the name. In srcset a
// comma inside an address belongs to it: "x,1.png 480w, y.png" gives x,1.png and y.png, while the
// comma after a descriptor, as in "2x,c.png", separates even without a space.
TEST(References, WhatAPageNames)
{
    const struct {
        const char* page;
        Names names;
    } cases[] = {
        {"<img src=\"pic.png\" alt=x><a href='doc.pdf'>d</a>", {"pic.png", "doc.pdf"}},
        {"<video poster=\"p.jpg\" src=v.webm></video><object data=\"o.svg\"></object>", {"p.jpg", "v.webm", "o.svg"}},
        {"<img srcset=\"a.png 1x, b.png 2x,c.png\">", {"a.png", "b.png", "c.png"}},
        {"<img srcset=\"x,1.png 480w, y.png\">", {"x,1.png", "y.png"}},
        {"<link rel=stylesheet href=\"s.css\"><script src=\"j.js\"></script>", {"s.css", "j.js"}},
        {"<style>@import \"i.css\"; body { background: url( 'bg.png' ) } p { b: URL(q.gif) }</style>",
         {"i.css", "bg.png", "q.gif"}},
        {"<p style=\"background-image: url(&quot;s.png&quot;)\">", {"s.png"}},
        {"<svg><image href=\"h.svg\"/><use xlink:href=\"u.svg#i\"/></svg>", {"h.svg", "u.svg#i"}},
        {"<a href=\"a&amp;b.html\">", {"a&b.html"}},
        {"<template><img src=\"in-template.png\"></template>", {"in-template.png"}},
        // Not names: a comment, a script's text, plain text, other attributes.
        {"<!-- <img src=\"hidden.png\"> --><script>fetch('bank.txt')</script><p>passport.jpg</p>"
         "<img title=\"t.png\" data-src=\"d.png\">",
         {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(pageReferences(c.page), c.names) << c.page;
}

// Keywords match in either case, the media word after an import is ignored, and a quoted address
// keeps its space.
TEST(References, WhatAStylesheetNames)
{
    EXPECT_EQ(stylesheetReferences("@import url(\"a.css\");@IMPORT 'b.css' screen;\n"
                                   "p{background:url(c.png) no-repeat}q{x:url( \"d e.png\" )}"),
              (Names{"a.css", "b.css", "c.png", "d e.png"}));
    // An @import cut off by the end of the text yields no name, not an empty one.
    EXPECT_EQ(stylesheetReferences("p { color: red } @import"), Names{});
}

// The address is resolved against the folder of the file that names it, and the result is relative
// to the root, which is the empty folder. From "css", "../bg.png" gives bg.png, but "../../x.png"
// climbs above the root and gives nullopt. Percent codes are decoded before dots are resolved, so
// "%2e%2e/bg.png" acts like "../bg.png". A backslash separates folders as a slash does, whereas an
// encoded slash, %2F, makes the whole address refused.
TEST(References, TheFileAnAddressLeadsTo)
{
    const struct {
        const char* address;
        const char* folder;
        // Holds nullopt where the address leads to no file under the root: another scheme or host,
        // an absolute path, a bare query or fragment, or a folder.
        std::optional<std::string> file;
    } cases[] = {
        {"pic.png", "", "pic.png"},
        {"./sub/a.css", "", "sub/a.css"},
        {"sub/../pic.png", "", "pic.png"},
        {"a%20b.png", "", "a b.png"},
        {"pic.png?v=2#top", "", "pic.png"},
        {"  pic.png\n", "", "pic.png"},
        {"sub\\a.css", "", "sub/a.css"},
        {"../bg.png", "css", "bg.png"},
        {"img/bg.png", "css", "css/img/bg.png"},
        {"%2e%2e/bg.png", "css", "bg.png"},
        {"../secret.txt", "", std::nullopt},
        {"../../x.png", "css", std::nullopt},
        {"/pic.png", "", std::nullopt},
        {"//evil.example/pic.png", "", std::nullopt},
        {"https://example.com/pic.png", "", std::nullopt},
        {"data:image/png;base64,AAAA", "", std::nullopt},
        {"mailto:a@b.c", "", std::nullopt},
        {"#top", "", std::nullopt},
        {"?q=1", "", std::nullopt},
        {"", "", std::nullopt},
        {"sub/", "", std::nullopt},
        {"sub/.", "", std::nullopt},
        {"a%2Fb.png", "", std::nullopt},
        {"a:b.png", "", std::nullopt}, // a scheme "a", as a browser reads it
        {"./a:b.png", "", "a:b.png"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(referencedFile(c.address, c.folder), c.file) << c.address << " from '" << c.folder << "'";
}

} // namespace
