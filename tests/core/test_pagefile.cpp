#include "core/errors.h"
#include "core/lexicon.h"
#include "core/pagefile.h"

#include <gtest/gtest.h>

#include <acl/libacl.h>
#include <sys/acl.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <grp.h>
#include <pwd.h>
#include <random>
#include <sched.h>
#include <string>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <vector>

using namespace quorvel;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

constexpr PageEncoding k1252 = PageEncoding::Windows1252;

std::string rawRead(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void rawWrite(const fs::path& path, std::string_view bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

template <class F>
std::string errorOf(F&& f)
{
    try {
        f();
    } catch (const CommandError& e) {
        return e.what();
    }
    return "no error";
}

bool isRoot() { return ::geteuid() == 0; }

// The ordinary user the tests act as when they run as root: the throwaway
// account scripts/test.sh makes, else nobody.
uid_t ordinaryUser()
{
    if (const passwd* user = ::getpwnam("quorvel-test"))
        return user->pw_uid;
    return 65534;
}

// Runs action in a child process and returns what it returns.
std::string inChild(const std::function<std::string()>& action)
{
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0)
        return "pipe failed";
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(pipeEnds[0]);
        const std::string result = action();
        (void)!::write(pipeEnds[1], result.data(), result.size());
        ::_exit(0);
    }
    ::close(pipeEnds[1]);
    std::string result;
    char buffer[512];
    for (ssize_t n; (n = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
        result.append(buffer, static_cast<std::size_t>(n));
    ::close(pipeEnds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    return result;
}

// Runs action as an ordinary user and returns what it returns. Root forks and
// drops to ordinaryUser() in the child; anyone else runs it as themselves.
std::string asOrdinaryUser(const std::function<std::string()>& action)
{
    if (!isRoot())
        return action();
    return inChild([&action] {
        const uid_t uid = ordinaryUser();
        if (::setgroups(0, nullptr) != 0 || ::setresgid(uid, uid, uid) != 0 || ::setresuid(uid, uid, uid) != 0)
            return std::string("could not drop to an ordinary user");
        return action();
    });
}

class PageFiles : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string tmpl = (fs::temp_directory_path() / "quorvel-test-XXXXXX").string();
        ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
        dir = tmpl;
    }
    void TearDown() override
    {
        std::error_code ignored;
        fs::permissions(dir, fs::perms::owner_all, fs::perm_options::add, ignored);
        for (const auto& e : fs::recursive_directory_iterator(dir, ignored)) {
            if (e.is_directory() && !e.is_symlink())
                fs::permissions(e.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
        }
        fs::remove_all(dir, ignored);
    }
    std::string path(const std::string& name) const { return (dir / name).string(); }
    std::vector<std::string> entries() const
    {
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dir))
            names.push_back(e.path().filename().string());
        std::sort(names.begin(), names.end());
        return names;
    }
    fs::path dir;
};

} // namespace

// ---- Names and messages -----------------------------------------------------------

