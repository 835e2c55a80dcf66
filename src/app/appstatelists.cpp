// The read side of AppState: the list set, the shown list and its history, the smart lists and
// every query the views and the badge ask, all recomputed from tasksByFile on each call.
#include <algorithm>

#include <QDir>

#include "app/appstate.h"
#include "app/listdigest.h"
#include "app/namecollator.h"
#include "app/publishedfield.h"
#include "app/tasklistmodel.h"
#include "app/todayrange.h"
#include "model/fileurl.h"
#include "model/text.h"
#include "platform/badgesink.h"
#include "platform/mainthread.h"
#include "platform/serialqueue.h"
#include "vault/dailynoteresolver.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Dereferences the date unchecked, so a caller must have made sure that it is set, as
// completedTasks does before it calls this.
qint64 msecs(const std::optional<QDateTime> &date)
{
    return date->toMSecsSinceEpoch();
}

// The tasks in `keyed` order (stable), each copied once.
QList<TaskItem> sortedCopies(
    std::vector<std::pair<qint64, const TaskItem *>> &keyed, bool newestFirst)
{
    // Newest first is its own comparison rather than a reversed result, so tasks with equal keys
    // keep the order in which they were gathered in both directions.
    std::stable_sort(keyed.begin(), keyed.end(), [newestFirst](const auto &a, const auto &b) {
        return newestFirst ? a.first > b.first : a.first < b.first;
    });
    QList<TaskItem> result;
    result.reserve(qsizetype(keyed.size()));
    // The pointers lead into the caller's task lists, which must stay alive and unchanged until
    // this loop has copied from them.
    for (const auto &[key, task] : keyed)
        result.append(*task);
    return result;
}

// Brings an optional URL into the form in which notes are keyed, so that it can be compared with
// the keys of tasksByFile; no URL stays no URL.
std::optional<QUrl> keyOf(const std::optional<QUrl> &url)
{
    return url ? std::optional(AppState::noteKey(*url)) : std::nullopt;
}

// Being in today's daily note only matters for a task with neither a due nor a scheduled date. The
// keys are compared last, so a dated task never costs the two noteKey calls.
bool dueTodayIn(
    const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const TodayRange &today)
{
    return today.isDueToday(task,
        todayDailyNote && !task.due && !task.scheduled
            && AppState::noteKey(task.sourceFile) == AppState::noteKey(*todayDailyNote));
}

// A text as the search and tag filter compare it: in NFC, so that a note written decomposed
// is found by what the user types, and lower-cased.
QString searchable(const QString &text)
{
    return Text::lowerDefault(Text::nfc(text));
}

// The task itself (not its subtasks) found by the search and carrying the tag; `query` and
// `tag` as searchable() gives them.
bool matchesFilter(const TaskItem &task, const QString &query, const std::optional<QString> &tag)
{
    // An empty query and an absent tag both start out as matched, and the loop can only turn a
    // miss into a match. The search accepts a part of a tag while the tag filter needs the whole
    // of it: with the tag "work", a task tagged "workshop" is left out, though the query "work"
    // finds it.
    bool matchesSearch = query.isEmpty() || searchable(task.text).contains(query);
    bool matchesTag = !tag;
    for (const QString &taskTag : task.tags) {
        const QString lower = searchable(taskTag);
        matchesSearch = matchesSearch || lower.contains(query);
        matchesTag = matchesTag || lower == *tag;
    }
    return matchesSearch && matchesTag;
}

// `query` and `tag` as searchable() gives them.
QList<TaskItem> filterTree(
    const QList<TaskItem> &tasks, const QString &query, const std::optional<QString> &tag)
{
    QList<TaskItem> kept;
    for (const TaskItem &task : tasks) {
        // Subtasks are filtered first because one match among them keeps the parent as well, so a
        // found subtask is still shown under its task. The reverse does not hold: a parent that
        // matches loses the subtasks that do not. With the query "milk", "Shopping" holding "Milk"
        // and "Bread" comes back as "Shopping" holding "Milk" alone.
        QList<TaskItem> subtasks = filterTree(task.subtasks, query, tag);
        if (matchesFilter(task, query, tag) || !subtasks.isEmpty()) {
            TaskItem copy = task;
            copy.subtasks = std::move(subtasks);
            kept.append(std::move(copy));
        }
    }
    return kept;
}

