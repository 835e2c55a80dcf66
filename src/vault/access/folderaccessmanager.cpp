/*
 * Stores folder grants, called bookmarks here, and uses them to open and close access to the
 * configuration file and the vault folders. An opening reads the stored bytes, resolves them to a
 * path, starts access and then renews the bytes if they were stale. Some openings put a vault that
 * fails into a broken set; saving a bookmark or a successful long-lived start takes it out again.
 * That set is guarded by one mutex, and rewriting the vault table by another. Callers pair each
 * started access with its stop call, except the long-lived one, which is replaced here.
 */
#include "vault/access/folderaccessmanager.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>

#include "platform/files/apppaths.h"
#include "platform/files/settingsstore.h"
#include "platform/logging/diagnosticlogger.h"
#include "platform/threads/mainthread.h"
#include "vault/discovery/vault.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

const QString component = u"SandboxAccessManager"_s;

QString pathOf(const QUrl &url)
{
    return url.toLocalFile();
}

} // namespace

FolderAccessManager::FolderAccessManager(
    SettingsStore &defaults, FolderGrants &grants, const QStringList &configCandidates)
    : m_defaults(defaults)
    , m_grants(grants)
    , m_configCandidates(configCandidates)
    , m_log(component)
{
    // Changes to the broken set are posted to this context, so it has to live in the application's
    // thread even when the manager is built on another. The move is possible here because an
    // object can only be pushed away from the thread it currently lives in.
    if (const QCoreApplication *app = QCoreApplication::instance();
        app && m_mainContext.thread() != app->thread())
        m_mainContext.moveToThread(app->thread());
}

FolderAccessManager::~FolderAccessManager() = default;

// Null is allowed and brings back the fallback of prompts().
void FolderAccessManager::setPrompts(AccessPrompts *prompts)
{
    m_prompts = prompts;
}

// Without a backend the caller gets prompts that cancel every chooser, so a request ends as if the
// user had declined and no caller has to test for null.
AccessPrompts &FolderAccessManager::prompts() const
{
    static NoAccessPrompts none;
    return m_prompts ? *m_prompts : none;
}

// ---- the broken set ----

QSet<QString> FolderAccessManager::vaultsWithBrokenBookmarks() const
{
    std::lock_guard lock(m_brokenMutex);
    return m_vaultsWithBrokenBookmarks;
}

// True when the vault counts as newly marked. On the main thread the set itself decides; from
// another thread the insertion is only posted and the answer is true without a look at the set.
bool FolderAccessManager::markBroken(const QString &vaultId)
{
    // The id is captured by value, since a posted copy of this lambda runs after the caller's
    // reference may have ended.
    const auto insert = [this, vaultId] {
        std::lock_guard lock(m_brokenMutex);
        const bool fresh = !m_vaultsWithBrokenBookmarks.contains(vaultId);
        m_vaultsWithBrokenBookmarks.insert(vaultId);
        return fresh;
    };
    if (MainThread::isCurrent())
        return insert();
    MainThread::post(&m_mainContext, [insert] { insert(); });
    return true;
}

// True only when this very call took the vault out. From another thread the removal is still to
// come, so the answer is false and the caller does not report a clearing it has not seen.
bool FolderAccessManager::removeBroken(const QString &vaultId)
{
    const auto remove = [this, vaultId] {
        std::lock_guard lock(m_brokenMutex);
        return m_vaultsWithBrokenBookmarks.remove(vaultId);
    };
    if (MainThread::isCurrent())
        return remove();
    // Posted like a mark from this thread, so a mark made before it cannot land after it.
    MainThread::post(&m_mainContext, [remove] { remove(); });
    return false;
}

void FolderAccessManager::logMarked(const QString &vaultId, bool newlyMarked)
{
    if (newlyMarked)
        m_log.info(u"Marked vault as needing re-grant: %1", vaultId);
}

// ---- the configuration file ----

std::optional<QString> FolderAccessManager::readableConfigPath() const
{
    // The order of the candidates is their priority: the first readable one wins.
    for (const QString &candidate : m_configCandidates) {
        if (m_grants.isReadable(candidate))
            return candidate;
    }
    return std::nullopt;
}

bool FolderAccessManager::hasConfigAccess() const
{
    // A stored bookmark counts without being resolved, so openConfigAccess() can still throw after
    // this has returned true.
    return readableConfigPath().has_value() || m_defaults.bytes(bookmarkKey.toString()).has_value();
}

