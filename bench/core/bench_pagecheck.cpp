// Page check figures: the time Tidy takes to check pages of 10 KB to 256 KB with 200 problems in them,
// which chose kCheckLimit, a 60 KB one whose problems need the page's tree too, and a page nested deep
// enough to take far longer than its size suggests.
#include "core/pagecheck.h"
#include "pages.h"

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <string_view>

using namespace quorvel;

namespace {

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