// `index` maps each tag to its position in `counts`, so the two must start empty and be passed on
// together from task to task. Tags are counted as written, without the folding of searchable(),
// and those of subtasks at every depth count too.
void countTags(
    const TaskItem &task, QHash<QString, int> &index, QList<std::pair<QString, int>> &counts)
{
    for (const QString &tag : task.tags) {
        const auto it = index.constFind(tag);
        if (it == index.cend()) {
            index.insert(tag, int(counts.size()));
            counts.append({ tag, 1 });
        } else {
            ++counts[*it].second;
        }
    }
    for (const TaskItem &subtask : task.subtasks)
        countTags(subtask, index, counts);
}

// Searches depth first, each task before its subtasks, and returns a pointer into `tasks`; it
// holds only as long as that list is neither changed nor released.
const TaskItem *findByLine(const QList<TaskItem> &tasks, int lineIndex)
{
    for (const TaskItem &task : tasks) {
        if (task.lineIndex == lineIndex)
            return &task;
        if (const TaskItem *found = findByLine(task.subtasks, lineIndex))
            return found;
    }
    return nullptr;
}

} // namespace

// ---- The list set ----

namespace {

// Larger publications gather their lists on the list queue, off the main thread.
constexpr qsizetype synchronousNoteLimit = 2000;
// A publication changing at most this many notes updates the last lists in place.
constexpr int incrementalNoteLimit = 64;

// What a digest depends on besides the tasks: the date, the key of today's daily note and the
// vault's path. currentDigest() gathers the same values again to see whether a digest still holds,
// and folderTree() compares the path.
ListDigest::Inputs digestInputs(const AppState &state)
{
    const std::optional<Vault> &vault = state.selectedVault();
    return { state.dateContext(), keyOf(state.todayDailyNoteURL()),
        vault ? std::optional(vault->path) : std::nullopt };
}

} // namespace

// Builds the digest at once on the calling thread from m_tasksByFile, which must therefore be set
// before, as showCachedTasks does.
void AppState::rebuildLists()
{
    // Whatever the list queue is gathering is for older tasks than these.
    ++m_listSerial;
    m_listJobPending = false;
    m_digest
        = std::make_shared<const ListDigest>(ListDigest::build(m_tasksByFile, digestInputs(*this)));
    // The lists are taken from the new digest so that the two share their data; folderTree()
    // trusts the digest's tree only while they do.
    assignPublished(this, m_lists, m_digest->lists(), &AppState::listsChanged, true);
    // The active list may have gone with the old tasks, for example a note that lost its last one.
    // activeList() reads m_tasksByFile and m_lists, so this check has to follow their update.
    if (!m_activeListId || !activeList())
        setActiveListId(todayListId.toString());
}

