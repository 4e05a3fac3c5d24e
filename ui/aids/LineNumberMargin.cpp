// re1's line-number margin, fitted to the line count.
#include "LineNumberMargin.h"

#include "EditorArea.h"

#include <QByteArray>

#include <algorithm>

namespace {

// Room on each side of the numbers, in pixels.
constexpr int kPadding = 4;

} // namespace

LineNumberMargin::LineNumberMargin(EditorArea* area) : QObject(area), area_(area), margin_(area->margin("line numbers"))
{
    area_->setMarginType(margin_, QsciScintilla::NumberMargin);
    area_->setMarginMarkerMask(margin_, 0);
    fit();
    // Only a line break changes the count; fit() asks Scintilla for it, which costs nothing.
    connect(area_, &EditorArea::edited, this, [this](const EditorArea::Edit& edit) {
        if (edit.added.find('\n') != std::string_view::npos || edit.removedLength > 0)
            fit();
    });
    connect(area_, &EditorArea::pageLoaded, this, &LineNumberMargin::fit);
}

void LineNumberMargin::fit()
{
    // At least two digits, so the first lines typed do not shift the text.
    const int digits = std::max(2, static_cast<int>(QByteArray::number(area_->lineTotal()).size()));
    if (digits == digits_)
        return;
    digits_ = digits;
    const QByteArray widest(digits, '9');
    area_->setMarginWidth(margin_, area_->textWidth(QsciScintillaBase::STYLE_LINENUMBER, widest) + 2 * kPadding);
}
