/*
 * Punctuates a copy of an error message for display.
 */
#include "core/errors.h"

namespace quorvel {

std::string errorBoxText(std::string_view message)
{
    std::string text(message);
    // Unsigned, so a non-ASCII last byte (128 or more) compares above '.', never negative.
    if (!text.empty() && static_cast<unsigned char>(text.back()) > '.')
        text += '.';
    return text;
}

} // namespace quorvel
