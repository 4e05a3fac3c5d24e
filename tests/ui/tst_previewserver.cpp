// The preview server without a browser: who it answers, what it serves, and what bad clients get.
#include "PreviewServer.h"
#include "core/livepage.h"
#include "core/pagefile.h"
#include "httptest.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace httptest;

namespace {

// The test macros are used here in a plain function, so a failed one marks the running test as
// failed and returns from this helper only; the caller goes on with its next line. Opening with
// WriteOnly cuts off any old content, which lets a test rewrite a file in place. The destructor
// closes the file, so its bytes are on disk when the call returns.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// The copy goes by length and does not stop at a zero byte, which UTF-16 pages need: half the
// bytes of their ASCII characters are zero.
QByteArray fromStd(const std::string& bytes) { return QByteArray::fromStdString(bytes); }

// A Cookie header line as a browser sends the cookies that pages on other ports of 127.0.0.1 set.
QByteArray tossedCookies(int count, int size)
{
    // For example, a count of 2 and a size of 3 give "Cookie: c0=vvv; c1=vvv" and the line end.
    // The result is a whole header line and can be dropped between two others as it is.
    QByteArray line = "Cookie: ";
    for (int i = 0; i < count; ++i)
        line += (i ? "; c" : "c") + QByteArray::number(i) + "=" + QByteArray(size, 'v');
    return line + "\r\n";
}

// The throwaway ordinary user scripts/test.sh makes for its root pass.
constexpr char kOtherUser[] = "quorvel-test";

// Every answer keeps the page out of the disk cache and out of other sites' frames and reads.
void checkPrivate(const Reply& reply)
{
    QCOMPARE(reply.header("Cache-Control"), QByteArray("no-store"));
    QCOMPARE(reply.header("Content-Security-Policy"), QByteArray("frame-ancestors 'self'"));
    QCOMPARE(reply.header("X-Frame-Options"), QByteArray("SAMEORIGIN"));
    QCOMPARE(reply.header("Cross-Origin-Resource-Policy"), QByteArray("same-origin"));
    QCOMPARE(reply.header("Referrer-Policy"), QByteArray("same-origin")); // the key leaves in no Referer
}

} // namespace

// One server, listening on loopback, is shared by the test functions; Qt Test runs them in the
// order they are declared, each with its _data rows. Most build raw request text, send it through
// exchange() and compare the Reply, while others hold a Client or LiveTab open. initTestCase
// learns the key by trading a launch code, and page_ then feeds folderPath() and the requests. A
// test that changes the page's place, clock, timeouts or peer check puts it back, because the next
// one builds on the same server.
class TestPreviewServer : public QObject {
    Q_OBJECT

private:
    // Declared before server_, so it is destroyed after it: the folder is still there for as long
    // as a server may be using it.
    QTemporaryDir dir_;
    std::unique_ptr<PreviewServer> server_;
    QByteArray key_;  // "/KEY": what every address of the run begins with
    // A copy, not a live view. After setPage() the address may differ, so tests that move the page
    // and come back read it again from pagePath().
    QByteArray page_; // the page's address path, key included

    // With no name this is the site folder with a slash at its end. setPage() is given
    // dir_.filePath("site") instead, which has none.
    QString site(const QString& name = {}) const { return dir_.filePath("site/" + name); }
    QByteArray hostHeader() const { return "Host: 127.0.0.1:" + QByteArray::number(server_->port()) + "\r\n"; }
    QByteArray get(const QByteArray& target, const QByteArray& extra = {}, const QByteArray& method = "GET") const
    {
        // The extra text lands between the Host line and the Connection line, so every header in
        // it must bring its own line end. The Connection line asks the server to hang up after the
        // answer; tests that need the connection kept build their request by hand.
        return method + " " + target + " HTTP/1.1\r\n" + hostHeader() + extra + "Connection: close\r\n\r\n";
    }
    // An address such as /KEY/x/page.html gives /KEY/x, without a slash at the end. It follows
    // page_, so a stale page_ makes requests go to the wrong folder.
    QByteArray folderPath() const { return page_.left(page_.lastIndexOf('/')); }
    // The page's address as it is now, key included.
    QByteArray pagePath() const { return key_ + server_->pageUrl().path(QUrl::FullyEncoded).toLatin1(); }

