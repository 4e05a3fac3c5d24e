// A fix chosen with Ctrl+. until the page check's marks are drawn again, in the whole main window on a 60 KB
// page with 200 problems (offscreen, wall time: what the learner waits for).
#include "EditorArea.h"
#include "FixMenu.h"
#include "PageCheck.h"
#include "Unit1.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QMenu>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <iterator>
#include <string>
#include <string_view>

namespace {

using Sci = QsciScintillaBase;

// As bench_pagecheck's page: ordinary lines with problems spread evenly among them (an unknown attribute,
// a picture without alt, a bad entity, a repeated id, in turn).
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
    std::string page = "<!DOCTYPE html>\r\n<html lang=\"mk\">\r\n<head>\r\n<title>Page</title>\r\n</head>\r\n"
                       "<body>\r\n<span id=\"same\">The first of this id</span>\r\n";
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

// Runs the event loop until check has drawn its marks.
void waitForMarks(PageCheck* check)
{
    QEventLoop loop;
    QObject::connect(check, &PageCheck::drawn, &loop, &QEventLoop::quit);
    QTimer::singleShot(30'000, &loop, &QEventLoop::quit);
    loop.exec();
}

void BM_FixToMarks(benchmark::State& state)
{
    TForm1 form;
    EditorArea* re1 = form.re1();
    form.show();
    re1->loadText(pageWithProblems(60 * 1024, 200));
    PageCheck* check = form.pageCheck();
    waitForMarks(check);
    // The picture without alt halfway down.
    const std::string_view text = re1->text();
    const auto at = text.find("<img src=\"a.png\">", text.size() / 2);
    for (auto _ : state) {
        re1->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(at + 1));
        form.fixMenu()->open();
        QMenu* menu = form.fixMenu()->menu();
        if (menu->actions().isEmpty()) {
            state.SkipWithError("no fix offered");
            break;
        }
        QElapsedTimer timer;
        timer.start();
        menu->actions().constFirst()->trigger();
        menu->hide();
        waitForMarks(check);
        state.SetIterationTime(static_cast<double>(timer.nsecsElapsed()) / 1e9);
        // Back to the page with the problem, checked again (not timed).
        re1->undo();
        check->checkNow();
        waitForMarks(check);
    }
}
BENCHMARK(BM_FixToMarks)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace
