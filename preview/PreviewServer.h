// PreviewServer: the loopback HTTP server that shows the page being edited, and the files of its folder,
// to this user's browser only, with a live channel that tells open tabs when the page changes.
#pragma once

#include "core/encoding.h"
#include "core/sourcetree.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QFileSystemWatcher;
class QTcpServer;
class QTcpSocket;

class PreviewServer final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PreviewServer)

public:
    // The limits that keep a bad or hostile client from hurting the editor.
    // A browser's request header is under 2 KB (a long cookie list included);
    // 16 KB leaves room for any real one.
    static constexpr qsizetype kMaxHeaderBytes = 16 * 1024;
    // Chromium and Firefox open at most 6 connections to one host, a few tabs
    // a few more; everything beyond this is dropped as it arrives.
    static constexpr int kMaxConnections = 64;
    // Open tabs (one live channel each).
    static constexpr int kMaxLiveChannels = 16;
    // Time for a request's header to arrive whole, and for a response to make
    // progress, before the connection is dropped (slow clients).
    static constexpr int kRequestTimeoutMs = 10'000;
    // An idle kept-alive connection is closed after this.
    static constexpr int kIdleTimeoutMs = 30'000;
    // Shorter ones for tests of slow clients.
    void setTimeouts(int requestMs, int idleMs);
    // Files go out a piece at a time, so neither a large file nor a client
    // that does not read makes memory grow.
    static constexpr qint64 kChunkBytes = 64 * 1024;
    // The page, already in memory, goes out in pieces this large: a 1 MB page
    // in 64 KB pieces took 16 turns of the event loop, 200 ms of a busy machine.
    static constexpr qint64 kPageChunkBytes = 4 * 1024 * 1024;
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
    // revision, which open tabs fetch and show.
    void publish(std::string_view pageBytes, quorvel::PageEncoding encoding);
    std::uint64_t revision() const { return revision_; }

    // The page's address, which grants nothing by itself.
    QUrl pageUrl() const;
    // The address with a new one-time code, traded on first use for the
    // cookie that grants access.
    QUrl launchUrl();

    // The element the editor's caret is in, as a path of the page's tree
    // ("1.0.2"), which open tabs outline; nothing hides the outline. Tabs that
    // open later are told too.
    void setCaret(const std::optional<QByteArray>& path);

    int connectionCount() const { return static_cast<int>(connections_.size()); }
    int liveChannelCount() const;

signals:
    // A tab fetched the page at this revision.
    void pageFetched(std::uint64_t revision);
    // A Ctrl+click in a tab that showed revision: the editor goes to place.
    void placeClicked(const quorvel::TreePlace& place, std::uint64_t revision);

private:
    struct Connection;
    struct Request;

    void accept(QTcpServer* listener);
    void readRequests(Connection* connection);
    void handle(Connection* connection, const Request& request);
    void serveFile(Connection* connection, const Request& request, const std::vector<std::string>& path);
    void openLiveChannel(Connection* connection, const Request& request);
    void showPlace(Connection* connection, const Request& request);
    void respond(Connection* connection, int status, const QByteArray& headers, const QByteArray& body,
                 bool head = false);
    void startBody(Connection* connection, const QByteArray& header, const QByteArray& body, int fd, qint64 size);
    void sendMore(Connection* connection);
    void finishResponse(Connection* connection);
    void drop(Connection* connection);
    void checkTimeouts();
    void tellLiveChannels(const QByteArray& event);
    void watch(const QByteArray& file, const QByteArray& urlPath);
    void fileChangedOnDisk(const QString& file);
    void sendFileChanges();
    QByteArray pagePath() const;
    QByteArray cookieName() const;

    std::vector<QTcpServer*> listeners_;
    std::vector<std::unique_ptr<Connection>> connections_;
    QString error_;
    quint16 port_ = 0;
    QByteArray secret_;            // the cookie's value
    std::deque<QByteArray> codes_; // one-time codes not used yet
    std::string folder_;           // empty: the page has no folder
    std::string realFolder_;       // the folder with every link resolved
    std::string name_ = kNoFolderPageName;
    unsigned generation_ = 1; // the folder's number in the address, new at every move
    std::uint64_t revision_ = 0;
    QByteArray served_; // the page as served, live script included
    QByteArray charset_ = "windows-1252";
    QByteArray caretEvent_; // the last caret event, for tabs that open later
    int requestTimeoutMs_ = kRequestTimeoutMs;
    int idleTimeoutMs_ = kIdleTimeoutMs;
    QTimer timeouts_;
    QFileSystemWatcher* watcher_ = nullptr;
    QHash<QString, QByteArray> watched_; // file on disk -> its address
    QSet<QByteArray> changedFiles_;
    QTimer fileChanges_;
};
