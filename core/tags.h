// Tag texts: the fixed tags, the tags composed from prompt answers, and the BODY tag.
#pragma once

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

class EditingArea;

// A tag line holds at most this many characters; so does every answer put into one.
inline constexpr std::size_t kTagLimit = 255;

// The first kTagLimit characters of text (UTF-8), never half of one.
std::string cutToTagLimit(std::string_view text);

// ---- Fixed tags --------------------------------------------------------------

struct FixedTag {
    std::string_view control; // the button or menu item that appends it, e.g. "OL2"
    std::string_view caption; // that control's caption
    std::string_view text;    // the line appended
};

// All 38 fixed tag commands.
std::span<const FixedTag> fixedTags();
// The fixed tag of a control, or nullptr.
const FixedTag* findFixedTag(std::string_view control);

// ---- Prompted tags -----------------------------------------------------------

// File-dialog filters: pairs of description and pattern list separated by '|'.
inline constexpr std::string_view kHtmlFilter = "HTML (*.html)|*.html| Site dokumenti (*.*)|*.*";
inline constexpr std::string_view kPictureFilter =
    "GIF (*.gif)|*.gif|JPEG (*.jpg,*.jpeg)|*.jpg;*.jpeg| Site dokumenti (*.*)|*.*";

struct FilterEntry {
    std::string description;           // shown to the user, e.g. " Site dokumenti (*.*)"
    std::vector<std::string> patterns; // e.g. {"*.jpg", "*.jpeg"}
};
std::vector<FilterEntry> parseFilter(std::string_view filter);

// Pure composers. Each answer is cut to kTagLimit, then the joined tag is cut.
std::string composeScript(std::string_view language, std::string_view file);
std::string composeCss(std::string_view file);
std::string composeTitle(std::string_view title); // empty title: empty result (nothing to append)
std::string composeButton(std::string_view value);
std::string composeRadio(std::string_view value);
std::string composeCheckBox(std::string_view value);
std::string composeTable(std::string_view border, std::string_view spacing, std::string_view padding);
std::string composeHr(std::string_view width);
std::string composeImg(std::string_view fileName);

// What the prompted commands need from the windows.
class TagPrompts {
public:
    virtual ~TagPrompts() = default;
    // A modal text prompt; Cancel gives the empty text. Answers are page text (UTF-8).
    virtual std::string ask(std::string_view caption, std::string_view prompt) = 0;
    // Shows the open dialog with filter; the confirmed name, or nothing on Cancel.
    virtual std::optional<std::string> pickFile(std::string_view filter) = 0;
    // Sets the open dialog's filter without showing it.
    virtual void setOpenFilter(std::string_view filter) = 0;
};

// A prompted command: asks its questions in order (all of them, even after a
// cancel), then appends the composed tag, or gives the focus back when nothing
// is appended. Failures of appendLine propagate.
using PromptedRunner = void (*)(EditingArea& area, TagPrompts& prompts);

struct PromptedTag {
    std::string_view control; // e.g. "TABLE1"
    std::string_view caption; // that control's caption
    PromptedRunner run;
};

// The nine prompted commands (Button4, Button5, Button12, button13,
// radionbutton1, checkbox1, TABLE1, HR1, Button3).
std::span<const PromptedTag> promptedTags();
const PromptedTag* findPromptedTag(std::string_view control);

// Runs the prompted command of control; std::invalid_argument when there is none.
void runPromptedTag(std::string_view control, EditingArea& area, TagPrompts& prompts);

// ---- BODY tag ----------------------------------------------------------------

// Where the "<BODY>" button puts the caret before showing the dialog (line
// breaks counting two); the tag itself still goes at the end.
inline constexpr std::size_t kBodyDialogCaret = 7;

struct BodyFields {
    std::string image;  // Edit1
    std::string color;  // Edit2
    std::string text;   // Edit3
    std::string link;   // Edit4
    std::string vlink;  // Edit5
    std::string hlink;  // Edit6
    std::string onload; // Edit7
    std::string alink;  // Edit8
};

// The body tag for the fields (each cut to kTagLimit first), cut to kTagLimit.
std::string composeBody(const BodyFields& fields);

} // namespace quorvel
