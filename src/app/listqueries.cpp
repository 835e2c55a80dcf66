/*
 * Turns a snapshot of tasks keyed by note into the smart lists, and narrows, counts and orders
 * what they hold. The smart list queries walk the root tasks of every note; Today and Completed
 * first gather pairs of sort key and task pointer and copy tasks only once these are sorted.
 * Filtering folds the search and the tag once in filterTasks, then filterTree descends the
 * subtasks with the folded forms. Notes are matched through noteKey, so the snapshot's own keys
 * must already be in that form.
 */
#include "app/listqueries.h"

#include <algorithm>
#include <limits>
#include <vector>

#include <QDir>

#include "app/foldertreebuilder.h"
#include "app/namecollator.h"
#include "app/searchtexts.h"
#include "app/todayrange.h"
#include "model/text.h"

namespace Quorrel::ListQueries {

namespace {

// The date must be set: callers check it first, since an empty optional is dereferenced here
// unchecked.
qint64 msecs(const std::optional<QDateTime> &date)
{
    return date->toMSecsSinceEpoch();
}

// The tasks in `keyed` order (stable), each copied once.
QList<TaskItem> sortedCopies(
    std::vector<std::pair<qint64, const TaskItem *>> &keyed, bool newestFirst)
{
    // Tasks with equal keys stay in the order they were gathered, by note and then by place in it.
    // Both comparisons are strict, as the sort requires; `>=` would break it.
    std::stable_sort(keyed.begin(), keyed.end(), [newestFirst](const auto &a, const auto &b) {
        return newestFirst ? a.first > b.first : a.first < b.first;
    });
    QList<TaskItem> result;
    result.reserve(qsizetype(keyed.size()));
    for (const auto &[key, task] : keyed)
        result.append(*task);
    return result;
}

std::optional<QUrl> keyOf(const std::optional<QUrl> &url)
{
    return url ? std::optional(noteKey(*url)) : std::nullopt;
}

} // namespace

bool dueTodayIn(
    const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const TodayRange &today)
{
    // The tests run left to right, so the paths are cleaned only for a task with neither a due nor
    // a scheduled date.
    return today.isDueToday(task,
        todayDailyNote && !task.due && !task.scheduled
            && noteKey(task.sourceFile) == noteKey(*todayDailyNote));
}

QString searchable(const QString &text)
{
    return Text::lowerDefault(Text::nfc(text));
}

bool matchesFilter(const TaskItem &task, const QString &query, const std::optional<QString> &tag)
{
    bool matchesSearch = query.isEmpty() || searchable(task.text).contains(query);
    bool matchesTag = !tag;
    for (const QString &taskTag : task.tags) {
        // The search takes part of a tag, the tag filter only the whole: "wor" as a search finds
        // the tag "work", as a tag filter it does not. Both conditions must be met by this one
        // task, not shared between it and a subtask.
        const QString lower = searchable(taskTag);
        matchesSearch = matchesSearch || lower.contains(query);
        matchesTag = matchesTag || lower == *tag;
    }
    return matchesSearch && matchesTag;
}

QList<TaskItem> filterTree(const QList<TaskItem> &tasks, const QString &query,
    const std::optional<QString> &tag, const SearchTexts *texts)
{
    QList<TaskItem> kept;
    for (const TaskItem &task : tasks) {
        // Subtasks go first because a surviving one keeps its parent, even when the parent itself
        // does not match. A matching parent still loses the subtasks that do not match.
        QList<TaskItem> subtasks = filterTree(task.subtasks, query, tag, texts);
        if (!subtasks.isEmpty()
            || (texts ? texts->matches(task, query, tag) : matchesFilter(task, query, tag))) {
            TaskItem copy = task;
            copy.subtasks = std::move(subtasks);
            kept.append(std::move(copy));
        }
    }
    return kept;
}

void countTags(
    const TaskItem &task, QHash<QString, int> &index, QList<std::pair<QString, int>> &counts)
{
    for (const QString &tag : task.tags) {
        const auto it = index.constFind(tag);
        if (it == index.cend()) {
            // Inserted before the append, while the size is still the place the new tag will take:
            // with two tags counted, the third gets 2.
            index.insert(tag, int(counts.size()));
            counts.append({ tag, 1 });
        } else {
            ++counts[*it].second;
        }
    }
    for (const TaskItem &subtask : task.subtasks)
        countTags(subtask, index, counts);
}

bool compareListsByName(const TaskList &a, const TaskList &b)
{
    return compareNames(a.displayName(), b.displayName());
}

bool compareNames(const QString &a, const QString &b)
{
    return NameCollator::forThread().less(a, b);
}

QList<TaskItem> todayTasks(const TasksByFile &tasksByFile,
    const std::optional<QUrl> &todayDailyNote, const DateContext &date)
{
    const TodayRange today(date);
    const std::optional<QUrl> daily = keyOf(todayDailyNote);
    // Keys computed once per task, not once per comparison.
    std::vector<std::pair<qint64, const TaskItem *>> keyed;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        const bool isDaily = daily && *daily == it.key();
        for (const TaskItem &task : it.value()) {
            if (task.status.isFinished())
                continue;
            // The pointer refers into `tasksByFile`, which must stay unchanged until the sorted
            // copies are made.
            if (today.holds(task, isDaily))
                keyed.emplace_back(TodayRange::sortKey(task), &task);
        }
    }
    return sortedCopies(keyed, false);
}

