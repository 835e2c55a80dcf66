#pragma once
// The one controller of the running program: the selected vault and its indexing, every note's
// tasks, the lists with their history and queries, the folder tree and the badge. Lives on the
// main thread; every field is read and written there, and every signal is emitted there.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "app/appservices.h"
#include "app/apptheme.h"
#include "app/backgroundwork.h"
#include "app/editpipeline.h"
#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "model/priority.h"
#include "model/sharedtask.h"
#include "model/taskitem.h"
#include "model/tasklist.h"
#include "model/taskref.h"
#include "model/taskstatus.h"
#include "platform/log.h"
#include "vault/tasksbyfile.h"
#include "vault/vault.h"
#include "vault/vaultmanager.h"

namespace Quorrel {

class ListDigest;
struct ListTally;
class SerialQueue;
class VaultIndexer;

class AppState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppState)

    // Published fields: each notifies through its own signal, always on the main thread.
    Q_PROPERTY(QList<Quorrel::Vault> vaults READ vaults NOTIFY vaultsChanged)
    Q_PROPERTY(
        std::optional<Quorrel::Vault> selectedVault READ selectedVault NOTIFY selectedVaultChanged)
    Q_PROPERTY(QList<Quorrel::TaskList> lists READ lists NOTIFY listsChanged)
    Q_PROPERTY(std::optional<QString> activeListId READ activeListId NOTIFY activeListIdChanged)
    Q_PROPERTY(Quorrel::TasksByFile tasksByFile READ tasksByFile NOTIFY tasksByFileChanged)
    Q_PROPERTY(std::optional<Quorrel::TaskRef> selectedTaskRef READ selectedTaskRef WRITE
            setSelectedTaskRef NOTIFY selectedTaskRefChanged)
    Q_PROPERTY(bool isLoading READ isLoading NOTIFY isLoadingChanged)
    Q_PROPERTY(QString searchQuery READ searchQuery WRITE setSearchQuery NOTIFY searchQueryChanged)
    Q_PROPERTY(
        std::optional<QString> tagFilter READ tagFilter WRITE setTagFilter NOTIFY tagFilterChanged)
    Q_PROPERTY(bool showListSwitcher READ showListSwitcher WRITE setShowListSwitcher NOTIFY
            showListSwitcherChanged)
    Q_PROPERTY(int requestComposerFocusTick READ requestComposerFocusTick WRITE
            setRequestComposerFocusTick NOTIFY requestComposerFocusTickChanged)
    Q_PROPERTY(int requestSearchFocusTick READ requestSearchFocusTick WRITE
            setRequestSearchFocusTick NOTIFY requestSearchFocusTickChanged)
    Q_PROPERTY(Quorrel::ParserSettings parserSettings READ parserSettings WRITE setParserSettings
            NOTIFY parserSettingsChanged)
    Q_PROPERTY(Quorrel::AppTheme theme READ theme WRITE setTheme NOTIFY themeChanged)
    Q_PROPERTY(bool needsObsidianConfigPermission READ needsObsidianConfigPermission WRITE
            setNeedsObsidianConfigPermission NOTIFY needsObsidianConfigPermissionChanged)
    Q_PROPERTY(QList<Quorrel::VaultPermissionEntry> vaultsNeedingPermission READ
            vaultsNeedingPermission NOTIFY vaultsNeedingPermissionChanged)
    Q_PROPERTY(bool showPermissionSheet READ showPermissionSheet WRITE setShowPermissionSheet NOTIFY
            showPermissionSheetChanged)

