#include "app/listnavigation.h"

#include <algorithm>
#include <numeric>

#include "app/backgroundwork.h"
#include "app/listdigest.h"
#include "app/listfilter.h"
#include "app/listqueries.h"
#include "app/listsearchindex.h"
#include "app/notechanges.h"
#include "app/publishedfield.h"
#include "app/scanlistparts.h"
#include "app/searchtexts.h"
#include "app/tasklistmodel.h"
#include "app/todayrange.h"
#include "model/fileurl.h"
#include "model/text.h"
#include "platform/desktop/badgesink.h"
#include "platform/files/settingsstore.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/serialqueue.h"
#include "platform/threads/workqueues.h"
#include "vault/obsidian/dailynoteresolver.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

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

// Smart lists of at least this many tasks are searched through a ListSearchIndex.
constexpr qsizetype indexedListSize = 1000;

// Larger publications gather their lists on the list queue, off the main thread.
constexpr qsizetype synchronousNoteLimit = 2000;
// A publication changing at most this many notes updates the last lists in place.
constexpr int incrementalNoteLimit = 64;

} // namespace

ListNavigation::ListNavigation(const AppServices &services, BackgroundWork &work, QObject *parent)
    : QObject(parent)
    , m_services(services)
    , m_work(work)
    , m_listQueue(std::make_unique<SerialQueue>(u"com.pellwick.quorrel.lists"_s))
{
    // Our own change of the daily note's folder or format shows at once, not at the next
    // publication.
    if (m_services.defaults)
        connect(m_services.defaults, &SettingsStore::valueChanged, this,
            [this] { m_dailyNoteSource.reset(); });
}

ListNavigation::~ListNavigation() = default;

QThreadPool &ListNavigation::helpers() const
{
    return m_services.workQueues->userInitiated();
}

DateContext ListNavigation::dateContext() const
{
    return m_services.clock->context();
}

void ListNavigation::setSearchQuery(const QString &query)
{
    assignPublished(this, m_searchQuery, query, &ListNavigation::searchQueryChanged);
}

void ListNavigation::setTagFilter(const std::optional<QString> &tag)
{
    assignPublished(this, m_tagFilter, tag, &ListNavigation::tagFilterChanged);
}

void ListNavigation::setIsLoading(bool loading)
{
    assignPublished(this, m_isLoading, loading, &ListNavigation::isLoadingChanged);
}

void ListNavigation::setActiveListId(const std::optional<QString> &id)
{
    const bool changed = m_activeListId != id;
    assignPublished(this, m_activeListId, id, &ListNavigation::activeListIdChanged);
    if (changed)
        indexActiveList();
}

void ListNavigation::setVault(const std::optional<Vault> &vault)
{
    m_vault = vault;
    // The same vault may have moved to another folder.
    m_dailyNote.reset();
}

void ListNavigation::forgetDailyNotesConfig()
{
    // The note worked out last stays: it is worked out again only when what it was worked out
    // from differs, as a date formatter takes milliseconds to make.
    m_dailyNoteSource.reset();
}

void ListNavigation::discardGathering()
{
    ++m_listSerial;
    m_listJobPending = false;
}

std::shared_future<void> ListNavigation::listsGathered()
{
    // A queue that ends without running it breaks the promise, which makes it ready too.
    auto gathered = std::make_shared<std::promise<void>>();
    std::shared_future<void> ready = gathered->get_future().share();
    m_listQueue->async([gathered] { gathered->set_value(); });
    return ready;
}

void ListNavigation::drainForTesting()
{
    m_listQueue->drain();
}

void ListNavigation::runOnListQueueForTesting(std::function<void()> work)
{
    m_listQueue->async(std::move(work));
}

void ListNavigation::finishQueuedWork()
{
    m_listQueue->drain();
}

// ---- The list set ----

ListDigest::Inputs ListNavigation::digestInputs() const
{
    const std::optional<QUrl> daily = todayDailyNoteURL();
    return { dateContext(), daily ? std::optional(ListQueries::noteKey(*daily)) : std::nullopt,
        m_vault ? std::optional(m_vault->path) : std::nullopt };
}

