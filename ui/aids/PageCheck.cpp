// The page check in re1: the pause, the worker thread, the squiggles and margin marks, their tooltips, F8.
#include "PageCheck.h"

#include "EditorArea.h"

#include <QDir>
#include <QFile>
#include <QHelpEvent>
#include <QToolTip>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <map>
#include <string>

namespace {

constexpr QRgb kErrorColour = 0xd01010;
constexpr QRgb kWarningColour = 0xe08a00;
constexpr int kSymbolMarginWidth = 14;

// A tooltip takes text that looks like markup as rich text, and Tidy's
// messages quote tags: they are escaped, so the tooltip shows the message as
// it is, line by line, as the call tip of F8 does.
QString plainToolTip(const QString& text)
{
    return QStringLiteral("<p style='white-space:pre'>") + text.toHtmlEscaped() + QStringLiteral("</p>");
}

} // namespace

PageCheck::PageCheck(EditorArea* area)
    : QObject(area), area_(area), errorIndicator_(area->indicator("page check errors")),
      warningIndicator_(area->indicator("page check warnings")), warningMarker_(area->marker("page check warnings")),
      errorMarker_(area->marker("page check errors")), symbolMargin_(area->margin("page check"))
{
    area_->indicatorDefine(QsciScintilla::SquigglePixmapIndicator, errorIndicator_);
    area_->setIndicatorForegroundColor(QColor(kErrorColour), errorIndicator_);
    area_->indicatorDefine(QsciScintilla::SquigglePixmapIndicator, warningIndicator_);
    area_->setIndicatorForegroundColor(QColor(kWarningColour), warningIndicator_);

    area_->markerDefine(QsciScintilla::Circle, errorMarker_);
    area_->setMarkerBackgroundColor(QColor(kErrorColour), errorMarker_);
    area_->setMarkerForegroundColor(QColor(kErrorColour), errorMarker_);
    area_->markerDefine(QsciScintilla::SmallRectangle, warningMarker_);
    area_->setMarkerBackgroundColor(QColor(kWarningColour), warningMarker_);
    area_->setMarkerForegroundColor(QColor(kWarningColour), warningMarker_);
    area_->setMarginType(symbolMargin_, QsciScintilla::SymbolMargin);
    area_->setMarginMarkerMask(symbolMargin_, (1 << errorMarker_) | (1 << warningMarker_));
    area_->setMarginWidth(symbolMargin_, kSymbolMarginWidth);

    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    connect(&pause_, &QTimer::timeout, this, &PageCheck::check);
    connect(&watcher_, &QFutureWatcher<std::vector<quorvel::Problem>>::finished, this, &PageCheck::finished);
    connect(area_, &EditorArea::edited, this, &PageCheck::changed);
    connect(area_, &EditorArea::pageLoaded, this, [this] {
        // Loading replaces the page without telling of the change.
        ++revision_;
        clearAll();
        pause_.start();
    });
    viewport_ = area_->viewport();
    viewport_->installEventFilter(this);
}

void PageCheck::setFileName(std::string fileName)
{
    if (fileName == fileName_)
        return;
    fileName_ = std::move(fileName);
    // A check running for the page under its old name is dropped.
    ++revision_;
    pause_.start();
}

// A check still running goes on with its own copy of the page; its result is dropped.
PageCheck::~PageCheck() = default;

void PageCheck::changed(const EditorArea::Edit& edit)
{
    ++revision_;
    pause_.start();
    // A problem's message shown by F8 no longer fits the text.
    area_->cancelTip();
    if (messages_.empty())
        return;
    // Marks on the lines the change touched may no longer be right: they go
    // until the next check. The others move with the text.
    const long first = area_->lineOf(edit.position);
    clear(first, area_->lineOf(edit.position + edit.addedLength));
}

void PageCheck::clear(long firstLine, long lastLine)
{
    const long from = area_->lineStart(static_cast<int>(firstLine));
    const long to = area_->lineEnd(static_cast<int>(lastLine));
    for (const int indicator : {errorIndicator_, warningIndicator_})
        area_->clearIndicator(indicator, from, to - from);
    // Lines between the two are new: no marker is on them.
    for (const long line : {firstLine, lastLine}) {
        area_->markerDelete(static_cast<int>(line), errorMarker_);
        area_->markerDelete(static_cast<int>(line), warningMarker_);
    }
}

