// An HTTP/1.1 request header read incrementally, strictly, within its limit, and the request rules.
#include "core/httprequest.h"

#include "core/lexicon.h"

#include <algorithm>
#include <charconv>

namespace quorvel {
namespace {

// Turns bytes as they arrive into one checked request, then answers questions about its target,
// Host, Origin and query through functions that keep no state. RequestReader::feed gathers bytes
// in line_, endLine moves a finished line to head_, and the blank line makes parse run the
// request-line and header-line readers over all of head_. state_ leaves Reading once, for Whole or
// Refused, and feed then takes nothing until reset. The target and query functions that return a
// string_view point into the caller's text, so that text must outlive the result.
constexpr std::size_t kNone = std::string_view::npos;
constexpr std::string_view kCookie = "cookie:";

int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

bool isBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view trimmed(std::string_view text)
{
    while (!text.empty() && isBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && isBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

// The value of name in a list of name=value pairs split by separator.
std::optional<std::string_view> pairValue(std::string_view list, char separator, std::string_view name)
{
    while (!list.empty()) {
        const std::size_t end = list.find(separator);
        const std::string_view pair = trimmed(list.substr(0, end));
        list = end == kNone ? std::string_view() : list.substr(end + 1);
        const std::size_t equals = pair.find('=');
        if (equals != kNone && pair.substr(0, equals) == name)
            return pair.substr(equals + 1);
    }
    return std::nullopt;
}

bool isMethod(std::string_view text) { return !text.empty() && std::all_of(text.begin(), text.end(), isAsciiUpper); }

// Printable ASCII, no space: what a request target is made of.
bool isTarget(std::string_view text)
{
    return std::all_of(text.begin(), text.end(), [](char c) {
        // char may be signed, so without the cast bytes from 0x80 up could compare as negative; as
        // unsigned they fail the upper bound.
        const auto u = static_cast<unsigned char>(c);
        return u > 0x20 && u < 0x7F;
    });
}

bool hasControl(std::string_view text)
{
    return std::any_of(text.begin(), text.end(), [](char c) {
        // The cast keeps bytes from 0x80 up from looking like negative values below 0x20: they
        // pass here, as a tab does.
        const auto u = static_cast<unsigned char>(c);
        return (u < 0x20 && c != '\t') || u == 0x7F;
    });
}

// The request line: "METHOD TARGET HTTP/1.x", one space apart.
bool readRequestLine(std::string_view line, HttpRequest& request)
{
    const std::size_t first = line.find(' ');
    const std::size_t second = first == kNone ? kNone : line.find(' ', first + 1);
    // A third space refuses the line, so two spaces in a row before the target of "GET  /
    // HTTP/1.1" fail here.
    if (second == kNone || line.find(' ', second + 1) != kNone)
        return false;
    const std::string_view method = line.substr(0, first);
    const std::string_view target = line.substr(first + 1, second - first - 1);
    const std::string_view version = line.substr(second + 1);
    if (!isMethod(method) || (version != "HTTP/1.1" && version != "HTTP/1.0") || !isTarget(target))
        return false;
    request.method = method;
    request.target = target;
    request.http11 = version == "HTTP/1.1";
    // The version sets the default, which a Connection header read later can only turn off.
    request.keepAlive = request.http11;
    return true;
}

// A header line: no folding, no space before the colon, no control characters; the fields the server uses
// are kept.
bool readHeaderLine(std::string_view line, HttpRequest& request)
{
    const std::size_t colon = line.find(':');
    // The test for a missing colon comes first, which keeps line.front() from being reached on an
    // empty line.
    if (colon == kNone || colon == 0 || isBlank(line.front()) || line.substr(0, colon).find(' ') != kNone ||
        hasControl(line))
        return false;
    const std::string name = asciiLowered(line.substr(0, colon));
    const std::string_view value = trimmed(line.substr(colon + 1));
    if (name == "host") {
        // A flag rather than a non-empty host marks the first Host, so an empty one followed by
        // another is refused too. The other text fields just keep their last value.
        if (request.hasHost)
            return false;
        request.hasHost = true;
        request.host = value;
    } else if (name == "origin") {
        request.origin = value;
    } else if (name == "sec-fetch-site") {
        request.fetchSite = value;
    } else if (name == "sec-fetch-mode") {
        request.fetchMode = value;
    } else if (name == "sec-fetch-user") {
        request.fetchUser = value;
    } else if (name == "connection") {
        if (asciiLowered(value).find("close") != std::string::npos)
            request.keepAlive = false;
    } else if (name == "upgrade") {
        request.upgrade = equalsIgnoringCase(value, "websocket");
    } else if (name == "content-length") {
        // Once set, the flag stays: a later "content-length: 0" does not clear it.
        request.hasBody = request.hasBody || value != "0";
    } else if (name == "transfer-encoding") {
        request.hasBody = true;
    }
    return true;
}

} // namespace

// True while the line being read could still turn out to be a Cookie line: a header line (not the request
// line) whose bytes so far begin "cookie:". Its bytes count against the limit only once it is known not to be.
bool RequestReader::maybeCookie() const
{
    // An empty line_ matches the empty prefix, so every line after the request line starts out as
    // a possible Cookie line. The first byte that differs ends that.
    return !head_.empty() && line_.size() < kCookie.size() &&
           equalsIgnoringCase(line_, kCookie.substr(0, line_.size()));
}

std::size_t RequestReader::feed(std::string_view bytes)
{
    std::size_t taken = 0;
    while (state_ == State::Reading && taken < bytes.size()) {
        started_ = true;
        const std::string_view rest = bytes.substr(taken);
        const std::size_t newline = rest.find('\n');
        const std::size_t lineBytes = newline == kNone ? rest.size() : newline + 1;
        if (cookie_) {
            // Passed over unread, without a copy.
            taken += lineBytes;
            // The end of the Cookie line may come in a later call, so the flag holds across calls
            // until a newline is seen.
            cookie_ = newline == kNone;
            continue;
        }
        if (maybeCookie()) {
            // A byte at a time until the line is told from a Cookie line: at most seven.
            line_ += rest.front();
            ++taken;
            if (line_.size() == kCookie.size() && equalsIgnoringCase(line_, kCookie)) {
                cookie_ = true;
                // The seven bytes of the name are dropped, so they reach neither held() nor head_.
                line_.clear();
                continue;
            }
            // While the line is undecided the limit is not applied. With head_ at the limit and
            // "cookie" held, a seventh byte other than ':' brings held() to kMostHeld, and the
            // request is refused here.
            if (!maybeCookie() && held() > kMaxRequestHeaderBytes)
                refuse(431);
            else if (line_.back() == '\n')
                endLine();
            continue;
        }
        // Nothing past the byte that makes the header too large is taken.
        const std::size_t room = kMaxRequestHeaderBytes - std::min(held(), kMaxRequestHeaderBytes);
        const std::size_t take = std::min(lineBytes, room + 1);
        line_.append(rest.substr(0, take));
        taken += take;
        if (held() > kMaxRequestHeaderBytes)
            refuse(431);
        else if (newline != kNone && take == lineBytes)
            endLine();
    }
    return taken;
}

void RequestReader::endLine()
{
    // The blank line is not added to head_. A bare "\n" is no end of header: it is stored like any
    // line, and parse later refuses it for its missing CR.
    if (line_ == "\r\n") {
        line_.clear();
        parse();
        return;
    }
    head_ += line_;
    line_.clear();
}

void RequestReader::refuse(int status)
{
    state_ = State::Refused;
    refusal_ = status;
}

void RequestReader::parse()
{
    HttpRequest request;
    // A blank line with nothing before it is a malformed request, not one to skip.
    bool valid = !head_.empty();
    std::string_view rest = head_;
    for (bool first = true; valid && !rest.empty(); first = false) {
        const std::size_t end = rest.find('\n'); // every line held ends with one
        std::string_view line = rest.substr(0, end);
        rest.remove_prefix(end + 1);
        valid = line.ends_with('\r');
        line.remove_suffix(valid ? 1 : 0);
        valid = valid && (first ? readRequestLine(line, request) : readHeaderLine(line, request));
    }
    if (!valid)
        return refuse(400);
    // request_ is filled only after every line has passed, so a refused header leaves no half-read
    // request in it.
    request_ = std::move(request);
    state_ = State::Whole;
}

std::optional<std::vector<std::string>> requestPath(std::string_view target)
{
    const std::string_view path = requestPathPart(target);
    if (path.empty() || path.front() != '/')
        return std::nullopt;
    std::vector<std::string> components;
    // "/" alone gives an empty list, which is a valid result and differs from nullopt. "/a/" is
    // refused, since its last component is empty.
    std::string_view rest = path.substr(1);
    if (rest.empty())
        return components;
    while (true) {
        const std::size_t slash = rest.find('/');
        const std::string_view raw = rest.substr(0, slash);
        std::string component;
        for (std::size_t i = 0; i < raw.size(); ++i) {
            if (raw[i] != '%') {
                component += raw[i];
                continue;
            }
            // Both digits must lie within this component. A failed first digit makes lo -1 as
            // well, so one test of lo covers both.
            const int hi = i + 2 < raw.size() ? hexValue(raw[i + 1]) : -1;
            const int lo = hi >= 0 ? hexValue(raw[i + 2]) : -1;
            if (lo < 0)
                return std::nullopt;
            // "%2F" gives hi 2 and lo 15, so 2 << 4 | 15 is 47, the character '/'.
            component += static_cast<char>(hi << 4 | lo);
            i += 2;
        }
        // Tested after decoding, so "%2e%2e" is refused just as ".." is. Decoding happens once:
        // "%252e" becomes the plain text "%2e".
        if (component.empty() || component == "." || component == ".." || component.find('/') != std::string::npos ||
            component.find('\0') != std::string::npos)
            return std::nullopt;
        components.push_back(std::move(component));
        if (slash == kNone)
            return components;
        rest = rest.substr(slash + 1);
    }
}

std::string_view requestPathPart(std::string_view target) { return target.substr(0, target.find('?')); }

std::string_view requestQuery(std::string_view target)
{
    const std::size_t question = target.find('?');
    return question == kNone ? std::string_view() : target.substr(question + 1);
}

std::optional<std::string_view> queryValue(std::string_view query, std::string_view name)
{
    return pairValue(query, '&', name);
}

std::optional<std::size_t> queryNumber(std::string_view query, std::string_view name)
{
    const auto value = queryValue(query, name);
    std::size_t number = 0;
    if (!value || value->empty())
        return std::nullopt;
    const auto [end, error] = std::from_chars(value->data(), value->data() + value->size(), number);
    // The whole value must be digits: "5x" stops early, and a sign or a number too large for
    // size_t also gives nothing.
    if (error != std::errc() || end != value->data() + value->size())
        return std::nullopt;
    return number;
}

std::optional<TreePlace> clickedPlace(std::string_view query)
{
    const auto pathText = queryValue(query, "path");
    const auto path = pathText ? parsePath(*pathText) : std::nullopt;
    if (!path)
        return std::nullopt;
    TreePlace place{*path, queryNumber(query, "text"), 0};
    // An offset counts only beside a valid text number, and a missing or malformed one becomes 0.
    // Without a valid text the place is the element itself.
    if (place.text)
        place.offset = queryNumber(query, "offset").value_or(0);
    return place;
}

bool hasHiddenComponent(std::string_view path)
{
    for (std::size_t at = 0; at < path.size(); ++at) {
        if (path[at] == '.' && (at == 0 || path[at - 1] == '/'))
            return true;
    }
    return false;
}

std::optional<std::string_view> afterKey(std::string_view target, std::string_view key)
{
    const std::size_t end = 1 + key.size();
    // The size test comes before the indexing. For key "abc", end is 4, so "/abc/x" yields "/x"
    // while "/abc" alone is refused. An empty key would otherwise match a target starting with
    // "//".
    if (key.empty() || target.size() <= end || target[0] != '/' || target[end] != '/' ||
        !sameSecret(target.substr(1, key.size()), key))
        return std::nullopt;
    return target.substr(end);
}

bool isOwnHost(std::string_view host, unsigned port)
{
    // The colon is part of the suffix, so for port 8080 "localhost:18080" does not pass.
    const std::string suffix = ":" + std::to_string(port);
    if (!host.ends_with(suffix))
        return false;
    const std::string name = asciiLowered(host.substr(0, host.size() - suffix.size()));
    return name == "127.0.0.1" || name == "localhost" || name == "[::1]";
}

bool isOwnOrigin(std::string_view origin, unsigned port)
{
    constexpr std::string_view scheme = "http://";
    return origin.starts_with(scheme) && isOwnHost(origin.substr(scheme.size()), port);
}

bool sameSecret(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return false;
    unsigned char differ = 0;
    // Differences are gathered over all bytes with no early exit, so the time taken does not tell
    // where the first mismatch lies.
    for (std::size_t i = 0; i < a.size(); ++i)
        differ |= static_cast<unsigned char>(a[i] ^ b[i]);
    return differ == 0;
}

std::string encodePathComponent(std::string_view bytes)
{
    constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    for (const char c : bytes) {
        // Unsigned, so that the shift yields an index from 0 to 15. Byte 0xC3 becomes "%C3", and
        // '%' itself becomes "%25", which requestPath decodes back to '%'.
        const auto byte = static_cast<unsigned char>(c);
        if (isAsciiAlphanumeric(c) || c == '-' || c == '.' || c == '_' || c == '~') {
            out += c;
        } else {
            out += '%';
            out += kHex[byte >> 4];
            out += kHex[byte & 0xF];
        }
    }
    return out;
}

} // namespace quorvel