TaskList::Kind ListNavigation::kindToShow() const
{
    const std::optional<TaskList> active = activeList();
    return active ? active->kind() : TaskList::today;
}

void ListNavigation::showTasks(
    const TasksByFile &tasksByFile, std::shared_ptr<const ListDigest> digest)
{
    if (digest && digest->inputs().sameDayAndPlace(digestInputs())) {
        // Whatever the list queue is gathering is for older tasks than these.
        ++m_listSerial;
        m_listJobPending = false;
        showPublication(tasksByFile, std::move(digest));
        return;
    }
    assignPublished(this, m_tasksByFile, tasksByFile, &ListNavigation::tasksByFileChanged, true);
    rebuildLists();
    updateLauncherBadge();
    foldSearchTexts();
}

void ListNavigation::foldSearchTexts()
{
    const quint64 serial = ++m_searchSerial;
    m_work.pending()->fetch_add(1);
    m_listQueue->async([this, serial, tasks = m_tasksByFile, previous = m_searchTexts,
                           pending = m_work.pending()] {
        auto texts = std::make_shared<const SearchTexts>(SearchTexts::build(tasks, previous.get()));
        MainThread::post(this, [this, serial, texts] {
            m_work.noteActivity();
            if (serial != m_searchSerial)
                return;
            // The last store goes on the list queue: freeing a hundred thousand entries would
            // stall the window.
            m_listQueue->async([old = std::exchange(m_searchTexts, texts)] {});
            indexActiveList();
        });
        pending->fetch_sub(1);
    });
}

const ListSearchIndex *ListNavigation::searchIndexOf(const QList<SharedTask> &tasks) const
{
    // The shown smart list comes from the current digest (see activeListUnfiltered).
    const std::optional<TaskList> list = activeList();
    if (!m_searchIndex || !list || list->kind() == TaskList::file
        || !m_searchIndex->isOf(currentDigest(), list->kind())
        || m_searchIndex->rootCount() != tasks.size())
        return nullptr;
    return m_searchIndex.get();
}

void ListNavigation::indexActiveList()
{
    const std::optional<TaskList> list = activeList();
    const bool smart = list && list->kind() != TaskList::file;
    const ListDigest *digest = smart ? currentDigest() : nullptr;
    if (m_searchIndex && digest && m_searchIndex->isOf(digest, list->kind()))
        return;
    const quint64 serial = ++m_searchIndexSerial;
    // What the index keeps alive may be a whole publication: it is let go on the list queue.
    if (m_searchIndex)
        m_listQueue->async([old = std::exchange(m_searchIndex, nullptr)] {});
    if (!digest || !m_searchTexts)
        return;
    QList<SharedTask> tasks = activeListUnfiltered();
    if (tasks.size() < indexedListSize)
        return;
    m_work.pending()->fetch_add(1);
    m_listQueue->async(
        [this, serial, digest = m_digest, kind = list->kind(), tasks = std::move(tasks),
            texts = m_searchTexts, pending = m_work.pending()] {
            auto index = std::make_shared<const ListSearchIndex>(digest, kind, tasks, *texts);
            MainThread::post(this, [this, serial, index = std::move(index)]() mutable {
                m_work.noteActivity();
                if (serial == m_searchIndexSerial)
                    m_searchIndex = std::move(index);
                else
                    m_listQueue->async([old = std::move(index)] {});
            });
            pending->fetch_sub(1);
        });
}

void ListNavigation::rebuildLists()
{
    // Whatever the list queue is gathering is for older tasks than these.
    ++m_listSerial;
    m_listJobPending = false;
    m_digest = std::make_shared<const ListDigest>(ListDigest::build(m_tasksByFile, digestInputs()));
    m_smartTasks = {};
    assignPublished(this, m_lists, m_digest->lists(), &ListNavigation::listsChanged, true);
    if (!m_activeListId || !activeList())
        setActiveListId(todayListId.toString());
}