TEST(SaveName, HtmlAddedUnlessPresent)
{
    struct Case {
        std::string chosen;
        std::string saved;
    };
    const Case cases[] = {
        {"index", "index.html"},
        {"index.htm", "index.htm.html"},
        {"index.html", "index.html"},
        {"INDEX.HTML", "INDEX.HTML"},
        {"a.Html", "a.Html"},
        {"/home/ana/pages/strana", "/home/ana/pages/strana.html"},
        {"/tmp/x.html/page", "/tmp/x.html/page.html"},
        {"page.html.bak", "page.html.bak.html"},
        {"html", "html.html"},
        {"xhtml", "xhtml.html"},
        {".html", ".html"},
        {"", ".html"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(saveFileName(c.chosen), c.saved);
    }
}

TEST(SaveName, Messages)
{
    EXPECT_EQ(cannotOpenMessage("/a b/c.html"), "Cannot open file /a b/c.html");
    EXPECT_EQ(cannotCreateMessage("/a b/c.html"), "Cannot create file /a b/c.html");
    EXPECT_EQ(cannotWriteMessage("/a b/c.html"), "Cannot write file /a b/c.html");
}

// ---- Reading ----------------------------------------------------------------------

TEST_F(PageFiles, ReadNormalisesLineBreaksAndKeepsBytes)
{
    rawWrite(path("a.html"), "<html>\n<head>\r</head>\r\n\xE9\x80\0end"s);
    EXPECT_EQ(readPageFile(path("a.html")).text, "<html>\r\n<head>\r\n</head>\r\né€\0end"s);
    rawWrite(path("empty.html"), "");
    EXPECT_EQ(readPageFile(path("empty.html")).text, "");
}

TEST_F(PageFiles, ReadFailures)
{
    const std::string missing = path("missing.html");
    EXPECT_EQ(errorOf([&] { readPageFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(errorOf([&] { readPageFile(dir.string()); }), "Cannot open file " + dir.string());
    EXPECT_EQ(errorOf([&] { readPageFile(""); }), "Cannot open file ");
    fs::permissions(dir, fs::perms(0777));
    rawWrite(path("secret.html"), "x");
    fs::permissions(path("secret.html"), fs::perms::none);
    EXPECT_EQ(asOrdinaryUser([&] { return errorOf([&] { readPageFile(path("secret.html")); }); }),
              "Cannot open file " + path("secret.html"));
}

TEST_F(PageFiles, LongFileReadsWhole)
{
    std::string text;
    while (text.size() < 200000)
        text += "<p>line " + std::to_string(text.size()) + "</p>\r\n";
    rawWrite(path("long.html"), text);
    EXPECT_EQ(readPageFile(path("long.html")).text, text);
}

// Pages of several pieces, with every kind of line break and multi-byte
// characters wherever a piece may end, and a line longer than a piece: the
// text given in pieces is the whole file decoded and normalized at once.
TEST_F(PageFiles, TextInPiecesIsTheWholeText)
{
    std::mt19937 random(7);
    const auto page = [&random](const std::vector<std::string>& words, std::size_t size = 3'500'000) {
        std::string file;
        while (file.size() < size) {
            file += words[random() % words.size()];
            if (file.size() > 1'200'000 && file.size() < 1'300'000)
                file += std::string(1'100'000, 'x'); // one line over a piece long
        }
        return file;
    };
    struct Case {
        const char* name;
        std::string file;
        PageEncoding encoding;
    };
    const Case cases[] = {
        {"Windows-1252", page({"D\xE9j\xE0 ", "\x93 caf\xE9\x94 ", "\r\n", "\r", "\n", "\n\r", "\x80"}, 12'000'000),
         k1252},
        {"UTF-8", page({"Здраво ", "€ ", "\r\n", "\r", "\n", "\n\r", "😀"}), PageEncoding::Utf8},
        {"UTF-8 with BOM", "\xEF\xBB\xBF" + page({"é ", "\r\n", "\n"}), PageEncoding::Utf8Bom},
        {"UTF-16 LE", "\xFF\xFE" + page({"\x16\x04"s, "\r\0\n\0"s, "\n\0"s, "\r\0"s, "a\0"s}), PageEncoding::Utf16Le},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rawWrite(path("pieces.html"), c.file);
        PageFile file = openPageFile(path("pieces.html"));
        ASSERT_EQ(file.encoding, c.encoding);
        const std::string whole = withCrLfLineBreaks(decodeToUtf8(c.file, c.encoding));
        std::string text;
        std::size_t pieces = 0;
        forEachTextPiece(file, [&](std::string_view piece) {
            ++pieces;
            if (text.size() + piece.size() < whole.size()) {
                EXPECT_TRUE(piece.ends_with('\n'));
            }
            text += piece;
        });
        EXPECT_GE(pieces, 2u);
        EXPECT_EQ(file.textSize, whole.size());
        EXPECT_TRUE(text == whole);
        EXPECT_TRUE(file.bytes.empty());
        EXPECT_TRUE(readPageFile(path("pieces.html")).text == whole);
    }
}

TEST(PageFilesSpecial, ProcFilesWithoutASizeReadWhole)
{
    // /proc files report size 0 but have text.
    const std::string status = readPageFile("/proc/self/status").text;
    EXPECT_NE(status.find("Name:"), std::string::npos);
    EXPECT_NE(status.find("\r\n"), std::string::npos);
}

// Opening anything but a regular file is refused at once: nothing that could
// block for ever (a FIFO, silent or without a writer) or never end (/dev/zero).
TEST_F(PageFiles, OnlyRegularFilesAreRead)
{
    ASSERT_EQ(::mkfifo(path("fifo.html").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("silent.html").c_str(), 0600), 0);
    const int writer = ::open(path("silent.html").c_str(), O_RDWR); // a writer that never writes
    ASSERT_GE(writer, 0);
    fs::create_symlink("/dev/zero", path("zero.html"));
    const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string socketName = path("socket.html");
    ASSERT_LT(socketName.size(), sizeof address.sun_path);
    std::strcpy(address.sun_path, socketName.c_str());
    ASSERT_EQ(::bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);

    for (const std::string& name :
         {path("fifo.html"), path("silent.html"), std::string("/dev/zero"), std::string("/dev/urandom"),
          std::string("/dev/null"), path("zero.html"), socketName}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf([&] { readPageFile(name); }), "Cannot open file " + name + ": not a regular file");
    }
    ::close(writer);
    ::close(sock);
}

TEST_F(PageFiles, TooLargeIsRefusedBeforeReading)
{
    // Sparse: no disk space taken, and not a byte is read.
    for (const std::size_t size : {maxPageBytes() + 1, std::size_t(4) << 30}) {
        const std::string name = path("huge" + std::to_string(size) + ".html");
        rawWrite(name, "");
        fs::resize_file(name, size);
        EXPECT_EQ(errorOf([&] { readPageFile(name); }), "Cannot open file " + name + ": too large");
    }
    EXPECT_EQ(errorOf([&] { checkPageSize("p.html", maxPageBytes() + 1); }), "Cannot open file p.html: too large");
    EXPECT_EQ(errorOf([&] { checkPageSize("p.html", maxPageBytes()); }), "no error");
}

TEST_F(PageFiles, MemoryLimitIsRespected)
{
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer's shadow memory needs more address space than the limit set here";
#endif
    // Under an address-space limit, a page that would not fit is refused
    // with a reason rather than failing an allocation half-way.
    const std::size_t size = std::size_t(256) << 20;
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_AS, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = std::size_t(512) << 20;
    ASSERT_EQ(::setrlimit(RLIMIT_AS, &limited), 0);
    const std::string result = errorOf([&] { checkPageSize("p.html", size); });
    ::setrlimit(RLIMIT_AS, &saved);
    EXPECT_EQ(result, "Cannot open file p.html: not enough memory");
    EXPECT_EQ(errorOf([&] { checkPageSize("p.html", size); }), "no error");
}

TEST_F(PageFiles, NamesTooLongSayWhy)
{
    const std::string name = path(std::string(300, 'n') + ".html");
    EXPECT_EQ(errorOf([&] { readPageFile(name); }), "Cannot open file " + name + ": File name too long");
    EXPECT_EQ(errorOf([&] { writePageFile(name, "x", k1252); }), "Cannot create file " + name + ": File name too long");
    EXPECT_TRUE(entries().empty());
}

// ---- Writing ----------------------------------------------------------------------

TEST_F(PageFiles, WriteRoundTrip)
{
    const std::string name = path("page.html");
    writePageFile(name, "<html>\r\n<head>\r\n", k1252);
    EXPECT_EQ(rawRead(name), "<html>\r\n<head>\r\n"); // no BOM, nothing added
    writePageFile(name, "a\nb\rc", k1252);
    EXPECT_EQ(rawRead(name), "a\r\nb\r\nc");
    EXPECT_EQ(readPageFile(name).text, "a\r\nb\r\nc");
    writePageFile(name, "", k1252);
    EXPECT_EQ(rawRead(name), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"page.html"}); // no temporary left
}

// Open then save, in every encoding: the page opens in its encoding as the
// right text, and saving writes the file back byte for byte, apart from line
// breaks, which become CR LF (as code units in UTF-16).
TEST_F(PageFiles, OpenThenSaveInEveryEncoding)
{
    std::string allBytes;
    for (int b = 0; b < 256; ++b)
        allBytes += static_cast<char>(b);
    struct Case {
        const char* name;
        std::string file;
        PageEncoding encoding;
        std::string text;  // as the editing area gets it, checked where given
        std::string saved; // the file written back
    };
    const Case cases[] = {
        {"every byte value", allBytes, PageEncoding::Windows1252, "", withCrLfLineBreaks(allBytes)},
        {"UTF-8", "<p>Здраво, ’свете’</p>\n", PageEncoding::Utf8, "<p>Здраво, ’свете’</p>\r\n",
         "<p>Здраво, ’свете’</p>\r\n"},
        {"UTF-8 with BOM", "\xEF\xBB\xBF<p>é</p>\r\n", PageEncoding::Utf8Bom, "<p>é</p>\r\n",
         "\xEF\xBB\xBF<p>é</p>\r\n"},
        {"invalid UTF-8", "<p>Здраво\xC0</p>\r", PageEncoding::Windows1252, "", "<p>Здраво\xC0</p>\r\n"},
        {"UTF-16 LE", "\xFF\xFE<\0\x16\x04\n\0"s, PageEncoding::Utf16Le, "<Ж\r\n", "\xFF\xFE<\0\x16\x04\r\0\n\0"s},
        // The code units 0x0A0D and 0x0D0A are characters, not line breaks.
        {"UTF-16 BE", "\xFE\xFF\x0A\x0D\x0D\x0A\0\r"s, PageEncoding::Utf16Be, "\u0A0D\u0D0A\r\n",
         "\xFE\xFF\x0A\x0D\x0D\x0A\0\r\0\n"s},
        {"mixed scripts", "Ελληνικά 中文 עברית 😀 e\u0301\r\n", PageEncoding::Utf8, "Ελληνικά 中文 עברית 😀 e\u0301\r\n",
         "Ελληνικά 中文 עברית 😀 e\u0301\r\n"},
        // UTF-16 that is not clean keeps its bytes, and one without a mark gets none.
        {"UTF-16 LE, an unpaired surrogate", "\xFF\xFE<\0\0\xD8>\0\r\0\n\0"s, PageEncoding::Utf16Le,
         "<\xED\xA0\x80>\r\n", "\xFF\xFE<\0\0\xD8>\0\r\0\n\0"s},
        {"UTF-16 BE, an odd length", "\xFE\xFF\0<\0\n\x41"s, PageEncoding::Utf16Be, "<\r\n\xE0\x81\x81",
         "\xFE\xFF\0<\0\r\0\n\x41"s},
        {"UTF-16 LE without BOM", "<\0p\0\n\0"s, PageEncoding::Utf16LeNoBom, "<p\r\n", "<\0p\0\r\0\n\0"s},
        {"ASCII declaring UTF-8", "<meta charset=utf-8>\n", PageEncoding::Utf8, "<meta charset=utf-8>\r\n",
         "<meta charset=utf-8>\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        rawWrite(path("in.html"), c.file);
        const PageText page = readPageFile(path("in.html"));
        EXPECT_EQ(page.encoding, c.encoding);
        if (!c.text.empty()) {
            EXPECT_EQ(page.text, c.text);
        }
        writePageFile(path("out.html"), page.text, page.encoding);
        EXPECT_EQ(rawRead(path("out.html")), c.saved);
        EXPECT_EQ(pageFileBytes(page.text, page.encoding), c.saved);
    }
    // Every byte value opens as its Windows-1252 character.
    rawWrite(path("bytes.html"), allBytes);
    const std::string text = readPageFile(path("bytes.html")).text;
    const std::string ascii = withCrLfLineBreaks(allBytes.substr(0, 0x80));
    EXPECT_EQ(text.substr(0, ascii.size()), ascii);
    EXPECT_NE(text.find("€\u0081‚ƒ„…†‡ˆ‰Š‹Œ\u008DŽ\u008F\u0090‘’“”•–—˜™š›œ\u009DžŸ\u00A0¡"), std::string::npos);
    EXPECT_TRUE(text.ends_with("ýþÿ"));
}

TEST_F(PageFiles, ModesOfNewAndReplacedFiles)
{
    const mode_t old = ::umask(027);
    writePageFile(path("new.html"), "x", k1252);
    ::umask(old);
    EXPECT_EQ(fs::status(path("new.html")).permissions(), fs::perms(0640));

    rawWrite(path("kept.html"), "old");
    fs::permissions(path("kept.html"), fs::perms(0604));
    writePageFile(path("kept.html"), "new", k1252);
    EXPECT_EQ(rawRead(path("kept.html")), "new");
    EXPECT_EQ(fs::status(path("kept.html")).permissions(), fs::perms(0604));
}

TEST_F(PageFiles, SymlinkTargetIsWritten)
{
    rawWrite(path("real.html"), "old");
    fs::create_symlink("real.html", path("link.html"));
    writePageFile(path("link.html"), "new", k1252);
    EXPECT_TRUE(fs::is_symlink(path("link.html")));
    EXPECT_EQ(rawRead(path("real.html")), "new");

    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/later.html", path("dangling.html"));
    writePageFile(path("dangling.html"), "made", k1252);
    EXPECT_TRUE(fs::is_symlink(path("dangling.html")));
    EXPECT_EQ(rawRead(dir / "sub" / "later.html"), "made");
}

TEST_F(PageFiles, CannotCreate)
{
    const std::string inMissingFolder = path("nope/page.html");
    EXPECT_EQ(errorOf([&] { writePageFile(inMissingFolder, "x", k1252); }), "Cannot create file " + inMissingFolder);
    EXPECT_EQ(errorOf([&] { writePageFile(dir.string(), "x", k1252); }), "Cannot create file " + dir.string());
    EXPECT_EQ(errorOf([&] { writePageFile("", "x", k1252); }), "Cannot create file ");
    EXPECT_TRUE(entries().empty());
}

// A read-only page "cannot be created", whoever saves it, root included.
TEST_F(PageFiles, ReadOnlyTargetIsNotReplaced)
{
    fs::permissions(dir, fs::perms(0777));
    const std::string name = path("ro.html");
    rawWrite(name, "old");
    fs::permissions(name, fs::perms(0444));
    if (isRoot()) {
        EXPECT_EQ(errorOf([&] { writePageFile(name, "new", k1252); }), "Cannot create file " + name);
    }
    EXPECT_EQ(asOrdinaryUser([&] { return errorOf([&] { writePageFile(name, "new", k1252); }); }),
              "Cannot create file " + name);
    EXPECT_EQ(rawRead(name), "old");
    EXPECT_EQ(entries(), std::vector<std::string>{"ro.html"});
}

// Where the folder forbids the replace-by-rename but the file itself is
// writable, the file is written in place; a real refusal says why.
TEST_F(PageFiles, UnreplaceableButWritableFileIsWrittenInPlace)
{
    const uid_t user = isRoot() ? ordinaryUser() : ::geteuid();
    fs::create_directory(dir / "locked");
    fs::create_directory(dir / "sticky");
    const std::string inLocked = (dir / "locked" / "p.html").string();
    const std::string othersFile = (dir / "sticky" / "p.html").string();
    rawWrite(inLocked, "old");
    rawWrite(othersFile, "old");
    fs::permissions(inLocked, fs::perms(0666));
    fs::permissions(othersFile, fs::perms(0666));
    if (isRoot()) {
        ASSERT_EQ(::chown(dir.c_str(), user, user), 0);
        ASSERT_EQ(::chown(inLocked.c_str(), user, user), 0);
    }
    fs::permissions(dir / "locked", fs::perms(0555));
    fs::permissions(dir / "sticky", fs::perms(01777));
    const std::string newInLocked = (dir / "locked" / "new.html").string();

    const std::string results = asOrdinaryUser([&] {
        return errorOf([&] { writePageFile(inLocked, "new in locked", k1252); }) + "|" +
               errorOf([&] { writePageFile(newInLocked, "x", k1252); });
    });
    EXPECT_EQ(results, "no error|Cannot create file " + newInLocked + ": Permission denied");
    EXPECT_EQ(rawRead(inLocked), "new in locked");
    EXPECT_FALSE(fs::exists(newInLocked));

    // Someone else's writable file: in a sticky folder the rename is refused;
    // in an open one the new file could not be root's, and root's group
    // would turn into the saver's.
    if (isRoot()) {
        fs::create_directory(dir / "open");
        rawWrite(dir / "open" / "p.html", "old");
        fs::permissions(dir / "open" / "p.html", fs::perms(0666));
        fs::permissions(dir / "open", fs::perms(0777));
        for (const char* folder : {"sticky", "open"}) {
            SCOPED_TRACE(folder);
            const std::string name = (dir / folder / "p.html").string();
            EXPECT_EQ(asOrdinaryUser([&] { return errorOf([&] { writePageFile(name, "new, longer text", k1252); }); }),
                      "no error");
            EXPECT_EQ(rawRead(name), "new, longer text");
            EXPECT_EQ(fs::status(name).permissions(), fs::perms(0666));
            struct stat st {};
            ASSERT_EQ(::stat(name.c_str(), &st), 0);
            EXPECT_EQ(st.st_uid, 0u); // still root's, written in place
            EXPECT_EQ(st.st_gid, 0u);
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(dir / folder))
                left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"p.html"});
        }
    }

    // In place, a failure is reported with its reason and the old bytes survive.
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    const std::string tooBig = asOrdinaryUser([&] {
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string error = errorOf([&] { writePageFile(inLocked, std::string(100000, 'x'), k1252); });
        ::setrlimit(RLIMIT_FSIZE, &saved);
        return error;
    });
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(tooBig, "Cannot write file " + inLocked + ": File too large");
    EXPECT_EQ(rawRead(inLocked), "new in locked");
}

