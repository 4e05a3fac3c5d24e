// Pages for the page check's figures.
#include "pages.h"

#include <algorithm>
#include <iterator>

std::string pageWithProblems(std::size_t size, std::size_t problems, std::string_view htmlTag)
{
    const std::string_view good[] = {
        "<p class=\"c\">Line of a page, with <b>some</b> text &amp; more.</p>\r\n",
        "<div><a href=\"page.html\">A link</a> and text after it</div>\r\n",
        "<ul><li>one</li><li>two</li></ul>\r\n",
        "<table><tr><td>cell</td><td>x</td></tr></table>\r\n",
    };
    const std::string_view bad[] = {
        "<p clas=\"c\">Misspelt attribute</p>\r\n",
        "<img src=\"a.png\">\r\n",
        "<p>a &bogus; b</p>\r\n",
        "<span id=\"same\">x</span>\r\n",
    };
    // The opening already holds id "same", so the very first span taken from bad is a repeat.
    std::string page = "<!DOCTYPE html>\r\n" + std::string(htmlTag) +
                       "\r\n<head>\r\n<title>Page</title>\r\n</head>\r\n<body>\r\n"
                       "<span id=\"same\">The first of this id</span>\r\n";
    const std::string_view end = "</body>\r\n</html>\r\n";
    std::size_t goodBytes = 0;
    for (const std::string_view line : good)
        goodBytes += line.size();
    // Estimates how many lines fit from the average good line, multiplying first to lose less in
    // the division. The four good lines come to 213 bytes, so a size of 10000 gives 40000 / 213 =
    // 187 lines.
    const std::size_t lines = size * std::size(good) / goodBytes;
    // Dividing by problems + 1 leaves ordinary lines after the last mistake: 187 lines and 9
    // problems give every 18th line, from 18 to 162. The floor of 1 keeps the modulo below from
    // dividing by zero.
    const std::size_t every = std::max<std::size_t>(lines / (problems + 1), 1);
    std::size_t placed = 0;
    for (std::size_t line = 1;; ++line) {
        const bool mistake = line % every == 0 && placed < problems;
        const std::string_view next = mistake ? bad[placed % std::size(bad)] : good[line % std::size(good)];
        // Room for the closing tags is kept back before a line is added, so appending them after
        // the loop cannot pass size.
        if (page.size() + next.size() + end.size() > size)
            break;
        page += next;
        placed += mistake ? 1 : 0;
    }
    return page.append(end);
}
