// Hostile files and places, end to end through the open and save dialogs: every case ends with
// the right error box or the right bytes, the editor still working, and no existing file damaged.
#include "Unit1.h"
#include "uitest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <memory>
#include <sys/resource.h>
#include <sys/stat.h>

using namespace uitest;

namespace {

// Lowers the largest file this process may write, so a save runs out of room
// part-way the way it does on a full disk; restored on scope exit.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, SIG_IGN); // the write fails with EFBIG instead of killing us
        rlimit limited = old_;
        limited.rlim_cur = bytes;
        ::setrlimit(RLIMIT_FSIZE, &limited);
    }
    ~FileSizeLimit() { ::setrlimit(RLIMIT_FSIZE, &old_); }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
};

} // namespace

class TestBadInput : public QObject, private PageFixture {
    Q_OBJECT

private:
    void run(int key, std::initializer_list<ModalScript::Step> steps)
    {
        ModalScript script(steps);
        press(key);
        QVERIFY(script.done());
    }

    // The editor still takes commands and typing after whatever went before.
    void checkStillEditing()
    {
        press(Qt::Key_N);
        QTest::keyClick(re1, Qt::Key_Q);
        QCOMPARE(text(), QByteArray("q"));
    }

private slots:
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    void openingAFolderOnlyBrowsesIntoIt()
    {
        QVERIFY(QDir(dir->path()).mkdir("pages.html"));
        QTest::keyClicks(re1, "kept");
        run(Qt::Key_O, {[this](QWidget* dialog) {
                auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
                QVERIFY(fileDialog);
                fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->setText(path("pages.html"));
                static_cast<QDialog*>(fileDialog)->accept();
                // A folder is opened in the dialog, not loaded as a page.
                QVERIFY(fileDialog->isVisible());
                QCOMPARE(fileDialog->directory().absolutePath(), path("pages.html"));
                fileDialog->reject();
            }});
        QCOMPARE(text(), QByteArray("kept"));
        checkStillEditing();
    }

    void hundredMegabytePageOpensAndSavesWhole()
    {
        QByteArray page;
        page.reserve(100 << 20);
        const QByteArray line = "<p>Quorvel \xe9\x80 line</p>\r\n";
        while (page.size() < (100 << 20))
            page += line;
        writeFile(path("huge.html"), page);

        run(Qt::Key_O, {chooseFile(path("huge.html"))});
        QCOMPARE(text().size(), page.size());
        QVERIFY(text() == page);

        run(Qt::Key_S, {chooseFile(path("huge copy"))});
        QVERIFY(readFile(path("huge copy.html")) == page);
        checkStillEditing();
    }

    void namesWithSpacesAndNonAsciiLetters()
    {
        const QString folder = QString::fromUtf8("папка é");
        QVERIFY(QDir(dir->path()).mkdir(folder));
        const QString name = path(folder + QString::fromUtf8("/страна ш ü"));
        QTest::keyClicks(re1, "<p>page</p>");

        run(Qt::Key_S, {chooseFile(name)});
        QCOMPARE(readFile(name + ".html"), QByteArray("<p>page</p>"));

        press(Qt::Key_N);
        QCOMPARE(text(), QByteArray());
        run(Qt::Key_O, {chooseFile(name + ".html")});
        QCOMPARE(text(), QByteArray("<p>page</p>"));
    }

    void saveFailuresReportAndDamageNothing()
    {
        QTest::keyClicks(re1, "unsaved work");

        // A place nobody may create files in, root included.
        SeenBox box;
        run(Qt::Key_S, {chooseFile(QStringLiteral("/proc/quorvel page")), pressInBox(QMessageBox::Ok, &box)});
        QCOMPARE(box.text, QStringLiteral("Cannot create file /proc/quorvel page.html."));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QVERIFY(!QFile::exists(QStringLiteral("/proc/quorvel page.html")));

        // A page that is a link to a full device: the write fails and is reported.
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path("full.html")));
        run(Qt::Key_S, {chooseFile(path("full")), pressInBox(QMessageBox::Yes), pressInBox(QMessageBox::Ok, &box)});
        QCOMPARE(box.text, QStringLiteral("Cannot write file %1.").arg(path("full.html")));
        struct stat device {};
        QCOMPARE(::stat("/dev/full", &device), 0);
        QVERIFY(S_ISCHR(device.st_mode));

        QCOMPARE(text(), QByteArray("unsaved work"));
        checkStillEditing();
    }

    void aWriteThatRunsOutOfRoomKeepsTheOldFile()
    {
        const QByteArray old = "<html>the page as it was</html>\r\n";
        writeFile(path("page.html"), old);
        const QByteArray large(60000, 'x');
        re1->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(large.size()),
                           large.constData());

        SeenBox box;
        {
            FileSizeLimit limit(4096);
            run(Qt::Key_S, {chooseFile(path("page")), pressInBox(QMessageBox::Yes), pressInBox(QMessageBox::Ok, &box)});
        }
        QCOMPARE(box.text, QStringLiteral("Cannot write file %1.").arg(path("page.html")));
        QCOMPARE(readFile(path("page.html")), old);
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files | QDir::Hidden), QStringList{"page.html"});
        checkStillEditing();
    }
};

QTEST_MAIN(TestBadInput)
#include "tst_badinput.moc"
