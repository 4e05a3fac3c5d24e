// The "Glavno" menu's file commands on real temporary files: new, open and save.
#include "FileName.h"
#include "LivePreview.h"
#include "PreviewServer.h"
#include "Unit1.h"
#include "uitest.h"

#include <QClipboard>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QTemporaryDir>

#include <memory>

#include <dirent.h>

using namespace uitest;

namespace {

// Every name in a folder, as bytes: Qt's own listing leaves out names that are not UTF-8.
QList<QByteArray> namesIn(const QByteArray& folder)
{
    // If the folder cannot be opened the list stays empty, so a comparison with expected names
    // fails instead of crashing. The names come in whatever order the system lists them; a test
    // that expects more than one has to sort first.
    QList<QByteArray> names;
    if (DIR* listing = ::opendir(folder.constData())) {
        while (const dirent* entry = ::readdir(listing)) {
            if (qstrcmp(entry->d_name, ".") != 0 && qstrcmp(entry->d_name, "..") != 0)
                names << entry->d_name;
        }
        ::closedir(listing);
    }
    return names;
}

// Goes through the C library because the name is plain bytes that a QString may not be able to
// carry. A missing file and an empty one both give an empty array, so compare with content that is
// not empty.
QByteArray readBytes(const QByteArray& name)
{
    QByteArray bytes;
    if (std::FILE* file = std::fopen(name.constData(), "rb")) {
        char block[4096];
        // A short last block is appended with the length really read. The loop ends when fread
        // returns 0, which happens at the end of the file and also on a read error.
        while (const std::size_t got = std::fread(block, 1, sizeof block, file))
            bytes.append(block, static_cast<qsizetype>(got));
        std::fclose(file);
    }
    return bytes;
}

} // namespace

// Each test drives the real window through its menu keys and dialogs, then looks at the editor's
// text and at the files on disk. Qt Test runs init() and cleanup() around every data row, so no
// row sees the page, undo history or dialog state of another.
class TestFileCommands : public QObject, private PageFixture {
    Q_OBJECT

private:
    // The script has to exist before the key is pressed, because the command runs a modal dialog
    // and the script is what answers it. A failing QVERIFY here leaves only this helper; the
    // calling test goes on to its own checks.
    void open(const QString& name)
    {
        ModalScript script{chooseFile(name)};
        press(Qt::Key_O);
        QVERIFY(script.done());
    }

    // The steps in "then" answer whatever comes after the file dialog, such as the replace
    // question, in the order given. Tests pass the name without an extension when they want to see
    // ".html" added.
    void save(const QString& name, std::initializer_list<ModalScript::Step> then = {})
    {
        std::deque<ModalScript::Step> steps{chooseFile(name)};
        steps.insert(steps.end(), then.begin(), then.end());
        ModalScript script(std::move(steps));
        press(Qt::Key_S);
        QVERIFY(script.done());
    }

private slots:
    void init() { startWindow(); }
    void cleanup() { closeWindow(); }