void ListNavigation::publishTasks(const TasksByFile &tasksByFile,
    const std::optional<std::pair<QList<QUrl>, QList<QUrl>>> &knownChanges,
    std::shared_ptr<ScanListParts> scanParts)
{
    const ListDigest::Inputs inputs = digestInputs();
    // A large vault's lists are long: even brought up to date note by note, they are merged
    // and shared on the list queue, and the main thread only shows them.
    const bool large = tasksByFile.size() > synchronousNoteLimit;
    std::optional<std::pair<QList<QUrl>, QList<QUrl>>> changes = knownChanges;
    // Unknown changes since the tasks shown are found by comparing them: at once for a small
    // vault, on the list queue for a large one.
    if (!changes && !large && m_digest && !m_tasksByFile.isEmpty()) {
        NoteChanges found = NoteChanges::between(m_tasksByFile, tasksByFile, false);
        changes = std::pair(std::move(found.replaced), std::move(found.removed));
    }
    if (!large && m_digest && !m_listJobPending && changes
        && changes->first.size() + changes->second.size() <= incrementalNoteLimit) {
        if (std::optional<ListDigest> next
            = m_digest->updated(tasksByFile, changes->first, changes->second, inputs)) {
            showPublication(tasksByFile, std::make_shared<const ListDigest>(std::move(*next)));
            return;
        }
    }
    // Whatever the list queue is gathering is for older tasks than these.
    const quint64 serial = ++m_listSerial;
    if (!large) {
        m_listJobPending = false;
        std::optional<ListDigest> digest
            = scanParts ? scanParts->digestOf(tasksByFile, inputs) : std::nullopt;
        showPublication(tasksByFile,
            std::make_shared<const ListDigest>(
                digest ? std::move(*digest) : ListDigest::build(tasksByFile, inputs)));
        return;
    }
    // The changes are since the tasks shown, which the digest shown was gathered from, whether
    // or not a later one is still being gathered.
    const std::shared_ptr<const ListDigest> base = m_digest;
    const TasksByFile shownTasks = changes ? TasksByFile() : m_tasksByFile;
    const TaskList::Kind shown = kindToShow();
    m_listJobPending = true;
    m_work.pending()->fetch_add(1);
    m_listQueue->async(
        [this, serial, base, shownTasks, tasksByFile, changes, inputs, shown,
            scanParts = std::move(scanParts), helpers = &m_services.workQueues->userInitiated(),
            pending = m_work.pending()] {
            // The scan gathered its notes' lists as it read them: they only need merging.
            std::optional<ListDigest> digest
                = scanParts ? scanParts->digestOf(tasksByFile, inputs, helpers) : std::nullopt;
            if (!digest && base && changes) {
                digest = base->updated(tasksByFile, changes->first, changes->second, inputs);
            } else if (!digest && base && !shownTasks.isEmpty()) {
                // A scan that follows the cache keeps the lists of the notes it found unchanged:
                // only the others are gathered again, unless most of them changed.
                const NoteChanges found = NoteChanges::between(shownTasks, tasksByFile, false);
                if (found.replaced.size() + found.removed.size() <= tasksByFile.size() / 4)
                    digest = base->updated(tasksByFile, found.replaced, found.removed, inputs);
            }
            if (!digest)
                digest = ListDigest::build(tasksByFile, inputs, helpers);
            digest->share(shown, helpers);
            // Today and Inbox, the lists most switched between, are shared whichever shows:
            // taking a long list's tasks out of the digest held up a switch to it on the main
            // thread, each task costing a count on its note's list.
            for (const TaskList::Kind kind : { TaskList::today, TaskList::inbox }) {
                if (kind != shown)
                    digest->share(kind, helpers);
            }
            // Which of the shown list's tasks went and came is known here: the rows shown are
            // brought up to date from that, not by walking a long list on the main thread.
            std::optional<QList<ListChange>> change
                = base ? digest->changesSince(*base, shown) : std::nullopt;
            auto shared = std::make_shared<const ListDigest>(std::move(*digest));
            MainThread::post(
                this, [this, serial, tasksByFile, shared, change = std::move(change)]() mutable {
                    m_work.noteActivity();
                    if (serial != m_listSerial)
                        return;
                    m_listJobPending = false;
                    showPublication(tasksByFile, shared, std::move(change));
                });
            pending->fetch_sub(1);
        });
}

