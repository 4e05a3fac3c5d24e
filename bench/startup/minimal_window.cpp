// The floor for start-up figures: the least a Qt 6 Widgets program does to show a maximised main window.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char* argv[])
{
    QApplication app(argc, argv);
    QMainWindow window;
    window.setWindowTitle(QStringLiteral("Minimal window"));
    window.setCentralWidget(new QLabel(QStringLiteral("A minimal Qt 6 Widgets window"), &window));
    window.showMaximized();
    return app.exec();
}
