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

using Sci = QsciScintillaBase;
using quorvel::CaretIn;

// The list's id in Scintilla's user lists.
constexpr int kListId = 1;
// How far from the caret a tag is looked for, either way: a tag longer than this gets no help.
constexpr long kReach = 4096;
// The most text the lexer is made to style before the caret: a page under the capacity at most.
constexpr long kMostStyled = 4 * static_cast<long>(quorvel::kCapacity);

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

bool isNameCharacter(QChar c) { return c.isLetterOrNumber() || c == u'-' || c == u'_' || c == u':' || c == u'.'; }

} // namespace

TagCompletion::TagCompletion(EditorArea* area) : QObject(area), area_(area)
{
    area_->installEventFilter(this);
    area_->SendScintilla(Sci::SCI_AUTOCSETIGNORECASE, 1L);
    area_->SendScintilla(Sci::SCI_AUTOCSETMAXHEIGHT, 10L);
    connect(area_, &QsciScintilla::userListActivated, this, [this](int id, const QString& item) {
        if (id == kListId)
            take(item);
    });
    connect(area_, &QsciScintillaBase::SCN_MODIFIED, this,
            [this](int position, int type, const char*, int length, int, int, int, int, int, int) {
                if (type & (Sci::SC_MOD_INSERTTEXT | Sci::SC_MOD_DELETETEXT))
                    followChange(position, (type & Sci::SC_MOD_INSERTTEXT) ? length : -length);
            });
    connect(area_, &QsciScintillaBase::SCN_UPDATEUI, this, [this](int updated) {
        if ((updated & Sci::SC_UPDATE_SELECTION) && area_->SendScintilla(Sci::SCI_AUTOCACTIVE) &&
            area_->SendScintilla(Sci::SCI_GETCURRENTPOS) != listCaret_)
            area_->SendScintilla(Sci::SCI_AUTOCCANCEL);
    });
}

void TagCompletion::followChange(long position, long added)
{
    ahead_.clear();
    aheadTyped_.clear();
    if (addedFrom_ < 0)
        return;
    // Text put in or taken out before the added end tag moves it; a change in it ends it.
    const long changedTo = added < 0 ? position - added : position;
    if (changedTo <= addedFrom_) {
        addedFrom_ += added;
        addedTo_ += added;
    } else if (position < addedTo_) {
        addedFrom_ = addedTo_ = -1;
    }
}

void TagCompletion::showList() { offer(true); }

bool TagCompletion::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != area_ || event->type() != QEvent::KeyPress || area_->isReadOnly())
        return QObject::eventFilter(watched, event);
    auto* key = static_cast<QKeyEvent*>(event);
    const bool listShown = area_->SendScintilla(Sci::SCI_AUTOCACTIVE) != 0;
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Space && modifiers == Qt::ControlModifier) {
        showList();
        return true;
    }
    const auto caret = static_cast<long>(area_->SendScintilla(Sci::SCI_GETCURRENTPOS));
    if (listShown && caret != listCaret_) {
        // The caret left the list's place (a click, a jump): the list goes, the key does what it does.
        area_->SendScintilla(Sci::SCI_AUTOCCANCEL);
    } else if (listShown && modifiers == Qt::NoModifier &&
               (key->key() == Qt::Key_Tab || key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
        area_->SendScintilla(Sci::SCI_AUTOCCOMPLETE);
        return true;
    }
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier))
        return false;
    const QString text = key->text();
    const bool typed = text.size() == 1 && text.front().isPrint();
    // What an end tag's completion put in is typed over, not typed twice, by one who types it on.
    const bool typingAhead = typed && caret == aheadAt_ && !ahead_.empty() && text.front() == QChar(ahead_.front()) &&
                             area_->SendScintilla(Sci::SCI_GETSELECTIONEMPTY) != 0;
    if (typingAhead) {
        aheadTyped_ += ahead_.front();
        ahead_.erase(0, 1);
        if (ahead_.empty())
            aheadTyped_.clear();
        return true;
    }
    // Keys that matched so far and then part from it were meant as typed: they go in before this one.
    if (!ahead_.empty() && !aheadTyped_.empty() && caret == aheadAt_ && typed)
        put(caret, caret, aheadTyped_, aheadTyped_.size());
    ahead_.clear();
    aheadTyped_.clear();
    if (renameWith(key))
        return true;
    const bool backspace = key->key() == Qt::Key_Backspace;
    if (!typed && !backspace)
        return false;
    // The key goes in first, as it would without help; what follows is decided on the text it made.
    const auto length = area_->SendScintilla(Sci::SCI_GETLENGTH);
    static_cast<QObject*>(area_)->event(event);
    if (area_->SendScintilla(Sci::SCI_GETLENGTH) == length)
        return true; // refused, or nothing to delete
    if (typed)
        followTyped(text.front());
    else if (listShown)
        offer(false);
    return true;
}

