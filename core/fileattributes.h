// Copying a file's permissions, access control list and extended attributes to another file.
#pragma once

#include <string>

namespace quorvel {

// Gives the file open as to the permission bits (special bits included),
// access control list and extended attributes of the file open as from, as
// `cp -p` does; ownership is the caller's. A filesystem without access
// control lists or extended attributes under from has none to give, which is
// no failure. Returns why something could not be given ("cannot keep its
// access control list: Operation not supported"), or "" when all was.
std::string copyFileAttributes(int from, int to);

} // namespace quorvel
