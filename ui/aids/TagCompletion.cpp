// re1's typing help: lists, end tags and pair renames, as the core's rules decide them.
#include "TagCompletion.h"

#include "EditorArea.h"

#include "core/document.h"
#include "core/htmlelements.h"

#include <Qsci/qscilexerhtml.h>

#include <QGuiApplication>
#include <QKeyEvent>
#include <QStringList>

#include <algorithm>

namespace {

using quorvel::CaretIn;

// The list's id in Scintilla's user lists.
constexpr int kListId = 1;
// How far from the caret a tag is looked for, either way: a tag longer than this gets no help.
constexpr long kReach = 4096;
// The most text the lexer is made to style before the caret: a page under the capacity at most.
constexpr long kMostStyled = static_cast<long>(quorvel::kCapacityBytes);

// What the HTML lexer's style of a character says of where it stands.
CaretIn regionOfStyle(int style)
{
    using Html = QsciLexerHTML;
    switch (style) {
    case Html::HTMLNumber:
    case Html::HTMLDoubleQuotedString:
    case Html::HTMLSingleQuotedString:
    case Html::HTMLValue: // a value without quotes
        return CaretIn::Value;
    case Html::HTMLComment:
    case Html::CDATA: return CaretIn::Comment;
    case Html::Script: // a script of unknown language
    case Html::ASPAtStart:
    case Html::ASPStart:
    case Html::PHPStart: return CaretIn::Script;
    default: break;
    }
    if (style >= Html::ASPXCComment && style < Html::JavaScriptStart)
        return CaretIn::Comment; // SGML: the doctype and such
    if (style >= Html::JavaScriptStart)
        return CaretIn::Script; // every scripting language the lexer knows
    return CaretIn::Page;
}

} // namespace

TagCompletion::TagCompletion(EditorArea* area) : QObject(area), area_(area)
{
    area_->installEventFilter(this);
    area_->setAutoCompletionCaseSensitivity(false);
    area_->setListRows(10);
    connect(area_, &QsciScintilla::userListActivated, this, [this](int id, const QString& item) {
        if (id == kListId)
            take(item);
    });
    connect(area_, &EditorArea::aboutToEdit, this, [this](const EditorArea::Edit& edit) {
        // A command's change (a paste, a drop) in a tag's name: its partner follows once it is done.
        if (!applying_ && !inKey_ && !edit.undoOrRedo)
            followCommand(edit.position, edit.position + edit.removedLength);
    });
    connect(area_, &EditorArea::edited, this, &TagCompletion::followEdit);
    connect(area_, &EditorArea::caretMoved, this, [this] {
        if (area_->isListActive() && area_->caretPosition() != listCaret_)
            area_->cancelList();
    });
}

void TagCompletion::followEdit(const EditorArea::Edit& edit)
{
    if (applying_)
        return;
    if (edit.undoOrRedo) {
        // Undo and redo make the page as it was: what the help added then is ordinary text now.
        added_.forget();
        rename_.forget();
        return;
    }
    const auto added = static_cast<std::ptrdiff_t>(edit.addedLength - edit.removedLength);
    const auto position = static_cast<std::size_t>(edit.position);
    added_.changed(position, added);
    rename_.changed(position, added);
    if (!inKey_ && rename_.following() && !renameQueued_) {
        renameQueued_ = true;
        QMetaObject::invokeMethod(this, &TagCompletion::renameAfterCommand, Qt::QueuedConnection);
    }
}

void TagCompletion::followCommand(long from, long to)
{
    if (rename_.following()) {
        rename_.follow(area_->text(), static_cast<std::size_t>(from), static_cast<std::size_t>(to));
        return;
    }
    if (!inTagName(from, to)) {
        rename_.forget();
        return;
    }
    rename_.follow(area_->text(), static_cast<std::size_t>(from), static_cast<std::size_t>(to));
}

void TagCompletion::renameAfterCommand()
{
    renameQueued_ = false;
    const auto change = rename_.rename(area_->text());
    if (!change)
        return;
    if (!apply({*change}, area_->caretPosition()))
        rename_.forget();
}

bool TagCompletion::inTagName(long from, long to) const
{
    // Told from the text around, without reading the page whole (which moves Scintilla's gap to its end).
    const long aroundFrom = std::max(0L, from - kReach);
    const std::string_view around = area_->range(aroundFrom, to + 256);
    const auto name = quorvel::tagNameAt(around, static_cast<std::size_t>(from - aroundFrom));
    return name && static_cast<std::size_t>(to - aroundFrom) <= name->to;
}

void TagCompletion::showList() { offer(true); }

bool TagCompletion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != area_ || event->type() != QEvent::KeyPress || area_->isReadOnly())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool wasInKey = inKey_;
    inKey_ = true;
    const bool handled = followKey(key);
    inKey_ = wasInKey;
    return handled;
}

