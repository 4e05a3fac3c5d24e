// The preview server: a strict HTTP/1.1 reader on loopback sockets, refusals first, then the page, files and live
// channel.
#include "PreviewServer.h"

#include "core/livepage.h"
#include "core/references.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileSystemWatcher>
#include <QHostAddress>
#include <QMimeDatabase>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>
#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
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

QByteArray liveScriptTag(const QByteArray& key, std::uint64_t revision)
{
    return "<script src=\"/" + key + "/_live/live.js\" data-revision=\"" + QByteArray::number(revision) +
           "\" defer></script>";
}

QByteArray liveScript()
{
    QFile file(QStringLiteral(":/preview/live.js"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Where a tab opens its live channel.
constexpr char kLiveChannelPath[] = "/_live/socket";

// A request target without its query.
QByteArray pathOf(const QByteArray& target)
{
    const qsizetype question = target.indexOf('?');
    return question < 0 ? target : target.left(question);
}

// The real path of a folder, or empty.
std::string realPath(const QString& folder)
{
    char* real = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    const std::string path = real ? real : "";
    std::free(real);
    return path;
}

// True when realFolder is the desktop's download folder (XDG_DOWNLOAD_DIR of the user's dirs, else
// ~/Downloads) or one below it, or the home folder itself: folders where files gather that no page was
// written beside, and whose names are easy to guess.
bool isDownloadOrHome(const std::string& realFolder)
{
    if (realFolder.empty())
        return false;
    const std::string home = realPath(QDir::homePath());
    const std::string downloads = realPath(QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
    if (realFolder == home || realFolder == downloads)
        return true;
    // Below the download folder, unless that is the home folder itself.
    return !downloads.empty() && downloads != home && downloads != "/" && realFolder.starts_with(downloads + "/");
}

bool isToken(const QByteArray& text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= 'A' && c <= 'Z'; });
}

} // namespace

struct PreviewServer::Request {
    QByteArray method;
    QByteArray target;
    QByteArray host;
    QByteArray origin;
    QByteArray fetchSite;
    QByteArray fetchMode;
    QByteArray fetchUser;
    bool upgrade = false; // asks for a WebSocket
    bool keepAlive = true;
    bool hasHost = false;
    bool hasBody = false;
};

struct PreviewServer::Connection {
    QTcpSocket* socket = nullptr; // none once handed over to the live channels
    QDeadlineTimer deadline;
    QByteArray head;             // the request's header lines so far, Cookie lines left out
    QByteArray line;             // the line being read
    bool cookieLine = false;     // the line being read is a Cookie line: passed over as it comes
    bool responding = false;     // a response is still being queued
    bool reading = false;        // inside readRequests
    bool closeAfter = false;     // the response ends the connection
    std::uint64_t idleSince = 0; // when it last fell idle, in the server's stamps
    bool dead = false;
    QByteArray body;
    qsizetype bodyAt = 0;
    int fd = -1; // a file being sent, and what is left of it
    qint64 left = 0;

    ~Connection()
    {
        if (fd >= 0)
            ::close(fd);
    }
};

PreviewServer::PreviewServer(QObject* parent) : QObject(parent)
{
    timeouts_.setInterval(1000);
    connect(&timeouts_, &QTimer::timeout, this, &PreviewServer::checkTimeouts);
    // Programs that save by writing a new file and renaming report a burst of changes.
    fileChanges_.setSingleShot(true);
    fileChanges_.setInterval(100);
    connect(&fileChanges_, &QTimer::timeout, this, &PreviewServer::sendFileChanges);
}

PreviewServer::~PreviewServer()
{
    for (const auto& connection : connections_) {
        if (connection->socket)
            connection->socket->disconnect(this);
    }
    for (QWebSocket* tab : tabs_)
        tab->disconnect(this);
}

void PreviewServer::setTimeouts(int requestMs, int idleMs)
{
    requestTimeoutMs_ = requestMs;
    idleTimeoutMs_ = idleMs;
    timeouts_.setInterval(std::clamp(std::min(requestMs, idleMs) / 4, 10, 1000));
    if (channels_)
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
    channels_ = new QWebSocketServer(QStringLiteral("Quorvel"), QWebSocketServer::NonSecureMode, this);
    channels_->setMaxPendingConnections(kMaxLiveChannels);
    channels_->setHandshakeTimeout(requestTimeoutMs_);
    connect(channels_, &QWebSocketServer::newConnection, this, &PreviewServer::liveChannelsOpened);
    key_ = randomHex(32);
    timeouts_.start();
    return true;
}

bool PreviewServer::isListening() const { return !listeners_.empty(); }

int PreviewServer::liveChannelCount() const
{
    return static_cast<int>(std::count_if(channelSockets_.begin(), channelSockets_.end(), [](const auto& socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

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
    realFolder_.clear();
    if (!folder_.empty()) {
        if (char* real = ::realpath(folder_.c_str(), nullptr)) {
            realFolder_ = real;
            std::free(real);
        }
    }
    namedOnly_ = isDownloadOrHome(realFolder_);
    ++generation_;
    if (watcher_ && !watcher_->files().isEmpty())
        watcher_->removePaths(watcher_->files());
    watched_.clear();
    changedFiles_.clear();
    tellLiveChannels("move " + QString::fromLatin1(pagePath()));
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
        held_.reset();
        quorvel::appendWithLiveScript(served_, pageBytes, encoding, view(liveScriptTag(key_, revision_)));
        tellLiveChannels("page " + QString::number(revision_));
        return;
    }
    if (!held_ || newEncoding) {
        held_.emplace(pageBytes);
        // A page the tabs hold is written out with the live script only when a tab loads it.
        toLiveChannels([this](QWebSocket* tab) { sendPage(tab); });
        return;
    }
    // What changed, as one splice of the text the tabs hold: a key is a few bytes on the channel.
    const quorvel::Splice splice = quorvel::spliceBetween(*held_, pageBytes);
    QByteArray message = "edit " + QByteArray::number(revision_) + " " + QByteArray::number(revision_ - 1) + " " +
                         QByteArray::number(static_cast<qulonglong>(splice.at)) + " " +
                         QByteArray::number(static_cast<qulonglong>(splice.removed)) + "\n";
    message.append(splice.inserted.data(), static_cast<qsizetype>(splice.inserted.size()));
    held_->replace(splice.at, splice.removed, splice.inserted);
    tellLiveChannels(message);
}

void PreviewServer::sendPage(QWebSocket* tab)
{
    if (!held_) {
        tab->sendTextMessage("page " + QString::number(revision_));
        return;
    }
    QByteArray message = "text " + QByteArray::number(revision_) + " " + charset() + "\n";
    message.append(held_->data(), static_cast<qsizetype>(held_->size()));
    tab->sendBinaryMessage(message);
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
            !connection->head.isEmpty() || !connection->line.isEmpty() || connection->cookieLine)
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
        const std::optional<bool> whole = readHeader(c);
        if (!whole || !*whole) {
            if (!whole) {
                c->closeAfter = true;
                respond(c, 431, "Content-Type: text/plain\r\n", statusLine(431) + "\n");
            }
            break;
        }
        const QByteArray header = std::exchange(c->head, {});

        Request request;
        bool valid = true;
        QList<QByteArray> lines = header.split('\n');
        lines.removeLast(); // after the last line's end
        valid = !lines.isEmpty();
        for (qsizetype i = 0; i < lines.size() && valid; ++i) {
            QByteArray line = lines[i];
            valid = line.endsWith('\r');
            line.chop(1);
            if (i == 0) {
                const QList<QByteArray> parts = line.split(' ');
                valid = valid && parts.size() == 3 && isToken(parts[0]) &&
                        (parts[2] == "HTTP/1.1" || parts[2] == "HTTP/1.0") &&
                        std::all_of(parts[1].begin(), parts[1].end(), [](char ch) {
                            const auto u = static_cast<unsigned char>(ch);
                            return u > 0x20 && u < 0x7F;
                        });
                if (valid) {
                    request.method = parts[0];
                    request.target = parts[1];
                    request.keepAlive = parts[2] == "HTTP/1.1";
                }
                continue;
            }
            const qsizetype colon = line.indexOf(':');
            // No folded lines, no space before the colon, no control characters.
            if (colon <= 0 || line.front() == ' ' || line.front() == '\t' || line.left(colon).contains(' ') ||
                std::any_of(line.begin(), line.end(), [](char ch) {
                    const auto u = static_cast<unsigned char>(ch);
                    return (u < 0x20 && ch != '\t') || u == 0x7F;
                })) {
                valid = false;
                break;
            }
            const QByteArray name = line.left(colon).toLower();
            const QByteArray value = line.mid(colon + 1).trimmed();
            if (name == "host") {
                valid = !request.hasHost;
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
                if (value.toLower().contains("close"))
                    request.keepAlive = false;
            } else if (name == "upgrade") {
                request.upgrade = value.toLower() == "websocket";
            } else if (name == "content-length") {
                request.hasBody = request.hasBody || value != "0";
            } else if (name == "transfer-encoding") {
                request.hasBody = true;
            }
        }
        // The body of a request is never read: the connection ends after the answer. So does a WebSocket
        // request's, unless it is handed over.
        c->closeAfter = !valid || !request.keepAlive || request.hasBody || request.upgrade;
        if (request.upgrade)
            c->head = header; // for the handshake, if the channel opens
        if (!valid) {
            respond(c, 400, "Content-Type: text/plain\r\n", statusLine(400) + "\n");
            break;
        }
        handle(c, request);
    }
    c->reading = false;
}

// Takes the request's header from the socket as it arrives, a line at a time, into c->head: true once the
// blank line that ends it has come, false while more is to come, nothing when it is too large. Cookie lines
// are passed over whatever their size: pages on other ports of this host can fill the browser's jar for
// it (180 cookies of 4 KB), and the preview needs none of them.
std::optional<bool> PreviewServer::readHeader(Connection* c)
{
    constexpr char kCookie[] = "cookie:";
    constexpr qsizetype kCookieSize = sizeof kCookie - 1;
    std::array<char, 4096> piece;
    while (c->socket->bytesAvailable() > 0) {
        const qint64 got = c->socket->readLine(piece.data(), static_cast<qint64>(piece.size()));
        if (got <= 0)
            return false;
        const bool ended = piece[static_cast<std::size_t>(got) - 1] == '\n';
        if (!c->cookieLine) {
            c->line.append(piece.data(), got);
            if (!c->head.isEmpty() && c->line.size() >= kCookieSize &&
                qstrnicmp(c->line.constData(), kCookie, kCookieSize) == 0) {
                c->cookieLine = true;
                c->line.clear();
            }
        }
        if (c->head.size() + c->line.size() > kMaxHeaderBytes)
            return std::nullopt;
        if (!ended)
            continue;
        if (std::exchange(c->cookieLine, false))
            continue;
        if (c->line == "\r\n") {
            c->line.clear();
            return true;
        }
        c->head += std::exchange(c->line, {});
    }
    return false;
}

void PreviewServer::handle(Connection* c, const Request& request)
{
    const QByteArray textPlain = "Content-Type: text/plain\r\n";
    const std::string_view target = view(request.target);
    // A code is spent by the first request that shows it, whatever becomes of that request.
    const auto code = quorvel::queryValue(quorvel::requestQuery(target), "code");
    const bool traded = code && takeCode(*code);
    // Refuse first: the Host (DNS rebinding), then the credential, the method and the path.
    if (!request.hasHost || !quorvel::isOwnHost(view(request.host), port_))
        return respond(c, 403, textPlain, statusLine(403) + "\n");
    if (code) {
        if (!traded || request.method != "GET" || !quorvel::requestPath(target))
            return respond(c, 403, textPlain, statusLine(403) + "\n");
        // The browser goes on to the page's address under the run's key, which grants access from then on.
        return respond(c, 303, "Location: /" + key_ + pathOf(request.target) + "\r\n", {});
    }
    // The credential: the run's key, first in every address.
    const std::optional<std::string_view> rest = quorvel::afterKey(target, view(key_));
    if (!rest)
        return respond(c, 403, textPlain, statusLine(403) + "\n");
    const std::optional<std::vector<std::string>> path = quorvel::requestPath(*rest);
    if (path && path->size() == 2 && (*path)[0] == "_live" && (*path)[1] == "show")
        return showPlace(c, request);
    const bool head = request.method == "HEAD";
    if (!head && request.method != "GET")
        return respond(c, 405, "Allow: GET, HEAD\r\n" + textPlain, statusLine(405) + "\n");
    if (!path)
        return respond(c, 404, textPlain, statusLine(404) + "\n", head);

    const std::vector<std::string>& parts = *path;
    if (parts.size() == 2 && parts[0] == "_live") {
        if (parts[1] == "live.js") {
            static const QByteArray script = liveScript();
            return respond(c, 200, "Content-Type: text/javascript; charset=utf-8\r\n", script, head);
        }
        if (rest->substr(0, rest->find('?')) == kLiveChannelPath && !head)
            return openLiveChannel(c, request);
    }
    if (parts.size() < 2 || parts[0] != std::to_string(generation_))
        return respond(c, 404, textPlain, statusLine(404) + "\n", head);
    // The page itself, whatever its name (a hidden one too).
    if (parts.size() == 2 && parts[1] == name_) {
        if (served_.isEmpty() && held_)
            quorvel::appendWithLiveScript(served_, *held_, encoding_, view(liveScriptTag(key_, revision_)));
        return respond(c, 200,
                       "Content-Type: text/html; charset=" + charset() +
                           "\r\nQuorvel-Revision: " + QByteArray::number(revision_) + "\r\n",
                       served_, head);
    }
    if (folder_.empty() || realFolder_.empty())
        return respond(c, 404, textPlain, statusLine(404) + "\n", head);
    serveFile(c, request, parts);
}

// The file at asked ('/'-joined, below the page's folder), open for reading, its real path and its status;
// -1 when it may not be served. Hidden files and folders are refused, as asked and where links lead; links
// are followed, but only to a file inside the page's folder; regular files only: a FIFO or a device opens
// without blocking and is refused.
int PreviewServer::openInFolder(const std::string& asked, std::string& real, struct stat& st) const
{
    if (quorvel::hasHiddenComponent(asked))
        return -1;
    char* resolved = ::realpath((folder_ + "/" + asked).c_str(), nullptr);
    if (!resolved)
        return -1;
    real = resolved;
    std::free(resolved);
    const std::string inside = realFolder_ == "/" ? realFolder_ : realFolder_ + "/";
    if (!real.starts_with(inside) || quorvel::hasHiddenComponent(std::string_view(real).substr(inside.size())))
        return -1;
    const int fd = ::open(real.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (fd >= 0)
            ::close(fd);
        return -1;
    }
    return fd;
}

// True when the page's text, as it is now, names asked, or a stylesheet it names (or one they import)
// does, as the sheets are on disk now.
bool PreviewServer::isNamed(const std::string& asked)
{
    if (namedRevision_ != revision_) {
        const std::string_view bytes = held_ ? std::string_view(*held_) : view(served_);
        named_.clear();
        for (const std::string& address :
             quorvel::pageReferences(quorvel::decodeToUtf8(std::string(bytes), encoding_))) {
            if (auto file = quorvel::referencedFile(address))
                named_.push_back(std::move(*file));
        }
        std::ranges::sort(named_);
        named_.erase(std::unique(named_.begin(), named_.end()), named_.end());
        namedRevision_ = revision_;
    }
    if (std::ranges::binary_search(named_, asked))
        return true;
    const auto isSheet = [](const std::string& file) {
        return file.size() > 4 && QByteArray::fromStdString(file.substr(file.size() - 4)).toLower() == ".css";
    };
    std::vector<std::string> sheets;
    std::ranges::copy_if(named_, std::back_inserter(sheets), isSheet);
    for (std::size_t i = 0; i < sheets.size() && i < kMaxNamingSheets; ++i) {
        if (std::find(sheets.begin(), sheets.begin() + static_cast<std::ptrdiff_t>(i), sheets[i]) !=
            sheets.begin() + static_cast<std::ptrdiff_t>(i))
            continue; // read already
        std::string real;
        struct stat st {};
        const int fd = openInFolder(sheets[i], real, st);
        if (fd < 0)
            continue;
        std::string css(static_cast<std::size_t>(std::min<qint64>(st.st_size, kMaxNamingSheetBytes)), '\0');
        const ssize_t got = ::read(fd, css.data(), css.size());
        ::close(fd);
        css.resize(got > 0 ? static_cast<std::size_t>(got) : 0);
        const std::size_t slash = sheets[i].rfind('/');
        const std::string folder = slash == std::string::npos ? std::string() : sheets[i].substr(0, slash);
        for (const std::string& address : quorvel::stylesheetReferences(css)) {
            const auto file = quorvel::referencedFile(address, folder);
            if (file && *file == asked)
                return true;
            if (file && isSheet(*file))
                sheets.push_back(*file);
        }
    }
    return false;
}

void PreviewServer::serveFile(Connection* c, const Request& request, const std::vector<std::string>& path)
{
    const bool head = request.method == "HEAD";
    const QByteArray notFound = statusLine(404) + "\n";
    std::string asked;
    for (std::size_t i = 1; i < path.size(); ++i)
        asked += (i > 1 ? "/" : "") + path[i];
    // A page from a download folder or the home folder gets the files its text names, no others.
    if (namedOnly_ && !isNamed(asked))
        return respond(c, 404, "Content-Type: text/plain\r\n", notFound, head);
    std::string real;
    struct stat st {};
    const int fd = openInFolder(asked, real, st);
    if (fd < 0)
        return respond(c, 404, "Content-Type: text/plain\r\n", notFound, head);
    static const QMimeDatabase mimeDatabase;
    const QByteArray type =
        mimeDatabase.mimeTypeForFile(QFile::decodeName(QByteArray::fromStdString(real)), QMimeDatabase::MatchExtension)
            .name()
            .toLatin1();
    watch(QByteArray::fromStdString(real), pathOf(request.target));
    const QByteArray header = "HTTP/1.1 200 OK\r\nContent-Type: " + type +
                              "\r\nContent-Length: " + QByteArray::number(static_cast<qint64>(st.st_size)) + "\r\n" +
                              kCommonHeaders + (c->closeAfter ? "Connection: close\r\n" : "") + "\r\n";
    if (head) {
        ::close(fd);
        return startBody(c, header, {}, -1, 0);
    }
    startBody(c, header, {}, fd, st.st_size);
}

void PreviewServer::openLiveChannel(Connection* c, const Request& request)
{
    // Only the page itself may listen: a foreign Origin, or a request another site started, is refused.
    if ((!request.origin.isEmpty() && !quorvel::isOwnOrigin(view(request.origin), port_)) ||
        (!request.fetchSite.isEmpty() && request.fetchSite != "same-origin"))
        return respond(c, 403, "Content-Type: text/plain\r\n", statusLine(403) + "\n");
    if (!request.upgrade)
        return respond(c, 400, "Content-Type: text/plain\r\n", statusLine(400) + "\n");
    std::erase_if(channelSockets_,
                  [](const auto& socket) { return !socket || socket->state() != QAbstractSocket::ConnectedState; });
    if (liveChannelCount() >= kMaxLiveChannels)
        return respond(c, 503, "Content-Type: text/plain\r\n", statusLine(503) + "\n");
    QTcpSocket* socket = c->socket;
    // The handshake reads the request again, as it came but for its Cookie lines: one of them alone could
    // be over the longest line the handshake takes.
    const QByteArray header = c->head + "\r\n";
    for (qsizetype i = header.size(); i-- > 0;)
        socket->ungetChar(header[i]);
    release(c);
    channelSockets_.emplace_back(socket);
    // Everything queued to a tab counts, the answers to its pings too: a tab that sends and never reads is
    // dropped once the bound is passed. Checked before each read, which the socket's read buffer keeps
    // to kMaxHeaderBytes, so the queue passes the bound by that much at most.
    connect(socket, &QTcpSocket::readyRead, this, [socket] {
        if (socket->bytesToWrite() > kMaxLiveBacklogBytes)
            socket->abort();
    });
    channels_->handleConnection(socket);
}

void PreviewServer::showPlace(Connection* c, const Request& request)
{
    const QByteArray textPlain = "Content-Type: text/plain\r\n";
    // Moving the caret is for the page itself, and only at the user's own click in it: a form the live
    // script submits into a frame of its own, a navigation the browser marks as the user's (Sec-Fetch-User),
    // which neither a fetch of the page's scripts nor their navigations without a click get. A POST, so that
    // the browser says where it came from (Origin), and no link or GET form of another site sends it.
    if (request.method != "POST")
        return respond(c, 405, "Allow: POST\r\n" + textPlain, statusLine(405) + "\n");
    if (!quorvel::isOwnOrigin(view(request.origin), port_) || request.fetchSite != "same-origin" ||
        request.fetchMode != "navigate" || request.fetchUser != "?1")
        return respond(c, 403, textPlain, statusLine(403) + "\n");
    const std::string_view query = quorvel::requestQuery(view(request.target));
    const auto place = quorvel::clickedPlace(query);
    const auto revision = quorvel::queryNumber(query, "revision");
    if (!place || !revision)
        return respond(c, 400, textPlain, statusLine(400) + "\n");
    // The browser counts a click as the user's for a few seconds, for any number of navigations: one
    // click moves the caret, and raises the window, once.
    const auto now = clock_();
    if (lastClick_ && now - *lastClick_ < kClickGap)
        return respond(c, 403, textPlain, statusLine(403) + "\n");
    lastClick_ = now;
    // No Content: the frame the form went to stays as it was.
    respond(c, 204, {}, {});
    emit placeClicked(*place, *revision);
}

void PreviewServer::setCaret(const std::optional<QByteArray>& path)
{
    caretMessage_ = "caret " + QString::fromLatin1(path ? *path : QByteArray("none"));
    tellLiveChannels(caretMessage_);
}

void PreviewServer::liveChannelsOpened()
{
    while (QWebSocket* tab = channels_->nextPendingConnection()) {
        tab->setParent(this); // Qt hands it over without a parent: it goes with the server
        tab->setMaxAllowedIncomingFrameSize(kMaxLiveMessageBytes);
        tab->setMaxAllowedIncomingMessageSize(kMaxLiveMessageBytes);
        tabs_.push_back(tab);
        connect(tab, &QWebSocket::disconnected, this, [this, tab] { closeLiveChannel(tab); });
        // Where the page is, and its revision: a tab that shows an older address, or an older revision,
        // catches up at once.
        tab->sendTextMessage("move " + QString::fromLatin1(pagePath()));
        sendPage(tab);
        if (!caretMessage_.isEmpty())
            tab->sendTextMessage(caretMessage_);
    }
}

void PreviewServer::closeLiveChannel(QWebSocket* tab)
{
    if (std::erase(tabs_, tab) == 0)
        return;
    tab->disconnect(this);
    tab->abort();
    tab->deleteLater();
}

void PreviewServer::toLiveChannels(const std::function<void(QWebSocket*)>& send)
{
    // A copy: a tab that stopped reading gets no backlog; it is dropped, and reconnects.
    for (QWebSocket* tab : std::vector<QWebSocket*>(tabs_)) {
        if (tab->bytesToWrite() > kMaxLiveBacklogBytes) {
            closeLiveChannel(tab);
            continue;
        }
        send(tab);
        // Written now, not on the event loop's next turn: a key costs one wake-up the fewer.
        tab->flush();
    }
}

void PreviewServer::tellLiveChannels(const QString& message)
{
    toLiveChannels([&message](QWebSocket* tab) { tab->sendTextMessage(message); });
}

void PreviewServer::tellLiveChannels(const QByteArray& binaryMessage)
{
    toLiveChannels([&binaryMessage](QWebSocket* tab) { tab->sendBinaryMessage(binaryMessage); });
}

// ---- Responses ------------------------------------------------------------------------

void PreviewServer::respond(Connection* c, int status, const QByteArray& headers, const QByteArray& body, bool head)
{
    // A 204 has no body, and says no length.
    const QByteArray length =
        status == 204 ? QByteArray() : "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
    const QByteArray header = "HTTP/1.1 " + statusLine(status) + "\r\n" + headers + length + kCommonHeaders +
                              (c->closeAfter ? "Connection: close\r\n" : "") + "\r\n";
    startBody(c, header, head ? QByteArray() : body, -1, 0);
    if (status >= 400)
        emit requestRefused(status);
}

void PreviewServer::startBody(Connection* c, const QByteArray& header, const QByteArray& body, int fd, qint64 size)
{
    c->responding = true;
    c->body = body;
    c->bodyAt = 0;
    c->fd = fd;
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
        if (c->fd >= 0 && c->left > 0) {
            std::array<char, kChunkBytes> buffer;
            const ssize_t got = ::read(c->fd, buffer.data(), static_cast<std::size_t>(std::min(c->left, kChunkBytes)));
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
    if (c->fd >= 0)
        ::close(c->fd);
    c->fd = -1;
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

// ---- Files changed on disk ------------------------------------------------------------

void PreviewServer::watch(const QByteArray& file, const QByteArray& urlPath)
{
    const QString name = QFile::decodeName(file);
    if (watched_.contains(name) || watched_.size() >= kMaxWatchedFiles)
        return;
    if (!watcher_) {
        watcher_ = new QFileSystemWatcher(this);
        connect(watcher_, &QFileSystemWatcher::fileChanged, this, &PreviewServer::fileChangedOnDisk);
    }
    if (watcher_->addPath(name))
        watched_.insert(name, urlPath);
}

void PreviewServer::fileChangedOnDisk(const QString& file)
{
    const auto found = watched_.constFind(file);
    if (found == watched_.constEnd())
        return;
    changedFiles_.insert(found.value());
    // A save that replaced the file took the watch with the old one.
    if (QFile::exists(file) && !watcher_->files().contains(file))
        watcher_->addPath(file);
    fileChanges_.start();
}

void PreviewServer::sendFileChanges()
{
    for (const QByteArray& urlPath : std::as_const(changedFiles_))
        tellLiveChannels("file " + QString::fromLatin1(urlPath));
    changedFiles_.clear();
}
