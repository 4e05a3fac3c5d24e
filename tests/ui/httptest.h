// Helpers for tests of the preview server: raw HTTP exchanges over a socket, and live channels over a
// WebSocket, waited for without blocking the server, which runs on the same thread.
#pragma once

#include <QHostAddress>
#include <QNetworkRequest>
#include <QTcpSocket>
#include <QWebSocket>
#include <QtTest>

#include <memory>

namespace httptest {

struct Reply {
    int status = 0; // 0: no complete answer
    QByteArray head;
    QByteArray body;
    bool closed = false; // the server ended the connection

    // A header's value, or empty; names in any letter case.
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : head.split('\n')) {
            const qsizetype colon = line.indexOf(':');
            if (colon > 0 && line.left(colon).trimmed().toLower() == name.toLower())
                return line.mid(colon + 1).trimmed();
        }
        return {};
    }
};

// Splits what arrived into a reply once it is whole: the header and
// Content-Length bytes of body (none for HEAD). Returns the bytes consumed, or 0.
inline qsizetype parseReply(const QByteArray& data, bool head, Reply& reply)
{
    const qsizetype end = data.indexOf("\r\n\r\n");
    if (end < 0)
        return 0;
    Reply parsed;
    parsed.head = data.left(end);
    parsed.status = parsed.head.mid(9, 3).toInt();
    const QByteArray length = parsed.header("Content-Length");
    const qsizetype size = head || length.isEmpty() ? 0 : length.toLongLong();
    if (data.size() < end + 4 + size)
        return 0;
    parsed.body = data.mid(end + 4, size);
    reply = parsed;
    return end + 4 + size;
}

// A connection to the server that stays open between requests.
class Client {
public:
    explicit Client(quint16 port, const QHostAddress& address = QHostAddress::LocalHost)
    {
        socket_.connectToHost(address, port);
        (void)QTest::qWaitFor(
            [this] {
                return socket_.state() == QAbstractSocket::ConnectedState ||
                       socket_.state() == QAbstractSocket::UnconnectedState;
            },
            5000);
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray& bytes) { socket_.write(bytes); }

    // The next whole reply, or one with status 0 when none came within timeoutMs.
    Reply reply(bool head = false, int timeoutMs = 5000)
    {
        Reply result;
        (void)QTest::qWaitFor(
            [&] {
                data_ += socket_.readAll();
                if (const qsizetype used = parseReply(data_, head, result)) {
                    data_.remove(0, used);
                    return true;
                }
                return socket_.state() == QAbstractSocket::UnconnectedState;
            },
            timeoutMs);
        result.closed = closedWithin(0);
        return result;
    }

    // Everything that arrives within ms (for a stream that does not end).
    QByteArray readFor(int ms)
    {
        QTest::qWait(ms);
        data_ += socket_.readAll();
        return std::exchange(data_, {});
    }

    // Waits until text has arrived, then returns everything so far.
    QByteArray waitFor(const QByteArray& text, int timeoutMs = 5000)
    {
        (void)QTest::qWaitFor(
            [&] {
                data_ += socket_.readAll();
                return data_.contains(text);
            },
            timeoutMs);
        return std::exchange(data_, {});
    }

    bool closedWithin(int ms)
    {
        if (socket_.state() != QAbstractSocket::UnconnectedState)
            (void)QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, ms);
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }

private:
    QTcpSocket socket_;
    QByteArray data_;
};

// A tab's live channel, as live.js opens it, under the run's key ("/KEY"), from the page's own origin unless
// told, with the cookies a browser sends along.
class LiveTab {
public:
    LiveTab(quint16 port, const QByteArray& key, const QString& origin = {}, const QByteArray& cookies = {})
        : socket_(origin.isEmpty() ? QStringLiteral("http://127.0.0.1:%1").arg(port) : origin)
    {
        QObject::connect(&socket_, &QWebSocket::textMessageReceived,
                         [this](const QString& message) { messages_ << message; });
        // A binary message is listed by its first line; its bytes are applied to the page as a tab would.
        QObject::connect(&socket_, &QWebSocket::binaryMessageReceived, [this](const QByteArray& message) {
            const qsizetype end = message.indexOf('\n');
            const QList<QByteArray> fields = message.left(end).split(' ');
            const QByteArray bytes = message.mid(end + 1);
            if (fields[0] == "text")
                page_ = bytes;
            else if (fields[0] == "edit" && fields.size() == 5)
                page_.replace(fields[3].toLongLong(), fields[4].toLongLong(), bytes);
            messages_ << QString::fromLatin1(message.left(end));
        });
        QNetworkRequest request(QUrl(QStringLiteral("ws://127.0.0.1:%1").arg(port) + QString::fromLatin1(key) +
                                     QStringLiteral("/_live/socket")));
        if (!cookies.isEmpty())
            request.setRawHeader("Cookie", cookies);
        socket_.open(request);
        (void)QTest::qWaitFor([this] { return socket_.state() != QAbstractSocket::ConnectingState; }, 5000);
    }
    bool connected() const { return socket_.state() == QAbstractSocket::ConnectedState; }

    // The messages up to and including the first that starts with prefix, which is last; empty when none
    // came within timeoutMs.
    QStringList waitFor(const QString& prefix, int timeoutMs = 5000)
    {
        qsizetype at = -1;
        (void)QTest::qWaitFor(
            [&] {
                for (at = 0; at < messages_.size() && !messages_[at].startsWith(prefix); ++at) {
                }
                return at < messages_.size();
            },
            timeoutMs);
        if (at < 0 || at >= messages_.size())
            return {};
        const QStringList got = messages_.first(at + 1);
        messages_.remove(0, at + 1);
        return got;
    }

    // The page's bytes as the messages so far make it.
    QByteArray page() const { return page_; }
    void say(const QString& message) { socket_.sendTextMessage(message); }

    bool closedWithin(int ms)
    {
        (void)QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::UnconnectedState; }, ms);
        return socket_.state() == QAbstractSocket::UnconnectedState;
    }

private:
    QWebSocket socket_;
    QStringList messages_;
    QByteArray page_;
};

// One request on a connection of its own.
inline Reply exchange(quint16 port, const QByteArray& request, bool head = false)
{
    Client client(port);
    if (!client.connected())
        return {};
    client.send(request);
    return client.reply(head);
}

} // namespace httptest