bool TagCompletion::followKey(QKeyEvent* key)
{
    QEvent* event = key;
    bool listShown = area_->isListActive();
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Space && modifiers == Qt::ControlModifier) {
        showList();
        return true;
    }
    const long caret = area_->caretPosition();
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    if (listShown && caret != listCaret_) {
        // The caret left the list's place (a click, a jump): the list goes, the key does what it does.
        area_->cancelList();
        listShown = false;
    } else if (listShown && modifiers == Qt::NoModifier) {
        switch (key->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown: chosen_ = true; return false;
        case Qt::Key_Tab: area_->takeListChoice(); return true;
        default: break;
        }
        if (enter && chosen_) {
            area_->takeListChoice();
            return true;
        }
        if (enter) {
            // Nothing chosen: Enter breaks the line, as it would with no list.
            area_->cancelList();
            listShown = false;
        }
    }
    // A command key (a paste, a cut) in a tag's name renames its partner with it; others go their way.
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return changeWithPartner(key);
    using Key = quorvel::AddedText::Key;
    const QString text = key->text();
    Key kind = Key::Character;
    std::string typed;
    if (enter) {
        typed = quorvel::kLineBreak;
    } else if (key->key() == Qt::Key_Tab) {
        typed = "\t";
    } else if (key->key() == Qt::Key_Backspace) {
        kind = Key::Backspace;
    } else if (key->key() == Qt::Key_Delete) {
        kind = Key::Delete;
    } else if (!text.isEmpty() && text.front().isPrint()) {
        typed = area_->input(text);
    } else {
        return false; // a key that moves the caret, or does nothing here
    }
    const auto from = static_cast<std::size_t>(area_->selectionStart());
    const auto to = static_cast<std::size_t>(area_->selectionEnd());
    const quorvel::AddedText::BeforeKey plan = added_.beforeKey(kind, typed, from, to);
    if (plan.typedOver) {
        area_->placeCaret(caret + static_cast<long>(typed.size()));
        followTyped(text.front());
        return true;
    }
    if (!plan.changes.empty())
        apply(plan.changes, caret);
    if (changeWithPartner(key))
        return true;
    // The key goes in first, as it would without help; what follows is decided on the text it made.
    const long length = area_->textLength();
    static_cast<QObject*>(area_)->event(event);
    if (area_->textLength() == length)
        return true; // refused, or nothing to delete
    if (kind == Key::Character && !enter && key->key() != Qt::Key_Tab)
        followTyped(text.front());
    else if (listShown)
        offer(false);
    return true;
}

void TagCompletion::followTyped(QChar typed)
{
    const long caret = area_->caretPosition();
    const bool listShown = area_->isListActive();
    if (typed == u'>' || typed == u'/') {
        if (listShown)
            area_->cancelList();
        CaretIn where = caretIn(caret);
        // A '>' is read where it stands: the end of <style>'s tag, though the style sheet begins after it.
        if (typed == u'>' && where == CaretIn::Style &&
            !quorvel::inStyleElement(before(caret - 1, caret - 1), static_cast<std::size_t>(caret - 1)))
            where = CaretIn::Page;
        quorvel::AddedText::Follow follow = added_.afterTyped(before(caret, caret), after(caret), where);
        if (follow.changes.empty() && !follow.reowned)
            return;
        if (!apply(follow.changes, caret)) {
            follow = quorvel::AddedText::withoutInsertion(std::move(follow));
            if (!follow.changes.empty())
                apply(follow.changes, caret);
        }
        added_.take(follow);
        return;
    }
    // Letters open and narrow the lists, a quote the values'; a space narrows or closes only.
    const bool opens = typed.isLetter() || typed == u'"' || typed == u'\'';
    if (listShown || opens)
        offer(opens);
}

bool TagCompletion::offer(bool opening)
{
    const long caret = area_->caretPosition();
    const bool listShown = area_->isListActive();
    quorvel::Offer offer;
    // Cheap questions first: most keys are typed far from any '<'.
    const std::string_view near = before(caret, kReach);
    const auto lt = near.rfind('<');
    if (lt != std::string_view::npos && near.find('>', lt) == std::string_view::npos)
        offer = quorvel::offerAt(before(caret, caret), after(caret), caretIn(caret));
    if (offer.items.empty() || (!opening && !listShown)) {
        if (listShown)
            area_->cancelList();
        return false;
    }
    // QScintilla places the list on the screen under the caret, and fails when there is none.
    area_->ensureCursorVisible();
    if (!QGuiApplication::screenAt(area_->viewport()->mapToGlobal(area_->pointOf(caret)))) {
        area_->cancelList();
        return false;
    }
    QStringList items;
    items.reserve(static_cast<qsizetype>(offer.items.size()));
    for (const std::string& item : offer.items)
        items.push_back(QString::fromStdString(item));
    area_->showUserList(kListId, items);
    listCaret_ = caret;
    chosen_ = false;
    return true;
}

