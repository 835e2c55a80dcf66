#pragma once
// List navigation: the tasks on show with the lists gathered from them (the smart lists, one
// list per note, the folder tree), the shown list with its back/forward history, the search and
// tag filters, every query the views and the launcher badge ask of the shown list. Main thread.

#include <array>
#include <atomic>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include <QDate>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThreadPool>
#include <QTimeZone>
#include <QUrl>

#include "app/appservices.h"
#include "app/foldernode.h"
#include "app/keptplaces.h"
#include "app/listdigest.h"
#include "app/listtally.h"
#include "model/datecontext.h"
#include "model/sharedtask.h"
#include "model/taskitem.h"
#include "model/tasklist.h"
#include "vault/discovery/vault.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/tasksbyfile.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

class BackgroundWork;
class ListFilter;
class ListSearchIndex;
class ScanListParts;
class SearchTexts;
class SerialQueue;

class ListNavigation final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListNavigation)

    // Published fields: each notifies through its own signal, always on the main thread.
    Q_PROPERTY(QList<Quorrel::TaskList> lists READ lists NOTIFY listsChanged)
    Q_PROPERTY(std::optional<QString> activeListId READ activeListId NOTIFY activeListIdChanged)
    Q_PROPERTY(Quorrel::TasksByFile tasksByFile READ tasksByFile NOTIFY tasksByFileChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(
        std::optional<QString> tagFilter READ tagFilter WRITE setTagFilter NOTIFY tagFilterChanged)

public:
    static constexpr QStringView todayListId = u"smart.today";
    // How many list ids the back/forward history keeps.
    static constexpr int historyLimit = 50;

    // `work` counts the lists gathered off the main thread; it outlives the navigation.
    ListNavigation(const AppServices &services, BackgroundWork &work, QObject *parent = nullptr);
    ~ListNavigation() override;

    // ---- Published fields (read on the main thread) ----
    // Today, Inbox, Completed, then one list per note with tasks in name order.
    const QList<TaskList> &lists() const { return m_lists; }
    const std::optional<QString> &activeListId() const { return m_activeListId; }
    // Every note of the selected vault that has tasks: its canonical URL (noteKey) to its root
    // tasks in line order.
    const TasksByFile &tasksByFile() const { return m_tasksByFile; }
    // On while the selected vault's tasks are read and no cached copy could be shown.
    bool isLoading() const { return m_isLoading; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<QString> &tagFilter() const { return m_tagFilter; }

    void setSearchQuery(const QString &query);
    void setTagFilter(const std::optional<QString> &tag);

    // ---- The tasks on show: fed by the vault session ----
    // The vault whose tasks are shown: its folder roots the folder tree, its daily note is
    // Today's. Follows the session's selection.
    void setVault(const std::optional<Vault> &vault);
    // Shows these tasks (a vault's cached copy) with their lists and badge: those of `digest`
    // when it was gathered from them for today's inputs, else gathered now.
    void showTasks(
        const TasksByFile &tasksByFile, std::shared_ptr<const ListDigest> digest = nullptr);
    // What the lists of tasks shown now would depend on besides the tasks, for gathering them
    // on another thread.
    ListDigest::Inputs digestInputs() const;
    // The kind of list the next publication shows: the shown list's, else Today's, which a
    // publication falls back to. A digest gathered on another thread shares its tasks there.
    TaskList::Kind kindToShow() const;
    // The digest of the last publication while it still holds (same day, daily note, vault).
    const ListDigest *currentDigest() const;
    void setIsLoading(bool loading);
    // Shows the publication's lists: at once from the last digest when few notes changed since
    // the shown tasks (`changes`: the notes whose task lists were replaced and the removed
    // ones, when known; else they are found by comparing the tasks, on the list queue for a
    // large vault), else once gathered on the list queue, or merged from `scanParts` when those
    // hold exactly its notes.
    void publishTasks(const TasksByFile &tasksByFile,
        const std::optional<std::pair<QList<QUrl>, QList<QUrl>>> &changes,
        std::shared_ptr<ScanListParts> scanParts = nullptr);
    // Drops what the list queue is gathering: it is for tasks older than what comes next.
    void discardGathering();
    // Obsidian's Daily Notes settings are read again at the next question about today's note.
    void forgetDailyNotesConfig();

    // ---- Lists and navigation ----
    // Rebuilds `lists` from `tasksByFile` and falls back to Today when the active list left.
    void rebuildLists();
    // Shows the overdue plus due-today count of the shown list (filters applied) on the badge.
    void updateLauncherBadge();
    std::optional<TaskList> activeList() const;
    // `lists` without the note lists.
    QList<TaskList> smartLists() const;
    // Shows the list and records it in the history (nothing when it is already shown).
    void selectList(const QString &listId);
    bool canGoBack() const;
    bool canGoForward() const;
    void goBack();
    void goForward();
    // The history, oldest first, and the cursor in it (-1 while empty).
    const QStringList &recentListIds() const { return m_recentListIds; }
    int navIndex() const { return m_navIndex; }

    // ---- Queries (the smart lists as gathered at the last publication) ----
    // The shown list's tasks after the search and tag filters.
    QList<TaskItem> tasksForActiveList() const;
    // The same tasks, shared in place where no filter applies.
    QList<SharedTask> sharedTasksForActiveList() const;
    // The number of tasks of Today and of Inbox.
    int todayCount() const;
    int inboxCount() const;
    QList<TaskItem> completedTasks() const;
    // The tags of the shown list's tasks (subtasks too) by count, highest first; at most
    // `limit`.
    QList<std::pair<QString, int>> tagCounts(int limit) const;
    // The unfinished and the finished tasks of the shown list, subtasks too.
    std::pair<int, int> activeListCounts() const;
    // The shown list's tasks after the filters and, on Today, its overdue and due-today
    // sections of them, worked out together: what a view of the list shows.
    struct ShownTasks {
        QList<SharedTask> tasks;
        QList<SharedTask> overdue;
        QList<SharedTask> dueToday;
        // The list's tasks before the filters: `tasks` itself, shared, when no filter applies.
        QList<SharedTask> whole;
        // While a publication is told, when the list is a whole smart list: how its runs
        // changed since the last publication (see ListDigest::changesSince).
        std::optional<QList<ListChange>> change;
        // While a filter applies to a smart list: the place in `whole` of each of `tasks`.
        QList<qsizetype> kept;
        // While a filter applies to a long smart list laid out for the search: what it keeps,
        // told by place in `whole`, with `tasks`, `kept` and the sections left empty (see
        // takeOutKept); on Today, the sections of each task kept (1 overdue, 2 due today).
        std::optional<KeptPlaces> byPlace;
        QList<quint8> keptSections;
    };
    ShownTasks shownTasks() const;
    // Fills in the tasks, places and sections of `shown` that its places tell.
    static void takeOutKept(ShownTasks &shown);
    // shownTally() of the tasks `shown` holds or tells by place. A filter keeping most of a
    // long list is counted as the whole list less what it leaves out.
    ListTally shownTally(const ShownTasks &shown) const;
    // The two above counted together over `shown`, what sharedTasksForActiveList() gave, the
    // tasks shared from it: a view showing the list filters and counts it once per refresh.
    ListTally shownTally(const QList<SharedTask> &shown) const;
    // The task on that line of a note as last published, each task searched before its
    // subtasks.
    std::optional<TaskItem> publishedTask(const QUrl &fileURL, int lineIndex) const;
    // Today's daily note of the shown vault (it need not exist). Obsidian's Daily Notes
    // settings are read once per publication and vault.
    std::optional<QUrl> todayDailyNoteURL() const;
    // How many times today's daily note was worked out rather than taken from the last answer.
    int dailyNotesWorkedOutForTesting() const { return m_dailyNotesWorkedOut; }
    // The pool whose idle threads share a long list's filtering and counting with the main
    // thread; views building that list's rows may ask them too.
    QThreadPool &helpers() const;
    // The current moment and zone, from the clock the navigation was given.
    DateContext dateContext() const;
    // The shown vault's folder tree of note lists.
    FolderNode folderTree() const;

    // Ready once the lists of the publications handed over so far are gathered (at once when
    // none are being gathered): work that would compete with them for the cores waits for it.
    std::shared_future<void> listsGathered();
    // Waits until the list queue ran what it was given (tests).
    void drainForTesting();
    // Runs `work` on the list queue after what it was given (tests).
    void runOnListQueueForTesting(std::function<void()> work);
    // Waits for the list gathering and search folding still queued: nothing runs on the list
    // queue afterwards unless given new work (a process ending without destroying this).
    void finishQueuedWork();

Q_SIGNALS:
    // After every change of tasksByFile too (each publication), once: views of the lists
    // and their tasks refresh on this alone.
    void listsChanged();
    void activeListIdChanged();
    // Always followed by listsChanged.
    void tasksByFileChanged();
    void isLoadingChanged();
    void searchQueryChanged();
    void tagFilterChanged();

private:
    void setActiveListId(const std::optional<QString> &id);
    // The count the badge shows for the shown list.
    int launcherBadgeCount() const;
    QList<SharedTask> activeListUnfiltered() const;
    // Whether the search or the tag filter leaves any task out.
    bool isFiltering() const;
    // The tasks of `unfiltered` the filters keep; with `kept`, the place of each in it.
    QList<SharedTask> filtered(const QList<SharedTask> &unfiltered, QList<qsizetype> *kept) const;
    // The filters over `index`, the laid out forms of the list filtered, if any.
    ListFilter filterOver(const ListSearchIndex *index) const;
    // Puts the tasks in Today's sections by `keptSections`, those of each.
    static void splitToday(ShownTasks &shown);
    // Of each task of `today` (the Today list unfiltered): overdue (1), due today (2), both.
    QList<quint8> todaySections(const QList<SharedTask> &today) const;
    // What the digest counted of the shown smart list, when no filter applies.
    const ListTally *unfilteredTally() const;
    // Shows the tasks with the lists gathered for them; `change`: how the shown list's runs
    // changed since the digest shown so far, when known.
    void showPublication(const TasksByFile &tasksByFile, std::shared_ptr<const ListDigest> digest,
        std::optional<QList<ListChange>> change = std::nullopt);
    // Folds the shown tasks' texts for the search on the list queue; until they are in, the
    // filters fold what the last fold did not hold.
    void foldSearchTexts();
    // Lays out the forms of the shown smart list for the filters on the list queue, when it
    // is long and they are not laid out yet.
    void indexActiveList();
    // The laid out forms of `tasks` when they are the shown smart list's and laid out.
    const ListSearchIndex *searchIndexOf(const QList<SharedTask> &tasks) const;
    // The tasks of a smart list as `digest` gathered them, with Today's sections.
    struct SmartTasks {
        const ListDigest *digest = nullptr;
        TaskList::Kind kind = TaskList::file;
        QList<SharedTask> tasks;
        QList<SharedTask> overdue;
        QList<SharedTask> dueToday;
    };
    // Those of the `kind` smart list of `digest`, taken out of it once for as long as the list
    // and the digest are shown: every refresh and filter shares them rather than copying a
    // list of a hundred thousand tasks again.
    const SmartTasks &smartTasks(const ListDigest &digest, TaskList::Kind kind) const;

    const AppServices m_services;
    BackgroundWork &m_work;

    std::optional<Vault> m_vault;
    QList<TaskList> m_lists;
    std::optional<QString> m_activeListId;
    TasksByFile m_tasksByFile;
    bool m_isLoading = false;
    QString m_searchQuery;
    std::optional<QString> m_tagFilter;
    QStringList m_recentListIds;
    int m_navIndex = -1;
    // Where the vault with that id keeps its daily notes (Obsidian's Daily Notes settings or
    // ours), as read since the last publication or the last change of our settings: each query
    // of a publication asks, and the settings file is not looked at again for each.
    mutable std::optional<std::pair<QString, DailyNoteResolver::Source>> m_dailyNoteSource;
    // Today's daily note as last worked out, with what it was worked out from.
    struct DailyNoteMemo {
        QString vaultId;
        DailyNoteResolver::Source source;
        QDate day;
        QTimeZone zone;
        std::optional<QUrl> url;
    };
    mutable std::optional<DailyNoteMemo> m_dailyNote;
    mutable int m_dailyNotesWorkedOut = 0;
    // The lists of the shown tasks; never null once a vault was shown.
    std::shared_ptr<const ListDigest> m_digest;
    // The smart lists' tasks as last taken out of m_digest, by kind; emptied with every new one.
    // Each smart list is taken out once per digest: switching back and forth between long lists
    // takes none out again.
    mutable std::array<SmartTasks, 3> m_smartTasks;
    // How the shown list changed with the publication being told, while it is told.
    std::optional<QList<ListChange>> m_publishedChange;
    // Gathers the lists of large publications; each result is shown only while its serial is
    // the latest.
    std::unique_ptr<SerialQueue> m_listQueue;
    quint64 m_listSerial = 0;
    bool m_listJobPending = false;
    // The search forms of the tasks shown (or of those shown before, until these are folded).
    std::shared_ptr<const SearchTexts> m_searchTexts;
    quint64 m_searchSerial = 0;
    // The forms of the shown smart list's tasks when it is long, laid out on the list queue
    // for each publication and list; each result is taken only while its serial is the latest.
    std::shared_ptr<const ListSearchIndex> m_searchIndex;
    quint64 m_searchIndexSerial = 0;
};

} // namespace Quorrel
