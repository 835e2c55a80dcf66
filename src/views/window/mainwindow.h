#pragma once
// The main window: lists in a sidebar beside the shown list (or the placeholder that stands in
// for it), with the error toast floated over the bottom. The list and the details drawer are
// built when first needed, so the first frame waits for neither. Main thread only.

#include <QMainWindow>

class QSplitter;
class QStackedWidget;
class QTimer;

namespace Quorrel {

class AppState;
class EmptyStateView;
class ErrorToast;
class SidebarView;
class SkeletonList;
class TaskDetailWindowView;
class TaskListView;
class UrlOpener;
class SettingsStore;

class MainWindow final : public QMainWindow {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MainWindow)

public:
    MainWindow(
        AppState &state, SettingsStore &defaults, UrlOpener &urls, QWidget *parent = nullptr);

    static constexpr QStringView detailModeKey = u"qrl.detailMode";
    // Where the window was and how wide its columns were, kept across launches.
    static constexpr QStringView geometryKey = u"qrl.mainWindow.geometry";
    static constexpr QStringView splitterSizesKey = u"qrl.mainWindow.splitterSizes";

    enum class DetailContent : quint8 { noVault, list, pickList, loading, noTasks };
    // What the column beside the sidebar shows, decided in this order of precedence.
    DetailContent detailContent() const;

    SidebarView *sidebar() const { return m_sidebar; }
    EmptyStateView *placeholder() const { return m_placeholder; }
    ErrorToast *toast() const { return m_toast; }
    // The details drawer at the trailing edge; shown only in drawer mode while the selection
    // resolves to a task. Null until first shown or built by buildHiddenParts().
    TaskDetailWindowView *drawer() const { return m_drawer; }
    bool showsDrawer() const;
    // The shown list's view; null until a list is first shown or built by buildHiddenParts().
    TaskListView *taskList() const { return m_taskList; }
    // Builds the task list now and the drawer from the event loop, ahead of their first
    // showing (after the first frame, while the tasks load); each is built anyway when first
    // shown.
    void buildHiddenParts();
    // Stores the window's frame and column widths now (also done shortly after each change).
    void saveLayout();

Q_SIGNALS:
    // Asks the application to open (or bring forward) the window with that identifier,
    // "taskDetail" for the task-details window.
    void openWindowRequested(const QString &id);

protected:
    void resizeEvent(QResizeEvent *event) override;
    void moveEvent(QMoveEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void refreshDetail();
    void refreshToast();
    void applyAccent();
    void selectionChanged();
    void refreshDrawer();
    void restoreLayout();
    TaskListView &ensureTaskList();
    TaskDetailWindowView &ensureDrawer();

    AppState &m_state;
    SettingsStore &m_defaults;
    UrlOpener &m_urls;
    QSplitter *m_split;
    SidebarView *m_sidebar;
    QStackedWidget *m_detail;
    EmptyStateView *m_placeholder;
    SkeletonList *m_skeleton;
    TaskListView *m_taskList = nullptr;
    ErrorToast *m_toast;
    // The splitter's third pane, holding the drawer once built: the column widths are kept
    // for three panes whether or not the drawer exists yet.
    QWidget *m_drawerPane;
    TaskDetailWindowView *m_drawer = nullptr;
    QTimer *m_saveLayout;
};

} // namespace Quorrel
