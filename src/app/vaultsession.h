#pragma once
// The vault session: the vaults offered, the one selected, the folder grants and the permission
// sheet they call for, and the indexing of the selected vault, whose publications it hands to
// the list navigation, the reconcile queue, the reminders and the task cache. Main thread.

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <optional>
#include <utility>

#include <QList>
#include <QObject>
#include <QString>
#include <QUrl>

#include "app/appservices.h"
#include "app/intentcontext.h"
#include "model/datecontext.h"
#include "model/parsersettings.h"
#include "platform/logging/log.h"
#include "vault/discovery/vault.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/tasksbyfile.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

class BackgroundWork;
class ListDigest;
class ListNavigation;
class ScanListParts;
class SerialQueue;
class VaultIndexer;

class VaultSession final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VaultSession)

    // Published fields: each notifies through its own signal, always on the main thread.
    Q_PROPERTY(QList<Quorrel::Vault> vaults READ vaults NOTIFY vaultsChanged)
    Q_PROPERTY(
        std::optional<Quorrel::Vault> selectedVault READ selectedVault NOTIFY selectedVaultChanged)
    Q_PROPERTY(Quorrel::ParserSettings parserSettings READ parserSettings WRITE setParserSettings
            NOTIFY parserSettingsChanged)
    Q_PROPERTY(bool needsObsidianConfigPermission READ needsObsidianConfigPermission WRITE
            setNeedsObsidianConfigPermission NOTIFY needsObsidianConfigPermissionChanged)
    Q_PROPERTY(QList<Quorrel::VaultPermissionEntry> vaultsNeedingPermission READ
            vaultsNeedingPermission NOTIFY vaultsNeedingPermissionChanged)
    Q_PROPERTY(bool showPermissionSheet READ showPermissionSheet WRITE setShowPermissionSheet NOTIFY
            showPermissionSheetChanged)

