#pragma once
// The scrolling list of task rows: a virtualised item view over a TaskListModel painted by a
// TaskRowDelegate, which is also the drag source and drop target of tasks. Main thread.

#include <QList>
#include <QTreeView>

#include "model/taskitem.h"
#include "views/taskdragpayload.h"

namespace Quorrel {

class TaskListModel;
class TaskRowDelegate;

class TaskRowsView final : public QTreeView {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskRowsView)

public:
    TaskRowsView(TaskListModel *model, TaskRowDelegate *delegate, QWidget *parent = nullptr);

    // The task shown at a point of the viewport, if any.
    std::optional<TaskItem> taskAt(const QPoint &viewportPoint) const;
    // Re-measures rows whose look changed (selection hides the notes preview).
    void remeasure();

Q_SIGNALS:
    void tasksDropped(
        const QList<Quorrel::TaskDragPayload> &payloads, const Quorrel::TaskItem &target);
    void contextMenuRequested(const Quorrel::TaskItem &task, const QPoint &globalPosition);

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    void setHovered(const std::optional<TaskItem> &task);

    TaskListModel *m_model;
    TaskRowDelegate *m_delegate;
};

} // namespace Quorrel
