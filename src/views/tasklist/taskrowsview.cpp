#include "views/tasklist/taskrowsview.h"

#include <utility>

#include <QApplication>
#include <QContextMenuEvent>
#include <QDrag>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollBar>
#include <QSet>

#include "app/tasklistmodel.h"
#include "views/style/motion.h"
#include "views/tasklist/taskrowdelegate.h"

namespace Quorrel {

namespace {

// Inserting more rows than this at once (a list filling up) fades none of them in.
constexpr int fadeInLimit = 256;

} // namespace

TaskRowsView::TaskRowsView(TaskListModel *model, TaskRowDelegate *delegate, QWidget *parent)
    : QTreeView(parent)
    , m_model(model)
    , m_delegate(delegate)
    , m_animator(new TaskRowAnimator(this))
{
    setObjectName(QStringLiteral("taskRows"));
    setModel(model);
    setItemDelegate(delegate);
    header()->hide();
    setRootIsDecorated(false);
    setIndentation(0);
    setUniformRowHeights(false);
    setFrameShape(QFrame::NoFrame);
    setSelectionMode(QAbstractItemView::NoSelection);
    // Tab reaches the rows as a click does, so the list's keys (arrows, Space, Cycle status)
    // reach the task just selected.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    setDragEnabled(true);
    setAcceptDrops(true);
    setDropIndicatorShown(false);
    setDragDropMode(QAbstractItemView::DragDrop);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    m_delegate->setAnimator(m_animator);
    connect(m_animator, &TaskRowAnimator::advanced, this, &TaskRowsView::repaintAnimated);
    connect(model, &QAbstractItemModel::rowsAboutToBeInserted, this,
        &TaskRowsView::noteRowsBeforeChange);
    connect(
        model, &QAbstractItemModel::rowsAboutToBeMoved, this, &TaskRowsView::noteRowsBeforeChange);
    connect(model, &QAbstractItemModel::layoutAboutToBeChanged, this,
        &TaskRowsView::noteRowsBeforeChange);
    // A replaced list appears as it is.
    connect(model, &QAbstractItemModel::modelAboutToBeReset, this, [this] {
        cancelChanges();
        m_animator->clear();
    });
}

QList<std::pair<QModelIndex, QRect>> TaskRowsView::shownRows() const
{
    QList<std::pair<QModelIndex, QRect>> shown;
    QModelIndex index = indexAt(QPoint(1, 0));
    if (!index.isValid() && m_model->rowCount() > 0)
        index = m_model->index(0);
    const int height = viewport()->height();
    // The rows are flat and none is hidden: the row below is the next one.
    for (; index.isValid(); index = m_model->index(index.row() + 1)) {
        const QRect place = placeOf(index);
        if (place.top() >= height)
            break;
        shown.append({ index, place });
    }
    return shown;
}

QRect TaskRowsView::placeOf(const QModelIndex &index) const
{
    // Qt finds a row by searching outward from the last row it found, and from any row but the
    // first that search reaches the first row only after walking the whole list. So the
    // first row's place is worked out from the second's, which it finds close by.
    if (index.row() != 0 || m_model->rowCount() < 2)
        return visualRect(index);
    int top = 0;
    if (verticalScrollMode() == QAbstractItemView::ScrollPerPixel)
        top = -verticalScrollBar()->value();
    else if (verticalScrollBar()->value() != 0)
        return visualRect(index);
    const QRect next = visualRect(m_model->index(1));
    return QRect(next.left(), top, next.width(), next.top() - top);
}

void TaskRowsView::noteRowsBeforeChange()
{
    if (m_changing || !isVisible() || !Motion::animationsEnabled())
        return;
    m_changing = true;
    // Where rows are drawn now, sliding ones included, so a change in mid-slide carries on
    // from there.
    const QHash<int, TaskRowAnimator::Placement> placements = m_animator->placements();
    for (const auto &[index, place] : shownRows())
        m_shownBefore.append({ index, place.top() + qRound(placements.value(index.row()).offset) });
}

void TaskRowsView::rowsInserted(const QModelIndex &parent, int start, int end)
{
    QTreeView::rowsInserted(parent, start, end);
    if (!m_changing || end - start >= fadeInLimit)
        return;
    for (int row = start; row <= end; ++row)
        m_inserted.append(m_model->index(row, 0, parent));
}

void TaskRowsView::rowsAboutToBeRemoved(const QModelIndex &parent, int start, int end)
{
    noteRowsBeforeChange();
    if (m_changing) {
        // Only the removed rows in view leave a picture behind, however many go.
        const QHash<int, TaskRowAnimator::Placement> placements = m_animator->placements();
        const qreal dpr = viewport()->devicePixelRatioF();
        for (const auto &[index, place] : shownRows()) {
            if (index.row() < start || index.row() > end || index.parent() != parent
                || place.isEmpty())
                continue;
            QPixmap picture(place.size() * dpr);
            picture.setDevicePixelRatio(dpr);
            picture.fill(Qt::transparent);
            {
                QPainter painter(&picture);
                QStyleOptionViewItem option;
                initViewItemOption(&option);
                painter.translate(-place.topLeft());
                option.rect = place;
                m_delegate->paint(&painter, option, index);
            }
            m_animator->fadeOut(
                picture, place.translated(0, qRound(placements.value(index.row()).offset)));
        }
    }
    QTreeView::rowsAboutToBeRemoved(parent, start, end);
}

void TaskRowsView::animateChanges()
{
    m_changing = false;
    executeDelayedItemsLayout();
    QHash<int, int> topBefore;
    for (const ShownRow &shown : std::as_const(m_shownBefore))
        if (shown.row.isValid())
            topBefore.insert(shown.row.row(), shown.top);
    QSet<int> inserted;
    for (const QPersistentModelIndex &row : std::as_const(m_inserted))
        if (row.isValid())
            inserted.insert(row.row());
    m_shownBefore.clear();
    m_inserted.clear();

    // Each row now in view was either shown before (it slides from where it was), is new (it
    // fades in), or came into view with the rows around it (it slides along with the one
    // above it).
    qreal carried = 0;
    for (const auto &[index, place] : shownRows()) {
        const auto before = topBefore.constFind(index.row());
        if (before != topBefore.cend()) {
            carried = *before - place.top();
            m_animator->slide(index, carried);
        } else if (inserted.contains(index.row())) {
            m_animator->appear(index);
        } else if (carried != 0) {
            m_animator->slide(index, carried);
        }
    }
}

void TaskRowsView::cancelChanges()
{
    m_changing = false;
    m_shownBefore.clear();
    m_inserted.clear();
}

void TaskRowsView::hideEvent(QHideEvent *event)
{
    cancelChanges();
    m_animator->clear();
    QTreeView::hideEvent(event);
}

void TaskRowsView::paintEvent(QPaintEvent *event)
{
    if (m_changing)
        animateChanges();
    m_placements = m_animator->placements();
    const bool whole = event->rect().contains(viewport()->rect());
    if (whole)
        m_animator->beginSweep();
    QTreeView::paintEvent(event);
    if (whole)
        m_animator->endSweep();
    const QList<TaskRowAnimator::Ghost> ghosts = m_animator->ghosts();
    if (!ghosts.isEmpty()) {
        QPainter painter(viewport());
        for (const TaskRowAnimator::Ghost &ghost : ghosts) {
            painter.setOpacity(ghost.opacity);
            painter.drawPixmap(ghost.rect.topLeft(), ghost.pixmap);
            m_movedArea |= ghost.rect;
        }
    }
    m_placements.clear();
}

void TaskRowsView::drawRow(
    QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    const auto placement = m_placements.constFind(index.row());
    if (placement == m_placements.cend()) {
        QTreeView::drawRow(painter, option, index);
        return;
    }
    painter->save();
    painter->translate(0, placement->offset);
    painter->setOpacity(painter->opacity() * placement->opacity);
    QTreeView::drawRow(painter, option, index);
    painter->restore();
    m_movedArea |= option.rect.translated(0, qRound(placement->offset));
}

void TaskRowsView::repaintAnimated(const QRect &lookArea, bool rowsMoved)
{
    QRect area = lookArea;
    if (rowsMoved) {
        // Where moving rows were drawn since the last step, and where they go now.
        area |= std::exchange(m_movedArea, {});
        const QHash<int, TaskRowAnimator::Placement> placements = m_animator->placements();
        for (auto it = placements.cbegin(); it != placements.cend(); ++it)
            area |= visualRect(m_model->index(it.key())).translated(0, qRound(it->offset));
        for (const TaskRowAnimator::Ghost &ghost : m_animator->ghosts())
            area |= ghost.rect;
    }
    if (!area.isEmpty())
        viewport()->update(area.adjusted(0, -1, 0, 1));
}

std::optional<TaskItem> TaskRowsView::taskAt(const QPoint &viewportPoint) const
{
    const QModelIndex index = indexAt(viewportPoint);
    if (!index.isValid())
        return std::nullopt;
    const TaskListRow &row = m_model->row(index.row());
    if (row.kind != TaskListRow::Kind::task)
        return std::nullopt;
    return *row.task;
}

void TaskRowsView::resizeEvent(QResizeEvent *event)
{
    QTreeView::resizeEvent(event);
    // Notes previews wrap at the row's width: another width takes other heights.
    if (event->oldSize().width() != event->size().width())
        scheduleDelayedItemsLayout();
}

void TaskRowsView::remeasure()
{
    // Rows below one that grows or shrinks slide to their new places.
    noteRowsBeforeChange();
    scheduleDelayedItemsLayout();
    viewport()->update();
}

void TaskRowsView::drag(const TaskItem &task)
{
    auto *drag = new QDrag(this);
    drag->setMimeData(TaskDragPayload::forTask(task).toMimeData());
    drag->exec(Qt::MoveAction);
}

void TaskRowsView::dragEnterEvent(QDragEnterEvent *event)
{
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
    // The menu key is answered in keyPressEvent, at the current row.
    if (event->reason() == QContextMenuEvent::Keyboard)
        return;
    if (const std::optional<TaskItem> task = taskAt(viewport()->mapFrom(this, event->pos())))
        Q_EMIT contextMenuRequested(*task, event->globalPos());
}

void TaskRowsView::mousePressEvent(QMouseEvent *event)
{
    m_pressedAt.reset();
    if (event->button() == Qt::LeftButton && taskAt(event->position().toPoint()))
        m_pressedAt = event->position().toPoint();
    QTreeView::mousePressEvent(event);
}

void TaskRowsView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint at = event->position().toPoint();
    setHovered(taskAt(at));
    // The rows are never selected, so the item view itself would start no drag.
    if (m_pressedAt && (event->buttons() & Qt::LeftButton)
        && (at - *m_pressedAt).manhattanLength() >= QApplication::startDragDistance()) {
        const std::optional<TaskItem> task = taskAt(*m_pressedAt);
        m_pressedAt.reset();
        if (task) {
            drag(*task);
            return;
        }
    }
    QTreeView::mouseMoveEvent(event);
}

