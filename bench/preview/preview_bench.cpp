// Live preview figures in a real browser: the time from a key in re1 to the change in the tab's DOM (median of
// 20 edits per page size), the processor time per typed key in a window with a preview tab and in one with no
// preview, a key in each in turn, in a paragraph's text, a list item with no end tag, the body's own text
// and at the page's very end (ONLY=typing: this alone), the time from a
// caret move to the tab's outline and from a Ctrl+click in the tab to re1's caret, the process's memory after
// 1,000 updates sent to an open tab, and the memory F12 takes at its peak on a 50 MB page.
#include "EditorArea.h"
#include "LivePreview.h"
#include "PreviewServer.h"
#include "Unit1.h"
#include "devtools.h"
#include "uitest.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <Qsci/qsciscintilla.h>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <vector>

namespace {

const QByteArray kMarker = "abcdefghijklmnopqrstuvwxyz";

// A figure of /proc/self/status in MB: "VmRSS" (resident now) or "VmHWM" (the peak).
double statusMb(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').front().toDouble() / 1024;
    }
    return 0;
}

double residentMb() { return statusMb("VmRSS"); }

// Starts the peak over from what is resident now.
bool resetPeak()
{
    QFile clearRefs(QStringLiteral("/proc/self/clear_refs"));
    return clearRefs.open(QIODevice::WriteOnly) && clearRefs.write("5") == 1;
}

// A page of size bytes: short paragraphs, and a marker paragraph in the middle that the edits shorten (a page
// over the editing area's capacity takes no typed character, but a deleted one).
QByteArray makePage(qsizetype size)
{
    QByteArray page = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Bench</title>\r\n</head>\r\n<body>\r\n";
    const QByteArray line = "<p>A line of a page, with some words in it to fill it out.</p>\r\n";
    const QByteArray tail = "</body>\r\n</html>\r\n";
    bool marked = false;
    while (page.size() + line.size() + tail.size() < size) {
        if (!marked && page.size() > size / 2) {
            page += "<p id=\"m\">" + kMarker + "</p>\r\n";
            marked = true;
        }
        page += line;
    }
    if (!marked)
        page += "<p id=\"m\">" + kMarker + "</p>\r\n";
    return page + tail;
}

