// Replacing the page in the editing area with undo kept and without, and undoing it: time per operation
// and the memory it leaves held, for pages of 1, 10 and 50 MB.
#include "EditorArea.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// Short HTML lines with CR LF breaks, as the editor holds a page, up to megabytes MB.
std::string page(std::size_t megabytes, char variant)
{
    std::string line = "<p>Line of a large page, with some text to fill it out: ?</p>\r\n";
    line[line.size() - 8] = variant;
    std::string text;
    const std::size_t size = megabytes << 20;
    text.reserve(size);
    while (text.size() + line.size() <= size)
        text += line;
    return text;
}

// Resident memory now, in MB.
double residentMegabytes()
{
    std::FILE* status = std::fopen("/proc/self/status", "r");
    if (!status)
        return 0;
    char line[256];
    long kb = 0;
    while (std::fgets(line, sizeof line, status)) {
        if (std::sscanf(line, "VmRSS: %ld", &kb) == 1)
            break;
    }
    std::fclose(status);
    return static_cast<double>(kb) / 1024.0;
}

// Replaces a page of range(0) MB by another as large; range(1) keeps undo. Reports the time of the
// replacement, "undo_ms" the time of undoing it (with undo kept) and "held_MB" the memory the
// replacement left held beyond the page itself.
void BM_ReplacePage(benchmark::State& state)
{
    const auto megabytes = static_cast<std::size_t>(state.range(0));
    const bool keepUndo = state.range(1) != 0;
    const std::string first = page(megabytes, 'a');
    const std::string second = page(megabytes, 'b');
    double undoSeconds = 0;
    double held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        {
            EditorArea area;
            area.setUndoableBytes(keepUndo ? std::size_t(-1) : 0);
            area.loadText(first);
            const double before = residentMegabytes();
            state.ResumeTiming();
            area.replacePage(second, quorvel::PageEncoding::Utf8);
            state.PauseTiming();
            held += residentMegabytes() - before;
            if (keepUndo) {
                QElapsedTimer timer;
                timer.start();
                area.undo();
                undoSeconds += static_cast<double>(timer.nsecsElapsed()) / 1e9;
                if (area.encoding() != quorvel::PageEncoding::Windows1252 || area.text().size() != first.size())
                    state.SkipWithError("undo did not bring the page back");
            }
        }
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    state.counters["undo_ms"] = undoSeconds * 1000 / runs;
    state.counters["held_MB"] = held / runs;
}
BENCHMARK(BM_ReplacePage)
    ->ArgsProduct({{1, 10, 50}, {0, 1}})
    ->ArgNames({"MB", "undo"})
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

} // namespace
