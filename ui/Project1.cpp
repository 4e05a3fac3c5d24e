// Project1: start-up. Creates the main window, then the BODY dialog, and runs the event loop.
#include "Unit1.h"
#include "Unit2.h"

#include <QApplication>
#include <QFont>
#include <QIcon>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QString::fromLatin1(kApplicationTitle));
    QApplication::setDesktopFileName(QStringLiteral("io.github.quorvel.Quorvel"));
    QApplication::setWindowIcon(QIcon::fromTheme(QStringLiteral("io.github.quorvel.Quorvel")));
    QFont controls(QStringLiteral("Arial"));
    controls.setPixelSize(11);
    QApplication::setFont(controls);

    TForm1 form1;
    form1.showMaximized();

    // Hidden until "<BODY>" shows it; it lives as long as Form1.
    auto* f2 = new Tf2(&form1);
    form1.setBodyDialog(f2);

    return QApplication::exec();
}