    // The saved bytes may differ from the opened ones only in their line breaks: a lone LF or a
    // lone CR becomes CR LF, in the width of the file's encoding. Everything else has to come back
    // as it was.
    void openThenSaveKeepsEveryByte_data()
    {
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QByteArray>("page");  // the text after loading (UTF-8)
        QTest::addColumn<QByteArray>("saved"); // the file written back
        const auto row = [](const char* name, const QByteArray& file, const QByteArray& page, const QByteArray& saved) {
            QTest::newRow(name) << file << page << saved;
        };
        row("CR LF", "<html>\r\n<head>\r\n", "<html>\r\n<head>\r\n", "<html>\r\n<head>\r\n");
        row("lone LF", "a\nb\n", "a\r\nb\r\n", "a\r\nb\r\n");
        row("lone CR", "a\rb", "a\r\nb", "a\r\nb");
        row("LF then CR is two breaks", "a\n\rb", "a\r\n\r\nb", "a\r\n\r\nb");
        // The lengths are given because a plain literal would stop at the first NUL. Both also
        // count the literal's closing NUL, so this page ends in a NUL too. The bytes 80, 9F and FF
        // show as € (3 bytes), Ÿ (2) and ÿ (2), which makes 10 bytes into 14.
        row("NUL and 8-bit bytes", QByteArray("x\0y\x80\x9f\xff\r\nz", 10), QByteArray("x\0y€Ÿÿ\r\nz", 14),
            QByteArray("x\0y\x80\x9f\xff\r\nz", 10));
        row("empty", "", "", "");
        row("UTF-8", "<p>Здраво</p>\n", "<p>Здраво</p>\r\n", "<p>Здраво</p>\r\n");
        // The byte order mark is not part of the page's text, but it has to be remembered and
        // written back.
        row("UTF-8 with BOM", "\xEF\xBB\xBF<p>’</p>", "<p>’</p>", "\xEF\xBB\xBF<p>’</p>");
        // D0 97 alone would be "З", but the last D0 has no byte after it. One bad sequence makes
        // the whole file Windows-1252, so the three bytes show as three characters and are saved
        // unchanged.
        row("invalid UTF-8", "\xD0\x97\xD0", "Ð—Ð", "\xD0\x97\xD0");
        // The lone LF is two bytes here, and so is the CR added before it: 6 bytes become 8.
        row("UTF-16 LE", QByteArray("\xFF\xFE\x17\x04\n\0", 6), "З\r\n", QByteArray("\xFF\xFE\x17\x04\r\0\n\0", 8));
        // D83D DE00 is a surrogate pair and has to arrive as one character, not as two marks.
        row("UTF-16 BE", QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\0\r", 8), "😀\r\n",
            QByteArray("\xFE\xFF\xD8\x3D\xDE\x00\0\r\0\n", 10));
        // What is no character in UTF-16 shows as marks (invalid UTF-8, drawn as boxes) and is written back.
        row("UTF-16 LE, unpaired surrogate", QByteArray("\xFF\xFE<\0\0\xD8>\0\r\0\n\0", 12), "<\xED\xA0\x80>\r\n",
            QByteArray("\xFF\xFE<\0\0\xD8>\0\r\0\n\0", 12));
        // The last byte, 41, has no partner to make a UTF-16 unit. It shows as E0 81 81, an
        // overlong form of the value 41 that valid text cannot contain, so saving can tell it from
        // a real "A" and write the single byte back.
        row("UTF-16 BE, odd length", QByteArray("\xFE\xFF\0<\0\n\x41", 7), "<\r\n\xE0\x81\x81",
            QByteArray("\xFE\xFF\0<\0\r\0\n\x41", 9));
        // The zero bytes are enough to recognise UTF-16 without a mark, and no mark may be added
        // on saving.
        row("UTF-16 LE without BOM", QByteArray("<\0p\0\n\0", 6), "<p\r\n", QByteArray("<\0p\0\r\0\n\0", 8));
    }

    void openThenSaveKeepsEveryByte()
    {
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, page);
        QFETCH(QByteArray, saved);
        writeFile(path("in.html"), file);
        // Gives undo something to restore; on an empty page the check after the undo would prove
        // nothing.
        QTest::keyClicks(re1, "old text");

        open(path("in.html"));
        QCOMPARE(text(), page);
        QCOMPARE(caret(re1), 0L);
        // Opening is one change: undo brings the old text back, redo the file's.
        press(Qt::Key_Z);
        QCOMPARE(text(), QByteArray("old text"));
        press(Qt::Key_Y);
        QCOMPARE(text(), page);

