/*
 * Names, titles and sizes the window, then fills it with one TaskListView that receives the state
 * and the link opener.
 */
#include "views/mainwindow.h"

#include "views/tasklistview.h"

namespace Quorrel {

MainWindow::MainWindow(AppState &state, UrlOpener &urls, QWidget *parent)
    : QMainWindow(parent)
{
    setObjectName(QStringLiteral("mainWindow"));
    setWindowTitle(QStringLiteral("Quorrel"));
    resize(1100, 720);
    setCentralWidget(new TaskListView(state, urls, this));
}

} // namespace Quorrel
