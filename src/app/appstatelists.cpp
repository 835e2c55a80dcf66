// The read side of AppState: the list set, the shown list and its history, the smart lists and
// every query the views and the badge ask, all recomputed from tasksByFile on each call.
#include <algorithm>

#include <QDir>

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include "app/appstate.h"
#include "model/text.h"
#include "platform/badgesink.h"
#include "vault/dailynoteresolver.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The locale's collator, comparing without regard to case (accents still count).
class NameCollator final {
public:
    NameCollator()
    {
        UErrorCode status = U_ZERO_ERROR;
        // The POSIX locale's collation orders by code point, every capital before every small
        // letter; names in it follow the root collation instead.
        const QByteArray locale(uloc_getDefault());
        const bool posix = locale.isEmpty() || locale.startsWith("en_US_POSIX") || locale == "c"
            || locale.startsWith("c_");
        m_collator = ucol_open(posix ? "" : locale.constData(), &status);
        if (U_FAILURE(status)) {
            status = U_ZERO_ERROR;
            m_collator = ucol_open("", &status);
        }
        if (m_collator)
            ucol_setStrength(m_collator, UCOL_SECONDARY);
    }
    ~NameCollator()
    {
        if (m_collator)
            ucol_close(m_collator);
    }
    Q_DISABLE_COPY_MOVE(NameCollator)

    bool less(const QString &a, const QString &b) const
    {
        if (!m_collator)
            return a.compare(b, Qt::CaseInsensitive) < 0;
        return ucol_strcoll(m_collator, reinterpret_cast<const UChar *>(a.utf16()), int(a.size()),
                   reinterpret_cast<const UChar *>(b.utf16()), int(b.size()))
            == UCOL_LESS;
    }

    QByteArray sortKey(const QString &text) const
    {
        if (!m_collator)
            return text.toLower().toUtf8();
        const auto *chars = reinterpret_cast<const UChar *>(text.utf16());
        QByteArray key(64, Qt::Uninitialized);
        int length = ucol_getSortKey(m_collator, chars, int(text.size()),
            reinterpret_cast<uint8_t *>(key.data()), int(key.size()));
        if (length > key.size()) {
            key.resize(length);
            length = ucol_getSortKey(m_collator, chars, int(text.size()),
                reinterpret_cast<uint8_t *>(key.data()), int(key.size()));
        }
        // The key ends in a zero byte, left out so that keys compare as plain bytes.
        key.resize(std::max(0, length - 1));
        return key;
    }

    static const NameCollator &forThread()
    {
        thread_local const NameCollator collator;
        return collator;
    }

private:
    UCollator *m_collator = nullptr;
};

// "Weekly" for ".../Projects/Weekly.md", "trip.notes" for "trip.notes.md".
QString listDisplayName(const QUrl &url)
{
    const QString name = url.fileName();
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot > 0 ? name.left(dot) : name;
}

struct Day {
    qint64 start = 0;
    qint64 end = 0;
};

// Today as the calendar day: from its start to the start of tomorrow, so that a day on which
// the clocks change still ends at midnight.
Day today(const DateContext &date)
{
    const QDate day = date.today();
    return { date.startOfDay(day).toMSecsSinceEpoch(),
        date.startOfDay(day.addDays(1)).toMSecsSinceEpoch() };
}

qint64 msecs(const std::optional<QDateTime> &date)
{
    return date->toMSecsSinceEpoch();
}

bool isBefore(const std::optional<QDateTime> &date, qint64 limit)
{
    return date && msecs(date) < limit;
}

bool isWithin(const std::optional<QDateTime> &date, const Day &day)
{
    if (!date)
        return false;
    const qint64 at = msecs(date);
    return at >= day.start && at < day.end;
}

std::optional<QUrl> keyOf(const std::optional<QUrl> &url)
{
    return url ? std::optional(AppState::noteKey(*url)) : std::nullopt;
}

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

QList<TaskItem> filterTree(
    const QList<TaskItem> &tasks, const QString &query, const std::optional<QString> &tag)
{
    QList<TaskItem> kept;
    for (const TaskItem &task : tasks) {
        bool matchesSearch = query.isEmpty() || Text::lowerDefault(task.text).contains(query);
        bool matchesTag = !tag;
        for (const QString &taskTag : task.tags) {
            const QString lower = Text::lowerDefault(taskTag);
            matchesSearch = matchesSearch || lower.contains(query);
            matchesTag = matchesTag || lower == *tag;
        }
        QList<TaskItem> subtasks = filterTree(task.subtasks, query, tag);
        if ((matchesSearch && matchesTag) || !subtasks.isEmpty()) {
            TaskItem copy = task;
            copy.subtasks = std::move(subtasks);
            kept.append(std::move(copy));
        }
    }
    return kept;
}

