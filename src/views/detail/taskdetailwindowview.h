#pragma once
// The content of the "Task Details" window: the editor of the task selected in the main
// window, following the selection live, or a placeholder while nothing is selected. Main thread.

#include <QWidget>

class QStackedLayout;

namespace Quorrel {

class AppState;
class EmptyStateView;
class TaskDetailPaneView;
class UrlOpener;

class TaskDetailWindowView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskDetailWindowView)

public:
    TaskDetailWindowView(AppState &state, UrlOpener &urls, QWidget *parent = nullptr);

    // The editor while a task is selected, else null.
    TaskDetailPaneView *pane() const { return m_pane; }
    EmptyStateView *emptyState() const { return m_empty; }

private:
    void follow();

    AppState &m_state;
    UrlOpener &m_urls;
    QStackedLayout *m_stack;
    EmptyStateView *m_empty;
    TaskDetailPaneView *m_pane = nullptr;
};

} // namespace Quorrel