    // Where the one-time code of a launch address sends the browser.
    QByteArray tradeCode(const QUrl& launch, quint16 port = 0)
    {
        port = port ? port : server_->port();
        const Reply reply = exchange(port, "GET " + launch.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                                               " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(port) + "\r\n\r\n");
        return reply.header("Location");
    }

private slots:
    void initTestCase()
    {
        // A failure in this function keeps Qt Test from running the tests at all, so the fixtures
        // below can be relied on without checking them again.
        QVERIFY(dir_.isValid());
        QDir root(dir_.path());
        QVERIFY(root.mkpath("site/sub"));
        QVERIFY(root.mkpath("site/folder"));
        writeFile(dir_.filePath("secret.txt"), "outside the folder\n");
        writeFile(site("style.css"), "p { color: rgb(1, 2, 3); }\n");
        writeFile(site("pic.png"), QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(100, 'x'));
        writeFile(site("script.js"), "var a = 1;\n");
        writeFile(site("data.json"), "{}\n");
        writeFile(site("icon.svg"), "<svg xmlns=\"http://www.w3.org/2000/svg\"/>\n");
        writeFile(site("other.html"), "<p>other</p>\n");
        writeFile(site("sub/a.css"), "a {}\n");
        writeFile(site(".hidden"), "hidden\n");
        writeFile(site(".env"), "PASSWORD=secret\n");
        QVERIFY(root.mkpath("site/.git"));
        writeFile(site(".git/config"), "[remote] url = secret\n");
        // The target comes first and the link's name second. These two give hidden things a plain
        // name, so a check of the requested name alone would let them through.
        QVERIFY(QFile::link(site(".env"), site("envlink")));
        QVERIFY(QFile::link(site(".git"), site("gitdir")));
        // The size is 3145745 bytes, odd and so no multiple of a power-of-two block. The content
        // runs 0, 7, 14 and so on and repeats after 251 bytes, which no such block size is a
        // multiple of, so a block lost, repeated or swapped while streaming shows in the
        // comparison.
        QByteArray big(3 * 1024 * 1024 + 17, '\0');
        for (qsizetype i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>(i * 7 % 251);
        writeFile(site("big.bin"), big);
        // This link stays inside the folder and must be served. The two after it lead out, one to
        // a file and one to the parent folder, and must not be.
        QVERIFY(QFile::link(site("style.css"), site("link-in.css")));
        QVERIFY(QFile::link(dir_.filePath("secret.txt"), site("link-out.txt")));
        QVERIFY(QFile::link(dir_.path(), site("up")));
        // Opening a FIFO for reading normally blocks until someone writes to it. Nobody writes to
        // this one, so a server that simply opened it would hang rather than answer.
        QCOMPARE(::mkfifo(QFile::encodeName(site("fifo")).constData(), 0600), 0);

        // The order counts: the launch address needs the port that listen() gets, and the trade
        // needs a page to lead to. The key is never asked of the server directly; it is read out
        // of the Location that the trade returns.
        server_ = std::make_unique<PreviewServer>();
        QVERIFY2(server_->listen(), qPrintable(server_->errorString()));
        server_->setPage(QFile::encodeName(dir_.filePath("site")).toStdString(), "page.html");
        server_->publish("<html><head><title>t</title></head><p>page</p></html>", quorvel::PageEncoding::Windows1252);
        page_ = tradeCode(server_->launchUrl());
        // Cuts at the second slash: /abc/x/page.html has it at index 4, which leaves /abc. The
        // leading slash stays part of key_.
        key_ = page_.left(page_.indexOf('/', 1));
        // Confirms that key plus page URL is the same address the browser is sent to. Later tests
        // refresh page_ that way, without trading a code again.
        QCOMPARE(pagePath(), page_);
    }

    void cleanupTestCase() { server_.reset(); }

    // ---- Private --------------------------------------------------------------------------

    void onlyThisUserIsAnswered_data()
    {
        // The number is a set of bits. The last row joins both sources, to show that having a
        // second one to ask does not let the other user in.
        QTest::addColumn<int>("sources"); // where the server looks the peer's owner up
        QTest::addColumn<QString>("address");
        QTest::addColumn<bool>("otherUser");
        QTest::addColumn<bool>("answered");
        const int diagnostics = PeerCheck::SocketDiagnostics;
        const int tables = PeerCheck::ProcTables;
        QTest::newRow("this user, socket diagnostics") << diagnostics << "127.0.0.1" << false << true;
        QTest::newRow("this user, socket diagnostics, ::1") << diagnostics << "::1" << false << true;
        QTest::newRow("this user, /proc/net/tcp") << tables << "127.0.0.1" << false << true;
        QTest::newRow("this user, /proc/net/tcp6") << tables << "::1" << false << true;
        // With no bit set no lookup can name the peer's owner. Even this user is refused then: an
        // unknown owner counts as a wrong one.
        QTest::newRow("this user, when no source answers") << 0 << "127.0.0.1" << false << false;
        QTest::newRow("another user, socket diagnostics") << diagnostics << "127.0.0.1" << true << false;
        QTest::newRow("another user, socket diagnostics, ::1") << diagnostics << "::1" << true << false;
        QTest::newRow("another user, /proc/net/tcp") << tables << "127.0.0.1" << true << false;
        QTest::newRow("another user, /proc/net/tcp6") << tables << "::1" << true << false;
        QTest::newRow("another user, both sources") << (diagnostics | tables) << "127.0.0.1" << true << false;
    }

    // A client with the right address, as this user or as another: the other gets not a byte.
    void onlyThisUserIsAnswered()
    {
        QFETCH(int, sources);
        QFETCH(QString, address);
        QFETCH(bool, otherUser);
        QFETCH(bool, answered);
        if (otherUser && ::geteuid() != 0)
            QSKIP("another user's client is started with setpriv, which needs root");
        if (otherUser && !::getpwnam(kOtherUser))
            QSKIP("no user quorvel-test to be the other user (scripts/test.sh makes it when run as root)");
        // The probe client is a temporary and is gone once the condition has been evaluated, but
        // the server may still count its connection for a moment.
        if (address == "::1" && !Client(server_->port(), QHostAddress::LocalHostIPv6).connected())
            QSKIP("no ::1 on this machine");
        // Waits until the probe and the connections of earlier tests are gone, so that the count
        // at the end speaks of this row's client alone.
        QTRY_COMPARE(server_->connectionCount(), 0);
        const QByteArray request = "GET " + page_ + " HTTP/1.1\r\n" + hostHeader() + "Connection: close\r\n\r\n";
        QStringList command;
        // User, group and extra groups are all dropped before the client starts. The group is
        // given by the same name, so a group called like the user has to exist too.
        if (otherUser)
            command << "setpriv" << QStringLiteral("--reuid=%1").arg(kOtherUser)
                    << QStringLiteral("--regid=%1").arg(kOtherUser) << "--clear-groups";
        // Bash itself opens the TCP connection as descriptor 3. The word "client" fills $0, so
        // address, port and request are $1, $2 and $3. The request goes through printf with %s,
        // which keeps percent signs in it from being read as a format, and cat copies the answer
        // until the server closes. The limit of 10 seconds ends a stuck client before the 15
        // second wait below runs out.
        command << "timeout"
                << "10"
                << "bash"
                << "-c"
                << "exec 3<>/dev/tcp/$1/$2 && printf %s \"$3\" >&3 && cat <&3"
                << "client" << address << QString::number(server_->port()) << QString::fromLatin1(request);
        QProcess client;
        // The other user may have no right to enter the folder the tests run in; the root folder
        // is open to both.
        client.setWorkingDirectory(QStringLiteral("/"));
        server_->setPeerCheck(PeerCheck(static_cast<unsigned>(sources)));
        client.start(command.takeFirst(), command);
        QVERIFY(client.waitForStarted());
        // This wait keeps the event loop of this thread turning. QProcess::waitForFinished() would
        // block it, and a server working on this thread could then not answer the client being
        // waited for.
        const bool finished = QTest::qWaitFor([&] { return client.state() == QProcess::NotRunning; }, 15000);
        // Put back before the checks that follow, because a failed one returns at once and would
        // leave the later tests with this row's sources.
        server_->setPeerCheck(PeerCheck());
        QVERIFY(finished);
        const QByteArray answer = client.readAllStandardOutput();
        QCOMPARE(answer.startsWith("HTTP/1.1 200 OK\r\n"), answered);
        if (!answered)
            QCOMPARE(answer, QByteArray());
        QCOMPARE(server_->connectionCount(), 0);
    }

    void listensOnLoopbackOnly()
    {
        // Every listening socket on the port, from the system's own tables.
        QStringList addresses;
        // The tables write the port as four upper-case hex digits: 8080 appears as 1F90, and 80
        // would be 0050, hence the padding.
        const QString port = QStringLiteral("%1").arg(server_->port(), 4, 16, QLatin1Char('0')).toUpper();
        for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
            QFile file(QString::fromLatin1(table));
            if (!file.open(QIODevice::ReadOnly))
                continue;
            for (const QByteArray& line : file.readAll().split('\n')) {
                // After simplified() the fields are parted by single spaces: 1 is the local
                // address with its port, 3 the state, where 0A means listening. The size check
                // passes over the empty piece after the last newline, and the heading line has no
                // port to match.
                const QList<QByteArray> fields = line.simplified().split(' ');
                if (fields.size() > 3 && fields[1].endsWith(":" + port.toLatin1()) && fields[3] == "0A")
                    addresses << QString::fromLatin1(fields[1].left(fields[1].indexOf(':')));
            }
        }
        // Without this, finding no socket at all would leave the loop below with nothing to check,
        // and the test would pass.
        QVERIFY(!addresses.isEmpty());
        for (const QString& address : addresses)
            QVERIFY2(address == "0100007F" || address == "00000000000000000000000001000000", qPrintable(address));
    }

    void refusals_data()
    {
        // Two more marks are filled in by the test: %U is the folder's path without the key, and
        // %k is the key without its last character.
        QTest::addColumn<QByteArray>("request"); // %P: the port, %K: the key, %F: the folder's path (key included)
        QTest::addColumn<int>("status");
        const QByteArray host = "Host: 127.0.0.1:%P\r\n";
        // Cookies another page on this host set: any number, of any size, are passed over.
        const QByteArray cookie = "Cookie: a=1; b=2\r\n";
        const QByteArray end = "Connection: close\r\n\r\n";
        const auto row = [&](const char* name, const QByteArray& request, int status) {
            QTest::newRow(name) << request << status;
        };
        // This line is 24038 bytes long, more than the 20000-byte X-Big header that gets a 431
        // below. Both expectations hold only if cookies do not count towards the header limit.
        const QByteArray bigCookies = tossedCookies(6, 4000);
        const QByteArray manyCookies = tossedCookies(200, 20);
        row("allowed", "GET %F/style.css HTTP/1.1\r\n" + host + cookie + end, 200);
        row("localhost", "GET %F/style.css HTTP/1.1\r\nHost: localhost:%P\r\n" + cookie + end, 200);
        row("::1", "GET %F/style.css HTTP/1.1\r\nHost: [::1]:%P\r\n" + cookie + end, 200);
        // DNS rebinding: another name, or the right name on another port.
        row("foreign host", "GET %F/style.css HTTP/1.1\r\nHost: evil.example:%P\r\n" + cookie + end, 403);
        row("host without port", "GET %F/style.css HTTP/1.1\r\nHost: 127.0.0.1\r\n" + cookie + end, 403);
        row("other port", "GET %F/style.css HTTP/1.1\r\nHost: 127.0.0.1:1\r\n" + cookie + end, 403);
        row("no host", "GET %F/style.css HTTP/1.1\r\n" + cookie + end, 403);
        // Both lines are correct, and the request is still malformed: with two Hosts it would be
        // unclear which one the check went by.
        row("two hosts", "GET %F/style.css HTTP/1.1\r\n" + host + host + cookie + end, 400);
        // The credential.
        row("no key", "GET %U/style.css HTTP/1.1\r\n" + host + cookie + end, 403);
        // The folder part stays right and only the part in front of it is wrong, so the 403 comes
        // from the key and not from a missing file.
        row("wrong key", "GET /0%U/style.css HTTP/1.1\r\n" + host + cookie + end, 403);
        row("the key as a cookie", "GET %U/style.css HTTP/1.1\r\n" + host + "Cookie: k=%K\r\n" + end, 403);
        // A key /abc is sent as /ab here. A comparison that took a matching beginning for the
        // whole key would let this through.
        row("the key's start", "GET %k/%U/style.css HTTP/1.1\r\n" + host + end, 403);
        // The key is right and the file exists, yet the request is refused: a code in the query is
        // judged even on an address that would do without it.
        row("unknown code", "GET %F/style.css?code=abc HTTP/1.1\r\n" + host + end, 403);
        // Methods.
        row("HEAD", "HEAD %F/style.css HTTP/1.1\r\n" + host + cookie + end, 200);
        // The address has the key, so the answer is about the method and is 405; the test also
        // looks for the Allow header then.
        row("POST", "POST %F/style.css HTTP/1.1\r\n" + host + cookie + "Content-Length: 3\r\n" + end + "a=b", 405);
        row("PUT", "PUT %F/new.txt HTTP/1.1\r\n" + host + cookie + end, 405);
        row("DELETE", "DELETE %F/style.css HTTP/1.1\r\n" + host + cookie + end, 405);
        row("CORS preflight",
            "OPTIONS %F/style.css HTTP/1.1\r\n" + host + cookie + "Origin: http://evil.example\r\n" +
                "Access-Control-Request-Method: GET\r\n" + end,
            405);
        // Paths.
        row("dot-dot", "GET %F/../secret.txt HTTP/1.1\r\n" + host + cookie + end, 404);
        row("encoded dot-dot", "GET %F/%2e%2E/secret.txt HTTP/1.1\r\n" + host + cookie + end, 404);
        // The file sub/a.css exists and is served when asked for with a plain slash, so the 404 is
        // due to the escaped slash alone.
        row("encoded slash", "GET %F/sub%2Fa.css HTTP/1.1\r\n" + host + cookie + end, 404);
        // Taken as a C string the decoded name would end at the zero byte and open style.css,
        // which exists.
        row("NUL", "GET %F/style.css%00.png HTTP/1.1\r\n" + host + cookie + end, 404);
        row("absolute path", "GET %K//etc/passwd HTTP/1.1\r\n" + host + cookie + end, 404);
        // The host, port and key inside the target are all correct, but the target does not begin
        // with the key, so it is refused before files come into it.
        row("absolute URL", "GET http://127.0.0.1:%P%F/style.css HTTP/1.1\r\n" + host + cookie + end, 403);
        row("hidden file", "GET %F/.hidden HTTP/1.1\r\n" + host + cookie + end, 404);
        row("hidden folder", "GET %F/.git/config HTTP/1.1\r\n" + host + cookie + end, 404);
        // The escape decodes to .env, so the rule on hidden names has to look at the decoded name.
        row("encoded hidden name", "GET %F/%2Eenv HTTP/1.1\r\n" + host + cookie + end, 404);
        row("link to a hidden file", "GET %F/envlink HTTP/1.1\r\n" + host + cookie + end, 404);
        row("through a link to a hidden folder", "GET %F/gitdir/config HTTP/1.1\r\n" + host + cookie + end, 404);
        row("folder", "GET %F/folder HTTP/1.1\r\n" + host + cookie + end, 404);
        row("folder listing", "GET %F/folder/ HTTP/1.1\r\n" + host + cookie + end, 404);
        row("the folder itself", "GET %F HTTP/1.1\r\n" + host + cookie + end, 404);
        // Served, which shows that links are not refused as such; what counts is where they lead.
        row("link inside", "GET %F/link-in.css HTTP/1.1\r\n" + host + cookie + end, 200);
        row("link outside", "GET %F/link-out.txt HTTP/1.1\r\n" + host + cookie + end, 404);
        row("through a link outside", "GET %F/up/secret.txt HTTP/1.1\r\n" + host + cookie + end, 404);
        row("FIFO", "GET %F/fifo HTTP/1.1\r\n" + host + cookie + end, 404);
        row("missing", "GET %F/missing.css HTTP/1.1\r\n" + host + cookie + end, 404);
        // The key is right but the folder part is not that of the page now open, so the answer is
        // 404 and not 403.
        row("an earlier folder", "GET %K/1/style.css HTTP/1.1\r\n" + host + cookie + end, 404);
        row("six cookies of 4 KB", "GET %F/style.css HTTP/1.1\r\n" + host + bigCookies + end, 200);
        row("two hundred small cookies", "GET %F/style.css HTTP/1.1\r\n" + host + manyCookies + end, 200);
        // Malformed.
        row("header too large",
            "GET %F/style.css HTTP/1.1\r\n" + host + "X-Big: " + QByteArray(20000, 'a') + "\r\n" + end, 431);
        row("no version", "GET %F/style.css\r\n" + host + end, 400);
        // Only the request line ends in a bare newline; the headers after it have proper line
        // ends. One such line is enough for a refusal.
        row("bare newlines", "GET %F/style.css HTTP/1.1\n" + host + end, 400);
        // A line that starts with a space once meant that the header above goes on. Here it would
        // add to the Host value that the checks depend on.
        row("folded header", "GET %F/style.css HTTP/1.1\r\n" + host + " folded\r\n" + end, 400);
        // The literal is split because a hex escape takes as many hex digits as follow: written in
        // one piece, \x01b would be the single character 0x1B.
        row("control character", "GET %F/style.css HTTP/1.1\r\n" + host + "X: a\x01" + "b\r\n" + end, 400);
        row("HTTP/2 preface", "PRI * HTTP/2.0\r\n\r\nSM\r\n\r\n", 400);
    }

    // Refuse first: each rule on its own, and nothing that would let another site read an answer.
    void refusals()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        const QByteArray unkeyed = folderPath().mid(key_.size());
        // The replacement tells upper from lower case, so %K and %k stay apart. The folder's path
        // already has the key in it, which is why rows that use %F do not name %K as well.
        request.replace("%P", QByteArray::number(server_->port()))
            .replace("%F", folderPath())
            .replace("%U", unkeyed)
            .replace("%K", key_)
            .replace("%k", key_.chopped(1));
        // The last argument says that the request was a HEAD. Such an answer announces a
        // Content-Length but sends no body, so a reader has to be told not to expect one.
        const Reply reply = exchange(server_->port(), request, request.startsWith("HEAD"));
        QCOMPARE(reply.status, status);
        // Holds for the successful answers and the preflight row as well: without such a header a
        // browser does not let a script of another origin read the answer.
        QVERIFY(!reply.head.toLower().contains("access-control-"));
        checkPrivate(reply);
        if (status == 405)
            QCOMPARE(reply.header("Allow"), QByteArray("GET, HEAD"));
        // The first word is in style.css, the second in the files that must stay out of reach. An
        // error text that repeated a requested path such as secret.txt would fail here too.
        if (status != 200)
            QVERIFY(!reply.body.contains("color") && !reply.body.contains("secret"));
    }

