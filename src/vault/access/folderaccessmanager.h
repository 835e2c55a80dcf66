#pragma once
// The one folder-access service: stored grants for obsidian.json and each vault folder, the
// wrappers that open access around a caller's work, the folder prompts, the set of vaults
// whose grant failed, and the long-lived access to the selected vault. Wrappers run on any
// thread; prompts, markBroken's insertion and the long-lived access belong to the main thread.

#include <functional>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "platform/files/foldergrants.h"
#include "platform/logging/diagnosticlogger.h"
#include "platform/logging/log.h"
#include "vault/access/accessprompts.h"
#include "vault/access/folderaccesserror.h"

namespace Quorrel {

class SettingsStore;

class FolderAccessManager final {
public:
    static constexpr QStringView bookmarkKey = u"ObsidianConfigBookmark";
    static constexpr QStringView vaultBookmarksKey = u"VaultBookmarks";

    struct ActiveVaultAccess {
        QString id;
        QUrl url;
        bool operator==(const ActiveVaultAccess &) const = default;
    };

    // An instance over the given stores. `configCandidates` are the places obsidian.json is
    // looked for, in order. Create it on the main thread (or have an application object).
    FolderAccessManager(
        SettingsStore &defaults, FolderGrants &grants, const QStringList &configCandidates);
    ~FolderAccessManager();
    Q_DISABLE_COPY_MOVE(FolderAccessManager)

    FolderGrants &folderGrants() const { return m_grants; }
    // The prompts to show; not owned. Without any, every prompt is cancelled.
    void setPrompts(AccessPrompts *prompts);

    // Vaults whose grant failed in this run and need a new one. A copy, any thread.
    QSet<QString> vaultsWithBrokenBookmarks() const;
    // Inserts on the main thread: true when the id was not there before. From any other
    // thread the insertion is posted to the main thread and the answer is true.
    bool markBroken(const QString &vaultId);

    // obsidian.json readable at one of its usual places, or a configuration grant stored.
    bool hasConfigAccess() const;
    // The first usual place of obsidian.json that is readable now, or nothing.
    std::optional<QString> readableConfigPath() const;
    QStringList configCandidates() const { return m_configCandidates; }

    // Runs `work(const QUrl &obsidianJson)` with access to obsidian.json. Throws
    // FolderAccessError (bookmarkNotFound, bookmarkResolutionFailed, accessDenied); passes
    // on whatever the work throws, after closing the access.
    template <typename Work>
    auto withConfigAccess(Work &&work) -> std::invoke_result_t<Work &, const QUrl &>
    {
        const ScopedAccess access = openConfigAccess();
        const CloseOnExit close([&] {
            if (access.started)
                stopConfigAccess(access.url);
        });
        return std::invoke(work, access.url);
    }
    void stopConfigAccess(const QUrl &url);

    // Runs `work(const QHash<QString, QUrl> &folders)` with access open to every vault whose
    // grant works (vault id to folder). Vaults that fail are left out and marked broken;
    // only what the work throws reaches the caller.
    template <typename Work>
    auto withAllVaultAccess(Work &&work)
        -> std::invoke_result_t<Work &, const QHash<QString, QUrl> &>
    {
        const QHash<QString, QUrl> opened = openAllVaultAccess();
        const CloseOnExit close([&] {
            for (auto it = opened.cbegin(); it != opened.cend(); ++it)
                stopVaultAccess(it.value(), it.key());
        });
        return std::invoke(work, opened);
    }
    void stopVaultAccess(const QUrl &url, const QString &vaultId);

    // Runs `work(const QUrl &folder)` with access to one vault, in a single attempt. Throws
    // FolderAccessError (vaultNotFound, bookmarkResolutionFailed, accessDenied), never
    // marks the vault broken; passes on whatever the work throws, after closing the access.
    template <typename Work>
    auto withVaultAccess(const QString &vaultId, Work &&work)
        -> std::invoke_result_t<Work &, const QUrl &>
    {
        const QUrl url = openVaultAccess(vaultId);
        const CloseOnExit close([&] { stopVaultAccess(url, vaultId); });
        return std::invoke(work, url);
    }

