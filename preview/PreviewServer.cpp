// The preview server: loopback connections read by quorvel::RequestReader, refusals first, then the page,
// the folder's files (StaticFiles) and the live channels (LiveChannels).
#include "PreviewServer.h"

#include "core/livepage.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QHostAddress>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTcpSocket>

#include <algorithm>
#include <array>
#include <cerrno>
#include <unistd.h>

namespace {

// How many one-time codes may wait for their browser at once (one per F12).
constexpr std::size_t kMaxCodes = 8;

QByteArray randomHex(int bytes)
{
    QByteArray raw(bytes, Qt::Uninitialized);
    QRandomGenerator::system()->generate(raw.begin(), raw.end());
    return raw.toHex();
}

std::string_view view(const QByteArray& bytes) { return {bytes.constData(), static_cast<std::size_t>(bytes.size())}; }

QByteArray statusLine(int status)
{
    switch (status) {
    case 200: return "200 OK";
    case 204: return "204 No Content";
    case 303: return "303 See Other";
    case 400: return "400 Bad Request";
    case 403: return "403 Forbidden";
    case 404: return "404 Not Found";
    case 405: return "405 Method Not Allowed";
    case 431: return "431 Request Header Fields Too Large";
    default: return "503 Service Unavailable";
    }
}

// Every response: never stored by the browser (unsaved text stays out of its
// disk cache), never sniffed into another type, never readable or framed by
// another site (one on another port included), and no CORS headers. The
// address, key and all, goes in a Referer to this origin only, which has it
// already: a stricter "no-referrer" would make the browser send "Origin: null"
// with the page's own Ctrl+click, and leave nothing to tell it from another site's.
constexpr char kCommonHeaders[] = "Cache-Control: no-store\r\n"
                                  "X-Content-Type-Options: nosniff\r\n"
                                  "Cross-Origin-Resource-Policy: same-origin\r\n"
                                  "Content-Security-Policy: frame-ancestors 'self'\r\n"
                                  "X-Frame-Options: SAMEORIGIN\r\n"
                                  "Referrer-Policy: same-origin\r\n";

// The live script's own folder below the run's key (no page's folder can be named so: the page's own
// folder is a number), the script there, where a tab opens its live channel, and where a Ctrl+click goes.
constexpr char kLiveFolder[] = "_live";
constexpr char kLiveScript[] = "live.js";
constexpr char kLiveChannel[] = "socket";
constexpr char kShowPlace[] = "show";

// "/_live/NAME", below the key.
std::string livePath(const char* name) { return std::string("/") + kLiveFolder + "/" + name; }
QByteArray livePath(const QByteArray& key, const char* name) { return "/" + key + livePath(name).c_str(); }

// The tag the live script is written into the page with, which gives it every address it uses.
QByteArray liveScriptTag(const QByteArray& key, std::uint64_t revision)
{
    return "<script src=\"" + livePath(key, kLiveScript) + "\" data-revision=\"" + QByteArray::number(revision) +
           "\" data-channel=\"" + livePath(key, kLiveChannel) + "\" data-show=\"" + livePath(key, kShowPlace) +
           "\" defer></script>";
}

QByteArray liveScript()
{
    QFile file(QStringLiteral(":/preview/live.js"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A request target without its query.
QByteArray pathOf(std::string_view target)
{
    return QByteArray::fromStdString(std::string(quorvel::requestPathPart(target)));
}

} // namespace

struct PreviewServer::Connection {
    QTcpSocket* socket = nullptr; // none once handed over to the live channels
    QDeadlineTimer deadline;
    quorvel::RequestReader reader; // the request being read
    QByteArray handshake;          // a request for a live channel, for the handshake to read again
    bool responding = false;       // a response is still being queued
    bool reading = false;          // inside readRequests
    bool closeAfter = false;       // the response ends the connection
    std::uint64_t idleSince = 0;   // when it last fell idle, in the server's stamps
    bool dead = false;
    QByteArray body;
    qsizetype bodyAt = 0;
    quorvel::Descriptor file{-1}; // a file being sent, and what is left of it
    qint64 left = 0;
};

PreviewServer::PreviewServer(QObject* parent)
    : QObject(parent), channels_(new LiveChannels(this)), files_(new StaticFiles(this))
{
    timeouts_.setInterval(1000);
    connect(&timeouts_, &QTimer::timeout, this, &PreviewServer::checkTimeouts);
    connect(files_, &StaticFiles::changed, channels_, &LiveChannels::fileChanged);
}

PreviewServer::~PreviewServer()
{
    for (const auto& connection : connections_) {
        if (connection->socket)
            connection->socket->disconnect(this);
    }
}

void PreviewServer::setTimeouts(int requestMs, int idleMs)
{
    requestTimeoutMs_ = requestMs;
    idleTimeoutMs_ = idleMs;
    timeouts_.setInterval(std::clamp(std::min(requestMs, idleMs) / 4, 10, 1000));
    channels_->setHandshakeTimeout(requestMs);
}

bool PreviewServer::listen()
{
    if (isListening())
        return true;
    auto* v4 = new QTcpServer(this);
    if (!v4->listen(QHostAddress::LocalHost, 0)) {
        error_ = v4->errorString();
        delete v4;
        return false;
    }
    port_ = v4->serverPort();
    listeners_.push_back(v4);
    // ::1 too where the system has it; without it 127.0.0.1 serves alone.
    auto* v6 = new QTcpServer(this);
    if (v6->listen(QHostAddress::LocalHostIPv6, port_))
        listeners_.push_back(v6);
    else
        delete v6;
    for (QTcpServer* listener : listeners_)
        connect(listener, &QTcpServer::newConnection, this, [this, listener] { accept(listener); });
    // The WebSocket handshake is Qt's, on a connection whose request this server has already judged.
    channels_->listen(requestTimeoutMs_);
    key_ = randomHex(32);
    channels_->moveTo(pagePath());
    timeouts_.start();
    return true;
}

bool PreviewServer::isListening() const { return !listeners_.empty(); }

QByteArray PreviewServer::charset() const { return QByteArray(quorvel::charsetName(encoding_).data()); }

QByteArray PreviewServer::publicPath() const
{
    return "/" + QByteArray::number(generation_) + "/" + QByteArray::fromStdString(quorvel::encodePathComponent(name_));
}

QByteArray PreviewServer::pagePath() const { return "/" + key_ + publicPath(); }

QUrl PreviewServer::pageUrl() const
{
    return QUrl::fromEncoded("http://127.0.0.1:" + QByteArray::number(port_) + publicPath(), QUrl::StrictMode);
}

QUrl PreviewServer::launchUrl()
{
    codes_.push_back({randomHex(32), clock_()});
    if (codes_.size() > kMaxCodes)
        codes_.pop_front();
    return QUrl::fromEncoded(pageUrl().toEncoded() + "?code=" + codes_.back().value, QUrl::StrictMode);
}

// True when code is one handed out within its lifetime. Either way it is spent, and old ones are let go.
bool PreviewServer::takeCode(std::string_view code)
{
    const auto now = clock_();
    std::erase_if(codes_, [&](const Code& c) { return now - c.issued > kCodeLifetime; });
    const auto known = std::find_if(codes_.begin(), codes_.end(),
                                    [&](const Code& c) { return quorvel::sameSecret(view(c.value), code); });
    if (known == codes_.end())
        return false;
    codes_.erase(known);
    return true;
}

void PreviewServer::setPage(const std::string& folder, const std::string& name)
{
    const std::string newName = folder.empty() ? std::string(kNoFolderPageName) : name;
    if (folder == folder_ && newName == name_)
        return;
    folder_ = folder;
    name_ = newName;
    files_->setFolder(folder_);
    ++generation_;
    channels_->moveTo(pagePath());
}

void PreviewServer::publish(std::string_view pageBytes, quorvel::PageEncoding encoding)
{
    ++revision_;
    // The old page let go first: a large page is held twice at most (the
    // editor's copy and this one), however many tabs.
    served_ = QByteArray();
    const bool newEncoding = encoding != encoding_;
    encoding_ = encoding;
    if (pageBytes.size() > kLivePageBytes) {
        // The text the tabs held let go first too. They fetch the page once this returns.
        channels_->publishLarge(revision_);
        quorvel::appendWithLiveScript(served_, pageBytes, encoding, view(liveScriptTag(key_, revision_)));
        return;
    }
    // A page the tabs hold is written out with the live script only when a tab loads it.
    channels_->publishHeld(pageBytes, revision_, quorvel::charsetName(encoding), newEncoding);
}

// ---- Connections ----------------------------------------------------------------------

void PreviewServer::accept(QTcpServer* listener)
{
    while (QTcpSocket* socket = listener->nextPendingConnection()) {
        // Another user of this machine (or one the kernel cannot name) is shut out before a byte is read,
        // and takes no slot: it never learns whether a code or the key would have worked.
        const auto open =
            std::count_if(connections_.begin(), connections_.end(), [](const auto& c) { return !c->dead; });
        if (!peerCheck_.isOwnUser(static_cast<int>(socket->socketDescriptor())) ||
            (open >= kMaxConnections && !dropLongestIdle())) {
            socket->abort();
            socket->deleteLater();
            continue;
        }
        // Qt stops reading from the system once this much waits, so a client
        // that floods us fills its own window, not our memory.
        socket->setReadBufferSize(kMaxHeaderBytes + 4);
        auto connection = std::make_unique<Connection>();
        Connection* c = connection.get();
        c->socket = socket;
        c->deadline = QDeadlineTimer(requestTimeoutMs_);
        c->idleSince = ++activity_;
        connections_.push_back(std::move(connection));
        connect(socket, &QTcpSocket::readyRead, this, [this, c] { readRequests(c); });
        connect(socket, &QTcpSocket::bytesWritten, this, [this, c] {
            if (c->responding)
                sendMore(c);
        });
        connect(socket, &QTcpSocket::disconnected, this, [this, c] { drop(c); });
        connect(socket, &QTcpSocket::errorOccurred, this, [this, c] { drop(c); });
        if (socket->bytesAvailable() > 0)
            readRequests(c);
    }
}

// When every slot is taken, a kept-alive connection that waits for nothing
// makes room for a new one: the one idle longest. False when none is idle.
bool PreviewServer::dropLongestIdle()
{
    Connection* idlest = nullptr;
    for (const auto& connection : connections_) {
        if (connection->dead || connection->responding || connection->socket->bytesAvailable() > 0 ||
            connection->reader.started() || !connection->handshake.isEmpty())
            continue;
        if (!idlest || connection->idleSince < idlest->idleSince)
            idlest = connection.get();
    }
    if (idlest)
        drop(idlest);
    return idlest != nullptr;
}

void PreviewServer::drop(Connection* connection)
{
    if (connection->dead)
        return;
    QTcpSocket* socket = connection->socket;
    release(connection);
    socket->abort();
    socket->deleteLater();
}

// The connection lets go of its socket, still open, and leaves its slot.
void PreviewServer::release(Connection* connection)
{
    connection->dead = true;
    connection->socket->disconnect(this);
    connection->socket = nullptr;
    // Removed once the code that is using it has returned.
    QTimer::singleShot(0, this, [this] { std::erase_if(connections_, [](const auto& c) { return c->dead; }); });
}

void PreviewServer::checkTimeouts()
{
    for (const auto& connection : connections_) {
        if (!connection->dead && connection->deadline.hasExpired())
            drop(connection.get());
    }
}

void PreviewServer::readRequests(Connection* c)
{
    if (c->dead || c->reading)
        return;
    c->reading = true;
    while (!c->dead) {
        if (c->responding || c->closeAfter) {
            if (c->socket->bytesAvailable() > kMaxHeaderBytes)
                drop(c); // a client that sends without reading
            break;
        }
        if (!readHeader(c))
            break;
        quorvel::RequestReader& reader = c->reader;
        if (reader.state() == quorvel::RequestReader::State::Refused && reader.refusal() == 431) {
            c->closeAfter = true;
            refuse(c, 431);
            break;
        }
        // The header is whole: the reader is ready for the next one.
        const bool valid = reader.state() == quorvel::RequestReader::State::Whole;
        const Request request = valid ? reader.request() : Request();
        if (request.upgrade)
            c->handshake = QByteArray::fromStdString(reader.header()); // for the handshake, if the channel opens
        reader.reset();
        // The body of a request is never read: the connection ends after the answer. So does a WebSocket
        // request's, unless it is handed over.
        c->closeAfter = !valid || !request.keepAlive || request.hasBody || request.upgrade;
        if (!valid) {
            refuse(c, 400);
            break;
        }
        handle(c, request);
    }
    c->reading = false;
}

// Gives the reader what has arrived, no more than it takes: true once the header is whole or refused, false
// while more is to come. What follows it stays in the socket for the next request.
bool PreviewServer::readHeader(Connection* c)
{
    std::array<char, 4096> piece;
    while (c->socket->bytesAvailable() > 0) {
        const qint64 got = c->socket->peek(piece.data(), static_cast<qint64>(piece.size()));
        if (got <= 0)
            return false;
        const std::size_t taken = c->reader.feed({piece.data(), static_cast<std::size_t>(got)});
        c->socket->read(piece.data(), static_cast<qint64>(taken));
        if (c->reader.state() != quorvel::RequestReader::State::Reading)
            return true;
    }
    return false;
}

void PreviewServer::handle(Connection* c, const Request& request)
{
    const std::string_view target = request.target;
    // A code is spent by the first request that shows it, whatever becomes of that request.
    const auto code = quorvel::queryValue(quorvel::requestQuery(target), "code");
    const bool traded = code && takeCode(*code);
    // Refuse first: the Host (DNS rebinding), then the credential, the method and the path.
    if (!request.hasHost || !quorvel::isOwnHost(request.host, port_))
        return refuse(c, 403);
    if (code) {
        if (!traded || request.method != "GET" || !quorvel::requestPath(target))
            return refuse(c, 403);
        // The browser goes on to the page's address under the run's key, which grants access from then on.
        return respond(c, 303, "Location: /" + key_ + pathOf(target) + "\r\n", {});
    }
    // The credential: the run's key, first in every address.
    const std::optional<std::string_view> rest = quorvel::afterKey(target, view(key_));
    if (!rest)
        return refuse(c, 403);
    const std::optional<std::vector<std::string>> path = quorvel::requestPath(*rest);
    const auto isLive = [&](const char* name) {
        return path && path->size() == 2 && (*path)[0] == kLiveFolder && (*path)[1] == name;
    };
    if (isLive(kShowPlace))
        return showPlace(c, request);
    const bool head = request.method == "HEAD";
    if (!head && request.method != "GET")
        return refuse(c, 405, false, "GET, HEAD");
    if (!path)
        return refuse(c, 404, head);

    const std::vector<std::string>& parts = *path;
    if (isLive(kLiveScript)) {
        static const QByteArray script = liveScript();
        return respond(c, 200, "Content-Type: text/javascript; charset=utf-8\r\n", script, head);
    }
    // The channel at its address as written, not one spelled with escapes.
    if (quorvel::requestPathPart(*rest) == livePath(kLiveChannel) && !head)
        return openLiveChannel(c, request);
    if (parts.size() < 2 || parts[0] != std::to_string(generation_))
        return refuse(c, 404, head);
    // The page itself, whatever its name (a hidden one too).
    if (parts.size() == 2 && parts[1] == name_) {
        if (served_.isEmpty() && channels_->held())
            quorvel::appendWithLiveScript(served_, *channels_->held(), encoding_, view(liveScriptTag(key_, revision_)));
        return respond(c, 200,
                       "Content-Type: text/html; charset=" + charset() +
                           "\r\nQuorvel-Revision: " + QByteArray::number(revision_) + "\r\n",
                       served_, head);
    }
    if (!files_->hasFolder())
        return refuse(c, 404, head);
    serveFile(c, request, parts);
}

void PreviewServer::serveFile(Connection* c, const Request& request, const std::vector<std::string>& path)
{
    const bool head = request.method == "HEAD";
    std::string asked;
    for (std::size_t i = 1; i < path.size(); ++i)
        asked += (i > 1 ? "/" : "") + path[i];
    const auto& held = channels_->held();
    std::optional<StaticFiles::File> file = files_->open(
        asked, pathOf(request.target), {held ? std::string_view(*held) : view(served_), encoding_, revision_});
    if (!file)
        return refuse(c, 404, head);
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: " + file->type +
                              "\r\nContent-Length: " + QByteArray::number(file->size) + "\r\n" + kCommonHeaders +
                              (c->closeAfter ? "Connection: close\r\n" : "") + "\r\n";
    if (head) {
        file.reset();
        return startBody(c, header, {}, quorvel::Descriptor(-1), 0);
    }
    startBody(c, header, {}, std::move(file->descriptor), file->size);
}

void PreviewServer::openLiveChannel(Connection* c, const Request& request)
{
    // Only the page itself may listen: a foreign Origin, or a request another site started, is refused.
    if ((!request.origin.empty() && !quorvel::isOwnOrigin(request.origin, port_)) ||
        (!request.fetchSite.empty() && request.fetchSite != "same-origin"))
        return refuse(c, 403);
    if (!request.upgrade)
        return refuse(c, 400);
    if (!channels_->hasRoom())
        return refuse(c, 503);
    QTcpSocket* socket = c->socket;
    // The handshake reads the request again, as it came but for its Cookie lines: one of them alone could
    // be over the longest line the handshake takes.
    const QByteArray header = c->handshake + "\r\n";
    release(c);
    channels_->take(socket, header);
}

void PreviewServer::showPlace(Connection* c, const Request& request)
{
    // Moving the caret is for the page itself, and only at the user's own click in it: a form the live
    // script submits into a frame of its own, a navigation the browser marks as the user's (Sec-Fetch-User),
    // which neither a fetch of the page's scripts nor their navigations without a click get. A POST, so that
    // the browser says where it came from (Origin), and no link or GET form of another site sends it.
    if (request.method != "POST")
        return refuse(c, 405, false, "POST");
    if (!quorvel::isOwnOrigin(request.origin, port_) || request.fetchSite != "same-origin" ||
        request.fetchMode != "navigate" || request.fetchUser != "?1")
        return refuse(c, 403);
    const std::string_view query = quorvel::requestQuery(request.target);
    const auto place = quorvel::clickedPlace(query);
    const auto revision = quorvel::queryNumber(query, "revision");
    if (!place || !revision)
        return refuse(c, 400);
    // The browser counts a click as the user's for a few seconds, for any number of navigations: one
    // click moves the caret, and raises the window, once.
    const auto now = clock_();
    if (lastClick_ && now - *lastClick_ < kClickGap)
        return refuse(c, 403);
    lastClick_ = now;
    // No Content: the frame the form went to stays as it was.
    respond(c, 204, {}, {});
    emit placeClicked(*place, *revision);
}

void PreviewServer::setCaret(const std::optional<QByteArray>& path) { channels_->setCaret(path); }

// ---- Responses ------------------------------------------------------------------------

void PreviewServer::respond(Connection* c, int status, const QByteArray& headers, const QByteArray& body, bool head)
{
    // A 204 has no body, and says no length.
    const QByteArray length =
        status == 204 ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const QByteArray header = "HTTP/1.1 " + statusLine(status) + "\r\n" + headers + length + kCommonHeaders +
                              (c->closeAfter ? "Connection: close\r\n" : "") + "\r\n";
    startBody(c, header, head ? QByteArray() : body, quorvel::Descriptor(-1), 0);
}

void PreviewServer::refuse(Connection* c, int status, bool head, const QByteArray& allow)
{
    const QByteArray headers =
        (allow.isEmpty() ? QByteArray() : "Allow: " + allow + "\r\n") + "Content-Type: text/plain\r\n";
    respond(c, status, headers, statusLine(status) + "\n", head);
    emit requestRefused(status);
}

void PreviewServer::startBody(Connection* c, const QByteArray& header, const QByteArray& body, quorvel::Descriptor file,
                              qint64 size)
{
    c->responding = true;
    c->body = body;
    c->bodyAt = 0;
    c->file = std::move(file);
    c->left = size;
    c->socket->write(header);
    sendMore(c);
}

void PreviewServer::sendMore(Connection* c)
{
    if (c->dead)
        return;
    c->deadline = QDeadlineTimer(requestTimeoutMs_);
    while (c->socket->bytesToWrite() < kChunkBytes) {
        if (c->bodyAt < c->body.size()) {
            const qsizetype piece = std::min<qsizetype>(kPageChunkBytes, c->body.size() - c->bodyAt);
            c->socket->write(c->body.constData() + c->bodyAt, piece);
            c->bodyAt += piece;
            continue;
        }
        if (c->file.isOpen() && c->left > 0) {
            std::array<char, kChunkBytes> buffer;
            const ssize_t got =
                ::read(c->file.get(), buffer.data(), static_cast<std::size_t>(std::min(c->left, kChunkBytes)));
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0) { // the file shrank: the length sent can no longer be kept
                drop(c);
                return;
            }
            c->socket->write(buffer.data(), got);
            c->left -= got;
            continue;
        }
        finishResponse(c);
        return;
    }
}

void PreviewServer::finishResponse(Connection* c)
{
    c->file = quorvel::Descriptor(-1);
    c->body.clear();
    c->responding = false;
    if (c->closeAfter) {
        c->socket->disconnectFromHost(); // after what is queued has gone
        return;
    }
    c->deadline = QDeadlineTimer(idleTimeoutMs_);
    c->idleSince = ++activity_;
    readRequests(c); // the next request may be waiting already
}