void countTags(const QList<TaskItem> &tasks, QHash<QString, int> &index,
    QList<std::pair<QString, int>> &counts)
{
    for (const TaskItem &task : tasks) {
        for (const QString &tag : task.tags) {
            const auto it = index.constFind(tag);
            if (it == index.cend()) {
                index.insert(tag, int(counts.size()));
                counts.append({ tag, 1 });
            } else {
                ++counts[*it].second;
            }
        }
        countTags(task.subtasks, index, counts);
    }
}

} // namespace

// ---- The list set ----

const QByteArray &AppState::nameSortKey(const QString &name)
{
    auto it = m_sortKeys.find(name);
    if (it == m_sortKeys.end())
        it = m_sortKeys.insert(name, NameCollator::forThread().sortKey(name));
    return *it;
}

void AppState::rebuildLists()
{
    struct Entry {
        const QByteArray *key;
        TaskList list;
    };
    std::vector<Entry> notes;
    notes.reserve(size_t(m_tasksByFile.size()));
    for (auto it = m_tasksByFile.cbegin(); it != m_tasksByFile.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        const QString name = listDisplayName(it.key());
        notes.push_back({ &nameSortKey(name), TaskList::makeFile(it.key(), name) });
    }
    std::stable_sort(
        notes.begin(), notes.end(), [](const Entry &a, const Entry &b) { return *a.key < *b.key; });

    QList<TaskList> lists;
    lists.reserve(qsizetype(notes.size()) + 3);
    lists << TaskList(TaskList::today) << TaskList(TaskList::inbox)
          << TaskList(TaskList::completed);
    for (Entry &entry : notes)
        lists.append(std::move(entry.list));
    // Names of notes that have gone are forgotten now and then, not on every rebuild.
    if (m_sortKeys.size() > 2 * lists.size() + 1024)
        m_sortKeys.clear();
    assign(m_lists, std::move(lists), &AppState::listsChanged, true);

    const bool activeStays = m_activeListId
        && std::any_of(m_lists.cbegin(), m_lists.cend(),
            [this](const TaskList &list) { return list.id() == *m_activeListId; });
    if (!activeStays)
        setActiveListId(todayListId.toString());
}

bool AppState::compareListsByName(const TaskList &a, const TaskList &b)
{
    return compareNames(a.displayName(), b.displayName());
}

bool AppState::compareNames(const QString &a, const QString &b)
{
    return NameCollator::forThread().less(a, b);
}

bool AppState::compareByDueDate(const TaskItem &a, const TaskItem &b)
{
    const auto key = [](const TaskItem &task) {
        if (task.due)
            return msecs(task.due);
        if (task.scheduled)
            return msecs(task.scheduled);
        return std::numeric_limits<qint64>::max();
    };
    return key(a) < key(b);
}

std::optional<TaskList> AppState::activeList() const
{
    if (!m_activeListId)
        return std::nullopt;
    for (const TaskList &list : m_lists) {
        if (list.id() == *m_activeListId)
            return list;
    }
    return std::nullopt;
}

QList<TaskList> AppState::smartLists() const
{
    QList<TaskList> smart;
    for (const TaskList &list : m_lists) {
        if (list.kind() != TaskList::file)
            smart.append(list);
    }
    return smart;
}

// ---- History ----

void AppState::selectList(const QString &listId)
{
    if (m_activeListId == listId)
        return;
    if (m_navIndex >= 0 && m_navIndex < m_recentListIds.size() - 1)
        m_recentListIds.resize(m_navIndex + 1);
    m_recentListIds.append(listId);
    if (m_recentListIds.size() > historyLimit)
        m_recentListIds.remove(0, m_recentListIds.size() - historyLimit);
    m_navIndex = int(m_recentListIds.size()) - 1;
    setActiveListId(listId);
}

bool AppState::canGoBack() const
{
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

QList<TaskItem> AppState::activeListUnfiltered() const
{
    const std::optional<TaskList> list = activeList();
    if (!list)
        return {};
    switch (list->kind()) {
    case TaskList::today:
        return todayTasks(m_tasksByFile, todayDailyNoteURL(), dateContext());
    case TaskList::inbox:
        return inboxTasks(m_tasksByFile, todayDailyNoteURL());
    case TaskList::completed:
        return completedTasks(m_tasksByFile);
    case TaskList::file:
        return m_tasksByFile.value(noteKey(list->fileURL()));
    }
    return {};
}

QList<TaskItem> AppState::tasksForActiveList() const
{
    return filterTasks(activeListUnfiltered(), m_searchQuery, m_tagFilter);
}

QList<TaskItem> AppState::todayTasks(const TasksByFile &tasksByFile,
    const std::optional<QUrl> &todayDailyNote, const DateContext &date)
{
    const Day day = today(date);
    const std::optional<QUrl> daily = keyOf(todayDailyNote);
    QList<TaskItem> result;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        const bool isDaily = daily && *daily == it.key();
        for (const TaskItem &task : it.value()) {
            if (task.status.isFinished())
                continue;
            if (isBefore(task.due, day.end) || isBefore(task.scheduled, day.end)
                || (isDaily && !task.due && !task.scheduled))
                result.append(task);
        }
    }
    std::stable_sort(result.begin(), result.end(), compareByDueDate);
    return result;
}

