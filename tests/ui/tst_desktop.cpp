// The editor among other programs: the command line, pages dropped from a file manager, F12 in the browser.
#include "CommandLine.h"
#include "FileName.h"
#include "LivePreview.h"
#include "PreviewLoader.h"
#include "PreviewServer.h"
#include "Unit1.h"
#include "Unit2.h"
#include "httptest.h"
#include "uitest.h"

#include <QDir>
#include <QDropEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QUrl>

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace uitest;

namespace {

// Drags data over target and drops it there, as the window system delivers a
// drag: enter, move, drop. The file manager offers copy and move and proposes
// move. Returns whether the drop was taken and, through action, how.
bool dragAndDrop(QWidget* target, QMimeData* data, Qt::DropAction* action = nullptr)
{
    // One point serves all three events. In the editor it lies below a single line of text, so
    // text dropped there lands at the end of the page and not at the caret.
    const QPointF at(20, 20);
    const Qt::DropActions offered = Qt::CopyAction | Qt::MoveAction;
    QDragEnterEvent enter(at.toPoint(), offered, data, Qt::LeftButton, Qt::NoModifier);
    // A plain drag from a file manager proposes a move. A target that wants a copy has to change
    // the action itself, and the drops test reads that change back through action.
    enter.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &enter);
    // A widget that refuses the enter event gets no move or drop from the window system, so the
    // helper stops here. action is then left as the caller set it.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at.toPoint(), offered, data, Qt::LeftButton, Qt::NoModifier);
    move.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &move);
    QDropEvent drop(at, offered, data, Qt::LeftButton, Qt::NoModifier);
    drop.setDropAction(Qt::MoveAction);
    QApplication::sendEvent(target, &drop);
    // Read after delivery, since the handler changes the event's own drop action. What was
    // proposed stays there if the handler merely accepts.
    if (action)
        *action = drop.dropAction();
    return drop.isAccepted();
}

} // namespace

// Qt Test runs init() and cleanup() around each data row, not just around each test, so a row
// starts with a new window and an empty launch list. The _data slots run before init(), which is
// why their rows write %1 for the scratch folder and leave it to the test to fill in.
class TestDesktop : public QObject, private PageFixture {
    Q_OBJECT

private:
    // The current folder belongs to the whole process, and several tests change it. Kept here so
    // that cleanup() can put it back.
    QString cwd_;
    // Addresses the window asked to have opened in a browser, oldest first. The tests count them
    // to tell that F12 got as far as a launch.
    QList<QUrl> launched_;
    bool browserStarts_ = true;

    // The name the open dialog offers next, read when Ctrl+O shows it.
    QString nextOpenName()
    {
        // Filled in by the script while the dialog is up, so it has to be declared before the
        // script that captures it by reference.
        QString offered;
        ModalScript script{[&offered](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(fileDialog);
            // value(0) gives an empty name when nothing is selected, where first() on an empty
            // list would be undefined.
            offered = fileDialog->selectedFiles().value(0);
            // Rejected, so that asking for the name leaves the page in the editor as it is.
            fileDialog->reject();
        }};
        press(Qt::Key_O);
        // QVERIFY returns from the function it stands in with a bare return, which a function
        // returning QString cannot have. Inside the lambda it still records the failure, and
        // nextOpenName() goes on to return what it has.
        [&] { QVERIFY(script.done()); }();
        return offered;
    }

    QWidget* dropTarget(const QString& name)
    {
        // A scrolling widget receives its drags on the viewport, so that is where the editor's
        // events must be sent. Any name other than "editor" means the window itself.
        return name == "editor" ? re1->viewport() : static_cast<QWidget*>(form1.get());
    }

private slots:
    void init()
    {
        // Comes first because the launcher below is set on the window this call creates.
        startWindow();
        cwd_ = QDir::currentPath();
        launched_.clear();
        browserStarts_ = true;
        // Takes the place of starting a real browser: F12 hands its address here, and the test
        // decides through browserStarts_ how the launch went.
        form1->setBrowserLauncher([this](const QUrl& url) {
            launched_ << url;
            return browserStarts_;
        });
    }
    void cleanup()
    {
        // A test may have left the process in the scratch folder or in a folder it removed.
        // Without this, the next init() would store that as the folder to return to.
        QDir::setCurrent(cwd_);
        closeWindow();
    }

    // ---- Command line ------------------------------------------------------------

