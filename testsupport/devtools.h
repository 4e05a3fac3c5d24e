// A headless Chromium driven through its DevTools protocol over a QWebSocket: tabs, navigate, evaluate.
// Waits run the event loop, so an editor and its preview server on the same thread keep working meanwhile.
#pragma once

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRectF>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QWebSocket>

#include <functional>
#include <map>
#include <memory>

namespace devtools {

class Browser {
public:
    static QString program() { return QStandardPaths::findExecutable(QStringLiteral("chromium")); }

    Browser() = default;
    Browser(const Browser&) = delete;
    Browser& operator=(const Browser&) = delete;
    ~Browser()
    {
        socket_.close();
        if (process_.state() != QProcess::NotRunning) {
            process_.terminate();
            if (!process_.waitForFinished(5000)) {
                process_.kill();
                process_.waitForFinished(5000);
            }
        }
        // Its helper processes may still write into the profile for a moment after it has gone.
        // QDir's removal, unlike QTemporaryDir's, does not warn when it has to try again.
        profile_.setAutoRemove(false);
        QDir profile(profile_.path());
        for (int tries = 0; tries < 50 && profile.exists() && !profile.removeRecursively(); ++tries)
            QThread::msleep(100);
    }

    // Starts the browser with a fresh profile and opens one blank tab; false, with error(), when it cannot.
    bool start()
    {
        if (program().isEmpty())
            return fail(QStringLiteral("no chromium on PATH"));
        if (!profile_.isValid())
            return fail(QStringLiteral("no profile folder"));
        // Nothing here reaches beyond this machine: no background or component traffic, no sync, no QUIC.
        process_.setProgram(program());
        process_.setArguments({"--headless", "--no-sandbox", "--disable-gpu", "--disable-quic", "--no-first-run",
                               "--disable-background-networking", "--disable-component-update", "--disable-sync",
                               "--disable-default-apps", "--disable-extensions", "--no-default-browser-check",
                               "--window-size=800,600", "--user-data-dir=" + profile_.path(),
                               "--remote-debugging-port=0", "about:blank"});
        // Its complaints about the missing desktop bus and the like are not the test's business.
        process_.setStandardOutputFile(QProcess::nullDevice());
        process_.setStandardErrorFile(QProcess::nullDevice());
        process_.start();
        if (!process_.waitForStarted(10000))
            return fail(QStringLiteral("chromium did not start: ") + process_.errorString());
        const QString portFile = profile_.filePath(QStringLiteral("DevToolsActivePort"));
        QList<QByteArray> lines;
        (void)QTest::qWaitFor(
            [&] {
                QFile file(portFile);
                if (file.open(QIODevice::ReadOnly))
                    lines = file.readAll().split('\n');
                return lines.size() >= 2 || process_.state() == QProcess::NotRunning;
            },
            30000);
        if (lines.size() < 2)
            return fail(QStringLiteral("chromium wrote no DevToolsActivePort"));
        QObject::connect(&socket_, &QWebSocket::textMessageReceived, [this](const QString& text) { received(text); });
        socket_.open(QUrl(QStringLiteral("ws://127.0.0.1:%1%2")
                              .arg(QString::fromLatin1(lines[0].trimmed()), QString::fromLatin1(lines[1].trimmed()))));
        (void)QTest::qWaitFor([this] { return socket_.state() == QAbstractSocket::ConnectedState; }, 10000);
        if (socket_.state() != QAbstractSocket::ConnectedState)
            return fail(QStringLiteral("no DevTools connection: ") + socket_.errorString());
        session_ = openTab();
        if (session_.isEmpty())
            return fail(QStringLiteral("no DevTools session"));
        return true;
    }

    // Opens another blank tab; its session, which navigate and evaluate take, or empty.
    QString openTab()
    {
        const QJsonObject target = call("Target.createTarget", {{"url", "about:blank"}});
        const QJsonObject attached =
            call("Target.attachToTarget", {{"targetId", target.value("targetId")}, {"flatten", true}});
        const QString session = attached.value("sessionId").toString();
        if (!session.isEmpty()) {
            call("Page.enable", {}, session);
            call("Runtime.enable", {}, session);
        }
        return session;
    }

    QString error() const { return error_; }

    // Sends a command and waits for its answer's result (empty on error or timeout).
    QJsonObject call(const QString& method, const QJsonObject& params, const QString& session = {},
                     int timeoutMs = 20000)
    {
        const int id = ++lastId_;
        QJsonObject message{{"id", id}, {"method", method}, {"params", params}};
        if (!session.isEmpty())
            message.insert("sessionId", session);
        socket_.sendTextMessage(QString::fromUtf8(QJsonDocument(message).toJson(QJsonDocument::Compact)));
        (void)QTest::qWaitFor([&] { return answers_.count(id) > 0; }, timeoutMs);
        const QJsonObject answer = answers_[id];
        answers_.erase(id);
        return answer.value("result").toObject();
    }

