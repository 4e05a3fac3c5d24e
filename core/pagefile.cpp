// Page files on POSIX: regular files only, read whole, written atomically, CR LF line breaks.
#include "core/pagefile.h"

#include "core/descriptor.h"
#include "core/errors.h"
#include "core/fileattributes.h"
#include "core/largebuffer.h"
#include "core/lexicon.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <random>
#include <sys/mman.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

ssize_t readSome(int fd, char* into, std::size_t size)
{
    for (;;) {
        const ssize_t got = ::read(fd, into, size);
        if (got >= 0 || errno != EINTR)
            return got;
    }
}

bool writeAll(int fd, std::string_view bytes)
{
    const char* p = bytes.data();
    std::size_t left = bytes.size();
    while (left > 0) {
        const ssize_t put = ::write(fd, p, left);
        if (put < 0 && errno == EINTR)
            continue;
        if (put == 0)
            errno = ENOSPC;
        if (put <= 0)
            return false;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

std::string withReason(std::string message, std::string_view reason) { return message + ": " + std::string(reason); }

std::string withErrno(std::string message, int error) { return withReason(std::move(message), std::strerror(error)); }

// The folder part of path including its final slash ("" for a bare name).
std::string folderPrefix(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string folderOf(const std::string& path)
{
    const std::string prefix = folderPrefix(path);
    return prefix.empty() ? std::string(".") : prefix;
}

// ---- Temporary files ----------------------------------------------------------------

// A save writes ".<name>.quorvel-save.XXXXXX" beside the page and renames it
// over the page. A save that was killed half-way leaves one behind; the name
// says whose it is and for which page, so the next save there can clear it.
constexpr std::string_view kTempMarker = ".quorvel-save.";
constexpr std::size_t kTempRandomLength = 6;
constexpr std::size_t kTempBaseMax = 200; // keeps the whole name under NAME_MAX
constexpr time_t kStaleSeconds = 60;      // a save in progress elsewhere is younger than this

std::string tempPrefix(const std::string& target)
{
    const std::string folder = folderPrefix(target);
    return "." + target.substr(folder.size(), kTempBaseMax) + std::string(kTempMarker);
}

// Removes temporaries that earlier saves of target left: named for it, regular
// files, ours, and over a minute old. Nothing else in the folder is touched.
void removeStaleTemporaries(const std::string& target)
{
    const std::string folder = folderOf(target);
    const std::string prefix = tempPrefix(target);
    DIR* dir = ::opendir(folder.c_str());
    if (!dir)
        return;
    const time_t now = ::time(nullptr);
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name.size() != prefix.size() + kTempRandomLength || !name.starts_with(prefix))
            continue;
        struct stat st {};
        if (::fstatat(::dirfd(dir), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            continue;
        if (S_ISREG(st.st_mode) && st.st_uid == ::geteuid() && now - st.st_mtime > kStaleSeconds)
            ::unlinkat(::dirfd(dir), entry->d_name, 0);
    }
    ::closedir(dir);
}

// Creates a new temporary file for target with the given mode (the umask
// applies). Returns the descriptor and sets name, or -1 with errno set.
int createTemporary(const std::string& target, mode_t mode, std::string& name)
{
    static constexpr char kDigits[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    static std::mt19937_64 random(std::random_device{}());
    const std::string stem = folderPrefix(target) + tempPrefix(target);
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = stem;
        for (std::size_t i = 0; i < kTempRandomLength; ++i)
            name += kDigits[random() % (sizeof kDigits - 1)];
        const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// ---- Where a save goes ----------------------------------------------------------------

bool stickyAndWorldWritable(const struct stat& folder)
{
    return (folder.st_mode & S_ISVTX) && (folder.st_mode & S_IWOTH);
}

bool readOnly(const std::string& path, const struct stat& st)
{
    // Root may write anything, so the permission bits are looked at as well.
    return (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
           ::faccessat(AT_FDCWD, path.c_str(), W_OK, AT_EACCESS) != 0;
}

// Overwrites the regular file target (the one checked as st) with bytes. For
// when it cannot be replaced by a rename. Room is reserved before the old
// bytes are touched, so a full disk mostly fails while the file is still whole.
void writeInPlace(const std::string& fileName, const std::string& target, const struct stat& st, std::string_view bytes)
{
    Descriptor file(::open(target.c_str(), O_WRONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.get() < 0)
        throw CommandError(withErrno(cannotCreateMessage(fileName), errno));
    struct stat now {};
    if (::fstat(file.get(), &now) != 0 || !S_ISREG(now.st_mode) || now.st_dev != st.st_dev || now.st_ino != st.st_ino)
        throw CommandError(withReason(cannotCreateMessage(fileName), "not a regular file"));
    if (!bytes.empty()) {
        // Where the filesystem reserves no room (ramfs), growing the file
        // still meets a file size limit before the old bytes are touched.
        // posix_fallocate is not used: its stand-in for such filesystems
        // writes zeros past the end and leaves them there when it fails.
        // Either way, a failure gives the file its old size back.
        const off_t size = static_cast<off_t>(bytes.size());
        int error = ::fallocate(file.get(), 0, 0, size) == 0 ? 0 : errno;
        if (error == EOPNOTSUPP || error == ENOSYS || error == EINVAL)
            error = size <= now.st_size || ::ftruncate(file.get(), size) == 0 ? 0 : errno;
        if (error != 0) {
            (void)!::ftruncate(file.get(), now.st_size);
            throw CommandError(withErrno(cannotWriteMessage(fileName), error));
        }
    }
    if (!writeAll(file.get(), bytes) || ::ftruncate(file.get(), static_cast<off_t>(bytes.size())) != 0 ||
        ::fsync(file.get()) != 0 || !file.close())
        throw CommandError(withErrno(cannotWriteMessage(fileName), errno));
}

// Where the new file cannot belong to the old one's owner and group, the
// old one is written in place: a group of the saver's would gain the group's
// access. Root may give any; others only their own user and a group of theirs.
bool keepsOwner(int fd, const struct stat& old)
{
    struct stat now {};
    if (::fstat(fd, &now) != 0)
        return false;
    return (now.st_uid == old.st_uid && now.st_gid == old.st_gid) || ::fchown(fd, old.st_uid, old.st_gid) == 0;
}

// Errors of a rename or a temporary's creation that leave a writable file
// still writable in place: the folder forbids it (no write permission,
// someone else's file in a sticky folder, a read-only folder around a
// bind-mounted file), or the file is a mount point of its own (a file bind-
// mounted into a container's folder).
bool inPlaceStillPossible(int error)
{
    return error == EACCES || error == EPERM || error == EROFS || error == EBUSY || error == EXDEV;
}

// Replaces (or creates) the regular file target: the bytes go to a temporary
// file in the same folder, which is given the old file's owner, permissions,
// access control list and extended attributes, flushed and renamed over the
// target, so the old file stays whole until the new one is complete and
// nobody gains access to it. Where the folder does not let us do that but the
// file itself is writable, the file is written in place instead, as it is
// when it cannot be read (its attributes are then unknown) or the new file
// could not belong to its owner and group.
void replaceAtomically(const std::string& fileName, const std::string& target, std::string_view bytes,
                       const struct stat* old)
{
    removeStaleTemporaries(target);
    // What the new file copies is read from the file itself, open.
    Descriptor original(old ? ::open(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC) : -1);
    struct stat was {};
    if (old) {
        if (original.get() < 0 && (errno == EACCES || errno == EPERM))
            return writeInPlace(fileName, target, *old, bytes);
        if (original.get() < 0 || ::fstat(original.get(), &was) != 0)
            throw CommandError(withErrno(cannotCreateMessage(fileName), errno));
        if (!S_ISREG(was.st_mode) || was.st_dev != old->st_dev || was.st_ino != old->st_ino)
            throw CommandError(withReason(cannotCreateMessage(fileName), "not a regular file"));
    }

    std::string temp;
    // Private until it has the old file's permissions; the umask applies to a new page.
    Descriptor file(createTemporary(target, old ? 0600 : 0666, temp));
    if (file.get() < 0) {
        const int error = errno;
        if (old && inPlaceStillPossible(error))
            return writeInPlace(fileName, target, *old, bytes);
        if (error == ENOENT || error == ENOTDIR)
            throw CommandError(cannotCreateMessage(fileName)); // no such folder
        throw CommandError(withErrno(cannotCreateMessage(fileName), error));
    }

    bool renamed = false;
    struct RemoveTemp {
        const std::string& name;
        const bool& renamed;
        ~RemoveTemp()
        {
            if (!renamed)
                ::unlink(name.c_str());
        }
    } removeTemp{temp, renamed};

    if (old && !keepsOwner(file.get(), was)) {
        ::unlink(temp.c_str());
        renamed = true;
        return writeInPlace(fileName, target, was, bytes);
    }
    // Written before the permissions are given: a write by a non-root user
    // would take set-user-id bits off again.
    if (!writeAll(file.get(), bytes))
        throw CommandError(cannotWriteMessage(fileName));
    if (old) {
        const std::string failure = copyFileAttributes(original.get(), file.get());
        if (!failure.empty())
            throw CommandError(withReason(cannotCreateMessage(fileName), failure));
    }
    if (::fsync(file.get()) != 0 || !file.close())
        throw CommandError(cannotWriteMessage(fileName));
    if (::rename(temp.c_str(), target.c_str()) != 0) {
        const int error = errno;
        ::unlink(temp.c_str());
        renamed = true;
        if (old && inPlaceStillPossible(error))
            return writeInPlace(fileName, target, was, bytes);
        throw CommandError(withErrno(cannotWriteMessage(fileName), error));
    }
    renamed = true;

    // Make the rename itself durable; the file is complete either way.
    Descriptor dir(::open(folderOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
}

// ---- Memory ------------------------------------------------------------------------------

// A value in kB from a "Name:   123 kB" line of a /proc file, or 0.
std::size_t procKilobytes(const char* file, std::string_view field)
{
    std::FILE* in = std::fopen(file, "re");
    if (!in)
        return 0;
    char line[256];
    std::size_t value = 0;
    while (std::fgets(line, sizeof line, in)) {
        if (std::string_view(line).starts_with(field)) {
            value = std::strtoull(line + field.size(), nullptr, 10);
            break;
        }
    }
    std::fclose(in);
    return value;
}

// The bytes this process can still take: what the machine has available, and
// no more than its own address-space limit leaves.
std::size_t availableMemory()
{
    std::size_t available = SIZE_MAX;
    if (const std::size_t kb = procKilobytes("/proc/meminfo", "MemAvailable:"))
        available = kb * 1024;
    rlimit limit{};
    if (::getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY) {
        const std::size_t used = procKilobytes("/proc/self/status", "VmSize:") * 1024;
        const std::size_t room = limit.rlim_cur > used ? limit.rlim_cur - used : 0;
        available = std::min(available, room);
    }
    return available;
}

} // namespace

// ---- Names and messages ---------------------------------------------------------

std::string cannotOpenMessage(std::string_view fileName) { return "Cannot open file " + std::string(fileName); }
std::string cannotCreateMessage(std::string_view fileName) { return "Cannot create file " + std::string(fileName); }
std::string cannotWriteMessage(std::string_view fileName) { return "Cannot write file " + std::string(fileName); }

std::string saveFileName(std::string_view chosen)
{
    constexpr std::string_view kExtension = ".html";
    if (chosen.size() >= kExtension.size()) {
        const std::string_view tail = chosen.substr(chosen.size() - kExtension.size());
        const bool same = std::equal(tail.begin(), tail.end(), kExtension.begin(), [](char a, char b) {
            return (a >= 'A' && a <= 'Z' ? char(a - 'A' + 'a') : a) == b;
        });
        if (same)
            return std::string(chosen);
    }
    return std::string(chosen) + std::string(kExtension);
}

// ---- Reading and writing ------------------------------------------------------------

std::string readFileBytes(const std::string& fileName)
{
    // Only regular files: a FIFO, a socket or a device could block the window
    // for good or never end (/dev/zero), and is not a page anyway. The name is
    // looked at before anything is opened, since opening a device can act.
    struct stat st {};
    if (fileName.empty() || ::stat(fileName.c_str(), &st) != 0) {
        if (errno == ENAMETOOLONG)
            throw CommandError(withErrno(cannotOpenMessage(fileName), errno));
        throw CommandError(cannotOpenMessage(fileName));
    }
    if (S_ISDIR(st.st_mode))
        throw CommandError(cannotOpenMessage(fileName));
    if (!S_ISREG(st.st_mode))
        throw CommandError(withReason(cannotOpenMessage(fileName), "not a regular file"));
    // O_NONBLOCK: should the name have become a FIFO meanwhile, open does not wait for a writer.
    Descriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0)
        throw CommandError(cannotOpenMessage(fileName));
    if (!S_ISREG(st.st_mode))
        throw CommandError(withReason(cannotOpenMessage(fileName), "not a regular file"));
    checkPageSize(fileName, static_cast<std::size_t>(st.st_size));

    // Read straight into a buffer of the file's size; then whatever a file
    // that grew meanwhile, or one that tells no size (in /proc), still has,
    // in chunks, up to the limit.
    std::string bytes;
    reserveLarge(bytes, static_cast<std::size_t>(st.st_size));
    bytes.resize(static_cast<std::size_t>(st.st_size));
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = readSome(file.get(), bytes.data() + got, bytes.size() - got);
        if (n < 0)
            throw CommandError(cannotOpenMessage(fileName));
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    bytes.resize(got);
    char chunk[1 << 16];
    while (got == static_cast<std::size_t>(st.st_size)) {
        const ssize_t n = readSome(file.get(), chunk, sizeof chunk);
        if (n < 0)
            throw CommandError(cannotOpenMessage(fileName));
        if (n == 0)
            break;
        if (bytes.size() + static_cast<std::size_t>(n) > maxPageBytes())
            throw CommandError(withReason(cannotOpenMessage(fileName), "too large"));
        bytes.append(chunk, static_cast<std::size_t>(n));
    }
    return bytes;
}

std::string saveTarget(const std::string& fileName)
{
    std::string path = fileName;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        // The kernel's own rule for sticky world-writable folders such as /tmp:
        // a link there is followed only for its owner or the folder's owner.
        // The save resolves links itself, so the kernel would never ask.
        struct stat folder {};
        if (::stat(folderOf(path).c_str(), &folder) == 0 && stickyAndWorldWritable(folder) &&
            st.st_uid != ::geteuid() && st.st_uid != folder.st_uid)
            throw CommandError(withReason(cannotCreateMessage(fileName), "a link owned by another user"));
        std::string link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size <= 0)
            throw CommandError(withErrno(cannotCreateMessage(fileName), errno));
        link.resize(static_cast<std::size_t>(size));
        path = link.front() == '/' ? link : folderPrefix(path) + link;
    }
    throw CommandError(withErrno(cannotCreateMessage(fileName), ELOOP));
}

void writeFileBytes(const std::string& fileName, std::string_view bytes)
{
    if (fileName.empty())
        throw CommandError(cannotCreateMessage(fileName));
    const std::string target = saveTarget(fileName);
    struct stat st {};
    if (::lstat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            throw CommandError(cannotCreateMessage(fileName));
        // Writing to a device, a FIFO or a socket could block for good or
        // destroy a disk; a page is a regular file.
        if (!S_ISREG(st.st_mode))
            throw CommandError(withReason(cannotCreateMessage(fileName), "not a regular file"));
        // A read-only file cannot be "created", not even by root.
        if (readOnly(target, st))
            throw CommandError(cannotCreateMessage(fileName));
        // A rename would leave the file's other names with the old page.
        if (st.st_nlink > 1)
            return writeInPlace(fileName, target, st, bytes);
        replaceAtomically(fileName, target, bytes, &st);
    } else if (errno == ENOENT) {
        replaceAtomically(fileName, target, bytes, nullptr);
    } else if (errno == ENAMETOOLONG) {
        throw CommandError(withErrno(cannotCreateMessage(fileName), errno));
    } else {
        throw CommandError(cannotCreateMessage(fileName));
    }
}

// ---- Size limit ----------------------------------------------------------------------

std::size_t maxPageBytes()
{
    // The editing component counts positions in int: a page of 2 GiB crashes
    // it, and one just under fails in its buffer's growth (a 2040 MB page was
    // still not shown after two minutes at 6 GB). 1 GiB keeps well clear,
    // growth included; measured, a 1 GiB page peaks at 3.1 GB of memory.
    return std::size_t(1) << 30;
}

void checkPageSize(const std::string& fileName, std::size_t size)
{
    if (size > maxPageBytes())
        throw CommandError(withReason(cannotOpenMessage(fileName), "too large"));
    // Loading takes up to four bytes of memory per byte of text at its peak
    // (measured: 3.1 for an ASCII page, 3.8 for accented Windows-1252): the
    // bytes read and the editing area's text and style buffers, which are
    // held together while the text goes in. Past what the machine has free,
    // the kernel would kill the program, page and all.
    if (size > availableMemory() / 4)
        throw CommandError(withReason(cannotOpenMessage(fileName), "not enough memory"));
}

// ---- Pages -------------------------------------------------------------------------

namespace {

// The bytes withCrLfLineBreaksInto adds to in: one for each lone CR or LF.
std::size_t lineBreakGrowth(std::string_view in)
{
    if (hasOnlyCrLfLineBreaks(in))
        return 0;
    std::size_t growth = 0;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r')
            growth += i + 1 == in.size() || in[i + 1] != '\n';
        else if (in[i] == '\n')
            growth += i == 0 || in[i - 1] != '\r';
    }
    return growth;
}

// Gives the memory of a large buffer's bytes back to the system as they are
// used up, whole pages at a time, while the buffer itself lives on: the
// editing area's copy of a page grows as the file's bytes are consumed, so
// the two are not held whole at once. The bytes given back must never be
// read again; they read as zeros if they are. Given back in whole huge
// pages: splitting one the buffer was read into made a 50 MB load 50 ms slower.
class ConsumedMemory {
public:
    explicit ConsumedMemory(std::string& buffer)
        : page_(std::max(static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE)), kHugePage)),
          start_(reinterpret_cast<std::uintptr_t>(buffer.data())), released_((start_ + page_ - 1) & ~(page_ - 1)),
          large_(buffer.size() >= kLarge)
    {}
    // Bytes [0, end) are used up.
    void upTo(std::size_t end)
    {
        const std::uintptr_t last = (start_ + end) & ~(page_ - 1);
        if (!large_ || last <= released_)
            return;
        ::madvise(reinterpret_cast<void*>(released_), last - released_, MADV_DONTNEED);
        released_ = last;
    }

private:
    static constexpr std::size_t kLarge = std::size_t(8) << 20; // below this, not worth the calls
    static constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    std::uintptr_t page_;
    std::uintptr_t start_;
    std::uintptr_t released_; // given back up to here
    bool large_;
};

} // namespace

PageFile openPageFile(const std::string& fileName)
{
    PageFile file;
    file.bytes = readFileBytes(fileName);
    file.encoding = detectEncoding(file.bytes);
    // Windows-1252 grows as UTF-8 (é is two bytes), so it is decoded a piece
    // at a time as it is loaded; the others shrink or stay as they are.
    std::size_t size = 0;
    if (file.encoding == PageEncoding::Windows1252) {
        size = windows1252Utf8Size(file.bytes);
    } else {
        file.bytes = decodeToUtf8(std::move(file.bytes), file.encoding);
        size = file.bytes.size();
    }
    file.textSize = size + lineBreakGrowth(file.bytes);
    checkPageSize(fileName, file.textSize);
    return file;
}

void forEachTextPiece(PageFile& file, const std::function<void(std::string_view)>& sink)
{
    constexpr std::size_t kPiece = std::size_t(1) << 20;
    const std::string_view all = file.bytes;
    std::string normalized;
    ConsumedMemory consumed(file.bytes);
    std::size_t start = 0;
    while (start < all.size()) {
        // Ending after a LF splits neither a CR LF pair nor a UTF-8 character,
        // so each piece is normalized and decoded on its own.
        std::size_t end = all.size();
        if (all.size() - start > kPiece) {
            const std::size_t lf = all.find('\n', start + kPiece - 1);
            if (lf != std::string_view::npos)
                end = lf + 1;
        }
        std::string_view piece = all.substr(start, end - start);
        if (withCrLfLineBreaksInto(piece, normalized))
            piece = normalized;
        if (file.encoding == PageEncoding::Windows1252)
            sink(decodeToUtf8(std::string(piece), PageEncoding::Windows1252));
        else
            sink(piece);
        start = end;
        consumed.upTo(end);
    }
    file.bytes = std::string();
}

PageText readPageFile(const std::string& fileName)
{
    PageFile file = openPageFile(fileName);
    PageText page;
    page.encoding = file.encoding;
    reserveLarge(page.text, file.textSize);
    forEachTextPiece(file, [&page](std::string_view piece) { page.text += piece; });
    return page;
}

std::string pageFileBytes(std::string_view text, PageEncoding encoding)
{
    std::string normalized;
    const bool changed = withCrLfLineBreaksInto(text, normalized);
    return encodeFromUtf8(changed ? std::string_view(normalized) : text, encoding);
}

void writePageFile(const std::string& fileName, std::string_view text, PageEncoding encoding)
{
    // A UTF-8 page with CR LF breaks is its own file: written without a copy.
    if (encoding == PageEncoding::Utf8 && hasOnlyCrLfLineBreaks(text) && isValidUtf8(text))
        return writeFileBytes(fileName, text);
    writeFileBytes(fileName, pageFileBytes(text, encoding));
}

} // namespace quorvel
