#pragma once
// Paints the rows of a task list (section headers, and tasks with their status button,
// title, badge line, notes preview and star) and turns clicks on them into requests; one
// delegate serves every row, no widget per task. Main thread.

#include <functional>
#include <optional>

#include <QStyledItemDelegate>

#include "app/apptheme.h"
#include "app/tasklistrow.h"
#include "model/datecontext.h"
#include "model/taskref.h"
#include "views/tasklist/textlinecache.h"

namespace Quorrel {

class TaskRowAnimator;

class TaskRowDelegate final : public QStyledItemDelegate {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskRowDelegate)

public:
    // Where the parts of a task row lie, in view coordinates.
    struct Geometry {
        QRectF line;
        QRectF status;
        QRectF title;
        QRectF badgeLine;
        QRectF notes;
        QRectF star;
    };

    static constexpr int listPadding = 24;
    static constexpr int rowSpacing = 2;
    static constexpr int subtaskIndent = 28;

    // `now` gives the moment that decides whether a start date is still ahead, and the zone
    // dates are shown in.
    explicit TaskRowDelegate(std::function<DateContext()> now, QObject *parent = nullptr);

    void setTheme(AppTheme theme) { m_theme = theme; }
    AppTheme theme() const { return m_theme; }
    void setSelected(const std::optional<TaskRef> &ref) { m_selected = ref; }
    void setHovered(const std::optional<TaskRef> &ref) { m_hovered = ref; }
    const std::optional<TaskRef> &hovered() const { return m_hovered; }
    // Rows ease between their looks through `animator`; without one they change at once.
    void setAnimator(TaskRowAnimator *animator) { m_animator = animator; }
    // A task row's opacity at `closed` (0 open, 1 closed, or between while it turns).
    static qreal opacityWhenClosed(qreal closed);
    bool isSelected(const TaskItem &task) const;
    bool isHovered(const TaskItem &task) const;

    Geometry geometry(const QRect &rect, const TaskListRow &row) const;

    void paint(QPainter *painter, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override;
    QSize sizeHint(const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    bool editorEvent(QEvent *event, QAbstractItemModel *model, const QStyleOptionViewItem &option,
        const QModelIndex &index) override;

    // The row an index stands for; the index must come from a TaskListModel.
    static const TaskListRow &rowAt(const QModelIndex &index);

Q_SIGNALS:
    void statusClicked(const Quorrel::TaskItem &task);
    void starClicked(const Quorrel::TaskItem &task);
    void rowClicked(const Quorrel::TaskItem &task);

private:
    void paintHeader(QPainter *painter, const QRect &rect, const TaskListRow &row,
        const QPalette &palette) const;
    void paintTask(QPainter *painter, const QRect &rect, const TaskListRow &row,
        const QPalette &palette, qreal dpr) const;
    qreal notesHeight(const TaskListRow &row, qreal width) const;
    bool showsNotes(const TaskListRow &row) const;

    const std::function<DateContext()> m_now;
    TaskRowAnimator *m_animator = nullptr;
    AppTheme m_theme = AppTheme::Coral;
    std::optional<TaskRef> m_selected;
    std::optional<TaskRef> m_hovered;
    const QFont m_titleFont;
    const QFont m_badgeFont;
    const QFont m_notesFont;
    const QFont m_headerFont;
    // Filled as rows are painted.
    mutable TextLineCache m_lines;
};

} // namespace Quorrel