    void aOneTimeCodeLeadsToTheKeyOnce()
    {
        const QUrl launch = server_->launchUrl();
        QCOMPARE(launch.host(), QStringLiteral("127.0.0.1"));
        const QByteArray code = QUrlQuery(launch).queryItemValue("code").toLatin1();
        QVERIFY(code.size() >= 32);                         // 128 bits or more
        QVERIFY(!launch.toEncoded().contains(key_.mid(1))); // the launch address may show in a command line
        QVERIFY(key_.size() > 32);
        const QByteArray target = launch.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        const Reply first = exchange(server_->port(), "GET " + target + " HTTP/1.1\r\n" + hostHeader() + "\r\n");
        QCOMPARE(first.status, 303);
        checkPrivate(first);
        QCOMPARE(first.header("Location"), page_); // the keyed address, no code
        QVERIFY(first.header("Set-Cookie").isEmpty());

        const Reply again = exchange(server_->port(), "GET " + target + " HTTP/1.1\r\n" + hostHeader() + "\r\n");
        // The same target as before, byte for byte; only the earlier trade makes the difference
        // between 303 and 403.
        QCOMPARE(again.status, 403);
        QVERIFY(again.header("Location").isEmpty());
        // A code works only with the right Host and only for GET.
        const QByteArray other = server_->launchUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        QCOMPARE(exchange(server_->port(), "GET " + other + " HTTP/1.1\r\nHost: evil.example:" +
                                               QByteArray::number(server_->port()) + "\r\n\r\n")
                     .status,
                 403);
        // The request before has already spent this code. The status is 403 and not 405 because
        // the target has no key: whoever lacks it is not told which methods work.
        QCOMPARE(exchange(server_->port(), "POST " + other + " HTTP/1.1\r\n" + hostHeader() + "\r\n").status, 403);

        // Each run has a key of its own.
        PreviewServer run;
        QVERIFY(run.listen());
        const QByteArray location = tradeCode(run.launchUrl(), run.port());
        // The second slash of a keyed address sits at an index equal to the key's length with its
        // leading slash: /abc/x has it at 4, and /abc is 4 long. So both runs have keys of equal
        // length, and the next line shows that they differ.
        QCOMPARE(location.indexOf('/', 1), key_.size());
        QVERIFY(!location.startsWith(key_ + "/"));
    }