void TagCompletion::followTyped(QChar typed)
{
    const auto caret = static_cast<long>(area_->SendScintilla(Sci::SCI_GETCURRENTPOS));
    const bool listShown = area_->SendScintilla(Sci::SCI_AUTOCACTIVE) != 0;
    if (typed == u'>' || typed == u'/') {
        if (listShown)
            area_->SendScintilla(Sci::SCI_AUTOCCANCEL);
        const CaretIn where = caretIn(caret);
        if (typed == u'>') {
            if (const auto endTag = quorvel::endTagAfterStartTag(before(caret, kReach), after(caret), where);
                endTag && put(caret, caret, *endTag, 0)) {
                addedFrom_ = caret;
                addedTo_ = caret + static_cast<long>(endTag->size());
            }
        } else if (const auto rest = quorvel::endTagAfterSlash(before(caret, caret), after(caret), where)) {
            // The end tag the '>' added, right after the caret, becomes this one.
            const long to = caret == addedFrom_ &&
                                    quorvel::equalsIgnoringCase(after(caret).substr(0, rest->size() + 2), "</" + *rest)
                                ? addedTo_
                                : caret;
            if (put(caret, to, *rest, rest->size())) {
                ahead_ = *rest;
                aheadAt_ = caret + static_cast<long>(rest->size());
            }
        }
        return;
    }
    // Letters open and narrow the lists; a space may open the attributes, a quote the values.
    const bool opens = typed.isLetter() || typed == u' ' || typed == u'"' || typed == u'\'';
    if (listShown || opens)
        offer(opens);
}

bool TagCompletion::offer(bool opening)
{
    const auto caret = static_cast<long>(area_->SendScintilla(Sci::SCI_GETCURRENTPOS));
    const bool listShown = area_->SendScintilla(Sci::SCI_AUTOCACTIVE) != 0;
    quorvel::Offer offer;
    // Cheap questions first: most keys are typed far from any '<'.
    const std::string_view near = before(caret, kReach);
    const auto lt = near.rfind('<');
    if (lt != std::string_view::npos && near.find('>', lt) == std::string_view::npos)
        offer = quorvel::offerAt(near, after(caret), caretIn(caret));
    if (offer.items.empty() || (!opening && !listShown)) {
        if (listShown)
            area_->SendScintilla(Sci::SCI_AUTOCCANCEL);
        return false;
    }
    // QScintilla places the list on the screen under the caret, and fails when there is none.
    area_->SendScintilla(Sci::SCI_SCROLLCARET);
    const QPoint at(static_cast<int>(area_->SendScintilla(Sci::SCI_POINTXFROMPOSITION, 0UL, caret)),
                    static_cast<int>(area_->SendScintilla(Sci::SCI_POINTYFROMPOSITION, 0UL, caret)));
    if (!QGuiApplication::screenAt(area_->viewport()->mapToGlobal(at))) {
        area_->SendScintilla(Sci::SCI_AUTOCCANCEL);
        return false;
    }
    QStringList items;
    items.reserve(static_cast<qsizetype>(offer.items.size()));
    for (const std::string& item : offer.items)
        items.push_back(QString::fromStdString(item));
    area_->showUserList(kListId, items);
    listCaret_ = caret;
    return true;
}

void TagCompletion::take(const QString& item)
{
    const auto caret = static_cast<long>(area_->SendScintilla(Sci::SCI_GETCURRENTPOS));
    const quorvel::Offer offer = quorvel::offerAt(before(caret, kReach), after(caret), caretIn(caret));
    if (offer.kind == quorvel::Offer::Kind::None)
        return;
    const quorvel::Insertion insertion = quorvel::insertionFor(offer, item.toStdString());
    // Scintilla closes whatever list is shown once this choice is handled, so the values come after.
    if (put(caret - static_cast<long>(offer.typed), caret, insertion.text, insertion.caret) && insertion.opensValues)
        QMetaObject::invokeMethod(this, &TagCompletion::showList, Qt::QueuedConnection);
}

