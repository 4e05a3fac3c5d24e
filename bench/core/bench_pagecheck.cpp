// Page check figures: the time Tidy takes to check pages of 10 KB to 256 KB with 200 problems in them,
// which chose kCheckLimit, a 60 KB one whose problems need the page's tree too, and a page nested deep
// enough to take far longer than its size suggests.
#include "core/pagecheck.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <string_view>

using namespace quorvel;

namespace {

// A page of at most size bytes of ordinary lines with problems mistakes spread evenly among them, each
// one problem: an unknown attribute, a picture without alt, a bad entity, a repeated id, in turn.
std::string pageWithProblems(std::size_t size, std::size_t problems)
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
    std::string page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Page</title>\r\n</head>\r\n<body>\r\n"
                       "<span id=\"same\">The first of this id</span>\r\n";
    const std::string_view end = "</body>\r\n</html>\r\n";
    std::size_t goodBytes = 0;
    for (const std::string_view line : good)
        goodBytes += line.size();
    const std::size_t lines = size * std::size(good) / goodBytes;
    const std::size_t every = std::max<std::size_t>(lines / (problems + 1), 1);
    std::size_t placed = 0;
    for (std::size_t line = 1;; ++line) {
        const bool mistake = line % every == 0 && placed < problems;
        const std::string_view next = mistake ? bad[placed % std::size(bad)] : good[line % std::size(good)];
        if (page.size() + next.size() + end.size() > size)
            break;
        page += next;
        placed += mistake ? 1 : 0;
    }
    return page.append(end);
}

void BM_CheckPage(benchmark::State& state)
{
    const std::string page = pageWithProblems(static_cast<std::size_t>(state.range(0)) * 1024, 200);
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<Problem> problems = checkPage(page);
        found = problems.size();
        benchmark::DoNotOptimize(problems.data());
    }
    state.counters["KB"] = static_cast<double>(page.size()) / 1024;
    state.counters["problems"] = static_cast<double>(found);
}
BENCHMARK(BM_CheckPage)->Arg(10)->Arg(60)->Arg(64)->Arg(256)->Unit(benchmark::kMillisecond);

// The same page with a <div> never closed: its fix needs where the element ends, so the page's tree is
// read as well as Tidy's report, which the page above does without.
void BM_CheckPageNeedingTheTree(benchmark::State& state)
{
    std::string page = pageWithProblems(static_cast<std::size_t>(state.range(0)) * 1024, 200);
    page.insert(page.rfind("</body>"), "<div>\r\n");
    std::size_t found = 0;
    for (auto _ : state) {
        const std::vector<Problem> problems = checkPage(page);
        found = problems.size();
        benchmark::DoNotOptimize(problems.data());
    }
    state.counters["problems"] = static_cast<double>(found);
}
BENCHMARK(BM_CheckPageNeedingTheTree)->Arg(60)->Unit(benchmark::kMillisecond);

// Over the limit a page is not checked: the cost of deciding so.
void BM_CheckPageOverLimit(benchmark::State& state)
{
    const std::string page = pageWithProblems(1024 * 1024, 200);
    for (auto _ : state)
        benchmark::DoNotOptimize(checkPage(page).data());
}
BENCHMARK(BM_CheckPageOverLimit)->Unit(benchmark::kMillisecond);

// Tidy's worst case is depth, not size: thousands of unclosed elements take far more than their
// kilobytes, which is why the editor checks in a worker thread.
void BM_CheckDeeplyNestedPage(benchmark::State& state)
{
    std::string page = "<!DOCTYPE html>\r\n<title>Deep</title>\r\n";
    for (int i = 0; i < state.range(0); ++i)
        page += "<div>";
    for (auto _ : state)
        benchmark::DoNotOptimize(checkPage(page).data());
    state.counters["KB"] = static_cast<double>(page.size()) / 1024;
}
BENCHMARK(BM_CheckDeeplyNestedPage)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

} // namespace