    void aCodeLivesSixtySecondsForOneTrade_data()
    {
        QTest::addColumn<QByteArray>("before"); // a request that shows the code first (%T: its target), or none
        QTest::addColumn<int>("age");           // seconds between F12 and the trade
        QTest::addColumn<int>("status");
        QTest::newRow("at once") << QByteArray() << 0 << 303;
        // This row and the next stand one second to either side of the limit. What happens at
        // exactly 60 seconds is left open.
        QTest::newRow("after 59 s") << QByteArray() << 59 << 303;
        QTest::newRow("after 61 s") << QByteArray() << 61 << 403;
        QTest::newRow("after an hour") << QByteArray() << 3600 << 403;
        // In this row and the two below, a refused request shows the code first and the proper GET
        // follows with no time in between. It fails as well, so a code is spent by being seen, not
        // by being traded with success.
        QTest::newRow("spent by a refused POST")
            << QByteArray("POST %T HTTP/1.1\r\nHost: 127.0.0.1:%P\r\n\r\n") << 0 << 403;
        QTest::newRow("spent by a foreign Host")
            << QByteArray("GET %T HTTP/1.1\r\nHost: evil.example:%P\r\n\r\n") << 0 << 403;
        QTest::newRow("spent by a refused path")
            << QByteArray("GET /1/%zz?code=%C HTTP/1.1\r\nHost: 127.0.0.1:%P\r\n\r\n") << 0 << 403;
    }

    // Time as the test says: F12 hands out a code, the clock moves on, and the browser trades it.
    void aCodeLivesSixtySecondsForOneTrade()
    {
        QFETCH(QByteArray, before);
        QFETCH(int, age);
        QFETCH(int, status);
        auto now = std::chrono::steady_clock::now();
        // The clock reads this function's own variable by reference, so adding to it below moves
        // the server's time on without any waiting.
        server_->setClock([&now] { return now; });
        const QUrl launch = server_->launchUrl();
        const QByteArray target = launch.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        const QByteArray code = QUrlQuery(launch).queryItemValue("code").toLatin1();
        if (!before.isEmpty()) {
            before.replace("%T", target).replace("%C", code).replace("%P", QByteArray::number(server_->port()));
            QCOMPARE(exchange(server_->port(), before).status, 403);
        }
        now += std::chrono::seconds(age);
        const Reply reply = exchange(server_->port(), "GET " + target + " HTTP/1.1\r\n" + hostHeader() + "\r\n");
        // The real clock returns before the two comparisons below, since a failed one leaves the
        // function and the variable that the test clock refers to would be gone.
        server_->setClock([] { return std::chrono::steady_clock::now(); });
        QCOMPARE(reply.status, status);
        QCOMPARE(reply.header("Location").isEmpty(), status != 303);
    }

    // ---- What is served --------------------------------------------------------------------

    void thePageInItsEncoding_data()
    {
        QTest::addColumn<int>("encoding");
        QTest::addColumn<QByteArray>("charset");
        QTest::newRow("windows-1252") << int(quorvel::PageEncoding::Windows1252) << QByteArray("windows-1252");
        QTest::newRow("utf-8") << int(quorvel::PageEncoding::Utf8) << QByteArray("utf-8");
        // The charset is the same with and without a BOM; the difference shows only in the body's
        // bytes.
        QTest::newRow("utf-8 with BOM") << int(quorvel::PageEncoding::Utf8Bom) << QByteArray("utf-8");
        QTest::newRow("utf-16le") << int(quorvel::PageEncoding::Utf16Le) << QByteArray("utf-16le");
        QTest::newRow("utf-16be") << int(quorvel::PageEncoding::Utf16Be) << QByteArray("utf-16be");
        QTest::newRow("utf-16le without BOM") << int(quorvel::PageEncoding::Utf16LeNoBom) << QByteArray("utf-16le");
        QTest::newRow("utf-16be without BOM") << int(quorvel::PageEncoding::Utf16BeNoBom) << QByteArray("utf-16be");
    }

