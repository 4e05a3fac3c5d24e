// Page files on POSIX: read whole, written atomically, CR LF line breaks.
#include "core/pagefile.h"

#include "core/errors.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace quorvel {
namespace {

// Reserves room for size bytes. A large buffer is first touched right after
// (read into or copied to), one page fault per 4 KiB page; asking for
// transparent huge pages makes that 512 times fewer faults, which on a
// virtual machine is the larger part of reading a big file. Only advice: the
// kernel may ignore it.
void reserveLarge(std::string& buffer, std::size_t size)
{
    buffer.reserve(size);
#ifdef MADV_HUGEPAGE
    constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;
    if (buffer.capacity() >= 4 * kHugePage) {
        const auto start = reinterpret_cast<std::uintptr_t>(buffer.data());
        const std::uintptr_t first = (start + kHugePage - 1) & ~(kHugePage - 1);
        const std::uintptr_t last = (start + buffer.capacity()) & ~(kHugePage - 1);
        if (last > first)
            ::madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
    }
#endif
}

const char* find(const char* from, const char* end, char c)
{
    return static_cast<const char*>(std::memchr(from, c, static_cast<std::size_t>(end - from)));
}

// True when every CR and LF of in belongs to a CR LF pair, the usual case.
// That holds exactly when no text starts with LF or ends with CR and, at every
// position, "this byte is LF" equals "the byte before is CR". One branch-free
// pass, written in fixed blocks so that compilers vectorise it at -O2.
bool allBreaksAreCrLf(std::string_view in)
{
    const auto* p = reinterpret_cast<const unsigned char*>(in.data());
    const std::size_t n = in.size();
    if (n == 0)
        return true;
    if (p[0] == '\n' || p[n - 1] == '\r')
        return false;
    constexpr std::size_t kBlock = 64;
    std::size_t i = 1;
    for (; i + kBlock <= n; i += kBlock) {
        unsigned char mismatch = 0;
        for (std::size_t k = 0; k < kBlock; ++k)
            mismatch |= static_cast<unsigned char>((p[i + k] == '\n') ^ (p[i + k - 1] == '\r'));
        if (mismatch)
            return false;
    }
    for (; i < n; ++i) {
        if ((p[i] == '\n') != (p[i - 1] == '\r'))
            return false;
    }
    return true;
}

// Normalises the line breaks of in. Returns false, leaving out alone, when every
// break already is CR LF (the usual case), so callers can keep their bytes
// without a copy; otherwise fills out with the normalised text and returns true.
// Runs between lone breaks are copied whole; the scanning is memchr's.
bool normalizeInto(std::string_view in, std::string& out)
{
    if (allBreaksAreCrLf(in))
        return false;

    out.clear();
    reserveLarge(out, in.size() + in.size() / 16 + 16);
    const char* const end = in.data() + in.size();
    const char* run = in.data(); // start of the bytes not yet copied to out
    const char* cr = find(run, end, '\r');
    const char* lf = find(run, end, '\n');
    while (cr || lf) {
        if (cr && (!lf || cr < lf)) {
            if (cr + 1 == lf) { // CR LF: already right
                cr = find(lf + 1, end, '\r');
                lf = find(lf + 1, end, '\n');
                continue;
            }
            out.append(run, cr + 1); // lone CR
            out += '\n';
            run = cr + 1;
            cr = find(run, end, '\r');
        } else {
            out.append(run, lf); // lone LF
            out += "\r\n";
            run = lf + 1;
            lf = find(run, end, '\n');
        }
    }
    out.append(run, end);
    return true;
}

// An open file descriptor, closed on scope exit unless closed before.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    int get() const { return fd_; }
    // Closes now and tells whether close succeeded (it can report a late write error).
    bool close()
    {
        const int fd = fd_;
        fd_ = -1;
        return ::close(fd) == 0;
    }

private:
    int fd_;
};

// open() with O_NONBLOCK never waits for the other end of a FIFO; the reads and
// writes that follow should wait, so the flag is taken off again.
void makeBlocking(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0 && (flags & O_NONBLOCK))
        ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
}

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
        if (put <= 0)
            return false;
        p += put;
        left -= static_cast<std::size_t>(put);
    }
    return true;
}

// The folder part of path including its final slash ("" for a bare name).
std::string folderPrefix(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// The file a name refers to after following symbolic links; the last one may
// not exist yet. A loop is left for the later calls to fail on (ELOOP).
std::string followLinks(std::string path)
{
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode))
            return path;
        std::string link(PATH_MAX, '\0');
        const ssize_t size = ::readlink(path.c_str(), link.data(), link.size());
        if (size <= 0)
            return path;
        link.resize(static_cast<std::size_t>(size));
        path = link.front() == '/' ? link : folderPrefix(path) + link;
    }
    return path;
}

// The process's umask, read without changing it where the kernel tells it.
mode_t currentUmask()
{
    if (std::FILE* status = std::fopen("/proc/self/status", "re")) {
        char line[256];
        unsigned int mask = 0;
        bool found = false;
        while (!found && std::fgets(line, sizeof line, status))
            found = std::sscanf(line, "Umask: %o", &mask) == 1;
        std::fclose(status);
        if (found)
            return static_cast<mode_t>(mask);
    }
    const mode_t mask = ::umask(022);
    ::umask(mask);
    return mask;
}