void TagCompletion::take(const QString& item)
{
    const long caret = area_->caretPosition();
    const quorvel::Offer offer = quorvel::offerAt(before(caret, caret), after(caret), caretIn(caret));
    if (offer.kind == quorvel::Offer::Kind::None)
        return;
    const quorvel::Insertion insertion = quorvel::insertionFor(offer, item.toStdString());
    const long from = caret - static_cast<long>(offer.typed);
    if (!put(from, caret, insertion.text, insertion.caret))
        return;
    // The closing quote the item put after the caret is typed over by one who types it.
    if (insertion.caret < insertion.text.size())
        added_.addClosingQuote(static_cast<std::size_t>(from) + insertion.caret,
                               insertion.text.substr(insertion.caret));
    // Scintilla closes whatever list is shown once this choice is handled, so the values come after.
    if (insertion.opensValues)
        QMetaObject::invokeMethod(this, &TagCompletion::showList, Qt::QueuedConnection);
}

bool TagCompletion::changeWithPartner(QKeyEvent* key)
{
    if (area_->overwriteMode())
        return false;
    const long from = area_->selectionStart();
    const long to = area_->selectionEnd();
    // Most keys are typed in no tag's name, and only then is the page read whole.
    if (!rename_.following() && !inTagName(from, to))
        return false;
    const std::string_view page = area_->text();
    if (!rename_.follow(page, static_cast<std::size_t>(from), static_cast<std::size_t>(to)))
        return false;
    const auto nameAt = quorvel::tagNameAt(page, static_cast<std::size_t>(from));
    if (nameAt && caretIn(static_cast<long>(nameAt->from) + 1) != CaretIn::Page) {
        rename_.forget(); // a tag in a comment or a script's text
        return false;
    }
    bool refused = false;
    {
        EditorArea::UndoStep step(area_);
        static_cast<QObject*>(area_)->event(key);
        if (const auto change = rename_.rename(area_->text())) {
            applying_ = true;
            refused = !area_->replaceRange(static_cast<long>(change->from), static_cast<long>(change->to),
                                           area_->input(QString::fromStdString(change->text)));
            applying_ = false;
            step.caretAfter(area_->caretPosition(), EditorArea::UndoStep::AfterRedo);
        }
    }
    if (refused) {
        rename_.forget();
        area_->undo(); // the key and the partner's name fit together or not at all
    }
    return true;
}

bool TagCompletion::apply(const std::vector<quorvel::HelpChange>& changes, long caret)
{
    std::vector<std::string> taken;
    for (const quorvel::HelpChange& change : changes) {
        taken.push_back(area_->input(QString::fromStdString(change.text)));
        if (!change.text.empty() &&
            !area_->fits(taken.back(), static_cast<long>(change.from), static_cast<long>(change.to)))
            return false;
    }
    {
        EditorArea::UndoStep step(area_);
        step.caretAfter(caret, EditorArea::UndoStep::AfterUndo | EditorArea::UndoStep::AfterRedo);
        applying_ = true;
        for (std::size_t n = 0; n < changes.size(); ++n)
            area_->replaceRange(static_cast<long>(changes[n].from), static_cast<long>(changes[n].to), taken[n]);
        applying_ = false;
    }
    area_->placeCaret(caret);
    return true;
}

bool TagCompletion::put(long from, long to, const std::string& text, std::size_t caret)
{
    const std::string taken = area_->input(QString::fromStdString(text));
    if (!area_->fits(taken, from, to))
        return false;
    bool done = false;
    {
        EditorArea::UndoStep step(area_);
        done = area_->replaceRange(from, to, taken);
    }
    if (done)
        area_->placeCaret(from + static_cast<long>(caret));
    return done;
}

CaretIn TagCompletion::caretIn(long position)
{
    if (position <= 0)
        return CaretIn::Page;
    // The lexer may not have reached what was just typed. On a page far over the capacity, where no key
    // goes in, it is not made to read megabytes for Ctrl+Space.
    if (position - area_->styledTo() <= kMostStyled)
        area_->styleUpTo(position);
    const int style = area_->styleAt(position - 1);
    const CaretIn where = area_->colouring() ? regionOfStyle(style) : CaretIn::Page;
    // The lexer reads a style sheet as page text.
    if (where == CaretIn::Page &&
        quorvel::inStyleElement(before(position, position), static_cast<std::size_t>(position)))
        return CaretIn::Style;
    return where;
}

std::string_view TagCompletion::before(long position, long reach) const
{
    // A range that ends where Scintilla's gap is (the caret, after typing) is read where it lies.
    return area_->range(position - reach, position);
}

std::string_view TagCompletion::after(long position) const { return area_->range(position, position + kReach); }
