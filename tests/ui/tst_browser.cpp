// F12 in a real browser: headless Chromium shows the live page, follows edits keeping what the page's scripts
// made and the scroll position, outlines the caret's element, and sends a Ctrl+click back to the code.
#include "LivePreview.h"
#include "PreviewServer.h"
#include "devtools.h"
#include "uitest.h"

#include <QDir>
#include <QImage>
#include <QJsonArray>
#include <QJsonObject>
#include <QTcpServer>
#include <QTcpSocket>

using namespace uitest;

class TestBrowser : public QObject, private PageFixture {
    Q_OBJECT

private:
    std::unique_ptr<devtools::Browser> browser_;
    QList<QUrl> launched_;

    // F12, and the browser's tab sent where the desktop's browser would go.
    void pressF12AndOpen()
    {
        launched_.clear();
        press(Qt::Key_F12, Qt::NoModifier);
        QCOMPARE(launched_.size(), 1);
        QVERIFY(browser_->navigate(launched_.front()));
    }
    QJsonValue js(const QString& expression) { return browser_->evaluate(expression); }
    PreviewServer* server() const { return static_cast<LivePreview*>(form1->preview())->server(); }
    // Waits for the tab's live script to have looked at the page and to show the server's latest revision:
    // every change an edit makes is made by then.
    void waitForLiveScript()
    {
        const qint64 revision = static_cast<qint64>(server()->revision());
        QTRY_COMPARE_WITH_TIMEOUT(js("window.__quorvelLive?.shown ?? -1").toInteger(-2), revision, 10000);
    }
    void typeAtEnd(const QByteArray& text)
    {
        re1->setFocus();
        re1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        typeText(re1, QString::fromUtf8(text));
    }
    // A page folder with a stylesheet and a 3 x 2 picture.
    QString makeSite(const QString& name, const QByteArray& page)
    {
        QDir(dir->path()).mkdir(name);
        writeFile(path(name + "/style.css"), "p { color: rgb(1, 2, 3); }\n");
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::red);
        picture.save(path(name + "/pic.png"), "PNG");
        writeFile(path(name + "/page.html"), page);
        return path(name + "/page.html");
    }

    // Puts re1's caret just after the first occurrence of what, as a click there would.
    void caretAfter(const char* what)
    {
        const qsizetype at = text().indexOf(what);
        QVERIFY2(at >= 0, what);
        QApplication::setActiveWindow(form1.get());
        re1->setFocus();
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, static_cast<unsigned long>(at + qstrlen(what)));
    }
    // Replaces the first from in re1 with to, in one change, as a paste would.
    void replaceInEditor(const char* from, const char* to)
    {
        const qsizetype at = text().indexOf(from);
        QVERIFY2(at >= 0, from);
        re1->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(at),
                           static_cast<long>(at + qstrlen(from)));
        re1->SendScintilla(QsciScintillaBase::SCI_REPLACESEL, 0UL, to);
    }
    static QByteArray windows1252Page()
    {
        return "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<link rel=\"stylesheet\" href=\"style.css\">\r\n</head>\r\n"
               "<body>\r\n<p id=\"euro\">\x80</p>\r\n<img id=\"pic\" src=\"pic.png\">\r\n"
               "<div style=\"height: 5000px\">tall</div>\r\n</body>\r\n</html>\r\n";
    }

