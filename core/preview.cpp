// The browser's copy of the page on POSIX: a private folder and file, and the base line in front of the page.
#include "core/preview.h"

#include "core/errors.h"
#include "core/pagefile.h"

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

// A folder another user could rename or fill is no place for a private one:
// it must be ours or root's, and if others may write in it, sticky.
bool isSafeBase(const std::string& base)
{
    struct stat st {};
    if (base.empty() || base.front() != '/' || ::stat(base.c_str(), &st) != 0 || !S_ISDIR(st.st_mode))
        return false;
    if (st.st_uid != ::geteuid() && st.st_uid != 0)
        return false;
    return !(st.st_mode & (S_IWGRP | S_IWOTH)) || (st.st_mode & S_ISVTX);
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t put = ::write(fd, bytes.data(), bytes.size());
        if (put < 0 && errno == EINTR)
            continue;
        if (put <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(put));
    }
    return true;
}

std::string utf16(std::string_view ascii, bool bigEndian)
{
    std::string out;
    for (const char c : ascii) {
        out += bigEndian ? '\0' : c;
        out += bigEndian ? c : '\0';
    }
    return out;
}

} // namespace

PrivateFile::PrivateFile(std::vector<std::string> bases, std::string name)
    : bases_(std::move(bases)), name_(std::move(name))
{}

PrivateFile::~PrivateFile() { remove(); }

void PrivateFile::makeFolder()
{
    for (const std::string& base : bases_) {
        if (!isSafeBase(base))
            continue;
        // mkdtemp picks a fresh name and fails rather than take one that exists.
        std::string folder = (base.back() == '/' ? base : base + "/") + "quorvel-XXXXXX";
        if (!::mkdtemp(folder.data()))
            continue;
        const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        struct stat st {};
        if (fd >= 0 && ::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && ::fchmod(fd, 0700) == 0) {
            folderFd_ = fd;
            folder_ = folder;
            path_ = folder + "/" + name_;
            return;
        }
        if (fd >= 0)
            ::close(fd);
        ::rmdir(folder.c_str());
    }
    throw CommandError(cannotCreateMessage(bases_.empty() ? name_ : bases_.front() + "/" + name_));
}

const std::string& PrivateFile::write(std::string_view bytes)
{
    if (folderFd_ < 0)
        makeFolder();
    // The new bytes go to a fresh file beside the old one and are renamed over
    // it: a browser reloading meanwhile reads one whole version, and whatever
    // stood at either name, a link included, is replaced, never followed.
    const std::string temp = "." + name_ + ".new";
    ::unlinkat(folderFd_, temp.c_str(), 0);
    const int fd = ::openat(folderFd_, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        throw CommandError(cannotCreateMessage(path_));
    bool written = ::fchmod(fd, 0600) == 0 && writeAll(fd, bytes);
    written = ::close(fd) == 0 && written;
    if (!written || ::renameat(folderFd_, temp.c_str(), folderFd_, name_.c_str()) != 0) {
        ::unlinkat(folderFd_, temp.c_str(), 0);
        throw CommandError(cannotWriteMessage(path_));
    }
    return path_;
}

void PrivateFile::remove()
{
    if (folderFd_ < 0)
        return;
    ::unlinkat(folderFd_, name_.c_str(), 0);
    ::unlinkat(folderFd_, ("." + name_ + ".new").c_str(), 0);
    ::close(folderFd_);
    folderFd_ = -1;
    ::rmdir(folder_.c_str());
    folder_.clear();
    path_.clear();
}

std::string cannotStartBrowserMessage(std::string_view fileName)
{
    return "Cannot start the web browser for " + std::string(fileName);
}

std::vector<std::string> temporaryBases()
{
    std::vector<std::string> bases;
    for (const char* variable : {"XDG_RUNTIME_DIR", "TMPDIR"}) {
        const char* value = std::getenv(variable);
        if (value && value[0] == '/')
            bases.emplace_back(value);
    }
    bases.emplace_back("/tmp");
    return bases;
}

std::string fileUrl(std::string_view absolutePath)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string url = "file://";
    for (const char c : absolutePath) {
        const auto byte = static_cast<unsigned char>(c);
        const bool plain = (byte >= 'a' && byte <= 'z') || (byte >= 'A' && byte <= 'Z') ||
                           (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' || byte == '~' ||
                           byte == '/';
        if (plain) {
            url += c;
        } else {
            url += '%';
            url += kHex[byte >> 4];
            url += kHex[byte & 0xF];
        }
    }
    return url;
}

std::string withBaseLine(std::string_view folder, std::string_view pageBytes)
{
    std::string folderPath(folder);
    if (folderPath.empty() || folderPath.back() != '/')
        folderPath += '/';
    const std::string line = "<base href=\"" + fileUrl(folderPath) + "\">\r\n";

    std::string_view bom;
    std::string encodedLine = line;
    if (pageBytes.starts_with("\xEF\xBB\xBF")) {
        bom = pageBytes.substr(0, 3);
    } else if (pageBytes.starts_with("\xFF\xFE") || pageBytes.starts_with("\xFE\xFF")) {
        bom = pageBytes.substr(0, 2);
        encodedLine = utf16(line, pageBytes[0] == '\xFE');
    }
    std::string out;
    out.reserve(encodedLine.size() + pageBytes.size());
    out.append(bom).append(encodedLine).append(pageBytes.substr(bom.size()));
    return out;
}

} // namespace quorvel