        // The name has no extension, so the page must land in out.html. The bytes the form reports
        // for the page must equal those on disk, and nothing may be left under the bare name.
        save(path("out"));
        QCOMPARE(readFile(path("out.html")), saved);
        QCOMPARE(form1->pageFileBytes(), saved);
        QVERIFY(!QFile::exists(path("out")));
    }

    // An ASCII page, opened or new, takes its first other character in the
    // encoding it declares; bytes that contradict the declaration keep theirs.
    void textFollowsThePagesDeclaration_data()
    {
        // A row's {} is a null array, which the test tells from an empty file: null means that
        // nothing is opened at all.
        QTest::addColumn<QByteArray>("file"); // opened first; none: a new page
        QTest::addColumn<QString>("how"); // "type" at the end, "paste" over everything, "title" after typing a <meta>
        QTest::addColumn<QString>("added");
        QTest::addColumn<QByteArray>("saved");
        const auto row = [](const char* name, const QByteArray& file, const QString& how, const QString& added,
                            const QByteArray& saved) { QTest::newRow(name) << file << how << added << saved; };
        row("meta charset", "<meta charset=\"utf-8\">\r\n<p>", "type", "café", "<meta charset=\"utf-8\">\r\n<p>café");
        row("http-equiv", "<meta http-equiv=Content-Type content='text/html; charset=UTF-8'>", "type", "Здраво",
            "<meta http-equiv=Content-Type content='text/html; charset=UTF-8'>Здраво");
        row("XML declaration", "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\n", "type", "ш",
            "<?xml version=\"1.0\" encoding=\"utf-8\"?>\r\nш");
        // "é" exists in Windows-1252 and is written as the byte E9. "ш" does not, so it becomes a
        // numeric reference; its code point U+0448 is 1096 in decimal.
        row("no declaration", "<p>", "type", "caféш", "<p>caf\xE9&#1096;");
        // E9 at the end of the file is not valid UTF-8, so the declared charset loses and both
        // added characters are handled as on a Windows-1252 page.
        row("contradicted by the bytes", "<meta charset=utf-8>\xE9", "type", "éш",
            "<meta charset=utf-8>\xE9\xE9&#1096;");
        row("new page, typed", {}, "type", "<meta charset=utf-8>Здраво", "<meta charset=utf-8>Здраво");
        row("new page, none typed", {}, "type", "<p>Зд</p>", "<p>&#1047;&#1076;</p>");
        row("new page, pasted", {}, "paste", "<meta charset=utf-8>\nЗдраво", "<meta charset=utf-8>\r\nЗдраво");
        // The paste replaces the whole page, so neither the old E9 byte nor the encoding it
        // implied may decide how the new text is saved.
        row("pasted over a whole page", "<p>caf\xE9</p>", "paste", "<meta charset=utf-8>Здраво",
            "<meta charset=utf-8>Здраво");
        row("new page, prompt answer", {}, "title", "Здраво", "<meta charset=utf-8>\r\n<title>Здраво</title>");
    }

    void textFollowsThePagesDeclaration()
    {
        QFETCH(QByteArray, file);
        QFETCH(QString, how);
        QFETCH(QString, added);
        QFETCH(QByteArray, saved);
        // The test is isNull(), not isEmpty(): an empty file would still have to be opened.
        if (!file.isNull()) {
            writeFile(path("in.html"), file);
            open(path("in.html"));
        }
        re1->setFocus();
        // Opening leaves the caret at the start, where typed text would land before the
        // declaration instead of after it.
        re1->SendScintilla(QsciScintillaBase::SCI_DOCUMENTEND);
        if (how == "type") {
            typeText(re1, added);
        } else if (how == "paste") {
            QApplication::clipboard()->setText(added);
            // Selects everything first, so that the paste replaces the page rather than adding to
            // it.
            press(Qt::Key_A);
            press(Qt::Key_V);
        } else {
            typeText(re1, QStringLiteral("<meta charset=utf-8>"));
            ModalScript script{answer(added)};
            QTest::mouseClick(form1->findChild<QWidget*>("Button12"), Qt::LeftButton);
            QVERIFY(script.done());
        }
        save(path("out"));
        QCOMPARE(readFile(path("out.html")), saved);
    }

    // The loop stops at the first line that reaches 200000 bytes, well past the 65535 that limits
    // what can be typed or replaced. The file already ends its lines in CR LF, so the copy has to
    // match byte for byte.
    void pageLongerThanTheCapacityLoadsAndSavesWhole()
    {
        QByteArray big;
        for (int line = 0; big.size() < 200000; ++line)
            big += "<p>line " + QByteArray::number(line) + " \xe9\xe8</p>\r\n";
        writeFile(path("big.html"), big);
        open(path("big.html"));
        // E9 and E8 mean the same in Latin-1 and Windows-1252, so the Latin-1 conversion gives the
        // expected text. Each becomes two bytes in UTF-8, which is why the page is not compared
        // with the file's bytes directly.
        QCOMPARE(text(), QString::fromLatin1(big).toUtf8());
        save(path("big copy"));
        QCOMPARE(readFile(path("big copy.html")), big);
    }

    // The buttons append without looking at what is already there: a second click on the first one
    // gives a second <html> line.
    void savedPageHoldsTheAppendedTags()
    {
        QTest::mouseClick(form1->findChild<QWidget*>("Button1"), Qt::LeftButton);
        QTest::mouseClick(form1->findChild<QWidget*>("Button6"), Qt::LeftButton);
        QTest::mouseClick(form1->findChild<QWidget*>("Button1"), Qt::LeftButton);
        save(path("tags"));
        QCOMPARE(readFile(path("tags.html")), QByteArray("<html>\r\n<head>\r\n<html>\r\n"));
    }

    void replacingAnExistingFileIsAskedAboutTheFinalName()
    {
        writeFile(path("page.html"), "old");
        QTest::keyClicks(re1, "new");

        SeenBox question;
        // The two steps answer two boxes in turn, the file dialog and then the question. "page" is
        // typed but page.html exists, so the question comes only if the extension is added before
        // the check.
        ModalScript no{chooseFile(path("page")), pressInBox(QMessageBox::No, &question)};
        press(Qt::Key_S);
        QVERIFY(no.done());
        QCOMPARE(question.caption, QStringLiteral("Quorvel"));
        QVERIFY2(question.text.contains(path("page.html")), qPrintable(question.text));
        QCOMPARE(readFile(path("page.html")), QByteArray("old"));

        // The dialog offers the last confirmed name again.
        QString prefilled;
        ModalScript yes{chooseFile(path("page"), &prefilled), pressInBox(QMessageBox::Yes)};
        press(Qt::Key_S);
        QVERIFY(yes.done());
        // The name is offered as it was typed, without ".html", and even though the replacing was
        // refused.
        QCOMPARE(prefilled, path("page"));
        QCOMPARE(readFile(path("page.html")), QByteArray("new"));
    }

    // Through a link of one's own, the question names the file really written.
    void replaceQuestionNamesTheLinksTarget()
    {
        QVERIFY(QDir(dir->path()).mkdir("real"));
        writeFile(path("real/target.html"), "old");
        QVERIFY(QFile::link(path("real/target.html"), path("page.html")));
        QTest::keyClicks(re1, "new");

        SeenBox question;
        save(path("page"), {pressInBox(QMessageBox::Yes, &question)});
        // The text has to start with the resolved path; a question naming page.html would hide
        // which file is about to change.
        QVERIFY2(question.text.startsWith(path("real/target.html") + " already exists"), qPrintable(question.text));
        QCOMPARE(readFile(path("real/target.html")), QByteArray("new"));
        // The save must write through the link. Replacing the link with a regular file would leave
        // the target untouched and break the connection.
        QVERIFY(QFileInfo(path("page.html")).isSymLink());
    }

    void cancelChangesNothing()
    {
        writeFile(path("a.html"), "from file");
        open(path("a.html"));
        // The caret is at the start after opening, so the typed words come before the file's own
        // text.
        QTest::keyClicks(re1, "edited ");

        ModalScript cancelOpen{cancel()};
        press(Qt::Key_O);
        QVERIFY(cancelOpen.done());
        QCOMPARE(text(), QByteArray("edited from file"));

        ModalScript cancelSave{cancel()};
        press(Qt::Key_S);
        QVERIFY(cancelSave.done());
        // The listing also shows that a cancelled save leaves no new file behind, not even an
        // empty one.
        QCOMPARE(QDir(dir->path()).entryList(QDir::Files), QStringList{"a.html"});
        QCOMPARE(readFile(path("a.html")), QByteArray("from file"));
    }

    // The rows are built before init() runs, so the folder's path is filled into %1 later, by the
    // test.
    void failuresShowTheErrorBox_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // %1 stands for the folder
        QTest::newRow("open a missing file") << int(Qt::Key_O) << "missing.html"
                                             << "Cannot open file %1/missing.html.";
        QTest::newRow("save into a missing folder") << int(Qt::Key_S) << "no such folder/page"
                                                    << "Cannot create file %1/no such folder/page.html.";
        QTest::newRow("save over a folder") << int(Qt::Key_S) << "folder"
                                            << "Cannot create file %1/folder.html.";
    }

    void failuresShowTheErrorBox()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        // Made for every row, though only the last one runs into it: the typed "folder" becomes
        // folder.html, which cannot be written as a file because it is a folder.
        QVERIFY(QDir(dir->path()).mkdir("folder.html"));
        QTest::keyClicks(re1, "kept");

        SeenBox box;
        ModalScript script{chooseFile(path(typed)), pressInBox(QMessageBox::Ok, &box)};
        press(key);
        QVERIFY(script.done());
        QCOMPARE(box.caption, QStringLiteral("Quorvel"));
        QCOMPARE(box.text, message.arg(dir->path()));
        QCOMPARE(box.icon, QMessageBox::Critical);
        // Holds for a failed open as well: the old page may be dropped only once the new one has
        // been read.
        QCOMPARE(text(), QByteArray("kept"));
    }

    // Qt greys out Open and Save for such a name and its dialog refuses it
    // without a word; the command says why instead.
    void nameTooLongForTheFolderSaysWhy_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("message"); // %1 stands for the name typed
        QTest::newRow("open") << int(Qt::Key_O) << "Cannot open file %1: File name too long.";
        QTest::newRow("save") << int(Qt::Key_S) << "Cannot create file %1.html: File name too long.";
    }

    void nameTooLongForTheFolderSaysWhy()
    {
        QFETCH(int, key);
        QFETCH(QString, message);
        // 300 characters are more than the 255 bytes that common file systems allow for one name,
        // so the system itself refuses it.
        const QString typed = path(QString(300, QLatin1Char('x')));
        QTest::keyClicks(re1, "kept");

        bool enabled = false;
        SeenBox box;
        // Works on the dialog's own widgets instead of chooseFile(), because the state of its
        // button has to be read between typing the name and pressing Enter.
        ModalScript script{[&](QWidget* dialog) {
                               auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
                               auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
                               QVERIFY(name && buttons);
                               name->setText(typed);
                               const auto accept = key == Qt::Key_O ? QDialogButtonBox::Open : QDialogButtonBox::Save;
                               enabled = buttons->button(accept)->isEnabled();
                               QTest::keyClick(name, Qt::Key_Return);
                               // If the dialog stayed open, the modal command would never return
                               // and the test would hang. Closing it lets the checks below fail
                               // with a message.
                               if (dialog->isVisible()) // refused: leave the command
                                   static_cast<QDialog*>(dialog)->reject();
                           },
                           pressInBox(QMessageBox::Ok, &box)};
        press(key);
        // Keeps the event loop running for a while, so that an error box which opens only after
        // the key press has returned is still answered.
        QTRY_VERIFY(script.done());
        QVERIFY(enabled);
        QCOMPARE(box.text, message.arg(typed));
        QCOMPARE(text(), QByteArray("kept"));
        // Nothing at all may have been created in the folder, under the long name or a shortened
        // one.
        QCOMPARE(QDir(dir->path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
    }

    // A name from a Latin-1 system, as the open dialog offers it after such a
    // page came from the command line or a drop: saved under its own bytes,
    // and the replace question is asked about it.
    void latin1NameIsSavedUnderItsOwnBytes()
    {
        const QByteArray folder = QFile::encodeName(dir->path());
        const ByteNamedFile existing(folder + "/caf\xe9.html", "old");
        QTest::keyClicks(re1, "new");
        // The byte E9 alone is not UTF-8, so the usual decoding would lose it. The name is built
        // from the raw bytes, and without the extension, which the save has to add.
        const QString name = fileNameFromBytes((folder + "/caf\xe9").toStdString());

        SeenBox question;
        ModalScript no{chooseFile(name), pressInBox(QMessageBox::No, &question)};
        press(Qt::Key_S);
        QVERIFY(no.done());
        // The question can only show U+FFFD where the byte stands, although the file it asks about
        // is the one with E9 in its name.
        QCOMPARE(question.text,
                 dir->path() + QString::fromUtf8("/caf\uFFFD.html already exists.\nDo you want to replace it?"));
        QCOMPARE(readBytes(folder + "/caf\xe9.html"), QByteArray("old"));

        ModalScript yes{chooseFile(name), pressInBox(QMessageBox::Yes)};
        press(Qt::Key_S);
        QVERIFY(yes.done());
        // Exactly one entry with the old bytes: a second one would mean that the name was
        // converted on its way to the disk.
        QCOMPARE(namesIn(folder), QList<QByteArray>{"caf\xe9.html"});
        QCOMPARE(readBytes(folder + "/caf\xe9.html"), QByteArray("new"));
    }

    // lnk leads to d2/sub, so lnk/.. is d2 for the system; a ".." cleaned away
    // as text would reach the scratch folder's own top.html instead.
    void dialogNamesGoThroughLinks()
    {
        QVERIFY(QDir(dir->path()).mkpath("d2/sub"));
        QVERIFY(QFile::link(path("d2/sub"), path("lnk")));
        // The two files differ only in content, so the text of the page tells which of them was
        // reached.
        writeFile(path("top.html"), "wrong");
        writeFile(path("d2/top.html"), "right");

        open(path("lnk/../top.html"));
        QCOMPARE(text(), QByteArray("right"));
        // The name offered next, accepted as it is, opens the same page.
        press(Qt::Key_N);
        // The blank page before this makes sure that the text compared below really comes from a
        // second open. The accept is called through QDialog because QFileDialog declares its own
        // as protected; the virtual call still runs QFileDialog's.
        ModalScript again{[](QWidget* dialog) { static_cast<QDialog*>(dialog)->accept(); }};
        press(Qt::Key_O);
        QVERIFY(again.done());
        QCOMPARE(text(), QByteArray("right"));

        // Typed relative to the folder shown, where the other top.html is listed.
        open(path("top.html"));
        QCOMPARE(text(), QByteArray("wrong"));
        open("lnk/../top.html");
        QCOMPARE(text(), QByteArray("right"));

        // A folder typed with ".." is gone into as the system resolves it.
        open(path("top.html"));
        QString shown;
        ModalScript intoFolder{[&shown](QWidget* dialog) {
            auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
            auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
            QVERIFY(fileDialog && name);
            QApplication::setActiveWindow(dialog);
            name->setFocus();
            name->setText("lnk/..");
            static_cast<QDialog*>(fileDialog)->accept();
            // Accepting a folder has to go into it and keep the dialog open; only the plain file
            // name accepted next may close it.
            QVERIFY(fileDialog->isVisible());
            shown = fileDialog->directory().path();
            name->setText("top.html");
            static_cast<QDialog*>(fileDialog)->accept();
        }};
        press(Qt::Key_O);
        QVERIFY(intoFolder.done());
        // The dialog has to show d2 by its real path, not the scratch folder that "lnk/.." would
        // mean if it were shortened as text.
        QCOMPARE(shown, QDir(path("d2")).canonicalPath());
        QCOMPARE(text(), QByteArray("right"));

        save(path("lnk/../saved"));
        QCOMPARE(readFile(path("d2/saved.html")), QByteArray("right"));
        QVERIFY(!QFile::exists(path("saved.html")));
    }

    // Undo of a new page, or of an open, brings the page's file back with its text and encoding: the preview's
    // address keeps the page's folder. Redo takes it away again.
    void undoBringsThePagesFileBack()
    {
        QDir(dir->path()).mkdir("site");
        writeFile(path("site/utf8.html"), "\xD0\x97");
        open(path("site/utf8.html"));
        // Stands in for the real browser, so that F12 starts the preview without opening a window
        // on the machine. Returning true reports that the launch worked.
        form1->setBrowserLauncher([](const QUrl&) { return true; });
        press(Qt::Key_F12, Qt::NoModifier);
        PreviewServer* server = livePreview(*form1)->server();
        QVERIFY(server);
        QVERIFY(server->pageUrl().path().endsWith("/utf8.html"));
        // A page without a file is served as nov-dokument.html. The second undo shows that redo
        // did not use up the remembered file.
        const struct {
            int key;
            QByteArray text;
            const char* name;
        } steps[] = {
            {Qt::Key_N, "", "/nov-dokument.html"},
            {Qt::Key_Z, "\xD0\x97", "/utf8.html"},
            {Qt::Key_Y, "", "/nov-dokument.html"},
            {Qt::Key_Z, "\xD0\x97", "/utf8.html"},
        };
        for (const auto& step : steps) {
            press(step.key);
            QCOMPARE(text(), step.text);
            QVERIFY2(server->pageUrl().path().endsWith(QLatin1String(step.name)), qPrintable(server->pageUrl().path()));
        }
        // Its encoding is back too.
        QTest::sendKeyEvent(QTest::Click, re1, Qt::Key_unknown, QStringLiteral("ш"), Qt::NoModifier);
        // On a UTF-8 page "ш" stays as the bytes D1 88; under Windows-1252 it would have become
        // &#1096;. The undo that follows takes the letter away again, so that the next open starts
        // from the page as loaded.
        QCOMPARE(text(), QByteArray("\xD0\x97\xD1\x88"));
        press(Qt::Key_Z);
        // Opening another page, then undo: the first page's file again.
        writeFile(path("other.html"), "other");
        open(path("other.html"));
        QVERIFY(server->pageUrl().path().endsWith("/other.html"));
        press(Qt::Key_Z);
        QCOMPARE(text(), QByteArray("\xD0\x97"));
        QVERIFY(server->pageUrl().path().endsWith("/utf8.html"));
    }

    void newPageClearsWithoutAsking()
    {
        writeFile(path("utf8.html"), "Здраво");
        open(path("utf8.html"));
        QTest::keyClicks(re1, "unsaved");
        // Puts the caret inside the typed word, so the new page has to clear what is before it as
        // well as what is after it.
        re1->SendScintilla(QsciScintillaBase::SCI_GOTOPOS, 2);
        press(Qt::Key_N);
        QCOMPARE(text(), QByteArray());
        QCOMPARE(QApplication::activeModalWidget(), nullptr);

        // The new page is Windows-1252 again.
        QTest::sendKeyEvent(QTest::Click, re1, Qt::Key_unknown, QStringLiteral("ш"), Qt::NoModifier);
        QCOMPARE(text(), QByteArray("&#1096;"));
    }
};

// Supplies main() with the application object the widgets need. The .moc file is included below
// because the Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestFileCommands)
#include "tst_filecommands.moc"