// Devices, FIFOs and sockets are never written, directly or through a link:
// a FIFO whose reader does not read would block the window for good, and a
// disk would be overwritten.
TEST_F(PageFiles, OnlyRegularFilesAreWritten)
{
    ASSERT_EQ(::mkfifo(path("fifo.html").c_str(), 0600), 0);
    ASSERT_EQ(::mkfifo(path("read.html").c_str(), 0600), 0);
    const int reader = ::open(path("read.html").c_str(), O_RDONLY | O_NONBLOCK); // never reads
    ASSERT_GE(reader, 0);
    fs::create_symlink("/dev/full", path("full.html"));
    fs::create_symlink("/dev/null", path("null.html"));
    fs::create_symlink("fifo.html", path("to-fifo.html"));
    std::vector<std::string> names = {path("fifo.html"), path("read.html"), "/dev/full",         "/dev/null",
                                      path("full.html"), path("null.html"), path("to-fifo.html")};
    if (isRoot()) { // a disk: a block device node of our own, never opened
        ASSERT_EQ(::mknod(path("disk").c_str(), S_IFBLK | 0600, makedev(7, 200)), 0);
        fs::create_symlink("disk", path("disk.html"));
        names.push_back(path("disk.html"));
    }
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(errorOf([&] { writePageFile(name, "page", k1252); }),
                  "Cannot create file " + name + ": not a regular file");
    }
    ::close(reader);
    EXPECT_TRUE(fs::is_fifo(path("fifo.html")));
    EXPECT_TRUE(fs::is_symlink(path("full.html")));
    EXPECT_TRUE(fs::is_character_file("/dev/full"));
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
    for (const auto& e : fs::directory_iterator(dir)) // no temporary left behind
        EXPECT_EQ(e.path().filename().string().find("quorvel-save"), std::string::npos);
}

