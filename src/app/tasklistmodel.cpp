#include "app/tasklistmodel.h"

#include <algorithm>
#include <numeric>
#include <utility>
#include <vector>

#include <QHash>

#include "app/rowkey.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const TaskItem &itemOf(const TaskItem &task)
{
    return task;
}
const TaskItem &itemOf(const SharedTask &task)
{
    return *task;
}

void appendWithSubtasks(QList<TaskListRow> &rows, const SharedTask &task, int depth, bool labelled)
{
    rows.append(TaskListRow::taskRow(task, depth, labelled));
    for (qsizetype i = 0; i < task->subtasks.size(); ++i)
        appendWithSubtasks(rows, task.subtask(i), depth + 1, false);
}

qsizetype flattenedSize(const QList<TaskItem> &tasks)
{
    qsizetype size = tasks.size();
    for (const TaskItem &task : tasks)
        size += flattenedSize(task.subtasks);
    return size;
}

qsizetype flattenedSize(const QList<SharedTask> &tasks)
{
    qsizetype size = tasks.size();
    for (const SharedTask &task : tasks)
        size += flattenedSize(task->subtasks);
    return size;
}

void appendLabelled(QList<TaskListRow> &rows, const QList<SharedTask> &tasks)
{
    // Rows are large: growing the list would copy every row built so far.
    rows.reserve(rows.size() + flattenedSize(tasks) + 1);
    for (const SharedTask &task : tasks)
        appendWithSubtasks(rows, task, 0, true);
}

template <typename Task>
QList<std::pair<std::optional<QString>, QList<Task>>> groupedByHeading(const QList<Task> &tasks)
{
    QList<std::pair<std::optional<QString>, QList<Task>>> result;
    QHash<QString, qsizetype> headed;
    qsizetype unheaded = -1;
    for (const Task &task : tasks) {
        const auto &heading = itemOf(task).groupHeading;
        qsizetype found = heading ? headed.value(*heading, -1) : unheaded;
        if (found < 0) {
            found = result.size();
            result.append({ heading, {} });
            if (heading)
                headed.insert(*heading, found);
            else
                unheaded = found;
        }
        result[found].second.append(task);
    }
    return result;
}

template <typename Task> QList<Task> inDisplayOrder(QList<Task> tasks)
{
    std::stable_sort(tasks.begin(), tasks.end(), [](const Task &a, const Task &b) {
        return !itemOf(a).status.isFinished() && itemOf(b).status.isFinished();
    });
    return tasks;
}

// Rows beyond this many moved are shown by a reset rather than one move each.
constexpr int moveLimit = 256;
// Likewise beyond this many runs of rows inserted or removed: a view lays out every row for
// each, so a filter thinning a long list would cost the square of its length.
constexpr int runLimit = 16;

using Match = RowKey::Match;

// The positions of a longest increasing run of `values` (by their order in it).
QList<qsizetype> longestIncreasing(const QList<int> &values)
{
    // tails[k]: where the smallest last value of a run of k + 1 values is.
    QList<qsizetype> tails;
    QList<qsizetype> before(values.size(), -1);
    for (qsizetype i = 0; i < values.size(); ++i) {
        const auto at = std::lower_bound(tails.begin(), tails.end(), values.at(i),
            [&values](qsizetype t, int value) { return values.at(t) < value; });
        if (at != tails.begin())
            before[i] = *(at - 1);
        if (at == tails.end())
            tails.append(i);
        else
            *at = i;
    }
    QList<qsizetype> run(tails.size());
    for (qsizetype i = tails.isEmpty() ? -1 : tails.last(), k = run.size() - 1; i >= 0;
         i = before.at(i), --k)
        run[k] = i;
    return run;
}

void count(const TaskItem &task, TaskListModel::Counts &counts)
{
    ++(task.status.isFinished() ? counts.done : counts.open);
    for (const TaskItem &subtask : task.subtasks)
        count(subtask, counts);
}

} // namespace

TaskListModel::TaskListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const TaskListRow &r = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.kind == TaskListRow::Kind::header ? r.title : r.task->text;
    case KindRole:
        return int(r.kind);
    case TaskRole:
        return r.kind == TaskListRow::Kind::task ? QVariant::fromValue(*r.task) : QVariant();
    case DepthRole:
        return r.depth;
    case SourceLabelRole:
        if (const std::optional<QString> label = r.sourceLabel())
            return *label;
        return {};
    case SymbolRole:
        return r.symbol;
    default:
        return {};
    }
}

