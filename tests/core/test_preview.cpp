/*
 * Checks that a page can be written to a private file on disk and given a base address for its
 * relative links. The fixture gives each file test its own scratch folder and a umask of 0, and
 * folder() builds candidate base folders there with exact modes. PrivateFile takes a list of
 * bases, and write() returns a path two levels below the one chosen, so the tests take
 * parent_path() twice to see which base won. The remaining tests need no disk: they compare the
 * results of fileUrl and withBaseLine byte for byte.
 */
#include "core/errors.h"
#include "core/preview.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

using namespace quorvel;
namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

std::string readAll(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    // Inserting an empty file's buffer sets failbit on the string stream, yet str() still returns
    // "". A file that can't be opened reads as "" too, so an empty result alone doesn't prove the
    // file exists.
    bytes << in.rdbuf();
    return bytes.str();
}

// lstat reports on a link itself rather than its target, so S_ISREG on this result fails if a
// symlink stands at the path.
mode_t modeOf(const fs::path& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return st.st_mode;
}

class PrivateFileTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        std::string name = (fs::temp_directory_path() / "quorvel-test-XXXXXX").string();
        // mkdtemp replaces the X's inside the buffer, so scratch may take the name only after this
        // call.
        ASSERT_NE(::mkdtemp(name.data()), nullptr);
        scratch = name;
        oldUmask = ::umask(0); // the file and folder must be private whatever the umask
    }
    void TearDown() override
    {
        ::umask(oldUmask);
        fs::remove_all(scratch);
    }

    fs::path folder(const std::string& name, fs::perms perms = fs::perms::owner_all)
    {
        fs::create_directory(scratch / name);
        // Setting the mode in a separate step gives exactly perms, group and world bits included,
        // which creation alone would leave to the umask.
        fs::permissions(scratch / name, perms);
        return scratch / name;
    }

    fs::path scratch;
    // The umask belongs to the whole process, so it is kept here for TearDown to put back before
    // other tests run.
    mode_t oldUmask = 0;
};

TEST_F(PrivateFileTest, WritesPrivatelyRewritesInPlaceAndRemovesEverything)
{
    const fs::path base = folder("base");
    fs::path path;
    {
        PrivateFile file({base.string()}, "page.html");
        path = file.write("<p>first</p>");
        EXPECT_EQ(path.parent_path().parent_path(), base);
        // The mask 07777 drops the file type but keeps the setuid, setgid and sticky bits, so a
        // stray one of those fails the comparison too.
        EXPECT_EQ(modeOf(path.parent_path()) & 07777, 0700u);
        EXPECT_TRUE(S_ISREG(modeOf(path)));
        EXPECT_EQ(modeOf(path) & 07777, 0600u);
        EXPECT_EQ(readAll(path), "<p>first</p>");

        EXPECT_EQ(file.write("<p>second, longer</p>"), path.string());
        EXPECT_EQ(readAll(path), "<p>second, longer</p>");
        // Empty text must leave an empty file at the same path, with no tail of the longer text
        // before it.
        EXPECT_EQ(file.write(""), path.string());
        EXPECT_EQ(readAll(path), "");
        // One entry means that rewriting left no helper file beside the page.
        EXPECT_EQ(std::distance(fs::directory_iterator(path.parent_path()), fs::directory_iterator()), 1);

        file.remove();
        EXPECT_FALSE(fs::exists(path.parent_path()));
        path = file.write("again");
        EXPECT_EQ(readAll(path), "again");
    }
    EXPECT_FALSE(fs::exists(path.parent_path())); // the destructor removes it
    EXPECT_TRUE(fs::is_empty(base));
}

TEST_F(PrivateFileTest, LinksAndFilesPlantedInItsPlaceAreReplacedNotFollowed)
{
    const fs::path outside = scratch / "someone else's.html";
    std::ofstream(outside) << "keep me";
    PrivateFile file({folder("base").string()}, "page.html");
    const fs::path path = file.write("first");

    fs::remove(path);
    fs::create_symlink(outside, path);
    // A second link waits under this sibling name. Writing through either link would overwrite
    // "keep me" in the outside file.
    fs::create_symlink(outside, path.parent_path() / ".page.html.new");
    EXPECT_EQ(file.write("second"), path.string());
    EXPECT_EQ(readAll(outside), "keep me");
    EXPECT_TRUE(S_ISREG(modeOf(path)));
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
    EXPECT_EQ(readAll(path), "second");

    fs::remove(path);
    std::ofstream(path) << "planted";
    // The planted file gets mode 0777, so the 0600 expected below shows that write() doesn't keep
    // the mode of what it finds.
    fs::permissions(path, fs::perms::all);
    file.write("third");
    EXPECT_EQ(modeOf(path) & 07777, 0600u);
    EXPECT_EQ(readAll(path), "third");
}