public:
    // One folder of the sidebar's tree: the notes with tasks directly in it and the
    // sub-folders that hold such notes somewhere below. Plain value.
    struct FolderNode {
        // Relative to the vault folder, "/"-separated, no leading or trailing "/"; empty for
        // the vault folder itself.
        QString path;
        // The last component of `path`; empty for the root.
        QString displayName;
        // The note lists directly in this folder, in list order.
        QList<TaskList> lists;
        // The sub-folders with at least one note list below them, in folder-name order.
        QList<FolderNode> children;

        // `path`, or "__root__" for the root: the key under which the sidebar remembers it.
        QString id() const;
        // The lists of this node and of all its descendants.
        int listCount() const;
        // All four fields, children recursively.
        friend bool operator==(const FolderNode &a, const FolderNode &b);
    };

    static constexpr QStringView themeKey = u"qrl.theme";
    static constexpr QStringView defaultVaultIdKey = u"defaultVaultId";
    static constexpr QStringView demoModeEnabledKey = u"demoModeEnabled";
    static constexpr QStringView desktopSearchIndexingEnabledKey = u"spotlightIndexingEnabled";
    static constexpr QStringView reconcileQueueLabel = u"com.pellwick.quorrel.identity.reconcile";
    static constexpr QStringView todayListId = u"smart.today";
    // How many list ids the back/forward history keeps.
    static constexpr int historyLimit = 50;
    // How long a publication's tasks may wait for the task cache: the publications meanwhile
    // are written once, as the last of them.
    static constexpr std::chrono::milliseconds cacheSaveDelay { 10000 };

    // Sets every field to its initial value and reads the theme; touches no vault. The creator
    // calls start() next (the shell right away; tests once their observers are connected).
    explicit AppState(const AppServices &services, QObject *parent = nullptr);
    // Stops indexing (the identity store saves what is pending).
    ~AppState() override;

    // ---- Published fields (read on the main thread) ----
    const QList<Vault> &vaults() const { return m_vaults; }
    const std::optional<Vault> &selectedVault() const { return m_selectedVault; }
    // Today, Inbox, Completed, then one list per note with tasks in name order.
    const QList<TaskList> &lists() const { return m_lists; }
    const std::optional<QString> &activeListId() const { return m_activeListId; }
    // Every note of the selected vault that has tasks: its canonical URL (noteKey) to its root
    // tasks in line order.
    const TasksByFile &tasksByFile() const { return m_tasksByFile; }
    const std::optional<TaskRef> &selectedTaskRef() const { return m_selectedTaskRef; }
    // On while the selected vault's tasks are read and no cached copy could be shown.
    bool isLoading() const { return m_isLoading; }
    const QString &searchQuery() const { return m_searchQuery; }
    const std::optional<QString> &tagFilter() const { return m_tagFilter; }
    bool showListSwitcher() const { return m_showListSwitcher; }
    // Incremented to ask the list screen to focus its composer or its search field.
    int requestComposerFocusTick() const { return m_requestComposerFocusTick; }
    int requestSearchFocusTick() const { return m_requestSearchFocusTick; }
    // Handed (copied) to each new indexer; a change takes effect at the next selectVault().
    const ParserSettings &parserSettings() const { return m_parserSettings; }
    AppTheme theme() const { return m_theme; }
    bool needsObsidianConfigPermission() const { return m_needsObsidianConfigPermission; }
    const QList<VaultPermissionEntry> &vaultsNeedingPermission() const
    {
        return m_vaultsNeedingPermission;
    }
    bool showPermissionSheet() const { return m_showPermissionSheet; }

    // ---- Writable fields (the views' bindings) ----
    void setSelectedTaskRef(const std::optional<TaskRef> &ref);
    void setSearchQuery(const QString &query);
    void setTagFilter(const std::optional<QString> &tag);
    void setShowListSwitcher(bool show);
    void setRequestComposerFocusTick(int tick);
    void setRequestSearchFocusTick(int tick);
    void setParserSettings(const ParserSettings &settings);
    // Stores the raw value under "qrl.theme" on every call, also for the current theme.
    void setTheme(AppTheme theme);
    void setShowPermissionSheet(bool show);
    // The setup views clear it once the user granted the configuration folder.
    void setNeedsObsidianConfigPermission(bool needs);

    // ---- Start-up, vaults and indexing ----
    // Decides the configuration permission, loads the vaults (selecting one), refreshes the
    // vaults needing a grant and may turn the permission sheet on (never off). Also after a
    // demo-mode switch.
    void start();
    // Fills `vaults` and selects the current vault, else the stored default, else the first;
    // with no vault, stops indexing and keeps the tasks and lists shown.
    void loadVaults();
    // The configuration's vaults needing a grant, then a placeholder for each vault whose
    // stored grant failed.
    void refreshVaultPermissions();
    // Asks for that vault's folder; once granted, reloads and closes the sheet when nothing
    // is missing any more.
    void completeVaultAccessGrant(const VaultPermissionEntry &entry);
    // Opens the vault's access, selects it, stores it as the default and (re)starts indexing.
    void selectVault(const Vault &vault);
    // Stops the current indexing, shows the vault's cached tasks (if any) and starts its
    // indexer. A vault without cache leaves the previous tasks and lists shown, loading on.
    void startIndexing(const Vault &vault);
    // Drops the indexer, deactivates the identity store, clears the search index (queued).
    void stopIndexing();
    // One publication of the indexer started for `vault`: hands the changed and removed notes
    // to the reconcile queue, the reminders to the scheduler and the tasks to the cache (see
    // cacheSaveDelay), and
    // shows the tasks with their lists and badge. A publication that changes a few notes is
    // shown at once; a larger one once its lists are gathered on the list queue, the tasks and
    // lists shown until then staying as they were.
    void applyIndexerUpdate(const TasksByFile &tasksByFile, const Vault &vault);
    // Hands the tasks of the last publication not yet written to the task cache now (quitting,
    // another vault selected).
    void saveCacheNow();
    // Rebuilds the selected vault's desktop-search entries on the reconcile queue.
    void refreshDesktopSearchIndex();
    // The edit pipeline: edits, undo and redo, the error toast.
    EditPipeline &edits() const { return *m_edits; }
    // The task on that line of a note as last published, each task searched before its
    // subtasks.
    std::optional<TaskItem> publishedTask(const QUrl &fileURL, int lineIndex) const;
    // The indexer of the selected vault; none without one. Edits ask it to re-parse.
    VaultIndexer *indexer() const { return m_indexer.get(); }
    // The vault discovery and demo-mode services the setup views grant and switch through.
    VaultManager &vaultManager() const { return *m_services.vaultManager; }
    DemoModeManager &demoModeManager() const { return *m_services.demoMode; }
    // The serial queue of the reconcile passes, shared by the process.
    static SerialQueue &identityReconcileQueue();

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
    // The shown list's tasks whose due date (else scheduled date) is before today.
    QList<TaskItem> overdueTasks() const;
    // The shown list's tasks for which dueTodayFilter holds.
    QList<TaskItem> dueTodayTasks() const;
    // The tags of the shown list's tasks (subtasks too) by count, highest first; at most
    // `limit`.
    QList<std::pair<QString, int>> tagCounts(int limit) const;
    // The unfinished and the finished tasks of the shown list, subtasks too.
    std::pair<int, int> activeListCounts() const;
    // The four above over `shown`, what sharedTasksForActiveList() gave, the tasks shared
    // from it: a view showing the list filters it once, not once per query.
    QList<SharedTask> overdueTasks(const QList<SharedTask> &shown) const;
    QList<SharedTask> dueTodayTasks(const QList<SharedTask> &shown) const;
    QList<std::pair<QString, int>> tagCounts(const QList<SharedTask> &shown, int limit) const;
    std::pair<int, int> activeListCounts(const QList<SharedTask> &shown) const;
    // The task selectedTaskRef points at, searched through subtasks, filters ignored.
    std::optional<TaskItem> selectedTask() const;
    // Today's daily note of the selected vault (it need not exist). Obsidian's Daily Notes
    // settings are read once per publication and vault.
    std::optional<QUrl> todayDailyNoteURL() const;
    // "spotlightIndexingEnabled", off when absent.
    bool isDesktopSearchIndexingEnabled() const;
    // Whether the session has a desktop search to offer the tasks to; the settings show the
    // setting only then.
    bool isDesktopSearchIndexingAvailable() const;
    // The current moment and zone, from the clock the state was given.
    DateContext dateContext() const;
    // The selected vault's folder tree of note lists.
    FolderNode folderTree() const;

    // ---- Pure queries: any thread, on any snapshot of the tasks ----
    // Unfinished root tasks due or scheduled before the end of today, and undated ones of
    // today's daily note; by due (else scheduled) date, stable.
    static QList<TaskItem> todayTasks(const TasksByFile &tasksByFile,
        const std::optional<QUrl> &todayDailyNote, const DateContext &date);
    // Unfinished root tasks without due, scheduled or start date, outside today's daily note.
    static QList<TaskItem> inboxTasks(
        const TasksByFile &tasksByFile, const std::optional<QUrl> &todayDailyNote);
    // Finished root tasks, newest done date first, undated last.
    static QList<TaskItem> completedTasks(const TasksByFile &tasksByFile);
    // The search (trimmed of spaces and tabs, lower-cased, in the text or a tag) and the tag
    // (exact, any case) through subtasks: a kept task carries only its matching subtasks.
    static QList<TaskItem> filterTasks(
        const QList<TaskItem> &tasks, const QString &query, const std::optional<QString> &tag);
    // Due today, else scheduled today; an undated task only when it is in today's daily note.
    static bool dueTodayFilter(
        const TaskItem &task, const std::optional<QUrl> &todayDailyNote, const DateContext &date);
    // The tasks whose due date (else scheduled date) is before today.
    static QList<TaskItem> overdueTasks(const QList<TaskItem> &tasks, const DateContext &date);
    // The ordering of the lists by display name: locale-aware, case-insensitive.
    static bool compareListsByName(const TaskList &a, const TaskList &b);
    // The same order over plain names (folder names).
    static bool compareNames(const QString &a, const QString &b);
    // The one key form of a note everywhere a note is looked up: the file URL of its cleaned
    // absolute path, as the indexer publishes it. Other URLs come back unchanged.
    static QUrl noteKey(const QUrl &url);
    // The tree of `lists`' note lists under the vault folder `vaultPath`.
    static FolderNode folderTree(
        const QList<TaskList> &lists, const std::optional<QUrl> &vaultPath);

    // ---- For tests ----
    // Runs the event loop until queued edits, re-parses, publications, the reconcile queue and
    // the cache saves are all idle; false when `timeout` passed first.
    bool waitUntilIdleForTesting(std::chrono::milliseconds timeout = std::chrono::seconds(60));

