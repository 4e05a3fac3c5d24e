// F12 in a real browser: headless Chromium shows the live page, follows edits, keeps the scroll position.
#include "LivePreview.h"
#include "PreviewServer.h"
#include "devtools.h"
#include "uitest.h"

#include <QDir>
#include <QImage>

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
    void typeAtEnd(const char* text)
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
        QCOMPARE(js("document.head.querySelectorAll('script[src=\"/_live/live.js\"]').length + ' ' + "
                    "document.body.querySelectorAll('script').length")
                     .toString(),
                 QStringLiteral("1 0"));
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