Qt::ItemFlags TaskListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    // Selection lives in the application state, not in the view.
    // Never a parent: a tree view need not ask each row for children when it lays them out.
    if (m_rows.at(index.row()).kind == TaskListRow::Kind::header)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
        | Qt::ItemNeverHasChildren;
}

void TaskListModel::setRows(QList<TaskListRow> rows)
{
    forgetTasks();
    // The rows kept alike at both ends are known without looking them up.
    const qsizetype before = m_rows.size();
    const qsizetype after = rows.size();
    const qsizetype common = std::min(before, after);
    qsizetype head = 0;
    while (head < common && m_rows.at(head) == rows.at(head))
        ++head;
    qsizetype tail = 0;
    while (tail < common - head && m_rows.at(before - 1 - tail) == rows.at(after - 1 - tail))
        ++tail;
    QList<int> keptOld(after, -1);
    for (qsizetype i = 0; i < head; ++i)
        keptOld[i] = int(i);
    for (qsizetype i = 0; i < tail; ++i)
        keptOld[after - 1 - i] = int(before - 1 - i);
    apply(keptOld, rows.mid(head, after - tail - head));
    // Equal rows still take the new publication's tasks, so that the old one can go.
    const auto takeNew = [this, &rows](qsizetype i) {
        if (!m_rows.at(i).task.isSameAs(rows.at(i).task))
            m_rows[i] = std::move(rows[i]);
    };
    for (qsizetype i = 0; i < head; ++i)
        takeNew(i);
    for (qsizetype i = after - tail; i < after; ++i)
        takeNew(i);
}

