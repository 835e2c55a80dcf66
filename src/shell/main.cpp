#include <QApplication>

#include "views/mainwindow.h"

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("com.pellwick.quorrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorrel"));
    QApplication::setDesktopFileName(QStringLiteral("com.pellwick.quorrel"));

    Quorrel::MainWindow window;
    window.show();
    return QApplication::exec();
}