// Takes the cheapest of three ways: a small change updates the last digest, a small vault is
// gathered anew right here, and anything else goes to the list queue. `changes` holds the replaced
// and the removed notes relative to the tasks on show; without it there is nothing to update from
// and the digest is built in full.
void AppState::publishTasks(const TasksByFile &tasksByFile,
    const std::optional<std::pair<QList<QUrl>, QList<QUrl>>> &changes)
{
    const ListDigest::Inputs inputs = digestInputs(*this);
    // With a job pending, m_digest is older than the publication that `changes` was compared with,
    // and updating it would lose what the pending one brought. Both kinds of change count towards
    // the limit: 60 replaced and 4 removed notes still pass, one more does not.
    if (m_digest && !m_listJobPending && changes
        && changes->first.size() + changes->second.size() <= incrementalNoteLimit) {
        // The update may decline by returning nothing, and the publication then takes one of the
        // ways below.
        if (std::optional<ListDigest> next
            = m_digest->updated(tasksByFile, changes->first, changes->second, inputs)) {
            showPublication(tasksByFile, std::make_shared<const ListDigest>(std::move(*next)));
            return;
        }
    }
    // Whatever the list queue is gathering is for older tasks than these.
    const quint64 serial = ++m_listSerial;
    if (tasksByFile.size() <= synchronousNoteLimit) {
        m_listJobPending = false;
        showPublication(tasksByFile,
            std::make_shared<const ListDigest>(ListDigest::build(tasksByFile, inputs)));
        return;
    }
    // The digest serves as a base under the same condition as above, but here for any number of
    // changes. The job holds its own reference, so the main thread can replace m_digest meanwhile.
    const std::shared_ptr<const ListDigest> base
        = m_listJobPending || !changes ? nullptr : m_digest;
    // Stays set until the job with the newest serial has been shown, or until rebuildLists,
    // stopIndexing or a synchronous publication makes it obsolete.
    m_listJobPending = true;
    m_work.pending()->fetch_add(1);
    m_listQueue->async(
        [this, serial, base, tasksByFile, changes, inputs, pending = m_work.pending()] {
            // On the list queue the job works only with its captured copies; the members are
            // touched again in the function posted to the main thread.
            std::optional<ListDigest> digest = base
                ? base->updated(tasksByFile, changes->first, changes->second, inputs)
                : std::nullopt;
            auto shared = std::make_shared<const ListDigest>(
                digest ? std::move(*digest) : ListDigest::build(tasksByFile, inputs));
            MainThread::post(this, [this, serial, tasksByFile, shared] {
                m_work.noteActivity();
                // A later publication, a rebuild or the end of the indexing has raised the serial
                // since, so this result is dropped. The pending flag is left alone, because it may
                // by now stand for a newer job.
                if (serial != m_listSerial)
                    return;
                m_listJobPending = false;
                showPublication(tasksByFile, shared);
            });
            pending->fetch_sub(1);
        });
}

void AppState::showPublication(
    const TasksByFile &tasksByFile, std::shared_ptr<const ListDigest> digest)
{
    // Both fields change before either signal: a view woken by one reads both as they are.
    m_tasksByFile = tasksByFile;
    // The digest, the lists and the tasks must come from the same publication: queries answer from
    // the digest while it is current and from m_tasksByFile otherwise, and both have to agree.
    m_digest = std::move(digest);
    m_lists = m_digest->lists();
    Q_EMIT tasksByFileChanged();
    Q_EMIT listsChanged();
    // Runs before the badge is updated, because the badge counts the tasks of the active list.
    if (!m_activeListId || !activeList())
        setActiveListId(todayListId.toString());
    updateLauncherBadge();
    setIsLoading(false);
}

// Null means that the day or place has changed since the digest was gathered, or that there is
// none yet; callers then compute their answer from m_tasksByFile. The pointer belongs to m_digest
// and must not be kept past the next publication.
const ListDigest *AppState::currentDigest() const
{
    if (!m_digest || !m_digest->inputs().sameDayAndPlace(digestInputs(*this)))
        return nullptr;
    return m_digest.get();
}

bool AppState::compareListsByName(const TaskList &a, const TaskList &b)
{
    return compareNames(a.displayName(), b.displayName());
}

bool AppState::compareNames(const QString &a, const QString &b)
{
    return NameCollator::forThread().less(a, b);
}