Q_SIGNALS:
    void vaultsChanged();
    void selectedVaultChanged();
    // After every change of tasksByFile too (each publication), once: views of the lists
    // and their tasks refresh on this alone.
    void listsChanged();
    void activeListIdChanged();
    // Always followed by listsChanged.
    void tasksByFileChanged();
    void selectedTaskRefChanged();
    void isLoadingChanged();
    void searchQueryChanged();
    void tagFilterChanged();
    void showListSwitcherChanged();
    void requestComposerFocusTickChanged();
    void requestSearchFocusTickChanged();
    void parserSettingsChanged();
    void themeChanged();
    void needsObsidianConfigPermissionChanged();
    void vaultsNeedingPermissionChanged();
    void showPermissionSheetChanged();

private:
    void setTasksByFile(const TasksByFile &tasksByFile);
    void setIsLoading(bool loading);
    void setActiveListId(const std::optional<QString> &id);
    // The reconcile pass of one publication, on the reconcile queue.
    void queueReconcile(const TasksByFile &tasksByFile, const QList<QUrl> &changedNotes,
        const QList<QUrl> &removed, bool desktopSearch, const QUrl &vaultRoot);
    // The count the badge shows for the shown list.
    int launcherBadgeCount() const;
    QList<SharedTask> activeListUnfiltered() const;
    // The digest of the last publication while it still holds (same day, daily note, vault).
    const ListDigest *currentDigest() const;
    // What the digest counted of the shown smart list, when no filter applies.
    const ListTally *unfilteredTally() const;
    // Shows the tasks with the lists gathered for them.
    void showPublication(const TasksByFile &tasksByFile, std::shared_ptr<const ListDigest> digest);
    // Shows the publication's lists: at once from the last digest when few notes changed since
    // the shown tasks (`changes`: the notes whose task lists were replaced and the removed
    // ones, when known), else once gathered on the list queue.
    void publishTasks(const TasksByFile &tasksByFile,
        const std::optional<std::pair<QList<QUrl>, QList<QUrl>>> &changes);
    // Keeps the publication for the task cache, written after cacheSaveDelay with whatever
    // publication is the last by then.
    void scheduleCacheSave(const TasksByFile &tasksByFile, const Vault &vault);
    const AppServices m_services;
    const Log m_log;

    QList<Vault> m_vaults;
    std::optional<Vault> m_selectedVault;
    QList<TaskList> m_lists;
    std::optional<QString> m_activeListId;
    TasksByFile m_tasksByFile;
    std::optional<TaskRef> m_selectedTaskRef;
    bool m_isLoading = false;
    QString m_searchQuery;
    std::optional<QString> m_tagFilter;
    bool m_showListSwitcher = false;
    int m_requestComposerFocusTick = 0;
    int m_requestSearchFocusTick = 0;
    QStringList m_recentListIds;
    int m_navIndex = -1;
    ParserSettings m_parserSettings;
    AppTheme m_theme = AppTheme::Coral;
    bool m_needsObsidianConfigPermission = false;
    QList<VaultPermissionEntry> m_vaultsNeedingPermission;
    bool m_showPermissionSheet = false;
    std::unique_ptr<VaultIndexer> m_indexer;
    QMetaObject::Connection m_indexerConnection;
    TasksByFile m_lastReconciledTasks;
    // Obsidian's Daily Notes settings of the vault with that id, as read since the last
    // publication.
    mutable std::optional<std::pair<QString, std::optional<DailyNotesConfig>>> m_dailyNotesConfig;
    // The last publication not yet handed to the task cache; a save is scheduled while set.
    std::optional<std::pair<TasksByFile, Vault>> m_unsavedCache;

    // Which indexing is current; a reconcile pass or a delivery tagged with an older one is
    // stale (its vault is no longer the one indexed). Shared with the reconcile queue.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    // The lists of the shown tasks; never null once a vault was shown.
    std::shared_ptr<const ListDigest> m_digest;
    // Gathers the lists of large publications; each result is shown only while its serial is
    // the latest.
    std::unique_ptr<SerialQueue> m_listQueue;
    quint64 m_listSerial = 0;
    bool m_listJobPending = false;
    // Counted by every part, for waitUntilIdleForTesting.
    BackgroundWork m_work;
    std::unique_ptr<EditPipeline> m_edits;
};

size_t qHash(const AppState::FolderNode &node, size_t seed = 0);

} // namespace Quorrel

Q_DECLARE_METATYPE(Quorrel::AppState::FolderNode)
