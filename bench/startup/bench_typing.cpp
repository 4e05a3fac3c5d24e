// Typing into re1 in the whole main window, every aid attached (offscreen): the processor time of a typed
// key on a 60 KB page, the list shown after '<' and a letter, opening a 50 MB page, and drawing a
// screenful while scrolling through 10,000 lines of CSS in a <style> element. "aids:0" runs without the
// typing help and the CSS colouring, "aids:1" with them. Each screen is drawn whole (grab()), as a
// scroll or an exposed window draws it.
#include "EditorArea.h"
#include "Unit1.h"
#include "aids/CssColours.h"
#include "aids/TagCompletion.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QKeyEvent>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <string>

namespace {

using Sci = QsciScintillaBase;

// A page of about bytes bytes: a head with a short style sheet, then paragraphs, lists and tables.
std::string htmlPage(std::size_t bytes)
{
    std::string page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Page</title>\r\n<style>\r\n"
                       "body { margin: 0 auto; color: #333; }\r\n</style>\r\n</head>\r\n<body>\r\n";
    const char* const lines[] = {
        "<p class=\"c\">Line of a page, with <b>some</b> text &amp; more.</p>\r\n",
        "<div><a href=\"page.html\">A link</a> and text after it</div>\r\n",
        "<ul><li>one</li><li>two</li></ul>\r\n",
        "<table><tr><td>cell</td><td>x</td></tr></table>\r\n",
    };
    for (std::size_t n = 0; page.size() < bytes; ++n)
        page += lines[n % 4];
    return page + "</body>\r\n</html>\r\n";
}

void type(EditorArea* re1, int key, const QString& text)
{
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, text);
    QApplication::sendEvent(re1, &press);
    QKeyEvent release(QEvent::KeyRelease, key, Qt::NoModifier, text);
    QApplication::sendEvent(re1, &release);
    QApplication::processEvents();
    re1->viewport()->grab();
}

// With aids false, the window's typing help and CSS colouring are taken off re1 again, for the figures
// without them beside those with them.
void keepAids(TForm1& form, bool aids)
{
    if (aids)
        return;
    delete form.re1()->findChild<TagCompletion*>();
    delete form.re1()->findChild<CssColours*>();
}

// A window with a 60 KB page, the caret in the text of a paragraph halfway down.
struct Window {
    TForm1 form;
    EditorArea* re1 = form.re1();
    explicit Window(bool aids = true)
    {
        keepAids(form, aids);
        form.show();
        re1->loadText(htmlPage(60'000));
        const std::string_view text = re1->text();
        const auto at = text.find("some</b>", text.size() / 2);
        re1->SendScintilla(Sci::SCI_GOTOPOS, static_cast<unsigned long>(at + 2));
        re1->viewport()->grab();
        QApplication::processEvents();
    }
};

// A letter typed in a paragraph's text; the page grows by a byte a key, far from the capacity.
void BM_TypedKey(benchmark::State& state)
{
    Window window(state.range(0) != 0);
    for (auto _ : state)
        type(window.re1, Qt::Key_X, QStringLiteral("x"));
}
BENCHMARK(BM_TypedKey)->ArgName("aids")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(2000);

// '<' and 'd' typed in a paragraph's text until the list of tag names shows; the two keys are taken
// back (untimed) for the next run.
void BM_ListAfterLessThan(benchmark::State& state)
{
    Window window;
    EditorArea* re1 = window.re1;
    for (auto _ : state) {
        type(re1, Qt::Key_Less, QStringLiteral("<"));
        type(re1, Qt::Key_D, QStringLiteral("d"));
        state.PauseTiming();
        if (!re1->SendScintilla(Sci::SCI_AUTOCACTIVE)) {
            state.SkipWithError("no list shown");
            break;
        }
        re1->SendScintilla(Sci::SCI_AUTOCCANCEL);
        const auto caret = re1->SendScintilla(Sci::SCI_GETCURRENTPOS);
        re1->SendScintilla(Sci::SCI_DELETERANGE, static_cast<unsigned long>(caret - 2), 2L);
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ListAfterLessThan)->Unit(benchmark::kMillisecond)->Iterations(200);

// Opening a 50 MB page of short lines in the running window, and drawing its first screen.
void BM_Open50MB(benchmark::State& state)
{
    QTemporaryDir folder;
    const QString name = QDir(folder.path()).filePath(QStringLiteral("page-50mb.html"));
    {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            state.SkipWithError("cannot write the page");
        const QByteArray line = "<p align=>Line of a large page, with some text to fill it out.</p>\r\n";
        QByteArray page;
        page.reserve(50 << 20);
        while (page.size() + line.size() <= (50 << 20))
            page += line;
        file.write(page);
    }
    TForm1 form;
    keepAids(form, state.range(0) != 0);
    form.show();
    QApplication::processEvents();
    for (auto _ : state) {
        form.loadPage(name);
        form.re1()->viewport()->grab();
        state.PauseTiming();
        form.re1()->loadText({});
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_Open50MB)->ArgName("aids")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

// Drawing the next screenful of a page of 10,000 lines of CSS in a <style> element, top to bottom.
void BM_ScrollStyleSheet(benchmark::State& state)
{
    TForm1 form;
    keepAids(form, state.range(0) != 0);
    form.show();
    EditorArea* re1 = form.re1();
    std::string page = "<html>\r\n<head>\r\n<style>\r\n";
    for (int rule = 0; page.size() < 400'000; ++rule) {
        page += ".item-" + std::to_string(rule) + " > a:hover, #n" + std::to_string(rule) + " {\r\n";
        page += "  margin: 0 " + std::to_string(rule % 40) + "px; color: #3a7 !important;\r\n";
        page += "  font-family: \"Open Sans\", sans-serif; /* " + std::to_string(rule) + " */\r\n}\r\n";
    }
    page += "</style>\r\n</head>\r\n<body><p>x</p></body>\r\n</html>\r\n";
    re1->loadText(page);
    re1->viewport()->grab();
    const auto screen = re1->SendScintilla(Sci::SCI_LINESONSCREEN);
    const auto lines = re1->SendScintilla(Sci::SCI_GETLINECOUNT);
    state.counters["lines"] = static_cast<double>(lines);
    for (auto _ : state) {
        const auto first = re1->SendScintilla(Sci::SCI_GETFIRSTVISIBLELINE);
        re1->SendScintilla(Sci::SCI_SETFIRSTVISIBLELINE, first + screen >= lines ? 0 : first + screen);
        re1->viewport()->grab();
    }
}
BENCHMARK(BM_ScrollStyleSheet)->ArgName("aids")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(300);

} // namespace