public:
    static constexpr QStringView defaultVaultIdKey = u"defaultVaultId";
    static constexpr QStringView demoModeEnabledKey = u"demoModeEnabled";
    static constexpr QStringView desktopSearchIndexingEnabledKey = u"spotlightIndexingEnabled";
    static constexpr QStringView reconcileQueueLabel = u"com.pellwick.quorrel.identity.reconcile";
    // How long a publication's tasks may wait for the task cache: the publications meanwhile
    // are written once, as the last of them.
    static constexpr std::chrono::milliseconds cacheSaveDelay { 10000 };

    // Touches no vault: the owner calls start() once its observers are connected. `navigation`
    // shows the tasks; it and `work` outlive the session.
    VaultSession(const AppServices &services, ListNavigation &navigation, BackgroundWork &work,
        QObject *parent = nullptr);
    // Stops indexing (the identity store saves what is pending) and waits for the reconcile
    // passes, which use services that may go with the owner.
    ~VaultSession() override;

    // ---- Published fields (read on the main thread) ----
    const QList<Vault> &vaults() const { return m_vaults; }
    const std::optional<Vault> &selectedVault() const { return m_selectedVault; }
    // Handed (copied) to each new indexer; a change takes effect at the next selectVault().
    const ParserSettings &parserSettings() const { return m_parserSettings; }
    bool needsObsidianConfigPermission() const { return m_needsObsidianConfigPermission; }
    const QList<VaultPermissionEntry> &vaultsNeedingPermission() const
    {
        return m_vaultsNeedingPermission;
    }
    bool showPermissionSheet() const { return m_showPermissionSheet; }
    // Whether start() ran: until then no vault is chosen yet, which is not the same as none.
    bool hasStarted() const { return m_hasStarted; }

    void setParserSettings(const ParserSettings &settings);
    void setShowPermissionSheet(bool show);
    // The setup views clear it once the user granted the configuration folder.
    void setNeedsObsidianConfigPermission(bool needs);

    // ---- Start-up, vaults and indexing ----
    // Starts reading the task cache of the vault start() is going to select, with its lists,
    // on a worker, and makes that vault's indexer: called while the window is being built, so
    // that the cached rows are in about when it has painted. Reads the vault list and the
    // settings; opens no vault. start() takes the indexer over when it selects the same vault
    // with the same settings: its scan starts first thing in start() when there was no cache,
    // else once the cache has been shown (the two slowed each other).
    void loadAhead();
    // Called once the window has painted (or at once without a window). Decides the
    // configuration permission, loads the vaults (selecting one), refreshes the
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
    // The tasks read from the cache, unless a publication came first; with their lists when
    // gathered already.
    void showCachedTasks(
        const TasksByFile &cached, std::shared_ptr<const ListDigest> digest = nullptr);
    // Drops the indexer, deactivates the identity store, clears the search index (queued).
    void stopIndexing();
    // One publication of the indexer started for `vault`: hands the changed and removed notes
    // to the reconcile queue, the reminders to the scheduler and the tasks to the cache (see
    // cacheSaveDelay), and the tasks to the list navigation, which shows them with their lists
    // and badge. `serial` and `reread` as the indexer published them: when the last
    // publication applied was the one before, only the notes re-read are compared with it
    // (0: not known, every note is).
    void applyIndexerUpdate(const TasksByFile &tasksByFile, const Vault &vault, quint64 serial = 0,
        const QList<QUrl> &reread = {});
    // Hands the tasks of the last publication not yet written to the task cache now (quitting,
    // another vault selected).
    void saveCacheNow();
    // Rebuilds the selected vault's desktop-search entries on the reconcile queue.
    void refreshDesktopSearchIndex();
    // "spotlightIndexingEnabled", off when absent.
    bool isDesktopSearchIndexingEnabled() const;
    // Whether the session has a desktop search to offer the tasks to; the settings show the
    // setting only then.
    bool isDesktopSearchIndexingAvailable() const;
    // The indexer of the selected vault; none without one. Edits ask it to re-parse.
    VaultIndexer *indexer() const { return m_indexer.get(); }
    // The current moment and zone, from the clock the session was given.
    DateContext dateContext() const;
    // The serial queue of the session's reconcile passes.
    SerialQueue &identityReconcileQueue() const { return *m_reconcileQueue; }
    // The first-scan flag the reconcile passes set, and its notification.
    IntentContext &initialScan() { return m_initialScan; }

    // ---- What the setup views ask of the grants, the configuration and the demo vault ----
    // Prompts for Obsidian's configuration folder; once granted, reloads the vaults and the
    // grants they need. False when the user declined.
    bool grantConfigAccess();
    // Prompts for a vault folder outside the configuration; once added, reloads as above.
    // False when the user declined.
    bool addVaultManually();
    // The folder the configuration prompt proposes, and the configuration file once readable.
    QString configFolderForPrompt() const;
    std::optional<QString> readableConfigPath() const;
    // Where the vault's daily notes go, from Obsidian's settings and ours.
    DailyNoteResolver::Source dailyNoteSource(const Vault &vault) const;
    // Switches to the demo vault (created first) or back to the configuration's vaults, and
    // starts over.
    void switchDemoMode(bool on);

Q_SIGNALS:
    void vaultsChanged();
    void selectedVaultChanged();
    void started();
    void parserSettingsChanged();
    void needsObsidianConfigPermissionChanged();
    void vaultsNeedingPermissionChanged();
    void showPermissionSheetChanged();

