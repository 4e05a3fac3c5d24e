// The live channels: Qt's WebSocket handshake on connections the server has judged, and the words each tab
// is sent, every one built by LiveMessages.h.
#include "LiveChannels.h"

#include "LiveMessages.h"
#include "core/livepage.h"

#include <QTcpSocket>
#include <QWebSocket>
#include <QWebSocketServer>

#include <algorithm>

LiveChannels::LiveChannels(QObject* parent) : QObject(parent) {}

LiveChannels::~LiveChannels()
{
    for (QWebSocket* tab : tabs_)
        tab->disconnect(this);
}

void LiveChannels::listen(int handshakeMs)
{
    handshakes_ = new QWebSocketServer(QStringLiteral("Quorvel"), QWebSocketServer::NonSecureMode, this);
    handshakes_->setMaxPendingConnections(kMaxChannels);
    handshakes_->setHandshakeTimeout(handshakeMs);
    connect(handshakes_, &QWebSocketServer::newConnection, this, &LiveChannels::opened);
}

void LiveChannels::setHandshakeTimeout(int handshakeMs)
{
    if (handshakes_)
        handshakes_->setHandshakeTimeout(handshakeMs);
}

int LiveChannels::count() const
{
    return static_cast<int>(std::count_if(sockets_.begin(), sockets_.end(), [](const auto& socket) {
        return socket && socket->state() == QAbstractSocket::ConnectedState;
    }));
}

bool LiveChannels::hasRoom()
{
    std::erase_if(sockets_,
                  [](const auto& socket) { return !socket || socket->state() != QAbstractSocket::ConnectedState; });
    return count() < kMaxChannels;
}

void LiveChannels::take(QTcpSocket* socket, const QByteArray& header)
{
    for (qsizetype i = header.size(); i-- > 0;)
        socket->ungetChar(header[i]);
    sockets_.emplace_back(socket);
    // Everything queued to a tab counts, the answers to its pings too: a tab that sends and never reads is
    // dropped once the bound is passed. Checked before each read, which the socket's read buffer keeps
    // to the request header's limit, so the queue passes the bound by that much at most.
    connect(socket, &QTcpSocket::readyRead, this, [socket] {
        if (socket->bytesToWrite() > kMaxBacklogBytes)
            socket->abort();
    });
    handshakes_->handleConnection(socket);
}

void LiveChannels::opened()
{
    while (QWebSocket* tab = handshakes_->nextPendingConnection()) {
        tab->setParent(this); // Qt hands it over without a parent: it goes with the channels
        tab->setMaxAllowedIncomingFrameSize(kMaxMessageBytes);
        tab->setMaxAllowedIncomingMessageSize(kMaxMessageBytes);
        tabs_.push_back(tab);
        connect(tab, &QWebSocket::disconnected, this, [this, tab] { close(tab); });
        // Where the page is, and its revision: a tab that shows an older address, or an older revision,
        // catches up at once.
        tab->sendTextMessage(liveMessage::move(pagePath_));
        sendPage(tab);
        if (!caretMessage_.isEmpty())
            tab->sendTextMessage(caretMessage_);
    }
}

void LiveChannels::close(QWebSocket* tab)
{
    if (std::erase(tabs_, tab) == 0)
        return;
    tab->disconnect(this);
    tab->abort();
    tab->deleteLater();
}

void LiveChannels::moveTo(const QByteArray& pagePath)
{
    pagePath_ = pagePath;
    tellAll(liveMessage::move(pagePath_));
}

void LiveChannels::publishHeld(std::string_view pageBytes, std::uint64_t revision, std::string_view charset,
                               bool newEncoding)
{
    const std::uint64_t base = revision_;
    revision_ = revision;
    charset_ = charset;
    if (!held_ || newEncoding) {
        held_.emplace(pageBytes);
        toAll([this](QWebSocket* tab) { sendPage(tab); });
        return;
    }
    // What changed, as one splice of the text the tabs hold: a key is a few bytes on the channel.
    const quorvel::Splice splice = quorvel::spliceBetween(*held_, pageBytes);
    const QByteArray message = liveMessage::edit(revision_, base, splice);
    held_->replace(splice.at, splice.removed, splice.inserted);
    tellAll(message);
}

void LiveChannels::publishLarge(std::uint64_t revision)
{
    revision_ = revision;
    held_.reset();
    tellAll(liveMessage::page(revision_));
}

void LiveChannels::setCaret(const std::optional<QByteArray>& path)
{
    caretMessage_ = liveMessage::caret(path);
    tellAll(caretMessage_);
}

void LiveChannels::fileChanged(const QByteArray& urlPath) { tellAll(liveMessage::file(urlPath)); }

void LiveChannels::sendPage(QWebSocket* tab)
{
    if (!held_) {
        tab->sendTextMessage(liveMessage::page(revision_));
        return;
    }
    tab->sendBinaryMessage(liveMessage::text(revision_, charset_, *held_));
}

void LiveChannels::toAll(const std::function<void(QWebSocket*)>& send)
{
    // A copy: a tab that stopped reading gets no backlog; it is dropped, and reconnects.
    for (QWebSocket* tab : std::vector<QWebSocket*>(tabs_)) {
        if (tab->bytesToWrite() > kMaxBacklogBytes) {
            close(tab);
            continue;
        }
        send(tab);
        // Written now, not on the event loop's next turn: a key costs one wake-up the fewer.
        tab->flush();
    }
}

void LiveChannels::tellAll(const QString& message)
{
    toAll([&message](QWebSocket* tab) { tab->sendTextMessage(message); });
}

void LiveChannels::tellAll(const QByteArray& binaryMessage)
{
    toAll([&binaryMessage](QWebSocket* tab) { tab->sendBinaryMessage(binaryMessage); });
}