FolderAccessManager::ScopedAccess FolderAccessManager::openConfigAccess()
{
    // A file that can be read directly needs no grant. The false tells the caller that no access
    // was started, so there is none to stop.
    if (const std::optional<QString> direct = readableConfigPath())
        return { QUrl::fromLocalFile(*direct), false };

    const std::optional<QByteArray> data = m_defaults.bytes(bookmarkKey.toString());
    if (!data) {
        m_log.error(u"No bookmark found for Obsidian config");
        throw FolderAccessError(FolderAccessError::bookmarkNotFound);
    }
    const QUrl url = resolveBookmark(*data);
    if (!m_grants.startAccess(pathOf(url))) {
        m_log.error(u"Failed to start accessing security-scoped resource for config");
        throw FolderAccessError(FolderAccessError::accessDenied);
    }
    m_log.debug(u"Started scoped access to Obsidian config");
    // Comes after the start and only logs its own failures, so a bookmark that cannot be renewed
    // does not cost the caller the access just gained.
    refreshBookmarkIfStale(url, *data);
    return { url, true };
}

void FolderAccessManager::stopConfigAccess(const QUrl &url)
{
    m_grants.stopAccess(pathOf(url));
    m_log.debug(u"Stopped accessing Obsidian config");
}

// ---- vault access ----

bool FolderAccessManager::startAccessWithRetry(const QString &path)
{
    // The second attempt is made only when the first fails, so a success stands for one start and
    // needs one stop.
    return m_grants.startAccess(path) || m_grants.startAccess(path);
}

// Handles each stored vault on its own: one that fails is marked broken and left out while the
// others still open. Of three vaults with one that cannot be resolved, the result holds two. It is
// empty when no usable table is stored. Each returned entry is a started access that the caller
// ends with stopVaultAccess().
QHash<QString, QUrl> FolderAccessManager::openAllVaultAccess()
{
    QHash<QString, QUrl> opened;
    const std::optional<QMap<QString, QByteArray>> table = storedVaultBookmarks();
    if (!table)
        return opened;
    for (auto it = table->cbegin(); it != table->cend(); ++it) {
        const QString &id = it.key();
        QUrl url;
        try {
            url = resolveBookmark(it.value());
        } catch (const FolderAccessError &error) {
            const QString description = error.description();
            m_log.error(u"Failed to resolve bookmark for vault %1: %2", id, description);
            m_diagnostics.log(component, DiagnosticLogger::Level::Warning,
                u"resolveBookmark failed for vault "_s + id + u": "_s + description);
            logMarked(id, markBroken(id));
            continue;
        }
        if (startAccessWithRetry(pathOf(url))) {
            opened.insert(id, url);
            m_log.debug(u"Started scoped access to vault: %1", Log::priv(id));
            m_diagnostics.log(component, DiagnosticLogger::Level::Debug,
                u"Scoped access started for vault "_s + id);
            refreshBookmarkIfStale(url, it.value());
        } else {
            m_log.error(u"Failed to start access for vault: %1", Log::priv(id));
            m_diagnostics.log(component, DiagnosticLogger::Level::Warning,
                u"startAccessingSecurityScopedResource failed (after retry) for vault "_s + id
                    + u" — marking broken"_s);
            // Marked only after the retry has failed as well, so a single failed start does not
            // ask the user for a new grant.
            markBroken(id);
        }
    }
    return opened;
}

void FolderAccessManager::stopVaultAccess(const QUrl &url, const QString &vaultId)
{
    m_grants.stopAccess(pathOf(url));
    m_log.debug(u"Stopped accessing vault: %1", Log::priv(vaultId));
}

// The throwing way to open one vault: a missing bookmark gives vaultNotFound, one that does not
// resolve gives bookmarkResolutionFailed, and a refused start gives accessDenied. Unlike
// openAllVaultAccess() it tries the start once and leaves the broken set alone.
QUrl FolderAccessManager::openVaultAccess(const QString &vaultId)
{
    const std::optional<QMap<QString, QByteArray>> table = storedVaultBookmarks();
    if (!table || !table->contains(vaultId)) {
        m_log.error(u"No bookmark found for vault: %1", Log::priv(vaultId));
        throw FolderAccessError(FolderAccessError::vaultNotFound, vaultId);
    }
    const QByteArray data = table->value(vaultId);
    const QUrl url = resolveBookmark(data);
    if (!m_grants.startAccess(pathOf(url))) {
        m_log.error(u"Failed to start accessing security-scoped resource for vault: %1",
            Log::priv(vaultId));
        throw FolderAccessError(FolderAccessError::accessDenied);
    }
    m_log.debug(u"Started scoped access to vault: %1", Log::priv(vaultId));
    refreshBookmarkIfStale(url, data);
    return url;
}

