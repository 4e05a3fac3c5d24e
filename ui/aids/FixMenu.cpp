// FixMenu: the fixes at the caret, in a menu, and making one as a single change of the page.
#include "FixMenu.h"

#include "EditorArea.h"
#include "PageCheck.h"

#include "core/document.h"
#include "core/errors.h"

#include <QMenu>

namespace {

bool covers(std::size_t offset, std::size_t length, long position)
{
    return position >= 0 && static_cast<std::size_t>(position) >= offset &&
           static_cast<std::size_t>(position) <= offset + length;
}

} // namespace

FixMenu::FixMenu(PageCheck* check, EditorArea* area, Runner runner)
    : QObject(area), check_(check), area_(area), runner_(std::move(runner)), menu_(new QMenu(area))
{
    menu_->setObjectName(QStringLiteral("fixMenu"));
}

std::vector<quorvel::Problem> FixMenu::problemsAt(long position, std::string& text) const
{
    text = std::string(area_->text());
    // The marks' own problems while the page is as it was checked; after an
    // edit, the page as it is now, checked here.
    std::vector<quorvel::Problem> problems;
    if (check_->current())
        problems = check_->problems();
    else if (check_->checksThisPage())
        problems = quorvel::checkPage(text, check_->context());
    std::erase_if(problems, [position](const quorvel::Problem& problem) {
        const bool here = covers(problem.offset, problem.length, position) ||
                          (problem.other && covers(problem.other->offset, problem.other->length, position));
        return !here || problem.fixes.empty();
    });
    return problems;
}

void FixMenu::open()
{
    std::string text;
    const long caret = area_->caretPosition();
    const std::vector<quorvel::Problem> problems = problemsAt(caret, text);
    if (problems.empty())
        return;
    menu_->clear();
    for (const quorvel::Problem& problem : problems) {
        for (const quorvel::Fix& fix : problem.fixes) {
            QAction* action = menu_->addAction(QString::fromStdString(fix.label));
            connect(action, &QAction::triggered, this, [this, text, fix] { apply(text, fix); });
        }
    }
    const QPoint at = area_->pointOf(caret) + QPoint(0, area_->lineHeight());
    menu_->popup(area_->viewport()->mapToGlobal(at));
    menu_->setActiveAction(menu_->actions().constFirst());
}

void FixMenu::apply(const std::string& text, const quorvel::Fix& fix)
{
    if (fix.edits.empty() || std::string_view(area_->text()) != text)
        return; // the page changed while the menu was open
    runner_([&] {
        const quorvel::Fixed result = quorvel::applyFix(text, fix);
        if (fix.toUtf8) {
            // The page and its encoding change together: one undo takes both back.
            if (!area_->fits(result.text, 0, static_cast<long>(text.size())))
                throw quorvel::CommandError(std::string(quorvel::kReplacementTooLong));
            area_->replacePage(result.text, quorvel::PageEncoding::Utf8);
        } else {
            // The edits as one replacement, from the first to the end of the last.
            const std::size_t from = fix.edits.front().from;
            const std::size_t to = fix.edits.back().to;
            const std::size_t grown = result.text.size() - text.size() + (to - from);
            if (!area_->replaceRange(static_cast<long>(from), static_cast<long>(to), result.text.substr(from, grown)))
                throw quorvel::CommandError(std::string(quorvel::kReplacementTooLong));
        }
        area_->moveCaret(static_cast<long>(result.caret));
        check_->checkNow();
        emit fixed();
    });
}
