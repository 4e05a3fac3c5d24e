// CSS coloured in re1's lines on screen, by text-colour indicators.
#include "CssColours.h"

#include "EditorArea.h"

#include "core/htmlelements.h"

#include <Qsci/qscilexerhtml.h>

#include <QColor>

#include <algorithm>

namespace {

using quorvel::CssPart;

// In the family of the page's colours: selectors as tags, properties as attributes, values, numbers and
// strings in greens as attribute values, at-rules and !important as entities, comments grey.
constexpr QRgb kPartColours[CssColours::kParts] = {
    EditorArea::kTagColour,       // Selector
    EditorArea::kEntityColour,    // AtRule
    EditorArea::kAttributeColour, // Property
    EditorArea::kValueColour,     // Value
    0x1a6e5c,                     // Number: a bluer green
    0x5a6e1f,                     // String: an olive green
    EditorArea::kCommentColour,   // Comment
    EditorArea::kEntityColour,    // Important
};

constexpr std::string_view kIndicatorNames[CssColours::kParts] = {
    "css selector", "css at-rule", "css property", "css value",
    "css number",   "css string",  "css comment",  "css !important",
};

// Bytes on screen past which nothing is coloured: wrapped lines of a minified page.
constexpr long kMostShown = 1 << 20;
// How far a style attribute's value is read past the last line shown.
constexpr long kValueReach = 4096;

} // namespace

CssColours::CssColours(EditorArea* area) : QObject(area), area_(area)
{
    for (int part = 0; part < kParts; ++part) {
        indicators_[part] = area_->indicator(kIndicatorNames[part]);
        area_->indicatorDefine(QsciScintilla::TextColorIndicator, indicators_[part]);
        area_->setIndicatorForegroundColor(QColor(kPartColours[part]), indicators_[part]);
    }
    connect(area_, &EditorArea::viewUpdated, this, [this] { colourShown(); });
    // A resize shows more lines without an update of its own.
    connect(area_, &QsciScintillaBase::SCN_PAINTED, this, &CssColours::colourShown);
    connect(area_, &EditorArea::edited, this, [this](const EditorArea::Edit& edit) { followChange(edit.position); });
    connect(area_, &EditorArea::pageLoaded, this, [this] { followChange(0); });
}

void CssColours::followChange(long position)
{
    changed_ = true;
    const auto at = static_cast<std::size_t>(position);
    if (at < scannedTo_) {
        scannedTo_ = at;
        // A change just after the tag may have made it another tag.
        if (lastTag_ && lastTag_->at + 8 >= at) {
            scannedTo_ = 0;
            lastTag_.reset();
        }
    }
    if (at <= sheetAt_)
        sheetKnown_ = false;
}

std::string_view CssColours::range(long from, long to) const { return area_->range(from, to); }

void CssColours::colourShown()
{
    const long from = area_->lineStart(area_->firstLineShown());
    const long to = area_->lineEnd(area_->lastLineShown());
    const bool sameText = !changed_ && from == shownFrom_ && to == shownTo_;
    if (sameText && !waitingForStyles_)
        return;
    changed_ = false;
    shownFrom_ = from;
    shownTo_ = to;
    std::vector<quorvel::CssSpan> spans;
    if (area_->colouring() && to - from <= kMostShown) {
        readStyleSheets(from, to, spans);
        readStyleAttributes(from, to, spans);
    }
    // Drawn again only when they differ: each change of an indicator draws its lines again.
    if (sameText && spans == spans_)
        return;
    spans_ = std::move(spans);
    for (const int indicator : indicators_)
        area_->clearIndicator(indicator, from, to - from);
    for (const quorvel::CssSpan& span : spans_) {
        const auto start = std::max(static_cast<std::size_t>(from), span.from);
        const auto end = std::min(static_cast<std::size_t>(to), span.to);
        if (start < end)
            area_->fillIndicator(indicators_[static_cast<int>(span.part)], static_cast<long>(start),
                                 static_cast<long>(end - start));
    }
}

