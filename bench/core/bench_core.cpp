// Core figures: appendLine cost against the document's fill level, and page-file
// throughput against a plain memcpy of the same bytes.
#include "core/document.h"
#include "core/pagefile.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;

namespace {

constexpr std::string_view kTag = "<td>cell</"; // 10 characters; a piece is 12

// ---- appendLine -------------------------------------------------------------------

// Time per append with the document already holding state.range(0) characters.
// Batches of 64 appends are timed; between batches the document is cleared and
// refilled (untimed). clear() keeps the string's buffer, so after the first
// batch no append allocates or touches fresh memory: what is timed is
// appendLine itself.
void BM_AppendAtFillLevel(benchmark::State& state)
{
    constexpr int kBatch = 64;
    std::string start(static_cast<std::size_t>(state.range(0)), 'x');
    if (!start.empty())
        start.replace(start.size() - 2, 2, "\r\n");
    MemoryEditingArea doc;
    for (auto _ : state) {
        doc.clear();
        doc.insertAtEndWithoutUndo(start);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            appendLine(doc, kTag);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(doc.text().data());
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.counters["fill"] = static_cast<double>(state.range(0));
    // Seconds per append, from the timed batches only.
    state.counters["per_append"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBatch,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendAtFillLevel)
    ->UseManualTime()
    ->Arg(0)
    ->Arg(8192)
    ->Arg(16384)
    ->Arg(32768)
    ->Arg(49152)
    ->Arg(static_cast<int64_t>(kCapacity - 64 * 12 - 1));

// From empty until the capacity is reached (5461 appends): the average per
// append. The document's buffer is reused from one run to the next.
void BM_AppendUntilFull(benchmark::State& state)
{
    std::int64_t appends = 0;
    MemoryEditingArea doc;
    for (auto _ : state) {
        doc.clear();
        while (doc.length() + kTag.size() + 2 <= kCapacity) {
            appendLine(doc, kTag);
            ++appends;
        }
        benchmark::DoNotOptimize(doc.text().data());
    }
    state.SetItemsProcessed(appends);
    state.counters["per_append"] =
        benchmark::Counter(static_cast<double>(appends), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendUntilFull);

// ---- Page files -------------------------------------------------------------------

constexpr std::size_t kPageBytes = 50u << 20;

// 50 MB of page text with CR LF line breaks, as the editor writes it.
const std::string& pageText()
{
    static const std::string text = [] {
        std::string t;
        t.reserve(kPageBytes + 128);
        for (unsigned n = 0; t.size() < kPageBytes; ++n) {
            t += "<tr><td>row ";
            t += std::to_string(n);
            t += "</td><td class=x>some text of the page, \xE9t\xE9 \x80 ";
            t.append(n % 23, 'a');
            t += "</td></tr>\r\n";
        }
        t.resize(kPageBytes - 2);
        t += "\r\n";
        return t;
    }();
    return text;
}

// The same bytes with bare LF line breaks (a file from another editor).
const std::string& lfText()
{
    static const std::string text = [] {
        std::string t;
        t.reserve(kPageBytes);
        for (char c : pageText())
            if (c != '\r')
                t += c;
        return t;
    }();
    return text;
}

std::string benchFile(const char* name)
{
    const char* tmp = std::getenv("TMPDIR");
    return (fs::path(tmp && *tmp ? tmp : "/tmp") / (std::string("quorvel-bench-") + std::to_string(::getpid()) + name))
        .string();
}

void BM_Memcpy(benchmark::State& state)
{
    const std::string& src = pageText();
    std::string dst(src.size(), '\0'); // already faulted in
    for (auto _ : state) {
        std::memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_Memcpy)->Unit(benchmark::kMillisecond);

// A copy into a new string, as a function returning the bytes would make.
void BM_MemcpyIntoNewString(benchmark::State& state)
{
    const std::string& src = pageText();
    for (auto _ : state) {
        std::string dst(src);
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
}
BENCHMARK(BM_MemcpyIntoNewString)->Unit(benchmark::kMillisecond);

void BM_NormalizeLineBreaks(benchmark::State& state)
{
    const std::string& src = state.range(0) ? lfText() : pageText();
    for (auto _ : state) {
        std::string out = normalizeLineBreaks(src);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    state.SetLabel(state.range(0) ? "LF breaks" : "CR LF breaks");
}
BENCHMARK(BM_NormalizeLineBreaks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_ReadPageFile(benchmark::State& state)
{
    const std::string& src = state.range(0) ? lfText() : pageText();
    const std::string name = benchFile(".read.html");
    {
        std::FILE* f = std::fopen(name.c_str(), "wb");
        std::fwrite(src.data(), 1, src.size(), f);
        std::fclose(f);
    }
    for (auto _ : state) {
        std::string text = readPageFile(name);
        benchmark::DoNotOptimize(text.data());
    }
    fs::remove(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    state.SetLabel(state.range(0) ? "LF breaks" : "CR LF breaks");
}
BENCHMARK(BM_ReadPageFile)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The whole save: normalise, temporary file, write, fsync, rename.
void BM_WritePageFile(benchmark::State& state)
{
    const std::string& text = pageText();
    const std::string name = benchFile(".write.html");
    for (auto _ : state)
        writePageFile(name, text);
    fs::remove(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_WritePageFile)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
