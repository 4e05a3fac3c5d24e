// Project1: start-up. Reads the command line, creates the main window, then the BODY dialog, and runs the
// event loop.
#include "CommandLine.h"
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QIcon>
#include <QTimer>

int main(int argc, char* argv[])
{
    // Before the application object, which needs a display: help and usage
    // errors do not.
    const CommandLine command = parseCommandLine(commandLineArguments(argc, argv));
    if (const int exitCode = reportCommandLine(command); exitCode >= 0)
        return exitCode;

    // Qt hears no argument: a file name such as "-reverse" or "-style" is not
    // one of its options.
    int qtArgc = 1;
    QApplication app(qtArgc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    // The installed desktop entry and icon are named after the application id.
    QApplication::setDesktopFileName(QString::fromLatin1(QUORVEL_APP_ID));
    QApplication::setWindowIcon(QIcon::fromTheme(QString::fromLatin1(QUORVEL_APP_ID)));

    TForm1 form1;
    form1.showMaximized();

    // Hidden until "<BODY>" shows it; it lives as long as Form1.
    auto* f2 = new Tf2(&form1);
    form1.setBodyDialog(f2);

    // Once the window is up, so that an error box stands over it.
    if (!command.file.isEmpty())
        QTimer::singleShot(0, &form1, [&form1, &command] { form1.openFromOutside(command.file); });

    return QApplication::exec();
}