std::optional<TaskList> AppState::activeList() const
{
    if (!m_activeListId)
        return std::nullopt;
    // Looked up by key rather than by comparing the id of every note's list.
    const QString &id = *m_activeListId;
    const QString filePrefix = u"file:"_s;
    if (id.startsWith(filePrefix)) {
        const std::optional<QUrl> url = FileUrl::fromText(id.mid(filePrefix.size()));
        // value() gives an empty list for an unknown note, so a note that is gone and one without
        // tasks are both treated as having no list.
        if (!url || m_tasksByFile.value(*url).isEmpty())
            return std::nullopt;
        const TaskList list = TaskList::makeFile(*url, ListDigest::listDisplayName(*url));
        // Different texts can lead to one URL. Only the id that the list itself would carry is
        // accepted, so an id written in another way does not count as active.
        if (list.id() == id)
            return list;
        return std::nullopt;
    }
    for (const TaskList &list : m_lists) {
        // Smart lists stand before the notes' lists, so the first file list ends the search and
        // the many behind it are never compared.
        if (list.kind() == TaskList::file)
            break;
        if (list.id() == id)
            return list;
    }
    return std::nullopt;
}

QList<TaskList> AppState::smartLists() const
{
    QList<TaskList> smart;
    // The smart lists come first.
    for (const TaskList &list : m_lists) {
        if (list.kind() == TaskList::file)
            break;
        smart.append(list);
    }
    return smart;
}

// ---- History ----

void AppState::selectList(const QString &listId)
{
    if (m_activeListId == listId)
        return;
    // Choosing a list after going back discards the entries ahead. With the history A, B, C and
    // the index at 0, selecting D cuts it to A and appends D, which leaves A, D and the index at
    // 1.
    if (m_navIndex >= 0 && m_navIndex < m_recentListIds.size() - 1)
        m_recentListIds.resize(m_navIndex + 1);
    m_recentListIds.append(listId);
    // Over the limit the oldest entries go from the front, which shifts all positions; the index
    // is therefore set from the size only afterwards.
    if (m_recentListIds.size() > historyLimit)
        m_recentListIds.remove(0, m_recentListIds.size() - historyLimit);
    m_navIndex = int(m_recentListIds.size()) - 1;
    setActiveListId(listId);
}

bool AppState::canGoBack() const
{
    // Index 0 is the oldest entry and has nothing before it; a negative index, with no position in
    // the history, fails here too.
    return m_navIndex >= 1;
}

bool AppState::canGoForward() const
{
    return m_navIndex >= 0 && m_navIndex < m_recentListIds.size() - 1;
}

void AppState::goBack()
{
    if (!canGoBack())
        return;
    --m_navIndex;
    // Sets the list directly instead of through selectList, which would cut off the entries that
    // goForward needs.
    setActiveListId(m_recentListIds.at(m_navIndex));
}

void AppState::goForward()
{
    if (!canGoForward())
        return;
    ++m_navIndex;
    setActiveListId(m_recentListIds.at(m_navIndex));
}

// ---- Queries ----

QList<SharedTask> AppState::activeListUnfiltered() const
{
    // Gives the active list before search and tag filter. Smart lists come from the digest while
    // it is current and are otherwise gathered again; a note's list is read straight from
    // m_tasksByFile, finished tasks included.
    const std::optional<TaskList> list = activeList();
    if (!list)
        return {};
    // A digest of another day (past midnight, before the next publication) no longer holds.
    const ListDigest *digest = list->kind() == TaskList::file ? nullptr : currentDigest();
    switch (list->kind()) {
    case TaskList::today:
        return digest ? digest->today()
                      : sharedTasks(todayTasks(m_tasksByFile, todayDailyNoteURL(), dateContext()));
    case TaskList::inbox:
        return digest ? digest->inbox()
                      : sharedTasks(inboxTasks(m_tasksByFile, todayDailyNoteURL()));
    case TaskList::completed:
        return digest ? digest->completed() : sharedTasks(completedTasks(m_tasksByFile));
    case TaskList::file:
        return sharedTasks(m_tasksByFile.value(noteKey(list->fileURL())));
    }
    return {};
}