void TaskListModel::setList(const TaskList &list, const QList<SharedTask> &tasks,
    const QList<SharedTask> &overdue, const QList<SharedTask> &dueToday,
    const QList<SharedTask> &whole, const std::optional<QList<ListChange>> &change)
{
    const bool sameList = m_listId == list.id();
    // Every path below but the change's compares or replaces each row shown, and builds or
    // keeps a row for each task of the list.
    m_rowsVisited = std::max(m_rows.size(), tasks.size());
    if (list.kind() == TaskList::file) {
        QList<TaskListRow> rows = rowsFor(list, tasks, overdue, dueToday);
        m_rowsBuilt = rows.size();
        if (sameList) {
            setRows(std::move(rows));
        } else {
            forgetTasks();
            reset(std::move(rows));
        }
        m_listId = list.id();
        return;
    }

    const bool filtered = !whole.isEmpty() && !tasks.isSharedWith(whole);
    // Rows set aside are of the list shown whole before the filter: once it is no longer the
    // very same list (another publication), they only hold on to old tasks.
    std::optional<SetAside> setAside = std::exchange(m_setAside, std::nullopt);
    if (setAside && !(sameList && setAside->whole.isSharedWith(filtered ? whole : tasks)))
        setAside.reset();
    if (setAside && !filtered) {
        // The filter let go: the rows of the list as they were before it.
        beginResetModel();
        std::swap(m_rows, setAside->rows);
        m_sections = std::move(setAside->sections);
        endResetModel();
        m_wholeShown = tasks;
        m_rowsBuilt = 0;
        return;
    }
    const auto keep = [this, filtered, &tasks](std::optional<SetAside> aside) {
        m_setAside = std::move(aside);
        m_wholeShown = filtered ? QList<SharedTask>() : tasks;
    };

    QList<Section> sections = sectionsFor(list, tasks, overdue, dueToday);
    const auto taskCount = [](const QList<Section> &of) {
        qsizetype count = 0;
        for (const Section &section : of)
            count += section.tasks.size();
        return count;
    };
    // A filter leaving out most of the list shown whole: the whole list's rows are set aside
    // as they are, for when the filter is let go, and only the rows it keeps built.
    if (filtered && sameList && m_wholeShown.isSharedWith(whole)
        && taskCount(sections) * 2 < taskCount(m_sections)) {
        QList<TaskListRow> rows;
        appendRows(rows, sections);
        m_rowsBuilt = rows.size();
        beginResetModel();
        SetAside aside { std::exchange(m_wholeShown, {}), std::exchange(m_rows, std::move(rows)),
            std::exchange(m_sections, std::move(sections)) };
        endResetModel();
        keep(std::move(aside));
        return;
    }

    if (sameList && change && applyChange(sections, *change)) {
        m_sections = std::move(sections);
        keep(std::move(setAside));
        return;
    }
    // A publication that read most notes again (a warm start's scan) shares few tasks with the
    // one shown: its rows are compared by value instead, which keeps equal ones untold. A
    // filter let go shares few of the tasks it brings back but most of those shown: those
    // are kept and only the others built.
    qsizetype shared = 0;
    qsizetype count = 0;
    qsizetype shownCount = 0;
    if (sameList) {
        shownCount = taskCount(m_sections);
        count = taskCount(sections);
        for (const Section &section : std::as_const(sections)) {
            for (const Section &shown : std::as_const(m_sections)) {
                if (!sameSection(shown, section))
                    continue;
                for (const SharedTask &task : section.tasks)
                    shared += shown.known.contains(&*task);
            }
        }
    }
    if (!sameList || m_sections.isEmpty() || sections.isEmpty()
        || (shared * 2 < count && shared * 2 < shownCount)) {
        // Room for the tasks and headers; subtasks grow the list, which a large one does in
        // place. Counting them first would read every task twice.
        qsizetype size = 0;
        for (const Section &section : std::as_const(sections))
            size += 1 + section.tasks.size();
        // Another list's rows are replaced in place: the memory they took (tens of megabytes
        // for a long list) takes the new ones rather than being given back and asked for again,
        // unless the new list is far shorter.
        if (!sameList) {
            forgetTasks();
            beginResetModel();
            m_rows.clear();
            if (m_rows.capacity() > 2 * size)
                m_rows.squeeze();
        }
        QList<TaskListRow> fresh;
        QList<TaskListRow> &rows = sameList ? fresh : m_rows;
        rows.reserve(size);
        appendRows(rows, sections);
        m_rowsBuilt = rows.size();
        if (sameList)
            setRows(std::move(fresh));
        else
            endResetModel();
        m_listId = list.id();
        m_sections = std::move(sections);
        keep(std::move(setAside));
        return;
    }

    // Tasks of unchanged notes are the very same as before and keep their order, and so are
    // the tasks a filter keeps; the others (new, re-read, gone, or let through by a filter)
    // are told apart by identity. Each section is walked against the same section shown.
    QList<int> keptOld;
    keptOld.reserve(m_rows.size() + 16);
    // About the rows of the tasks not shown before (a filter let go brings back most of a long
    // list): grown a row at a time, the list would be copied over and over.
    QList<TaskListRow> built;
    built.reserve((count - shared) * 3 / 2 + 16);
    qsizetype nextOld = 0;
    for (Section &section : sections) {
        Section *old = nullptr;
        for (qsizetype k = nextOld; k < m_sections.size() && !old; ++k) {
            if (sameSection(m_sections.at(k), section)) {
                old = &m_sections[k];
                nextOld = k + 1;
            }
        }
        if (section.header) {
            section.headerRow = int(keptOld.size());
            if (old) {
                keptOld.append(old->headerRow);
            } else {
                keptOld.append(-1);
                built.append(*section.header);
            }
        }
        const QList<SharedTask> before = old ? old->tasks : QList<SharedTask>();
        QSet<const TaskItem *> known = old ? std::move(old->known) : QSet<const TaskItem *>();
        QList<const TaskItem *> fresh;
        section.firstRows.reserve(section.tasks.size() + 1);
        qsizetype i = 0;
        for (const SharedTask &task : std::as_const(section.tasks)) {
            while (i < before.size() && !before.at(i).isSameAs(task) && known.contains(&*task))
                known.remove(&*before.at(i++));
            section.firstRows.append(int(keptOld.size()));
            if (i < before.size() && before.at(i).isSameAs(task)) {
                for (int row = old->firstRows.at(i); row < old->firstRows.at(i + 1); ++row)
                    keptOld.append(row);
                ++i;
                continue;
            }
            // A task of a changed note, one shown again out of order, or one a filter let
            // through.
            const qsizetype first = built.size();
            appendWithSubtasks(built, task, 0, true);
            keptOld.insert(keptOld.size(), built.size() - first, -1);
            fresh.append(&*task);
        }
        for (; i < before.size(); ++i)
            known.remove(&*before.at(i));
        for (const TaskItem *task : std::as_const(fresh))
            known.insert(task);
        section.firstRows.append(int(keptOld.size()));
        section.known = std::move(known);
    }

    m_rowsBuilt = built.size();
    // The rows kept are of the very same tasks, which keep only their own note's list alive:
    // they hold nothing of the last publication that this one let go, and stay as they are.
    apply(keptOld, std::move(built));
    m_sections = std::move(sections);
    keep(std::move(setAside));
}

