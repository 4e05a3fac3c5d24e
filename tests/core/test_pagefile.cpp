#include "core/codepage.h"
#include "core/errors.h"
#include "core/pagefile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// A byte-at-a-time statement of the rule, to check the fast one against.
std::string referenceNormalize(std::string_view in)
{
    std::string out;
    for (std::size_t i = 0; i < in.size(); ++i) {
        if (in[i] == '\r') {
            out += "\r\n";
            if (i + 1 < in.size() && in[i + 1] == '\n')
                ++i;
        } else if (in[i] == '\n') {
            out += "\r\n";
        } else {
            out += in[i];
        }
    }
    return out;
}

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

// ---- Line breaks ------------------------------------------------------------------

TEST(LineBreaks, Normalisation)
{
    struct Case {
        std::string in;
        std::string out;
    };
    const Case cases[] = {
        {"", ""},
        {"abc", "abc"},
        {"a\r\nb", "a\r\nb"},
        {"a\rb", "a\r\nb"},
        {"a\nb", "a\r\nb"},
        {"a\n\rb", "a\r\n\r\nb"}, // LF CR is two breaks
        {"a\r\r\nb", "a\r\n\r\nb"},
        {"a\r\n\nb", "a\r\n\r\nb"},
        {"\n\n", "\r\n\r\n"},
        {"\r\r", "\r\n\r\n"},
        {"\n", "\r\n"},
        {"\r", "\r\n"},
        {"a\n", "a\r\n"},  // trailing
        {"a\r", "a\r\n"},
        {"a\r\n", "a\r\n"},
        {"\nlead", "\r\nlead"},
        {"a\r\nb\nc\rd\n\re\r\n", "a\r\nb\r\nc\r\nd\r\n\r\ne\r\n"}, // mixed
        {"\0\x80\xff\n\0"s, "\0\x80\xff\r\n\0"s},                 // other bytes kept
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.in));
        EXPECT_EQ(normalizeLineBreaks(c.in), c.out);
    }
}

TEST(LineBreaks, AgreesWithTheByteRuleOnRandomText)
{
    std::mt19937 random(12345);
    const char alphabet[] = {'a', '\r', '\n', 'b'};
    for (int round = 0; round < 3000; ++round) {
        std::string in(random() % 24, ' ');
        for (char& c : in)
            c = alphabet[random() % 4];
        ASSERT_EQ(normalizeLineBreaks(in), referenceNormalize(in)) << ::testing::PrintToString(in);
    }
}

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
    EXPECT_EQ(readPageFile(path("a.html")), "<html>\r\n<head>\r\n</head>\r\n\xE9\x80\0end"s);
    rawWrite(path("empty.html"), "");
    EXPECT_EQ(readPageFile(path("empty.html")), "");
}

TEST_F(PageFiles, ReadFailures)
{
    const std::string missing = path("missing.html");
    EXPECT_EQ(errorOf([&] { readPageFile(missing); }), "Cannot open file " + missing);
    EXPECT_EQ(errorOf([&] { readPageFile(dir.string()); }), "Cannot open file " + dir.string());
    EXPECT_EQ(errorOf([&] { readPageFile(""); }), "Cannot open file ");
    if (::geteuid() != 0) { // root reads anything
        rawWrite(path("secret.html"), "x");
        fs::permissions(path("secret.html"), fs::perms::none);
        EXPECT_EQ(errorOf([&] { readPageFile(path("secret.html")); }), "Cannot open file " + path("secret.html"));
    }
}

TEST_F(PageFiles, LongFileReadsWhole)
{
    std::string text;
    while (text.size() < 200000)
        text += "<p>line " + std::to_string(text.size()) + "</p>\r\n";
    rawWrite(path("long.html"), text);
    EXPECT_EQ(readPageFile(path("long.html")), text);
}

TEST(PageFilesSpecial, FilesWithoutASize)
{
    EXPECT_EQ(readPageFile("/dev/null"), "");
    // /proc files report size 0 but have text.
    const std::string status = readPageFile("/proc/self/status");
    EXPECT_NE(status.find("Name:"), std::string::npos);
    EXPECT_NE(status.find("\r\n"), std::string::npos);
}

// ---- Writing ----------------------------------------------------------------------

TEST_F(PageFiles, WriteRoundTrip)
{
    const std::string name = path("page.html");
    writePageFile(name, "<html>\r\n<head>\r\n");
    EXPECT_EQ(rawRead(name), "<html>\r\n<head>\r\n"); // no BOM, nothing added
    writePageFile(name, "a\nb\rc");
    EXPECT_EQ(rawRead(name), "a\r\nb\r\nc");
    EXPECT_EQ(readPageFile(name), "a\r\nb\r\nc");
    writePageFile(name, "");
    EXPECT_EQ(rawRead(name), "");
    EXPECT_EQ(entries(), std::vector<std::string>{"page.html"}); // no temporary left
}