QList<SharedTask> AppState::sharedTasksForActiveList() const
{
    const QList<SharedTask> tasks = activeListUnfiltered();
    // Trimmed first, so a query of nothing but spaces filters nothing and the list is returned as
    // it is.
    const QString query = searchable(Text::trimmed(m_searchQuery));
    if (query.isEmpty() && !m_tagFilter)
        return tasks;
    const std::optional<QString> tag
        = m_tagFilter ? std::optional(searchable(*m_tagFilter)) : std::nullopt;
    QList<SharedTask> kept;
    for (const SharedTask &task : tasks) {
        // Most tasks have no subtasks: kept or not, never copied.
        if (task->subtasks.isEmpty()) {
            if (matchesFilter(*task, query, tag))
                kept.append(task);
            continue;
        }
        // A list of one task goes in, so at most one comes out, and first() is all there is to
        // look at.
        const QList<TaskItem> filtered = filterTree({ *task }, query, tag);
        if (filtered.isEmpty())
            continue;
        // Kept whole, it stays shared; with subtasks left out, it is a filtered copy.
        kept.append(filtered.first() == *task ? task : SharedTask(filtered.first()));
    }
    return kept;
}

QList<TaskItem> AppState::tasksForActiveList() const
{
    return copiedTasks(sharedTasksForActiveList());
}

int AppState::todayCount() const
{
    // Counts the whole Today list whatever list, search or tag is active; without a current digest
    // the list is gathered just for its size.
    if (const ListDigest *digest = currentDigest())
        return digest->todayCount();
    return int(todayTasks(m_tasksByFile, todayDailyNoteURL(), dateContext()).size());
}

int AppState::inboxCount() const
{
    if (const ListDigest *digest = currentDigest())
        return digest->inboxCount();
    return int(inboxTasks(m_tasksByFile, todayDailyNoteURL()).size());
}

QList<TaskItem> AppState::todayTasks(const TasksByFile &tasksByFile,
    const std::optional<QUrl> &todayDailyNote, const DateContext &date)
{
    const TodayRange today(date);
    const std::optional<QUrl> daily = keyOf(todayDailyNote);
    // Keys computed once per task, not once per comparison.
    std::vector<std::pair<qint64, const TaskItem *>> keyed;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        // The notes are keyed as noteKey() gives them, so comparing with the prepared key once per
        // note settles this for all its tasks.
        const bool isDaily = daily && *daily == it.key();
        for (const TaskItem &task : it.value()) {
            if (task.status.isFinished())
                continue;
            // Only top-level tasks are tested here; subtasks come along inside their parent,
            // whatever their own dates are.
            if (today.holds(task, isDaily))
                keyed.emplace_back(TodayRange::sortKey(task), &task);
        }
    }
    return sortedCopies(keyed, false);
}

QList<TaskItem> AppState::inboxTasks(
    const TasksByFile &tasksByFile, const std::optional<QUrl> &todayDailyNote)
{
    const std::optional<QUrl> daily = keyOf(todayDailyNote);
    QList<TaskItem> result;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        // Undated tasks in today's daily note are handed to the Today rules with that note marked,
        // so the note is left out here as a whole.
        if (daily && *daily == it.key())
            continue;
        for (const TaskItem &task : it.value()) {
            // Any one of the three dates keeps a task out of the inbox, a start date alone
            // included.
            if (!task.status.isFinished() && !task.due && !task.scheduled && !task.start)
                result.append(task);
        }
    }
    return result;
}

QList<TaskItem> AppState::completedTasks(const TasksByFile &tasksByFile)
{
    std::vector<std::pair<qint64, const TaskItem *>> keyed;
    for (const QList<TaskItem> &tasks : tasksByFile) {
        for (const TaskItem &task : tasks) {
            // A finished task without a done date gets the smallest possible key, which puts it
            // behind all dated ones in the newest-first order.
            if (task.status.isFinished())
                keyed.emplace_back(
                    task.done ? msecs(task.done) : std::numeric_limits<qint64>::min(), &task);
        }
    }
    return sortedCopies(keyed, true);
}