void TaskListModel::appendRows(QList<TaskListRow> &rows, QList<Section> &sections)
{
    // A long list's tasks lie all over the heap: each is fetched a few tasks ahead.
    constexpr qsizetype ahead = 8;
    for (Section &section : sections) {
        if (section.header) {
            section.headerRow = int(rows.size());
            rows.append(*section.header);
        }
        section.firstRows.reserve(section.tasks.size() + 1);
        section.known.reserve(section.tasks.size());
        for (qsizetype i = 0; i < section.tasks.size(); ++i) {
            if (i + ahead < section.tasks.size())
                section.tasks.at(i + ahead).prefetch();
            const SharedTask &task = section.tasks.at(i);
            section.firstRows.append(int(rows.size()));
            section.known.insert(&*task);
            appendWithSubtasks(rows, task, 0, true);
        }
        section.firstRows.append(int(rows.size()));
    }
}

bool TaskListModel::applyChange(QList<Section> &sections, const QList<ListChange> &change)
{
    // Each run of the change starts from the tasks of a section shown, or none when that was
    // empty (Today without tasks due today), and ends at those of a new section, or none. The
    // runs and the sections go in the same order.
    struct Step {
        Section *shown = nullptr;
        Section *section = nullptr;
        const ListChange *run = nullptr;
    };
    QList<Step> steps;
    qsizetype nextShown = 0;
    qsizetype nextSection = 0;
    for (const ListChange &run : change) {
        if (run.before.size() - run.removed.size() + run.inserted.size() != run.after.size())
            return false;
        Step step { nullptr, nullptr, &run };
        if (!run.before.isEmpty()) {
            if (nextShown == m_sections.size()
                || !m_sections.at(nextShown).tasks.isSharedWith(run.before))
                return false;
            step.shown = &m_sections[nextShown++];
        }
        if (!run.after.isEmpty()) {
            if (nextSection == sections.size()
                || !sections.at(nextSection).tasks.isSharedWith(run.after))
                return false;
            step.section = &sections[nextSection++];
        }
        if (step.shown && step.section && !sameSection(*step.shown, *step.section))
            return false;
        steps.append(step);
    }
    if (nextShown != m_sections.size() || nextSection != sections.size())
        return false;

    m_rowsBuilt = 0;
    m_rowsVisited = 0;
    // Rows inserted less rows removed so far, and where the next section goes.
    qsizetype shift = 0;
    qsizetype sectionRow = 0;
    for (const Step &step : std::as_const(steps)) {
        const ListChange &run = *step.run;
        if (!step.shown && !step.section)
            continue;
        if (!step.shown) {
            // A section that comes, header and all.
            Section &section = *step.section;
            const qsizetype at = sectionRow;
            QList<TaskListRow> rows;
            if (section.header) {
                section.headerRow = int(sectionRow);
                rows.append(*section.header);
            }
            section.firstRows.reserve(section.tasks.size() + 1);
            for (const SharedTask &task : std::as_const(section.tasks)) {
                section.firstRows.append(int(sectionRow + rows.size()));
                section.known.insert(&*task);
                appendWithSubtasks(rows, task, 0, true);
            }
            section.firstRows.append(int(sectionRow + rows.size()));
            m_rowsBuilt += rows.size();
            shift += rows.size();
            sectionRow += rows.size();
            replaceRows(at, 0, std::move(rows));
            continue;
        }
        Section &shown = *step.shown;
        const qsizetype shownFirst = shown.header ? shown.headerRow : shown.firstRows.first();
        if (!step.section) {
            // A section that goes, header and all.
            const qsizetype count = shown.firstRows.last() - shownFirst;
            replaceRows(shownFirst + shift, count, {});
            shift -= count;
            continue;
        }
        Section &section = *step.section;
        section.headerRow = shown.header ? int(shown.headerRow + shift) : -1;
        section.known = std::move(shown.known);
        // The first rows of the tasks kept are those shown, moved by the rows inserted and
        // removed before them: a pass over numbers, not over rows.
        section.firstRows.reserve(section.tasks.size() + 1);
        qsizetype gone = 0;
        qsizetype came = 0;
        qsizetype before = 0;
        qsizetype after = 0;
        while (before < shown.tasks.size() || after < section.tasks.size()) {
            const qsizetype nextGone
                = gone < run.removed.size() ? run.removed.at(gone) : shown.tasks.size();
            const qsizetype nextCame
                = came < run.inserted.size() ? run.inserted.at(came) : section.tasks.size();
            const qsizetype kept = std::min(nextGone - before, nextCame - after);
            for (qsizetype i = 0; i < kept; ++i)
                section.firstRows.append(int(shown.firstRows.at(before + i) + shift));
            before += kept;
            after += kept;
            // The tasks that went here and those that came in their place.
            const qsizetype goneFrom = before;
            while (gone < run.removed.size() && run.removed.at(gone) == before) {
                section.known.remove(&*shown.tasks.at(before));
                ++gone;
                ++before;
            }
            const qsizetype first = shown.firstRows.at(goneFrom) + shift;
            QList<TaskListRow> rows;
            while (came < run.inserted.size() && run.inserted.at(came) == after) {
                const SharedTask &task = section.tasks.at(after);
                section.firstRows.append(int(first + rows.size()));
                section.known.insert(&*task);
                appendWithSubtasks(rows, task, 0, true);
                ++came;
                ++after;
            }
            if (goneFrom == before && rows.isEmpty())
                break;
            const qsizetype count = shown.firstRows.at(before) - shown.firstRows.at(goneFrom);
            m_rowsBuilt += rows.size();
            shift += rows.size() - count;
            replaceRows(first, count, std::move(rows));
        }
        section.firstRows.append(int(shown.firstRows.last() + shift));
        sectionRow = section.firstRows.last();
    }
    Q_ASSERT(sections.isEmpty() || sections.last().firstRows.last() == m_rows.size());
    return true;
}

