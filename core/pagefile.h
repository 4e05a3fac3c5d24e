// Page files: reading, writing and naming them.
#pragma once

#include "core/encoding.h"

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

namespace quorvel {

// The file layer: bytes in and out, nothing interpreted.

// Reads the regular file named fileName (UTF-8 path) whole and returns its
// bytes as they are. Throws CommandError "Cannot open file <fileName>" when it
// is missing, unreadable or a folder, and the same followed by a reason when
// it is not a regular file (a FIFO, a device), too large (checkPageSize), or
// its name is too long. Never waits on a FIFO or a device.
std::string readFileBytes(const std::string& fileName);

// The file a save of fileName writes: fileName with its symbolic links
// followed, the last one possibly not existing yet. A link in a sticky
// world-writable folder (/tmp) that belongs to neither the saving user nor the
// folder's owner is not followed: CommandError "Cannot create file <fileName>:
// a link owned by another user".
std::string saveTarget(const std::string& fileName);

// Writes bytes to saveTarget(fileName), a regular file, exactly as given. It is
// replaced atomically: the bytes go to a temporary ".<name>.quorvel-save.XXXXXX"
// in the same folder, which gets the old file's owner, group, permissions,
// access control list and extended attributes, is flushed to disk and renamed
// over the target, so a failed write leaves the old file intact; such
// temporaries left over a minute by a killed save are removed by the next save
// of the same name. The file is overwritten in place instead, its new bytes
// ready first, where it is writable and a rename would lose something: its
// other names (hard links), its owner or group (someone else's file), its
// attributes (a file we cannot read), or is impossible (no write permission in
// the folder, someone else's file in a sticky folder, a read-only folder, a
// file bind-mounted over its name).
// Throws CommandError "Cannot create file <fileName>" for a missing folder, a
// folder, or a read-only file (whoever runs the program), with a reason added
// for a file that is not a regular one, a planted link, a name too long,
// attributes the new file could not be given, or any other refusal; "Cannot
// write file <fileName>" when writing or flushing fails (a full disk), with a
// reason when the rename or in-place write fails.
void writeFileBytes(const std::string& fileName, std::string_view bytes);

// The largest text, in bytes, the editing area is given. Loading checks a
// file's size against it before reading and the text's size after decoding.
std::size_t maxPageBytes();

// Throws CommandError "Cannot open file <fileName>: too large" when size bytes
// exceed maxPageBytes(), and "...: not enough memory" when loading that much
// would take more memory than the machine has available.
void checkPageSize(const std::string& fileName, std::size_t size);

// The page layer: a page file's text for the editing area and back.

struct PageText {
    std::string text; // UTF-8, line breaks CR LF
    PageEncoding encoding = PageEncoding::Windows1252;
};

// A page file read but not yet turned into text, so that its text can go to
// the editing area piece by piece (forEachTextPiece) and never exists whole
// beside the area's own copy: for a 50 MB Windows-1252 page of accented words
// that copy would be 62 MB more at the peak of the load.
struct PageFile {
    // Windows-1252 bytes for a Windows-1252 page, else UTF-8 (a UTF-16 file
    // is decoded as it is read, a byte-order mark dropped); line breaks as in
    // the file.
    std::string bytes;
    PageEncoding encoding = PageEncoding::Windows1252;
    std::size_t textSize = 0; // the whole text's: UTF-8, line breaks CR LF
};

// The file read, in the encoding detectEncoding finds. Throws CommandError as
// readFileBytes does, and checkPageSize's error when the text is too large
// for the editing area.
PageFile openPageFile(const std::string& fileName);

// Calls sink with the file's text (UTF-8, line breaks normalized) in order,
// in pieces of about a megabyte that each end after a line break. Uses up
// file.bytes: their memory goes back to the system as they are consumed, and
// they are empty after.
void forEachTextPiece(PageFile& file, const std::function<void(std::string_view)>& sink);

// The file's whole text, as openPageFile and forEachTextPiece give it.
PageText readPageFile(const std::string& fileName);

// Exactly the bytes a save of text (UTF-8) in encoding writes: every line
// break CR LF, then encoded (encodeFromUtf8).
std::string pageFileBytes(std::string_view text, PageEncoding encoding);

// Writes pageFileBytes(text, encoding) with writeFileBytes.
void writePageFile(const std::string& fileName, std::string_view text, PageEncoding encoding);

// The name a save writes to: ".html" is added unless the name already ends in
// ".html" in any letter case.
std::string saveFileName(std::string_view chosen);

std::string cannotOpenMessage(std::string_view fileName);
std::string cannotCreateMessage(std::string_view fileName);
std::string cannotWriteMessage(std::string_view fileName);

} // namespace quorvel