void ListNavigation::showPublication(const TasksByFile &tasksByFile,
    std::shared_ptr<const ListDigest> digest, std::optional<QList<ListChange>> change)
{
    // Both fields change before either signal: a view woken by one reads both as they are.
    TasksByFile previous = std::exchange(m_tasksByFile, tasksByFile);
    std::shared_ptr<const ListDigest> previousDigest = std::exchange(m_digest, std::move(digest));
    std::array<SmartTasks, 3> previousTasks = std::exchange(m_smartTasks, {});
    m_lists = m_digest->lists();
    // Told to the views refreshing on these signals only: it holds the tasks shown before.
    m_publishedChange = std::move(change);
    Q_EMIT tasksByFileChanged();
    Q_EMIT listsChanged();
    m_publishedChange.reset();
    if (!m_activeListId || !activeList())
        setActiveListId(todayListId.toString());
    updateLauncherBadge();
    setIsLoading(false);
    foldSearchTexts();
    // The views have let go of the tasks shown before: what only they kept (a whole vault's
    // tasks when the scan replaces the cache's) is freed on a worker, not here.
    m_services.workQueues->asyncUtility(
        [previous = std::move(previous), previousDigest = std::move(previousDigest),
            previousTasks = std::move(previousTasks)] {});
}

const ListDigest *ListNavigation::currentDigest() const
{
    if (!m_digest || !m_digest->inputs().sameDayAndPlace(digestInputs()))
        return nullptr;
    return m_digest.get();
}

std::optional<TaskList> ListNavigation::activeList() const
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
        const TaskList list = TaskList::makeFile(*url, ListDigest::listDisplayName(*url));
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

QList<TaskList> ListNavigation::smartLists() const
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

void ListNavigation::selectList(const QString &listId)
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

bool ListNavigation::canGoBack() const
{
    return m_navIndex >= 1;
}

bool ListNavigation::canGoForward() const
{
    return m_navIndex >= 0 && m_navIndex < m_recentListIds.size() - 1;
}

void ListNavigation::goBack()
{
    if (!canGoBack())
        return;
    --m_navIndex;
    setActiveListId(m_recentListIds.at(m_navIndex));
}

void ListNavigation::goForward()
{
    if (!canGoForward())
        return;
    ++m_navIndex;
    setActiveListId(m_recentListIds.at(m_navIndex));
}

// ---- Queries ----

QList<SharedTask> ListNavigation::activeListUnfiltered() const
{
    const std::optional<TaskList> list = activeList();
    if (!list)
        return {};
    // A digest of another day (past midnight, before the next publication) no longer holds.
    const ListDigest *digest = list->kind() == TaskList::file ? nullptr : currentDigest();
    if (digest)
        return smartTasks(*digest, list->kind()).tasks;
    switch (list->kind()) {
    case TaskList::today:
        return sharedTasks(
            ListQueries::todayTasks(m_tasksByFile, todayDailyNoteURL(), dateContext()));
    case TaskList::inbox:
        return sharedTasks(ListQueries::inboxTasks(m_tasksByFile, todayDailyNoteURL()));
    case TaskList::completed:
        return sharedTasks(ListQueries::completedTasks(m_tasksByFile));
    case TaskList::file:
        return sharedTasks(m_tasksByFile.value(ListQueries::noteKey(list->fileURL())));
    }
    return {};
}

