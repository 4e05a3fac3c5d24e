// The page's folder, served: inside it only, never a hidden file, every link resolved before it is judged.
#include "StaticFiles.h"

#include "core/httprequest.h"
#include "core/lexicon.h"
#include "core/references.h"

#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QMimeDatabase>
#include <QStandardPaths>

#include <algorithm>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// The real path of path (the system's bytes), every link resolved, or empty when it cannot be had.
std::string realPath(const std::string& path)
{
    char* real = ::realpath(path.c_str(), nullptr);
    const std::string resolved = real ? real : "";
    std::free(real);
    return resolved;
}

std::string realPath(const QString& folder) { return realPath(QFile::encodeName(folder).toStdString()); }

// True when realFolder is the desktop's download folder (XDG_DOWNLOAD_DIR of the user's dirs, else
// ~/Downloads) or one below it, or the home folder itself: folders where files gather that no page was
// written beside, and whose names are easy to guess.
bool isDownloadOrHome(const std::string& realFolder)
{
    if (realFolder.empty())
        return false;
    const std::string home = realPath(QDir::homePath());
    const std::string downloads = realPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (realFolder == home || realFolder == downloads)
        return true;
    // Below the download folder, unless that is the home folder itself.
    return !downloads.empty() && downloads != home && downloads != "/" && realFolder.starts_with(downloads + "/");
}

} // namespace

StaticFiles::StaticFiles(QObject* parent) : QObject(parent)
{
    // Programs that save by writing a new file and renaming report a burst of changes.
    changes_.setSingleShot(true);
    changes_.setInterval(100);
    connect(&changes_, &QTimer::timeout, this, &StaticFiles::tellChanges);
}

void StaticFiles::setFolder(const std::string& folder)
{
    folder_ = folder;
    realFolder_ = folder_.empty() ? std::string() : realPath(folder_);
    namedOnly_ = isDownloadOrHome(realFolder_);
    if (watcher_ && !watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    watched_.clear();
    changed_.clear();
}

// The file at asked, open for reading, its real path and its status; none when it may not be served.
// Hidden files and folders are refused, as asked and where links lead; links are followed, but only to a
// file inside the page's folder; regular files only: a FIFO or a device opens without blocking and is
// refused.
quorvel::Descriptor StaticFiles::openInFolder(const std::string& asked, std::string& real, struct stat& st) const
{
    if (quorvel::hasHiddenComponent(asked))
        return quorvel::Descriptor(-1);
    real = realPath(folder_ + "/" + asked);
    if (real.empty())
        return quorvel::Descriptor(-1);
    const std::string inside = realFolder_ == "/" ? realFolder_ : realFolder_ + "/";
    if (!real.starts_with(inside) || quorvel::hasHiddenComponent(std::string_view(real).substr(inside.size())))
        return quorvel::Descriptor(-1);
    quorvel::Descriptor file(::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    if (!file.isOpen() || ::fstat(file.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return quorvel::Descriptor(-1);
    return file;
}

// True when the page's text, as it is now, names asked, or a stylesheet it names (or one they import)
// does, as the sheets are on disk now.
bool StaticFiles::isNamed(const std::string& asked, const Page& page)
{
    if (namedRevision_ != page.revision) {
        named_.clear();
        for (const std::string& address :
             quorvel::pageReferences(quorvel::decodeToUtf8(std::string(page.bytes), page.encoding))) {
            if (auto file = quorvel::referencedFile(address))
                named_.push_back(std::move(*file));
        }
        std::ranges::sort(named_);
        named_.erase(std::unique(named_.begin(), named_.end()), named_.end());
        namedRevision_ = page.revision;
    }
    if (std::ranges::binary_search(named_, asked))
        return true;
    const auto isSheet = [](const std::string& file) {
        return file.size() > 4 && quorvel::equalsIgnoringCase(std::string_view(file).substr(file.size() - 4), ".css");
    };
    std::vector<std::string> sheets;
    std::ranges::copy_if(named_, std::back_inserter(sheets), isSheet);
    for (std::size_t i = 0; i < sheets.size() && i < kMaxNamingSheets; ++i) {
        if (std::find(sheets.begin(), sheets.begin() + static_cast<std::ptrdiff_t>(i), sheets[i]) !=
            sheets.begin() + static_cast<std::ptrdiff_t>(i))
            continue; // read already
        std::string real;
        struct stat st {};
        const quorvel::Descriptor sheet = openInFolder(sheets[i], real, st);
        if (!sheet.isOpen())
            continue;
        std::string css(static_cast<std::size_t>(std::min<qint64>(st.st_size, kMaxNamingSheetBytes)), '\0');
        const ssize_t got = ::read(sheet.get(), css.data(), css.size());
        css.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        const std::size_t slash = sheets[i].rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : sheets[i].substr(0, slash);
        for (const std::string& address : quorvel::stylesheetReferences(css)) {
            const auto file = quorvel::referencedFile(address, folder);
            if (file && *file == asked)
                return true;
            if (file && isSheet(*file))
                sheets.push_back(*file);
        }
    }
    return false;
}

std::optional<StaticFiles::File> StaticFiles::open(const std::string& asked, const QByteArray& urlPath,
                                                   const Page& page)
{
    if (namedOnly_ && !isNamed(asked, page))
        return std::nullopt;
    std::string real;
    struct stat st {};
    quorvel::Descriptor descriptor = openInFolder(asked, real, st);
    if (!descriptor.isOpen())
        return std::nullopt;
    static const QMimeDatabase mimeDatabase;
    QByteArray type =
        mimeDatabase.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(real)), QMimeDatabase::MatchExtension)
            .name()
            .toLatin1();
    watch(QByteArray::fromStdString(real), urlPath);
    return File{std::move(descriptor), static_cast<qint64>(st.st_size), std::move(type)};
}

void StaticFiles::watch(const QByteArray& file, const QByteArray& urlPath)
{
    const QString name = QFile::decodeName(file);
    if (watched_.contains(name) || watched_.size() >= kMaxWatchedFiles)
        return;
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &StaticFiles::changedOnDisk);
    }
    if (watcher_->addPath(name))
        watched_.insert(name, urlPath);
}

void StaticFiles::changedOnDisk(const QString& file)
{
    const auto found = watched_.constFind(file);
    if (found == watched_.constEnd())
        return;
    changed_.insert(found.value());
    // A save that replaced the file took the watch with the old one.
    if (QFile::exists(file) && !watcher_->files().contains(file))
        watcher_->addPath(file);
    changes_.start();
}

void StaticFiles::tellChanges()
{
    for (const QByteArray& urlPath : std::as_const(changed_))
        emit changed(urlPath);
    changed_.clear();
}