// The processor time this process has used, in milliseconds.
double cpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Lets the event loop run for ms without polling it, as a user's pause does: QTest::qWait wakes every few
// milliseconds, which costs more processor time than a key.
void idle(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// The 60 KB page typed into for the processor time per key, with the places typed at: a paragraph's text,
// a list item with no end tag, text straight in the body, and the page's very end.
QByteArray makeTypingPage()
{
    QByteArray page = makePage(60 * 1024);
    page.insert(page.lastIndexOf("</body>"),
                "<ul>\r\n<li>an item with no end tag\r\n<li>another item\r\n</ul>\r\nText straight in the body.\r\n");
    return page;
}

struct TypingPlace {
    const char* name;
    QByteArray after; // the key goes in right after the first of these; empty: the page's end
};

const TypingPlace kTypingPlaces[] = {
    {"a paragraph's text", "<p>A line of a page, with"},
    {"a list item with no end tag", "<li>an item with"},
    {"text straight in the body", "Text straight in"},
    {"the page's very end", ""},
};

// The processor time of a typed key, in the window with a preview tab and in one with no preview, a key in
// each in turn so that both meet the same machine: the active window takes one key (alternately a letter
// and Backspace), then a pause for whatever it sets off. Each pair's difference is the preview's cost.
struct KeyCosts {
    std::vector<double> withTab, without, added;
};

KeyCosts cpuPerKey(TForm1& live, TForm1& plain, const QByteArray& after, int keys)
{
    KeyCosts costs;
    for (TForm1* form : {&live, &plain}) {
        QsciScintilla* re1 = form->re1();
        const QByteArray text = re1->text().toUtf8();
        re1->SendScintilla(
            QsciScintillaBase::SCI_GOTOPOS,
            static_cast<unsigned long>(after.isEmpty() ? text.size() : text.indexOf(after) + after.size()));
    }
    for (int i = 0; i < keys; ++i) {
        for (TForm1* form : {&live, &plain}) {
            QApplication::setActiveWindow(form);
            form->re1()->setFocus();
            idle(150); // what the window's activation sets off is not the key's
            const double before = cpuMs();
            QTest::keyClick(form->re1(), i % 2 ? Qt::Key_Backspace : Qt::Key_Y);
            idle(400);
            (form == &live ? costs.withTab : costs.without).push_back(cpuMs() - before);
        }
        costs.added.push_back(costs.withTab.back() - costs.without.back());
    }
    return costs;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    uitest::quietOffscreenPlatform(); // "This plugin does not support raise()" at every Ctrl+click
    const int edits = qEnvironmentVariableIntValue("EDITS") > 0 ? qEnvironmentVariableIntValue("EDITS") : 20;
    devtools::Browser browser;
    if (!browser.start()) {
        std::fprintf(stderr, "no browser: %s\n", qPrintable(browser.error()));
        return 1;
    }
    QTemporaryDir dir;
    TForm1 form1;
    form1.setPreviewFactory(&createLivePreview);
    form1.show();
    QUrl launched;
    form1.setBrowserLauncher([&launched](const QUrl& url) {
        launched = url;
        return true;
    });
    QsciScintilla* re1 = form1.re1();

    // The page typed into for the processor time per key, in this window with a tab and in one with no preview.
    const QString cpuPage = dir.filePath(QStringLiteral("page-cpu.html"));
    const QString plainPage = dir.filePath(QStringLiteral("page-cpu-plain.html"));
    for (const QString& name : {cpuPage, plainPage}) {
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(makeTypingPage()) < 0)
            return 1;
    }
    TForm1 plain;
    plain.show();
    plain.openFromOutside(plainPage);

    bool started = false;
    // ONLY=typing: the processor time per key alone, for trying a change quickly.
    const bool typingOnly = qgetenv("ONLY") == "typing";
    if (!typingOnly)
        std::printf("Live preview in headless Chromium (key in re1 to the change in the tab's DOM, median of %d "
                    "edits):\n",
                    edits);
    for (const qsizetype kb : {10, 60, 100, 1024}) {
        const QString name = dir.filePath(QStringLiteral("page-%1k.html").arg(kb));
        QFile file(name);
        if (!file.open(QIODevice::WriteOnly) || file.write(makePage(kb * 1024)) < 0)
            return 1;
        file.close();
        form1.openFromOutside(name);
        if (!started) {
            form1.viewInBrowser();
            if (!browser.navigate(launched))
                return 1;
            started = true;
        }
        // The tab follows the open by itself.
        if (!QTest::qWaitFor(
                [&] {
                    return browser.evaluate("document.getElementById('m')?.textContent ?? ''").toString() ==
                           QString::fromLatin1(kMarker);
                },
                30000)) {
            std::fprintf(stderr, "the tab did not show the %lld KB page\n", static_cast<long long>(kb));
            return 1;
        }
        QTest::qWait(500);
        if (typingOnly)
            break;
        // The caret at the end of the marker's text.
        const QByteArray text = re1->text().toUtf8();
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS,
                           static_cast<unsigned long>(text.indexOf("<p id=\"m\">") + 10 + kMarker.size()));
        re1->setFocus();
        std::vector<double> times;
        for (int i = 1; i <= edits; ++i) {
            QElapsedTimer clock;
            clock.start();
            QTest::keyClick(re1, Qt::Key_Backspace);
            const QString expression =
                QStringLiteral("document.getElementById('m').textContent.length === %1").arg(kMarker.size() - i);
            if (!QTest::qWaitFor([&] { return browser.evaluate(expression).toBool(); }, 10000)) {
                const QByteArray now = re1->text().toUtf8();
                std::fprintf(
                    stderr, "edit %d did not reach the tab: editor [%s], revision %llu, tab [%s] at %s\n", i,
                    now.mid(now.indexOf("<p id=\"m\">"), 40).constData(),
                    static_cast<unsigned long long>(static_cast<LivePreview*>(form1.preview())->server()->revision()),
                    qPrintable(browser.evaluate("document.getElementById('m').textContent").toString()),
                    qPrintable(browser.evaluate("location.href").toString()));
                return 1;
            }
            times.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            QTest::qWait(300); // a burst of one key
        }
        std::printf("  %5lld KB page: %7.1f ms   (goal: %s)   min %.1f, max %.1f\n", static_cast<long long>(kb),
                    median(times), kb <= 60 ? "50 ms" : "300 ms for pages up to 1 MB",
                    *std::min_element(times.begin(), times.end()), *std::max_element(times.begin(), times.end()));
        std::fflush(stdout);
        if (qEnvironmentVariableIsSet("PROFILE")) {
            std::printf(
                "    %s\n",
                qPrintable(
                    browser
                        .evaluate(QStringLiteral(
                            "(async () => { const t0 = performance.now(); const r = await fetch(location.pathname, "
                            "{cache: 'no-store'});"
                            " const b = await r.arrayBuffer(); const t1 = performance.now();"
                            " const s = new TextDecoder('windows-1252').decode(b); const t2 = performance.now();"
                            " const d = new DOMParser().parseFromString(s, 'text/html'); const t3 = performance.now();"
                            " const a = Array.from(d.scripts).length; let o = document.body.firstChild; let eq = 0;"
                            " for (const n of Array.from(d.body.childNodes)) { if (o && o.isEqualNode(n)) eq++; o = o "
                            "&& o.nextSibling; }"
                            " const t4 = performance.now();"
                            " return `fetch ${(t1-t0).toFixed(1)} decode ${(t2-t1).toFixed(1)} parse "
                            "${(t3-t2).toFixed(1)} compare ${(t4-t3).toFixed(1)} (${eq})`; })()"))
                        .toString()));
            QElapsedTimer t;
            t.start();
            const std::string bytes = form1.pageFileBytes().toStdString();
            const qint64 a = t.nsecsElapsed();
            static_cast<LivePreview*>(form1.preview())->server()->publish(bytes, form1.re1()->encoding());
            std::printf("    pageFileBytes %.1f ms, publish %.1f ms\n", a / 1e6, (t.nsecsElapsed() - a) / 1e6);
        }
    }

    // Typing with the tab open, on the same page as before F12.
    form1.openFromOutside(cpuPage);
    if (!QTest::qWaitFor([&] { return browser.evaluate("location.pathname.endsWith('/page-cpu.html')").toBool(); },
                         30000)) {
        std::fprintf(stderr, "the tab did not follow the open\n");
        return 1;
    }
    QTest::qWait(1000);
    std::printf("Processor time per typed key, 60 KB page (median of %d keys, the two windows in turn):\n", edits);
    for (const TypingPlace& place : kTypingPlaces) {
        const KeyCosts costs = cpuPerKey(form1, plain, place.after, edits);
        std::printf("  in %-28s %.2f ms with a preview tab open, %.2f ms without a preview: %+.2f ms a key "
                    "(goal: none)\n",
                    place.name, median(costs.withTab), median(costs.without), median(costs.added));
        std::fflush(stdout);
    }
    plain.close();
    if (typingOnly)
        return 0;

    // The caret moved between the marker paragraph and the one before it, until the tab's outline shows the
    // new one; and Ctrl+clicks on the two in turn, until re1's caret is at the clicked character.
    {
        const QByteArray page = re1->text().toUtf8();
        const auto markerText = static_cast<unsigned long>(page.indexOf("<p id=\"m\">") + 10);
        const auto plainText = static_cast<unsigned long>(page.lastIndexOf("<p>", markerText - 11) + 3);
        QApplication::setActiveWindow(&form1);
        re1->setFocus();
        std::vector<double> outline;
        for (int i = 0; i < edits; ++i) {
            const bool marker = i % 2 == 0;
            QElapsedTimer clock;
            clock.start();
            re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, marker ? markerText + 2 : plainText + 2);
            const QString want = marker ? QStringLiteral("p#m ") : QStringLiteral("p ");
            if (!QTest::qWaitFor([&] { return browser.outlineLabel().startsWith(want); }, 10000)) {
                std::fprintf(stderr, "the outline did not follow the caret\n");
                return 1;
            }
            outline.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            QTest::qWait(200);
        }
        std::vector<double> clicks;
        for (int i = 0; i < edits; ++i) {
            const bool marker = i % 2 == 0;
            const QString target = marker ? QStringLiteral("document.getElementById('m')")
                                          : QStringLiteral("document.getElementById('m').previousElementSibling");
            browser.evaluate(target + ".scrollIntoView({block: 'center'})");
            QTest::qWait(100);
            QElapsedTimer clock;
            clock.start();
            browser.ctrlClick(target);
            const long want = static_cast<long>(marker ? markerText : plainText);
            if (!QTest::qWaitFor([&] { return re1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS) == want; },
                                 10000)) {
                std::fprintf(stderr, "a Ctrl+click did not move the caret\n");
                return 1;
            }
            clicks.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
            QTest::qWait(200);
        }
        std::printf("Caret move to the tab's outline, 60 KB page (median of %d): %.1f ms   (goal: 100 ms)   min %.1f, "
                    "max %.1f\n",
                    edits, median(outline), *std::min_element(outline.begin(), outline.end()),
                    *std::max_element(outline.begin(), outline.end()));
        std::printf("Ctrl+click in the tab to re1's caret, 60 KB page (median of %d): %.1f ms   (goal: 100 ms)   min "
                    "%.1f, max %.1f\n",
                    edits, median(clicks), *std::min_element(clicks.begin(), clicks.end()),
                    *std::max_element(clicks.begin(), clicks.end()));
        std::fflush(stdout);
    }

    // Memory: 1,000 updates of a 100 KB page, each fetched by the open tab.
    form1.openFromOutside(dir.filePath(QStringLiteral("page-100k.html")));
    QTest::qWait(1000);
    PreviewServer* server = static_cast<LivePreview*>(form1.preview())->server();
    const double before = residentMb();
    const std::uint64_t first = server->revision();
    for (int i = 0; i < 1000; ++i) {
        QTest::keyClick(re1, i % 2 ? Qt::Key_Backspace : Qt::Key_Y);
        server->publish(form1.pageFileBytes().toStdString(), form1.re1()->encoding());
        QTest::qWait(5);
    }
    QTest::qWait(2000);
    std::printf("Memory after %llu updates of a 100 KB page to an open tab: %.1f MB resident, %.1f MB before "
                "(growth %.1f MB); %d connections open\n",
                static_cast<unsigned long long>(server->revision() - first), residentMb(), before,
                residentMb() - before, server->connectionCount());

    // F12 on a 50 MB page, past the live limit: the memory it takes on top of the open page, at its peak.
    // The tab goes elsewhere first, so only the editor's side is counted.
    browser.evaluate(QStringLiteral("location.href = 'about:blank'"));
    QTest::qWait(1000);
    constexpr qsizetype kLargeMb = 50;
    const QString large = dir.filePath(QStringLiteral("page-50m.html"));
    {
        QFile file(large);
        if (!file.open(QIODevice::WriteOnly) || file.write(makePage(kLargeMb << 20)) < 0)
            return 1;
    }
    form1.openFromOutside(large);
    QTest::qWait(1000);
    const double open = residentMb();
    if (!resetPeak()) {
        std::fprintf(stderr, "cannot reset the peak memory figure\n");
        return 1;
    }
    form1.viewInBrowser();
    const double peak = statusMb("VmHWM");
    std::printf("F12 on a %lld MB page: peak %.1f MB over the %.1f MB resident with it open = %.2fx the page\n",
                static_cast<long long>(kLargeMb), peak - open, open, (peak - open) / static_cast<double>(kLargeMb));
    return 0;
}
