// re1's line-number margin, fitted to the line count.
#include "LineNumberMargin.h"

#include "EditorArea.h"

#include <QByteArray>

#include <algorithm>

namespace {

using Sci = QsciScintillaBase;

// Room on each side of the numbers, in pixels.
constexpr int kPadding = 4;

} // namespace

LineNumberMargin::LineNumberMargin(EditorArea* area) : QObject(area), area_(area)
{
    area_->setMarginType(kMargin, QsciScintilla::NumberMargin);
    area_->setMarginMarkerMask(kMargin, 0);
    fit();
    connect(area_, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int, int, const char*, int, int linesAdded, int, int, int, int, int) {
                if (linesAdded != 0)
                    fit();
            });
    connect(area_, &EditorArea::pageLoaded, this, &LineNumberMargin::fit);
}

void LineNumberMargin::fit()
{
    // At least two digits, so the first lines typed do not shift the text.
    const int digits = std::max(2, static_cast<int>(QByteArray::number(area_->lines()).size()));
    if (digits == digits_)
        return;
    digits_ = digits;
    const QByteArray widest(digits, '9');
    const auto width =
        area_->SendScintilla(Sci::SCI_TEXTWIDTH, static_cast<unsigned long>(Sci::STYLE_LINENUMBER), widest.constData());
    area_->setMarginWidth(kMargin, static_cast<int>(width) + 2 * kPadding);
}