void TaskRowsView::mouseReleaseEvent(QMouseEvent *event)
{
    m_pressedAt.reset();
    QTreeView::mouseReleaseEvent(event);
}

void TaskRowsView::leaveEvent(QEvent *event)
{
    setHovered(std::nullopt);
    QTreeView::leaveEvent(event);
}

void TaskRowsView::setHovered(const std::optional<TaskItem> &task)
{
    std::optional<TaskRef> ref;
    if (task)
        ref = TaskRef { task->sourceFile, task->lineIndex };
    if (ref == m_delegate->hovered())
        return;
    m_delegate->setHovered(ref);
    viewport()->update();
}

std::optional<TaskItem> TaskRowsView::currentTask() const
{
    const QModelIndex index = currentIndex();
    if (!index.isValid() || m_model->row(index.row()).kind != TaskListRow::Kind::task)
        return std::nullopt;
    return *m_model->row(index.row()).task;
}

QModelIndex TaskRowsView::taskRowNear(int row, int step) const
{
    const int count = m_model->rowCount();
    for (int pass = 0; pass < 2; ++pass, step = -step) {
        for (int at = row; at >= 0 && at < count; at += step) {
            if (m_model->row(at).kind == TaskListRow::Kind::task)
                return m_model->index(at);
        }
    }
    return {};
}

