// re1's CSS colouring: the text of <style> elements and of style="…" attributes, coloured as CSS in the
// lines drawn.
#pragma once

#include "core/csscolours.h"
#include "core/tagassist.h"

#include <QObject>

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

class EditorArea;

// Scintilla's HTML lexer leaves CSS as page text. This aid colours it with text-colour indicators, one
// per part of CSS, and only in the lines on screen, each time they change: a page of any size opens as
// fast as without it, and a screenful of a long style sheet costs what reading its lines costs.
class CssColours final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CssColours)

public:
    // One indicator per part of CSS (quorvel::CssPart).
    static constexpr int kParts = 8;

    // Colours area's CSS from now on; a child of area.
    explicit CssColours(EditorArea* area);
    // The indicator of a part of CSS.
    int indicator(quorvel::CssPart part) const { return indicators_[static_cast<std::size_t>(part)]; }

private:
    void colourShown();
    // The spans of the style sheets and style attributes in bytes [from, to) of the page.
    void readStyleSheets(long from, long to, std::vector<quorvel::CssSpan>& spans);
    void readStyleAttributes(long from, long to, std::vector<quorvel::CssSpan>& spans);
    // The style tag last before position, remembered while the text before it is unchanged.
    std::optional<quorvel::StyleTag> lastStyleTag(long position);
    void followChange(long position);
    std::string_view range(long from, long to) const;

    EditorArea* area_;
    std::array<int, kParts> indicators_{};
    long shownFrom_ = -1; // the bytes last coloured, and whether the page changed since
    long shownTo_ = -1;
    bool changed_ = true;
    bool waitingForStyles_ = false;       // the lexer had not reached all the lines shown
    std::vector<quorvel::CssSpan> spans_; // the spans coloured there
    // lastStyleTag's memory: the last style tag before scannedTo_.
    std::size_t scannedTo_ = 0;
    std::optional<quorvel::StyleTag> lastTag_;
    // Where reading a style sheet stopped last: its text's start, the place, and the state there.
    std::size_t sheetStart_ = 0;
    std::size_t sheetAt_ = 0;
    quorvel::CssState sheetState_;
    bool sheetKnown_ = false;
};