private slots:
    void initTestCase()
    {
        browser_ = std::make_unique<devtools::Browser>();
        QVERIFY2(browser_->start(), qPrintable(browser_->error()));
    }
    void cleanupTestCase() { browser_.reset(); }
    void init()
    {
        startWindow();
        form1->setBrowserLauncher([this](const QUrl& url) {
            launched_ << url;
            return true;
        });
    }
    void cleanup() { closeWindow(); }

    void thePageRendersWithItsFilesInItsEncoding()
    {
        form1->openFromOutside(makeSite("site", windows1252Page()));
        pressF12AndOpen();
        QCOMPARE(js("document.compatMode").toString(), QStringLiteral("CSS1Compat")); // no quirks mode
        QCOMPARE(js("document.characterSet").toString(), QStringLiteral("windows-1252"));
        QCOMPARE(js("document.getElementById('euro').textContent").toString(), QString::fromUtf8("\u20ac"));
        QCOMPARE(js("getComputedStyle(document.getElementById('euro')).color").toString(),
                 QStringLiteral("rgb(1, 2, 3)"));
        QCOMPARE(js("(async () => { const p = document.getElementById('pic'); await p.decode(); "
                    "return p.naturalWidth + 'x' + p.naturalHeight; })()")
                     .toString(),
                 QStringLiteral("3x2"));

        // Another page opened in the editor: the tab goes there by itself.
        QDir(dir->path()).mkdir("other");
        writeFile(path("other/utf8.html"), "<!DOCTYPE html><html><head></head><body><p id=\"sha\">\xD1\x88</p></body>");
        form1->openFromOutside(path("other/utf8.html"));
        QTRY_COMPARE_WITH_TIMEOUT(js("location.pathname.endsWith('/utf8.html') && document.readyState").toString(),
                                  QStringLiteral("complete"), 10000);
        QCOMPARE(js("document.getElementById('sha').textContent").toString(), QString::fromUtf8("\u0448"));
        QCOMPARE(js("document.characterSet").toString(), QStringLiteral("UTF-8"));
    }

    void editsReachThePageWhichKeepsItsScroll()
    {
        form1->openFromOutside(makeSite("site", windows1252Page()));
        pressF12AndOpen();
        QCOMPARE(js("window.kept = 'no reload'; window.scrollTo(0, 1234); window.scrollY").toInt(), 1234);

        typeAtEnd("<p id=\"typed\">typed \u00e9</p>");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('typed')?.textContent ?? ''").toString(),
                                  QString::fromUtf8("typed \u00e9"), 10000);
        QCOMPARE(js("window.scrollY").toInt(), 1234);
        QCOMPARE(js("window.kept").toString(), QStringLiteral("no reload"));
        QCOMPARE(js("document.getElementById('pic').naturalWidth").toInt(), 3);

        // The stylesheet saved by another program: swapped in place, without a reload.
        writeFile(path("site/style.css"), "p { color: rgb(4, 5, 6); }\n");
        QTRY_COMPARE_WITH_TIMEOUT(js("getComputedStyle(document.getElementById('euro')).color").toString(),
                                  QStringLiteral("rgb(4, 5, 6)"), 10000);
        QCOMPARE(js("window.kept").toString(), QStringLiteral("no reload"));
        QCOMPARE(js("window.scrollY").toInt(), 1234);
    }

    void aPageWithNeitherHeadNorBodyGoesLive()
    {
        QTest::keyClicks(re1, "<p id=\"one\">one</p>");
        pressF12AndOpen();
        QCOMPARE(js("document.getElementById('one').textContent").toString(), QStringLiteral("one"));
        typeAtEnd("<p id=\"two\">two</p>");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('two')?.textContent ?? ''").toString(),
                                  QStringLiteral("two"), 10000);
        // The script sits in the head the parser made, and nowhere in the body.
        QCOMPARE(js("document.head.querySelectorAll('script[src$=\"/_live/live.js\"]').length + ' ' + "
                    "document.body.querySelectorAll('script').length")
                     .toString(),
                 QStringLiteral("1 0"));
    }

    // A new user's page: a script writes a paragraph, fills a <div>, sets the title and removes an element.
    void whatThePagesScriptsMadeSurvivesEditsElsewhere()
    {
        form1->openFromOutside(
            makeSite("site", "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>Izvor</title>\r\n</head>\r\n<body>\r\n"
                             "<p id=\"first\">first</p>\r\n"
                             "<script>document.write('<p id=\"written\">napisano</p>');</script>\r\n"
                             "<div id=\"sum\"></div>\r\n<p id=\"gone\">gone</p>\r\n"
                             "<script>document.getElementById('sum').textContent = 'Broj: ' + (2 + 3);\r\n"
                             "document.title = 'Od skripta'; document.getElementById('gone').remove();</script>\r\n"
                             "</body>\r\n</html>\r\n"));
        pressF12AndOpen();
        const QString made = QStringLiteral("Od skripta|napisano|Broj: 5|null");
        const QString output = QStringLiteral("[document.title, document.getElementById('written')?.textContent, "
                                              "document.getElementById('sum').textContent, "
                                              "String(document.getElementById('gone'))].join('|')");
        // Waited for, not compared at once: the live script's first look may load the page once more, and
        // the scripts run again with it.
        QTRY_COMPARE_WITH_TIMEOUT(js(output).toString(), made, 10000);
        js("window.kept = 'no reload'");

        caretAfter(">first");
        typeText(re1, "!");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('first').textContent").toString(),
                                  QStringLiteral("first!"), 10000);
        typeAtEnd("<p id=\"end\">end</p>");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('end')?.textContent ?? ''").toString(),
                                  QStringLiteral("end"), 10000);
        QCOMPARE(js(output).toString(), made);
        QCOMPARE(js("window.kept").toString(), QStringLiteral("no reload"));
    }

    void anEditChangesOnlyWhatItChanged_data()
    {
        QTest::addColumn<QByteArray>("from");
        QTest::addColumn<QByteArray>("to");
        QTest::addColumn<QString>("changes"); // what the page's MutationObserver saw, or "reload"
        QTest::newRow("text") << QByteArray("alpha") << QByteArray("alphaZ") << "text a";
        QTest::newRow("attribute") << QByteArray("class=\"x\"") << QByteArray("class=\"y\"") << "attr a class";
        QTest::newRow("new element") << QByteArray("beta</p>") << QByteArray("beta</p><i id=\"n\">new</i>") << "+I#n";
        QTest::newRow("removed element") << QByteArray("<p id=\"b\">beta</p>") << QByteArray() << "-P#b";
        QTest::newRow("inside a script") << QByteArray("+ 1") << QByteArray("+ 2") << "reload";
    }

    void anEditChangesOnlyWhatItChanged()
    {
        QFETCH(QByteArray, from);
        QFETCH(QByteArray, to);
        QFETCH(QString, changes);
        form1->openFromOutside(
            makeSite("site", "<!DOCTYPE html>\r\n<html>\r\n<head>\r\n<title>t</title>\r\n</head>\r\n<body>\r\n"
                             "<p id=\"a\" class=\"x\">alpha</p>\r\n<p id=\"b\">beta</p>\r\n"
                             "<script>window.runs = (window.runs || 0) + 1;</script>\r\n</body>\r\n</html>\r\n"));
        pressF12AndOpen();
        QTRY_VERIFY(js("document.readyState === 'complete'").toBool());
        waitForLiveScript();
        js("window.seen = []; new MutationObserver((records) => { for (const r of records) {"
           " const id = (n) => n.nodeName + (n.id ? '#' + n.id : '');"
           " if (r.type === 'characterData' && r.target.data.trim()) seen.push('text ' + r.target.parentNode.id);"
           " if (r.type === 'attributes') seen.push('attr ' + r.target.id + ' ' + r.attributeName);"
           " for (const n of r.addedNodes) if (n.nodeType === 1 && n.localName !== 'quorvel-outline') seen.push('+' + "
           "id(n));"
           " for (const n of r.removedNodes) if (n.nodeType === 1 && n.localName !== 'quorvel-outline') seen.push('-' "
           "+ id(n));"
           " } }).observe(document.documentElement, {subtree: true, childList: true, attributes: true, characterData: "
           "true});"
           " window.kept = true");
        replaceInEditor(from.constData(), to.constData());
        if (changes == QStringLiteral("reload")) {
            // Reloaded: the new script ran once, in a fresh window.
            QTRY_VERIFY_WITH_TIMEOUT(js("!window.kept && document.readyState === 'complete'").toBool(), 10000);
            QCOMPARE(js("window.runs").toInt(), 2);
            return;
        }
        QTRY_VERIFY_WITH_TIMEOUT(js("window.seen.length > 0").toBool(), 10000);
        waitForLiveScript();
        QCOMPARE(js("window.seen.join(', ')").toString(), changes);
        QCOMPARE(js("window.kept && window.runs").toInt(), 1);
    }

    void theOutlineFollowsTheCaretWhileTheWindowIsActive()
    {
        const QByteArray page =
            "<!DOCTYPE html>\r\n<html><head><title>t</title></head><body style=\"margin: 0\">\r\n"
            "<p class=\"note big\" id=\"n\" style=\"width: 300px; height: 40px; margin: 0\">note</p>\r\n"
            "<ul>\r\n<li>one\r\n<li id=\"two\">two\r\n</ul>\r\n"
            "<div style=\"height: 3000px\"></div>\r\n<p id=\"far\">far</p>\r\n</body></html>\r\n";
        form1->openFromOutside(makeSite("site", page));
        pressF12AndOpen();
        caretAfter(">no");
        QTRY_COMPARE_WITH_TIMEOUT(browser_->outlineLabel(), QString::fromUtf8("p#n.note.big 300 \u00d7 40"), 10000);
        // The <li> with no end tag is the one the browser made.
        caretAfter(">tw");
        QTRY_VERIFY_WITH_TIMEOUT(browser_->outlineLabel().startsWith(QStringLiteral("li#two ")), 10000);
        QCOMPARE(js("window.scrollY").toInt(), 0);
        // Out of view: the tab scrolls to it.
        caretAfter(">fa");
        QTRY_VERIFY_WITH_TIMEOUT(browser_->outlineLabel().startsWith(QStringLiteral("p#far ")), 10000);
        QVERIFY(js("window.scrollY").toInt() > 2000);
        // Another window active: the page shows as it is.
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        QTRY_VERIFY_WITH_TIMEOUT(js("document.querySelector('quorvel-outline') === null").toBool(), 10000);
        QApplication::setActiveWindow(form1.get());
        QTRY_VERIFY_WITH_TIMEOUT(browser_->outlineLabel().startsWith(QStringLiteral("p#far ")), 10000);
        // The page's own view of itself is unchanged, and so are the text and its undo history.
        QCOMPARE(js("document.body.children.length + ' ' + document.documentElement.children.length").toString(),
                 QStringLiteral("4 3"));
        // One undo takes back the open: the outline added no step of its own.
        QCOMPARE(text(), page);
        re1->undo();
        QCOMPARE(text(), QByteArray());
    }

    // The outline's label stands above its element where there is room between it and what shows above it,
    // else inside its box: never over the line above.
    void theOutlinesLabelNeverCoversTheLineAbove()
    {
        const QByteArray page = "<!DOCTYPE html>\r\n<html><head><title>t</title></head>"
                                "<body style=\"margin: 0; font: 16px/20px sans-serif\">\r\n"
                                "<div style=\"height: 60px\"></div><p id=\"first\" style=\"margin: 0\">first</p>\r\n<p "
                                "id=\"below\" style=\"margin: 0\">below</p>\r\n"
                                "<p id=\"gap\" style=\"margin: 40px 0 0\">gap</p>\r\n</body></html>\r\n";
        form1->openFromOutside(makeSite("site", page));
        pressF12AndOpen();
        const struct {
            const char* caret;
            const char* id;
            bool inside;
        } cases[] = {{">fir", "first", true}, {">bel", "below", true}, {">ga", "gap", false}};
        for (const auto& c : cases) {
            caretAfter(c.caret);
            const QString label = QStringLiteral("p#") + QLatin1String(c.id) + QLatin1Char(' ');
            QTRY_VERIFY_WITH_TIMEOUT(browser_->outlineLabel().startsWith(label), 10000);
            const QJsonObject element =
                js(QStringLiteral("(() => { const r = document.getElementById('%1').getBoundingClientRect();"
                                  " return {top: r.top, bottom: r.bottom}; })()")
                       .arg(QLatin1String(c.id)))
                    .toObject();
            const QRectF box = browser_->outlineLabelBox();
            QVERIFY2(!box.isEmpty(), c.id);
            if (c.inside)
                QVERIFY2(box.top() >= element.value("top").toDouble() &&
                             box.bottom() <= element.value("bottom").toDouble() + 1,
                         c.id);
            else
                QVERIFY2(box.bottom() <= element.value("top").toDouble() && box.top() >= 100, c.id); // under "below"
        }
    }

    void aCtrlClickInThePageSendsTheCaretToItsCode()
    {
        const QByteArray page =
            "<!DOCTYPE html>\r\n<html><head><title>t</title></head><body style=\"font-size: 40px\">\r\n"
            "<p><a id=\"link\" href=\"other.html\">link</a></p>\r\n<p id=\"t\">abc\r\ndefghij</p>\r\n"
            "<p id=\"ref\">&amp;cdefg</p>\r\n"
            "<script>document.addEventListener('click', () => { window.clicked = true; });\r\n"
            "document.body.insertAdjacentHTML('beforeend', '<div><b id=\"made\">made</b></div>');</script>\r\n"
            "</body></html>\r\n";
        form1->openFromOutside(makeSite("site", page));
        pressF12AndOpen();
        QTRY_VERIFY(js("document.readyState === 'complete'").toBool());
        waitForLiveScript();
        const QString address = js("location.href").toString();
        const qsizetype tabs = browser_->call("Target.getTargets", {}).value("targetInfos").toArray().size();
        struct Click {
            const char* what;
            QString target;
            qsizetype caret;
        };
        const Click clicks[] = {
            // A link's text is text as in the source too: its first character, clicked.
            {"a link", QStringLiteral("document.getElementById('link')"), page.indexOf(">link<") + 1},
            // The text as in the source: the character clicked, past the line break.
            {"text",
             QStringLiteral("(() => { const r = new Range(); const t = document.getElementById('t').firstChild;"
                            " r.setStart(t, 5); r.setEnd(t, 6); return r; })()"),
             page.indexOf("abc") + 6},
            // After a character reference the text is not the source's: its element's start tag.
            {"text after a reference",
             QStringLiteral("(() => { const r = new Range(); const t = document.getElementById('ref').firstChild;"
                            " r.setStart(t, 3); r.setEnd(t, 4); return r; })()"),
             page.indexOf("<p id=\"ref\">")},
            // What a script made leads to its nearest ancestor with a source.
            {"made by a script", QStringLiteral("document.getElementById('made')"), page.indexOf("<body")},
        };
        for (const Click& click : clicks) {
            QTest::qWait(static_cast<int>(PreviewServer::kClickGap.count())); // each click a click of its own
            re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
            QWidget other;
            other.show();
            QApplication::setActiveWindow(&other);
            browser_->ctrlClick(click.target);
            QTRY_COMPARE_WITH_TIMEOUT(caret(re1), long(click.caret), 10000);
            QTRY_VERIFY(form1->isActiveWindow());
        }
        QCOMPARE(js("location.href").toString(), address);
        QVERIFY(js("window.clicked === undefined").toBool());
        QCOMPARE(browser_->call("Target.getTargets", {}).value("targetInfos").toArray().size(), tabs); // no new tab

        // Another site's page cannot move the caret, even with the right address and the cookie: a page of
        // another server on this computer (the same site to the browser, which sends the cookie) asks, and the
        // server refuses the request.
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
        PreviewServer* server = static_cast<LivePreview*>(form1->preview())->server();
        const QString show = js("document.querySelector('script[src$=\"/_live/live.js\"]').src"
                                ".replace('/_live/live.js', '')")
                                 .toString() +
                             "/_live/show?path=1.0&revision=" + QString::number(server->revision());
        QTcpServer otherSite;
        QVERIFY(otherSite.listen(QHostAddress::LocalHost));
        connect(&otherSite, &QTcpServer::newConnection, this, [&otherSite] {
            QTcpSocket* socket = otherSite.nextPendingConnection();
            connect(socket, &QTcpSocket::readyRead, socket, [socket] {
                socket->readAll();
                socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: 17\r\n"
                              "Connection: close\r\n\r\n<p>other site</p>");
                socket->disconnectFromHost();
            });
        });
        const QString otherPage = QStringLiteral("http://127.0.0.1:%1/").arg(otherSite.serverPort());
        browser_->inTab("Page.navigate", {{"url", otherPage}});
        QTRY_VERIFY(js("location.href === '" + otherPage + "' && document.readyState === 'complete'").toBool());
        QSignalSpy refused(server, &PreviewServer::requestRefused);
        QSignalSpy clicked(server, &PreviewServer::placeClicked);
        // The page never sees the answer either way (the server's resources are for its own origin alone).
        js("fetch('" + show +
           "', {method: 'POST', mode: 'no-cors', credentials: 'include'}).then(() => 'sent', () => 'failed')");
        QTRY_COMPARE(refused.size(), 1);
        QCOMPARE(refused.first().first().toInt(), 403);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(caret(re1), 0L);
    }

    // A page on another port of 127.0.0.1 fills the browser's cookie jar for the host, again and again: the
    // preview's tab reloads, follows an edit, and F12 opens it anew all the same.
    void cookiesFromAnotherPortLockNoOneOut_data()
    {
        QTest::addColumn<QString>("script"); // what the other port's page runs
        QTest::addColumn<int>("least");      // the jar's size, as the preview's own tab sees it, at least
        QTest::newRow("six of 4 KB")
            << QStringLiteral("for (let i = 0; i < 6; ++i) document.cookie = `big${i}=${'v'.repeat(4000)}; path=/`;")
            << 24000;
        QTest::newRow("two hundred small ones, set again and again")
            << QStringLiteral("const toss = () => { for (let i = 0; i < 200; ++i)"
                              " document.cookie = `small${i}=${Date.now()}; path=/`; };"
                              " toss(); setInterval(toss, 300);")
            << 2000;
    }

    void cookiesFromAnotherPortLockNoOneOut()
    {
        QFETCH(QString, script);
        QFETCH(int, least);
        // The other port: any request gets the page that sets the cookies.
        QTcpServer other;
        QVERIFY(other.listen(QHostAddress::LocalHost));
        const QByteArray page = "<!DOCTYPE html><title>other</title><script>" + script.toUtf8() + "</script>";
        connect(&other, &QTcpServer::newConnection, [&] {
            while (QTcpSocket* socket = other.nextPendingConnection()) {
                connect(socket, &QTcpSocket::readyRead, socket, [socket, page] {
                    socket->readAll();
                    socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\nContent-Length: " +
                                  QByteArray::number(page.size()) + "\r\nConnection: close\r\n\r\n" + page);
                    socket->disconnectFromHost();
                });
                connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
        const QString tosser = browser_->openTab();
        QVERIFY(browser_->navigate(QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(other.serverPort())), tosser));

        form1->openFromOutside(makeSite("site", windows1252Page()));
        pressF12AndOpen();
        QVERIFY(js("document.cookie.length").toInt() >= least); // the browser sends all of it here
        js("location.reload()");
        QTRY_VERIFY_WITH_TIMEOUT(js("document.readyState === 'complete' && getComputedStyle("
                                    "document.getElementById('euro')).color === 'rgb(1, 2, 3)'")
                                     .toBool(),
                                 10000);
        waitForLiveScript(); // the live channel is open again: its first words brought the text
        typeAtEnd("<p id=\"typed\">still here</p>");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('typed')?.textContent ?? ''").toString(),
                                  QStringLiteral("still here"), 10000);
        pressF12AndOpen();
        QCOMPARE(js("document.getElementById('typed')?.textContent ?? ''").toString(), QStringLiteral("still here"));
        QVERIFY(js("document.cookie.length").toInt() >= least);
        browser_->call("Page.navigate", {{"url", "about:blank"}}, tosser);
        browser_->call("Storage.clearCookies", {});
    }

    // The page's own scripts can send what a Ctrl+click sends, but not as the user: no caret moves and the
    // window stays where it is. The user's Ctrl+click still moves it.
    void onlyTheUsersClickMovesTheCaret()
    {
        const QByteArray page =
            "<!DOCTYPE html>\r\n<html><head><title>t</title></head><body style=\"font-size: 40px\">\r\n"
            "<p id=\"t\">target</p>\r\n<form id=\"f\" method=\"post\" target=\"sink\"></form>"
            "<iframe name=\"sink\"></iframe>\r\n</body></html>\r\n";
        form1->openFromOutside(makeSite("site", page));
        pressF12AndOpen();
        QTRY_VERIFY(js("document.readyState === 'complete'").toBool());
        waitForLiveScript();
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0UL);
        QWidget other;
        other.show();
        QApplication::setActiveWindow(&other);
        PreviewServer* server = static_cast<LivePreview*>(form1->preview())->server();
        const QString revision = QString::number(server->revision());
        QSignalSpy refused(server, &PreviewServer::requestRefused);
        // A hundred of each: the request sent with fetch, submitted as a form, and Ctrl+clicks dispatched.
        js("(() => { const base = document.querySelector('script[src$=\"/_live/live.js\"]').src"
           ".replace('/_live/live.js', ''); const show = base + '/_live/show?path=1.0&text=0&offset=2&revision=" +
           revision +
           "'; const f = document.getElementById('f'); f.action = show;"
           " window.sinkLoads = 0; document.querySelector('iframe[name=sink]').addEventListener('load',"
           " () => ++window.sinkLoads);"
           " const t = document.getElementById('t');"
           " for (let i = 0; i < 100; ++i) {"
           "  fetch(show, {method: 'POST', credentials: 'same-origin'});"
           "  f.submit();"
           "  t.dispatchEvent(new MouseEvent('click', {ctrlKey: true, bubbles: true, clientX: 5, clientY: 5})); }"
           " return 'sent'; })()");
        // Every fetch reached the server and was refused, and the last form's answer came back.
        QTRY_VERIFY_WITH_TIMEOUT(refused.count() >= 100 && js("window.sinkLoads").toInt() >= 1, 10000);
        QCOMPARE(caret(re1), 0L);
        QVERIFY(!form1->isActiveWindow());
        // The user's own.
        browser_->ctrlClick(QStringLiteral("document.getElementById('t')"));
        QTRY_COMPARE_WITH_TIMEOUT(caret(re1), long(page.indexOf(">target") + 1), 10000);
        QTRY_VERIFY(form1->isActiveWindow());
    }

    // The page's own scripts can get in the live script's way: an edit that fails part way (a script patched
    // the DOM, and it throws once), and the storage it shares with them written over. The tab is not left
    // half changed: it fetches the page afresh, shows the edit, and follows the later ones.
    void aTabThatFallsBehindComesBack()
    {
        form1->openFromOutside(makeSite("site", windows1252Page()));
        pressF12AndOpen();
        waitForLiveScript();
        js("window.kept = 'no reload'; const put = Node.prototype.insertBefore;"
           " Node.prototype.insertBefore = function () { Node.prototype.insertBefore = put; throw new Error('x'); }");
        typeAtEnd("<p id=\"first\">first</p>");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('first')?.textContent ?? ''").toString(),
                                  QStringLiteral("first"), 10000);
        waitForLiveScript();
        typeAtEnd("<p id=\"second\">second</p>");
        QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('second')?.textContent ?? ''").toString(),
                                  QStringLiteral("second"), 10000);
        QCOMPARE(js("document.querySelectorAll('#first, #second, #euro').length").toInt(), 3); // each once
        QCOMPARE(js("window.kept").toString(), QStringLiteral("no reload"));

        // The scroll position's place in the tab's storage, written over by the page, and the tab reloaded.
        const char* const stored[] = {"'{not json'", "'5'", "'[\\'x\\', {}]'"}; // as JavaScript strings
        for (int i = 0; i < int(std::size(stored)); ++i) {
            js(QStringLiteral("sessionStorage.setItem('quorvel-scroll', %1); location.reload()").arg(stored[i]));
            QTRY_VERIFY_WITH_TIMEOUT(js("!window.kept && document.readyState === 'complete'").toBool(), 10000);
            waitForLiveScript();
            js("window.kept = 'no reload'");
            const QByteArray id = "after" + QByteArray::number(i);
            typeAtEnd("<p id=\"" + id + "\">after</p>");
            QTRY_COMPARE_WITH_TIMEOUT(js("document.getElementById('" + id + "')?.textContent ?? ''").toString(),
                                      QStringLiteral("after"), 10000);
        }

        // The storage filled to the brim by the page, and the picture saved anew by another program: the tab
        // reloads all the same.
        js("window.kept = 'no reload'; sessionStorage.clear(); for (let n = 1 << 20; n >= 1; n >>= 4) {"
           " try { for (let i = 0; ; ++i) sessionStorage.setItem(n + '.' + i, 'x'.repeat(n)); } catch (e) {} }"
           " try { for (let i = 0; ; ++i) sessionStorage.setItem('' + i, ''); } catch (e) {}");
        QImage picture(3, 2, QImage::Format_RGB32);
        picture.fill(Qt::blue);
        QVERIFY(picture.save(path("site/pic.png"), "PNG"));
        QTRY_VERIFY_WITH_TIMEOUT(js("!window.kept && document.readyState === 'complete'").toBool(), 10000);
        js("sessionStorage.clear()");
    }

    // F12 pressed again and again, as a refresh: every tab loads and follows, however many are open.
    void twentyTabsAllFollowAnEdit()
    {
        form1->openFromOutside(makeSite("site", windows1252Page()));
        QStringList tabs;
        for (int i = 0; i < 20; ++i) {
            launched_.clear();
            press(Qt::Key_F12, Qt::NoModifier);
            QCOMPARE(launched_.size(), 1);
            tabs << browser_->openTab();
            QVERIFY2(browser_->navigate(launched_.front(), tabs.back()), qPrintable(QString::number(i + 1)));
        }
        typeAtEnd("<p id=\"typed\">all of them</p>");
        for (const QString& tab : std::as_const(tabs)) {
            QTRY_COMPARE_WITH_TIMEOUT(
                browser_->evaluate("document.getElementById('typed')?.textContent ?? ''", 20000, tab).toString(),
                QStringLiteral("all of them"), 10000);
        }
    }
};

QTEST_MAIN(TestBrowser)
#include "tst_browser.moc"