    // Byte for byte what a save writes, with the script added right after <head> and nothing else changed.
    void thePageInItsEncoding()
    {
        QFETCH(int, encoding);
        QFETCH(QByteArray, charset);
        const auto pageEncoding = static_cast<quorvel::PageEncoding>(encoding);
        // The title holds a euro sign, which Windows-1252 has, and a Cyrillic letter, which it
        // lacks. The first row therefore also covers a character that the encoding cannot hold,
        // and what is served must still match what a save writes.
        const std::string text = "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>\xE2\x82\xAC \xD1\x88</title>\r\n";
        const QByteArray saved = fromStd(quorvel::pageFileBytes(text, pageEncoding));
        server_->publish(saved.toStdString(), pageEncoding);

        const Reply reply = exchange(server_->port(), get(page_));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), "text/html; charset=" + charset);
        checkPrivate(reply);
        QCOMPARE(reply.header("Quorvel-Revision"), QByteArray::number(server_->revision()));
        // The length of this piece is where the script has to start. It is 31 bytes in UTF-8 and
        // 62 in UTF-16 without a BOM, so the position cannot be a fixed number.
        const QByteArray head = fromStd(quorvel::pageFileBytes("<!DOCTYPE html>\r\n<html>\r\n<head>", pageEncoding));
        const QByteArray tag = fromStd(quorvel::encodeFromUtf8(
            "<script src=\"" + key_.toStdString() + "/_live/live.js\" data-revision=\"" +
                std::to_string(server_->revision()) + "\" data-channel=\"" + key_.toStdString() +
                "/_live/socket\" data-show=\"" + key_.toStdString() + "/_live/show\" defer></script>",
            pageEncoding == quorvel::PageEncoding::Utf8Bom ? quorvel::PageEncoding::Utf8 : pageEncoding));
        // A BOM belongs at the start of a file only. Encoding the tag by itself can put one in
        // front, so it is cut off for UTF-16 here, and the BOM form of UTF-8 was swapped for the
        // plain one above.
        const QByteArray tagUnits = tag.startsWith("\xFF\xFE") || tag.startsWith("\xFE\xFF") ? tag.mid(2) : tag;
        QCOMPARE(reply.body.left(head.size()), head);
        QCOMPARE(reply.body.mid(head.size(), tagUnits.size()), tagUnits);
        // Taking the tag out again must leave the saved bytes, which shows that nothing before or
        // after it was touched.
        QCOMPARE(reply.body.left(head.size()) + reply.body.mid(head.size() + tagUnits.size()), saved);

        const Reply headOnly = exchange(server_->port(), get(page_, {}, "HEAD"), true);
        QCOMPARE(headOnly.status, 200);
        // The length has to include the added script, as it does for a GET; nothing is published
        // in between, so the revision inside the tag is the same.
        QCOMPARE(headOnly.header("Content-Length").toLongLong(), reply.body.size());
        QVERIFY(headOnly.body.isEmpty());
    }

    void filesFromTheFolder_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QByteArray>("type");
        QTest::newRow("stylesheet") << "style.css" << QByteArray("text/css");
        QTest::newRow("picture") << "pic.png" << QByteArray("image/png");
        QTest::newRow("SVG") << "icon.svg" << QByteArray("image/svg+xml");
        QTest::newRow("JSON") << "data.json" << QByteArray("application/json");
        QTest::newRow("another page, as it is on disk") << "other.html" << QByteArray("text/html");
        QTest::newRow("subfolder") << "sub/a.css" << QByteArray("text/css");
        QTest::newRow("large file, streamed") << "big.bin" << QByteArray("application/octet-stream");
    }

    void filesFromTheFolder()
    {
        QFETCH(QString, name);
        QFETCH(QByteArray, type);
        QFile file(site(name));
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        const Reply reply = exchange(server_->port(), get(folderPath() + "/" + name.toLatin1()));
        QCOMPARE(reply.status, 200);
        QCOMPARE(reply.header("Content-Type"), type);
        QVERIFY(reply.body == bytes); // no script in files from disk
        const Reply head = exchange(server_->port(), get(folderPath() + "/" + name.toLatin1(), {}, "HEAD"), true);
        QCOMPARE(head.status, 200);
        QCOMPARE(head.header("Content-Length").toLongLong(), bytes.size());
    }

    void aKeptAliveConnectionAnswersInOrder()
    {
        Client client(server_->port());
        QVERIFY(client.connected());
        const QByteArray request =
            "GET " + folderPath() + "/style.css HTTP/1.1\r\n" + hostHeader() + tossedCookies(6, 4000) + "\r\n";
        // All three requests go out at once, with no Connection line, so the answers have to come
        // back in order on one connection that stays open. The first two carry 24 KB of cookies
        // each, and the 404 at the end does not close the connection either.
        client.send(request + request + "GET " + folderPath() + "/missing HTTP/1.1\r\n" + hostHeader() + "\r\n");
        QCOMPARE(client.reply().status, 200);
        QCOMPARE(client.reply().status, 200);
        const Reply last = client.reply();
        QCOMPARE(last.status, 404);
        QVERIFY(!last.closed);
    }

    void aPageWithNoFolderHasNothingBehindIt()
    {
        server_->setPage({}, "ignored.html");
        const QByteArray path = pagePath();
        QVERIFY(path.endsWith("/nov-dokument.html"));
        QCOMPARE(exchange(server_->port(), get(path)).status, 200);
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        QCOMPARE(exchange(server_->port(), get(folder + "/style.css")).status, 404);
        // The full path of a file that exists, put behind the page's folder: with no folder set
        // there is nothing for it to be looked up in.
        QCOMPARE(exchange(server_->port(), get(folder + "/" + QFile::encodeName(site("style.css")))).status, 404);
        server_->setPage(QFile::encodeName(dir_.filePath("site")).toStdString(), "page.html");
        page_ = pagePath();
    }

    // A page in the desktop's download folder (or below it) or in the home folder itself is served the files
    // its text names, and its stylesheets', and no others; a page anywhere else, its whole folder.
    void aPageInADownloadFolderGetsWhatItNames_data()
    {
        QTest::addColumn<QString>("userDirs"); // ~/.config/user-dirs.dirs, or none
        QTest::addColumn<QString>("folder");   // the page's, below the home folder
        QTest::addColumn<bool>("namedOnly");
        const QString fetched = QStringLiteral("XDG_DOWNLOAD_DIR=\"$HOME/Fetched\"\n");
        // No settings file is written for a row with an empty first column, so ~/Downloads is the
        // download folder by default.
        QTest::newRow("~/Downloads, by default") << QString() << "Downloads" << true;
        QTest::newRow("below ~/Downloads") << QString() << "Downloads/sub" << true;
        QTest::newRow("the home folder") << QString() << "" << true;
        QTest::newRow("the user's download folder") << fetched << "Fetched" << true;
        // Once the settings name another folder, ~/Downloads is like any other, and the page there
        // gets its whole folder.
        QTest::newRow("~/Downloads, not the user's") << fetched << "Downloads" << false;
        QTest::newRow("another folder in the home folder") << QString() << "site" << false;
    }

    void aPageInADownloadFolderGetsWhatItNames()
    {
        QFETCH(QString, userDirs);
        QFETCH(QString, folder);
        QFETCH(bool, namedOnly);
        QTemporaryDir home;
        QVERIFY(home.isValid());
        QDir(home.path()).mkpath(QStringLiteral(".config"));
        if (!userDirs.isEmpty())
            writeFile(home.filePath(".config/user-dirs.dirs"), userDirs.toUtf8());
        const QString pageFolder = folder.isEmpty() ? home.path() : home.filePath(folder);
        // Creates the page's folder as well, since mkpath() makes the missing parents.
        QDir(pageFolder).mkpath(QStringLiteral("sub/img"));
        for (const char* name : {"pic.png", "bank-statement.txt", "passport.jpg", "sub/tax-return.pdf",
                                 "sub/img/bg.png", "sub/img/imported.png"})
            writeFile(pageFolder + "/" + name, name);
        // Names in a stylesheet count from the stylesheet's own folder: img/bg.png here is
        // sub/img/bg.png. The imported sheet names one more picture, so the search has to follow
        // page, stylesheet and import in turn.
        writeFile(pageFolder + "/sub/s.css", "@import 'i.css'; p { background: url(img/bg.png) }");
        writeFile(pageFolder + "/sub/i.css", "q { background: url(\"img/imported.png\") }");

        const QByteArray oldHome = qgetenv("HOME");
        const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
        // Only setPage() runs with the changed environment, so the kind of folder has to be
        // settled there and not at each request. No test macro stands between here and the lines
        // that put the values back, so none can return early and leave them changed.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
        server_->setPage(QFile::encodeName(pageFolder).toStdString(), "page.html");
        qputenv("HOME", oldHome);
        // A variable that was not set before comes back as an empty one, which the XDG rules treat
        // the same as unset.
        qputenv("XDG_CONFIG_HOME", oldConfig);
        // The name passport.jpg stands in the text and not in an attribute, so it does not count
        // as named.
        server_->publish("<img src=\"pic.png\"><link rel=stylesheet href=\"sub/s.css\"><p>passport.jpg</p>",
                         quorvel::PageEncoding::Utf8);
        const QByteArray at = pagePath().left(pagePath().lastIndexOf('/') + 1);
        const struct {
            const char* file;
            bool named;
        } files[] = {
            {"pic.png", true},
            {"sub/s.css", true},
            {"sub/i.css", true},
            {"sub/img/bg.png", true},
            {"sub/img/imported.png", true},
            {"bank-statement.txt", false},
            {"passport.jpg", false},
            {"sub/tax-return.pdf", false},
        };
        for (const auto& file : files) {
            // A named file is served in any row. One that is not named gives 404 where only named
            // files count and 200 where the whole folder is open.
            const int status = file.named || !namedOnly ? 200 : 404;
            QVERIFY2(exchange(server_->port(), get(at + file.file)).status == status, file.file);
        }
        // The page's text as it stands at the request: a name typed in is served at once.
        server_->publish("<a href=\"bank-statement.txt\">", quorvel::PageEncoding::Utf8);
        QCOMPARE(exchange(server_->port(), get(at + "bank-statement.txt")).status, 200);
        // The picture was served a moment ago, but the new text no longer names it. Having been
        // allowed once gives no lasting right.
        QCOMPARE(exchange(server_->port(), get(at + "pic.png")).status, namedOnly ? 404 : 200);

        server_->setPage(QFile::encodeName(dir_.filePath("site")).toStdString(), "page.html");
        page_ = pagePath();
    }

    // ---- The live channel ------------------------------------------------------------------

    void theLiveChannelRefusesOtherSites_data()
    {
        QTest::addColumn<QByteArray>("headers");
        QTest::addColumn<int>("status");
        const QByteArray upgrade = "Upgrade: websocket\r\nSec-WebSocket-Version: 13\r\n"
                                   "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\n";
        QTest::newRow("foreign Origin") << upgrade + "Origin: http://evil.example\r\n" << 403;
        QTest::newRow("Origin on another port") << upgrade + "Origin: http://127.0.0.1:1\r\n" << 403;
        QTest::newRow("started by another site") << upgrade + "Sec-Fetch-Site: cross-site\r\n" << 403;
        QTest::newRow("null Origin") << upgrade + "Origin: null\r\n" << 403;
        QTest::newRow("not a WebSocket") << QByteArray() << 400;
    }

    void theLiveChannelRefusesOtherSites()
    {
        QFETCH(QByteArray, headers);
        QFETCH(int, status);
        // The key in the address is right, so the headers alone decide each row.
        const Reply reply = exchange(server_->port(), get(key_ + "/_live/socket", headers));
        QCOMPARE(reply.status, status);
        QVERIFY(reply.closed);
    }

    void theLiveChannelTellsOfChangesAndMoves()
    {
        using namespace std::string_literals;
        server_->publish("<html><head><title>t</title></head><p>page</p></html>", quorvel::PageEncoding::Windows1252);
        LiveTab tab(server_->port(), key_);
        QVERIFY(tab.connected());
        // Where the page is, then the page's text.
        const auto revision = [this](qint64 back = 0) { return QString::number(server_->revision() - back); };
        // waitFor() hands back the messages that came up to the one asked for, so this also checks
        // their order and that nothing else came between.
        QCOMPARE(tab.waitFor("text "), QStringList({"move " + page_, "text " + revision() + " windows-1252"}));
        QCOMPARE(tab.page(), QByteArray("<html><head><title>t</title></head><p>page</p></html>"));

        // Then each change as a splice of what the tab holds; a new encoding, or a page too large for a tab to
        // hold, as the whole text or the word to fetch it.
        const std::string large(kLivePageBytes + 1, 'x');
        // The numbers in an edit are the first changed byte and how many old bytes go. The first
        // row turns 53 bytes into <p>new</p>: one byte is the same at each end, so the edit starts
        // at 1 and removes 53 - 1 - 1 = 51. In UTF-16 the p after BOM and < is at byte 4, and one
        // byte changes. The s suffix keeps the zero bytes in the literals.
        const struct {
            std::string page;
            quorvel::PageEncoding encoding;
            QString said; // %1: the new revision, %2: the one before
        } changes[] = {
            {"<p>new</p>", quorvel::PageEncoding::Windows1252, "edit %1 %2 1 51"},
            {"<p>neXw</p>", quorvel::PageEncoding::Windows1252, "edit %1 %2 5 0"},
            {"<p>nXw</p>", quorvel::PageEncoding::Windows1252, "edit %1 %2 4 1"},
            {"<p>\xD0\x97</p>", quorvel::PageEncoding::Utf8, "text %1 utf-8"},
            {"\xFF\xFE<\0p\0>\0"s, quorvel::PageEncoding::Utf16Le, "text %1 utf-16le"},
            {"\xFF\xFE<\0b\0>\0"s, quorvel::PageEncoding::Utf16Le, "edit %1 %2 4 1"},
            {large, quorvel::PageEncoding::Utf16Le, "page %1"},
            {"<p>small</p>", quorvel::PageEncoding::Utf16Le, "text %1 utf-16le"},
        };
        for (const auto& change : changes) {
            server_->publish(change.page, change.encoding);
            const QString said = change.said.arg(revision(), revision(1));
            QCOMPARE(tab.waitFor(said.section(' ', 0, 0) + " "), QStringList(said));
            // After "page" the tab has only been told to fetch the text and holds none, so there
            // is nothing to compare. That is also why the small page after it comes as whole text,
            // though the encoding is the same.
            if (!said.startsWith("page "))
                QCOMPARE(tab.page(), QByteArray::fromStdString(change.page));
        }
        server_->publish("<html><head><title>t</title></head><p>page</p></html>", quorvel::PageEncoding::Windows1252);
        // The encoding goes from UTF-16 back to Windows-1252, so the whole text is sent and not an
        // edit.
        QVERIFY(!tab.waitFor("text ").isEmpty());

        // A file the page used changes on disk.
        QCOMPARE(exchange(server_->port(), get(folderPath() + "/style.css")).status, 200);
        // The GET above is what makes this a file the page used. The new content is exactly as
        // long as the old, so a look at the size alone would miss the change.
        writeFile(site("style.css"), "p { color: rgb(4, 5, 6); }\n");
        QCOMPARE(tab.waitFor("file "), QStringList("file " + folderPath() + "/style.css"));

        // Saved elsewhere: the tab is told the new address, and the old one is gone.
        const QByteArray oldPage = page_;
        server_->setPage(QFile::encodeName(dir_.filePath("site/sub")).toStdString(), "saved.html");
        page_ = pagePath();
        QVERIFY(page_.endsWith("/saved.html"));
        QCOMPARE(tab.waitFor("move "), QStringList("move " + page_));
        QCOMPARE(exchange(server_->port(), get(oldPage)).status, 404);
        QCOMPARE(exchange(server_->port(), get(page_)).status, 200);
        // The address now leads to site/sub, so a.css is found without the sub part that it needed
        // before.
        QCOMPARE(exchange(server_->port(), get(folderPath() + "/a.css")).status, 200);
        server_->setPage(QFile::encodeName(dir_.filePath("site")).toStdString(), "page.html");
        page_ = pagePath();
        // A tab that speaks more than its channel takes loses it.
        tab.say(QString(2000, 'x'));
        QVERIFY(tab.closedWithin(5000));
    }

    // Live channels hold no connection slot, and are bounded on their own, with room for many tabs.
    void manyTabsFollowAndTheLiveChannelsAreBounded()
    {
        std::vector<std::unique_ptr<LiveTab>> tabs;
        for (int i = 0; i < PreviewServer::kMaxLiveChannels; ++i) {
            tabs.push_back(std::make_unique<LiveTab>(server_->port(), key_));
            QVERIFY2(tabs.back()->connected(), qPrintable(QString::number(i)));
        }
        QVERIFY(PreviewServer::kMaxLiveChannels >= 32);
        QCOMPARE(server_->liveChannelCount(), PreviewServer::kMaxLiveChannels);
        // The channels are still open here, yet the count of ordinary connections drops to zero.
        // So even with all channels taken the page itself is still answered.
        QTRY_COMPARE(server_->connectionCount(), 0);
        QCOMPARE(exchange(server_->port(), get(page_)).status, 200);
        // The key is right and this is one channel too many, so it gets a 503 in place of a place
        // in the queue.
        const Reply refused = exchange(server_->port(), get(key_ + "/_live/socket", "Upgrade: websocket\r\n"));
        QCOMPARE(refused.status, 503);

        server_->publish("<p>to all</p>", quorvel::PageEncoding::Windows1252);
        // An edit is expected, not a whole text, because the page was in Windows-1252 before this
        // change too.
        const QString page = "edit " + QString::number(server_->revision());
        for (const auto& tab : tabs)
            QVERIFY(!tab->waitFor(page).isEmpty());
        // The channels have to be gone before the next test, which may need one of its own.
        tabs.clear();
        QTRY_COMPARE(server_->liveChannelCount(), 0);
    }

    // The open page is served whatever its name; every other hidden file stays refused.
    void aPageWithAHiddenNameIsServed()
    {
        // No such file is on disk: the text comes from publish(). That the page is served shows
        // that the rule on hidden names is not applied to it, while its hidden neighbours below
        // still get 404.
        server_->setPage(QFile::encodeName(dir_.filePath("site")).toStdString(), ".draft.html");
        server_->publish("<p>draft</p>", quorvel::PageEncoding::Windows1252);
        const QByteArray path = pagePath();
        QVERIFY(path.endsWith("/.draft.html"));
        const QByteArray launch = server_->launchUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
        const Reply traded = exchange(server_->port(), "GET " + launch + " HTTP/1.1\r\n" + hostHeader() + "\r\n");
        QCOMPARE(traded.status, 303);
        QCOMPARE(traded.header("Location"), path);
        const Reply page = exchange(server_->port(), get(path));
        QCOMPARE(page.status, 200);
        QVERIFY(page.body.contains("<p>draft</p>"));
        const QByteArray folder = path.left(path.lastIndexOf('/'));
        QCOMPARE(exchange(server_->port(), get(folder + "/.hidden")).status, 404);
        QCOMPARE(exchange(server_->port(), get(folder + "/envlink")).status, 404);
        server_->setPage(QFile::encodeName(dir_.filePath("site")).toStdString(), "page.html");
        page_ = pagePath();
    }

    // A Ctrl+click in a tab moves the editor's caret: only the user's own click in the page itself, as the
    // browser marks it (a navigation of the user's, from the page's origin, with the key), once a click.
    void aClickInThePageComesFromTheUserInThePageOnly_data()
    {
        QTest::addColumn<QByteArray>("request"); // %P: the port, %K: the key
        QTest::addColumn<int>("status");
        // The query is what the accepted click has to report: element path 1.0, text 0, offset 3
        // and revision 7. It starts right after the key, so a row without the key simply leaves %K
        // out.
        const QByteArray target = "/_live/show?path=1.0&text=0&offset=3&revision=7 HTTP/1.1\r\nHost: 127.0.0.1:%P\r\n";
        const QByteArray own = "Origin: http://127.0.0.1:%P\r\n";
        const QByteArray site = "Sec-Fetch-Site: same-origin\r\n";
        const QByteArray user = "Sec-Fetch-Mode: navigate\r\nSec-Fetch-User: ?1\r\n";
        const QByteArray end = "Content-Length: 0\r\nConnection: close\r\n\r\n";
        const auto row = [](const char* name, const QByteArray& request, int status) {
            QTest::newRow(name) << request << status;
        };
        row("the user's click", "POST %K" + target + own + site + user + end, 204);
        // Must stay directly behind the accepted click. The test does not move the clock for this
        // row, so the gap is still running.
        row("a second within the gap", "POST %K" + target + own + site + user + end, 403);
        row("a script's fetch",
            "POST %K" + target + own + site + "Sec-Fetch-Mode: cors\r\nSec-Fetch-Dest: empty\r\n" + end, 403);
        row("a script's navigation", "POST %K" + target + own + site + "Sec-Fetch-Mode: navigate\r\n" + end, 403);
        row("a navigation not the user's",
            "POST %K" + target + own + site + "Sec-Fetch-Mode: navigate\r\nSec-Fetch-User: ?0\r\n" + end, 403);
        row("no fetch metadata", "POST %K" + target + own + end, 403);
        row("foreign Origin", "POST %K" + target + "Origin: http://evil.example\r\n" + site + user + end, 403);
        row("Origin on another port", "POST %K" + target + "Origin: http://127.0.0.1:1\r\n" + site + user + end, 403);
        row("no Origin", "POST %K" + target + site + user + end, 403);
        row("started by another site", "POST %K" + target + own + "Sec-Fetch-Site: cross-site\r\n" + user + end, 403);
        row("no key", "POST " + target + own + site + user + end, 403);
        row("a link (GET)", "GET %K" + target + own + site + user + end, 405);
        // Everything about the click is in order here and only the place is missing, which makes
        // it a malformed request and not a forbidden one.
        row("no path", "POST %K/_live/show?revision=7 HTTP/1.1\r\nHost: 127.0.0.1:%P\r\n" + own + site + user + end,
            400);
    }

    void aClickInThePageComesFromTheUserInThePageOnly()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, status);
        // Each row a gap after the one before, but for the one that tests the gap.
        static auto now = std::chrono::steady_clock::now();
        // The function runs once for each row, and the static variable carries the time across.
        // The first row is one gap after the start and is accepted, the second is at the same
        // instant and refused, and the third is a gap later. From there on a 403 has to come from
        // the headers and not from the gap.
        if (QByteArray(QTest::currentDataTag()) != "a second within the gap")
            now += PreviewServer::kClickGap;
        server_->setClock([] { return now; });
        std::vector<std::pair<quorvel::TreePlace, std::uint64_t>> clicks;
        const QMetaObject::Connection connection =
            connect(server_.get(), &PreviewServer::placeClicked,
                    [&clicks](const quorvel::TreePlace& place, std::uint64_t revision) {
                        clicks.emplace_back(place, revision);
                    });
        request.replace("%P", QByteArray::number(server_->port())).replace("%K", key_);
        const Reply reply = exchange(server_->port(), request);
        // The slot writes to a local vector, so it is cut off before the comparisons, any of which
        // may leave the function.
        disconnect(connection);
        server_->setClock([] { return std::chrono::steady_clock::now(); });
        QCOMPARE(reply.status, status);
        QCOMPARE(clicks.size(), std::size_t(status == 204 ? 1 : 0));
        if (status == 204) {
            // An answer with status 204 has no body and, by the HTTP rules, no Content-Length
            // either.
            QVERIFY(reply.header("Content-Length").isEmpty());
            QCOMPARE(clicks[0].first.element, (quorvel::ElementPath{1, 0}));
            QCOMPARE(clicks[0].first.text, std::optional<std::size_t>(0));
            QCOMPARE(clicks[0].first.offset, std::size_t(3));
            QCOMPARE(clicks[0].second, std::uint64_t(7));
        }
    }

    // Pages on other ports of this host can fill the browser's cookie jar for 127.0.0.1: the browser sends
    // it along to every address here, and nothing is turned away for it.
    void aFullCookieJarTurnsNothingAway()
    {
        for (const QByteArray& line : {tossedCookies(6, 4000), tossedCookies(200, 20)}) {
            // Takes off the header's name and the line end, leaving the bare cookie value for the
            // tab to send.
            const QByteArray jar = line.mid(QByteArray("Cookie: ").size()).chopped(2);
            QVERIFY(line.size() > 4000);
            LiveTab tab(server_->port(), key_, {}, jar);
            QVERIFY(tab.connected());
            // The two messages are the page's place and its text, as for a tab without cookies.
            QCOMPARE(tab.waitFor("text ").size(), 2);
            const QByteArray launch = server_->launchUrl().toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority);
            const Reply traded =
                exchange(server_->port(), "GET " + launch + " HTTP/1.1\r\n" + hostHeader() + line + "\r\n");
            QCOMPARE(traded.status, 303);
            QCOMPARE(exchange(server_->port(), get(traded.header("Location"), line)).status, 200);
        }
    }

    // A tab that sends pings and never reads the answers has them count against its bound like any frame.
    void aTabThatPingsAndNeverReadsIsDropped()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server_->port());
        QVERIFY(socket.waitForConnected(5000));
        socket.write("GET " + key_ + "/_live/socket HTTP/1.1\r\n" + hostHeader() +
                     "Upgrade: websocket\r\nConnection: Upgrade\r\nSec-WebSocket-Version: 13\r\n"
                     "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nOrigin: http://127.0.0.1:" +
                     QByteArray::number(server_->port()) + "\r\n\r\n");
        QByteArray in;
        // The condition also does the reading: each try adds what has arrived, until the blank
        // line that ends the headers is there.
        QVERIFY(QTest::qWaitFor(
            [&] {
                in += socket.readAll();
                return in.contains("\r\n\r\n");
            },
            5000));
        QVERIFY(in.startsWith("HTTP/1.1 101"));
        QTRY_COMPARE(server_->liveChannelCount(), 1);
        // With a buffer of one byte Qt stops taking data from the system. The receive buffer fills
        // up, and the server's answers to the pings have to wait on its own side.
        socket.setReadBufferSize(1); // reads no more
        // Masked pings of 125 bytes, in 64 KB writes, until the server hangs up or 64 MB have gone.
        QByteArray ping = QByteArray("\x89\xFD", 2) + QByteArray(4, '\0') + QByteArray(125, 'p');
        // A ping is 2 bytes of header, 4 of mask and 125 of payload, 131 in all. 65536 / 131 gives
        // 500 whole pings, 65500 bytes a write, so no frame is cut in two. The mask is zero and
        // leaves the payload as it is.
        const QByteArray pings = ping.repeated(64 * 1024 / ping.size());
        qint64 sent = 0;
        const QDeadlineTimer deadline(20'000);
        while (socket.state() == QAbstractSocket::ConnectedState && sent < 64 * 1024 * 1024 && !deadline.hasExpired()) {
            // Writes more only while less than 1 MB is waiting, so the flood goes at the pace the
            // server reads and does not pile up in this process.
            if (socket.bytesToWrite() < 1024 * 1024) {
                socket.write(pings);
                sent += pings.size();
            }
            // Even a wait of zero runs the event loop, which the socket needs to send its data and
            // to notice that the server has hung up.
            QTest::qWait(0);
        }
        QVERIFY2(socket.state() != QAbstractSocket::ConnectedState || socket.waitForDisconnected(5000),
                 qPrintable(QStringLiteral("still open after %1 MB of pings").arg(sent >> 20)));
        QTRY_COMPARE(server_->liveChannelCount(), 0);
    }

    // The caret's element goes to open tabs, and to a tab that opens later.
    void theLiveChannelTellsWhereTheCaretIs()
    {
        LiveTab tab(server_->port(), key_);
        QVERIFY(tab.connected());
        QVERIFY(!tab.waitFor("text ").isEmpty());
        server_->setCaret(QByteArray("1.2.0"));
        QCOMPARE(tab.waitFor("caret "), QStringList("caret 1.2.0"));
        server_->setCaret(std::nullopt);
        QCOMPARE(tab.waitFor("caret "), QStringList("caret none"));
        // A tab that opens later is told at once, after the page's place and revision.
        server_->setCaret(QByteArray("1.3"));
        LiveTab late(server_->port(), key_);
        // The encoding in this list is that of whatever was published last, so a test placed
        // before this one must leave the page in Windows-1252.
        QCOMPARE(late.waitFor("caret "),
                 QStringList(
                     {"move " + page_, "text " + QString::number(server_->revision()) + " windows-1252", "caret 1.3"}));
        // Takes the caret away again, so that a tab opened by a later test is not told of this
        // one.
        server_->setCaret(std::nullopt);
    }

    // ---- Bad clients ------------------------------------------------------------------------

    void slowAndSilentClientsAreDropped()
    {
        // Both limits drop to 300 ms. One client sends nothing, the other a request line without
        // the blank line that would end its headers; the 3 seconds allowed below leave ample room
        // for both.
        server_->setTimeouts(300, 300);
        Client silent(server_->port());
        Client slow(server_->port());
        slow.send("GET " + page_ + " HTTP/1.1\r\n");
        QVERIFY(silent.closedWithin(3000));
        QVERIFY(slow.closedWithin(3000));
        server_->setTimeouts(PreviewServer::kRequestTimeoutMs, PreviewServer::kIdleTimeoutMs);
    }

    void hundredsOfConnectionsAreHeldToTheLimit()
    {
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < 300; ++i)
            clients.push_back(std::make_unique<Client>(server_->port()));
        // Gives the server time to take or drop the connections, which the counts below depend on.
        QTest::qWait(100);
        QVERIFY(server_->connectionCount() <= PreviewServer::kMaxConnections);
        // A wait of zero asks only whether the connection is closed by now.
        const auto dropped = std::count_if(clients.begin(), clients.end(), [](auto& c) { return c->closedWithin(0); });
        QVERIFY(dropped >= 300 - PreviewServer::kMaxConnections);
        clients.clear();
        QTRY_COMPARE(server_->connectionCount(), 0);
        // With the crowd gone the server has to answer again as before.
        QCOMPARE(exchange(server_->port(), get(page_)).status, 200);
    }

    // Every slot held by a kept-alive connection: a new one is still answered, in the place of the one idle
    // longest; one with a request under way is never the one dropped.
    void whenTheSlotsAreFullTheLongestIdleMakesRoom()
    {
        // Without a Connection line the client stays connected after its answer and goes on
        // holding its slot.
        const QByteArray request = "GET " + page_ + " HTTP/1.1\r\n" + hostHeader() + "\r\n";
        std::vector<std::unique_ptr<Client>> clients;
        for (int i = 0; i < PreviewServer::kMaxConnections; ++i) {
            clients.push_back(std::make_unique<Client>(server_->port()));
            clients.back()->send(request);
            QCOMPARE(clients.back()->reply().status, 200);
        }
        QCOMPARE(server_->connectionCount(), PreviewServer::kMaxConnections);
        // The first asks again and is idle for the shortest time now; the second is in the middle of a request.
        clients[0]->send(request);
        QCOMPARE(clients[0]->reply().status, 200);
        clients[1]->send(request.left(20));
        // Lets the server read the 20 bytes, so that it sees the second client as busy when the
        // next one arrives.
        QTest::qWait(50);

        Client late(server_->port());
        late.send(request);
        QCOMPARE(late.reply().status, 200);
        // The slots were filled in order, so the first client would have been idle longest. It has
        // just asked again and the second is in mid-request, which leaves the third, index 2, to
        // make room.
        QVERIFY(clients[2]->closedWithin(3000));
        for (std::size_t i = 0; i < clients.size(); ++i)
            QVERIFY2(i == 2 || !clients[i]->closedWithin(0), qPrintable(QString::number(i)));
        // The other part of the request cut at byte 20. Its answer shows that the half already
        // sent was kept while another client was dropped.
        clients[1]->send(request.mid(20));
        QCOMPARE(clients[1]->reply().status, 200);
        clients.clear();
        // The one left is the late client, which is still open in this function.
        QTRY_COMPARE(server_->connectionCount(), 1);
    }

    void aFloodingClientIsCutOff()
    {
        Client flood(server_->port());
        flood.send("GET " + page_ + " HTTP/1.1\r\n" + hostHeader());
        // Up to 64 lines of 1010 bytes make 64640 bytes, well over the 20000 that already get a
        // 431. The blank line that ends the headers never comes, so the server has to refuse while
        // they are still arriving.
        for (int i = 0; i < 64 && flood.connected(); ++i) {
            flood.send("X-Fill: " + QByteArray(1000, 'a') + "\r\n");
            QTest::qWait(1);
        }
        QCOMPARE(flood.reply().status, 431);
        QVERIFY(flood.closedWithin(3000));
    }
};

// The include below has to stay: a class with Q_OBJECT that is defined in a source file needs its
// generated moc code in the same file.
QTEST_MAIN(TestPreviewServer)
#include "tst_previewserver.moc"
