// Helpers for the window tests: the editor's bytes, and a script that answers modal dialogs as a user would.
#pragma once

#include "EditorArea.h"
#include "LivePreview.h"
#include "Unit1.h"

#include <Qsci/qsciscintilla.h>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <cstdio>
#include <deque>
#include <functional>
#include <memory>

namespace uitest {

// The offscreen platform warns, for every window shown, raised or sized,
// that it cannot do what a window manager would ("This plugin does not
// support propagateSizeHints()", "... raise()"): those known warnings are
// dropped, so that any other stands out. Qt Test puts its own message
// handler in place when it starts a test program, so this goes on top of it
// from a test's init(), and hands every other message to it.
inline void quietOffscreenPlatform()
{
    static QtMessageHandler testLog = nullptr;
    if (testLog)
        return;
    testLog = qInstallMessageHandler([](QtMsgType type, const QMessageLogContext& context, const QString& message) {
        if (type == QtWarningMsg && QGuiApplication::platformName() == QLatin1String("offscreen") &&
            message.startsWith(QLatin1String("This plugin does not support ")))
            return;
        testLog(type, context, message);
    });
}

// The window's live preview, once F12 has made it, as the linked-in LivePreview.
inline LivePreview* livePreview(const TForm1& form1) { return static_cast<LivePreview*>(form1.preview()); }

inline QByteArray documentBytes(const QsciScintilla* re1)
{
    const auto length = re1->SendScintilla(QsciScintillaBase::SCI_GETLENGTH);
    const auto* data =
        static_cast<const char*>(re1->SendScintillaPtrResult(QsciScintillaBase::SCI_GETCHARACTERPOINTER));
    return {data, static_cast<qsizetype>(length)};
}

// A file's bytes, or "<missing>" when it cannot be read.
inline QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

inline void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(bytes), bytes.size());
}

// A shortcut key in the editor. The offscreen platform does not hand the
// activation back after a dialog closes, as a window manager does, so the
// window is activated first, as the user's click into it would.
inline void pressInEditor(QWidget* form1, QsciScintilla* re1, int key, Qt::KeyboardModifiers modifiers)
{
    QApplication::setActiveWindow(form1);
    QVERIFY(QTest::qWaitForWindowActive(form1));
    re1->setFocus();
    QTest::keyClick(re1, Qt::Key(key), modifiers);
}

// A file whose name Qt cannot spell (bytes that are not UTF-8), written on
// construction and removed on destruction, since the scratch folder's own
// clean-up cannot see it.
class ByteNamedFile {
public:
    ByteNamedFile(QByteArray name, const QByteArray& bytes) : name_(std::move(name))
    {
        std::FILE* file = std::fopen(name_.constData(), "wb");
        QVERIFY(file);
        QCOMPARE(std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), file),
                 static_cast<std::size_t>(bytes.size()));
        QCOMPARE(std::fclose(file), 0);
    }
    ~ByteNamedFile() { std::remove(name_.constData()); }
    Q_DISABLE_COPY_MOVE(ByteNamedFile)

private:
    QByteArray name_;
};

// A main window with an empty page and a scratch folder, for tests on real files.
class PageFixture {
protected:
    std::unique_ptr<TForm1> form1;
    QsciScintilla* re1 = nullptr;
    std::unique_ptr<QTemporaryDir> dir;

    void startWindow()
    {
        quietOffscreenPlatform();
        dir = std::make_unique<QTemporaryDir>();
        QVERIFY(dir->isValid());
        form1 = std::make_unique<TForm1>();
        form1->setPreviewFactory(&createLivePreview); // linked in, so the tests can look inside (livePreview)
        re1 = form1->re1();
        form1->show();
        QApplication::setActiveWindow(form1.get());
        QVERIFY(QTest::qWaitForWindowActive(form1.get()));
    }
    void closeWindow()
    {
        form1.reset();
        dir.reset();
    }

    QByteArray text() const { return documentBytes(re1); }
    QString path(const QString& name) const { return dir->filePath(name); }
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
    {
        pressInEditor(form1.get(), re1, key, modifiers);
    }
};

inline long caret(const QsciScintilla* re1) { return re1->SendScintilla(QsciScintillaBase::SCI_GETCURRENTPOS); }

inline void select(QsciScintilla* re1, long anchor, long caretPos)
{
    re1->SendScintilla(QsciScintillaBase::SCI_SETSEL, static_cast<unsigned long>(anchor), caretPos);
}