const ListNavigation::SmartTasks &ListNavigation::smartTasks(
    const ListDigest &digest, TaskList::Kind kind) const
{
    SmartTasks &kept = m_smartTasks.at(size_t(kind));
    if (kept.digest == &digest && kept.kind == kind)
        return kept;
    SmartTasks taken { &digest, kind, {}, {}, {} };
    QThreadPool *pool = &helpers();
    switch (kind) {
    case TaskList::today:
        taken.tasks = digest.today(pool);
        // A neglected vault's Today is all overdue: the section is the list itself.
        taken.overdue = digest.allOverdue() ? taken.tasks : digest.overdue(pool);
        taken.dueToday = digest.allDueToday() ? taken.tasks : digest.dueToday(pool);
        break;
    case TaskList::inbox:
        taken.tasks = digest.inbox(pool);
        break;
    case TaskList::completed:
        taken.tasks = digest.completed(pool);
        break;
    case TaskList::file:
        break;
    }
    kept = std::move(taken);
    return kept;
}

QList<SharedTask> ListNavigation::sharedTasksForActiveList() const
{
    return filtered(activeListUnfiltered(), nullptr);
}

QList<SharedTask> ListNavigation::filtered(
    const QList<SharedTask> &tasks, QList<qsizetype> *kept) const
{
    if (!isFiltering()) {
        if (kept) {
            kept->resize(tasks.size());
            std::iota(kept->begin(), kept->end(), 0);
        }
        return tasks;
    }
    // Each task folded once per publication, not once per keystroke. A long list is searched
    // through its forms laid end to end, numbered as its tasks are walked (see ListSearchIndex).
    return filterOver(searchIndexOf(tasks)).apply(tasks, kept, &helpers());
}

ListFilter ListNavigation::filterOver(const ListSearchIndex *index) const
{
    return ListFilter(ListQueries::searchable(Text::trimmed(m_searchQuery)),
        m_tagFilter ? std::optional(ListQueries::searchable(*m_tagFilter)) : std::nullopt,
        m_searchTexts.get(), index);
}

bool ListNavigation::isFiltering() const
{
    return m_tagFilter || !ListQueries::searchable(Text::trimmed(m_searchQuery)).isEmpty();
}

ListNavigation::ShownTasks ListNavigation::shownTasks() const
{
    const std::optional<TaskList> list = activeList();
    const QList<SharedTask> unfiltered = activeListUnfiltered();
    const bool today = list && list->kind() == TaskList::today;
    if (!today) {
        const bool smart = list && list->kind() != TaskList::file;
        if (!smart || !isFiltering())
            return { filtered(unfiltered, nullptr), {}, {}, unfiltered,
                smart ? m_publishedChange : std::nullopt, {}, {}, {} };
    } else if (const ListDigest *digest = currentDigest(); digest && !isFiltering()) {
        // Unfiltered, the sections are the digest's own, shared as it was gathered.
        const SmartTasks &whole = smartTasks(*digest, TaskList::today);
        return { unfiltered, whole.overdue, whole.dueToday, unfiltered, m_publishedChange, {}, {},
            {} };
    }
    ShownTasks shown { {}, {}, {}, unfiltered, std::nullopt, {}, {}, {} };
    // A long list's tasks kept whole are told by place, not shared one by one.
    if (const ListSearchIndex *index = isFiltering() ? searchIndexOf(unfiltered) : nullptr)
        shown.byPlace = filterOver(index).places(unfiltered, &helpers());
    if (!shown.byPlace)
        shown.tasks = filtered(unfiltered, &shown.kept);
    if (!today)
        return shown;
    const QList<qsizetype> &kept = shown.byPlace ? shown.byPlace->places : shown.kept;
    const QList<quint8> sections = todaySections(unfiltered);
    shown.keptSections.reserve(kept.size());
    for (const qsizetype i : kept)
        shown.keptSections.append(sections.at(i));
    if (!shown.byPlace)
        splitToday(shown);
    return shown;
}

