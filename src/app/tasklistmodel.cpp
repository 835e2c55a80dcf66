#include "app/tasklistmodel.h"

#include <algorithm>
#include <span>
#include <utility>
#include <vector>

#include "app/rowdiff.h"
#include "app/tasklistlayout.h"
#include "platform/threads/chunkedwork.h"

namespace Quorrel {

namespace {

// A list of more tasks than this is set aside whole by any filter.
constexpr qsizetype longList = 4096;
// Tasks per chunk of a section whose rows are built in chunks: few enough that a chunk's rows
// come from the heap's free room, not from pages mapped afresh for each refresh.
constexpr qsizetype rowChunk = 1024;

// Rows moved by `shift`: a long list's kept tasks are one pass over numbers, not an append
// each. `from` and `to` may be the same.
void copyShifted(const int *from, qsizetype count, qsizetype shift, int *to)
{
    std::transform(from, from + count, to, [shift](int row) { return int(row + shift); });
}

} // namespace

TaskListModel::TaskListModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int TaskListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return int(m_filtered ? m_filtered->size() : m_rows.size());
}

QModelIndex TaskListModel::index(int row, int column, const QModelIndex &parent) const
{
    if (parent.isValid() || column != 0 || row < 0 || row >= rowCount())
        return {};
    return createIndex(row, 0);
}

QList<TaskListRow> TaskListModel::rows() const
{
    return m_filtered ? m_filtered->rows(m_setAside->rows) : m_rows;
}

QVariant TaskListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TaskListRow &r = row(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return r.kind == TaskListRow::Kind::header ? r.title() : r.task->text;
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
        return r.symbol();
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
    if (row(index.row()).kind == TaskListRow::Kind::header)
        return Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    return Qt::ItemIsEnabled | Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled
        | Qt::ItemNeverHasChildren;
}