QList<TaskItem> AppState::completedTasks() const
{
    return completedTasks(m_tasksByFile);
}

QList<TaskItem> AppState::filterTasks(
    const QList<TaskItem> &tasks, const QString &query, const std::optional<QString> &tag)
{
    const QString normalized = searchable(Text::trimmed(query));
    // With neither a query nor a tag the list is returned unfiltered, which spares walking and
    // copying the task trees.
    if (normalized.isEmpty() && !tag)
        return tasks;
    return filterTree(
        tasks, normalized, tag ? std::optional(searchable(*tag)) : std::optional<QString>());
}

QList<TaskItem> AppState::overdueTasks(const QList<TaskItem> &tasks, const DateContext &date)
{
    const TodayRange today(date);
    QList<TaskItem> result;
    for (const TaskItem &task : tasks) {
        // The due date decides when there is one, and the scheduled date only stands in for a
        // missing one: a task scheduled yesterday but due tomorrow is not overdue.
        if (today.isBefore(task.due ? task.due : task.scheduled))
            result.append(task);
    }
    return result;
}

QList<TaskItem> AppState::overdueTasks() const
{
    return copiedTasks(overdueTasks(sharedTasksForActiveList()));
}

QList<SharedTask> AppState::overdueTasks(const QList<SharedTask> &shown) const
{
    const TodayRange today(dateContext());
    QList<SharedTask> result;
    for (const SharedTask &task : shown) {
        if (today.isBefore(task->due ? task->due : task->scheduled))
            result.append(task);
    }
    return result;
}

bool AppState::dueTodayFilter(
    const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const DateContext &date)
{
    return dueTodayIn(task, todayDailyNote, TodayRange(date));
}

QList<TaskItem> AppState::dueTodayTasks() const
{
    return copiedTasks(dueTodayTasks(sharedTasksForActiveList()));
}

QList<SharedTask> AppState::dueTodayTasks(const QList<SharedTask> &shown) const
{
    // The daily note and today's range are worked out once for the whole list rather than for each
    // task.
    const std::optional<QUrl> daily = todayDailyNoteURL();
    const TodayRange today(dateContext());
    QList<SharedTask> result;
    for (const SharedTask &task : shown) {
        if (dueTodayIn(*task, daily, today))
            result.append(task);
    }
    return result;
}

// The counts kept with the digest, usable only when the active list is a smart list shown without
// search or tag filter and the digest is current. Null tells the caller to count the shown tasks
// itself.
const ListTally *AppState::unfilteredTally() const
{
    const std::optional<TaskList> list = activeList();
    if (!list || list->kind() == TaskList::file || !Text::trimmed(m_searchQuery).isEmpty()
        || m_tagFilter)
        return nullptr;
    const ListDigest *digest = currentDigest();
    return digest ? &digest->tally(list->kind()) : nullptr;
}

QList<std::pair<QString, int>> AppState::tagCounts(int limit) const
{
    // The empty list is never read: the overload asks for the tally under the same conditions and
    // ignores its argument when there is one. This saves putting the shown tasks together only to
    // count their tags.
    return unfilteredTally() ? tagCounts({}, limit) : tagCounts(sharedTasksForActiveList(), limit);
}

// `shown` must be the active list as currently filtered, because it is ignored whenever a tally
// exists; tasks of another list would then get the active list's counts.
QList<std::pair<QString, int>> AppState::tagCounts(const QList<SharedTask> &shown, int limit) const
{
    QList<std::pair<QString, int>> counts;
    if (const ListTally *tally = unfilteredTally()) {
        counts.reserve(tally->tags.size());
        for (auto it = tally->tags.cbegin(); it != tally->tags.cend(); ++it)
            counts.append({ it.key(), it.value() });
    } else {
        QHash<QString, int> index;
        for (const SharedTask &task : shown)
            countTags(*task, index, counts);
    }
    // Equal counts go by tag, so that chips keep their places from one publication to the next.
    const auto before = [](const auto &a, const auto &b) {
        return a.second != b.second ? a.second > b.second : a.first < b.first;
    };
    // A negative limit counts as 0 and one beyond the number of tags as that number, so the sort
    // below stays within the list. Of 12 tags with a limit of 5, only the first 5 places are put
    // in order and the rest is dropped.
    const qsizetype kept = std::min(counts.size(), qsizetype(std::max(0, limit)));
    std::partial_sort(counts.begin(), counts.begin() + kept, counts.end(), before);
    counts.resize(kept);
    return counts;
}

