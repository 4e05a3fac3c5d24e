// The marks of matches in view on re1: searched in the lines shown, kept as they are when they do not change.
#include "MatchMarks.h"

#include "EditorArea.h"

#include <algorithm>

namespace {

// Marks cost a search of what is in view. Of a line longer than this only the part in view is searched,
// with kMarginBytes either side for matches that begin or end out of view.
constexpr long kLongLineBytes = 16 * 1024;
constexpr long kMarginBytes = 4 * 1024;
constexpr QRgb kMarkColour = 0xffb000;
constexpr int kMarkAlpha = 110;

} // namespace

MatchMarks::MatchMarks(EditorArea* area, std::function<std::optional<Wanted>()> wanted, QObject* parent)
    : QObject(parent), area_(area), wanted_(std::move(wanted)), indicator_(area->indicator("find matches"))
{
    area_->indicatorDefine(QsciScintilla::FullBoxIndicator, indicator_);
    area_->setIndicatorForegroundColor(QColor(kMarkColour), indicator_);
    area_->setIndicatorDrawUnder(true, indicator_);
    area_->setIndicatorAlpha(indicator_, kMarkAlpha);
    connect(area_, &EditorArea::edited, this, [this] { textChanged_ = true; });
    connect(area_, &EditorArea::viewUpdated, this, [this](bool, bool scrolled) {
        if (textChanged_ || scrolled) {
            textChanged_ = false;
            update();
        }
    });
    // A new page loads without telling of the change.
    connect(area_, &EditorArea::pageLoaded, this, &MatchMarks::update);
}

void MatchMarks::clear() { area_->clearIndicator(indicator_, 0, area_->textLength()); }

const quorvel::Search* MatchMarks::search(const Wanted& wanted)
{
    if (!searchMade_ || wanted.pattern != pattern_ || wanted.options != options_) {
        pattern_ = wanted.pattern;
        options_ = wanted.options;
        searchMade_ = true;
        search_.reset();
        try {
            search_.emplace(std::string_view(pattern_.constData(), static_cast<std::size_t>(pattern_.size())),
                            options_);
        } catch (const quorvel::SearchError&) {
            // A bad expression marks nothing; finding says why.
        }
    }
    return search_ ? &*search_ : nullptr;
}

void MatchMarks::update()
{
    const std::optional<Wanted> wanted = wanted_();
    if (!wanted) {
        clear();
        return;
    }
    const quorvel::Search* search = this->search(*wanted);
    const int last = std::min(area_->lastLineShown(), area_->lineTotal() - 1);
    const std::vector<quorvel::TextRange> parts = shownParts(area_->firstLineShown(), last);
    const std::size_t from = parts.front().begin;
    const std::size_t to = parts.back().end;
    // The marks as Scintilla keeps them: matches that touch make one run.
    std::vector<quorvel::TextRange> runs;
    if (search) {
        try {
            const std::string_view text = area_->text();
            for (const quorvel::TextRange& part : parts) {
                search->forEach(text, part.begin, part.end, [&](quorvel::TextRange match) {
                    if (match.begin >= part.end)
                        return false;
                    if (match.end > match.begin) {
                        if (!runs.empty() && runs.back().end >= match.begin)
                            runs.back().end = std::max(runs.back().end, match.end);
                        else
                            runs.push_back(match);
                    }
                    return true;
                });
            }
        } catch (const quorvel::SearchError&) {
            runs.clear(); // a runaway expression marks nothing; finding says why
        }
    }
    // Marks that are already there stay: making them again would redraw the whole view at every key.
    if (runs == markedRuns(from, to))
        return;
    clear();
    for (const quorvel::TextRange& run : runs)
        area_->fillIndicator(indicator_, static_cast<long>(run.begin), static_cast<long>(run.end - run.begin));
}

std::vector<quorvel::TextRange> MatchMarks::shownParts(int first, int last) const
{
    std::vector<quorvel::TextRange> parts;
    const int width = area_->viewport()->width();
    const int lines = area_->lineTotal();
    for (int line = first; line <= last; ++line) {
        long begin = area_->lineStart(line);
        // With its line break, where a match may start.
        long end = line + 1 < lines ? area_->lineStart(line + 1) : area_->textLength();
        if (end - begin > kLongLineBytes) {
            const int y = area_->pointOf(begin).y();
            const long left = area_->positionAt(QPoint(0, y));
            const long right = area_->positionAt(QPoint(width, y));
            begin = std::max(begin, left - kMarginBytes);
            end = std::min(end, right + kMarginBytes);
        }
        if (!parts.empty() && static_cast<long>(parts.back().end) >= begin)
            parts.back().end = static_cast<std::size_t>(std::max(end, static_cast<long>(parts.back().end)));
        else
            parts.push_back({static_cast<std::size_t>(begin), static_cast<std::size_t>(end)});
    }
    if (parts.empty())
        parts.push_back({0, 0});
    return parts;
}

std::vector<quorvel::TextRange> MatchMarks::markedRuns(std::size_t from, std::size_t to) const
{
    std::vector<quorvel::TextRange> runs;
    std::size_t at = from;
    while (at < to) {
        const auto end = static_cast<std::size_t>(area_->indicatorEnd(indicator_, static_cast<long>(at)));
        if (end <= at)
            break;
        if (area_->indicatorValueAt(indicator_, static_cast<long>(at)) != 0)
            runs.push_back({at, end});
        at = end;
    }
    return runs;
}