void TaskListModel::setRows(QList<TaskListRow> rows)
{
    if (rows.isEmpty()) {
        // No rows (an empty list, a filter keeping none): those of a smart list shown are kept
        // for when it comes back.
        reset({});
        return;
    }
    ownRows();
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
    RowDiff(*this).apply(keptOld, rows.mid(head, after - tail - head));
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
    const QList<SharedTask> &whole, const std::optional<QList<ListChange>> &change,
    const QList<qsizetype> &kept)
{
    const bool sameList = m_listId == list.id();
    // Every path below but the change's compares or replaces each row shown, and builds or
    // keeps a row for each task of the list.
    m_rowsVisited = std::max<qsizetype>(rowCount(), tasks.size());
    if (list.kind() == TaskList::file) {
        QList<TaskListRow> rows = TaskListLayout::rowsFor(list, tasks, overdue, dueToday);
        m_rowsBuilt = rows.size();
        if (sameList)
            setRows(std::move(rows));
        else
            reset(std::move(rows));
        m_listId = list.id();
        return;
    }

    const bool filtered = !whole.isEmpty() && !tasks.isSharedWith(whole);
    if (!sameList && !filtered && m_away && m_away->listId == list.id()
        && sameTasks(m_away->kept.sections, sectionsFor(list, tasks, overdue, dueToday))) {
        // Back to the list switched away from, with no publication since: its rows as they
        // were, none built.
        beginResetModel();
        SetAside back = std::move(std::exchange(m_away, std::nullopt)->kept);
        putShownAway();
        m_rows = std::move(back.rows);
        m_sections = std::move(back.sections);
        endResetModel();
        m_listId = list.id();
        m_wholeShown = tasks;
        m_rowsBuilt = 0;
        return;
    }
    // Rows set aside are of the list shown whole before the filter: once it is no longer the
    // very same list (another publication), they only hold on to old tasks. The rows shown by
    // their places among them then become rows of their own.
    if (m_filtered && !(sameList && m_setAside->whole.isSharedWith(filtered ? whole : tasks)))
        ownRows();
    std::optional<SetAside> setAside = std::exchange(m_setAside, std::nullopt);
    if (setAside && !(sameList && setAside->whole.isSharedWith(filtered ? whole : tasks)))
        setAside.reset();
    if (setAside && !filtered) {
        // The filter let go: the rows of the list as they were before it.
        beginResetModel();
        std::swap(m_rows, setAside->rows);
        m_filtered.reset();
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
    // Any filter of a long list, narrowing or widening the last one: the whole list's rows are
    // set aside as they are, for when the filter is let go, and the rows of the tasks it keeps
    // are told by their places among them, none copied. Told row by row, a long list's filter
    // ends in a reset all the same, after looking up every task shown.
    if (filtered && sameList && (setAside || m_wholeShown.isSharedWith(whole))
        && taskCount(setAside ? setAside->sections : m_sections) > longList) {
        showFiltered(std::move(sections), std::move(setAside), tasks, whole, kept);
        return;
    }
    // A filter leaving out most of the list shown whole: its rows are set aside in the same
    // way, and only the rows the filter keeps built.
    if (filtered && sameList && m_wholeShown.isSharedWith(whole)
        && taskCount(sections) * 2 < taskCount(m_sections)) {
        QList<TaskListRow> rows = rowsOf({ sections.data(), size_t(sections.size()) }, 0);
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
            for (Section &shown : m_sections) {
                if (!sameSection(shown, section))
                    continue;
                const QSet<const TaskItem *> &known = knownOf(shown);
                for (const SharedTask &task : section.tasks)
                    shared += known.contains(&*task);
            }
        }
    }
    if (!sameList || m_sections.isEmpty() || sections.isEmpty()
        || (shared * 2 < count && shared * 2 < shownCount)) {
        if (!sameList) {
            beginResetModel();
            putShownAway();
            // The rows of a list shown before go before the new ones are built.
            m_rows = {};
        }
        QList<TaskListRow> rows = rowsOf({ sections.data(), size_t(sections.size()) }, 0);
        m_rowsBuilt = rows.size();
        if (sameList) {
            setRows(std::move(rows));
        } else {
            m_rows = std::move(rows);
            endResetModel();
        }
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
        QSet<const TaskItem *> known = old ? std::move(knownOf(*old)) : QSet<const TaskItem *>();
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
            TaskListLayout::appendWithSubtasks(built, task, 0, true);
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
    RowDiff(*this).apply(keptOld, std::move(built));
    m_sections = std::move(sections);
    keep(std::move(setAside));
}

void TaskListModel::showFiltered(QList<Section> sections, std::optional<SetAside> aside,
    const QList<SharedTask> &tasks, const QList<SharedTask> &unfiltered,
    const QList<qsizetype> &kept)
{
    const QList<Section> &wholeSections = aside ? aside->sections : m_sections;
    FilteredRows rows;
    qsizetype nextWhole = 0;
    for (Section &section : sections) {
        const Section *whole = nullptr;
        for (qsizetype k = nextWhole; k < wholeSections.size() && !whole; ++k) {
            if (sameSection(wholeSections.at(k), section)) {
                whole = &wholeSections.at(k);
                nextWhole = k + 1;
            }
        }
        if (section.header) {
            section.headerRow = int(rows.size());
            rows.appendHeader(*section.header, whole ? whole->headerRow : -1);
        }
        // What each task was made from: itself, or for a filtered copy the task of the whole
        // list it copies. A section of Today is a part of the tasks, in their order.
        QList<const TaskItem *> origins;
        origins.reserve(section.tasks.size());
        const bool told = kept.size() == tasks.size();
        qsizetype at = 0;
        for (const SharedTask &task : std::as_const(section.tasks)) {
            while (told && at < tasks.size() && !tasks.at(at).isSameAs(task))
                ++at;
            origins.append(told && at < tasks.size() ? &*unfiltered.at(kept.at(at)) : &*task);
        }
        rows.appendTasks(section.tasks, origins, whole ? whole->tasks : QList<SharedTask>(),
            whole ? whole->firstRows : QList<int>(), section.firstRows);
        section.firstRows.append(int(rows.size()));
    }
    const bool setAsideNow = !aside;
    m_setAside = std::move(aside);
    showByPlace(std::move(rows), std::move(sections), setAsideNow);
}

void TaskListModel::showByPlace(FilteredRows rows, QList<Section> sections, bool setAsideNow)
{
    m_rowsBuilt = rows.ownCount();
    beginResetModel();
    if (setAsideNow) {
        m_setAside = SetAside { std::exchange(m_wholeShown, {}), std::exchange(m_rows, {}),
            std::exchange(m_sections, {}) };
    }
    m_rows.clear();
    m_filtered = std::move(rows);
    m_sections = std::move(sections);
    m_wholeShown.clear();
    endResetModel();
}

bool TaskListModel::showKept(const TaskList &list, const QList<SharedTask> &whole,
    const KeptPlaces &kept, const QList<quint8> &keptSections)
{
    const SetAside *aside
        = m_setAside && m_setAside->whole.isSharedWith(whole) ? &*m_setAside : nullptr;
    if (m_listId != list.id() || list.kind() == TaskList::file
        || (!aside && (whole.isEmpty() || !m_wholeShown.isSharedWith(whole))))
        return false;
    const QList<Section> &wholeSections = aside ? aside->sections : m_sections;
    if (taskCount(wholeSections) <= longList)
        return false;
    const bool today = list.kind() == TaskList::today;
    FilteredRows rows;
    QList<Section> sections;
    for (const Section &of : wholeSections) {
        // Today's sections by their headers; another list's one section holds every task kept.
        quint8 bit = 0;
        if (today) {
            if (of.header && *of.header == TaskListLayout::overdueHeader())
                bit = 1;
            else if (of.header && *of.header == TaskListLayout::dueTodayHeader())
                bit = 2;
            else
                return false;
        }
        const bool any = bit == 0 ? !kept.places.isEmpty()
                                  : std::any_of(keptSections.cbegin(), keptSections.cend(),
                                      [bit](quint8 in) { return (in & bit) != 0; });
        if (!any)
            continue;
        Section section;
        section.header = of.header;
        if (section.header) {
            section.headerRow = int(rows.size());
            rows.appendHeader(*section.header, of.headerRow);
        }
        if (!rows.appendPlaces(
                whole, kept, keptSections, bit, of.tasks, of.firstRows, section.firstRows))
            return false;
        section.firstRows.append(int(rows.size()));
        sections.append(std::move(section));
    }
    m_rowsVisited = std::max<qsizetype>(rowCount(), kept.places.size());
    // The sections' tasks are told by place only: once the rows shown become rows of their
    // own, they are compared as a list not known before (see ownRows).
    showByPlace(std::move(rows), std::move(sections), !aside);
    return true;
}

void TaskListModel::ownRows()
{
    if (!m_filtered)
        return;
    m_rows = m_filtered->rows(m_setAside->rows);
    m_filtered.reset();
    m_sections.clear();
}

qsizetype TaskListModel::taskCount(const QList<Section> &sections)
{
    qsizetype count = 0;
    for (const Section &section : sections)
        count += section.tasks.size();
    return count;
}

QList<TaskListRow> TaskListModel::rowsOf(std::span<Section> sections, qsizetype first) const
{
    std::vector<QList<TaskListRow>> parts;
    qsizetype next = first;
    bool chunked = false;
    for (Section &section : sections)
        chunked = appendSection(parts, section, next) || chunked;
    // The rows are moved into one list, costing no count on their tasks' lists again, by the
    // threads that built them: one thread writing and faulting in megabytes of a long list's
    // fresh rows took as long as building them. With room to spare: the first row a publication
    // added to a list joined to its size moved the whole list (22-31 ms at 137,000 rows).
    qsizetype count = 0;
    for (const QList<TaskListRow> &part : parts)
        count += part.size();
    return ChunkedWork::joined(
        chunked ? m_helpers : nullptr, std::move(parts), count / spareRowsShare + 16);
}

bool TaskListModel::appendSection(
    std::vector<QList<TaskListRow>> &parts, Section &section, qsizetype &next) const
{
    if (section.header) {
        section.headerRow = int(next++);
        parts.push_back({ *section.header });
    }
    section.firstRows.reserve(section.tasks.size() + 1);
    // The rows of tasks [from, to), and where each task's first row is among them.
    struct Chunk {
        QList<TaskListRow> rows;
        QList<int> firstRows;
    };
    const QList<SharedTask> &tasks = section.tasks;
    const auto build = [&tasks](qsizetype from, qsizetype to) {
        // A long list's tasks lie all over the heap: each is fetched a few tasks ahead.
        constexpr qsizetype ahead = 8;
        Chunk chunk;
        chunk.rows.reserve(to - from);
        chunk.firstRows.reserve(to - from);
        for (qsizetype i = from; i < to; ++i) {
            if (i + ahead < to)
                tasks.at(i + ahead).prefetch();
            chunk.firstRows.append(int(chunk.rows.size()));
            TaskListLayout::appendWithSubtasks(chunk.rows, tasks.at(i), 0, true);
        }
        return chunk;
    };
    std::vector<Chunk> chunks = ChunkedWork::map<Chunk>(m_helpers, tasks.size(), rowChunk, build);
    for (Chunk &chunk : chunks) {
        for (const int row : std::as_const(chunk.firstRows))
            section.firstRows.append(int(next + row));
        next += chunk.rows.size();
        parts.push_back(std::move(chunk.rows));
    }
    section.firstRows.append(int(next));
    return chunks.size() > 1;
}

QSet<const TaskItem *> &TaskListModel::knownOf(Section &section)
{
    if (!section.known) {
        section.known.emplace();
        section.known->reserve(section.tasks.size());
        for (const SharedTask &task : std::as_const(section.tasks))
            section.known->insert(&*task);
    }
    return *section.known;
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
            QList<TaskListRow> rows = rowsOf({ step.section, 1 }, sectionRow);
            m_rowsBuilt += rows.size();
            shift += rows.size();
            const qsizetype at = std::exchange(sectionRow, sectionRow + rows.size());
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
        if (run.removed.isEmpty() && run.inserted.isEmpty()) {
            // None of its tasks went or came: its rows only moved with the rows before them.
            section.firstRows = std::move(shown.firstRows);
            if (shift != 0) {
                int *rows = section.firstRows.data();
                copyShifted(rows, section.firstRows.size(), shift, rows);
            }
            sectionRow = section.firstRows.last();
            continue;
        }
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
            const qsizetype at = section.firstRows.size();
            section.firstRows.resize(at + kept);
            copyShifted(
                shown.firstRows.constData() + before, kept, shift, section.firstRows.data() + at);
            before += kept;
            after += kept;
            // The tasks that went here and those that came in their place.
            const qsizetype goneFrom = before;
            while (gone < run.removed.size() && run.removed.at(gone) == before) {
                if (section.known)
                    section.known->remove(&*shown.tasks.at(before));
                ++gone;
                ++before;
            }
            const qsizetype first = shown.firstRows.at(goneFrom) + shift;
            QList<TaskListRow> rows;
            while (came < run.inserted.size() && run.inserted.at(came) == after) {
                const SharedTask &task = section.tasks.at(after);
                section.firstRows.append(int(first + rows.size()));
                if (section.known)
                    section.known->insert(&*task);
                TaskListLayout::appendWithSubtasks(rows, task, 0, true);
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
    m_rowsVisited += std::max(count, rows.size());
    RowDiff(*this).replace(first, count, std::move(rows));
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
        add(TaskListLayout::overdueHeader(), overdue);
    }
    if (!dueToday.isEmpty())
        add(TaskListLayout::dueTodayHeader(), dueToday);
    return sections;
}

bool TaskListModel::sameSection(const Section &a, const Section &b)
{
    return a.header.has_value() == b.header.has_value() && (!a.header || *a.header == *b.header);
}

bool TaskListModel::sameTasks(const QList<Section> &a, const QList<Section> &b)
{
    // A smart list other than the one its publication shared is taken out of it anew at each
    // switch: the very same tasks, in another list.
    const auto sameTask = [](const SharedTask &x, const SharedTask &y) { return x.isSameAs(y); };
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(),
        [&sameTask](const Section &x, const Section &y) {
            return sameSection(x, y)
                && (x.tasks.isSharedWith(y.tasks)
                    || std::equal(x.tasks.cbegin(), x.tasks.cend(), y.tasks.cbegin(),
                        y.tasks.cend(), sameTask));
        });
}

