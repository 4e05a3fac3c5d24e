// PreviewServer: the loopback HTTP server that shows the page being edited, and the files of its folder,
// to this user's browser only, with a live channel (a WebSocket a tab) that tells open tabs when the page
// changes.
#pragma once

#include "PeerCheck.h"
#include "Preview.h"
#include "core/encoding.h"
#include "core/sourcetree.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct stat;
class QFileSystemWatcher;
class QTcpServer;
class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

class PreviewServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewServer)

public:
    // The limits that keep a bad or hostile client from hurting the editor.
    // A browser's request header, its Cookie lines aside, is under 2 KB; 16 KB
    // leaves room for any real one. Cookie lines are passed over unread, however
    // long: the time a request has (kRequestTimeoutMs) bounds them.
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    // Chromium and Firefox open at most 6 connections to one host, a few tabs
    // a few more. When all are taken, the one idle longest makes room.
    static constexpr int kMaxConnections = 64;
    // Open tabs (one live channel each, outside the connections above: a
    // browser does not count WebSockets against its six). F12 pressed as a
    // refresh opens a tab each time; past this, a new tab shows the page but
    // does not follow it.
    static constexpr int kMaxLiveChannels = 64;
    // A tab never speaks on its live channel; anything larger than this from
    // it ends the channel.
    static constexpr quint64 kMaxLiveMessageBytes = 1024;
    // A tab that has this much still to take from its channel (a whole page
    // and then some edits) has stopped reading: it is dropped, and reconnects.
    static constexpr qint64 kMaxLiveBacklogBytes = qint64(kLivePageBytes) + 64 * 1024;
    // Time for a request's header to arrive whole, and for a response to make
    // progress, before the connection is dropped (slow clients).
    static constexpr int kRequestTimeoutMs = 10'000;
    // An idle kept-alive connection is closed after this.
    static constexpr int kIdleTimeoutMs = 30'000;
    // Shorter ones for tests of slow clients.
    void setTimeouts(int requestMs, int idleMs);
    // A one-time code is traded within this, or never.
    static constexpr std::chrono::seconds kCodeLifetime{60};
    // Ctrl+clicks closer together than this are one: the browser takes a click
    // for the user's own for seconds after it, and a page's script could send
    // more in that time. A hand clicks twice in 250 ms at the quickest.
    static constexpr std::chrono::milliseconds kClickGap{250};
    // The clock codes and clicks age by; tests set their own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // Who owns a connecting peer, asked at every connection; tests choose its sources.
    void setPeerCheck(const PeerCheck& check) { peerCheck_ = check; }
    // Files go out a piece at a time, so neither a large file nor a client
    // that does not read makes memory grow.
    static constexpr qint64 kChunkBytes = 64 * 1024;
    // The page, already in memory, goes out in pieces this large: a 1 MB page
    // in 64 KB pieces took 16 turns of the event loop, 200 ms of a busy machine.
    static constexpr qint64 kPageChunkBytes = 4 * 1024 * 1024;
    // A page from a download folder names its files: the stylesheets it names
    // (and those they import) are read for theirs, this many at most, and this
    // much of each. Real sites' sheets are under 300 KB, and import a few.
    static constexpr std::size_t kMaxNamingSheets = 64;
    static constexpr qint64 kMaxNamingSheetBytes = 1024 * 1024;
    // Files watched for changes on disk (those the page used).
    static constexpr int kMaxWatchedFiles = 256;
    // The name a page with no folder is served under.
    static constexpr const char* kNoFolderPageName = "nov-dokument.html";

    explicit PreviewServer(QObject* parent = nullptr);
    ~PreviewServer() override;

    // Listens on 127.0.0.1, and ::1 on the same port where the system has it,
    // on a port the system picks. False, with errorString(), when it cannot.
    bool listen();
    QString errorString() const { return error_; }
    bool isListening() const;
    quint16 port() const { return port_; }

    // The page's folder and name as the system's bytes; an empty folder for a
    // page that has none. A different place moves the preview to a new
    // address, and open tabs go there by themselves.
    void setPage(const std::string& folder, const std::string& name);
    // The page's bytes, exactly what a save would write, in encoding: a new
    // revision, which open tabs show. Up to kLivePageBytes, tabs hold the text
    // and are sent only what changed; a larger page they fetch.
    void publish(std::string_view pageBytes, quorvel::PageEncoding encoding);
    std::uint64_t revision() const { return revision_; }

    // The page's address without the run's key, which grants nothing by itself.
    QUrl pageUrl() const;
    // That address with a new one-time code, traded on first use, within
    // kCodeLifetime, for a redirect to the page's address under the run's key,
    // which every address of the preview begins with. Only this user's programs
    // reach the server at all, so the code may show in a command line.
    QUrl launchUrl();

    // The element the editor's caret is in, as a path of the page's tree
    // ("1.0.2"), which open tabs outline; nothing hides the outline. Tabs that
    // open later are told too.
    void setCaret(const std::optional<QByteArray>& path);

    int connectionCount() const { return static_cast<int>(connections_.size()); }
    int liveChannelCount() const;

