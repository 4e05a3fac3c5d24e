/*
 * Checks the text an error box shows and the exception type that carries a message. errorBoxText
 * goes by the last character's code, adding a full stop above 46 and leaving other messages, and
 * an empty one, unchanged.
 */
#include "core/errors.h"

#include <gtest/gtest.h>

using namespace quorvel;

TEST(ErrorBox, FullStopAddedAfterCodesAbove46)
{
    struct Case {
        std::string message;
        std::string shown;
    };
    const Case cases[] = {
        {"RichEdit line insertion error", "RichEdit line insertion error."},
        {"Cannot open file /tmp/a.html", "Cannot open file /tmp/a.html."},
        {"Ends in a digit 9", "Ends in a digit 9."},
        {"Ends in a slash/", "Ends in a slash/."},  // '/' is 47
        {"Already stopped.", "Already stopped."},   // '.' is 46 itself
        {"Ends in a hyphen-", "Ends in a hyphen-"}, // 45
        {"Ends in a space ", "Ends in a space "},
        {"Ends in \xD1\x88", "Ends in \xD1\x88."}, // UTF-8 bytes are above 127
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorBoxText(c.message), c.shown);
    }
}

TEST(ErrorBox, CommandErrorCarriesItsMessage)
{
    // Caught through the base class: were CommandError not a std::runtime_error, it would escape
    // and fail the test.
    try {
        throw CommandError("Cannot create file x.html");
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "Cannot create file x.html");
    }
}