std::pair<int, int> AppState::activeListCounts() const
{
    // As in tagCounts, the empty list only stands in where the tally answers, and `shown` in the
    // overload must be the active list's tasks.
    return unfilteredTally() ? activeListCounts({}) : activeListCounts(sharedTasksForActiveList());
}

std::pair<int, int> AppState::activeListCounts(const QList<SharedTask> &shown) const
{
    if (const ListTally *tally = unfilteredTally())
        return { tally->open, tally->done };
    const TaskListModel::Counts counts = TaskListModel::counts(shown);
    return { counts.open, counts.done };
}

std::optional<TaskItem> AppState::publishedTask(const QUrl &fileURL, int lineIndex) const
{
    // The URL is brought into key form first, so callers may pass it in another spelling. Subtasks
    // are found by their line as well, and the task is returned as a copy that outlives the next
    // publication.
    const auto note = m_tasksByFile.constFind(noteKey(fileURL));
    if (note == m_tasksByFile.cend())
        return std::nullopt;
    if (const TaskItem *task = findByLine(*note, lineIndex))
        return *task;
    return std::nullopt;
}

std::optional<TaskItem> AppState::selectedTask() const
{
    if (!m_selectedTaskRef)
        return std::nullopt;
    return publishedTask(m_selectedTaskRef->fileURL, m_selectedTaskRef->lineIndex);
}

std::optional<QUrl> AppState::todayDailyNoteURL() const
{
    if (!m_selectedVault)
        return std::nullopt;
    // The settings are kept per vault id and read again only for another vault or after
    // startIndexing or applyIndexerUpdate has reset them. The URL itself is resolved on every
    // call, so it follows the date without a new publication.
    if (!m_dailyNotesConfig || m_dailyNotesConfig->first != m_selectedVault->id) {
        m_dailyNotesConfig = std::pair(m_selectedVault->id,
            m_services.vaultManager->readObsidianDailyNotesConfig(*m_selectedVault));
    }
    const DailyNoteResolver::Source source = DailyNoteResolver::source(
        *m_selectedVault, m_dailyNotesConfig->second, *m_services.defaults);
    return DailyNoteResolver::dailyNoteURL(*m_selectedVault, source, dateContext());
}

// ---- Badge ----

int AppState::launcherBadgeCount() const
{
    const TodayRange today(dateContext());
    const std::optional<QUrl> daily = todayDailyNoteURL();
    const auto count = [&](const TaskItem &task) {
        return (today.isBefore(task.due ? task.due : task.scheduled) ? 1 : 0)
            + (dueTodayIn(task, daily, today) ? 1 : 0);
    };
    // The badge adds up overdue tasks and those due today in the active list as filtered, so it
    // changes with the selected list, the search and the tag.
    int total = 0;
    // The Today list unfiltered, the state after launch, counted as it was gathered.
    if (m_activeListId == todayListId && Text::trimmed(m_searchQuery).isEmpty() && !m_tagFilter) {
        // The stored count stands for the loop below, so it may be used only while nothing filters
        // the Today list and the digest is of the current day.
        if (const ListDigest *digest = currentDigest())
            return digest->todayBadgeCount();
    }
    for (const SharedTask &task : sharedTasksForActiveList())
        total += count(*task);
    return total;
}

void AppState::updateLauncherBadge()
{
    m_services.badge->setCount(launcherBadgeCount());
}

} // namespace Quorrel