// In a sticky world-writable folder such as /tmp, a link that someone else
// planted is not followed, wherever it leads; one's own links still are.
TEST_F(PageFiles, PlantedLinksInStickyFoldersAreNotFollowed)
{
    if (!isRoot())
        GTEST_SKIP() << "planting another user's link needs root";
    const uid_t other = ordinaryUser();
    fs::permissions(dir, fs::perms(01777));
    fs::create_directory(dir / "root-only");
    const std::string victim = (dir / "root-only" / "passwd").string();
    rawWrite(victim, "root's file");
    struct Case {
        const char* link;
        std::string to;
        std::string mustNotExist; // where a dangling link would have created a file
    };
    const Case planted[] = {
        {"page.html", victim, ""},
        {"dangling.html", (dir / "root-only" / "made-by-save").string(), (dir / "root-only" / "made-by-save").string()},
        {"device.html", "/dev/null", ""},
    };
    for (const Case& c : planted) {
        const std::string name = path(c.link);
        SCOPED_TRACE(name);
        fs::create_symlink(c.to, name);
        ASSERT_EQ(::lchown(name.c_str(), other, other), 0);
        EXPECT_EQ(errorOf([&] { writePageFile(name, "attack", k1252); }),
                  "Cannot create file " + name + ": a link owned by another user");
        EXPECT_EQ(errorOf([&] { saveTarget(name); }), "Cannot create file " + name + ": a link owned by another user");
        EXPECT_TRUE(fs::is_symlink(name));
        if (!c.mustNotExist.empty()) {
            EXPECT_FALSE(fs::exists(c.mustNotExist));
        }
    }
    EXPECT_EQ(rawRead(victim), "root's file");

    // A link of one's own there is followed, and saveTarget names its target.
    const std::string own = path("own.html");
    fs::create_symlink("root-only/mine.html", own);
    EXPECT_EQ(saveTarget(own), (dir / "root-only" / "mine.html").string());
    writePageFile(own, "mine", k1252);
    EXPECT_EQ(rawRead(dir / "root-only" / "mine.html"), "mine");
}

