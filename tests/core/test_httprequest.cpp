/*
 * Pins down how RequestReader turns bytes into an HttpRequest or a refusal, and how the free
 * functions judge targets, hosts, origins, keys and queries. Most reader tests go through
 * readEveryWay, which sends the same bytes through readIn whole and in pieces and demands an equal
 * Read, so a result cannot hang on where a socket happened to split the data. The tables then
 * compare that Read's state, refusal, header and count of bytes taken with what is expected. One
 * test drives a reader by hand, because it needs reset between two requests in one buffer.
 */
#include "core/httprequest.h"
#include "testsupport/requestpieces.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace quorvel;
using namespace std::string_literals;

namespace {

using quorvel::testing::Read;

// Feeds bytes in pieces ending at cuts (ascending), as a socket would hand them over.
Read readIn(std::string_view bytes, const std::vector<std::size_t>& cuts)
{
    // The callback gets the reader together with how many bytes it took and how many it was
    // offered, so the limits below are checked along the way and not just on the final result.
    const Read read = quorvel::testing::readInPieces(
        bytes, cuts, [](const RequestReader& reader, std::size_t took, std::size_t offered) {
            // The memory bound holds in whatever state the reader is. It is what keeps a Cookie
            // line of a megabyte from being stored.
            EXPECT_LE(reader.held(), RequestReader::kMostHeld);
            // Once the request is whole or refused, the reader may take fewer bytes than offered:
            // the rest belongs to the next request or is of no use. So equality is asked for only
            // in this state.
            if (reader.state() == RequestReader::State::Reading) {
                EXPECT_EQ(took, offered); // while reading, every byte offered is taken
            }
        });
    EXPECT_EQ(read.takenAfterEnd, 0u); // nothing once the request is whole or refused
    return read;
}

// Reads bytes whole, a byte at a time, and (short ones) cut in two at every byte: the same each way.
Read readEveryWay(std::string_view bytes)
{
    // The reading without cuts is the yardstick for the split ones.
    const Read whole = readIn(bytes, {});
    std::vector<std::size_t> everyByte;
    // Cuts run from 1 to size - 1, so no piece is empty. For the two bytes CR LF the only cut is
    // 1.
    for (std::size_t i = 1; i < bytes.size(); ++i)
        everyByte.push_back(i);
    EXPECT_TRUE(readIn(bytes, everyByte) == whole) << "a byte at a time";
    // Cutting at every byte reads the text once per byte, so the cost grows with the square of its
    // length. Just under 2000 bytes means about 2000 readings; a megabyte would mean a million
    // readings of a megabyte each.
    if (bytes.size() < 2000) {
        for (std::size_t cut = 1; cut < bytes.size(); ++cut)
            EXPECT_TRUE(readIn(bytes, {cut}) == whole) << "cut at " << cut;
    }
    // One result stands for all the ways of reading. A mismatch above is recorded with EXPECT, so
    // the caller still gets this value and goes on with its own checks.
    return whole;
}

constexpr auto kWhole = RequestReader::State::Whole;
constexpr auto kRefused = RequestReader::State::Refused;
constexpr auto kReading = RequestReader::State::Reading;

TEST(RequestReader, ReadsTheFieldsTheServerUses)
{
    // The expected request is compared as a whole, so a field set by mistake fails a case just as
    // a missing one does.
    struct Case {
        const char* name;
        std::string bytes;
        HttpRequest expected;
    };
    // HTTP/1.1 keeps a connection open unless told otherwise and HTTP/1.0 closes it, so keepAlive
    // starts out equal to http11. Fields not set here keep the defaults of HttpRequest.
    const auto request = [](const char* method, const char* target, bool http11) {
        HttpRequest r;
        r.method = method;
        r.target = target;
        r.http11 = http11;
        r.keepAlive = http11;
        return r;
    };
    auto plain = request("GET", "/k/1/a.html?x=1", true);
    plain.host = "127.0.0.1:8123";
    plain.hasHost = true;
    auto old = request("HEAD", "/", false);
    auto closing = request("GET", "/", true);
    // The header for this case lists both Keep-Alive and CLOSE: close wins wherever it stands in
    // the list.
    closing.keepAlive = false;
    auto socket = request("GET", "/k/_live/socket", true);
    // The bytes for this case carry an Upgrade line and no Connection line, so upgrade follows
    // from Upgrade alone.
    socket.upgrade = true;
    socket.origin = "http://127.0.0.1:8123";
    socket.fetchSite = "same-origin";
    socket.fetchMode = "websocket";
    socket.fetchUser = "?1";
    auto posted = request("POST", "/", true);
    posted.hasBody = true;
    // hasBody is left at its default here: a Content-Length of 0 announces a body of no bytes, and
    // that counts as none. The 5 in the case before sets it.
    auto empty = request("POST", "/", true);
    auto chunked = request("PUT", "/", true);
    chunked.hasBody = true;
    // GET, two spaces and the version: nothing stands between the two separators, so the target is
    // empty but the line still has its three parts. Two spaces before a slash make a fourth part,
    // which the next test expects to be refused.
    auto noTarget = request("GET", "", true); // refused later, by its path
    const Case cases[] = {
        {"plain", "GET /k/1/a.html?x=1 HTTP/1.1\r\nHost: 127.0.0.1:8123\r\n\r\n", plain},
        {"HTTP/1.0 ends the connection", "HEAD / HTTP/1.0\r\n\r\n", old},
        {"Connection: close, in any case", "GET / HTTP/1.1\r\nconnection: Keep-Alive, CLOSE\r\n\r\n", closing},
        {"names in any case, values trimmed",
         "GET /k/_live/socket HTTP/1.1\r\nUPGRADE: WebSocket\r\norigin: \t http://127.0.0.1:8123 \r\n"
         "Sec-Fetch-Site: same-origin\r\nsec-fetch-mode:websocket\r\nSec-Fetch-User: ?1\r\n\r\n",
         socket},
        {"a body", "POST / HTTP/1.1\r\nContent-Length: 5\r\n\r\n", posted},
        {"an empty body", "POST / HTTP/1.1\r\nContent-Length: 0\r\n\r\n", empty},
        {"a chunked body", "PUT / HTTP/1.1\r\nTransfer-Encoding: chunked\r\n\r\n", chunked},
        {"an empty target", "GET  HTTP/1.1\r\n\r\n", noTarget},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readEveryWay(c.bytes);
        // ASSERT leaves the test at once, since the fields of a request that was not read to its
        // end are not worth comparing.
        ASSERT_EQ(read.state, kWhole);
        EXPECT_TRUE(read.request == c.expected);
        // The closing blank line counts as taken, though it is not kept in the header below.
        EXPECT_EQ(read.taken, c.bytes.size());
        // The kept header ends after its last line, without the blank one, so adding CR LF must
        // give back the input. This equality holds because no case here has a Cookie line, which
        // would be left out.
        EXPECT_EQ(read.header + "\r\n", c.bytes);
    }
}

TEST(RequestReader, RefusesWhatIsNotStrictHttp)
{
    // These are plain C strings, so a case ends at its first NUL; a NUL byte inside a header would
    // need std::string and a length.
    const char* const cases[] = {
        "\r\n",                                         // no request line
        "get / HTTP/1.1\r\n\r\n",                       // a method in capitals only
        "GET / HTTP/2\r\n\r\n",                         // HTTP/1.x only
        "GET  / HTTP/1.1\r\n\r\n",                      // one space apart
        "GET /a b HTTP/1.1\r\n\r\n",                    //
        "GET /\x7F HTTP/1.1\r\n\r\n",                   // printable targets
        "GET / HTTP/1.1\nHost: a\r\n\r\n",              // CR LF line ends
        "GET / HTTP/1.1\r\nHost: a\r\nHost: b\r\n\r\n", // one Host
        "GET / HTTP/1.1\r\nX-A: 1\r\n folded\r\n\r\n",  // no folded lines
        "GET / HTTP/1.1\r\nHost : a\r\n\r\n",           // no space before the colon
        "GET / HTTP/1.1\r\n: a\r\n\r\n",                // a name
        "GET / HTTP/1.1\r\nno colon\r\n\r\n",           //
        "GET / HTTP/1.1\r\nX-A: a\x01z\r\n\r\n",        // no control characters
        "GET / HTTP/1.1\r\nX-A: a\rz\r\n\r\n",          //
        "GET / HTTP/1.1\r\nX-A: a\x7F\r\n\r\n",         //
    };
    for (const char* bytes : cases) {
        SCOPED_TRACE(bytes);
        const Read read = readEveryWay(bytes);
        EXPECT_EQ(read.state, kRefused);
        // 400 is for a malformed header; one that is merely too long gets 431 in the tests below.
        EXPECT_EQ(read.refusal, 400);
        EXPECT_EQ(read.taken, std::string_view(bytes).size()); // judged once the header is whole
    }
}

TEST(RequestReader, PassesOverCookieLinesOfAnySize)
{
    // 35 bytes that must survive in the kept header, whatever Cookie lines follow.
    const std::string start = "GET / HTTP/1.1\r\nHost: localhost:1\r\n";
    // More than a million bytes of value. At this size readEveryWay skips the cuts at every byte
    // and reads it whole and a byte at a time.
    const std::string cookie = "Cookie: " + std::string(1 << 20, 'c') + "\r\n";
    struct Case {
        const char* name;
        std::string bytes;
        std::string header; // as read again by a WebSocket handshake
    };
    // The 11 is 7 for the name, colon and space, 2 for this line's CR LF and 2 for the blank line.
    // So start and this line come to the limit less 2, and the blank line fills it exactly,
    // leaving no room for any Cookie byte to be counted.
    const std::string nearlyFull = "X-Pad: " + std::string(kMaxRequestHeaderBytes - start.size() - 11, 'p') + "\r\n";
    const Case cases[] = {
        {"a megabyte", start + cookie + "X-A: 1\r\n\r\n", start + "X-A: 1\r\n"},
        {"several, in any case", start + "cookie: a=1\r\n" + "COOKIE:b\r\n" + cookie + "\r\n", start},
        // Next to a header that all but fills the limit; the line is told from a Cookie line by its start alone.
        {"after a header at the limit", start + nearlyFull + cookie + "\r\n", start + nearlyFull},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readEveryWay(c.bytes);
        ASSERT_EQ(read.state, kWhole);
        EXPECT_EQ(read.header, c.header);
        EXPECT_EQ(read.request.host, "localhost:1");
    }
    // Only a header line is a Cookie line: a request line that says "cookie:" is read, and refused.
    EXPECT_EQ(readEveryWay("Cookie: x\r\nGET / HTTP/1.1\r\n\r\n").refusal, 400);
    // A name that only begins like it is no Cookie line, and counts.
    const Read lookalike = readEveryWay(start + "Cookies: " + std::string(kMaxRequestHeaderBytes, 'c') + "\r\n\r\n");
    // The value alone is as long as the whole limit, so counting the line must push the header
    // over it.
    EXPECT_EQ(lookalike.refusal, 431);
}

TEST(RequestReader, RefusesAHeaderOverTheLimitAndTakesNothingPast)
{
    const std::string line = "GET / HTTP/1.1\r\n";
    const auto withPad = [&](std::size_t total) { // a header of total bytes, the blank line included
        // The 11 is 7 for the name, colon and space and 4 for the two CR LF pairs. For a total of
        // 100 with the 16-byte request line, the padding is 73: 16 + 7 + 73 + 4 = 100.
        return line + "X-Pad: " + std::string(total - line.size() - 11, 'p') + "\r\n\r\n";
    };
    struct Case {
        const char* name;
        std::string bytes;
        RequestReader::State state;
        std::size_t taken;
    };
    // The reader learns that a header is too long from the first byte past the limit, so a refused
    // case takes limit + 1 and leaves the rest. The bare line feeds would be refused with 400 if
    // judged as a header, but the limit is met first, hence 431.
    const Case cases[] = {
        {"at the limit", withPad(kMaxRequestHeaderBytes), kWhole, kMaxRequestHeaderBytes},
        {"a byte over", withPad(kMaxRequestHeaderBytes + 1), kRefused, kMaxRequestHeaderBytes + 1},
        {"one endless line", "GET /" + std::string(100'000, 'a'), kRefused, kMaxRequestHeaderBytes + 1},
        {"endless lines", line + std::string(100'000, '\n'), kRefused, kMaxRequestHeaderBytes + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Read read = readEveryWay(c.bytes);
        EXPECT_EQ(read.state, c.state);
        EXPECT_EQ(read.taken, c.taken);
        // A request not refused keeps refusal at 0.
        EXPECT_EQ(read.refusal, c.state == kRefused ? 431 : 0);
    }
    // A header cut short is still being read.
    EXPECT_EQ(readEveryWay("GET / HTTP/1.1\r\nHost: a\r\n").state, kReading);
}

TEST(RequestReader, LeavesTheNextRequestWhereItWas)
{
    // The Cookie line is dropped from the header but its bytes still count as taken; otherwise the
    // caller would offer part of them again as the next request.
    const std::string first = "GET /a HTTP/1.1\r\nCookie: x\r\n\r\n";
    const std::string second = "GET /b HTTP/1.1\r\n\r\n";
    const std::string both = first + second;
    RequestReader reader;
    EXPECT_FALSE(reader.started());
    // Both requests, 30 and 19 bytes, are offered at once. The count returned, 30, is the only
    // thing that tells the caller where the second one begins.
    EXPECT_EQ(reader.feed(both), first.size());
    ASSERT_EQ(reader.state(), kWhole);
    EXPECT_EQ(reader.request().target, "/a");
    // A whole reader takes nothing more until it is reset.
    reader.reset();
    EXPECT_FALSE(reader.started());
    // The caller offers the untaken bytes again, from offset 30. The three given here are the
    // method alone, so the reader must carry them over to the next feed.
    EXPECT_EQ(reader.feed(std::string_view(both).substr(first.size(), 3)), 3u);
    EXPECT_TRUE(reader.started());
    // The remaining 16 bytes complete the request begun by those three.
    EXPECT_EQ(reader.feed(std::string_view(both).substr(first.size() + 3)), second.size() - 3);
    ASSERT_EQ(reader.state(), kWhole);
    EXPECT_EQ(reader.request().target, "/b");
}

struct PathCase {
    const char* target;
    // No value means the target is refused. That differs from an empty list, which a lone slash
    // gives: a good path with no components.
    std::optional<std::vector<std::string>> components;
};

// It adds no state of its own; it only ties the parameter type to the suite.
class RequestPaths : public ::testing::TestWithParam<PathCase> {};

TEST_P(RequestPaths, DecodedOnceAndCheckedByComponent)
{
    // The target is printed because gtest would otherwise name a failing case by its number alone.
    EXPECT_EQ(requestPath(GetParam().target), GetParam().components) << GetParam().target;
}

using Parts = std::vector<std::string>;
// The query is cut off and percent codes become raw bytes, so %E9 gives the single byte E9 with no
// conversion. Dot components are judged after decoding, so %2e%2e is refused like two plain dots,
// and an encoded slash is refused instead of making another component. Empty components are
// refused too, a trailing slash included.
INSTANTIATE_TEST_SUITE_P(Targets, RequestPaths,
                         ::testing::Values(PathCase{"/", Parts{}}, PathCase{"/1/page.html", Parts{"1", "page.html"}},
                                           PathCase{"/1/img/a%20b.png?v=3", Parts{"1", "img", "a b.png"}},
                                           PathCase{"/1/caf%E9.html", Parts{"1", "caf\xE9.html"}},
                                           PathCase{"/1/%2541", Parts{"1", "%41"}}, // once, not twice
                                           PathCase{"/1/../etc/passwd", std::nullopt},
                                           PathCase{"/1/%2e%2e/etc", std::nullopt}, PathCase{"/1/./a", std::nullopt},
                                           PathCase{"/1/a%2Fb", std::nullopt}, PathCase{"/1/a%2fb", std::nullopt},
                                           PathCase{"/1/a%00", std::nullopt}, PathCase{"//etc/passwd", std::nullopt},
                                           PathCase{"/1//a", std::nullopt}, PathCase{"/1/folder/", std::nullopt},
                                           PathCase{"/1/.draft.html",
                                                    Parts{"1", ".draft.html"}}, // hidden: the server's call
                                           PathCase{"/1/%2Egit", Parts{"1", ".git"}}, PathCase{"/1/%2e", std::nullopt},
                                           PathCase{"/1/%2E%2e", std::nullopt}, PathCase{"/1/%zz", std::nullopt},
                                           PathCase{"/1/a%2", std::nullopt}, PathCase{"http://evil/1/a", std::nullopt},
                                           PathCase{"*", std::nullopt}, PathCase{"", std::nullopt}));

TEST(RequestRules, HostMustBeOurLoopbackAndPort)
{
    // Letters in the name may be in any case, but the port must be there and match.
    for (const char* host : {"127.0.0.1:8123", "localhost:8123", "LocalHost:8123", "[::1]:8123"})
        EXPECT_TRUE(isOwnHost(host, 8123)) << host;
    // The comparison is exact in everything but case: another loopback address, a dot after the
    // name, a space at the end or a letter in front are all refused.
    for (const char* host : {"127.0.0.1:8124", "127.0.0.1", "localhost", "evil.example:8123", "127.0.0.2:8123",
                             "localhost.:8123", "[::1]", "", "0.0.0.0:8123", "127.0.0.1:8123 ", "x127.0.0.1:8123"})
        EXPECT_FALSE(isOwnHost(host, 8123)) << host;
    EXPECT_TRUE(isOwnOrigin("http://127.0.0.1:8123", 8123));
    EXPECT_TRUE(isOwnOrigin("http://localhost:8123", 8123));
    // An Origin is scheme, host and port without a path, so a slash at the end already makes it
    // foreign. Browsers send the word null for an origin they do not disclose.
    for (const char* origin : {"https://127.0.0.1:8123", "http://evil.example", "null", "http://127.0.0.1:8123/"})
        EXPECT_FALSE(isOwnOrigin(origin, 8123)) << origin;
}

TEST(RequestRules, HiddenComponents)
{
    // A dot at the start of any component is enough, at whatever depth; two dots begin with one,
    // so they count as well.
    for (const char* path : {".env", "a/.git/config", "a/b/.hidden", ".."})
        EXPECT_TRUE(hasHiddenComponent(path)) << path;
    for (const char* path : {"a/b.html", "a./b", "a/b..c", "", "envlink"})
        EXPECT_FALSE(hasHiddenComponent(path)) << path;
}

TEST(RequestRules, KeysAndQueries)
{
    // Only a target whose first component is the whole key, followed by more path, reaches anything.
    const struct {
        const char* target;
        // What follows the key keeps its leading slash and its query, ready to be used as a target
        // of its own.
        std::optional<std::string_view> rest;
    } keyed[] = {
        {"/k3y/1/page.html", "/1/page.html"},
        {"/k3y/_live/socket?x=1", "/_live/socket?x=1"},
        {"/k3y/", "/"},
        {"/k3y", std::nullopt},
        {"/k3y?code=1", std::nullopt},
        {"/k3yy/1/page.html", std::nullopt},
        {"/k3/y/1/page.html", std::nullopt},
        {"/K3Y/1/page.html", std::nullopt},
        {"/1/page.html", std::nullopt},
        {"//k3y/1/page.html", std::nullopt},
        {"k3y/1/page.html", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : keyed)
        EXPECT_EQ(afterKey(c.target, "k3y"), c.rest) << c.target;
    EXPECT_EQ(afterKey("//1/page.html", ""), std::nullopt);
    EXPECT_EQ(queryValue("v=1&code=abc", "code"), "abc");
    // A name has to match from its first letter: code at the end of xcode is another name.
    EXPECT_EQ(queryValue("xcode=abc", "code"), std::nullopt);
    EXPECT_EQ(requestQuery("/1/a?code=x"), "code=x");
    EXPECT_EQ(requestQuery("/1/a"), "");
    EXPECT_TRUE(sameSecret("abc", "abc"));
    EXPECT_FALSE(sameSecret("abc", "abd"));
    // A prefix of the secret does not match it.
    EXPECT_FALSE(sameSecret("abc", "ab"));
    // A slash is encoded too, so a file name stays one component. Bytes beyond ASCII are written
    // one by one in capital hex, while the tilde and the dot stay as they are.
    EXPECT_EQ(encodePathComponent("a b/\xE9~x.html"), "a%20b%2F%E9~x.html");
}

TEST(RequestRules, TheClickedPlace)
{
    struct Case {
        const char* query;
        std::optional<ElementPath> element; // nothing: refused
        std::optional<std::size_t> text;
        // Like text, looked at only when a place comes back; in the refused cases the value is a
        // filler.
        std::size_t offset;
    };
    // A bad path refuses the whole query, but a bad text or offset does not. With text=x the text
    // is dropped and its offset of 3 goes back to 0; with offset=-3 the text stays and the offset
    // becomes 0. Pairs that are not about the place, such as revision, are passed over.
    const Case cases[] = {
        {"path=1.0&revision=3", ElementPath{1, 0}, std::nullopt, 0},
        {"path=1.0.2&text=1&offset=17", ElementPath{1, 0, 2}, 1, 17},
        {"path=&text=0", ElementPath{}, 0, 0}, // <html> itself, at its text's start
        {"path=1&text=x&offset=3", ElementPath{1}, std::nullopt, 0},
        {"path=1&text=0&offset=-3", ElementPath{1}, 0, 0},
        {"path=1..0", std::nullopt, std::nullopt, 0},
        {"path=1.a", std::nullopt, std::nullopt, 0},
        {"text=0&offset=3", std::nullopt, std::nullopt, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.query);
        const auto place = clickedPlace(c.query);
        ASSERT_EQ(place.has_value(), c.element.has_value());
        // A refused place has no value to look into, and reading an empty optional is undefined.
        if (!place)
            continue;
        EXPECT_EQ(place->element, *c.element);
        EXPECT_EQ(place->text, c.text);
        EXPECT_EQ(place->offset, c.offset);
    }
    EXPECT_EQ(queryNumber("revision=12&a=1", "revision"), 12u);
    // The whole value must be a number: 1x is not read as 1, and a number too large to hold is
    // refused and not wrapped round.
    for (const char* query : {"revision=", "revision=1x", "revision=-1", "revision=99999999999999999999999", "a=1"})
        EXPECT_EQ(queryNumber(query, "revision"), std::nullopt) << query;
}

} // namespace
