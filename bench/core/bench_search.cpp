// Find and replace figures on a 50 MB page: find next wherever the match is, counting a common word, and
// replacing a million matches in one pass with the memory it takes beyond the page.
#include "core/search.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <string>

using namespace quorvel;

// ---- Memory: every allocation of this program counted, for the peak beyond a start ----

namespace {
std::atomic<std::size_t> allocated{0};
std::atomic<std::size_t> peak{0};

void* counted(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    const std::size_t now = allocated += malloc_usable_size(block);
    std::size_t seen = peak.load();
    while (now > seen && !peak.compare_exchange_weak(seen, now)) {
    }
    return block;
}

void released(void* block) noexcept
{
    if (!block)
        return;
    allocated -= malloc_usable_size(block);
    std::free(block);
}
} // namespace

void* operator new(std::size_t size) { return counted(size); }
void* operator new[](std::size_t size) { return counted(size); }
void operator delete(void* block) noexcept { released(block); }
void operator delete[](void* block) noexcept { released(block); }
void operator delete(void* block, std::size_t) noexcept { released(block); }
void operator delete[](void* block, std::size_t) noexcept { released(block); }

namespace {

constexpr std::size_t kLines = 1'000'000;

// About 50 MB of markup: a million lines of 52 bytes, each with one "colour"
// and two "the"; "needle" stands only where a benchmark puts it.
const std::string& page()
{
    static const std::string text = [] {
        const std::string line = "<p class=x>The colour of the hills, the sky.</p>\r\n";
        std::string out;
        out.reserve(line.size() * kLines);
        for (std::size_t i = 0; i < kLines; ++i)
            out += line;
        return out;
    }();
    return text;
}

// Find next with the caret at the start and the one match at state.range(0)
// percent of the page; at 0 percent the caret stands just after it, so the
// search goes round the whole page to reach it.
void BM_FindNext(benchmark::State& state)
{
    std::string text = page();
    const auto percent = static_cast<std::size_t>(state.range(0));
    const std::size_t at = text.size() * percent / 100 / 52 * 52;
    text.replace(at + 3, 6, "needle");
    const TextRange caret = percent == 0 ? TextRange{at + 20, at + 20} : TextRange{0, 0};
    const Search search("NEEDLE", {});
    for (auto _ : state) {
        const auto found = search.find(text, caret, true);
        if (!found || found->range.begin != at + 3)
            state.SkipWithError("needle not found");
        benchmark::DoNotOptimize(found);
    }
    state.SetLabel(percent == 0 ? "round the whole page" : std::to_string(percent) + "% into the page");
}
BENCHMARK(BM_FindNext)->Arg(0)->Arg(50)->Arg(100)->Unit(benchmark::kMillisecond);

// Find next with no match on the page: the whole page is searched, as for a
// match just before the caret.
void BM_FindNextNothing(benchmark::State& state)
{
    const Search search("needle", {});
    const std::string& text = page();
    for (auto _ : state) {
        if (search.find(text, {text.size() / 2, text.size() / 2}, true))
            state.SkipWithError("found a needle");
    }
}
BENCHMARK(BM_FindNextNothing)->Unit(benchmark::kMillisecond);

// Find previous from the end, the match near the start.
void BM_FindPrevious(benchmark::State& state)
{
    std::string text = page();
    text.replace(3, 6, "needle");
    const Search search("needle", {});
    for (auto _ : state)
        benchmark::DoNotOptimize(search.find(text, {text.size(), text.size()}, false));
}
BENCHMARK(BM_FindPrevious)->Unit(benchmark::kMillisecond);

// Counting a common word (two million matches), with and without "Cel zbor".
void BM_CountCommonWord(benchmark::State& state)
{
    const Search search("the", {.wholeWord = state.range(0) != 0});
    std::size_t total = 0;
    for (auto _ : state)
        total = search.count(page());
    state.counters["matches"] = static_cast<double>(total);
    state.SetLabel(state.range(0) ? "whole word" : "plain");
}
BENCHMARK(BM_CountCommonWord)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// "Zameni gi site" of a million matches, plain and as a regular expression with a group.
void BM_ReplaceAllMillion(benchmark::State& state)
{
    const std::string& text = page();
    const bool regex = state.range(0) != 0;
    const Search search(regex ? "col(ou)r" : "colour", {.regex = regex}, regex ? "col$1r!" : "color");
    double peakRatio = 0;
    std::size_t count = 0;
    for (auto _ : state) {
        const std::size_t before = allocated.load();
        peak.store(before);
        const Replacement all = search.replaceAll(text);
        count = all.count;
        peakRatio = static_cast<double>(peak.load() - before) / static_cast<double>(text.size());
        benchmark::DoNotOptimize(all.text.data());
    }
    state.counters["matches"] = static_cast<double>(count);
    state.counters["peak_extra_x_page"] = peakRatio;
    state.SetLabel(regex ? "regex, growing" : "plain, shrinking");
}
BENCHMARK(BM_ReplaceAllMillion)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

} // namespace