// ---- stored grants ----

std::optional<QMap<QString, QByteArray>> FolderAccessManager::storedVaultBookmarks() const
{
    const std::optional<QVariantMap> stored = m_defaults.dictionary(vaultBookmarksKey.toString());
    // Nothing stored and an empty table are different results: the first gives no value, the
    // second a map without entries.
    if (!stored)
        return std::nullopt;
    QMap<QString, QByteArray> table;
    for (auto it = stored->cbegin(); it != stored->cend(); ++it) {
        // One value of another type rejects the whole table, not just its own entry: with two byte
        // arrays and one string, no bookmark is returned.
        if (it.value().typeId() != QMetaType::QByteArray)
            return std::nullopt;
        table.insert(it.key(), it.value().toByteArray());
    }
    return table;
}

// Replaces the whole stored dictionary. The caller must hold m_bookmarksLock from its read up to
// this write, or an entry saved in between would be overwritten.
void FolderAccessManager::writeVaultBookmarks(const QMap<QString, QByteArray> &table)
{
    QVariantMap stored;
    for (auto it = table.cbegin(); it != table.cend(); ++it)
        stored.insert(it.key(), it.value());
    m_defaults.setValue(vaultBookmarksKey.toString(), stored);
}

// Throws only when the bytes do not resolve. A stale bookmark still yields its URL, and its
// renewal waits for refreshBookmarkIfStale() once access has started.
QUrl FolderAccessManager::resolveBookmark(const QByteArray &data) const
{
    FolderGrantError error;
    const std::optional<FolderGrants::Resolution> resolution = m_grants.resolve(data, &error);
    if (!resolution) {
        const QString description = error.description();
        m_log.error(u"Failed to resolve bookmark: %1", Log::priv(description));
        throw FolderAccessError(FolderAccessError::bookmarkResolutionFailed, description);
    }
    if (resolution->isStale)
        m_log.error(u"Bookmark is stale, will attempt refresh during access");
    return QUrl::fromLocalFile(resolution->path);
}

// Resolves the bytes a second time because resolveBookmark() returns only the URL and drops the
// stale flag. A failure leaves the old bookmark stored, so a later opening can try the renewal
// again.
void FolderAccessManager::refreshBookmarkIfStale(const QUrl &url, const QByteArray &data)
{
    const std::optional<FolderGrants::Resolution> resolution = m_grants.resolve(data);
    if (!resolution || !resolution->isStale)
        return;
    FolderGrantError error;
    const std::optional<QByteArray> renewed = m_grants.create(pathOf(url), &error);
    if (!renewed) {
        m_log.error(u"Failed to refresh stale bookmark: %1", Log::priv(error.description()));
        return;
    }
    replaceStoredBookmark(*renewed, url);
    m_log.info(u"Successfully refreshed stale bookmark for: %1",
        Log::priv(Vault::lastPathComponent(pathOf(url))));
}

// Finds the entry to renew by its path, since callers pass no vault id: stored bookmarks are
// resolved in turn until one leads to the same path as `url`. The configuration bookmark is tried
// first and ends the search when it matches. Without a match nothing is written.
void FolderAccessManager::replaceStoredBookmark(const QByteArray &data, const QUrl &url)
{
    const QString target = pathOf(url);
    if (const std::optional<QByteArray> config = m_defaults.bytes(bookmarkKey.toString())) {
        const std::optional<FolderGrants::Resolution> resolution = m_grants.resolve(*config);
        if (resolution && resolution->path == target) {
            m_defaults.setBytes(bookmarkKey.toString(), data);
            return;
        }
    }
    // Held from the read to the write, so a vault saved by another thread meanwhile is not lost.
    // The lookups in the loop therefore run under the lock.
    std::lock_guard lock(m_bookmarksLock);
    std::optional<QMap<QString, QByteArray>> table = storedVaultBookmarks();
    if (!table)
        return;
    for (auto it = table->begin(); it != table->end(); ++it) {
        const std::optional<FolderGrants::Resolution> resolution = m_grants.resolve(it.value());
        if (resolution && resolution->path == target) {
            it.value() = data;
            writeVaultBookmarks(*table);
            return;
        }
    }
}

