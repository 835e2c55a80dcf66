#include "views/mainwindow.h"

namespace Quorrel {

MainWindow::MainWindow(QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quorrel"));
    resize(1100, 720);
}

} // namespace Quorrel
