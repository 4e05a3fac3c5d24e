// The failures a command can raise, and how the error box words them.
#pragma once

#include <stdexcept>
#include <string>
#include <string_view>

namespace quorvel {

// A failure that ends the running command at once; the window catches it and
// shows the error box with what(). Messages are UTF-8 (file names included).
class CommandError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The text the error box shows: a full stop is added when the message's last
// character sorts after '.' (code above 46).
std::string errorBoxText(std::string_view message);

} // namespace quorvel
