#pragma once
// Decides which vaults the program offers and whether it may open them: reads Obsidian's
// vault list and the folders added by hand, keeps the usable ones, asks for grants, and reads
// a vault's Daily Notes settings; in demo mode it answers from the demo vault. Holds no state
// of its own but what it traced; synchronous calls on the caller's thread, prompts on the main
// thread only.

#include <mutex>
#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include "model/clock.h"
#include "vault/discovery/discoverytrace.h"
#include "vault/discovery/vault.h"
#include "vault/obsidian/obsidianvaultlist.h"

namespace Quorrel {

class FolderAccessManager;
class SettingsStore;

// A vault listed in obsidian.json whose folder can be neither opened through a stored grant
// nor read directly.
struct VaultPermissionEntry {
    QString id;
    QString name;
    QUrl path;
    bool operator==(const VaultPermissionEntry &) const = default;
};

// A vault's Daily Notes settings (.obsidian/daily-notes.json), as stored.
struct DailyNotesConfig {
    QString folder;
    QString format;
    // The "template" member trimmed of white space and line breaks; none when empty.
    std::optional<QString> templatePath;
    bool operator==(const DailyNotesConfig &) const = default;
};

class VaultManager {
public:
    static constexpr QStringView manualVaultEntriesKey = u"manualVaultEntries";

    // The demo vault folder defaults to the program's own "DemoVault" folder.
    VaultManager(FolderAccessManager &folderAccessManager, SettingsStore &defaults,
        const Clock &clock, const QString &demoVaultPath = QString(),
        const QString &traceFilePath = DiscoveryTrace::defaultFilePath());
    virtual ~VaultManager();
    Q_DISABLE_COPY_MOVE(VaultManager)

    // Lets the user pick Obsidian's configuration folder and stores the grant; main thread.
    virtual bool requestConfigAccess();
    // The vaults to offer, sorted by name: the valid, readable folders of obsidian.json (the
    // first accepted one is the default) and the readable folders added by hand.
    virtual QList<Vault> getVaults();
    virtual QList<VaultPermissionEntry> getVaultsNeedingPermission();
    // Asks for the listed vault's folder and stores the grant under its id; main thread.
    virtual bool grantAccess(const VaultPermissionEntry &entry);
    // Lets the user pick any folder and makes it a vault; main thread.
    virtual bool addVaultManually();
    virtual QList<Vault> loadManualVaults();
    // The id under which obsidian.json lists `folder` ("demo" in demo mode).
    virtual std::optional<QString> findVaultID(const QUrl &folder);
    // Needs the vault folder's access to be open already. A missing or unreadable file is
    // traced once, not again until it was read.
    virtual std::optional<DailyNotesConfig> readObsidianDailyNotesConfig(const Vault &vault);

    // Appends one line to the trace and the log.
    void debugLog(QStringView format, std::initializer_list<Log::Value> values = {}) const;
    bool isDemoMode() const;
    QString demoVaultPath() const { return m_demoVaultPath; }

    FolderAccessManager &folderAccessManager() const { return m_folderAccessManager; }

protected:
    QList<Vault> parseObsidianConfig(const QUrl &configURL);
    QList<Vault> buildVaults(
        const QList<ObsidianVaultList::Entry> &entries, const QHash<QString, QUrl> &granted);
    QList<VaultPermissionEntry> findVaultsNeedingPermission(
        const QList<ObsidianVaultList::Entry> &entries, const QHash<QString, QUrl> &granted) const;
    QList<Vault> buildManualVaults(
        const QList<QHash<QString, QString>> &entries, const QHash<QString, QUrl> &granted);
    void saveManualVaultEntry(const QString &id, const QString &name, const QString &path);
    QList<Vault> demoVaults() const;
    static void sortVaultsByName(QList<Vault> &vaults);
    // The obsidian.json key whose path names `folder`, looked up in the real configuration
    // whatever the demo mode.
    std::optional<QString> lookUpVaultID(const QUrl &folder);
    // The manual entries as stored; empty when missing or malformed.
    QList<QHash<QString, QString>> storedManualEntries() const;
    bool isReadable(const QString &path) const;

private:
    FolderAccessManager &m_folderAccessManager;
    SettingsStore &m_defaults;
    QString m_demoVaultPath;
    DiscoveryTrace m_trace;
    // The Daily Notes settings files traced as unreadable since they were last read.
    std::mutex m_unreadConfigsMutex;
    QSet<QString> m_unreadConfigs;
};

} // namespace Quorrel