private:
    // The tasks of a vault's cache and the lists gathered from them.
    struct CachedTasks {
        TasksByFile tasks;
        std::shared_ptr<const ListDigest> digest;
    };
    // The indexer made by loadAhead(), until start() takes it over or drops it, and whether
    // start() has started it already.
    struct IndexerAhead {
        std::unique_ptr<VaultIndexer> indexer;
        bool started = false;
    };
    // The cache read ahead of the start: for the indexing of its vault once that began
    // (`generation`), and kept for it until then.
    struct CacheReadAhead {
        Vault vault;
        std::optional<quint64> generation;
        std::optional<CachedTasks> arrived;
    };

    void setSelectedVault(const std::optional<Vault> &vault);
    void startIndexerAhead();
    // Starts the scan of a vault that has no cache, whose lists are gathered from scratch: the
    // scan's threads gather them as they read the notes.
    void startScanWithoutCache(VaultIndexer &indexer);
    // Starts the indexer's scan, and the identity records' reading its reconcile needs.
    void startScan(VaultIndexer &indexer);
    // Starts the indexer taken over from loadAhead() once the cached rows are on the screen,
    // unless another indexing began meanwhile.
    void startScanAfterFrame(quint64 generation);
    // The indexer loadAhead() made, when it is for this vault and the current settings; any
    // other is stopped and dropped.
    std::optional<IndexerAhead> takeIndexerAhead(const Vault &vault);
    void dropIndexerAhead();
    // The vault loadVaults() selects among `vaults`: the selected one, else the stored
    // default, else the first.
    std::optional<Vault> chooseVault(const QList<Vault> &vaults, bool reportBadDefault) const;
    // Reads the vault's cache on a worker, gathers its lists there (with helpers once the
    // window is shown) and hands both to cacheRead(); `generation`: the indexing it is for,
    // none when read ahead.
    void readCache(const Vault &vault, std::optional<quint64> generation);
    void cacheRead(const Vault &vault, std::optional<quint64> generation, CachedTasks cached);
    // Shows the cache unless the indexing it was read for stopped; frees it on a worker.
    void deliverCache(quint64 generation, CachedTasks cached);
    // The reconcile pass of one publication, on the reconcile queue.
    // `changes`: the notes changed and removed since `earlier`, the publication before, when
    // known; else the pass finds them. The pass starts once `after` is ready, when valid.
    void queueReconcile(const TasksByFile &tasksByFile, TasksByFile earlier,
        const std::optional<std::pair<QList<QUrl>, QList<QUrl>>> &changes, bool desktopSearch,
        const QUrl &vaultRoot, std::shared_future<void> after = {});
    // Keeps the publication for the task cache, written after cacheSaveDelay with whatever
    // publication is the last by then.
    void scheduleCacheSave(const TasksByFile &tasksByFile, const Vault &vault);

    const AppServices m_services;
    ListNavigation &m_navigation;
    BackgroundWork &m_work;
    const Log m_log;

    QList<Vault> m_vaults;
    std::optional<Vault> m_selectedVault;
    ParserSettings m_parserSettings;
    bool m_needsObsidianConfigPermission = false;
    QList<VaultPermissionEntry> m_vaultsNeedingPermission;
    bool m_showPermissionSheet = false;
    std::unique_ptr<VaultIndexer> m_indexer;
    QMetaObject::Connection m_indexerConnection;
    TasksByFile m_lastReconciledTasks;
    // The indexer's serial of m_lastReconciledTasks; 0 when not known.
    quint64 m_lastReconciledSerial = 0;
    // The current indexing's cache is being read and nothing newer has been shown.
    bool m_cacheAwaited = false;
    std::optional<CacheReadAhead> m_cacheAhead;
    std::optional<IndexerAhead> m_indexerAhead;
    // The indexer taken over from loadAhead() starts once its cache has been shown and painted.
    bool m_scanAfterCache = false;
    // The lists a scan with no cache before it gathers as it reads, for its publication.
    std::shared_ptr<ScanListParts> m_scanListParts;
    // Set by start(), which runs once the window has painted; shared with the cache's workers.
    std::shared_ptr<std::atomic<bool>> m_windowShown;
    bool m_hasStarted = false;
    // The last publication not yet handed to the task cache; a save is scheduled while set.
    std::optional<std::pair<TasksByFile, Vault>> m_unsavedCache;
    // Which indexing is current; a reconcile pass or a delivery tagged with an older one is
    // stale (its vault is no longer the one indexed). Shared with the reconcile queue.
    std::shared_ptr<std::atomic<quint64>> m_generation;
    IntentContext m_initialScan;
    // Drained by the destructor, before the flag its passes set goes.
    const std::unique_ptr<SerialQueue> m_reconcileQueue;
};

} // namespace Quorrel
