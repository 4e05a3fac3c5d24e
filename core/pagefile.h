// Page files: reading, writing and naming them.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace quorvel {

// The document text for a file's bytes: CR LF, a lone CR and a lone LF are each
// one line break, stored as CR LF; every other byte is kept as it is.
std::string normalizeLineBreaks(std::string_view bytes);

// The file layer: bytes in and out, nothing interpreted.

// Reads the file named fileName (UTF-8 path) whole and returns its bytes as
// they are. Throws CommandError "Cannot open file <fileName>" when it cannot be
// opened or read (missing, unreadable, a directory).
std::string readFileBytes(const std::string& fileName);

// Writes bytes to fileName exactly as given. A regular file is replaced
// atomically: the bytes go to a temporary file in the same folder, are flushed
// to disk and renamed over the target, so a failed write leaves the old file
// intact. A symbolic link is followed and the file it points to is written; an
// existing file that is not a regular one (a device) is written in place.
// Throws CommandError "Cannot create file <fileName>" when the target cannot be
// created (missing folder, no temporary file possible, a regular file we may
// not write), and "Cannot write file <fileName>" when writing, flushing or
// renaming fails (a full disk).
void writeFileBytes(const std::string& fileName, std::string_view bytes);

// The largest text, in bytes, the editing area is given. Loading checks a
// file's size against it before reading and the text's size after decoding.
std::size_t maxPageBytes();

// Throws CommandError "Cannot open file <fileName>: too large" when size bytes
// exceed maxPageBytes().
void checkPageSize(const std::string& fileName, std::size_t size);

// The page layer: a page file's text for the editing area and back.

// The file's text with normalized line breaks.
std::string readPageFile(const std::string& fileName);

// Writes text with CR LF line breaks, 8-bit, no byte-order mark.
void writePageFile(const std::string& fileName, std::string_view text);

// The name a save writes to: ".html" is added unless the name already ends in
// ".html" in any letter case.
std::string saveFileName(std::string_view chosen);

std::string cannotOpenMessage(std::string_view fileName);
std::string cannotCreateMessage(std::string_view fileName);
std::string cannotWriteMessage(std::string_view fileName);

} // namespace quorvel