void TaskListModel::forgetTasks()
{
    m_listId.reset();
    m_sections.clear();
    m_wholeShown.clear();
    m_filtered.reset();
    m_setAside.reset();
}

void TaskListModel::putShownAway()
{
    if (m_listId && !m_wholeShown.isEmpty()) {
        m_away = ListAway { *m_listId,
            { std::exchange(m_wholeShown, {}), std::exchange(m_rows, {}),
                std::exchange(m_sections, {}) } };
    } else if (m_listId && m_setAside) {
        m_away = ListAway { *m_listId, *std::exchange(m_setAside, std::nullopt) };
    }
    forgetTasks();
}

void TaskListModel::forgetListAway()
{
    m_away.reset();
}

void TaskListModel::reset(QList<TaskListRow> rows)
{
    beginResetModel();
    putShownAway();
    m_rows = std::move(rows);
    endResetModel();
}

int TaskListModel::rowOf(const TaskRef &ref) const
{
    for (int i = 0; i < rowCount(); ++i) {
        const TaskListRow &r = row(i);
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
    for (int i = 0; i < rowCount(); ++i) {
        const TaskListRow &r = row(i);
        if (r.kind == TaskListRow::Kind::task && r.task->text == task.text)
            return int(i);
    }
    return -1;
}

} // namespace Quorrel