void FolderAccessManager::saveVaultBookmark(const QUrl &folder, const QString &vaultId)
{
    FolderGrantError error;
    const std::optional<QByteArray> data = m_grants.create(pathOf(folder), &error);
    // Leaves before anything is touched, so an earlier bookmark of this vault and its broken mark
    // stay as they were.
    if (!data) {
        m_log.error(u"Error creating vault bookmark: %1", Log::priv(error.description()));
        return;
    }
    {
        // The grant is created before the lock is taken, and the block ends before removeBroken()
        // takes the other mutex, so the two are not nested.
        std::lock_guard lock(m_bookmarksLock);
        QMap<QString, QByteArray> table
            = storedVaultBookmarks().value_or(QMap<QString, QByteArray>());
        // Replaces the entry of a vault that already has one, which is how granting access again
        // repairs a broken bookmark.
        table.insert(vaultId, *data);
        writeVaultBookmarks(table);
    }
    // Follows the write, so the vault does not lose its mark before the new bookmark is stored.
    removeBroken(vaultId);
    m_log.info(u"Saved bookmark for vault: %1", Log::priv(vaultId));
}

bool FolderAccessManager::hasBookmark(const QString &vaultId) const
{
    // Checks presence only; the bookmark may be stale or fail to resolve.
    const std::optional<QMap<QString, QByteArray>> table = storedVaultBookmarks();
    return table && table->contains(vaultId);
}

// ---- the long-lived access ----

std::optional<QUrl> FolderAccessManager::beginLongLivedAccess(const QString &vaultId)
{
    // The new vault is opened completely before the old one is stopped, so each early return below
    // leaves the previous access running, besides marking the requested vault broken. Switching
    // from vault A to a vault B without a bookmark returns nothing and keeps A active.
    m_log.info(u"Starting long-lived vault access: %1 → %2",
        m_activeVaultAccess ? m_activeVaultAccess->id : u"(none)"_s, vaultId);

    const std::optional<QMap<QString, QByteArray>> table = storedVaultBookmarks();
    if (!table || !table->contains(vaultId)) {
        m_log.error(
            u"No bookmark found for vault: %1 — keeping previous vault access intact", vaultId);
        m_diagnostics.log(component, DiagnosticLogger::Level::Warning,
            u"No bookmark stored for vault "_s + vaultId);
        logMarked(vaultId, markBroken(vaultId));
        return std::nullopt;
    }
    const QByteArray data = table->value(vaultId);

    QUrl url;
    try {
        url = resolveBookmark(data);
    } catch (const FolderAccessError &error) {
        const QString description = error.description();
        m_log.error(u"Failed to resolve bookmark for vault %1: %2", vaultId, description);
        m_diagnostics.log(component, DiagnosticLogger::Level::Error,
            u"resolveBookmark failed for vault "_s + vaultId + u": "_s + description);
        logMarked(vaultId, markBroken(vaultId));
        return std::nullopt;
    }

    if (!startAccessWithRetry(pathOf(url))) {
        m_log.error(u"Failed to start security-scoped access for vault: %1 at %2 — keeping "
                    u"previous vault access intact",
            vaultId, pathOf(url));
        m_diagnostics.log(component, DiagnosticLogger::Level::Error,
            u"startAccessingSecurityScopedResource failed (after retry) for vault "_s + vaultId
                + u" — marking broken"_s);
        logMarked(vaultId, markBroken(vaultId));
        return std::nullopt;
    }

    // Also runs when the active vault is begun again: the new start has already been made, so this
    // stop leaves one start outstanding. The old URL is needed here, which is why the member is
    // replaced only afterwards.
    if (m_activeVaultAccess) {
        m_grants.stopAccess(pathOf(m_activeVaultAccess->url));
        m_log.info(u"Stopped long-lived access to vault: %1", m_activeVaultAccess->id);
    }
    m_activeVaultAccess = ActiveVaultAccess { vaultId, url };
    // A start that works proves the bookmark usable, so a mark left by an earlier failure is
    // cleared here.
    if (removeBroken(vaultId))
        m_log.info(u"Cleared broken-bookmark flag for vault: %1", vaultId);
    m_log.info(u"Started long-lived access to vault %1 at %2", vaultId, pathOf(url));
    m_diagnostics.log(component, DiagnosticLogger::Level::Info,
        u"Long-lived access started for vault "_s + vaultId);
    // Last, because the access is already in place and a failed renewal must not undo it.
    refreshBookmarkIfStale(url, data);
    return url;
}

