// The read side of AppState: the list set, the shown list and its history, the smart lists and
// every query the views and the badge ask, all recomputed from tasksByFile on each call.
#include <algorithm>

#include <QDir>

#include <unicode/ucol.h>
#include <unicode/uloc.h>

#include "app/appstate.h"
#include "model/fileurl.h"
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

// Today as the calendar day: from its start to the start of tomorrow, so that a day on which
// the clocks change still ends at midnight.
class Today final {
public:
    explicit Today(const DateContext &date)
        : m_day(date.today())
        , m_zone(date.zone)
        , m_start(date.startOfDay(m_day).toMSecsSinceEpoch())
        , m_end(date.startOfDay(m_day.addDays(1)).toMSecsSinceEpoch())
    {
    }

    // -1 before today, 0 today, 1 after today.
    int place(const QDateTime &instant) const
    {
        // The dates of notes are read in this zone: their own calendar day says it at once,
        // where the instant would cost a time-zone conversion per task.
        if (instant.timeSpec() == Qt::TimeZone && isThisZone(instant.timeZone())) {
            const QDate day = instant.date();
            return day < m_day ? -1 : (day == m_day ? 0 : 1);
        }
        const qint64 at = instant.toMSecsSinceEpoch();
        return at < m_start ? -1 : (at < m_end ? 0 : 1);
    }
    bool isBefore(const std::optional<QDateTime> &date) const { return date && place(*date) < 0; }
    bool isToday(const std::optional<QDateTime> &date) const { return date && place(*date) == 0; }
    bool isBeforeTomorrow(const std::optional<QDateTime> &date) const
    {
        return date && place(*date) <= 0;
    }

private:
    // The tasks of one parse share one zone object: comparing against the last one that
    // matched is a pointer test, where comparing zone ids would copy them every time.
    bool isThisZone(const QTimeZone &zone) const
    {
        if (m_matched && zone == *m_matched)
            return true;
        if (zone != m_zone)
            return false;
        m_matched = zone;
        return true;
    }

    QDate m_day;
    QTimeZone m_zone;
    mutable std::optional<QTimeZone> m_matched;
    qint64 m_start;
    qint64 m_end;
};

qint64 msecs(const std::optional<QDateTime> &date)
{
    return date->toMSecsSinceEpoch();
}

// The tasks in `keyed` order (stable), each copied once.
QList<TaskItem> sortedCopies(
    std::vector<std::pair<qint64, const TaskItem *>> &keyed, bool newestFirst)
{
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
    return url ? std::optional(AppState::noteKey(*url)) : std::nullopt;
}