void ListNavigation::takeOutKept(ShownTasks &shown)
{
    if (!shown.byPlace)
        return;
    shown.tasks = shown.byPlace->tasksOf(shown.whole);
    shown.kept = std::exchange(shown.byPlace, std::nullopt)->places;
    if (!shown.keptSections.isEmpty())
        splitToday(shown);
}

void ListNavigation::splitToday(ShownTasks &shown)
{
    const QList<quint8> sections = std::exchange(shown.keptSections, {});
    const QList<qsizetype> &kept = shown.kept;
    // A section holding every shown task (a neglected vault's Today is all overdue) shares
    // the shown list rather than copying it.
    qsizetype overdue = 0;
    qsizetype dueToday = 0;
    for (const quint8 of : sections) {
        overdue += of & 1;
        dueToday += (of & 2) >> 1;
    }
    if (overdue == kept.size())
        shown.overdue = shown.tasks;
    else
        shown.overdue.reserve(overdue);
    if (dueToday == kept.size())
        shown.dueToday = shown.tasks;
    else
        shown.dueToday.reserve(dueToday);
    for (qsizetype i = 0; i < kept.size(); ++i) {
        const quint8 of = sections.at(i);
        if ((of & 1) && overdue != kept.size())
            shown.overdue.append(shown.tasks.at(i));
        if ((of & 2) && dueToday != kept.size())
            shown.dueToday.append(shown.tasks.at(i));
    }
}

QList<quint8> ListNavigation::todaySections(const QList<SharedTask> &today) const
{
    // The digest's Today list is `today`, its sections sorted out as it was gathered.
    if (const ListDigest *digest = currentDigest())
        return digest->todaySections();
    const std::optional<QUrl> daily = todayDailyNoteURL();
    const TodayRange range(dateContext());
    QList<quint8> sections;
    sections.reserve(today.size());
    for (const SharedTask &task : today) {
        sections.append(quint8((range.isBefore(task->due ? task->due : task->scheduled) ? 1 : 0)
            | (ListQueries::dueTodayIn(*task, daily, range) ? 2 : 0)));
    }
    return sections;
}

QList<TaskItem> ListNavigation::tasksForActiveList() const
{
    return copiedTasks(sharedTasksForActiveList());
}

int ListNavigation::todayCount() const
{
    if (const ListDigest *digest = currentDigest())
        return digest->todayCount();
    return int(ListQueries::todayTasks(m_tasksByFile, todayDailyNoteURL(), dateContext()).size());
}

int ListNavigation::inboxCount() const
{
    if (const ListDigest *digest = currentDigest())
        return digest->inboxCount();
    return int(ListQueries::inboxTasks(m_tasksByFile, todayDailyNoteURL()).size());
}

QList<TaskItem> ListNavigation::completedTasks() const
{
    return ListQueries::completedTasks(m_tasksByFile);
}

const ListTally *ListNavigation::unfilteredTally() const
{
    const std::optional<TaskList> list = activeList();
    if (!list || list->kind() == TaskList::file || !Text::trimmed(m_searchQuery).isEmpty()
        || m_tagFilter)
        return nullptr;
    const ListDigest *digest = currentDigest();
    return digest ? &digest->tally(list->kind()) : nullptr;
}

QList<std::pair<QString, int>> ListNavigation::tagCounts(int limit) const
{
    return shownTally(sharedTasksForActiveList()).topTags(limit);
}

std::pair<int, int> ListNavigation::activeListCounts() const
{
    const ListTally tally = shownTally(sharedTasksForActiveList());
    return { tally.open, tally.done };
}