signals:
    // A Ctrl+click in a tab that showed revision: the editor goes to place.
    void placeClicked(const quorvel::TreePlace& place, std::uint64_t revision);
    // A request was answered with a refusal or an error (status 400 and up).
    void requestRefused(int status);

private:
    struct Connection;
    struct Request;

    void accept(QTcpServer* listener);
    void readRequests(Connection* connection);
    std::optional<bool> readHeader(Connection* connection);
    void handle(Connection* connection, const Request& request);
    void serveFile(Connection* connection, const Request& request, const std::vector<std::string>& path);
    int openInFolder(const std::string& asked, std::string& real, struct stat& st) const;
    bool isNamed(const std::string& asked);
    void openLiveChannel(Connection* connection, const Request& request);
    void showPlace(Connection* connection, const Request& request);
    void liveChannelsOpened();
    void closeLiveChannel(QWebSocket* tab);
    void respond(Connection* connection, int status, const QByteArray& headers, const QByteArray& body,
                 bool head = false);
    void startBody(Connection* connection, const QByteArray& header, const QByteArray& body, int fd, qint64 size);
    void sendMore(Connection* connection);
    void finishResponse(Connection* connection);
    bool dropLongestIdle();
    bool takeCode(std::string_view code);
    void drop(Connection* connection);
    void release(Connection* connection);
    void checkTimeouts();
    void toLiveChannels(const std::function<void(QWebSocket*)>& send);
    void tellLiveChannels(const QString& message);
    void tellLiveChannels(const QByteArray& binaryMessage);
    void sendPage(QWebSocket* tab);
    void watch(const QByteArray& file, const QByteArray& urlPath);
    void fileChangedOnDisk(const QString& file);
    void sendFileChanges();
    QByteArray publicPath() const; // the page's place without the key
    QByteArray pagePath() const;
    QByteArray charset() const; // the page's, as served

    std::vector<QTcpServer*> listeners_;
    std::vector<std::unique_ptr<Connection>> connections_;
    QWebSocketServer* channels_ = nullptr;             // the live channels' handshakes, on sockets handed over
    std::vector<QPointer<QTcpSocket>> channelSockets_; // handed over: in a handshake or a live channel
    std::vector<QWebSocket*> tabs_;                    // live channels open
    QString error_;
    quint16 port_ = 0;
    QByteArray key_; // random for each run: the first component of every address the browser may use
    struct Code {
        QByteArray value;
        std::chrono::steady_clock::time_point issued;
    };
    std::deque<Code> codes_; // one-time codes not used yet
    std::optional<std::chrono::steady_clock::time_point> lastClick_;
    Clock clock_ = [] { return std::chrono::steady_clock::now(); };
    PeerCheck peerCheck_;
    std::uint64_t activity_ = 0; // stamps when connections fall idle
    std::string folder_;         // empty: the page has no folder
    std::string realFolder_;     // the folder with every link resolved
    std::string name_ = kNoFolderPageName;
    bool namedOnly_ = false;         // the folder is a download folder or the home folder: named files only
    std::vector<std::string> named_; // the files the page names, sorted, as of namedRevision_
    std::uint64_t namedRevision_ = ~std::uint64_t(0);
    unsigned generation_ = 1; // the folder's number in the address, new at every move
    std::uint64_t revision_ = 0;
    QByteArray served_; // the page as served, live script included; made when first asked for a page tabs hold
    quorvel::PageEncoding encoding_ = quorvel::PageEncoding::Windows1252;
    // The page's text as the tabs hold it, when it is small enough to be held there; edits go as splices of it.
    std::optional<std::string> held_;
    QString caretMessage_; // the last caret message, for tabs that open later
    int requestTimeoutMs_ = kRequestTimeoutMs;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    QTimer timeouts_;
    QFileSystemWatcher* watcher_ = nullptr;
    QHash<QString, QByteArray> watched_; // file on disk -> its address
    QSet<QByteArray> changedFiles_;
    QTimer fileChanges_;
};
