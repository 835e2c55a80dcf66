#include "views/mainwindow.h"

#include "views/tasklistview.h"

namespace Quorrel {

MainWindow::MainWindow(AppState &state, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quorrel"));
    resize(1100, 720);
    setCentralWidget(new TaskListView(state, this));
}

} // namespace Quorrel
