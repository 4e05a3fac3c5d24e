// LiveMessages: what the live channel says to a tab, each kind named once, with its fields, and built here
// alone. live.js reads them by the same names (its `kinds` table). A message is a line of fields one space
// apart, its kind first; a binary one carries bytes after the line's '\n'. The tab says nothing.
#pragma once

#include "core/livepage.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <optional>
#include <string_view>

namespace liveMessage {

// "move PATH": where the page is (its address with the run's key); said first on every channel, and at
// every move, which the tab follows.
inline QString move(const QByteArray& pagePath) { return "move " + QString::fromLatin1(pagePath); }

// "text REVISION CHARSET\n" and the page's bytes (binary): the whole text of a page small enough for a tab
// to hold, which later edits are splices of.
inline QByteArray text(std::uint64_t revision, std::string_view charset, std::string_view bytes)
{
    QByteArray message = "text " + QByteArray::number(static_cast<qulonglong>(revision)) + " " +
                         QByteArray(charset.data(), static_cast<qsizetype>(charset.size())) + "\n";
    message.append(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return message;
}

// "edit REVISION BASE AT REMOVED\n" and the bytes put in (binary): revision BASE's text with REMOVED bytes
// at byte offset AT replaced.
inline QByteArray edit(std::uint64_t revision, std::uint64_t base, const quorvel::Splice& splice)
{
    QByteArray message = "edit " + QByteArray::number(static_cast<qulonglong>(revision)) + " " +
                         QByteArray::number(static_cast<qulonglong>(base)) + " " +
                         QByteArray::number(static_cast<qulonglong>(splice.at)) + " " +
                         QByteArray::number(static_cast<qulonglong>(splice.removed)) + "\n";
    message.append(splice.inserted.data(), static_cast<qsizetype>(splice.inserted.size()));
    return message;
}

// "page REVISION": a page too large for a tab to hold, which it fetches.
inline QString page(std::uint64_t revision) { return "page " + QString::number(revision); }

// "file PATH": a file the page used (its address) changed on disk.
inline QString file(const QByteArray& urlPath) { return "file " + QString::fromLatin1(urlPath); }

// "caret PATH": the element that holds the editor's caret, as a path of the page's tree ("1.0.2", "" for
// <html>), or "none".
inline QString caret(const std::optional<QByteArray>& path)
{
    return "caret " + QString::fromLatin1(path ? *path : QByteArray("none"));
}

} // namespace liveMessage
