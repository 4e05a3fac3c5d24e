// Hostile files and places, end to end through the open and save dialogs: every case ends with
// the right error box or the right bytes, the editor still working, and no existing file damaged.
#include "Unit1.h"
#include "core/document.h"
#include "core/pagefile.h"
#include "uitest.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <fcntl.h>
#include <functional>
#include <memory>
#include <new>
#include <stdexcept>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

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
        QByteArray shown; // as the editing area holds it
        page.reserve(100 << 20);
        shown.reserve(120 << 20);
        while (page.size() < (100 << 20)) {
            page += "<p>Quorvel \xe9\x80 line</p>\r\n";
            shown += "<p>Quorvel é€ line</p>\r\n";
        }
        writeFile(path("huge.html"), page);

        run(Qt::Key_O, {chooseFile(path("huge.html"))});
        QCOMPARE(text().size(), shown.size());
        QVERIFY(text() == shown);
        shown.clear();
        shown.squeeze();
        // Positions still count characters: "<p>Quorvel é€" is 13 characters, 16 bytes.
        quorvel::setCaret(form1->editingArea(), 13);
        QCOMPARE(caret(re1), 16L);
        QCOMPARE(form1->editingArea().caret(), 13u);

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

        QCOMPARE(text(), QByteArray("unsaved work"));
        checkStillEditing();
    }

    // Things that are not pages, through the dialogs: each is refused at once
    // with its reason, the page stays, and nothing is written.
    void specialFilesAreRefused_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");   // %1 stands for the folder
        QTest::addColumn<QString>("message"); // %1 stands for the name typed
        const QString notRegularOpen = QStringLiteral("Cannot open file %1: not a regular file.");
        QTest::newRow("open /dev/zero") << int(Qt::Key_O) << "/dev/zero" << notRegularOpen;
        QTest::newRow("open /dev/urandom") << int(Qt::Key_O) << "/dev/urandom" << notRegularOpen;
        QTest::newRow("open a link to /dev/zero") << int(Qt::Key_O) << "%1/zero.html" << notRegularOpen;
        QTest::newRow("open a FIFO with no writer") << int(Qt::Key_O) << "%1/fifo.html" << notRegularOpen;
        QTest::newRow("open a FIFO whose writer is silent") << int(Qt::Key_O) << "%1/silent.html" << notRegularOpen;
        QTest::newRow("open a page over the size limit") << int(Qt::Key_O) << "%1/sparse.html"
                                                         << "Cannot open file %1: too large.";
        const QString notRegularSave = QStringLiteral("Cannot create file %1.html: not a regular file.");
        QTest::newRow("save over a FIFO whose reader does not read") << int(Qt::Key_S) << "%1/silent" << notRegularSave;
        QTest::newRow("save over a link to /dev/full") << int(Qt::Key_S) << "%1/full" << notRegularSave;
        QTest::newRow("save over a read-only page") << int(Qt::Key_S) << "%1/readonly"
                                                    << "Cannot create file %1.html.";
    }

    void specialFilesAreRefused()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        const QByteArray folder = QFile::encodeName(dir->path());
        QCOMPARE(::mkfifo(folder + "/fifo.html", 0600), 0);
        QCOMPARE(::mkfifo(folder + "/silent.html", 0600), 0);
        const int otherEnd = ::open(folder + "/silent.html", O_RDWR); // writes nothing, reads nothing
        QVERIFY(otherEnd >= 0);
        QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path("zero.html")));
        QVERIFY(QFile::link(QStringLiteral("/dev/full"), path("full.html")));
        QFile sparse(path("sparse.html"));
        QVERIFY(sparse.open(QIODevice::WriteOnly) && sparse.resize(qint64(quorvel::maxPageBytes()) + 1));
        sparse.close();
        writeFile(path("readonly.html"), "read-only page");
        QVERIFY(QFile::setPermissions(path("readonly.html"), QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        const QStringList before = QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System);
        QTest::keyClicks(re1, "unsaved work");

        SeenBox box;
        const QString name = typed.contains(QLatin1String("%1")) ? typed.arg(dir->path()) : typed;
        if (key == Qt::Key_S) // each exists, so the replace question comes first
            run(key, {chooseFile(name), pressInBox(QMessageBox::Yes), pressInBox(QMessageBox::Ok, &box)});
        else
            run(key, {chooseFile(name), pressInBox(QMessageBox::Ok, &box)});
        ::close(otherEnd);
        QCOMPARE(box.text, message.arg(name));
        QCOMPARE(text(), QByteArray("unsaved work"));
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::System), before);
        QCOMPARE(readFile(path("readonly.html")), QByteArray("read-only page"));
        checkStillEditing();
    }

    // Any failure inside a command, running out of memory included, ends in
    // the error box; the program carries on.
    void everyExceptionEndsInTheErrorBox()
    {
        QTest::keyClicks(re1, "kept");
        const std::pair<std::function<void()>, QString> cases[] = {
            {[] { throw std::bad_alloc(); }, QStringLiteral("Not enough memory.")},
            {[] { throw std::length_error("basic_string::_M_create"); }, QStringLiteral("basic_string::_M_create.")},
        };
        for (const auto& [body, message] : cases) {
            SeenBox box;
            ModalScript script{pressInBox(QMessageBox::Ok, &box)};
            QVERIFY(!form1->runCommand(body));
            QVERIFY(script.done());
            QCOMPARE(box.text, message);
            QCOMPARE(box.icon, QMessageBox::Critical);
        }
        QCOMPARE(text(), QByteArray("kept"));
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