// A save killed half-way leaves its temporary; the next save of that page in
// the folder removes ours when over a minute old, and nothing else.
TEST_F(PageFiles, StaleTemporariesOfThePageAreRemoved)
{
    const auto aged = [&](const std::string& name, int seconds) {
        const std::string full = path(name);
        const timespec times[2] = {{::time(nullptr) - seconds, 0}, {::time(nullptr) - seconds, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, full.c_str(), times, AT_SYMLINK_NOFOLLOW), 0);
    };
    const std::vector<std::string> kept = {
        ".page.html.quorvel-save.fresh1",   // a save in progress now
        ".page.html.XXXXXX",                // not our name
        ".page.html.quorvel-save.toolong7", // not our name either
        ".other.html.quorvel-save.abcdef",  // another page's
        ".page.html.quorvel-save.folder",   // a folder
        "page.html.quorvel-save.abcdef",    // not hidden: not ours
    };
    for (const std::string& name : kept) {
        if (name.ends_with("folder"))
            fs::create_directory(path(name));
        else
            rawWrite(path(name), "keep");
        aged(name, name.ends_with("fresh1") ? 5 : 600);
    }
    rawWrite(path(".page.html.quorvel-save.old123"), std::string(1000, 'x'));
    aged(".page.html.quorvel-save.old123", 120);
    if (isRoot()) { // someone else's, under our name
        rawWrite(path(".page.html.quorvel-save.theirs"), "keep");
        ASSERT_EQ(::chown(path(".page.html.quorvel-save.theirs").c_str(), ordinaryUser(), ordinaryUser()), 0);
        aged(".page.html.quorvel-save.theirs", 600);
    }

    writePageFile(path("page.html"), "page", k1252);
    EXPECT_FALSE(fs::exists(path(".page.html.quorvel-save.old123")));
    for (const std::string& name : kept)
        EXPECT_TRUE(fs::exists(path(name))) << name;
    if (isRoot()) {
        EXPECT_TRUE(fs::exists(path(".page.html.quorvel-save.theirs")));
    }
    EXPECT_EQ(rawRead(path("page.html")), "page");
}