std::optional<FolderAccessManager::ActiveVaultAccess> FolderAccessManager::activeVaultAccess() const
{
    return m_activeVaultAccess;
}

// ---- prompts ----

QString FolderAccessManager::configFolderForPrompt() const
{
    // Looks for an existing folder, whether or not the file is in it. If only the second
    // candidate's folder exists, that one is used; if none does, the first candidate's folder is
    // returned anyway. With no candidates the result is empty, which leaves the chooser at its own
    // default.
    for (const QString &candidate : m_configCandidates) {
        const QFileInfo folder(QFileInfo(candidate).absolutePath());
        if (folder.isDir())
            return folder.absoluteFilePath();
    }
    return m_configCandidates.isEmpty() ? QString()
                                        : QFileInfo(m_configCandidates.first()).absolutePath();
}

// The user picks a folder, but the stored grant is for the obsidian.json inside it. Cancelling, a
// folder without that file and a failed grant all return nothing and keep any earlier bookmark.
// Access is not started here; openConfigAccess() does that.
std::optional<QUrl> FolderAccessManager::requestConfigAccess()
{
    const QString startFolder = configFolderForPrompt();
    AccessPrompts::FolderPanel panel;
    panel.title = u"Grant Access to Obsidian Configuration"_s;
    panel.message = u"You're viewing the Obsidian folder. Just click 'Grant Access' to continue."_s;
    panel.prompt = u"Grant Access"_s;
    // On Linux, configuration folders usually lie under a dot folder such as .config, which a
    // chooser would otherwise leave out.
    panel.showsHiddenFiles = true;
    panel.startDirectory = startFolder;
    const std::optional<QString> chosen = prompts().chooseFolder(panel);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;

    // Tidies the joined path: a choice of /x/obsidian/ would give a double slash, and cleaning
    // turns it into /x/obsidian/obsidian.json.
    const QString configPath = QDir::cleanPath(*chosen + u"/obsidian.json"_s);
    if (!QFileInfo::exists(configPath)) {
        prompts().showWarning(u"Invalid Folder"_s,
            u"The selected folder doesn't contain obsidian.json. Please select "
            u"the 'obsidian' folder in your configuration folder."_s);
        return std::nullopt;
    }
    FolderGrantError error;
    const std::optional<QByteArray> data = m_grants.create(configPath, &error);
    if (!data) {
        m_log.error(u"Error creating config bookmark: %1", Log::priv(error.description()));
        return std::nullopt;
    }
    m_defaults.setBytes(bookmarkKey.toString(), *data);
    m_log.info(u"Saved bookmark for Obsidian config");
    return QUrl::fromLocalFile(configPath);
}

// Only lets the user pick a folder and checks it; nothing is stored or started, so the caller
// keeps the grant with saveVaultBookmark(). The name changes the wording and the suggested URL the
// starting folder, but neither limits what may be chosen.
std::optional<QUrl> FolderAccessManager::requestVaultAccess(const std::optional<QString> &name,
    const std::optional<QUrl> &suggestedURL, bool requireObsidianFolder)
{
    AccessPrompts::FolderPanel panel;
    if (name) {
        panel.title = u"Grant Access to: "_s + *name;
        panel.message = u"Click 'Grant Access' to allow access to this vault folder."_s;
    } else {
        panel.title = u"Select Vault Folder"_s;
        panel.message = u"Select your Obsidian vault folder to grant access."_s;
    }
    panel.prompt = u"Grant Access"_s;
    if (suggestedURL)
        panel.startDirectory = pathOf(*suggestedURL);
    const std::optional<QString> chosen = prompts().chooseFolder(panel);
    if (!chosen || chosen->isEmpty())
        return std::nullopt;
    const QUrl folder = QUrl::fromLocalFile(*chosen);
    if (!requireObsidianFolder)
        return folder;
    // Obsidian keeps a vault's settings in .obsidian directly inside it, so a parent folder that
    // merely contains vaults is refused. A plain file of that name does not pass either.
    if (QFileInfo(*chosen + u"/.obsidian"_s).isDir())
        return folder;
    prompts().showWarning(u"Not an Obsidian Vault"_s,
        u"The selected folder \""_s + Vault::lastPathComponent(*chosen)
            + u"\" doesn't contain a .obsidian configuration folder. Please choose the vault "
              u"folder itself — not a parent folder. Open the vault in Obsidian first if it "
              u"hasn't been opened yet."_s);
    return std::nullopt;
}

} // namespace Quorrel