std::optional<quorvel::StyleTag> CssColours::lastStyleTag(long position)
{
    const auto at = static_cast<std::size_t>(position);
    if (at >= scannedTo_) {
        // Only what lies past the part already looked through is read.
        const std::size_t lookFrom = scannedTo_ > 8 ? scannedTo_ - 8 : 0;
        if (const auto found = quorvel::lastStyleTag(range(static_cast<long>(lookFrom), position), 0, at - lookFrom)) {
            if (found->at + lookFrom >= scannedTo_ || !lastTag_ || found->at + lookFrom > lastTag_->at)
                lastTag_ = quorvel::StyleTag{found->at + lookFrom, found->endTag};
        }
        scannedTo_ = at;
        return lastTag_;
    }
    if (!lastTag_ || lastTag_->at < at)
        return lastTag_; // none between it and scannedTo_, so none between it and position
    return quorvel::lastStyleTag(range(0, position), 0, at);
}

void CssColours::readStyleSheets(long from, long to, std::vector<quorvel::CssSpan>& spans)
{
    const long length = area_->textLength();
    // The style sheet the first line shown is in, if any, and the state of reading it there.
    std::optional<std::size_t> textStart;
    if (const auto tag = lastStyleTag(from); tag && !tag->endTag) {
        const long tagEnd = std::min(length, from + kValueReach);
        textStart = quorvel::styleTextStart(range(static_cast<long>(tag->at), tagEnd), {0, false},
                                            static_cast<std::size_t>(tagEnd) - tag->at);
        if (textStart)
            *textStart += tag->at;
    }
    auto at = static_cast<std::size_t>(from);
    quorvel::CssState state;
    if (textStart && *textStart < at) {
        if (!sheetKnown_ || sheetStart_ != *textStart || sheetAt_ > at) {
            sheetStart_ = *textStart;
            sheetAt_ = *textStart;
            sheetState_ = {};
        }
        std::vector<quorvel::CssSpan> skipped;
        sheetState_ = quorvel::readCss(range(static_cast<long>(sheetAt_), from), sheetState_, skipped);
        sheetAt_ = at;
        sheetKnown_ = true;
        state = sheetState_;
    } else if (!textStart || *textStart > at) {
        textStart.reset();
    }
    const std::string_view shown = range(from, to);
    const auto end = static_cast<std::size_t>(to);
    while (at < end) {
        std::size_t sheetEnd = end;
        if (textStart) {
            // Up to the style element's end tag.
            const auto close = quorvel::nextStyleTag(shown, at - static_cast<std::size_t>(from), shown.size());
            if (close)
                sheetEnd = close->at + static_cast<std::size_t>(from);
            std::vector<quorvel::CssSpan> sheet;
            quorvel::readCss(shown.substr(at - static_cast<std::size_t>(from), sheetEnd - at), state, sheet);
            for (quorvel::CssSpan span : sheet)
                spans.push_back({span.from + at, span.to + at, span.part});
            textStart.reset();
            state = {};
            at = sheetEnd;
            if (!close || close->endTag) {
                at = close ? at + 2 : end;
                continue;
            }
        }
        // The next style element that starts on screen.
        const auto open = quorvel::nextStyleTag(shown, at - static_cast<std::size_t>(from), shown.size());
        if (!open)
            break;
        at = open->at + static_cast<std::size_t>(from) + 2;
        if (open->endTag)
            continue;
        const auto start = quorvel::styleTextStart(shown, *open, shown.size());
        if (!start)
            break;
        textStart = *start + static_cast<std::size_t>(from);
        at = *textStart;
    }
}

void CssColours::readStyleAttributes(long from, long to, std::vector<quorvel::CssSpan>& spans)
{
    const long length = area_->textLength();
    const long reach = std::min(length, to + kValueReach);
    // The lexer's styles tell an attribute's name from the same word in text. They are not forced: far
    // down a huge page the lexer reaches the lines shown only while the program is idle, and the lines
    // are coloured again once it has.
    const long styled = area_->styledTo();
    waitingForStyles_ = styled < to;
    const std::string_view text = range(from, reach);
    const auto shown = static_cast<std::size_t>(std::clamp(styled, from, to) - from);
    for (auto found = quorvel::nextStyleAttribute(text, 0, shown); found;
         found = quorvel::nextStyleAttribute(text, found->to, shown)) {
        const int style = area_->styleAt(from + static_cast<long>(found->name));
        if (style != QsciLexerHTML::Attribute && style != QsciLexerHTML::UnknownAttribute)
            continue;
        std::vector<quorvel::CssSpan> declarations;
        quorvel::readCss(text.substr(found->from, found->to - found->from), quorvel::kDeclarations, declarations);
        const auto offset = static_cast<std::size_t>(from) + found->from;
        for (quorvel::CssSpan span : declarations)
            spans.push_back({span.from + offset, span.to + offset, span.part});
    }
}
