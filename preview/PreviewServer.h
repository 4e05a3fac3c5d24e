// PreviewServer: the loopback HTTP server that shows the page being edited, and the files of its folder,
// to this user's browser only, with a live channel (a WebSocket a tab) that tells open tabs when the page
// changes.
#pragma once

#include "LiveChannels.h"
#include "PeerCheck.h"
#include "Preview.h"
#include "StaticFiles.h"
#include "core/descriptor.h"
#include "core/encoding.h"
#include "core/httprequest.h"
#include "core/sourcetree.h"

#include <QByteArray>
#include <QObject>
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

class QTcpServer;
class QTcpSocket;

class PreviewServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewServer)

public:
    // The limits that keep a bad or hostile client from hurting the editor.
    // A request's header, Cookie lines aside (see quorvel::RequestReader); the
    // time a request has (kRequestTimeoutMs) bounds those.
    static constexpr qsizetype kMaxHeaderBytes = qsizetype(quorvel::kMaxRequestHeaderBytes);
    // Chromium and Firefox open at most 6 connections to one host, a few tabs
    // a few more. When all are taken, the one idle longest makes room.
    static constexpr int kMaxConnections = 64;
    // Open tabs, each with a live channel (see LiveChannels).
    static constexpr int kMaxLiveChannels = LiveChannels::kMaxChannels;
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
    int liveChannelCount() const { return channels_->count(); }

signals:
    // A Ctrl+click in a tab that showed revision: the editor goes to place.
    void placeClicked(const quorvel::TreePlace& place, std::uint64_t revision);
    // A request was answered with a refusal or an error (status 400 and up).
    void requestRefused(int status);

private:
    struct Connection;
    using Request = quorvel::HttpRequest;

    void accept(QTcpServer* listener);
    void readRequests(Connection* connection);
    bool readHeader(Connection* connection);
    void handle(Connection* connection, const Request& request);
    void serveFile(Connection* connection, const Request& request, const std::vector<std::string>& path);
    void openLiveChannel(Connection* connection, const Request& request);
    void showPlace(Connection* connection, const Request& request);
    void respond(Connection* connection, int status, const QByteArray& headers, const QByteArray& body,
                 bool head = false);
    // Refused, or an error: the status line as a plain text, Allow with a 405, and requestRefused.
    void refuse(Connection* connection, int status, bool head = false, const QByteArray& allow = {});
    void startBody(Connection* connection, const QByteArray& header, const QByteArray& body, quorvel::Descriptor file,
                   qint64 size);
    void sendMore(Connection* connection);
    void finishResponse(Connection* connection);
    bool dropLongestIdle();
    bool takeCode(std::string_view code);
    void drop(Connection* connection);
    void release(Connection* connection);
    void checkTimeouts();
    QByteArray publicPath() const; // the page's place without the key
    QByteArray pagePath() const;
    QByteArray charset() const; // the page's, as served

    std::vector<QTcpServer*> listeners_;
    std::vector<std::unique_ptr<Connection>> connections_;
    LiveChannels* channels_ = nullptr; // the open tabs' live channels
    StaticFiles* files_ = nullptr;     // the page folder's files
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
    std::string name_ = kNoFolderPageName;
    unsigned generation_ = 1; // the folder's number in the address, new at every move
    std::uint64_t revision_ = 0;
    QByteArray served_; // the page as served, live script included; made when first asked for a page tabs hold
    quorvel::PageEncoding encoding_ = quorvel::PageEncoding::Windows1252;
    int requestTimeoutMs_ = kRequestTimeoutMs;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    QTimer timeouts_;
};