    // Opens an http url in a tab (the first one unless told) and waits until a page from it has loaded.
    bool navigate(const QUrl& url, QString session = {})
    {
        if (session.isEmpty())
            session = session_;
        // The page shown until now marks itself, so that its own readyState is never taken for the new one's
        // (an address that redirects leaves it in place for a round trip more).
        evaluate("window.quorvelLeaving = true", 20000, session);
        call("Page.navigate", {{"url", QString::fromLatin1(url.toEncoded())}}, session);
        return QTest::qWaitFor(
            [&] {
                return evaluate("(window.quorvelLeaving ? 'old:' : location.protocol) + document.readyState", 20000,
                                session)
                           .toString() == "http:complete";
            },
            20000);
    }

    // A command to the tab, and its answer's result.
    QJsonObject inTab(const QString& method, const QJsonObject& params) { return call(method, params, session_); }

    // A left click with Ctrl held, 2 pixels into the first client rectangle that expression (a Range or an
    // Element) gives, half way down.
    void ctrlClick(const QString& expression)
    {
        const QJsonObject at = evaluate("(() => { const r = (" + expression +
                                        ").getClientRects()[0]; return {x: r.left + 2, y: r.top + r.height / 2}; })()")
                                   .toObject();
        for (const char* type : {"mousePressed", "mouseReleased"})
            inTab("Input.dispatchMouseEvent", {{"type", type},
                                               {"x", at.value("x")},
                                               {"y", at.value("y")},
                                               {"button", "left"},
                                               {"clickCount", 1},
                                               {"modifiers", 2}}); // Ctrl
    }

    // The text of the live preview's outline label in the tab, read through its closed shadow root as
    // DevTools sees it; empty when no outline shows.
    QString outlineLabel()
    {
        return outlineLabelNode().value("children").toArray().first().toObject().value("nodeValue").toString();
    }
    // Where the outline's label is in the tab's view: its border box's left, top, right and bottom.
    QRectF outlineLabelBox()
    {
        const QJsonObject node = outlineLabelNode();
        if (node.isEmpty())
            return {};
        const QJsonArray quad = inTab("DOM.getBoxModel", {{"backendNodeId", node.value("backendNodeId")}})
                                    .value("model")
                                    .toObject()
                                    .value("border")
                                    .toArray();
        return QRectF(QPointF(quad[0].toDouble(), quad[1].toDouble()), QPointF(quad[4].toDouble(), quad[5].toDouble()));
    }
    // The label's node as DevTools describes it, or an empty object when no outline shows.
    QJsonObject outlineLabelNode()
    {
        const int root = inTab("DOM.getDocument", {{"depth", 1}}).value("root").toObject().value("nodeId").toInt();
        const int host =
            inTab("DOM.querySelector", {{"nodeId", root}, {"selector", "quorvel-outline"}}).value("nodeId").toInt();
        if (!host)
            return {};
        const std::function<QJsonObject(const QJsonObject&)> find = [&](const QJsonObject& node) {
            if (node.value("attributes").toArray().contains(QStringLiteral("label")))
                return node;
            for (const char* key : {"children", "shadowRoots"}) {
                for (const QJsonValue child : node.value(key).toArray()) {
                    if (const QJsonObject found = find(child.toObject()); !found.isEmpty())
                        return found;
                }
            }
            return QJsonObject();
        };
        return find(
            inTab("DOM.describeNode", {{"nodeId", host}, {"depth", -1}, {"pierce", true}}).value("node").toObject());
    }

    // The value of a JavaScript expression in a tab (a promise is awaited).
    QJsonValue evaluate(const QString& expression, int timeoutMs = 20000, const QString& session = {})
    {
        const QJsonObject result =
            call("Runtime.evaluate", {{"expression", expression}, {"returnByValue", true}, {"awaitPromise", true}},
                 session.isEmpty() ? session_ : session, timeoutMs);
        return result.value("result").toObject().value("value");
    }

private:
    bool fail(const QString& why)
    {
        error_ = why;
        return false;
    }

    void received(const QString& text)
    {
        const QJsonObject message = QJsonDocument::fromJson(text.toUtf8()).object();
        if (message.contains("id"))
            answers_[message.value("id").toInt()] = message;
    }

    QTemporaryDir profile_;
    QProcess process_;
    QWebSocket socket_;
    QString session_;
    QString error_;
    int lastId_ = 0;
    std::map<int, QJsonObject> answers_;
};

} // namespace devtools