QList<TaskItem> inboxTasks(
    const TasksByFile &tasksByFile, const std::optional<QUrl> &todayDailyNote)
{
    const std::optional<QUrl> daily = keyOf(todayDailyNote);
    QList<TaskItem> result;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        if (daily && *daily == it.key())
            continue;
        for (const TaskItem &task : it.value()) {
            if (!task.status.isFinished() && !task.due && !task.scheduled && !task.start)
                result.append(task);
        }
    }
    return result;
}

QList<TaskItem> completedTasks(const TasksByFile &tasksByFile)
{
    std::vector<std::pair<qint64, const TaskItem *>> keyed;
    for (const QList<TaskItem> &tasks : tasksByFile) {
        for (const TaskItem &task : tasks) {
            // A finished task without a done date gets the smallest key, so newest first puts it
            // last.
            if (task.status.isFinished())
                keyed.emplace_back(
                    task.done ? msecs(task.done) : std::numeric_limits<qint64>::min(), &task);
        }
    }
    return sortedCopies(keyed, true);
}

QList<TaskItem> filterTasks(
    const QList<TaskItem> &tasks, const QString &query, const std::optional<QString> &tag)
{
    // A search of blanks alone trims to empty and counts as no search.
    const QString normalized = searchable(Text::trimmed(query));
    if (normalized.isEmpty() && !tag)
        return tasks;
    return filterTree(
        tasks, normalized, tag ? std::optional(searchable(*tag)) : std::optional<QString>());
}

QList<TaskItem> overdueTasks(const QList<TaskItem> &tasks, const DateContext &date)
{
    const TodayRange today(date);
    QList<TaskItem> result;
    for (const TaskItem &task : tasks) {
        // The scheduled date counts only without a due date: a task scheduled yesterday but due
        // tomorrow is not overdue.
        if (today.isBefore(task.due ? task.due : task.scheduled))
            result.append(task);
    }
    return result;
}

bool dueTodayFilter(
    const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const DateContext &date)
{
    return dueTodayIn(task, todayDailyNote, TodayRange(date));
}

QUrl noteKey(const QUrl &url)
{
    if (!url.isLocalFile())
        return url;
    const QString path = url.toLocalFile();
    const QString clean = QDir::cleanPath(path);
    // For example, /v/a/../b.md becomes /v/b.md, while an already clean path gives back the URL it
    // came with.
    return clean == path ? url : QUrl::fromLocalFile(clean);
}

FolderNode folderTree(const QList<TaskList> &lists, const std::optional<QUrl> &vaultPath,
    FolderTreeBuilder::ListOrder order)
{
    if (!vaultPath)
        return {};
    FolderTreeBuilder builder(*vaultPath, order);
    for (const TaskList &list : lists)
        builder.add(list);
    return builder.build();
}

} // namespace Quorrel::ListQueries
