#pragma once
// The scrolling list of task rows: a virtualised item view over a TaskListModel painted by a
// TaskRowDelegate, which is also the drag source and drop target of tasks. Rows inserted,
// removed and moved by the model slide and fade into place. Main thread.

#include <QHash>
#include <QList>
#include <QPersistentModelIndex>
#include <QTreeView>

#include "model/taskitem.h"
#include "model/taskref.h"
#include "views/tasklist/taskdragpayload.h"
#include "views/tasklist/taskrowanimator.h"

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
    // Re-measures rows whose look changed (selection hides the notes preview); the rows below
    // slide to their new places.
    void remeasure();
    TaskRowAnimator *animator() const { return m_animator; }
    // Puts the keyboard's current row on the task (none: on no row) without choosing it.
    void followSelection(const std::optional<TaskRef> &ref);

Q_SIGNALS:
    void tasksDropped(
        const QList<Quorrel::TaskDragPayload> &payloads, const Quorrel::TaskItem &target);
    void contextMenuRequested(const Quorrel::TaskItem &task, const QPoint &globalPosition);
    // A key moved the current row onto this task.
    void taskChosen(const Quorrel::TaskItem &task);
    // Space on the current row: the status button's key.
    void completionToggled(const Quorrel::TaskItem &task);

protected:
    void rowsInserted(const QModelIndex &parent, int start, int end) override;
    void rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void drawRow(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    void hideEvent(QHideEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    void keyPressEvent(QKeyEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;

private:
    // A row shown before the model changed and where it was drawn.
    struct ShownRow {
        QPersistentModelIndex row;
        int top = 0;
    };

    void setHovered(const std::optional<TaskItem> &task);
    std::optional<TaskItem> currentTask() const;
    // The task row nearest `row`, looking first in the direction of `step`.
    QModelIndex taskRowNear(int row, int step) const;
    void drag(const TaskItem &task);
    // The rows whose places reach into the viewport, top to bottom, with those places.
    QList<std::pair<QModelIndex, QRect>> shownRows() const;
    // Where a row is drawn, as visualRect() tells.
    QRect placeOf(const QModelIndex &index) const;
    void noteRowsBeforeChange();
    void animateChanges();
    void cancelChanges();
    void repaintAnimated(const QRect &lookArea, bool rowsMoved);

    TaskListModel *m_model;
    TaskRowDelegate *m_delegate;
    TaskRowAnimator *m_animator;
    // Between a model change and the next paint: the rows shown before it and those it added.
    bool m_changing = false;
    QList<ShownRow> m_shownBefore;
    QList<QPersistentModelIndex> m_inserted;
    // The sliding and appearing rows, by row, for the duration of a paint.
    QHash<int, TaskRowAnimator::Placement> m_placements;
    // Where rows away from their places and removed rows' pictures were drawn since the last
    // animation step.
    mutable QRect m_movedArea;
    // Where the left button went down on a task, until it is released or a drag starts.
    std::optional<QPoint> m_pressedAt;
};

} // namespace Quorrel