QModelIndex TaskRowsView::moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers)
{
    // Section and heading rows are passed over: the keyboard lands on tasks only.
    const QModelIndex next = QTreeView::moveCursor(action, modifiers);
    if (!next.isValid())
        return next;
    const bool upward = action == MoveUp || action == MovePageUp || action == MoveEnd
        || action == MovePrevious || action == MoveLeft;
    return taskRowNear(next.row(), upward ? -1 : 1);
}

void TaskRowsView::keyPressEvent(QKeyEvent *event)
{
    const bool menuKey = event->key() == Qt::Key_Menu
        || (event->key() == Qt::Key_F10 && event->modifiers() == Qt::ShiftModifier);
    if (menuKey || (event->key() == Qt::Key_Space && event->modifiers() == Qt::NoModifier)) {
        if (const std::optional<TaskItem> task = currentTask()) {
            if (menuKey) {
                scrollTo(currentIndex());
                const QRect place = visualRect(currentIndex());
                Q_EMIT contextMenuRequested(
                    *task, viewport()->mapToGlobal(QPoint(place.left() + 24, place.center().y())));
            } else {
                Q_EMIT completionToggled(*task);
            }
        }
        event->accept();
        return;
    }
    const QPersistentModelIndex before = currentIndex();
    QTreeView::keyPressEvent(event);
    if (currentIndex() != before) {
        if (const std::optional<TaskItem> task = currentTask())
            Q_EMIT taskChosen(*task);
    }
}

void TaskRowsView::focusInEvent(QFocusEvent *event)
{
    // Reached by Tab with no current row, the first task takes the focus ring, not a heading.
    if (!currentIndex().isValid() || !currentTask()) {
        const QModelIndex first = taskRowNear(0, 1);
        if (first.isValid())
            selectionModel()->setCurrentIndex(first, QItemSelectionModel::NoUpdate);
    }
    QTreeView::focusInEvent(event);
}

void TaskRowsView::followSelection(const std::optional<TaskRef> &ref)
{
    const int row = ref ? m_model->rowOf(*ref) : -1;
    if (row < 0)
        return;
    selectionModel()->setCurrentIndex(m_model->index(row), QItemSelectionModel::NoUpdate);
}

} // namespace Quorrel
