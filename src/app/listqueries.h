#pragma once
// The pure queries over the tasks of a vault: the smart lists, the search and tag filters, the
// list order and the one key form of a note. Free functions, any thread, on any snapshot.

#include <optional>

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include "app/foldernode.h"
#include "app/foldertreebuilder.h"
#include "model/datecontext.h"
#include "model/taskitem.h"
#include "model/tasklist.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class SearchTexts;
class TodayRange;

namespace ListQueries {

// Unfinished root tasks due or scheduled before the end of today, and undated ones of
// today's daily note; by due (else scheduled) date, stable.
QList<TaskItem> todayTasks(const TasksByFile &tasksByFile,
    const std::optional<QUrl> &todayDailyNote, const DateContext &date);
// Unfinished root tasks without due, scheduled or start date, outside today's daily note.
QList<TaskItem> inboxTasks(
    const TasksByFile &tasksByFile, const std::optional<QUrl> &todayDailyNote);
// Finished root tasks, newest done date first, undated last.
QList<TaskItem> completedTasks(const TasksByFile &tasksByFile);
// The search (trimmed of spaces and tabs, lower-cased, in the text or a tag) and the tag
// (exact, any case) through subtasks: a kept task carries only its matching subtasks.
QList<TaskItem> filterTasks(
    const QList<TaskItem> &tasks, const QString &query, const std::optional<QString> &tag);
// Due today, else scheduled today; an undated task only when it is in today's daily note.
bool dueTodayFilter(
    const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const DateContext &date);
// The same with today's bounds worked out once, for a query over many tasks.
bool dueTodayIn(
    const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const TodayRange &today);
// The tasks whose due date (else scheduled date) is before today.
QList<TaskItem> overdueTasks(const QList<TaskItem> &tasks, const DateContext &date);
// The ordering of the lists by display name: locale-aware, case-insensitive.
bool compareListsByName(const TaskList &a, const TaskList &b);
// The same order over plain names (folder names).
bool compareNames(const QString &a, const QString &b);
// The one key form of a note everywhere a note is looked up: the file URL of its cleaned
// absolute path, as the indexer publishes it. Other URLs come back unchanged.
QUrl noteKey(const QUrl &url);
// The tree of `lists`' note lists under the vault folder `vaultPath`; `order` says whether the
// lists come in name order already.
FolderNode folderTree(const QList<TaskList> &lists, const std::optional<QUrl> &vaultPath,
    FolderTreeBuilder::ListOrder order = FolderTreeBuilder::ListOrder::any);

// A text as the search and tag filter compare it: in NFC, so that a note written decomposed
// is found by what the user types, and lower-cased.
QString searchable(const QString &text);
// The task itself (not its subtasks) found by the search and carrying the tag; `query` and
// `tag` as searchable() gives them.
bool matchesFilter(const TaskItem &task, const QString &query, const std::optional<QString> &tag);
// The tasks the filter keeps, each with only its matching subtasks; `query` and `tag` as
// searchable() gives them. Each task's folded forms come from `texts` where it holds them.
QList<TaskItem> filterTree(const QList<TaskItem> &tasks, const QString &query,
    const std::optional<QString> &tag, const SearchTexts *texts = nullptr);
// Adds the tags of the task and its subtasks to `counts`, new tags last; `index` holds each
// counted tag's place in `counts`.
void countTags(
    const TaskItem &task, QHash<QString, int> &index, QList<std::pair<QString, int>> &counts);

} // namespace ListQueries

} // namespace Quorrel