    void commandLineOutsideTheWindow_data()
    {
        // Standard error is compared whole in each row. Standard output is compared by its
        // beginning where the exit code is 0, and must match whole, which here means empty, where
        // it is 2.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("out"); // how standard output begins
        QTest::addColumn<QString>("err");
        const QString usage = "Usage: quorvel [--help] [--version] [[--] FILE]\n";
        QTest::newRow("--help") << QStringList{"--help"} << 0 << "Usage: quorvel [options] [FILE]"
                                << "";
        QTest::newRow("-h") << QStringList{"-h"} << 0 << "Usage: quorvel [options] [FILE]"
                            << "";
        QTest::newRow("--version") << QStringList{"--version"} << 0 << "quorvel 1.0.0\n"
                                   << "";
        QTest::newRow("unknown option") << QStringList{"--print", "page.html"} << 2 << ""
                                        << "quorvel: Unknown option 'print'. " + usage;
        // A single dash introduces one long option here, not a run of letters: the message names
        // page.html, not p.
        QTest::newRow("a name that looks like an option") << QStringList{"-page.html"} << 2 << ""
                                                          << "quorvel: Unknown option 'page.html'. " + usage;
        QTest::newRow("value on a switch") << QStringList{"--version=2"} << 2 << ""
                                           << "quorvel: Unexpected value after '--version'. " + usage;
        QTest::newRow("two files") << QStringList{"a.html", "b.html"} << 2 << ""
                                   << "quorvel: Only one FILE can be opened. " + usage;
        // After -- a dash no longer marks an option, so these are two files and the complaint is
        // about their number, not about an unknown option -a.
        QTest::newRow("two files after --") << QStringList{"--", "-a", "-b"} << 2 << ""
                                            << "quorvel: Only one FILE can be opened. " + usage;
        // An empty argument counts as a FILE that was given. It must not be taken for a start
        // without a file, which would open the window.
        QTest::newRow("empty name") << QStringList{""} << 2 << ""
                                    << "quorvel: FILE cannot be empty. " + usage;
        QTest::newRow("empty name after --") << QStringList{"--", ""} << 2 << ""
                                             << "quorvel: FILE cannot be empty. " + usage;
    }