// Types text key by key; characters beyond ASCII arrive as a keyboard layout
// would deliver them, as a key event carrying the character.
inline void typeText(QWidget* widget, const QString& text)
{
    for (const QChar ch : text) {
        if (ch.unicode() < 0x80)
            QTest::keyClick(widget, ch.toLatin1());
        else
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key(ch.toUpper().unicode()), QString(ch), Qt::NoModifier);
    }
}

// Answers the modal dialogs a command opens, one step per dialog, in order.
// Each step gets the dialog; it must close it (accept, reject, or keys that do).
// Once a check has failed, in a step or in the test around it, every modal
// dialog still open is closed unanswered and the steps left are not run: the
// command that opened it returns, and the test fails at once instead of
// waiting for ctest's timeout.
class ModalScript {
public:
    using Step = std::function<void(QWidget*)>;

    ModalScript(std::initializer_list<Step> steps) : ModalScript(std::deque<Step>(steps)) {}

    explicit ModalScript(std::deque<Step> steps) : steps_(std::move(steps))
    {
        timer_.setInterval(5);
        QObject::connect(&timer_, &QTimer::timeout, [this] { poll(); });
        timer_.start();
    }

    bool done() const { return steps_.empty(); }

private:
    void poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (!modal || !modal->isVisible()) {
            handled_ = nullptr;
            return;
        }
        if (QTest::currentTestFailed()) {
            closeUnanswered(modal);
            return;
        }
        if (modal == handled_ || steps_.empty())
            return;
        handled_ = modal;
        const Step step = steps_.front();
        steps_.pop_front();
        step(modal);
        // A check that failed in the step returned from it early, leaving its dialog open.
        if (QTest::currentTestFailed() && modal->isVisible())
            closeUnanswered(modal);
    }

    static void closeUnanswered(QWidget* modal)
    {
        if (auto* dialog = qobject_cast<QDialog*>(modal))
            dialog->reject();
        else
            modal->close();
    }

    std::deque<Step> steps_;
    QPointer<QWidget> handled_;
    QTimer timer_;
};

// Types text into the prompt's edit box and presses Enter (OK is the default button).
inline ModalScript::Step answer(const QString& text, QStringList* seen = nullptr)
{
    return [text, seen](QWidget* dialog) {
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("answer"));
        if (seen)
            *seen << dialog->windowTitle() + " / " + dialog->findChild<QLabel*>(QStringLiteral("prompt"))->text();
        QVERIFY(edit);
        QCOMPARE(edit->text(), QString()); // starts empty every time
        typeText(edit, text);
        QTest::keyClick(edit, Qt::Key_Return);
    };
}

// Escape closes the prompt, a file dialog or a message box without accepting.
inline ModalScript::Step cancel(QStringList* seen = nullptr)
{
    return [seen](QWidget* dialog) {
        if (seen) {
            const auto* label = dialog->findChild<QLabel*>(QStringLiteral("prompt"));
            *seen << dialog->windowTitle() + " / " + (label ? label->text() : QString());
        }
        QWidget* target = dialog->focusWidget() ? dialog->focusWidget() : dialog;
        QTest::keyClick(target, Qt::Key_Escape);
    };
}

// Types a full path into a file dialog's name box and accepts it.
inline ModalScript::Step chooseFile(const QString& path, QString* prefilled = nullptr)
{
    return [path, prefilled](QWidget* dialog) {
        auto* fileDialog = qobject_cast<QFileDialog*>(dialog);
        QVERIFY(fileDialog);
        auto* name = fileDialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        QVERIFY(name);
        if (prefilled)
            *prefilled = fileDialog->selectedFiles().value(0);
        // Typed, as a user types it: with the focus in the box, Qt leaves the
        // text alone when it picks a matching file in the list.
        QApplication::setActiveWindow(dialog);
        name->setFocus();
        QVERIFY(name->hasFocus());
        name->setText(path);
        static_cast<QDialog*>(fileDialog)->accept(); // what its Open/Save button does
    };
}

// Records a message box's caption, text and icon, then presses one of its buttons.
struct SeenBox {
    QString caption;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    int buttons = 0;
};

inline ModalScript::Step pressInBox(QMessageBox::StandardButton button, SeenBox* seen = nullptr)
{
    return [button, seen](QWidget* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        QVERIFY(box);
        if (seen)
            *seen = {box->windowTitle(), box->text(), box->icon(), static_cast<int>(box->buttons().size())};
        QAbstractButton* pressed = box->button(button);
        QVERIFY(pressed);
        QTest::mouseClick(pressed, Qt::LeftButton);
    };
}

} // namespace uitest