void TaskListModel::replaceRows(qsizetype first, qsizetype count, QList<TaskListRow> rows)
{
    const qsizetype alike = std::min(count, rows.size());
    m_rowsVisited += std::max(count, rows.size());
    for (qsizetype q = 0; q < alike;) {
        if (m_rows.at(first + q) == rows.at(q)) {
            // Still the new publication's task, so that the last one can go.
            m_rows[first + q] = std::move(rows[q]);
            ++q;
            continue;
        }
        qsizetype last = q;
        while (last < alike && !(m_rows.at(first + last) == rows.at(last))) {
            m_rows[first + last] = std::move(rows[last]);
            ++last;
        }
        Q_EMIT dataChanged(index(int(first + q)), index(int(first + last - 1)));
        q = last;
    }
    if (count > alike) {
        beginRemoveRows({}, int(first + alike), int(first + count - 1));
        m_rows.remove(first + alike, count - alike);
        endRemoveRows();
    } else if (rows.size() > alike) {
        beginInsertRows({}, int(first + alike), int(first + rows.size() - 1));
        m_rows.insert(first + alike, rows.size() - alike, TaskListRow());
        for (qsizetype k = alike; k < rows.size(); ++k)
            m_rows[first + k] = std::move(rows[k]);
        endInsertRows();
    }
}

QList<TaskListModel::Section> TaskListModel::sectionsFor(const TaskList &list,
    const QList<SharedTask> &tasks, const QList<SharedTask> &overdue,
    const QList<SharedTask> &dueToday)
{
    QList<Section> sections;
    const auto add = [&sections](std::optional<TaskListRow> header, const QList<SharedTask> &of) {
        Section section;
        section.header = std::move(header);
        section.tasks = of;
        sections.append(std::move(section));
    };
    if (tasks.isEmpty())
        return sections;
    if (list.kind() != TaskList::today) {
        add(std::nullopt, tasks);
        return sections;
    }
    if (!overdue.isEmpty()) {
        add(TaskListRow::header(
                u"Overdue"_s, u"exclamationmark.circle.fill"_s, TaskListRow::Tint::red),
            overdue);
    }
    if (!dueToday.isEmpty())
        add(TaskListRow::header(u"Today"_s, u"sun.max.fill"_s, TaskListRow::Tint::orange),
            dueToday);
    return sections;
}

bool TaskListModel::sameSection(const Section &a, const Section &b)
{
    return a.header.has_value() == b.header.has_value() && (!a.header || *a.header == *b.header);
}

void TaskListModel::forgetTasks()
{
    m_listId.reset();
    m_sections.clear();
    m_wholeShown.clear();
    m_setAside.reset();
}

