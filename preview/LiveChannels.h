// LiveChannels: the open tabs' live channels (a WebSocket a tab), what they are told, and what a tab that
// opens one is told first.
#pragma once

#include "core/lexicon.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

class QTcpSocket;
class QWebSocket;
class QWebSocketServer;

class LiveChannels final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(LiveChannels)

public:
    // Open tabs (one live channel each, outside the server's connections: a
    // browser does not count WebSockets against its six). F12 pressed as a
    // refresh opens a tab each time; past this, a new tab shows the page but
    // does not follow it.
    static constexpr int kMaxChannels = 64;
    // A tab never speaks on its live channel; anything larger than this from
    // it ends the channel.
    static constexpr quint64 kMaxMessageBytes = 1024;
    // A tab that has this much still to take from its channel (a whole page
    // and then some edits) has stopped reading: it is dropped, and reconnects.
    static constexpr qint64 kMaxBacklogBytes = qint64(quorvel::kLivePageBytes) + 64 * 1024;

    explicit LiveChannels(QObject* parent = nullptr);
    ~LiveChannels() override;

    // Ready for handshakes, each given handshakeMs to finish.
    void listen(int handshakeMs);
    void setHandshakeTimeout(int handshakeMs);
    int count() const;
    // True when one more tab may open a channel; channels that closed are let go first.
    bool hasRoom();
    // A connection whose request for a channel the server has judged, handed over: header is that request
    // as it came but for its Cookie lines, which the handshake reads again.
    void take(QTcpSocket* socket, const QByteArray& header);

    // What every tab is told, and a tab that opens later is told first: where the page is, its text (a
    // page small enough for tabs to hold) or revision, and the caret's element.
    void moveTo(const QByteArray& pagePath);
    // A new revision of a page small enough for the tabs to hold: sent as the splice that turns the text
    // they hold into it, or whole when they hold none or it is in another encoding.
    void publishHeld(std::string_view pageBytes, std::uint64_t revision, std::string_view charset, bool newEncoding);
    // A new revision of a larger page, which tabs fetch.
    void publishLarge(std::uint64_t revision);
    void setCaret(const std::optional<QByteArray>& path);
    // Told to open tabs only.
    void fileChanged(const QByteArray& urlPath);

    // The page's text as the tabs hold it, or nothing for a page too large to be held.
    const std::optional<std::string>& held() const { return held_; }

private:
    void opened();
    void close(QWebSocket* tab);
    void toAll(const std::function<void(QWebSocket*)>& send);
    void tellAll(const QString& message);
    void tellAll(const QByteArray& binaryMessage);
    void sendPage(QWebSocket* tab);

    QWebSocketServer* handshakes_ = nullptr;    // the channels' handshakes, on sockets handed over
    std::vector<QPointer<QTcpSocket>> sockets_; // handed over: in a handshake or a live channel
    std::vector<QWebSocket*> tabs_;             // live channels open
    QByteArray pagePath_;
    std::uint64_t revision_ = 0;
    std::string charset_;
    // The page's text as the tabs hold it, when it is small enough to be held there; edits go as splices of it.
    std::optional<std::string> held_;
    QString caretMessage_; // the last caret message, for tabs that open later
};