TEST_F(PageFiles, FailedWriteLeavesTheOldFileIntact)
{
    // A full disk, simulated by a file size limit: writing the temporary fails.
    const std::string name = path("page.html");
    rawWrite(name, "old page\r\n");
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 4096;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const std::string error = errorOf([&] { writePageFile(name, std::string(100000, 'x'), k1252); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(error, "Cannot write file " + name);
    EXPECT_EQ(rawRead(name), "old page\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"page.html"}); // temporary removed
}

// ---- What a save keeps --------------------------------------------------------------

namespace {

// The file's access control list as text (user::rw-,user:nobody:rw-,...), or
// why it could not be read.
std::string accessList(const std::string& name)
{
    acl_t acl = ::acl_get_file(name.c_str(), ACL_TYPE_ACCESS);
    if (!acl)
        return std::strerror(errno);
    char* text = ::acl_to_any_text(acl, nullptr, ',', 0);
    std::string result = text ? text : "?";
    ::acl_free(text);
    ::acl_free(acl);
    return result;
}

std::string attribute(const std::string& name, const char* key)
{
    char value[256];
    const ssize_t size = ::getxattr(name.c_str(), key, value, sizeof value);
    return size < 0 ? std::strerror(errno) : std::string(value, static_cast<std::size_t>(size));
}

ino_t inode(const std::string& name)
{
    struct stat st {};
    return ::stat(name.c_str(), &st) == 0 ? st.st_ino : 0;
}

} // namespace

// A replaced file keeps its access control list and extended attributes, so
// no one gains or loses access: group::r stays read-only, however the mask
// shows in the mode bits.
TEST_F(PageFiles, ReplacedFileKeepsItsAccessListAndAttributes)
{
    const std::string name = path("shared.html");
    rawWrite(name, "old");
    fs::permissions(name, fs::perms(0640));
    const std::string list = ::getpwnam("nobody") ? "user::rw-,user:nobody:rw-,group::r--,mask::rw-,other::---"
                                                  : "user::rw-,user:65534:rw-,group::r--,mask::rw-,other::---";
    acl_t acl = ::acl_from_text(list.c_str());
    ASSERT_NE(acl, nullptr);
    const int setAcl = ::acl_set_file(name.c_str(), ACL_TYPE_ACCESS, acl);
    const int aclError = errno;
    ::acl_free(acl);
    if (setAcl != 0 && aclError == ENOTSUP)
        GTEST_SKIP() << "no access control lists under " << dir;
    ASSERT_EQ(setAcl, 0) << std::strerror(aclError);
    if (::setxattr(name.c_str(), "user.note", "kept", 4, 0) != 0) {
        ASSERT_EQ(errno, ENOTSUP) << std::strerror(errno);
        GTEST_SKIP() << "no user extended attributes under " << dir;
    }
    const std::string before = accessList(name);
    const ino_t oldInode = inode(name);

    writePageFile(name, "new", k1252);
    EXPECT_EQ(rawRead(name), "new");
    EXPECT_NE(inode(name), oldInode); // replaced, not written in place
    EXPECT_EQ(accessList(name), before);
    EXPECT_EQ(fs::status(name).permissions(), fs::perms(0660)); // the mask, as before
    EXPECT_EQ(attribute(name, "user.note"), "kept");
    EXPECT_EQ(entries(), std::vector<std::string>{"shared.html"});
}

// A file its owner may write but not read is written in place: what it
// carries could not be read to give to a new file.
TEST_F(PageFiles, WriteOnlyFileIsWrittenInPlace)
{
    fs::permissions(dir, fs::perms(0777));
    const std::string name = path("drop-box.html");
    rawWrite(name, "old");
    if (isRoot()) {
        ASSERT_EQ(::chown(name.c_str(), ordinaryUser(), ordinaryUser()), 0);
    }
    fs::permissions(name, fs::perms(0200));
    const ino_t oldInode = inode(name);

    EXPECT_EQ(asOrdinaryUser([&] { return errorOf([&] { writePageFile(name, "new page", k1252); }); }), "no error");
    EXPECT_EQ(inode(name), oldInode);
    EXPECT_EQ(fs::status(name).permissions(), fs::perms(0200));
    fs::permissions(name, fs::perms::owner_read, fs::perm_options::add);
    EXPECT_EQ(rawRead(name), "new page");
    EXPECT_EQ(entries(), std::vector<std::string>{"drop-box.html"});
}

// What the new file cannot be given fails the save with the reason, and the
// old file stays as it was: here an attribute only root may set.
TEST_F(PageFiles, AttributesThatCannotBeKeptFailTheSave)
{
    if (!isRoot())
        GTEST_SKIP() << "setting a security attribute needs root";
    const std::string name = path("page.html");
    rawWrite(name, "old");
    fs::permissions(dir, fs::perms(0777));
    ASSERT_EQ(::chown(name.c_str(), ordinaryUser(), ordinaryUser()), 0);
    if (::setxattr(name.c_str(), "security.quorvel-test", "x", 1, 0) != 0)
        GTEST_SKIP() << "no security attributes under " << dir << ": " << std::strerror(errno);

    EXPECT_EQ(asOrdinaryUser([&] { return errorOf([&] { writePageFile(name, "new", k1252); }); }),
              "Cannot create file " + name + ": cannot keep its extended attributes: Operation not permitted");
    EXPECT_EQ(rawRead(name), "old");
    EXPECT_EQ(attribute(name, "security.quorvel-test"), "x");
    EXPECT_EQ(entries(), std::vector<std::string>{"page.html"});
}

// A file with other names is written in place, so that every name shows the
// new page; a file of one name is replaced whole.
TEST_F(PageFiles, HardLinkedFileIsWrittenInPlace)
{
    for (const int names : {1, 3}) {
        SCOPED_TRACE(names);
        const std::string name = path("page.html");
        rawWrite(name, "old");
        std::vector<std::string> all = {name};
        for (int i = 1; i < names; ++i) {
            all.push_back(path("other" + std::to_string(i) + ".html"));
            fs::create_hard_link(name, all.back());
        }
        const ino_t oldInode = inode(name);

        writePageFile(name, "new, longer page", k1252);
        for (const std::string& each : all)
            EXPECT_EQ(rawRead(each), "new, longer page") << each;
        EXPECT_EQ(inode(name) == oldInode, names > 1);
        EXPECT_EQ(fs::hard_link_count(name), static_cast<std::uintmax_t>(names));
        EXPECT_EQ(entries().size(), all.size()); // no temporary left
        for (const std::string& each : all)
            fs::remove(each);
    }
}

// A file bind-mounted over its name, as containers give files, cannot be
// renamed over (EBUSY), nor can a temporary be made beside it in a read-only
// folder (EROFS); being writable, it is written in place. Mounted in a mount
// namespace of the test's own, gone when it ends.
TEST_F(PageFiles, BindMountedFileIsWrittenInPlace)
{
    if (!isRoot())
        GTEST_SKIP() << "bind mounts need root";
    rawWrite(path("source.html"), "old");
    rawWrite(path("source2.html"), "old");
    rawWrite(path("mounted.html"), "underneath");
    fs::create_directory(dir / "ro");
    rawWrite(dir / "ro" / "page.html", "underneath");
    const std::string mounted = path("mounted.html");
    const std::string inReadOnly = (dir / "ro" / "page.html").string();
    const std::string ro = (dir / "ro").string();

    const std::string result = inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount(path("source.html").c_str(), mounted.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(ro.c_str(), ro.c_str(), nullptr, MS_BIND, nullptr) != 0 ||
            ::mount(nullptr, ro.c_str(), nullptr, MS_REMOUNT | MS_BIND | MS_RDONLY, nullptr) != 0 ||
            ::mount(path("source2.html").c_str(), inReadOnly.c_str(), nullptr, MS_BIND, nullptr) != 0)
            return "skip: " + std::string(std::strerror(errno));
        std::string seen = errorOf([&] { writePageFile(mounted, "through the mount", k1252); });
        seen += "|" + rawRead(mounted);
        seen += "|" + errorOf([&] { writePageFile(inReadOnly, "in a read-only folder", k1252); });
        return seen + "|" + rawRead(inReadOnly);
    });
    if (result.starts_with("skip: "))
        GTEST_SKIP() << "cannot bind-mount here: " << result.substr(6);
    EXPECT_EQ(result, "no error|through the mount|no error|in a read-only folder");
    EXPECT_EQ(rawRead(path("source.html")), "through the mount");
    EXPECT_EQ(rawRead(path("source2.html")), "in a read-only folder");
    EXPECT_EQ(rawRead(mounted), "underneath");
    EXPECT_EQ(rawRead(inReadOnly), "underneath");
    EXPECT_EQ(entries(), (std::vector<std::string>{"mounted.html", "ro", "source.html", "source2.html"}));
}

// In place on a filesystem that reserves no room (ramfs), a save over a file
// size limit fails with the old page as it was, not grown with zeros.
TEST_F(PageFiles, FailedInPlaceWriteWithoutReservedRoomKeepsTheOldPage)
{
    if (!isRoot())
        GTEST_SKIP() << "mounting ramfs needs root";
    const std::string ram = (dir / "ram").string();
    fs::create_directory(ram);
    const std::string result = inChild([&] {
        if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
            ::mount("none", ram.c_str(), "ramfs", 0, nullptr) != 0)
            return "skip: " + std::string(std::strerror(errno));
        const std::string name = ram + "/page.html";
        rawWrite(name, "old page");
        fs::create_hard_link(name, ram + "/other.html"); // written in place
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit small{};
        ::getrlimit(RLIMIT_FSIZE, &small);
        small.rlim_cur = 4096;
        ::setrlimit(RLIMIT_FSIZE, &small);
        std::string seen = errorOf([&] { writePageFile(name, std::string(100000, 'x'), k1252); });
        return seen + "|" + rawRead(name);
    });
    if (result.starts_with("skip: "))
        GTEST_SKIP() << "cannot mount ramfs here: " << result.substr(6);
    EXPECT_EQ(result, "Cannot write file " + ram + "/page.html: File too large|old page");
}
