// Fuzzes the tag composers: any answers give at most 255 characters, the cut of the uncut composition.
#include "core/tags.h"
#include "fuzz/check.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace {

using quorvel::fuzz::check;

// Counted in characters, not bytes: 255 four-byte characters take 1020 bytes and still fit.
constexpr std::size_t kLimit = 255;

// Longer than the limit now and then, and empty often, since emptiness picks the variant.
std::string answer(FuzzedDataProvider& input)
{
    // Once the input has run out the provider gives false here and then an empty string, so late
    // answers are empty either way.
    if (input.ConsumeBool())
        return {};
    // The maximum is in bytes: 4 * 530 = 2120, room for 530 characters of four bytes, more than
    // twice the limit.
    return input.ConsumeRandomLengthString(4 * (2 * kLimit + 20));
}

// Answers are UTF-8 page text: a character starts at every byte that is not a continuation
// byte (10xxxxxx), and a cut never splits one.
bool startsCharacter(char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }

// The bytes need not be valid UTF-8: a stray continuation byte adds nothing to the count, so text
// made only of such bytes has no characters.
std::size_t characters(const std::string& text)
{
    std::size_t count = 0;
    for (const char c : text)
        count += startsCharacter(c);
    return count;
}

// Ends before the byte that starts character 256, so the continuation bytes of character 255 stay.
// With 255 two-byte characters followed by "a", the result is the first 510 bytes.
std::string cut(const std::string& text)
{
    std::size_t seen = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (startsCharacter(text[i]) && ++seen > kLimit)
            return text.substr(0, i);
    }
    return text;
}

// The BODY variants, each the attributes in its order, in the order the fields are tested
// (image, color, text, link, vlink, hlink, alink, onload); the last is "none empty".
constexpr std::array<std::string_view, 9> kBodyVariants = {
    "bgcolor link text alink vlink hlink OnLoad",
    "background link text alink vlink hlink OnLoad",
    "bgcolor background link alink vlink hlink OnLoad",
    "bgcolor background text alink vlink hlink OnLoad",
    "bgcolor background text link alink hlink OnLoad",
    "bgcolor background text link alink vlink OnLoad",
    "bgcolor background text link vlink hlink OnLoad",
    "bgcolor background text link alink vlink hlink",
    "bgcolor background text link alink vlink hlink OnLoad",
};

// Each field is cut on its own first; the finished tag is left uncut for checkComposed to cut.
std::string uncutBody(const quorvel::BodyFields& f)
{
    const std::map<std::string_view, std::string> values = {
        {"background", cut(f.image)}, {"bgcolor", cut(f.color)}, {"text", cut(f.text)},   {"link", cut(f.link)},
        {"vlink", cut(f.vlink)},      {"hlink", cut(f.hlink)},   {"alink", cut(f.alink)}, {"OnLoad", cut(f.onload)},
    };
    const std::array<const std::string*, 8> tested = {&f.image, &f.color, &f.text,  &f.link,
                                                      &f.vlink, &f.hlink, &f.alink, &f.onload};
    // The first empty field picks the variant, which leaves out that field's attribute alone. With
    // image filled and color empty the index is 1, the row without bgcolor; a later empty field
    // still appears, as in text="". With none empty the index ends at 8, the last row.
    std::size_t variant = 0;
    while (variant < tested.size() && !tested[variant]->empty())
        ++variant;

    std::string tag = "<body";
    std::string_view names = kBodyVariants[variant];
    while (!names.empty()) {
        const std::size_t space = names.find(' ');
        const std::string_view name = names.substr(0, space);
        tag += " " + std::string(name) + "=\"" + values.at(name) + "\"";
        // The last name has no space after it. Without the test, npos + 1 would wrap to 0 and the
        // loop would repeat that name forever.
        names = space == std::string_view::npos ? std::string_view() : names.substr(space + 1);
    }
    return tag + ">";
}

void checkComposed(const std::string& composed, const std::string& uncut)
{
    check(characters(composed) <= kLimit, "a composed tag holds at most 255 characters");
    check(composed == cut(uncut), "a composed tag is the first 255 characters of the uncut composition");
    check(quorvel::cutToTagLimit(uncut) == cut(uncut), "cutToTagLimit keeps the first 255 characters");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    FuzzedDataProvider input(data, size);
    // All answers draw on one provider, so the order of these calls decides which bytes each gets;
    // changing it changes what a saved input means.
    const std::string a = answer(input);
    const std::string b = answer(input);
    const std::string c = answer(input);

    // Without a second answer, src is dropped but the space before '>' stays.
    checkComposed(quorvel::composeScript(a, b), b.empty()
                                                    ? "<script language=" + cut(a) + " > </script>"
                                                    : "<script language=" + cut(a) + " src=" + cut(b) + "> </script>");
    // The answer only picks the variant; its text never appears in the tag.
    checkComposed(quorvel::composeCss(a),
                  a.empty() ? R"(<style="css/text"></style>)" : R"(<style="css/text" src=></style>)");
    // The final cut can take the end tag: with a title of 255 characters, "<title>" uses 7 and
    // only 248 of the title remain.
    checkComposed(quorvel::composeTitle(a), a.empty() ? "" : "<title>" + cut(a) + "</title>");
    checkComposed(quorvel::composeButton(a), "<input type=button value=" + cut(a) + " name=>");
    checkComposed(quorvel::composeRadio(a), "<input type=radio value=" + cut(a) + " name=>");
    checkComposed(quorvel::composeCheckBox(a), "<input type=checkbox value=" + cut(a) + " name=>");
    checkComposed(quorvel::composeTable(a, b, c),
                  "<table border=" + cut(a) + " cellspacing=" + cut(b) + " cellpadding=" + cut(c) + ">");
    checkComposed(quorvel::composeHr(a), "<hr width=" + cut(a) + ">");
    if (!a.empty())
        checkComposed(quorvel::composeImg(a), "<img src=" + cut(a) + ">");

    quorvel::BodyFields fields;
    for (std::string* field : {&fields.image, &fields.color, &fields.text, &fields.link, &fields.vlink, &fields.hlink,
                               &fields.onload, &fields.alink})
        *field = answer(input);
    checkComposed(quorvel::composeBody(fields), uncutBody(fields));
    return 0;
}
