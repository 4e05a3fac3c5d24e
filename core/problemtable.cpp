// The table of the page check's problems: each kind's message, ends and fixes, and how a message is filled in.
#include "core/problemtable.h"

#include "core/codepage.h"

#include <algorithm>
#include <charconv>
#include <iterator>
#include <stdexcept>

namespace quorvel {

namespace {

// "%1", "%2" and "%L" in pattern, filled in.
std::string fill(std::string_view pattern, const Finding& finding)
{
    // One pass from left to right: what is filled in goes straight to the output and is not
    // scanned again, so a "%2" inside a quoted name stays as it is. A "%" at the very end, or
    // before any other character, is copied unchanged.
    std::string out;
    for (std::size_t i = 0; i < pattern.size(); ++i) {
        if (pattern[i] == '%' && i + 1 < pattern.size()) {
            const char what = pattern[i + 1];
            if (what == '1' || what == '2' || what == 'L') {
                out += what == '1' ? finding.first : what == '2' ? finding.second : std::to_string(finding.otherLine);
                ++i;
                continue;
            }
        }
        out += pattern[i];
    }
    return out;
}

// One fix that puts text at the finding's place, or in place of what lies
// from there to its end.
std::vector<Fix> single(const Finding& finding, std::string_view label, std::string text)
{
    // An empty list, not an empty fix: the kinds whose fixes come through here offer nothing when
    // the check found no place to act.
    if (finding.where == kNowhere)
        return {};
    // Without an end the edit covers no bytes, from where to where, and so inserts. With one it
    // replaces the range, and an empty text then deletes it.
    const std::size_t to = finding.whereTo == kNowhere ? finding.where : finding.whereTo;
    // The label goes through fill, so it may hold "%1" or "%2". The edit's text is taken as it
    // stands, so callers build it from the names themselves.
    return {Fix{fill(label, finding), {Edit{finding.where, to, std::move(text)}}, std::nullopt, false}};
}

// Stands in the table for kinds that offer no change, so the fixes pointer is set in every row and
// can be called without a null check.
std::vector<Fix> noFixes(std::string_view, const Finding&) { return {}; }

std::vector<Fix> addEndTag(std::string_view, const Finding& f)
{
    return single(f, "Dodadi </%1>", "</" + f.first + ">");
}

// The tag to add is the second name, the element still open, while the first is the end tag met
// too early. With first "b" and second "i" the label reads "Dodadi </i> pred </b>" and the text is
// "</i>".
std::vector<Fix> addOtherEndTag(std::string_view, const Finding& f)
{
    return single(f, "Dodadi </%2> pred </%1>", "</" + f.second + ">");
}

// The text is the same as addEndTag's; only the label and the place given by the finding differ,
// since here the outer element of the two is closed.
std::vector<Fix> closeOuter(std::string_view, const Finding& f)
{
    return single(f, "Zatvori ja prvata <%1> so </%1>", "</" + f.first + ">");
}

std::vector<Fix> addStartTag(std::string_view, const Finding& f)
{
    return single(f, "Dodadi <%1>", "<" + f.first + ">");
}

// Deletes only when the finding has both where and whereTo; with where alone the edit would change
// nothing.
std::vector<Fix> removeTag(std::string_view, const Finding& f) { return single(f, "Izbrishi </%1>", ""); }

std::vector<Fix> putSpace(std::string_view, const Finding& f) { return single(f, "Stavi prazno mesto", " "); }

// The quote comes from the finding, because the problem's kind does not tell which quote character
// opened the value.
std::vector<Fix> closeQuote(std::string_view, const Finding& f)
{
    return single(f, "Zatvori go navodnikot", f.fixText);
}

std::vector<Fix> writeBr(std::string_view, const Finding& f) { return single(f, "Napishi <br>", "<br>"); }

// The text begins with the ">" that ends the start tag, so the finding's range has to cover the
// old ending: replacing "/>" in "<div/>" gives "<div></div>".
std::vector<Fix> writePair(std::string_view, const Finding& f)
{
    return single(f, "Napishi <%1></%1>", "></" + f.first + ">");
}

// The leading space keeps the new attribute apart from whatever stands before the insertion point;
// addLang does the same.
std::vector<Fix> addAlt(std::string_view, const Finding& f) { return single(f, "Dodadi alt=\"\"", " alt=\"\""); }

std::vector<Fix> writeAmp(std::string_view, const Finding& f) { return single(f, "Napishi &amp;", "&amp;"); }

std::vector<Fix> addDoctype(std::string_view, const Finding& f)
{
    return single(f, "Dodadi <!DOCTYPE html>", "<!DOCTYPE html>\r\n");
}

std::vector<Fix> addTitle(std::string_view, const Finding& f)
{
    // fixText has to contain "</title>", since the caret is set from where that is found. With
    // where 100 and fixText "<title></title>" the caret lands at 107, after the seven bytes of
    // "<title>". No place means no fix, and then no caret to set.
    std::vector<Fix> fixes = single(f, "Dodadi <title></title>", f.fixText);
    // The caret between the two tags, for the title to be typed.
    if (!fixes.empty())
        fixes.front().caret = f.where + f.fixText.find("</title>");
    return fixes;
}

std::vector<Fix> addLang(std::string_view, const Finding& f) { return single(f, "Dodadi lang=\"mk\"", " lang=\"mk\""); }

std::vector<Fix> writeRelative(std::string_view, const Finding& f)
{
    // With no relative path to write, single would put an empty text over the address, so no fix
    // is offered instead.
    if (f.fixText.empty())
        return {};
    return single(f, "Napishi " + f.fixText, f.fixText);
}

std::vector<Fix> writeEndTag(std::string_view, const Finding& f)
{
    return single(f, "Napishi </%1>", "</" + f.first + ">");
}

std::vector<Fix> addSemicolon(std::string_view, const Finding& f) { return single(f, "Dodadi ;", ";"); }

// Expects a valid code point and checks nothing itself: characterCodes has already dropped
// surrogates and values above 0x10FFFF. The first byte carries the length mark and the top bits,
// each later byte six more bits. U+0416 becomes 0xC0 | 0x10 and 0x80 | 0x16, that is D0 96.
void appendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The declaration goes where the finding says; every "&#N;" for a letter
// Windows-1252 has no byte for becomes that letter, as typing it into a
// UTF-8 page would have put it.
std::vector<Fix> declareUtf8(std::string_view text, const Finding& f)
{
    if (f.where == kNowhere)
        return {};
    Fix fix{"Dodadi <meta charset=\"utf-8\">", {}, std::nullopt, true};
    bool declared = false;
    // The codes come in ascending offset, and the declaration is slipped in before the first one
    // at or after its place, so the edits stay in text order. With where 30 and codes at 12 and 50
    // the edits stand at 12, 30, 50.
    for (const CharacterCode& code : characterCodes(text)) {
        if (!declared && f.where <= code.offset) {
            fix.edits.push_back({f.where, f.where, f.fixText});
            declared = true;
        }
        std::string letter;
        appendUtf8(letter, code.codePoint);
        // Offsets are those of the text as it was, not shifted by the edits before. "&#1078;" is
        // seven bytes replaced by the two bytes D0 B6.
        fix.edits.push_back({code.offset, code.offset + code.length, std::move(letter)});
    }
    // Reached when there are no codes, or when all of them lie before the declaration's place; it
    // then comes last.
    if (!declared)
        fix.edits.push_back({f.where, f.where, f.fixText});
    return {fix};
}

using S = Severity;

// Rows are found by kind, so their order has no effect, but every kind that is reported needs one.
// A message may only use the placeholders its findings set: an unset name is filled in as nothing
// and an unset line as 0.
constexpr ProblemRule kRules[] = {
    {ProblemKind::NeverClosed, "<%1> ne e zatvorena: nedostasuva </%1>.", Ends::StartTag, S::Warning, addEndTag},
    {ProblemKind::NotMatching, "</%1> ne odgovara na <%2> od red %L: pred nea nedostasuva </%2>.",
     Ends::EndTagAndStartTag, S::Warning, addOtherEndTag},
    {ProblemKind::NoStartTag, "</%1> nema svoja pochetna oznaka <%1>.", Ends::EndTag, S::Warning, removeTag},
    {ProblemKind::StartTagMissing, "Pred ova nedostasuva <%1>.", Ends::Text, S::Warning, addStartTag},
    {ProblemKind::NestedInItself, "<%1> e otvorena vnatre vo <%1> od red %L, koja ne e zatvorena.", Ends::TwoStartTags,
     S::Warning, closeOuter},
    {ProblemKind::NoSpace, "Megju atributite nedostasuva prazno mesto.", Ends::Attribute, S::Error, putSpace},
    {ProblemKind::RepeatedAttribute, "Atributot %1 e naveden dvapati.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::QuoteNotClosed, "Navodnikot na %1 ne e zatvoren.", Ends::Attribute, S::Error, closeQuote},
    {ProblemKind::UnknownElement, "<%1> ne e HTML oznaka.", Ends::StartAndEndTag, S::Error, noFixes},
    {ProblemKind::UnknownAttribute, "%1 ne e atribut na <%2>.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::EndBr, "</br> ne postoi: napishi <br>.", Ends::Tag, S::Warning, writeBr},
    {ProblemKind::SelfClosing, "<%1/> ne ja zatvora oznakata: napishi <%1></%1>.", Ends::Tag, S::Warning, writePair},
    {ProblemKind::NoAlt, "Slikata nema alt: opishi ja so alt=\"...\".", Ends::Tag, S::Warning, addAlt},
    {ProblemKind::BareAmpersand, "Znakot & se pishuva &amp;.", Ends::Reference, S::Warning, writeAmp},
    {ProblemKind::NoDoctype, "Na pochetokot nedostasuva <!DOCTYPE html>.", Ends::FirstTag, S::Warning, addDoctype},
    {ProblemKind::NoTitle, "Stranicata nema <title>.", Ends::FirstTag, S::Warning, addTitle},
    {ProblemKind::NoLang, "<html> nema lang: dodadi lang=\"mk\".", Ends::Tag, S::Warning, addLang},
    {ProblemKind::NotInHead, "<%1> ne smee vo <head>: premesti ja vo <body>.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::TextInHead, "Tekstot ne smee vo <head>: premesti go vo <body>.", Ends::Text, S::Warning, noFixes},
    {ProblemKind::DiskPath, "Adresata %1 e pateka na diskot: na mrezhata nema da se vidi.", Ends::Attribute, S::Warning,
     writeRelative},
    {ProblemKind::CharacterCodes, "Bukvite se zapishani kako kodovi: dodadi <meta charset=\"utf-8\">.", Ends::Reference,
     S::Warning, declareUtf8},
    {ProblemKind::NotAllowedIn, "<%1> ne smee vo <%2>.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::TextNotAllowedIn, "Tekstot ne smee vo <%2>.", Ends::Text, S::Warning, noFixes},
    {ProblemKind::NestedEmphasis, "<%1> e vnatre vo druga <%1>: ednata e dovolna.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::MeantAsEndTag, "<%1> tuka treba da bide </%1>.", Ends::Tag, S::Warning, writeEndTag},
    {ProblemKind::TooMany, "<%1> e napishana povekje pati.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::EndOfPageInside, "Stranicata zavrshuva vnatre vo <%1>.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::NoGreaterThan, "Na <%1> i nedostasuva >.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::DuplicateId, "id=\"%1\" vekje go ima druga oznaka.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::UnknownEntity, "%1 ne e poznat znak: proveri go imeto.", Ends::Reference, S::Warning, noFixes},
    {ProblemKind::NoSemicolon, "Po %1 nedostasuva tochka-zapirka: napishi %1;.", Ends::Reference, S::Warning,
     addSemicolon},
    {ProblemKind::BadCode, "%1 ne e vazhen kod na znak.", Ends::Reference, S::Warning, noFixes},
    {ProblemKind::NoAttribute, "<%1> nema %2: dodadi %2=\"...\".", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::BadDoctype, "<!DOCTYPE> ne e ispraven: napishi <!DOCTYPE html>.", Ends::Tag, S::Warning, noFixes},
    {ProblemKind::DoctypeNotFirst, "<!DOCTYPE html> treba da bide na pochetokot.", Ends::Tag, S::Warning, noFixes},
};

} // namespace

// The reference points into the constant table and stays valid for the whole run. A kind without a
// row is a mistake in the program, not in the page, hence the logic_error.
const ProblemRule& problemRule(ProblemKind kind)
{
    const auto row = std::find_if(std::begin(kRules), std::end(kRules),
                                  [kind](const ProblemRule& rule) { return rule.kind == kind; });
    if (row == std::end(kRules))
        throw std::logic_error("a problem kind without its row");
    return *row;
}

// For NeverClosed with first "p" this gives "<p> ne e zatvorena: nedostasuva </p>."
std::string problemMessage(const Finding& finding) { return fill(problemRule(finding.kind).message, finding); }

std::vector<CharacterCode> characterCodes(std::string_view text)
{
    std::vector<CharacterCode> codes;
    // The search goes on right after the "&#", whether or not a code was accepted, so a broken one
    // cannot hide the next: in "&#&#1078;" the second is still found.
    for (std::size_t at = text.find("&#"); at != std::string_view::npos; at = text.find("&#", at + 2)) {
        const char* digits = text.data() + at + 2;
        const char* end = text.data() + text.size();
        std::uint32_t value = 0;
        // from_chars takes decimal digits only, with no sign or space before them, so the
        // hexadecimal form "&#x436;" stops at once and is skipped. A number too large for 32 bits
        // comes back as an error.
        const auto [stop, error] = std::from_chars(digits, end, value);
        // The end is tested before the character there is read; digits that run to the end of the
        // text have no ";" and are no code.
        if (error != std::errc() || stop == digits || stop == end || *stop != ';')
            continue;
        // Of the values that follow, "&#233;" is left alone because Windows-1252 has a byte for
        // it, while "&#1078;" is kept. Surrogates and values past 0x10FFFF are dropped, as they
        // have no valid UTF-8 form.
        const auto codePoint = static_cast<char32_t>(value);
        // What the input rule writes: a character beyond the code page.
        if (value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF) || codePointToByte(codePoint) >= 0)
            continue;
        // The length runs from the "&" through the ";", so that replacing the range leaves nothing
        // of the code behind.
        codes.push_back({at, static_cast<std::size_t>(stop + 1 - (text.data() + at)), codePoint});
    }
    return codes;
}

} // namespace quorvel