// Writes into an existing file that is not a regular one (a device, a FIFO):
// there is nothing to rename over, so it is truncated and written in place.
void writeInPlace(const std::string& fileName, const std::string& target, std::string_view bytes)
{
    Descriptor file(::open(target.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (file.get() < 0)
        throw CommandError(cannotCreateMessage(fileName));
    makeBlocking(file.get());
    if (!writeAll(file.get(), bytes) || !file.close())
        throw CommandError(cannotWriteMessage(fileName));
}

// Replaces (or creates) the regular file target: the bytes go to a temporary
// file in the same folder, which is flushed and renamed over the target, so the
// old file stays whole until the new one is complete.
void replaceAtomically(const std::string& fileName, const std::string& target, std::string_view bytes,
                       const struct stat* old)
{
    const std::string prefix = folderPrefix(target);
    // Keep the temporary name under NAME_MAX whatever the target's name.
    const std::string base = target.substr(prefix.size(), 200);
    std::string temp = prefix + "." + base + ".XXXXXX";
    Descriptor file(::mkostemp(temp.data(), O_CLOEXEC));
    if (file.get() < 0)
        throw CommandError(cannotCreateMessage(fileName));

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

    mode_t mode = 0666 & ~currentUmask();
    if (old) {
        mode = old->st_mode & 07777;
        // Keep the owner where we may (root, or a group we belong to); not an error otherwise.
        if (old->st_uid != ::geteuid() || old->st_gid != ::getegid()) {
            if (::fchown(file.get(), old->st_uid, old->st_gid) != 0)
                (void)!::fchown(file.get(), static_cast<uid_t>(-1), old->st_gid);
        }
    }
    if (!writeAll(file.get(), bytes) || ::fchmod(file.get(), mode) != 0 || ::fsync(file.get()) != 0 ||
        !file.close() || ::rename(temp.c_str(), target.c_str()) != 0)
        throw CommandError(cannotWriteMessage(fileName));
    renamed = true;

    // Make the rename itself durable; the file is complete either way.
    const std::string folder = prefix.empty() ? std::string(".") : prefix;
    Descriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.get() >= 0)
        ::fsync(dir.get());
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

std::string normalizeLineBreaks(std::string_view bytes)
{
    std::string out;
    if (!normalizeInto(bytes, out)) {
        reserveLarge(out, bytes.size());
        out.assign(bytes);
    }
    return out;
}

std::string readFileBytes(const std::string& fileName)
{
    Descriptor file(::open(fileName.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    struct stat st {};
    if (file.get() < 0 || ::fstat(file.get(), &st) != 0 || S_ISDIR(st.st_mode))
        throw CommandError(cannotOpenMessage(fileName));
    makeBlocking(file.get());

    // A regular file is read straight into a buffer of its size; anything else
    // (or a file that grew meanwhile) in chunks until the end.
    std::string bytes;
    if (S_ISREG(st.st_mode) && st.st_size > 0) {
        reserveLarge(bytes, static_cast<std::size_t>(st.st_size));
        bytes.resize(static_cast<std::size_t>(st.st_size));
    }
    std::size_t got = 0;
    for (;;) {
        if (got < bytes.size()) {
            const ssize_t n = readSome(file.get(), bytes.data() + got, bytes.size() - got);
            if (n < 0)
                throw CommandError(cannotOpenMessage(fileName));
            if (n == 0)
                break;
            got += static_cast<std::size_t>(n);
            continue;
        }
        char chunk[1 << 16];
        const ssize_t n = readSome(file.get(), chunk, sizeof chunk);
        if (n < 0)
            throw CommandError(cannotOpenMessage(fileName));
        if (n == 0)
            break;
        bytes.append(chunk, static_cast<std::size_t>(n));
        got = bytes.size();
    }
    bytes.resize(got);
    return bytes;
}

void writeFileBytes(const std::string& fileName, std::string_view bytes)
{
    if (fileName.empty())
        throw CommandError(cannotCreateMessage(fileName));
    const std::string target = followLinks(fileName);
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        if (!S_ISREG(st.st_mode))
            return writeInPlace(fileName, target, bytes);
        // A file we may not write must not be replaced behind its back.
        if (::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0)
            throw CommandError(cannotCreateMessage(fileName));
        replaceAtomically(fileName, target, bytes, &st);
    } else if (errno == ENOENT) {
        replaceAtomically(fileName, target, bytes, nullptr);
    } else {
        throw CommandError(cannotCreateMessage(fileName));
    }
}

// ---- Size limit ----------------------------------------------------------------------

std::size_t maxPageBytes()
{
    // Scintilla counts positions in int in places; stay well under 2 GiB.
    return std::size_t(1) << 30;
}

void checkPageSize(const std::string& fileName, std::size_t size)
{
    if (size > maxPageBytes())
        throw CommandError(cannotOpenMessage(fileName) + ": too large");
}

// ---- Pages -------------------------------------------------------------------------

std::string readPageFile(const std::string& fileName)
{
    std::string bytes = readFileBytes(fileName);
    std::string text;
    if (normalizeInto(bytes, text))
        return text;
    return bytes;
}

void writePageFile(const std::string& fileName, std::string_view text)
{
    std::string normalized;
    writeFileBytes(fileName, normalizeInto(text, normalized) ? std::string_view(normalized) : text);
}

} // namespace quorvel
