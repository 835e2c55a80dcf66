#pragma once
// The main window: lists in a sidebar beside the shown list. Main thread only.

#include <QMainWindow>

namespace Quorrel {

class AppState;
class UrlOpener;

class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    // Shows `state`; links open through `urls`. Both must outlive the window.
    MainWindow(AppState &state, UrlOpener &urls, QWidget *parent = nullptr);

Q_SIGNALS:
    // Asks the application to open (or bring forward) the window with that identifier,
    // "taskDetail" for the task-details window.
    void openWindowRequested(const QString &id);
};

} // namespace Quorrel