bool dueTodayIn(const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const Today &today)
{
    if (today.isToday(task.due) || today.isToday(task.scheduled))
        return true;
    if (task.due || task.scheduled)
        return false;
    return todayDailyNote
        && AppState::noteKey(task.sourceFile) == AppState::noteKey(*todayDailyNote);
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
    // A publication that only re-parsed notes keeps the notes that have tasks: the list set is
    // then the same, and only published again.
    if (std::exchange(m_sameNotesAsListed, false)) {
        Q_EMIT listsChanged();
        if (!m_activeListId || !activeList())
            setActiveListId(todayListId.toString());
        return;
    }

    struct Entry {
        // A shared copy: the cache's storage moves as it grows.
        QByteArray key;
        TaskList list;
    };
    std::vector<Entry> notes;
    notes.reserve(size_t(m_tasksByFile.size()));
    for (auto it = m_tasksByFile.cbegin(); it != m_tasksByFile.cend(); ++it) {
        if (it.value().isEmpty())
            continue;
        const QString name = listDisplayName(it.key());
        notes.push_back({ nameSortKey(name), TaskList::makeFile(it.key(), name) });
    }
    std::stable_sort(
        notes.begin(), notes.end(), [](const Entry &a, const Entry &b) { return a.key < b.key; });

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

    if (!m_activeListId || !activeList())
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
    // Looked up by key rather than by comparing the id of every note's list.
    const QString &id = *m_activeListId;
    const QString filePrefix = u"file:"_s;
    if (id.startsWith(filePrefix)) {
        const std::optional<QUrl> url = FileUrl::fromText(id.mid(filePrefix.size()));
        if (!url || m_tasksByFile.value(*url).isEmpty())
            return std::nullopt;
        const TaskList list = TaskList::makeFile(*url, listDisplayName(*url));
        if (list.id() == id)
            return list;
        return std::nullopt;
    }
    for (const TaskList &list : m_lists) {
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
    const Today today(date);
    const std::optional<QUrl> daily = keyOf(todayDailyNote);
    // Keys computed once per task, not once per comparison.
    std::vector<std::pair<qint64, const TaskItem *>> keyed;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        const bool isDaily = daily && *daily == it.key();
        for (const TaskItem &task : it.value()) {
            if (task.status.isFinished())
                continue;
            if (today.isBeforeTomorrow(task.due) || today.isBeforeTomorrow(task.scheduled)
                || (isDaily && !task.due && !task.scheduled)) {
                const qint64 key = task.due ? msecs(task.due)
                    : task.scheduled        ? msecs(task.scheduled)
                                            : std::numeric_limits<qint64>::max();
                keyed.emplace_back(key, &task);
            }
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
    std::vector<std::pair<qint64, const TaskItem *>> keyed;
    for (const QList<TaskItem> &tasks : tasksByFile) {
        for (const TaskItem &task : tasks) {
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
    const QString normalized = Text::lowerDefault(Text::trimmed(query));
    if (normalized.isEmpty() && !tag)
        return tasks;
    return filterTree(tasks, normalized,
        tag ? std::optional(Text::lowerDefault(*tag)) : std::optional<QString>());
}

QList<TaskItem> AppState::overdueTasks(const QList<TaskItem> &tasks, const DateContext &date)
{
    const Today today(date);
    QList<TaskItem> result;
    for (const TaskItem &task : tasks) {
        if (today.isBefore(task.due ? task.due : task.scheduled))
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
    return dueTodayIn(task, todayDailyNote, Today(date));
}

QList<TaskItem> AppState::dueTodayTasks() const
{
    const std::optional<QUrl> daily = todayDailyNoteURL();
    const Today today(dateContext());
    QList<TaskItem> result;
    for (const TaskItem &task : tasksForActiveList()) {
        if (dueTodayIn(task, daily, today))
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
    return publishedTask(m_selectedTaskRef->fileURL, m_selectedTaskRef->lineIndex);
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
    const Today today(dateContext());
    const std::optional<QUrl> daily = todayDailyNoteURL();
    const auto count = [&](const TaskItem &task) {
        return (today.isBefore(task.due ? task.due : task.scheduled) ? 1 : 0)
            + (dueTodayIn(task, daily, today) ? 1 : 0);
    };
    int total = 0;
    // The Today list unfiltered, the state after launch, counted without building it.
    if (m_activeListId == todayListId && Text::trimmed(m_searchQuery).isEmpty() && !m_tagFilter) {
        const std::optional<QUrl> dailyKey = keyOf(daily);
        for (auto it = m_tasksByFile.cbegin(); it != m_tasksByFile.cend(); ++it) {
            const bool isDaily = dailyKey && *dailyKey == it.key();
            for (const TaskItem &task : it.value()) {
                if (!task.status.isFinished()
                    && (today.isBeforeTomorrow(task.due) || today.isBeforeTomorrow(task.scheduled)
                        || (isDaily && !task.due && !task.scheduled)))
                    total += count(task);
            }
        }
        return total;
    }
    for (const TaskItem &task : tasksForActiveList())
        total += count(task);
    return total;
}

void AppState::updateDockBadge()
{
    m_services.badge->setCount(dockBadgeCount());
}

} // namespace Quorrel
