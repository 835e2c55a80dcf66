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
#include "app/editbatch.h"
#include "app/editerror.h"
#include "app/intentdonor.h"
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
    Q_PROPERTY(std::optional<QString> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(bool canUndo READ canUndo NOTIFY canUndoChanged)
    Q_PROPERTY(bool canRedo READ canRedo NOTIFY canRedoChanged)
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
    // A whole text of one note at one moment: the unit of the undo and redo stacks.
    struct EditSnapshot {
        QUrl url;
        // What undoing (or redoing) writes back.
        QString content;
        // What the note held right after the write that this snapshot undoes: the undo is
        // written only while the note still holds exactly this, so later changes survive.
        QString written;
        bool operator==(const EditSnapshot &) const = default;
    };

    // A change of a note's whole text: pure, given only the text. It may throw
    // TaskWriter::WriteError (or anything else, reported as a failed edit). It may run twice
    // for one edit, on different texts, and always off the main thread.
    using Transform = EditBatch::Transform;
    // What the caller of one edit learns once it ran, on the main thread: the toast's sentence
    // when it failed, none when it was written or changed nothing.
    using EditDone = std::function<void(const std::optional<QString> &error)>;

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
    // How many snapshots the undo and redo stacks hold together.
    static constexpr int undoLimit = 50;
    // How long an error stays in the toast.
    static constexpr std::chrono::milliseconds errorClearDelay { 4000 };
    // How long a publication's tasks may wait for the task cache: the publications meanwhile
    // are written once, as the last of them.
    static constexpr std::chrono::milliseconds cacheSaveDelay { 10000 };
    static constexpr QStringView inboxFileName = u"Inbox.md";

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
    // The error toast's text.
    const std::optional<QString> &lastError() const { return m_lastError; }
    bool canUndo() const { return m_canUndo; }
    bool canRedo() const { return m_canRedo; }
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
    // Stops the current indexing, reads the vault's cached tasks on a worker and starts its
    // indexer; loading until either is in. A vault without cache leaves the previous tasks and
    // lists shown.
    void startIndexing(const Vault &vault);
    // The tasks read from the cache, unless a publication came first.
    void showCachedTasks(const TasksByFile &cached);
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

    // ---- Editing: main thread; the work runs on the note write queue ----
    // Reads the note, applies the transform and writes the result if it differs, checked
    // against the note's modification time (once more on the current text after a conflict);
    // then records the undo and asks the indexer to re-parse the note. Failures are logged and
    // shown in the toast. Edits of one note queued one right after another run on one read
    // and are written once, each still its own undo step. Returns at once.
    void performEdit(const QUrl &fileURL, Transform transform, EditDone done = {});
    // The toast's sentence for a failed edit of that note.
    static QString errorMessage(const EditError &error, const QUrl &fileURL);
    // Shows the text in the toast and (re)starts its clearing after errorClearDelay.
    void showError(const QString &text);
    // The toast's close button: clears it now.
    void dismissError();
    // Records an edit that replaced `replaced` by `written` in the note; empties redo.
    void pushUndo(const QUrl &url, const QString &replaced, const QString &written);
    // Writes back the newest snapshot, only while the note still holds what our write left
    // there; else "Couldn't undo X." and the stacks stay as they were.
    void undo();
    void redo();
    // Newest last.
    const QList<EditSnapshot> &undoStack() const { return m_undoStack; }
    const QList<EditSnapshot> &redoStack() const { return m_redoStack; }

    // ---- Edit operations and capture: main thread ----
    // Completes (a recurring task: with its next occurrence) or reopens the task.
    void toggleCompletion(const TaskItem &task);
    void setStatus(const TaskItem &task, const TaskStatus &status);
    // Appends "- [ ] " + title as the note's last line; the title is used as given.
    void appendTask(const QString &title, const QUrl &fileURL, EditDone done = {});
    // Appends to today's daily note of the selected vault, created first when missing.
    // `done` hears of a daily note that cannot be found too; with no vault it is not called.
    void quickAdd(const QString &text, EditDone done = {});
    // Appends to the vault's Inbox.md, created (never replaced) when missing.
    void addToInbox(const QString &text);
    // Moves the task at `sourceLine` of the note, with its block, before the task at
    // `targetLine`, or to the end of the note with `moveToEnd`. Undoable.
    void reorder(const QUrl &fileURL, int sourceLine, int targetLine, bool moveToEnd = false);
    // Moves the task's block to the end of another note of the selected vault: the target is
    // written first, then the source; not undoable. A failure is shown naming the task.
    void moveTask(const QString &sourceURLText, int lineIndex, const QUrl &targetURL);
    // Donates in the background; a failure is only logged.
    void donateIntent(IntentDonor::Intent intent, const QString &label);

    // The transforms the operations and the detail editor hand to performEdit. Each carries the
    // task it was made for and fails with lineNotFound when the line at its index no longer
    // holds that task. Dates and "today" are those of the moment the transform is made.
    Transform toggleCompletionTransform(const TaskItem &task) const;
    Transform setStatusTransform(const TaskItem &task, const TaskStatus &status) const;
    Transform setDueTransform(const TaskItem &task, const std::optional<QDateTime> &date) const;
    Transform setScheduledTransform(
        const TaskItem &task, const std::optional<QDateTime> &date) const;
    Transform setStartTransform(const TaskItem &task, const std::optional<QDateTime> &date) const;
    Transform setPriorityTransform(
        const TaskItem &task, const std::optional<Priority> &priority) const;
    Transform setTextTransform(const TaskItem &task, const QString &title) const;
    Transform setDescriptionTransform(const TaskItem &task, const QStringList &lines) const;
    // The dragged task's block before the target task's line, or to the end without a target.
    static Transform reorderTransform(
        const TaskItem &dragged, const std::optional<TaskItem> &target);
    // Throws lineNotFound unless the line at the task's index is still that task's line.
    static void requireTaskLine(const QString &text, const TaskItem &task);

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
    void lastErrorChanged();
    void canUndoChanged();
    void canRedoChanged();
    void parserSettingsChanged();
    void themeChanged();
    void needsObsidianConfigPermissionChanged();
    void vaultsNeedingPermissionChanged();
    void showPermissionSheetChanged();

private:
    // Assigns and notifies when the value changed (always with `always`).
    template <typename T>
    void assign(T &field, T value, void (AppState::*changed)(), bool always = false)
    {
        if (!always && field == value)
            return;
        field = std::move(value);
        Q_EMIT(this->*changed)();
    }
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
    // Counts work that will come back to the main thread, for waitUntilIdleForTesting.
    void noteActivity() { ++m_activity; }
    // Queues work that writes `notes` on the note write queue, after which no edit joins an
    // earlier batch.
    void submitNoteWrite(const QList<QUrl> &notes, std::function<void()> work);
    // A batch's outcomes back on the main thread: the toasts, the undo steps, one re-parse.
    void finishEdits(const QUrl &url, const QList<EditBatch::Outcome> &outcomes);
    void failEdit(const QUrl &url, const EditError &error);
    // The write of undo (or redo): `snapshot` was taken off its stack and its mirror pushed on
    // the other; a failure undoes both moves, the snapshot going back to `position`.
    void writeSnapshot(
        const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo, qsizetype position);
    void finishSnapshot(const EditSnapshot &snapshot, const EditSnapshot &mirror, bool isUndo,
        qsizetype position, bool written);
    void updateUndoFlags();
    // The task on that line of a note as last published, each task searched before its
    // subtasks.
    std::optional<TaskItem> publishedTask(const QUrl &fileURL, int lineIndex) const;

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
    std::optional<QString> m_lastError;
    // Which showError is current: a clearing started by an earlier one does nothing.
    quint64 m_errorSerial = 0;
    QList<EditSnapshot> m_undoStack;
    QList<EditSnapshot> m_redoStack;
    bool m_canUndo = false;
    bool m_canRedo = false;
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
    // The current indexing's cache is being read and nothing newer has been shown.
    bool m_cacheAwaited = false;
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
    quint64 m_activity = 0;
    std::shared_ptr<std::atomic<int>> m_pendingBackground;
    // The edits queued last, while they have not begun: the next edit of that note joins them.
    std::shared_ptr<EditBatch> m_openBatch;
    // The open batch's callers to tell, one per edit in its order (empty ones included).
    std::shared_ptr<QList<EditDone>> m_openBatchDone;
};

size_t qHash(const AppState::FolderNode &node, size_t seed = 0);

} // namespace Quorrel

Q_DECLARE_METATYPE(Quorrel::AppState::FolderNode)
