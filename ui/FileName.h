// File names between the system's bytes and the window's QStrings, without loss.
#pragma once

#include <QString>

#include <string>
#include <string_view>

class QUrl;

// A name's bytes as a QString: UTF-8 as UTF-8 decodes it, and each byte that
// is not part of valid UTF-8 (0xE9 from a Latin-1 system) as the lone
// surrogate U+DC00 + byte, so that fileNameBytes gives the same bytes back.
QString fileNameFromBytes(std::string_view bytes);

// The bytes of a name made by fileNameFromBytes, or typed: UTF-8, with each
// lone surrogate U+DC80..U+DCFF back as its byte.
std::string fileNameBytes(const QString& name);

// The name as a person can read it: each byte that is not UTF-8 shown as U+FFFD.
QString fileNameForDisplay(const QString& name);

// name made absolute against the current folder, without a round trip through
// Qt's own name encoding, which loses what is not UTF-8, and without cleaning
// ".." away as text (the system resolves it after links). When the current
// folder was removed, name as it is.
QString absoluteFileName(const QString& name);

// The folder holding fileName as the system finds it (links and ".."
// resolved), or empty when it cannot be found.
QString folderOf(const QString& fileName);

// folder as a file dialog can show it: Qt cleans a folder's name as text, so
// one with "." or ".." in it is resolved by the system first.
QString folderForDialog(const QString& folder);

// The local file a file: URL names, from its percent-encoded bytes; empty when
// the URL is not a local file. Host "localhost" is this machine.
QString fileNameOfUrl(const QUrl& url);

// The file: URL of a name given as bytes.
QUrl fileUrl(std::string_view bytes);

// What is at name (following links): a folder, and anything at all.
bool isFolder(const QString& name);
bool fileExists(const std::string& bytes);