    // The URL a stored grant names; throws bookmarkResolutionFailed.
    QUrl resolveBookmark(const QByteArray &data) const;
    // Right after access to `url` started: when `data` is stale, stores a new grant of `url`
    // in its place.
    void refreshBookmarkIfStale(const QUrl &url, const QByteArray &data);
    // Puts `data` in place of the stored grant (configuration first, then vaults) that
    // resolves to the path of `url`.
    void replaceStoredBookmark(const QByteArray &data, const QUrl &url);

    // Stores a new grant of `folder` under the vault id and clears its broken mark. A grant
    // that cannot be created is only logged.
    void saveVaultBookmark(const QUrl &folder, const QString &vaultId);
    // A grant is stored for the vault (usable or not).
    bool hasBookmark(const QString &vaultId) const;

    // Opens and holds access to the selected vault, releasing the previously held one only
    // once the new one is open. The folder, or nothing (then the vault is marked broken and
    // the previous access stays). Main thread.
    std::optional<QUrl> beginLongLivedAccess(const QString &vaultId);
    std::optional<ActiveVaultAccess> activeVaultAccess() const;

    // The configuration prompt: the user picks Obsidian's configuration folder; the grant of
    // its obsidian.json is stored and the file's URL returned. Main thread.
    std::optional<QUrl> requestConfigAccess();
    // The vault prompt: the chosen folder, or nothing. With `requireObsidianFolder` a folder
    // without a ".obsidian" folder is refused with an alert. Stores nothing. Main thread.
    std::optional<QUrl> requestVaultAccess(const std::optional<QString> &name,
        const std::optional<QUrl> &suggestedURL, bool requireObsidianFolder);
    // The folder the configuration prompt starts in: the folder of the first usual place of
    // obsidian.json that exists, else of the first.
    QString configFolderForPrompt() const;

    // The stored vault grants; none when the stored value is missing or malformed (not a
    // dictionary, or a value that is not bytes).
    std::optional<QMap<QString, QByteArray>> storedVaultBookmarks() const;

private:
    struct ScopedAccess {
        QUrl url;
        bool started = false;
    };

    template <typename F> class CloseOnExit {
    public:
        explicit CloseOnExit(F f)
            : m_f(std::move(f))
        {
        }
        ~CloseOnExit() { m_f(); }
        Q_DISABLE_COPY_MOVE(CloseOnExit)

    private:
        F m_f;
    };

    ScopedAccess openConfigAccess();
    QHash<QString, QUrl> openAllVaultAccess();
    QUrl openVaultAccess(const QString &vaultId);
    // Starts access, trying once more when refused.
    bool startAccessWithRetry(const QString &path);
    void writeVaultBookmarks(const QMap<QString, QByteArray> &table);
    void logMarked(const QString &vaultId, bool newlyMarked);
    // Like markBroken's insertion: on the main thread now (true when the id was there), from
    // any other thread posted there (false).
    bool removeBroken(const QString &vaultId);
    AccessPrompts &prompts() const;

    SettingsStore &m_defaults;
    FolderGrants &m_grants;
    const QStringList m_configCandidates;
    Log m_log;
    const DiagnosticLogger m_diagnostics;
    AccessPrompts *m_prompts = nullptr;

    // Guards the read-modify-write of the vault grant table.
    std::mutex m_bookmarksLock;
    // Inserted into only on the main thread; read from any thread under the mutex.
    mutable std::mutex m_brokenMutex;
    QSet<QString> m_vaultsWithBrokenBookmarks;
    // Main thread only.
    std::optional<ActiveVaultAccess> m_activeVaultAccess;
    // Lives on the main thread; posted insertions are dropped once it is gone.
    QObject m_mainContext;
};

} // namespace Quorrel
