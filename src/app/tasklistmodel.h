#pragma once
// The rows of the shown task list for a virtualised view: section headers and tasks, each
// subtask a row of its own one level deeper, laid out as TaskListLayout does. Main thread.

#include <optional>
#include <span>
#include <vector>

#include <QAbstractListModel>
#include <QList>
#include <QSet>
#include <QThreadPool>

#include "app/filteredrows.h"
#include "app/listchange.h"
#include "app/tasklistrow.h"
#include "model/sharedtask.h"
#include "model/taskitem.h"
#include "model/tasklist.h"
#include "model/taskref.h"

namespace Quorrel {

class TaskListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskListModel)
    // Tells the model's views of its rows' changes as the model's own.
    friend class RowDiff;

public:
    enum Role {
        KindRole = Qt::UserRole + 1,
        TaskRole,
        DepthRole,
        SourceLabelRole,
        SymbolRole,
    };

    explicit TaskListModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    // A tree view asks for every row at each layout, which follows any row inserted or removed:
    // answered from the row count alone, without the base class's calls for both counts.
    QModelIndex index(int row, int column = 0, const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    // Every row shown, each copied.
    QList<TaskListRow> rows() const;
    const TaskListRow &row(int index) const
    {
        return m_filtered ? m_filtered->at(m_setAside->rows, index) : m_rows.at(index);
    }
    // Applied as row insertions, removals, moves and changes (a row is the same when it shows
    // the same header, or a task of the same note with the same line or text); as a reset
    // when the model or the rows are empty, or too many rows moved to tell.
    void setRows(QList<TaskListRow> rows);
    // The rows of `list` (see TaskListLayout::rowsFor), applied as setRows does, except that a new
    // list resets the model. Today, Inbox and Completed keep the rows of every task each section
    // shares with the one shown (the same task of an unchanged note, or one a filter keeps)
    // untouched and build rows only for the others. `whole`: when a filter shows part of a smart
    // list, the list's tasks before it. A filter narrowing the list shown whole sets the whole
    // list's rows aside, and letting it go (the very same `tasks` again) shows them again: neither
    // builds the rows anew. A filter of a long list shows the rows set aside of the tasks it keeps
    // whole, and builds rows only for those it keeps with some subtasks left out. `change`: how the
    // runs of a smart list shown whole changed since the ones shown (see ListDigest::changesSince);
    // with it, only the rows of the tasks that went and came are looked at, whatever the list's
    // length. `kept`: with `whole`, the place there of each of `tasks`, which tells the task a
    // filtered copy was made of.
    void setList(const TaskList &list, const QList<SharedTask> &tasks,
        const QList<SharedTask> &overdue, const QList<SharedTask> &dueToday,
        const QList<SharedTask> &whole = {},
        const std::optional<QList<ListChange>> &change = std::nullopt,
        const QList<qsizetype> &kept = {});
    // Shows what a filter of the long smart list shown (`whole`, shown whole or set aside)
    // keeps, told by place (see ListNavigation::ShownTasks): in one reset, the rows of the tasks
    // it keeps whole shown from the whole list's, rows built only for the filtered copies.
    // False, with nothing done, for a short list or another one: setList shows those.
    bool showKept(const TaskList &list, const QList<SharedTask> &whole, const KeptPlaces &kept,
        const QList<quint8> &keptSections);
    // Drops the rows kept of the smart list last switched away from: they are of tasks a
    // publication replaced.
    void forgetListAway();
    // Threads that help build the rows of a long list, each a chunk of its tasks: the tasks
    // lie all over the heap, and chunks side by side wait for memory together.
    void setHelpers(QThreadPool *helpers) { m_helpers = helpers; }
    // How many rows the last setList built; the others it kept as they were shown.
    qsizetype rowsBuilt() const { return m_rowsBuilt; }
    // How many rows the last setList compared, moved or wrote: each row shown unless the
    // change since them came with the list.
    qsizetype rowsVisited() const { return m_rowsVisited; }

    // The row showing the task at that note and line; -1 when none does.
    int rowOf(const TaskRef &ref) const;
    // Where a task shown before an update is now: the same note and line, else the first task
    // with the same text; -1 when neither is shown.
    int matchingRow(const TaskItem &task) const;

private:
    // A run of a smart list's rows: a header (Today's sections) or none, then its tasks, each
    // followed by its subtasks. Once shown, also where they are and the tasks by identity.
    struct Section {
        std::optional<TaskListRow> header;
        QList<SharedTask> tasks;
        int headerRow = -1;
        // The first row of each task, and one more: the row after the section.
        QList<int> firstRows;
        // Made when first asked for (see knownOf): a list shown and left again never needs it.
        std::optional<QSet<const TaskItem *>> known;
    };
    // The rows and sections of the smart list shown whole, set aside while a filter shows part
    // of it, with its tasks as given.
    struct SetAside {
        QList<SharedTask> whole;
        QList<TaskListRow> rows;
        QList<Section> sections;
    };
    // The section's tasks by identity, made from its tasks when it has none yet.
    static QSet<const TaskItem *> &knownOf(Section &section);
    static QList<Section> sectionsFor(const TaskList &list, const QList<SharedTask> &tasks,
        const QList<SharedTask> &overdue, const QList<SharedTask> &dueToday);
    static qsizetype taskCount(const QList<Section> &sections);
    // Whether the same section of a list: the same header, or both none.
    static bool sameSection(const Section &a, const Section &b);
    // Whether the same sections of the very same tasks, in the same order.
    static bool sameTasks(const QList<Section> &a, const QList<Section> &b);
    // Brings the sections shown up to `sections` from `change`, one change per section, when
    // it starts from the tasks shown; false (nothing done) otherwise.
    bool applyChange(QList<Section> &sections, const QList<ListChange> &change);
    // Replaces `count` rows from `first` on with `rows`, as RowDiff::replace does.
    void replaceRows(qsizetype first, qsizetype count, QList<TaskListRow> rows);

    // A list's rows made at once have room for this share more (and a few), for the rows later
    // publications add.
    static constexpr qsizetype spareRowsShare = 64;
    // The rows of `sections`, from row `first` on; each section learns where its rows are.
    QList<TaskListRow> rowsOf(std::span<Section> sections, qsizetype first) const;
    // Appends the rows of `section` to `parts`, as a part for its header and one per chunk of
    // its tasks; the section learns where they are, from row `next` on, and `next` moves past
    // them. A long section's rows are built in chunks, here and on the helpers: true then.
    bool appendSection(
        std::vector<QList<TaskListRow>> &parts, Section &section, qsizetype &next) const;
    // Shows, in one reset, the rows of `sections`, the filtered tasks of the list whose rows are
    // set aside in `aside` (none: those shown, set aside now), told by their places among those.
    void showFiltered(QList<Section> sections, std::optional<SetAside> aside,
        const QList<SharedTask> &tasks, const QList<SharedTask> &unfiltered,
        const QList<qsizetype> &kept);
    // Shows `rows`, of `sections`, by their places among the rows set aside, in one reset;
    // `setAsideNow`: the rows shown are those of the whole list, set aside first.
    void showByPlace(FilteredRows rows, QList<Section> sections, bool setAsideNow);
    // The rows shown by their places among the rows set aside made rows of their own, so that
    // they can be compared and changed one by one.
    void ownRows();
    // Replaces the rows with `rows` in one reset; those of a smart list shown whole are put
    // away first.
    void reset(QList<TaskListRow> rows);
    void forgetTasks();
    // While a reset replaces the rows: the rows of the smart list shown whole (or set aside
    // while filtered) become the list away, and the shown ones are forgotten.
    void putShownAway();

    QList<TaskListRow> m_rows;
    // What setList showed last, so that its next publication can be told apart.
    std::optional<QString> m_listId;
    // A smart list's sections as shown.
    QList<Section> m_sections;
    // The tasks of the smart list shown whole (no filter), as given; empty while filtered.
    QList<SharedTask> m_wholeShown;
    std::optional<SetAside> m_setAside;
    // While a filter of a long list is shown: its rows, by their places among the rows set
    // aside (m_rows is then empty).
    std::optional<FilteredRows> m_filtered;
    // The rows of the smart list last switched away from, shown whole before it: switching
    // back to it with the very same tasks (no publication in between) shows them again rather
    // than building a long list's rows anew.
    struct ListAway {
        QString listId;
        SetAside kept;
    };
    std::optional<ListAway> m_away;
    qsizetype m_rowsBuilt = 0;
    qsizetype m_rowsVisited = 0;
    QThreadPool *m_helpers = nullptr;
};

} // namespace Quorrel