    // The real program, with no display to open a window on: had it tried, Qt
    // would have aborted instead of exiting with these codes.
    void commandLineOutsideTheWindow()
    {
        QFETCH(QStringList, arguments);
        QFETCH(int, exitCode);
        QFETCH(QString, out);
        QFETCH(QString, err);
        QProcess program;
        // Starts out empty instead of copying the test's own environment, so a DISPLAY set for the
        // tests does not reach the program.
        QProcessEnvironment noDisplay;
        noDisplay.insert("QT_QPA_PLATFORM", "xcb");
        program.setProcessEnvironment(noDisplay);
        program.start(QStringLiteral(QUORVEL_PROGRAM), arguments);
        // Also fails when the program could not be started or still runs after ten seconds, for
        // instance because it opened a window after all.
        QVERIFY(program.waitForFinished(10000));
        // Checked before the exit code, which means nothing after a crash; an abort inside Qt
        // shows up here.
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), exitCode);
        const QString output = QString::fromLocal8Bit(program.readAllStandardOutput());
        // Help goes on after the line the row gives, so on success only as many characters as the
        // row has are compared. On failure the whole output is, so that a stray line on standard
        // output is noticed.
        QCOMPARE(exitCode == 0 ? output.left(out.size()) : output, out);
        QCOMPARE(QString::fromLocal8Bit(program.readAllStandardError()), err);
    }

    void commandLineOpensTheFile_data()
    {
        // A row with an empty error expects no box at all. The opened column is filled for
        // failures too, as the open dialog goes on to offer the name that could not be opened.
        QTest::addColumn<QStringList>("arguments"); // %1 stands for the scratch folder, the current one
        QTest::addColumn<QString>("opened");        // the full name, which the open dialog offers next
        QTest::addColumn<QByteArray>("page");
        QTest::addColumn<QString>("error");
        // The file has the single byte E9 for é and bare line feeds. In the editor é is UTF-8, two
        // bytes, and each line ends in CR LF.
        const QByteArray page = "<html>\r\n<p>é</p>\r\n"; // the Windows-1252 file as the editing area holds it
        QTest::newRow("full name") << QStringList{"%1/page.html"} << "%1/page.html" << page << "";
        QTest::newRow("relative name") << QStringList{"page.html"} << "%1/page.html" << page << "";
        QTest::newRow("relative name with a folder")
            << QStringList{"./sub/../page.html"} << "%1/page.html" << page << "";
        // lnk leads to d2/sub, so its ".." is d2, as the system resolves it.
        QTest::newRow(".. after a link") << QStringList{"lnk/../page.html"} << "%1/d2/page.html" << page << "";
        QTest::newRow(".. after a link, full name")
            << QStringList{"%1/lnk/../page.html"} << "%1/d2/page.html" << page << "";
        // Without the -- this name would be refused as an unknown option, as the table for
        // commandLineOutsideTheWindow() has it.
        QTest::newRow("name beginning with - after --")
            << QStringList{"--", "-page.html"} << "%1/-page.html" << page << "";
        QTest::newRow("missing file") << QStringList{"missing.html"} << "%1/missing.html" << QByteArray()
                                      << "Cannot open file %1/missing.html.";
        // A folder can be opened for reading on Linux as far as the system call goes, so it needs
        // its own row: it has to end in the same message as a missing file.
        QTest::newRow("folder") << QStringList{"sub"} << "%1/sub" << QByteArray() << "Cannot open file %1/sub.";
    }

    void commandLineOpensTheFile()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, opened);
        QFETCH(QByteArray, page);
        QFETCH(QString, error);
        const QByteArray file = "<html>\n<p>\xe9</p>\n";
        writeFile(path("page.html"), file);
        writeFile(path("-page.html"), file);
        QVERIFY(QDir(dir->path()).mkdir("sub"));
        // Beside the link, a page that a ".." cleaned away as text would open instead.
        QVERIFY(QDir(dir->path()).mkpath("d2/sub"));
        QVERIFY(QFile::link(path("d2/sub"), path("lnk")));
        writeFile(path("d2/page.html"), file);
        // Cleaned as text, lnk/../page.html becomes page.html in the scratch folder. In the link
        // rows that file is given other contents, so opening it by mistake shows up in the text;
        // the other rows need it as written above.
        if (QString(QTest::currentDataTag()).contains("link"))
            writeFile(path("page.html"), "wrong page");
        // The relative names in the rows are resolved against the current folder, so this has to
        // precede openFromOutside().
        QVERIFY(QDir::setCurrent(dir->path()));
        for (QString& argument : arguments)
            argument.replace("%1", dir->path());
        // The parser expects the program's own name first, as in argv, and would otherwise take
        // the row's first argument for it.
        arguments.prepend("/usr/bin/quorvel");

        const CommandLine command = parseCommandLine(arguments);
        QCOMPARE(command.action, CommandLine::Action::Edit);
        SeenBox box;
        {
            ModalScript script{pressInBox(QMessageBox::Ok, &box)};
            form1->openFromOutside(command.file);
            // The script is done only if a dialog came up and was answered. This one comparison
            // thus demands a box in the failing rows and none in the others. The block ends the
            // script before nextOpenName() sets up its own.
            QCOMPARE(script.done(), !error.isEmpty());
        }
        // Where no box came up, box.text is still empty and equals the row's empty error.
        QCOMPARE(box.text, error.replace("%1", dir->path()));
        QCOMPARE(text(), page);
        QCOMPARE(nextOpenName(), opened.replace("%1", dir->path()));
    }

    void deletedCurrentFolderOpensNothingElse()
    {
        // Text in the page beforehand shows that a failed open leaves it alone, which an empty
        // page could not show.
        QTest::keyClicks(re1, "kept");
        QVERIFY(QDir(dir->path()).mkdir("gone"));
        QVERIFY(QDir::setCurrent(path("gone")));
        // Linux lets a process remove the folder it stands in. After that the current folder has
        // no name, so page.html cannot be made into a full name.
        QVERIFY(QDir(dir->path()).rmdir("gone"));
        SeenBox box;
        ModalScript script{pressInBox(QMessageBox::Ok, &box)};
        form1->openFromOutside("page.html");
        QVERIFY(script.done());
        // The name appears as it was given, with no folder before it, since there is none to put
        // there.
        QCOMPARE(box.text, QStringLiteral("Cannot open file page.html."));
        QCOMPARE(text(), QByteArray("kept"));
    }

    // A name of thousands of characters: the box stays within the screen, its
    // text whole, and OK can be pressed.
    void errorBoxForAVeryLongNameFitsTheScreen()
    {
        QString name = QStringLiteral("/no-such-folder/");
        // The parts take 26 to 28 characters each, 4090 together; with the beginning and page.html
        // the name has 4115. That is more than the 4096 Linux allows in a path, so the open fails
        // whatever is on the disk.
        for (int part = 0; part < 150; ++part)
            name += QStringLiteral("folder-with-a-long-name-%1/").arg(part);
        name += QStringLiteral("page.html");
        bool fits = false;
        bool okShown = false;
        QString shown;
        // Everything is measured in here because the box has its place and size only while it is
        // shown. A QVERIFY that fails in the lambda leaves just the lambda, so the results are
        // carried out in variables and checked again below.
        ModalScript script{[&](QWidget* dialog) {
            auto* box = qobject_cast<QMessageBox*>(dialog);
            QVERIFY(box);
            const QRect screen = box->screen()->availableGeometry();
            fits = screen.contains(box->frameGeometry());
            QAbstractButton* ok = box->button(QMessageBox::Ok);
            QVERIFY(ok);
            // The button's position is relative to its parent and the screen's is global, so it is
            // mapped before the two are compared. Visible alone would not do: a button below the
            // screen's edge is visible to Qt as well.
            okShown = ok->isVisible() && screen.contains(QRect(ok->mapToGlobal(QPoint(0, 0)), ok->size()));
            // qt_msgbox_label is the object name Qt gives the label with the main text. The label
            // is read, not QMessageBox::text(), to get what is actually on the screen.
            shown = box->findChild<QLabel*>(QStringLiteral("qt_msgbox_label"))->text();
            ok->click();
        }};
        form1->openFromOutside(name);
        QVERIFY(script.done());
        QVERIFY(fits);
        QVERIFY(okShown);
        QVERIFY(shown.startsWith(QStringLiteral("Cannot open file ") + name)); // whole, never elided
    }

    // ---- Names that are not UTF-8 ----------------------------------------------

    void fileNamesKeepEveryByte_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("shown"); // as the error box shows it
        QTest::newRow("ASCII") << QByteArray("/tmp/page.html") << "/tmp/page.html";
        QTest::newRow("UTF-8") << QByteArray("caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80")
                               << QString::fromUtf8("caf\u00e9 \u20ac \U0001F600");
        // The byte E9 would begin a three-byte sequence in UTF-8, but a dot follows. Only E9 is
        // replaced for display; the dot and the rest stay.
        QTest::newRow("Latin-1 byte") << QByteArray("caf\xe9.html") << QString::fromUtf8("caf\uFFFD.html");
        // Each byte that cannot be decoded gets a mark of its own: E2 and 82 lack their third
        // byte, so two marks follow the a.
        QTest::newRow("cut-off sequence") << QByteArray("a\xe2\x82") << QString::fromUtf8("a\uFFFD\uFFFD");
        // A careless decoder would make 2F, a slash, of these two bytes, and so turn one name into
        // a path with a folder.
        QTest::newRow("overlong slash") << QByteArray("\xc0\xaf") << QString::fromUtf8("\uFFFD\uFFFD");
        // The UTF-8 form of an escape itself must not pass for one.
        QTest::newRow("encoded surrogate") << QByteArray("\xed\xb3\xa9") << QString::fromUtf8("\uFFFD\uFFFD\uFFFD");
        // These four bytes work out to 110000 hexadecimal, one past the last code point there is.
        QTest::newRow("beyond U+10FFFF") << QByteArray("\xf4\x90\x80\x80")
                                         << QString::fromUtf8("\uFFFD\uFFFD\uFFFD\uFFFD");
    }

    void fileNamesKeepEveryByte()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, shown);
        const QString name = fileNameFromBytes(bytes.toStdString());
        // The way back must give exactly the bytes that went in, even where the displayed form has
        // lost them; otherwise a listed file could not be opened by its name.
        QCOMPARE(QByteArray::fromStdString(fileNameBytes(name)), bytes);
        QCOMPARE(fileNameForDisplay(name), shown);
        // Holds just for valid UTF-8. A stray E9 would become U+FFFD and come back as EF BF BD,
        // three other bytes, so such rows skip the comparison.
        if (QString::fromUtf8(bytes).toUtf8() == bytes)
            QCOMPARE(name, QFile::decodeName(bytes)); // valid UTF-8 as Qt itself reads it
    }

    // A page named by a Latin-1 system, from the command line or a file manager.
    void latin1NamesOpenFromOutside_data()
    {
        QTest::addColumn<bool>("dropped");
        QTest::addColumn<QByteArray>("name");
        QTest::addColumn<QString>("error"); // %1 stands for the scratch folder
        const QByteArray latin1 = "caf\xe9.html";
        QTest::newRow("command line") << false << latin1 << "";
        QTest::newRow("drop") << true << latin1 << "";
        QTest::newRow("command line, missing")
            << false << QByteArray("gon\xe9.html") << QString::fromUtf8("Cannot open file %1/gon\uFFFD.html.");
        QTest::newRow("drop, missing") << true << QByteArray("gon\xe9.html")
                                       << QString::fromUtf8("Cannot open file %1/gon\uFFFD.html.");
    }

    void latin1NamesOpenFromOutside()
    {
        QFETCH(bool, dropped);
        QFETCH(QByteArray, name);
        QFETCH(QString, error);
        // The full name is put together as bytes. Converting a QString to UTF-8 would never yield
        // a lone E9.
        const QByteArray folder = QFile::encodeName(dir->path());
        const QByteArray file = folder + "/" + name;
        const ByteNamedFile latin1(folder + "/caf\xe9.html", "<p>opened</p>\n");
        QTest::keyClicks(re1, "kept");

        SeenBox box;
        {
            ModalScript script{pressInBox(QMessageBox::Ok, &box)};
            if (dropped) {
                QMimeData data;
                // toPercentEncoding leaves the slashes alone and writes the odd byte as %E9, which
                // is how the address carries a byte that is not UTF-8.
                data.setUrls({QUrl::fromEncoded("file://" + file.toPercentEncoding("/"))});
                QVERIFY(dragAndDrop(re1->viewport(), &data));
                // A drop may be answered before the file is opened, so the test waits for either
                // outcome: another text in the editor or the error box dealt with.
                QTRY_VERIFY(text() != "kept" || script.done());
            } else {
                QVERIFY(QDir::setCurrent(dir->path()));
                // Raw bytes as a shell would pass them. commandLineArguments() has to turn them
                // into names itself, because QCoreApplication's own arguments would already have
                // been decoded.
                const char* argv[] = {"quorvel", name.constData()};
                const CommandLine command = parseCommandLine(commandLineArguments(2, argv));
                form1->openFromOutside(command.file);
            }
            QCOMPARE(script.done(), !error.isEmpty());
        }
        QCOMPARE(box.text, error.replace("%1", dir->path()));
        // On failure the typed text must still be there; on success it is replaced and the line
        // feed has become CR LF.
        const QByteArray page = error.isEmpty() ? QByteArray("<p>opened</p>\r\n") : QByteArray("kept");
        QCOMPARE(text(), page);

        // The open dialog offers the very name again, and opens it as well.
        press(Qt::Key_N);
        QString offered;
        SeenBox again;
        // One step for each dialog expected, in order: first the open dialog and, in the rows with
        // a missing file, the error box its acceptance brings up.
        std::deque<ModalScript::Step> steps{[&offered](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            QVERIFY(fileDialog);
            offered = fileDialog->selectedFiles().value(0);
            // accept() is protected in QFileDialog but public in QDialog. The call through the
            // base still reaches the override, so the name is checked and returned as when the
            // button is pressed.
            static_cast<QDialog*>(fileDialog)->accept();
        }};
        if (!error.isEmpty())
            steps.push_back(pressInBox(QMessageBox::Ok, &again));
        ModalScript script(std::move(steps));
        press(Qt::Key_O);
        QVERIFY(script.done());
        // Compared as bytes, since the displayed form has U+FFFD in the odd byte's place and would
        // hide a different one.
        QCOMPARE(QByteArray::fromStdString(fileNameBytes(offered)), file);
        QCOMPARE(again.text, box.text);
        // The missing rows end with an empty page, not with "kept": Ctrl+N cleared it before the
        // dialog was opened.
        QCOMPARE(text(), error.isEmpty() ? page : QByteArray());
    }

    // ---- Drops ------------------------------------------------------------------

    void drops_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QList<QUrl>>("urls"); // %1 in a path stands for the scratch folder
        QTest::addColumn<QString>("dropText");
        QTest::addColumn<bool>("taken");
        QTest::addColumn<QByteArray>("page");
        // fromLocalFile takes the percent sign as part of the name, so path() gives "%1/" back
        // unchanged and drops() can replace it there.
        const auto local = [](const QString& name) { return QUrl::fromLocalFile("%1/" + name); };
        const QByteArray opened = "<p>dropped</p>\r\n";
        for (const QString target : {"editor", "window"}) {
            // Returns the row by reference so that the caller can go on adding columns with <<.
            const auto row = [&](const char* what) -> QTestData& {
                return QTest::newRow(qPrintable(target + ": " + what));
            };
            row("a file") << target << QList<QUrl>{local("a.html")} << "" << true << opened;
            QUrl onThisHost = local("a.html");
            onThisHost.setHost("localhost");
            row("a file on localhost") << target << QList<QUrl>{onThisHost} << "" << true << opened;
            // File managers often send the name as text along with the address. The file has to be
            // opened, not its name inserted into the page.
            row("a file with its name as text")
                << target << QList<QUrl>{local("a.html")} << "%1/a.html" << true << opened;
            row("two files open the first")
                << target << QList<QUrl>{local("a.html"), local("b.html")} << "" << true << opened;
            row("a folder") << target << QList<QUrl>{local("folder")} << "" << false << QByteArray("kept");
            // Only the first address decides: a file further on does not make up for a folder in
            // front.
            row("a folder first") << target << QList<QUrl>{local("folder"), local("a.html")} << "" << false
                                  << QByteArray("kept");
            // Carries text too, yet the editor must not take it as a text drop; once there are
            // addresses, the text does not count.
            row("a web page") << target << QList<QUrl>{QUrl("https://example.org/a.html")}
                              << "https://example.org/a.html" << false << QByteArray("kept");
        }
        QTest::newRow("editor: text") << "editor" << QList<QUrl>{} << QString::fromUtf8("<b>\u00e9\u20ac</b>") << true
                                      << QByteArray("kept<b>é€</b>"); // dropped below the last line
        QTest::newRow("window: text") << "window" << QList<QUrl>{} << "<b>" << false << QByteArray("kept");
    }

    void drops()
    {
        QFETCH(QString, target);
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, dropText);
        QFETCH(bool, taken);
        QFETCH(QByteArray, page);
        writeFile(path("a.html"), "<p>dropped</p>\n");
        writeFile(path("b.html"), "<p>second</p>\n");
        QVERIFY(QDir(dir->path()).mkdir("folder"));
        QTest::keyClicks(re1, "kept");
        // Moves the caret to the start, away from where the drop points. Text inserted at the
        // caret would give <b>...</b>kept, not the expected order.
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);

        QMimeData data;
        for (QUrl& url : urls) {
            // The web address has no placeholder and is passed on as it is.
            if (url.isLocalFile())
                url.setPath(url.path().replace("%1", dir->path()));
        }
        // A kind of data the row leaves empty is not set at all, so the target sees only what the
        // row offers.
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!dropText.isEmpty())
            data.setText(dropText.replace("%1", dir->path()));
        // What remains if the drop is refused at the enter event.
        Qt::DropAction action = Qt::IgnoreAction;
        QCOMPARE(dragAndDrop(dropTarget(target), &data, &action), taken);
        if (taken && !urls.isEmpty())
            QCOMPARE(action, Qt::CopyAction); // a move would make the file manager delete the file
        // Waits, as a dropped file may be opened after the drop has been answered. Where the text
        // should stay "kept" this passes at once, which proves little; the pause and second
        // comparison below give a late change time to show.
        QTRY_COMPARE(text(), page);
        QTest::qWait(20);
        QCOMPARE(text(), page);
        // A refused drop is refused silently, with no error box left standing.
        QCOMPARE(QApplication::activeModalWidget(), nullptr);
    }

    // An open, a drop or "Nov dokument" by mistake: one Ctrl+Z brings the page
    // back as it was, its encoding too, and redo replaces it again. Past the
    // size kept for undo, the history is emptied instead.
    void replacingThePageIsOneUndo_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("undoable");
        for (const QString how : {"open", "drop", "new page"}) {
            // Each way of replacing the page is run twice: with the history intact, and with a
            // limit just too small for the page.
            QTest::newRow(qPrintable(how)) << how << true;
            QTest::newRow(qPrintable(how + ", over the undo size")) << how << false;
        }
    }

    void replacingThePageIsOneUndo()
    {
        QFETCH(QString, how);
        QFETCH(bool, undoable);
        writeFile(path("utf8.html"), "Здраво\n");
        writeFile(path("other.html"), "<p>caf\xe9</p>\n");
        {
            ModalScript script{chooseFile(path("utf8.html"))};
            press(Qt::Key_O);
            QVERIFY(script.done());
        }
        EditorArea* area = form1->re1();
        // Typed before the page is replaced, so that undo has an edit to bring back and not merely
        // the file as it was opened.
        typeText(re1, "ж ");
        const QByteArray edited = "ж Здраво\r\n";
        QCOMPARE(text(), edited);
        QCOMPARE(area->encoding(), quorvel::PageEncoding::Utf8);
        // The edited page takes 17 bytes in UTF-8: 14 for the seven Cyrillic letters, one for the
        // space, two for CR LF. The limit becomes 16, one byte short of it.
        if (!undoable)
            area->setUndoableBytes(edited.size() - 1);

        QByteArray replaced = "<p>café</p>\r\n";
        // Holds for all three ways: other.html is not valid UTF-8, and a new page starts in
        // Windows-1252 too.
        quorvel::PageEncoding replacedEncoding = quorvel::PageEncoding::Windows1252;
        if (how == "open") {
            ModalScript script{chooseFile(path("other.html"))};
            press(Qt::Key_O);
            QVERIFY(script.done());
        } else if (how == "drop") {
            QMimeData data;
            data.setUrls({QUrl::fromLocalFile(path("other.html"))});
            QVERIFY(dragAndDrop(re1->viewport(), &data));
            QTRY_COMPARE(text(), replaced);
        } else {
            press(Qt::Key_N);
            replaced.clear();
        }
        QCOMPARE(text(), replaced);
        QCOMPARE(area->encoding(), replacedEncoding);

        press(Qt::Key_Z);
        // With the history emptied, Ctrl+Z has nothing to undo, so neither text nor encoding may
        // change. In particular it must not reach back to the typing before the replacement.
        if (!undoable) {
            QCOMPARE(text(), replaced);
            QCOMPARE(area->encoding(), replacedEncoding);
            return;
        }
        // The typed letter is still there: one undo takes back the replacement and stops short of
        // the typing.
        QCOMPARE(text(), edited);
        QCOMPARE(area->encoding(), quorvel::PageEncoding::Utf8);
        press(Qt::Key_Y); // redo
        QCOMPARE(text(), replaced);
        QCOMPARE(area->encoding(), replacedEncoding);
        // A second undo shows that redo left the step, with its encoding, in the history.
        press(Qt::Key_Z);
        QCOMPARE(text(), edited);
        QCOMPARE(area->encoding(), quorvel::PageEncoding::Utf8);

        // What is typed next is stored as the page's own encoding has it.
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 0);
        // A letter Windows-1252 does not have. Had undo brought back the text without its
        // encoding, it could not be stored as UTF-8 below.
        typeText(re1, "ш");
        QCOMPARE(form1->pageFileBytes(), "ш" + edited);
    }

    void droppedTextIsHeldToTheCapacity()
    {
        const QByteArray full(65530, 'x');
        // Put in directly with its length, which spares 65530 key events.
        re1->SendScintilla(QsciScintillaBase::SCI_APPENDTEXT, static_cast<unsigned long>(full.size()),
                           full.constData());
        QMimeData data;
        data.setText("<p>too long</p>");
        // The 15 characters would bring the page to 65545 bytes. Whether the drop counts as taken
        // is left open; what matters is that none of the text goes in, not even the part that
        // would have fitted.
        dragAndDrop(re1->viewport(), &data);
        QCOMPARE(text(), full);
    }

    void droppedMissingFileShowsTheErrorBox()
    {
        QTest::keyClicks(re1, "kept");
        QMimeData data;
        data.setUrls({QUrl::fromLocalFile(path("gone.html"))});
        SeenBox box;
        ModalScript script{pressInBox(QMessageBox::Ok, &box)};
        // The drop is taken although the file is gone; the failure comes out only when the file is
        // opened, hence the wait for the box.
        QVERIFY(dragAndDrop(re1->viewport(), &data));
        QTRY_VERIFY(script.done());
        QCOMPARE(box.text, QStringLiteral("Cannot open file %1.").arg(path("gone.html")));
        QCOMPARE(text(), QByteArray("kept"));
    }

    // ---- View in the browser ------------------------------------------------------

    // The served page (or path), under the key the launch address's code was traded for.
    httptest::Reply served(const QByteArray& key, const QByteArray& path = {})
    {
        PreviewServer* server = livePreview(*form1)->server();
        // Asks the server for its address at each call, so after an open or a save the same call
        // fetches the page at its new place. Encoded, because a folder or page name may have
        // spaces in it.
        const QByteArray target = key + (path.isEmpty() ? server->pageUrl().path(QUrl::FullyEncoded).toLatin1() : path);
        // Connection: close has the server end the exchange after one reply, so the client need
        // not wait for more.
        return httptest::exchange(
            server->port(), "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(server->port()) +
                                "\r\nConnection: close\r\n\r\n");
    }
    // The key ("/KEY") the launch address's code leads to.
    QByteArray tradeCode(const QUrl& launch)
    {
        // Without scheme and authority, what is left of the address is just what a request line
        // needs, the code included.
        const QByteArray request = "GET " + launch.toEncoded(QUrl::RemoveScheme | QUrl::RemoveAuthority) +
                                   " HTTP/1.1\r\nHost: 127.0.0.1:" + QByteArray::number(launch.port()) + "\r\n\r\n";
        const QByteArray location = httptest::exchange(launch.port(), request).header("Location");
        // The search starts at 1 to pass over the leading slash: from /KEY/page.html it finds the
        // second one and keeps /KEY. With no Location header the result is empty, which the
        // callers check.
        return location.left(location.indexOf('/', 1));
    }
    // Keeps no slash at the end, so callers add one with the file name: /x/page.html gives /x.
    QByteArray folderOf(const QByteArray& path) { return path.left(path.lastIndexOf('/')); }

    void f12ServesTheLivePageAndFollowsOpenAndSave()
    {
        // Taken before anything is served, hidden files included, to be compared at the end with
        // what the test itself has added.
        const QStringList filesBefore =
            QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QTest::keyClicks(re1, "<p>new</p>");
        press(Qt::Key_F12, Qt::NoModifier);
        QCOMPARE(launched_.size(), 1);
        const QUrl launch = launched_.front();
        QCOMPARE(launch.scheme(), QStringLiteral("http"));
        QCOMPARE(launch.host(), QStringLiteral("127.0.0.1"));
        QVERIFY(launch.path().endsWith("/nov-dokument.html"));
        PreviewServer* server = livePreview(*form1)->server();
        QCOMPARE(launch.port(), int(server->port()));
        const QByteArray key = tradeCode(launch);
        QVERIFY(!key.isEmpty());
        // Only the end is compared, which leaves the server free to send something ahead of the
        // page.
        QVERIFY(served(key).body.endsWith("<p>new</p>"));

        // Typing reaches the served page after a pause, with no F12.
        const std::uint64_t before = server->revision();
        QTest::keyClicks(re1, "<b>more</b>");
        QTRY_VERIFY(server->revision() > before);
        QVERIFY(served(key).body.endsWith("<p>new</p><b>more</b>"));
        // Eleven keys were typed and the revision went up by one: the update waits for a pause and
        // is not made per key.
        QCOMPARE(server->revision(), before + 1); // a burst of keys, one update

        // Opened from a folder: the page's own name in a new address, the folder's files behind it.
        QVERIFY(QDir(dir->path()).mkdir("my site"));
        // The space in the folder's name puts the encoding of addresses to the test as well.
        const QString page = path("my site/page.html");
        writeFile(page, "<img src=\"a.png\">\n");
        writeFile(path("my site/a.png"), "not really a picture");
        form1->openFromOutside(page);
        // Read without waiting: the address changes with the open itself, while the page's text
        // follows a little later and is waited for below.
        const QByteArray opened = server->pageUrl().path(QUrl::FullyEncoded).toLatin1();
        QVERIFY(opened.endsWith("/page.html"));
        // The new address must not share its folder with the old one, or a browser still showing
        // the first page would find this folder's files behind it.
        QVERIFY(!launch.path().startsWith(QString::fromLatin1(folderOf(opened))));
        QTRY_VERIFY(served(key).body.endsWith("<img src=\"a.png\">\r\n"));
        QCOMPARE(served(key, folderOf(opened) + "/a.png").body, QByteArray("not really a picture"));
        typeText(re1, QString::fromUtf8("<p>\u00e9</p>"));
        // Windows-1252, as a save writes it.
        QTRY_VERIFY(served(key).body.endsWith("<p>\xe9</p><img src=\"a.png\">\r\n"));
        QCOMPARE(readFile(page), QByteArray("<img src=\"a.png\">\n")); // the page itself is untouched

        // Saved elsewhere: that folder and name now.
        ModalScript save{chooseFile(path("saved"))};
        press(Qt::Key_S);
        QVERIFY(save.done());
        const QByteArray saved = server->pageUrl().path(QUrl::FullyEncoded).toLatin1();
        QVERIFY(saved.endsWith("/saved.html"));
        QVERIFY(saved != opened);
        // The address from before the save no longer leads anywhere, even with a valid key.
        QCOMPARE(served(key, opened).status, 404);
        // The scratch folder is the page's folder now, so the picture is found one level further
        // down.
        QCOMPARE(served(key, folderOf(saved) + "/my%20site/a.png").body, QByteArray("not really a picture"));

        // F12 again: the same server, the current address.
        press(Qt::Key_F12, Qt::NoModifier);
        QCOMPARE(launched_.size(), 2);
        QCOMPARE(livePreview(*form1)->server(), server);
        QCOMPARE(launched_.back().port(), launch.port());
        QCOMPARE(launched_.back().path(QUrl::FullyEncoded).toLatin1(), saved);

        // A new page has no folder again.
        press(Qt::Key_N);
        QVERIFY(server->pageUrl().path().endsWith("/nov-dokument.html"));

        // The server wrote nothing.
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 filesBefore + (QStringList{"my site", "saved.html"}));
        QCOMPARE(QDir(path("my site")).entryList(QDir::Files | QDir::Hidden), (QStringList{"a.png", "page.html"}));

        // The server ends with the program.
        const quint16 port = server->port();
        form1.reset();
        QVERIFY(!httptest::Client(port).connected());
    }

    // The program has the live preview in a module it loads on the first F12: from there it serves the page
    // as the linked-in one does, and without it F12 says what is missing.
    void f12LoadsTheLivePreviewFromItsModule()
    {
        std::string why;
        // The scratch folder holds no module, so the load has to fail and name the file it looked
        // for.
        QVERIFY(!loadPreviewModule({dir->path()}, &why));
        QVERIFY2(why.find(kPreviewModuleName) != std::string::npos, why.c_str());
        const PreviewFactory factory = loadPreviewModule({QStringLiteral(QUORVEL_PREVIEW_MODULE_DIR)}, &why);
        QVERIFY2(factory, why.c_str());
        // Set before F12, which is when the factory is used to start the preview.
        form1->setPreviewFactory(factory);
        QTest::keyClicks(re1, "<p>from the module</p>");
        press(Qt::Key_F12, Qt::NoModifier);
        QCOMPARE(launched_.size(), 1);
        const QUrl launch = launched_.front();
        const QByteArray key = tradeCode(launch);
        QVERIFY(!key.isEmpty());
        const QByteArray port = QByteArray::number(launch.port());
        // Built from the launch address alone and not through served(), so the check rests on what
        // a browser would be given.
        const httptest::Reply reply = httptest::exchange(
            launch.port(), "GET " + key + launch.path(QUrl::FullyEncoded).toLatin1() +
                               " HTTP/1.1\r\nHost: 127.0.0.1:" + port + "\r\nConnection: close\r\n\r\n");
        QCOMPARE(reply.status, 200);
        QVERIFY(reply.body.endsWith("<p>from the module</p>"));
    }

    void f12WithoutTheModuleSaysWhatIsMissing()
    {
        // Has to be set explicitly, because the other tests here run with a preview already at
        // hand.
        form1->setPreviewFactory(nullptr); // the program's own: the module beside it or where it is installed
        QTest::keyClicks(re1, "<p>page</p>");
        SeenBox box;
        ModalScript script{pressInBox(QMessageBox::Ok, &box)};
        press(Qt::Key_F12, Qt::NoModifier);
        QVERIFY(script.done());
        QVERIFY(launched_.isEmpty());
        // Only the beginning is compared, since the folders that follow depend on where the test
        // program was built.
        QVERIFY2(box.text.startsWith(QStringLiteral("Cannot start the live preview: no quorvel-preview.so in ")),
                 qPrintable(box.text));
        QCOMPARE(text(), QByteArray("<p>page</p>"));
    }

    void f12WorksFromTheBodyDialog()
    {
        auto* f2 = new Tf2(form1.get());
        form1->setBodyDialog(f2);
        QTest::mouseClick(form1->findChild<QPushButton*>("Button2"), Qt::LeftButton);
        // A key sent before the dialog is active might not be handled as its own, so the test
        // waits for the window system.
        QVERIFY(QTest::qWaitForWindowActive(f2));
        f2->edit(1)->setFocus();
        QTest::keyClick(f2->edit(1), Qt::Key_F12);
        QCOMPARE(launched_.size(), 1);
        // F12 pressed in a field of the dialog starts the preview and leaves nothing behind in the
        // field.
        QCOMPARE(f2->edit(1)->text(), QString());
    }

    void aBrowserThatCannotStartShowsTheErrorBox()
    {
        QTest::keyClicks(re1, "<p>page</p>");
        browserStarts_ = false;
        SeenBox box;
        ModalScript script{pressInBox(QMessageBox::Ok, &box)};
        press(Qt::Key_F12, Qt::NoModifier);
        QVERIFY(script.done());
        QCOMPARE(launched_.size(), 1);
        // The box gives the page's address, not the one in launched_, which carries the code that
        // is traded for the key.
        QCOMPARE(box.text,
                 "Cannot start the web browser for " + livePreview(*form1)->server()->pageUrl().toString() + ".");
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(text(), QByteArray("<p>page</p>"));
    }

    void aServerThatCannotListenShowsWhyAndF12TriesAgain()
    {
        QTest::keyClicks(re1, "<p>page</p>");
        // No descriptor left for a socket: the lowest free one is the limit.
        rlimit saved{};
        QVERIFY(getrlimit(RLIMIT_NOFILE, &saved) == 0);
        // The system hands out the lowest free number, so opening and closing a file tells which
        // one it is. If that is 23, a limit of 23 allows 0 to 22, which are taken, and the next
        // socket fails.
        const int lowestFree = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
        QVERIFY(lowestFree >= 0);
        ::close(lowestFree);
        rlimit scarce = saved;
        scarce.rlim_cur = static_cast<rlim_t>(lowestFree);
        QVERIFY(setrlimit(RLIMIT_NOFILE, &scarce) == 0);
        SeenBox box;
        ModalScript script{[&saved, &box](QWidget* dialog) {
            // Restored before the box is handled, as drawing or closing it may need descriptors of
            // its own.
            setrlimit(RLIMIT_NOFILE, &saved);
            pressInBox(QMessageBox::Ok, &box)(dialog);
        }};
        press(Qt::Key_F12, Qt::NoModifier);
        // Repeated in case no box came up. It stands before the checks because a failing one
        // returns at once and would leave the tests that follow without descriptors.
        setrlimit(RLIMIT_NOFILE, &saved);
        QVERIFY(script.done());
        QVERIFY(launched_.isEmpty());
        // The second condition asks for a reason between the colon and the full stop, whose
        // wording comes from the system.
        QVERIFY2(box.text.startsWith("Cannot start the live preview: ") &&
                     box.text.size() > QStringLiteral("Cannot start the live preview: .").size(),
                 qPrintable(box.text));
        QCOMPARE(box.icon, QMessageBox::Critical);
        QCOMPARE(text(), QByteArray("<p>page</p>"));

        // With descriptors to spare again, the next F12 starts the server.
        press(Qt::Key_F12, Qt::NoModifier);
        // One launch in all: the failed attempt never reached the browser, and it does not keep
        // the next F12 from trying again.
        QCOMPARE(launched_.size(), 1);
        QVERIFY(livePreview(*form1)->server()->isListening());
        QVERIFY(!tradeCode(launched_.front()).isEmpty());
    }
};

// Supplies main() with a QApplication. The class is declared in this source file, so the moc
// output for its Q_OBJECT has to be included below it.
QTEST_MAIN(TestDesktop)
#include "tst_desktop.moc"
