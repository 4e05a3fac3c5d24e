// The preview server's requests, read and judged without a network: an HTTP/1.1 request header read a
// piece at a time as it arrives, and the rules for its path, Host, Origin, key and query.
#pragma once

#include "core/sourcetree.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quorvel {

// A browser's request header, its Cookie lines aside, is under 2 KB; 16 KB leaves room for any real one.
// Cookie lines are passed over unread, however long: the server's time limit for a request bounds them.
inline constexpr std::size_t kMaxRequestHeaderBytes = 16 * 1024;

// What the server needs of a request's header.
struct HttpRequest {
    std::string method;
    std::string target;
    std::string host;
    std::string origin;
    std::string fetchSite; // Sec-Fetch-Site
    std::string fetchMode; // Sec-Fetch-Mode
    std::string fetchUser; // Sec-Fetch-User
    bool http11 = false;   // HTTP/1.1 rather than HTTP/1.0
    bool upgrade = false;  // asks for a WebSocket
    bool keepAlive = true;
    bool hasHost = false;
    bool hasBody = false; // its body is never read: the connection ends after the answer
    bool operator==(const HttpRequest&) const = default;
};

// Reads one request's header from bytes fed as they arrive, however they are split, and stops at its end,
// so that what follows (the next request) stays with the caller. Strict: one space between the request
// line's parts, CR LF line ends, no folded lines, no space before a colon, no control characters, one Host.
// Cookie lines are passed over as they come, whatever their size: pages on other ports of this host can
// fill the browser's jar for it (180 cookies of 4 KB), and the preview needs none of them.
class RequestReader {
public:
    enum class State { Reading, Whole, Refused };

    // Takes bytes up to the end of the header, or up to the byte that makes it too large; returns how many
    // it took. Takes nothing once the request is whole or refused.
    std::size_t feed(std::string_view bytes);

    State state() const { return state_; }
    // Once whole: the request.
    const HttpRequest& request() const { return request_; }
    // Once refused: the status the answer carries, 431 for a header too large, 400 for a malformed one.
    int refusal() const { return refusal_; }
    // The header as it came but for its Cookie lines, without the blank line that ends it: what a WebSocket
    // handshake reads again.
    const std::string& header() const { return head_; }
    // True once a byte of a request has been taken.
    bool started() const { return started_; }
    // Header bytes held so far: never more than kMostHeld, the limit and the first bytes of a line that may
    // yet turn out to be a Cookie line ("cookie:"), which count only once it is known not to be one.
    std::size_t held() const { return head_.size() + line_.size(); }
    static constexpr std::size_t kMostHeld = kMaxRequestHeaderBytes + 7;

    // Ready for the next request on the connection.
    void reset() { *this = RequestReader(); }

private:
    void endLine();
    void parse();
    void refuse(int status);
    bool maybeCookie() const;

    State state_ = State::Reading;
    HttpRequest request_;
    int refusal_ = 0;
    std::string head_;    // the header's lines so far, Cookie lines left out
    std::string line_;    // the line being read
    bool cookie_ = false; // the line being read is a Cookie line: passed over as it comes
    bool started_ = false;
};

// The components of a request target's path (the part before any '?'), each
// percent-decoded once, or nothing when the path is refused: not starting
// with '/', an empty component (a folder's own address, "//"), a bad escape,
// a component that decodes to contain '/' or NUL, or one that is "." or "..".
// Hidden names pass: the page itself may have one (see hasHiddenComponent).
std::optional<std::vector<std::string>> requestPath(std::string_view target);

// A request target without its query.
std::string_view requestPathPart(std::string_view target);

// True when a component of a '/'-separated path begins with '.': a hidden
// file or folder (".env", ".git/config"), which no file address may reach,
// neither as asked nor where its links lead.
bool hasHiddenComponent(std::string_view path);

// The query of a request target, after '?', or empty.
std::string_view requestQuery(std::string_view target);

// The raw value of name in a query ("a=1&code=x"), or nothing.
std::optional<std::string_view> queryValue(std::string_view query, std::string_view name);

// The value of name in a query as a decimal number, or nothing when it is
// missing or not one.
std::optional<std::size_t> queryNumber(std::string_view query, std::string_view name);

// The place a Ctrl+click in a tab names in its query: "path=1.0.2" for an
// element, with "text=0&offset=5" for a character of its text; nothing when
// the path is missing or malformed.
std::optional<TreePlace> clickedPlace(std::string_view query);

// The rest of a request target (from the '/' after its first path component) when that component is key,
// compared in time that depends only on the lengths; nothing for any other target. Every address of the
// preview begins with the run's key, so that access rests on no cookie, which any page on another port
// of the same host could evict or swamp.
std::optional<std::string_view> afterKey(std::string_view target, std::string_view key);

// True when a Host header names this machine's loopback and port exactly:
// "127.0.0.1:PORT", "localhost:PORT" or "[::1]:PORT". Anything else is a
// name that some other site's DNS could point here.
bool isOwnHost(std::string_view host, unsigned port);

// True when an Origin header is this server's own: "http://" and a host isOwnHost takes.
bool isOwnOrigin(std::string_view origin, unsigned port);

// Compares two secrets in time that depends only on their lengths.
bool sameSecret(std::string_view a, std::string_view b);

// bytes as a URL path component: everything but letters, digits and "-._~"
// percent-encoded, so any file name (not UTF-8 included) survives the trip.
std::string encodePathComponent(std::string_view bytes);

} // namespace quorvel