void PageCheck::clearAll()
{
    problems_.clear();
    problemValues_.clear();
    // Nothing drawn, nothing to clear: taking markers off walks every line,
    // which a huge page would feel at every pause.
    if (messages_.empty())
        return;
    for (const int indicator : {errorIndicator_, warningIndicator_})
        area_->clearIndicator(indicator, 0, area_->textLength());
    area_->markerDeleteAll(errorMarker_);
    area_->markerDeleteAll(warningMarker_);
    messages_.clear();
    stops_.clear();
}

void PageCheck::check()
{
    if (watcher_.isRunning()) {
        checkAgain_ = true;
        return;
    }
    // The length first: asking a large page for its text would gather it into
    // one block, a copy of it held for nothing when the page is not checked.
    if (!checksThisPage()) {
        drawnRevision_ = revision_;
        draw({});
        return;
    }
    checkedRevision_ = revision_;
    watcher_.setFuture(QtConcurrent::run(
        [copy = std::string(area_->text()), context = context()] { return quorvel::checkPage(copy, context); }));
}

void PageCheck::checkNow()
{
    pause_.stop();
    if (watcher_.isRunning())
        checkAgain_ = true;
    else
        check();
}

bool PageCheck::checksThisPage() const
{
    // The length first: asking a large page for its text would gather it into
    // one block, a copy of it held for nothing when the page is not checked.
    return static_cast<std::size_t>(area_->length()) <= quorvel::kCheckLimit && quorvel::checksFileName(fileName_);
}

quorvel::PageContext PageCheck::context() const
{
    quorvel::PageContext context;
    context.windows1252 = area_->encoding() == quorvel::PageEncoding::Windows1252;
    if (const std::size_t slash = fileName_.find_last_of('/'); slash != std::string::npos)
        context.folder = fileName_.substr(0, std::max<std::size_t>(slash, 1));
    context.home = QFile::encodeName(QDir::homePath()).toStdString();
    return context;
}

long PageCheck::positionOf(std::size_t problem) const
{
    if (problem >= problems_.size())
        return -1;
    const int value = problemValues_[problem];
    for (const Mark& mark : marks(0, area_->textLength())) {
        if (mark.value == value)
            return mark.start;
    }
    return std::min(static_cast<long>(problems_[problem].offset), static_cast<long>(area_->length()));
}

void PageCheck::finished()
{
    if (checkAgain_ || checkedRevision_ != revision_) {
        // The page changed while it was being checked. Once the pause after
        // the change is over, it is checked again.
        const bool pauseOver = checkAgain_;
        checkAgain_ = false;
        if (pauseOver && !pause_.isActive())
            check();
        return;
    }
    drawnRevision_ = checkedRevision_;
    try {
        draw(watcher_.result());
    } catch (const std::exception&) {
        // Out of memory in the worker: the page goes unmarked until the next check.
        draw({});
    }
}

void PageCheck::draw(const std::vector<quorvel::Problem>& problems)
{
    clearAll();
    // One mark for the problems at one place, with all their messages: a
    // problem about a pair is at both its tags, with the same message.
    struct Place {
        std::size_t length = 0;
        bool error = false;
        bool stop = false; // the first end of one of its problems
        QStringList lines;
        int value = 0;
    };
    std::map<std::size_t, Place> places;
    const auto add = [&](std::size_t offset, std::size_t length, const quorvel::Problem& problem, bool first) {
        Place& place = places[offset];
        place.length = std::max(place.length, length);
        place.error = place.error || problem.severity == quorvel::Severity::Error;
        place.stop = place.stop || first;
        const QString message = QString::fromStdString(problem.message);
        if (!place.lines.contains(message))
            place.lines << message;
    };
    for (const quorvel::Problem& problem : problems) {
        add(problem.offset, problem.length, problem, !problem.other || problem.offset < problem.other->offset);
        if (problem.other)
            add(problem.other->offset, problem.other->length, problem, problem.other->offset < problem.offset);
    }
    for (auto& [offset, place] : places) {
        messages_.push_back(place.lines.join(QLatin1Char('\n')));
        stops_.push_back(place.stop);
        place.value = static_cast<int>(messages_.size());
        area_->fillIndicator(place.error ? errorIndicator_ : warningIndicator_, static_cast<long>(offset),
                             static_cast<long>(place.length), place.value);
        area_->markerAdd(area_->lineOf(static_cast<long>(offset)), place.error ? errorMarker_ : warningMarker_);
    }
    problems_ = problems;
    for (const quorvel::Problem& problem : problems_)
        problemValues_.push_back(places[problem.offset].value);
    emit drawn();
}

