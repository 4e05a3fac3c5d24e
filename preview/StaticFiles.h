// StaticFiles: the files of the page's folder as the preview serves them, and the watch on those served, so
// that open tabs hear when another program saves one.
#pragma once

#include "core/descriptor.h"
#include "core/encoding.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;
class QFileSystemWatcher;

class StaticFiles final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StaticFiles)

public:
    // A page from a download folder names its files: the stylesheets it names
    // (and those they import) are read for theirs, this many at most, and this
    // much of each. Real sites' sheets are under 300 KB, and import a few.
    static constexpr std::size_t kMaxNamingSheets = 64;
    static constexpr qint64 kMaxNamingSheetBytes = 1024 * 1024;
    // Files watched for changes on disk (those the page used).
    static constexpr int kMaxWatchedFiles = 256;

    explicit StaticFiles(QObject* parent = nullptr);

    // The page's folder as the system's bytes, or empty for a page that has none. The watches of the old
    // one end.
    void setFolder(const std::string& folder);
    // True when there is a folder to serve files from.
    bool hasFolder() const { return !folder_.empty() && !realFolder_.empty(); }

    // The page's text as served, which says which files a download folder's page names.
    struct Page {
        std::string_view bytes;
        quorvel::PageEncoding encoding;
        std::uint64_t revision; // the named files are read again at a new one
    };
    struct File {
        quorvel::Descriptor descriptor;
        qint64 size = 0;
        QByteArray type; // its MIME type
    };
    // The file at asked ('/'-joined, below the page's folder), open for reading, and watched under the
    // address urlPath; nothing when it may not be served. A page from a download folder or the home folder
    // gets the files its text names, no others.
    std::optional<File> open(const std::string& asked, const QByteArray& urlPath, const Page& page);

signals:
    // A file served changed on disk (a burst of changes counts once): its address.
    void changed(const QByteArray& urlPath);

private:
    quorvel::Descriptor openInFolder(const std::string& asked, std::string& real, struct stat& st) const;
    bool isNamed(const std::string& asked, const Page& page);
    void watch(const QByteArray& file, const QByteArray& urlPath);
    void changedOnDisk(const QString& file);
    void tellChanges();

    std::string folder_;             // empty: the page has no folder
    std::string realFolder_;         // the folder with every link resolved
    bool namedOnly_ = false;         // the folder is a download folder or the home folder: named files only
    std::vector<std::string> named_; // the files the page names, sorted, as of namedRevision_
    std::uint64_t namedRevision_ = ~std::uint64_t(0);
    QFileSystemWatcher* watcher_ = nullptr;
    QHash<QString, QByteArray> watched_; // file on disk -> its address
    QSet<QByteArray> changed_;
    QTimer changes_;
};