ListTally ListNavigation::shownTally(const ShownTasks &shown) const
{
    if (!shown.byPlace)
        return shownTally(shown.tasks);
    const std::optional<TaskList> list = activeList();
    const ListDigest *digest = currentDigest();
    const KeptPlaces &kept = *shown.byPlace;
    ListTally tally;
    if (digest && list && list->kind() != TaskList::file
        && kept.places.size() * 2 >= shown.whole.size()) {
        // The list's tasks by place are the digest's (see activeListUnfiltered): its tally
        // less that of the tasks left out reads only those.
        QList<qsizetype> left;
        left.reserve(shown.whole.size() - kept.places.size());
        qsizetype next = 0;
        for (qsizetype i = 0; i < shown.whole.size(); ++i) {
            if (next < kept.places.size() && kept.places.at(next) == i)
                ++next;
            else
                left.append(i);
        }
        tally = digest->tally(list->kind());
        tally.add(ListTally::of(shown.whole, &left, &helpers()), -1);
    } else {
        tally = ListTally::of(shown.whole, &kept.places, &helpers());
    }
    // Each copy counts for what it kept of its task.
    for (qsizetype copy = 0; copy < kept.copies.size(); ++copy) {
        tally.add(*shown.whole.at(kept.places.at(kept.copiedAt.at(copy))), -1);
        tally.add(*kept.copies.at(copy), 1);
    }
    return tally;
}

ListTally ListNavigation::shownTally(const QList<SharedTask> &shown) const
{
    if (const ListTally *tally = unfilteredTally())
        return *tally;
    return ListTally::of(shown, &helpers());
}

std::optional<TaskItem> ListNavigation::publishedTask(const QUrl &fileURL, int lineIndex) const
{
    const auto note = m_tasksByFile.constFind(ListQueries::noteKey(fileURL));
    if (note == m_tasksByFile.cend())
        return std::nullopt;
    if (const TaskItem *task = findByLine(*note, lineIndex))
        return *task;
    return std::nullopt;
}

std::optional<QUrl> ListNavigation::todayDailyNoteURL() const
{
    if (!m_vault)
        return std::nullopt;
    if (!m_dailyNoteSource || m_dailyNoteSource->first != m_vault->id) {
        m_dailyNoteSource = std::pair(m_vault->id,
            DailyNoteResolver::source(*m_vault, *m_services.vaultManager, *m_services.defaults));
    }
    const DailyNoteResolver::Source &source = m_dailyNoteSource->second;
    const DateContext date = dateContext();
    const QDate day = date.today();
    // Each query of a publication asks again: the note is worked out once per day and setting.
    if (!m_dailyNote || m_dailyNote->vaultId != m_vault->id || m_dailyNote->source != source
        || m_dailyNote->day != day || m_dailyNote->zone != date.zone) {
        ++m_dailyNotesWorkedOut;
        m_dailyNote = DailyNoteMemo { m_vault->id, source, day, date.zone,
            DailyNoteResolver::dailyNoteURL(*m_vault, source, date) };
    }
    return m_dailyNote->url;
}

// ---- Badge ----

int ListNavigation::launcherBadgeCount() const
{
    const TodayRange today(dateContext());
    const std::optional<QUrl> daily = todayDailyNoteURL();
    const auto count = [&](const TaskItem &task) {
        return (today.isBefore(task.due ? task.due : task.scheduled) ? 1 : 0)
            + (ListQueries::dueTodayIn(task, daily, today) ? 1 : 0);
    };
    int total = 0;
    // The Today list unfiltered, the state after launch, counted as it was gathered.
    if (m_activeListId == todayListId && Text::trimmed(m_searchQuery).isEmpty() && !m_tagFilter) {
        if (const ListDigest *digest = currentDigest())
            return digest->todayBadgeCount();
    }
    for (const SharedTask &task : sharedTasksForActiveList())
        total += count(*task);
    return total;
}

void ListNavigation::updateLauncherBadge()
{
    m_services.badge->setCount(launcherBadgeCount());
}

// ---- Folder tree ----

FolderNode ListNavigation::folderTree() const
{
    const std::optional<QUrl> vaultPath
        = m_vault ? std::optional(m_vault->path) : std::optional<QUrl>();
    // Gathered with the lists, for the vault they were gathered in.
    if (m_digest && m_digest->lists().isSharedWith(m_lists)
        && m_digest->inputs().vaultPath == vaultPath)
        return m_digest->folderTree();
    return ListQueries::folderTree(m_lists, vaultPath);
}

} // namespace Quorrel