TEST_F(PageFiles, AllByteValuesSurviveSaveAndOpen)
{
    std::string bytes;
    for (int b = 0; b < 256; ++b)
        bytes += static_cast<char>(b);
    const std::string text = normalizeLineBreaks(bytes); // 0x0A and 0x0D become CR LF
    writePageFile(path("bytes.html"), text);
    EXPECT_EQ(rawRead(path("bytes.html")), text);
    EXPECT_EQ(readPageFile(path("bytes.html")), text);
    // And through the Unicode side, as the editing area holds it.
    EXPECT_EQ(encodeText(decodeText(readPageFile(path("bytes.html")))), text);
}

TEST_F(PageFiles, ModesOfNewAndReplacedFiles)
{
    const mode_t old = ::umask(027);
    writePageFile(path("new.html"), "x");
    ::umask(old);
    EXPECT_EQ(fs::status(path("new.html")).permissions(), fs::perms(0640));

    rawWrite(path("kept.html"), "old");
    fs::permissions(path("kept.html"), fs::perms(0604));
    writePageFile(path("kept.html"), "new");
    EXPECT_EQ(rawRead(path("kept.html")), "new");
    EXPECT_EQ(fs::status(path("kept.html")).permissions(), fs::perms(0604));
}

TEST_F(PageFiles, SymlinkTargetIsWritten)
{
    rawWrite(path("real.html"), "old");
    fs::create_symlink("real.html", path("link.html"));
    writePageFile(path("link.html"), "new");
    EXPECT_TRUE(fs::is_symlink(path("link.html")));
    EXPECT_EQ(rawRead(path("real.html")), "new");

    fs::create_directory(dir / "sub");
    fs::create_symlink("sub/later.html", path("dangling.html"));
    writePageFile(path("dangling.html"), "made");
    EXPECT_TRUE(fs::is_symlink(path("dangling.html")));
    EXPECT_EQ(rawRead(dir / "sub" / "later.html"), "made");
}

TEST_F(PageFiles, CannotCreate)
{
    const std::string inMissingFolder = path("nope/page.html");
    EXPECT_EQ(errorOf([&] { writePageFile(inMissingFolder, "x"); }), "Cannot create file " + inMissingFolder);
    EXPECT_EQ(errorOf([&] { writePageFile(dir.string(), "x"); }), "Cannot create file " + dir.string());
    EXPECT_EQ(errorOf([&] { writePageFile("", "x"); }), "Cannot create file ");
    EXPECT_TRUE(entries().empty());
}

TEST_F(PageFiles, ReadOnlyTargetIsNotReplaced)
{
    if (::geteuid() == 0)
        GTEST_SKIP() << "root may write any file";
    rawWrite(path("ro.html"), "old");
    fs::permissions(path("ro.html"), fs::perms(0444));
    EXPECT_EQ(errorOf([&] { writePageFile(path("ro.html"), "new"); }), "Cannot create file " + path("ro.html"));
    EXPECT_EQ(rawRead(path("ro.html")), "old");

    fs::create_directory(dir / "locked");
    rawWrite(dir / "locked" / "p.html", "old");
    fs::permissions(dir / "locked", fs::perms(0555));
    const std::string inLocked = (dir / "locked" / "p.html").string();
    EXPECT_EQ(errorOf([&] { writePageFile(inLocked, "new"); }), "Cannot create file " + inLocked);
    EXPECT_EQ(rawRead(inLocked), "old");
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
    const std::string error = errorOf([&] { writePageFile(name, std::string(100000, 'x')); });
    ::setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);

    EXPECT_EQ(error, "Cannot write file " + name);
    EXPECT_EQ(rawRead(name), "old page\r\n");
    EXPECT_EQ(entries(), std::vector<std::string>{"page.html"}); // temporary removed
}

TEST_F(PageFiles, DeviceIsWrittenInPlace)
{
    if (!fs::exists("/dev/full"))
        GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(errorOf([] { writePageFile("/dev/full", "x"); }), "Cannot write file /dev/full");
    EXPECT_TRUE(fs::is_character_file("/dev/full")); // not renamed over

    // Through a link, too: the device is the target.
    fs::create_symlink("/dev/full", path("full.html"));
    EXPECT_EQ(errorOf([&] { writePageFile(path("full.html"), "x"); }), "Cannot write file " + path("full.html"));
    EXPECT_TRUE(fs::is_symlink(path("full.html")));

    writePageFile("/dev/null", "fine");
    EXPECT_TRUE(fs::is_character_file("/dev/null"));
}
