// File names between the system's bytes and the window's QStrings: the way Python's surrogateescape
// carries bytes that are not UTF-8, since Qt's own conversion turns them into U+FFFD or drops the file.
#include "FileName.h"

#include "core/encoding.h"

#include <QUrl>

#include <cerrno>
#include <cstdlib>

#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

namespace {

constexpr char16_t kEscapeBase = 0xDC00;
constexpr char16_t kFirstEscape = 0xDC80;
constexpr char16_t kLastEscape = 0xDCFF;

bool isEscape(char16_t c) { return c >= kFirstEscape && c <= kLastEscape; }

std::string toUtf8(QStringView text)
{
    const QByteArray utf8 = text.toUtf8();
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

// name with every link, "." and ".." resolved by the system; empty when it cannot be.
QString resolvedName(const QString& name)
{
    const std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(fileNameBytes(name).c_str(), nullptr),
                                                               &std::free);
    return resolved ? fileNameFromBytes(resolved.get()) : QString();
}

} // namespace

QString fileNameFromBytes(std::string_view bytes)
{
    QString name;
    name.reserve(static_cast<qsizetype>(bytes.size()));
    std::size_t valid = 0; // start of the valid run not yet added
    std::size_t i = 0;
    const auto addValid = [&] { name += QString::fromUtf8(bytes.data() + valid, static_cast<qsizetype>(i - valid)); };
    while (i < bytes.size()) {
        if (const std::size_t length = quorvel::utf8SequenceLength(bytes.substr(i))) {
            i += length;
            continue;
        }
        addValid();
        name += QChar(static_cast<char16_t>(kEscapeBase + static_cast<unsigned char>(bytes[i])));
        valid = ++i;
    }
    addValid();
    return name;
}

std::string fileNameBytes(const QString& name)
{
    std::string bytes;
    bytes.reserve(static_cast<std::size_t>(name.size()));
    qsizetype run = 0; // start of the text not yet added
    for (qsizetype i = 0; i < name.size(); ++i) {
        const char16_t c = name.at(i).unicode();
        // A pair's low half is a character's, not an escaped byte.
        if (QChar::isHighSurrogate(c) && i + 1 < name.size() && name.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (!isEscape(c))
            continue;
        bytes += toUtf8(QStringView(name).mid(run, i - run));
        bytes += static_cast<char>(c - kEscapeBase);
        run = i + 1;
    }
    bytes += toUtf8(QStringView(name).mid(run));
    return bytes;
}

QString fileNameForDisplay(const QString& name)
{
    const std::string bytes = fileNameBytes(name);
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

QString absoluteFileName(const QString& name)
{
    // Never cleaned as text: with "lnk" a link to "d2/sub", "lnk/../top.html"
    // is d2/top.html to the system, and only the system may decide.
    if (name.startsWith(QLatin1Char('/')))
        return name;
    std::vector<char> folder(4096);
    while (!::getcwd(folder.data(), folder.size())) {
        // A current folder that was removed has no name: the name stays
        // relative, and opening it fails as the system says.
        if (errno != ERANGE)
            return name;
        folder.resize(folder.size() * 2);
    }
    return fileNameFromBytes(folder.data()) + QLatin1Char('/') + name;
}

QString folderOf(const QString& fileName)
{
    const qsizetype slash = fileName.lastIndexOf(QLatin1Char('/'));
    return resolvedName(slash < 0 ? QStringLiteral(".") : slash == 0 ? QStringLiteral("/") : fileName.left(slash));
}

QString folderForDialog(const QString& folder)
{
    // Qt's dialogs clean a folder's name as text; one that has no "." or ".."
    // in it comes out of that as the same folder.
    bool dots = false;
    for (const QStringView part : QStringView(folder).split(QLatin1Char('/')))
        dots = dots || part == QLatin1String(".") || part == QLatin1String("..");
    if (!dots)
        return folder;
    const QString resolved = resolvedName(folder);
    return resolved.isEmpty() ? folder : resolved;
}

QString fileNameOfUrl(const QUrl& url)
{
    if (!url.isLocalFile())
        return {};
    // "file://localhost/..." is this machine's file, as in "file:///...".
    const bool local = url.host().isEmpty() || url.host().compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0;
    const QByteArray path = QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
    QString name = fileNameFromBytes(std::string_view(path.constData(), static_cast<std::size_t>(path.size())));
    // As QUrl::toLocalFile does: a file on another host keeps the host.
    if (!local)
        name.prepend(QStringLiteral("//") + url.host());
    return name;
}

QUrl fileUrl(std::string_view bytes)
{
    const QByteArray path(bytes.data(), static_cast<qsizetype>(bytes.size()));
    return QUrl::fromEncoded(QByteArrayLiteral("file://") + path.toPercentEncoding("/"), QUrl::StrictMode);
}

bool isFolder(const QString& name)
{
    struct stat info {};
    return ::stat(fileNameBytes(name).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool fileExists(const std::string& bytes)
{
    struct stat info {};
    return ::stat(bytes.c_str(), &info) == 0;
}
