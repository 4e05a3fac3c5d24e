// Core figures: appendLine cost against the document's fill level, page-file
// throughput against a plain memcpy of the same bytes, and the declaration search.
#include "core/declaredcharset.h"
#include "core/document.h"
#include "core/encoding.h"
#include "core/lexicon.h"
#include "core/pagefile.h"
#include "memoryarea.h"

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

constexpr std::string_view kTag = "<td>cell</";         // 10 characters; a piece is 12
constexpr std::string_view kCyrillicTag = "<td>ћелија"; // 10 characters, 16 bytes

// ---- appendLine -------------------------------------------------------------------

// A document of length characters ending with a line break: x's, or for a
// UTF-8 page Cyrillic letters (two bytes each).
std::string filledText(std::size_t length, bool cyrillic)
{
    std::string text;
    if (length < 2)
        return text;
    for (std::size_t i = 0; i < length - 2; ++i)
        text += cyrillic ? "ж" : "x";
    return text + "\r\n";
}

// Time per append with the document already holding state.range(0) characters.
// Batches of 64 appends are timed; between batches the document is cleared and
// refilled (untimed). clear() keeps the string's buffer, so after the first
// batch no append allocates or touches fresh memory: what is timed is
// appendLine itself.
void BM_AppendAtFillLevel(benchmark::State& state)
{
    constexpr int kBatch = 64;
    const bool utf8 = state.range(1) != 0;
    const std::string start = filledText(static_cast<std::size_t>(state.range(0)), utf8);
    const std::string_view tag = utf8 ? kCyrillicTag : kTag;
    MemoryEditingArea doc;
    for (auto _ : state) {
        doc.clear();
        doc.insertAtEndWithoutUndo(start);
        const auto begin = std::chrono::steady_clock::now();
        for (int i = 0; i < kBatch; ++i)
            appendLine(doc, tag);
        const auto end = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(doc.text().data());
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    state.counters["fill"] = static_cast<double>(state.range(0));
    state.SetLabel(utf8 ? "UTF-8 page, Cyrillic" : "ASCII");
    // Seconds per append, from the timed batches only.
    state.counters["per_append"] = benchmark::Counter(static_cast<double>(state.iterations()) * kBatch,
                                                      benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AppendAtFillLevel)
    ->UseManualTime()
    ->ArgsProduct({{0, 8192, 16384, 32768, 49152, static_cast<int64_t>(kCapacity - 64 * 12 - 1)}, {0, 1}});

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
        std::string out = withCrLfLineBreaks(src);
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    state.SetLabel(state.range(0) ? "LF breaks" : "CR LF breaks");
}
BENCHMARK(BM_NormalizeLineBreaks)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The files a 50 MB page comes in: what the editor writes (Windows-1252 with
// an accented byte in most words), the same with LF breaks, ASCII only,
// Windows-1252 with a byte >= 0x80 in every word, Cyrillic UTF-8, and
// UTF-16 (little-endian, from the UTF-8 text).
enum PageKind { kPageText, kLfText, kAscii, kAccentEveryWord, kCyrillicUtf8, kUtf16, kPageKinds };
constexpr const char* kPageKindNames[] = {"Windows-1252 page", "LF breaks", "ASCII", "Windows-1252, accent every word",
                                          "UTF-8 Cyrillic",    "UTF-16 LE"};

std::string repeatedLines(const std::string& line)
{
    std::string t;
    t.reserve(kPageBytes + line.size());
    while (t.size() < kPageBytes)
        t += line;
    return t;
}

const std::string& pageFile(int kind)
{
    static std::string files[kPageKinds];
    std::string& file = files[kind];
    if (!file.empty())
        return file;
    switch (kind) {
    case kPageText: file = pageText(); break;
    case kLfText: file = lfText(); break;
    case kAscii: file = repeatedLines("<p align=>Line of a large page, with some text to fill it out.</p>\r\n"); break;
    case kAccentEveryWord:
        file = repeatedLines("<p>D\xE9j\xE0 v\xFC \x93"
                             "caf\xE9\x94 \x96 na\xEFve \x80uro Stra\xDF"
                             "e</p>\r\n");
        break;
    case kCyrillicUtf8: file = repeatedLines("<p>Здраво свете, ова е страница на македонски јазик.</p>\r\n"); break;
    case kUtf16: file = encodeFromUtf8(pageFile(kCyrillicUtf8).substr(0, kPageBytes / 2), PageEncoding::Utf16Le); break;
    }
    return file;
}

void writeBenchFile(const std::string& name, const std::string& bytes)
{
    std::FILE* f = std::fopen(name.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

// The whole open: read, detect, decode, normalise line breaks.
void BM_ReadPageFile(benchmark::State& state)
{
    const std::string& src = pageFile(static_cast<int>(state.range(0)));
    const std::string name = benchFile(".read.html");
    writeBenchFile(name, src);
    for (auto _ : state) {
        PageText page = readPageFile(name);
        benchmark::DoNotOptimize(page.text.data());
    }
    fs::remove(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    state.SetLabel(kPageKindNames[state.range(0)]);
}
BENCHMARK(BM_ReadPageFile)->DenseRange(0, kPageKinds - 1)->Unit(benchmark::kMillisecond);

// Detection alone: one pass over the bytes.
void BM_DetectEncoding(benchmark::State& state)
{
    const std::string& src = pageFile(static_cast<int>(state.range(0)));
    for (auto _ : state)
        benchmark::DoNotOptimize(detectEncoding(src));
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(src.size()));
    state.SetLabel(kPageKindNames[state.range(0)]);
}
BENCHMARK(BM_DetectEncoding)->DenseRange(0, kPageKinds - 1)->Unit(benchmark::kMillisecond);

// The whole save: normalise, encode, temporary file, write, fsync, rename.
void BM_WritePageFile(benchmark::State& state)
{
    const std::string name = benchFile(".write.html");
    writeBenchFile(name, pageFile(static_cast<int>(state.range(0))));
    const PageText page = readPageFile(name);
    for (auto _ : state)
        writePageFile(name, page.text, page.encoding);
    fs::remove(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(page.text.size()));
    state.SetLabel(kPageKindNames[state.range(0)]);
}
BENCHMARK(BM_WritePageFile)
    ->Arg(kPageText)
    ->Arg(kCyrillicUtf8)
    ->Arg(kUtf16)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// ---- Declarations, UTF-16 without a byte-order mark ------------------------------------

// What the first character beyond ASCII costs an ASCII page on top of the key:
// the declaration search over a head of 1024 bytes with its <meta> at the end,
// the most the search reads.
void BM_DeclaredCharset(benchmark::State& state)
{
    std::string head = "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n";
    const std::string line = "<link rel=\"stylesheet\" href=\"style.css\"> <!-- a comment -->\r\n";
    const std::string meta = "<meta charset=\"utf-8\">";
    while (head.size() + line.size() + meta.size() <= kDeclarationBytes)
        head += line;
    head += std::string(kDeclarationBytes - meta.size() - head.size(), ' ') + meta;
    if (declaredCharset(head) != DeclaredCharset::Utf8)
        state.SkipWithError("the declaration was not found");
    for (auto _ : state)
        benchmark::DoNotOptimize(declaredCharset(head));
}
BENCHMARK(BM_DeclaredCharset)->Unit(benchmark::kMicrosecond);

// Opening a 25 MB ASCII page in UTF-16 without a byte-order mark: told by its
// NUL bytes, checked clean, decoded.
void BM_ReadUnmarkedUtf16(benchmark::State& state)
{
    const std::string file = encodeFromUtf8(pageFile(kAscii).substr(0, kPageBytes / 2), PageEncoding::Utf16LeNoBom);
    const std::string name = benchFile(".unmarked.html");
    writeBenchFile(name, file);
    if (readPageFile(name).encoding != PageEncoding::Utf16LeNoBom)
        state.SkipWithError("not told as UTF-16");
    for (auto _ : state) {
        PageText page = readPageFile(name);
        benchmark::DoNotOptimize(page.text.data());
    }
    fs::remove(name);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(file.size()));
}
BENCHMARK(BM_ReadUnmarkedUtf16)->Unit(benchmark::kMillisecond);

} // namespace