TEST_F(PrivateFileTest, PlacesOthersCouldChangeArePassedOver)
{
    struct Case {
        const char* what;
        std::string base;
    };
    const std::vector<Case> cases = {
        {"missing", (scratch / "missing").string()},
        {"relative", "relative"},
        {"a file",
         [&] {
             // The lambda is called while the table is built, so the plain file exists before the
             // loop starts. The temporary stream closes at the end of its statement.
             std::ofstream(scratch / "file") << "x";
             return (scratch / "file").string();
         }()},
        {"writable by all, not sticky", folder("open", fs::perms::all).string()},
        {"writable by the group", folder("group", fs::perms::owner_all | fs::perms::group_all).string()},
    };
    const fs::path good = folder("good");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each unfit base is tried twice: ahead of a good one, which must then be used, and alone,
        // where write() must throw CommandError. Construction sits outside EXPECT_THROW, so it has
        // to succeed even with no usable base.
        PrivateFile file({c.base, good.string()}, "page.html");
        EXPECT_EQ(fs::path(file.write("x")).parent_path().parent_path(), good);

        PrivateFile nowhere({c.base}, "page.html");
        EXPECT_THROW(nowhere.write("x"), CommandError);
    }

    // A shared folder with the sticky bit (as /tmp is) is fine.
    const fs::path sticky = folder("sticky", fs::perms::all | fs::perms::sticky_bit);
    PrivateFile file({sticky.string()}, "page.html");
    EXPECT_EQ(fs::path(file.write("x")).parent_path().parent_path(), sticky);
}

TEST_F(PrivateFileTest, AFolderOwnedByAnotherUserIsPassedOver)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "only root can give a folder away";
    // The folder has mode 0700 and root could write in it regardless, so its owner is the only
    // ground for passing it over.
    const fs::path theirs = folder("theirs");
    ASSERT_EQ(::chown(theirs.c_str(), 4321, 4321), 0);
    PrivateFile file({theirs.string(), folder("good").string()}, "page.html");
    EXPECT_EQ(fs::path(file.write("x")).parent_path().parent_path(), scratch / "good");
    EXPECT_TRUE(fs::is_empty(theirs));
}

TEST(Preview, FileUrlsEncodeEverythingButPlainPathCharacters)
{
    EXPECT_EQ(fileUrl("/"), "file:///");
    EXPECT_EQ(fileUrl("/home/ana/site/"), "file:///home/ana/site/");
    EXPECT_EQ(fileUrl("/a b/\"q\"<&>#?%'/"), "file:///a%20b/%22q%22%3C%26%3E%23%3F%25%27/");
    // Encoding goes byte by byte with upper-case hex digits: the two UTF-8 bytes C3 A1 become
    // %C3%A1, while ~, _, - and . stay as they are.
    EXPECT_EQ(fileUrl("/str\xc3\xa1nka/x~y_z-1.2/"), "file:///str%C3%A1nka/x~y_z-1.2/");
}

TEST(Preview, TheBaseLineComesFirstInThePagesOwnEncoding)
{
    struct Case {
        const char* what;
        std::string folder;
        std::string page;
        std::string expected;
    };
    const std::string line = "<base href=\"file:///home/ana/my%20site/\">\r\n";
    // A byte-order mark must stay in front of the inserted line, and in UTF-16 each character of
    // that line takes two bytes: "<" is 3C 00 in little-endian and 00 3C in big-endian. The s
    // suffix on those literals keeps their zero bytes, at which a plain C string would end.
    const std::vector<Case> cases = {
        {"8-bit page", "/home/ana/my site", "<p>\xe9</p>\r\n", line + "<p>\xe9</p>\r\n"},
        {"folder given with its slash", "/home/ana/my site/", "x", line + "x"},
        {"empty page", "/home/ana/my site", "", line},
        {"the root folder", "/", "x", "<base href=\"file:///\">\r\nx"},
        {"UTF-8 with a byte-order mark", "/home/ana/my site", "\xEF\xBB\xBFx", "\xEF\xBB\xBF" + line + "x"},
        {"UTF-16 little-endian", "/s", "\xFF\xFEx\0"s,
         "\xFF\xFE<\0b\0a\0s\0e\0 \0h\0r\0e\0f\0=\0\"\0f\0i\0l\0e\0:\0/\0/\0/\0s\0/\0\"\0>\0\r\0\n\0x\0"s},
        {"UTF-16 big-endian", "/s", "\xFE\xFF\0x"s,
         "\xFE\xFF\0<\0b\0a\0s\0e\0 \0h\0r\0e\0f\0=\0\"\0f\0i\0l\0e\0:\0/\0/\0/\0s\0/\0\"\0>\0\r\0\n\0x"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(withBaseLine(c.folder, c.page), c.expected);
    }
}

} // namespace