void TaskListModel::reset(QList<TaskListRow> rows)
{
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void TaskListModel::apply(const QList<int> &keptOld, QList<TaskListRow> built)
{
    const qsizetype before = m_rows.size();
    const qsizetype after = keptOld.size();
    // Each new row: the old row it shows again (kept or found by its key), and its built row.
    QList<int> oldOf = keptOld;
    QList<int> builtOf(after, -1);
    std::vector<bool> used(size_t(before), false);
    for (qsizetype q = 0, b = 0; q < after; ++q) {
        if (keptOld.at(q) >= 0)
            used[size_t(keptOld.at(q))] = true;
        else
            builtOf[q] = int(b++);
    }
    // The very same task of the same publication first: a filter or a re-sort of the tasks
    // shown keeps them all, and sorting pointers costs far less than hashing rows' notes and
    // texts. Each task's old rows in order, taken in order (a task may be in two sections).
    if (!built.isEmpty() && before > 0) {
        std::vector<std::pair<const TaskItem *, int>> shown;
        shown.reserve(size_t(before));
        for (qsizetype o = 0; o < before; ++o)
            if (!used[size_t(o)] && m_rows.at(o).kind == TaskListRow::Kind::task)
                shown.emplace_back(&*m_rows.at(o).task, int(o));
        std::sort(shown.begin(), shown.end());
        for (qsizetype q = 0; q < after && !shown.empty(); ++q) {
            if (oldOf.at(q) >= 0 || built.at(builtOf.at(q)).kind != TaskListRow::Kind::task)
                continue;
            const TaskItem *task = &*built.at(builtOf.at(q)).task;
            for (auto it = std::lower_bound(shown.begin(), shown.end(), std::pair(task, -1));
                 it != shown.end() && it->first == task; ++it) {
                if (it->second >= 0) {
                    used[size_t(it->second)] = true;
                    oldOf[q] = std::exchange(it->second, -1);
                    break;
                }
            }
        }
    }
    // Only the kinds of rows still unmatched are worth looking up by their keys.
    const auto unmatched = [&](TaskListRow::Kind kind) {
        for (qsizetype q = 0; q < after; ++q)
            if (oldOf.at(q) < 0 && built.at(builtOf.at(q)).kind == kind)
                return true;
        return false;
    };
    const bool tasksLeft = unmatched(TaskListRow::Kind::task);
    const bool headersLeft = unmatched(TaskListRow::Kind::header);
    // Rows left unmatched are removed or inserted, each run of them between rows shown again
    // told as one. A pair the keys match takes at most one run off each side: when the runs
    // left exceed what an update is told in even so, it is a reset whatever the keys match,
    // and they are not looked up. A filter thinning or filling a long list is such a reset.
    int runsBefore = 0;
    for (qsizetype o = 0; o < before; ++o)
        runsBefore += !used[size_t(o)] && (o == 0 || used[size_t(o - 1)]);
    qsizetype oldUnmatched = 0;
    for (qsizetype o = 0; o < before; ++o)
        oldUnmatched += !used[size_t(o)];
    int runsAfter = 0;
    qsizetype newUnmatched = 0;
    for (qsizetype q = 0; q < after; ++q) {
        runsAfter += oldOf.at(q) < 0 && (q == 0 || oldOf.at(q - 1) >= 0);
        newUnmatched += oldOf.at(q) < 0;
    }
    const bool resetAnyway
        = runsBefore + runsAfter - 2 * std::min(oldUnmatched, newUnmatched) > runLimit;
    if ((tasksLeft || headersLeft) && before > 0 && !resetAnyway) {
        RowKey::NoteHashes notes;
        const auto oldKey = [&](qsizetype o, Match match) -> std::optional<RowKey> {
            if (used[size_t(o)])
                return std::nullopt;
            const bool header = m_rows.at(o).kind == TaskListRow::Kind::header;
            if (header ? !headersLeft : !tasksLeft)
                return std::nullopt;
            return RowKey::of(m_rows.at(o), match, notes);
        };
        const auto newKey = [&](qsizetype q, Match match) -> std::optional<RowKey> {
            if (oldOf.at(q) >= 0)
                return std::nullopt;
            return RowKey::of(built.at(builtOf.at(q)), match, notes);
        };
        for (const Match match : { Match::exact, Match::text, Match::place }) {
            qsizetype oldLeft = 0;
            for (qsizetype o = 0; o < before; ++o)
                oldLeft += !used[size_t(o)];
            qsizetype newLeft = 0;
            for (qsizetype q = 0; q < after; ++q)
                newLeft += oldOf.at(q) < 0;
            if (oldLeft == 0 || newLeft == 0)
                break;
            // Each new row takes the first old row of its key not shown again yet (a task may
            // be in two sections): the pairs are the same whichever side is looked up, so the
            // smaller side is hashed. A filter letting a few tasks through a long list looks
            // up those few.
            if (newLeft < oldLeft) {
                QMultiHash<RowKey, int> open;
                for (qsizetype q = after - 1; q >= 0; --q) {
                    if (std::optional<RowKey> key = newKey(q, match))
                        open.insert(std::move(*key), int(q));
                }
                for (qsizetype o = 0; o < before && !open.isEmpty(); ++o) {
                    const std::optional<RowKey> key = oldKey(o, match);
                    if (!key)
                        continue;
                    for (auto it = open.find(*key); it != open.end() && it.key() == *key; ++it) {
                        if (oldOf.at(*it) < 0) {
                            used[size_t(o)] = true;
                            oldOf[*it] = int(o);
                            break;
                        }
                    }
                }
                continue;
            }
            QMultiHash<RowKey, int> free;
            for (qsizetype o = before - 1; o >= 0; --o) {
                if (std::optional<RowKey> key = oldKey(o, match))
                    free.insert(std::move(*key), int(o));
            }
            for (qsizetype q = 0; q < after; ++q) {
                const std::optional<RowKey> key = newKey(q, match);
                if (!key)
                    continue;
                for (auto it = free.find(*key); it != free.end() && it.key() == *key; ++it) {
                    if (!used[size_t(*it)]) {
                        used[size_t(*it)] = true;
                        oldOf[q] = *it;
                        break;
                    }
                }
            }
        }
    }

    // Rows that keep their order stay in place: every kept row, and between two of them the
    // most rows found again that fit there in order. The others move.
    std::vector<bool> stays(size_t(after), false);
    int moving = 0;
    for (qsizetype q = 0; q < after;) {
        if (keptOld.at(q) >= 0) {
            stays[size_t(q)] = true;
            ++q;
            continue;
        }
        const qsizetype gapEnd = std::find_if(keptOld.cbegin() + q, keptOld.cend(), [](int o) {
            return o >= 0;
        }) - keptOld.cbegin();
        const int low = q > 0 ? keptOld.at(q - 1) : -1;
        const int high = gapEnd < after ? keptOld.at(gapEnd) : int(before);
        QList<int> values;
        QList<qsizetype> places;
        for (qsizetype k = q; k < gapEnd; ++k) {
            const int o = oldOf.at(k);
            if (o > low && o < high) {
                values.append(o);
                places.append(k);
            } else if (o >= 0) {
                ++moving;
            }
        }
        const QList<qsizetype> run = longestIncreasing(values);
        moving += int(values.size() - run.size());
        for (const qsizetype k : run)
            stays[size_t(places.at(k))] = true;
        q = gapEnd;
    }

    int runs = 0;
    for (qsizetype o = 0; o < before; ++o)
        runs += !used[size_t(o)] && (o == 0 || used[size_t(o - 1)]);
    for (qsizetype q = 0; q < after; ++q)
        runs += oldOf.at(q) < 0 && (q == 0 || oldOf.at(q - 1) >= 0);
    if (before == 0 || after == 0 || moving > moveLimit || runs > runLimit) {
        // The old rows are still shown until the reset begins; from then on the kept ones
        // move into place rather than being copied.
        beginResetModel();
        // Laid out in `built` itself, from the back: each built row moves to its place or
        // stays, never onto one still to move, and the kept rows fill the gaps.
        built.resize(after);
        for (qsizetype q = after - 1; q >= 0; --q) {
            if (keptOld.at(q) >= 0)
                built[q] = std::move(m_rows[keptOld.at(q)]);
            else if (builtOf.at(q) != q)
                built[q] = std::move(built[builtOf.at(q)]);
        }
        m_rows = std::move(built);
        endResetModel();
        return;
    }

    // The old row each row shows now; -1 for inserted ones.
    QList<int> current(before);
    std::iota(current.begin(), current.end(), 0);
    for (qsizetype o = before - 1; o >= 0;) {
        if (used[size_t(o)]) {
            --o;
            continue;
        }
        qsizetype first = o;
        while (first > 0 && !used[size_t(first - 1)])
            --first;
        beginRemoveRows({}, int(first), int(o));
        m_rows.remove(first, o - first + 1);
        current.remove(first, o - first + 1);
        endRemoveRows();
        o = first - 1;
    }

    // Each new row in turn goes after the last one placed.
    qsizetype placed = -1;
    for (qsizetype q = 0; q < after;) {
        const int o = oldOf.at(q);
        if (o < 0) {
            qsizetype count = 1;
            while (q + count < after && oldOf.at(q + count) < 0)
                ++count;
            beginInsertRows({}, int(placed + 1), int(placed + count));
            m_rows.insert(placed + 1, count, TaskListRow());
            current.insert(placed + 1, count, -1);
            for (qsizetype k = 0; k < count; ++k)
                m_rows[placed + 1 + k] = built.at(builtOf.at(q + k));
            endInsertRows();
            placed += count;
            q += count;
            continue;
        }
        if (stays[size_t(q)]) {
            placed = std::find(current.cbegin() + placed + 1, current.cend(), o) - current.cbegin();
            Q_ASSERT(placed < current.size());
            ++q;
            continue;
        }
        const qsizetype from = current.indexOf(o);
        qsizetype count = 1;
        while (q + count < after && !stays[size_t(q + count)] && oldOf.at(q + count) >= 0
            && from + count < current.size() && current.at(from + count) == oldOf.at(q + count))
            ++count;
        if (from != placed + 1) {
            beginMoveRows({}, int(from), int(from + count - 1), {}, int(placed + 1));
            const qsizetype to = from < placed ? placed + 1 - count : placed + 1;
            const auto rotate = [from, to, count](auto &list) {
                if (from < to)
                    std::rotate(list.begin() + from, list.begin() + from + count,
                        list.begin() + to + count);
                else
                    std::rotate(
                        list.begin() + to, list.begin() + from, list.begin() + from + count);
            };
            rotate(m_rows);
            rotate(current);
            endMoveRows();
            placed = to + count - 1;
        } else {
            placed += count;
        }
        q += count;
    }
    Q_ASSERT(m_rows.size() == after);

    // Rows shown again take their new content; only those that differ are told. A task read
    // again alike (a note re-read, a warm start's scan) keeps its row untold.
    for (qsizetype q = 0; q < after;) {
        if (builtOf.at(q) < 0 || oldOf.at(q) < 0) {
            ++q;
            continue;
        }
        if (m_rows.at(q) == built.at(builtOf.at(q))) {
            m_rows[q] = built.at(builtOf.at(q));
            ++q;
            continue;
        }
        qsizetype last = q;
        do {
            m_rows[last] = built.at(builtOf.at(last));
            ++last;
        } while (last < after && builtOf.at(last) >= 0 && oldOf.at(last) >= 0
            && !(m_rows.at(last) == built.at(builtOf.at(last))));
        Q_EMIT dataChanged(index(int(q)), index(int(last - 1)));
        q = last;
    }
}

int TaskListModel::rowOf(const TaskRef &ref) const
{
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const TaskListRow &r = m_rows.at(i);
        if (r.kind == TaskListRow::Kind::task && r.task->lineIndex == ref.lineIndex
            && r.task->sourceFile == ref.fileURL)
            return int(i);
    }
    return -1;
}

