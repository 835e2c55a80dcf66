/*
 * Turns pointer positions over the rows into tasks, and uses them for hovering, context menus and
 * dragging one task onto another. The handlers share taskAt(), which answers nothing over empty
 * space or over a row that is not a task. The view changes no task itself: a drop or a menu
 * request leaves as a signal carrying the tasks concerned. The hovered row is remembered in the
 * delegate, which paints it, and the view asks for a repaint when it changes.
 */
#include "views/taskrowsview.h"

#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>

#include "app/tasklistmodel.h"
#include "views/taskrowdelegate.h"

namespace Quorrel {

TaskRowsView::TaskRowsView(TaskListModel *model, TaskRowDelegate *delegate, QWidget *parent)
    : QTreeView(parent)
    , m_model(model)
    , m_delegate(delegate)
{
    setObjectName(QStringLiteral("taskRows"));
    setModel(model);
    setItemDelegate(delegate);
    header()->hide();
    setRootIsDecorated(false);
    setIndentation(0);
    // Rows may differ in height, so the view must not take the first row's height for all of them.
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    setFocusPolicy(Qt::NoFocus);
    // Without tracking, move events arrive only while a button is held, and the hovered row would
    // not follow the pointer.
    setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);
}

std::optional<TaskItem> TaskRowsView::taskAt(const QPoint &viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return std::nullopt;
    const TaskListRow &row = m_model->row(index.row());
    if (row.kind != TaskListRow::Kind::task)
        return std::nullopt;
    // Returned as a copy, so the caller's task stays valid when the model's rows change.
    return *row.task;
}

void TaskRowsView::remeasure()
{
    // The layout runs later from the event loop, so several calls in a row cost one layout.
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TaskRowsView::startDrag(Qt::DropActions)
{
    // Taken from where the pointer is now, which may no longer be over a task; the current row
    // then stands in, if it is one.
    const std::optional<TaskItem> task = taskAt(viewport()->mapFromGlobal(QCursor::pos()));
    const QModelIndex current = currentIndex();
    std::optional<TaskItem> dragged = task;
    if (!dragged && current.isValid()
        && m_model->row(current.row()).kind == TaskListRow::Kind::task)
        dragged = *m_model->row(current.row()).task;
    if (!dragged)
        return;
    auto *drag = new QDrag(this);
    drag->setMimeData(TaskDragPayload::forTask(*dragged).toMimeData());
    drag->exec(Qt::MoveAction);
}

void TaskRowsView::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepted anywhere in the view, since a refused enter would bring no move events;
    // dragMoveEvent() then decides point by point.
    if (event->mimeData()->hasFormat(TaskDragPayload::contentType()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TaskRowsView::dragMoveEvent(QDragMoveEvent *event)
{
    // The row does not change its look while a task hovers over it.
    if (event->mimeData()->hasFormat(TaskDragPayload::contentType())
        && taskAt(event->position().toPoint()))
        event->acceptProposedAction();
    else
        event->ignore();
}

void TaskRowsView::dropEvent(QDropEvent *event)
{
    const std::optional<TaskItem> target = taskAt(event->position().toPoint());
    const std::optional<TaskDragPayload> payload = TaskDragPayload::fromMimeData(event->mimeData());
    if (!target || !payload) {
        event->ignore();
        return;
    }
    event->acceptProposedAction();
    Q_EMIT tasksDropped({ *payload }, *target);
}

void TaskRowsView::contextMenuEvent(QContextMenuEvent *event)
{
    if (const std::optional<TaskItem> task = taskAt(viewport()->mapFrom(this, event->pos())))
        Q_EMIT contextMenuRequested(*task, event->globalPos());
}

void TaskRowsView::mouseMoveEvent(QMouseEvent *event)
{
    setHovered(taskAt(event->position().toPoint()));
    QTreeView::mouseMoveEvent(event);
}

void TaskRowsView::leaveEvent(QEvent *event)
{
    // No move event follows once the pointer is outside, so the last row would otherwise stay
    // hovered.
    setHovered(std::nullopt);
    QTreeView::leaveEvent(event);
}

void TaskRowsView::setHovered(const std::optional<TaskItem> &task)
{
    std::optional<TaskRef> ref;
    // File and line identify the task, so moving within one row compares equal below and repaints
    // nothing.
    if (task)
        ref = TaskRef { task->sourceFile, task->lineIndex };
    if (ref == m_delegate->hovered())
        return;
    m_delegate->setHovered(ref);
    viewport()->update();
}

} // namespace Quorrel