QList<TaskItem> AppState::inboxTasks(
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

QList<TaskItem> AppState::completedTasks(const TasksByFile &tasksByFile)
{
    QList<TaskItem> result;
    for (const QList<TaskItem> &tasks : tasksByFile) {
        for (const TaskItem &task : tasks) {
            if (task.status.isFinished())
                result.append(task);
        }
    }
    std::stable_sort(result.begin(), result.end(), [](const TaskItem &a, const TaskItem &b) {
        const qint64 first = a.done ? msecs(a.done) : std::numeric_limits<qint64>::min();
        const qint64 second = b.done ? msecs(b.done) : std::numeric_limits<qint64>::min();
        return first > second;
    });
    return result;
}

QList<TaskItem> AppState::completedTasks() const
{
    return completedTasks(m_tasksByFile);
}

QList<TaskItem> AppState::filterTasks(
    const QList<TaskItem> &tasks, const QString &query, const std::optional<QString> &tag)
{
    const QString normalized = Text::lowerDefault(Text::trimmed(query));
    if (normalized.isEmpty() && !tag)
        return tasks;
    return filterTree(tasks, normalized,
        tag ? std::optional(Text::lowerDefault(*tag)) : std::optional<QString>());
}

QList<TaskItem> AppState::overdueTasks(const QList<TaskItem> &tasks, const DateContext &date)
{
    const qint64 start = today(date).start;
    QList<TaskItem> result;
    for (const TaskItem &task : tasks) {
        if (isBefore(task.due ? task.due : task.scheduled, start))
            result.append(task);
    }
    return result;
}

QList<TaskItem> AppState::overdueTasks() const
{
    return overdueTasks(tasksForActiveList(), dateContext());
}

bool AppState::dueTodayFilter(
    const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const DateContext &date)
{
    const Day day = today(date);
    if (isWithin(task.due, day) || isWithin(task.scheduled, day))
        return true;
    if (task.due || task.scheduled)
        return false;
    return todayDailyNote && noteKey(task.sourceFile) == noteKey(*todayDailyNote);
}

QList<TaskItem> AppState::dueTodayTasks() const
{
    const std::optional<QUrl> daily = todayDailyNoteURL();
    const DateContext date = dateContext();
    QList<TaskItem> result;
    for (const TaskItem &task : tasksForActiveList()) {
        if (dueTodayFilter(task, daily, date))
            result.append(task);
    }
    return result;
}

QList<std::pair<QString, int>> AppState::tagCounts(int limit) const
{
    QHash<QString, int> index;
    QList<std::pair<QString, int>> counts;
    countTags(tasksForActiveList(), index, counts);
    // Equal counts keep the order in which the tags first appeared.
    std::stable_sort(counts.begin(), counts.end(),
        [](const auto &a, const auto &b) { return a.second > b.second; });
    if (counts.size() > limit)
        counts.resize(std::max(0, limit));
    return counts;
}

std::optional<TaskItem> AppState::selectedTask() const
{
    if (!m_selectedTaskRef)
        return std::nullopt;
    const auto note = m_tasksByFile.constFind(noteKey(m_selectedTaskRef->fileURL));
    if (note == m_tasksByFile.cend())
        return std::nullopt;
    if (const TaskItem *task = findByLine(*note, m_selectedTaskRef->lineIndex))
        return *task;
    return std::nullopt;
}

std::optional<QUrl> AppState::todayDailyNoteURL() const
{
    if (!m_selectedVault)
        return std::nullopt;
    const DailyNoteResolver::Source source = DailyNoteResolver::source(
        *m_selectedVault, *m_services.vaultManager, *m_services.defaults);
    return DailyNoteResolver::dailyNoteURL(*m_selectedVault, source, dateContext());
}

// ---- Badge ----

int AppState::dockBadgeCount() const
{
    const DateContext date = dateContext();
    const Day day = today(date);
    const std::optional<QUrl> daily = todayDailyNoteURL();
    int count = 0;
    for (const TaskItem &task : tasksForActiveList()) {
        count += isBefore(task.due ? task.due : task.scheduled, day.start) ? 1 : 0;
        count += dueTodayFilter(task, daily, date) ? 1 : 0;
    }
    return count;
}

void AppState::updateDockBadge()
{
    m_services.badge->setCount(dockBadgeCount());
}

} // namespace Quorrel