int TaskListModel::matchingRow(const TaskItem &task) const
{
    const int byPlace = rowOf({ task.sourceFile, task.lineIndex });
    if (byPlace >= 0)
        return byPlace;
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const TaskListRow &r = m_rows.at(i);
        if (r.kind == TaskListRow::Kind::task && r.task->text == task.text)
            return int(i);
    }
    return -1;
}

QList<TaskListRow> TaskListModel::rowsFor(const TaskList &list, const QList<SharedTask> &tasks,
    const QList<SharedTask> &overdue, const QList<SharedTask> &dueToday)
{
    QList<TaskListRow> rows;
    if (tasks.isEmpty())
        return rows;
    switch (list.kind()) {
    case TaskList::today:
    case TaskList::inbox:
    case TaskList::completed: {
        for (const Section &section : sectionsFor(list, tasks, overdue, dueToday)) {
            if (section.header)
                rows.append(*section.header);
            appendLabelled(rows, section.tasks);
        }
        break;
    }
    case TaskList::file:
        rows.reserve(flattenedSize(tasks) + tasks.size());
        for (const auto &[heading, grouped] : groupedByHeading(tasks)) {
            if (heading)
                rows.append(TaskListRow::header(*heading));
            for (const SharedTask &task : inDisplayOrder(grouped))
                appendWithSubtasks(rows, task, 0, false);
        }
        break;
    }
    return rows;
}

QList<TaskListRow> TaskListModel::rowsFor(const TaskList &list, const QList<TaskItem> &tasks,
    const QList<TaskItem> &overdue, const QList<TaskItem> &dueToday)
{
    return rowsFor(list, sharedTasks(tasks), sharedTasks(overdue), sharedTasks(dueToday));
}

QList<TaskListModel::HeadingGroup> TaskListModel::groups(const QList<TaskItem> &tasks)
{
    QList<HeadingGroup> result;
    for (auto &[heading, grouped] : groupedByHeading(tasks))
        result.append({ heading, grouped });
    return result;
}

QList<TaskItem> TaskListModel::sortedForDisplay(const QList<TaskItem> &tasks)
{
    return inDisplayOrder(tasks);
}

TaskListModel::Counts TaskListModel::counts(const QList<TaskItem> &tasks)
{
    Counts counts;
    for (const TaskItem &task : tasks)
        count(task, counts);
    return counts;
}

TaskListModel::Counts TaskListModel::counts(const QList<SharedTask> &tasks)
{
    Counts counts;
    for (const SharedTask &task : tasks)
        count(*task, counts);
    return counts;
}

} // namespace Quorrel