bool TagCompletion::renameWith(QKeyEvent* key)
{
    const QString text = key->text();
    const bool backspace = key->key() == Qt::Key_Backspace;
    if (!backspace && !(text.size() == 1 && isNameCharacter(text.front())))
        return false;
    const auto caret = static_cast<long>(area_->SendScintilla(Sci::SCI_GETCURRENTPOS));
    if (area_->SendScintilla(Sci::SCI_GETSELECTIONEMPTY) == 0 || area_->overwriteMode())
        return false;
    // Most keys are typed in no tag's name: that is told from the line before the caret, and only then
    // is the page read whole (which moves Scintilla's gap to its end).
    const std::string_view near = before(caret, kReach);
    if (!quorvel::tagNameAt(near, near.size()))
        return false;
    const std::string_view page = area_->text();
    const auto name = quorvel::tagNameAt(page, static_cast<std::size_t>(caret));
    if (!name || (backspace && static_cast<std::size_t>(caret) <= name->from) ||
        caretIn(static_cast<long>(name->from) + 1) != CaretIn::Page)
        return false;
    const auto partner = quorvel::partnerOf(page, *name);
    if (!partner)
        return false;
    const std::size_t oldLength = name->to - name->from;
    const auto length = area_->SendScintilla(Sci::SCI_GETLENGTH);
    area_->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    static_cast<QObject*>(area_)->event(key);
    const auto grown = static_cast<long>(area_->SendScintilla(Sci::SCI_GETLENGTH)) - static_cast<long>(length);
    bool refused = false;
    if (grown != 0) {
        const std::string_view now = area_->text();
        std::size_t to = name->from;
        while (to < now.size() && isNameCharacter(QChar(now[to])))
            ++to;
        const std::string renamed(now.substr(name->from, to - name->from));
        // The partner lies before the name or after it, where it has moved by what the key changed.
        const long shift = partner->from > name->from ? grown : 0;
        if (!renamed.empty() && to - name->from == oldLength + static_cast<std::size_t>(grown))
            refused =
                !area_->replaceRange(static_cast<long>(partner->from) + shift, static_cast<long>(partner->to) + shift,
                                     area_->input(QString::fromStdString(renamed)));
    }
    area_->SendScintilla(Sci::SCI_ENDUNDOACTION);
    if (refused)
        area_->undo(); // the key and the partner's name fit together or not at all
    return true;
}

bool TagCompletion::put(long from, long to, const std::string& text, std::size_t caret)
{
    const std::string taken = area_->input(QString::fromStdString(text));
    if (!area_->fits(taken, from, to))
        return false;
    area_->SendScintilla(Sci::SCI_BEGINUNDOACTION);
    const bool done = area_->replaceRange(from, to, taken);
    area_->SendScintilla(Sci::SCI_ENDUNDOACTION);
    if (done)
        area_->SendScintilla(Sci::SCI_SETEMPTYSELECTION, static_cast<unsigned long>(from + static_cast<long>(caret)));
    return done;
}

CaretIn TagCompletion::caretIn(long position)
{
    if (position <= 0)
        return CaretIn::Page;
    // The lexer may not have reached what was just typed. On a page far over the capacity, where no key
    // goes in, it is not made to read megabytes for Ctrl+Space.
    const auto styled = static_cast<long>(area_->SendScintilla(Sci::SCI_GETENDSTYLED));
    if (styled < position && position - styled <= kMostStyled)
        area_->SendScintilla(Sci::SCI_COLOURISE, static_cast<unsigned long>(styled), position);
    const int style =
        static_cast<int>(area_->SendScintilla(Sci::SCI_GETSTYLEAT, static_cast<unsigned long>(position - 1)));
    const CaretIn where = area_->colouring() ? regionOfStyle(style) : CaretIn::Page;
    // The lexer reads a style sheet as page text.
    if (where == CaretIn::Page &&
        quorvel::inStyleElement(before(position, position), static_cast<std::size_t>(position)))
        return CaretIn::Style;
    return where;
}

std::string_view TagCompletion::before(long position, long reach) const
{
    const long from = std::max(0L, position - reach);
    // A range that ends where Scintilla's gap is (the caret, after typing) is read where it lies.
    const auto* data = reinterpret_cast<const char*>(
        area_->SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(from), position - from));
    return {data, static_cast<std::size_t>(position - from)};
}

std::string_view TagCompletion::after(long position) const
{
    const long length = static_cast<long>(area_->SendScintilla(Sci::SCI_GETLENGTH));
    const long to = std::min(length, position + kReach);
    const auto* data = reinterpret_cast<const char*>(
        area_->SendScintilla(Sci::SCI_GETRANGEPOINTER, static_cast<unsigned long>(position), to - position));
    return {data, static_cast<std::size_t>(to - position)};
}
