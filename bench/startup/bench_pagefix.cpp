// A fix chosen with Ctrl+. until the page check's marks are drawn again, in the whole main window on a 60 KB
// page with 200 problems (offscreen, wall time: what the learner waits for).
#include "EditorArea.h"
#include "Unit1.h"
#include "aids/FixMenu.h"
#include "aids/PageCheck.h"
#include "pages.h"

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
    re1->loadText(pageWithProblems(60 * 1024, 200, "<html lang=\"mk\">"));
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