std::vector<PageCheck::Mark> PageCheck::marks(long from, long to) const
{
    std::vector<Mark> found;
    for (const int indicator : {errorIndicator_, warningIndicator_}) {
        for (long at = from; at < to;) {
            const long end = area_->indicatorEnd(indicator, at);
            if (const int value = area_->indicatorValueAt(indicator, at))
                found.push_back({area_->indicatorStart(indicator, at), end, value});
            if (end <= at)
                break;
            at = end;
        }
    }
    std::sort(found.begin(), found.end(), [](const Mark& a, const Mark& b) { return a.start < b.start; });
    return found;
}

QString PageCheck::messagesOf(const std::vector<Mark>& marks) const
{
    QStringList texts;
    for (const Mark& mark : marks) {
        if (mark.value > 0 && static_cast<std::size_t>(mark.value) <= messages_.size())
            texts << messages_[static_cast<std::size_t>(mark.value) - 1];
    }
    return texts.join(QLatin1Char('\n'));
}

QString PageCheck::messagesAt(long position) const
{
    std::vector<Mark> here;
    for (const int indicator : {errorIndicator_, warningIndicator_}) {
        const int value = area_->indicatorValueAt(indicator, position);
        if (value)
            here.push_back({position, position, value});
    }
    return messagesOf(here);
}

QString PageCheck::messagesOnLine(long line) const
{
    if (line < 0 || line >= area_->lines())
        return {};
    return messagesOf(marks(area_->lineStart(static_cast<int>(line)), area_->lineEnd(static_cast<int>(line))));
}

std::vector<PageCheck::Mark> PageCheck::stops() const
{
    std::vector<Mark> all = marks(0, area_->textLength());
    std::erase_if(all, [this](const Mark& mark) {
        return mark.value <= 0 || static_cast<std::size_t>(mark.value) > stops_.size() ||
               !stops_[static_cast<std::size_t>(mark.value) - 1];
    });
    return all;
}

void PageCheck::goToNext()
{
    emit wentToProblem();
    const std::vector<Mark> all = stops();
    if (all.empty())
        return;
    const long caret = area_->caretPosition();
    const auto next = std::find_if(all.begin(), all.end(), [caret](const Mark& mark) { return mark.start > caret; });
    goTo(next == all.end() ? all.front() : *next);
}

void PageCheck::goToPrevious()
{
    emit wentToProblem();
    const std::vector<Mark> all = stops();
    if (all.empty())
        return;
    const long caret = area_->caretPosition();
    const auto previous =
        std::find_if(all.rbegin(), all.rend(), [caret](const Mark& mark) { return mark.start < caret; });
    goTo(previous == all.rend() ? all.back() : *previous);
}

void PageCheck::goTo(const Mark& mark)
{
    area_->moveCaret(mark.start);
    area_->showTip(mark.start, messagesOf({mark}).toUtf8());
}

long PageCheck::lineAt(int y) const { return area_->lineAtHeight(y); }

void PageCheck::showToolTip(const QHelpEvent* event)
{
    QString text;
    if (event->pos().x() < area_->marginsWidth()) {
        text = messagesOnLine(lineAt(event->pos().y()));
    } else {
        const long at = area_->positionNear(event->pos());
        if (at >= 0)
            text = messagesAt(at);
    }
    if (text.isEmpty())
        QToolTip::hideText();
    else
        QToolTip::showText(event->globalPos(), plainToolTip(text), area_->viewport());
}

bool PageCheck::eventFilter(QObject* watched, QEvent* event)
{
    // Compared with the viewport kept at the start: events still arrive while
    // the editing area is being destroyed, when it can no longer be asked.
    if (watched == viewport_ && event->type() == QEvent::ToolTip) {
        showToolTip(static_cast<QHelpEvent*>(event));
        return true;
    }
    return QObject::eventFilter(watched, event);
}
