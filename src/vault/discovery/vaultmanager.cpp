/*
 * Finds the vaults the program can open and keeps the list of folders added by hand. getVaults()
 * reads obsidian.json, matches its entries with the stored grants, adds the manual entries from
 * the settings and sorts the result by name; demo mode replaces all of that with one fixed vault.
 * Entries and grants meet by vault id, so a grant has to be saved under the id its entry carries.
 * The configuration and the granted folders are used inside callbacks of FolderAccessManager, and
 * a FolderAccessError from there ends as a trace line and a shorter or empty answer.
 */
#include "vault/discovery/vaultmanager.h"

#include <algorithm>

#include <QCollator>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QUuid>

#include "model/text.h"
#include "platform/files/apppaths.h"
#include "platform/files/posixfile.h"
#include "platform/files/settingsstore.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/demomodemanager.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// "." and ".." removed, symlinks left alone.
QString standardizedPath(const QString &path)
{
    // A trailing slash goes too, so "/home/me/Notes/" and "/home/me/Notes" compare equal in
    // lookUpVaultID().
    return QDir::cleanPath(path);
}

} // namespace

VaultManager::VaultManager(FolderAccessManager &folderAccessManager, SettingsStore &defaults,
    const Clock &clock, const QString &demoVaultPath, const QString &traceFilePath)
    : m_folderAccessManager(folderAccessManager)
    , m_defaults(defaults)
    , m_demoVaultPath(demoVaultPath.isEmpty() ? AppPaths::demoVaultDirectory() : demoVaultPath)
    , m_trace(clock, traceFilePath)
{
}

VaultManager::~VaultManager() = default;

void VaultManager::debugLog(QStringView format, std::initializer_list<Log::Value> values) const
{
    m_trace.append(format, values);
}

bool VaultManager::isDemoMode() const
{
    // Asked of the store each time, so a changed setting holds from the next query on; a missing
    // key means off.
    return m_defaults.boolean(DemoModeManager::demoModeEnabledKey.toString()).value_or(false);
}

bool VaultManager::isReadable(const QString &path) const
{
    return m_folderAccessManager.folderGrants().isReadable(path);
}

bool VaultManager::requestConfigAccess()
{
    return m_folderAccessManager.requestConfigAccess().has_value();
}

// ---- discovery ----

QList<Vault> VaultManager::getVaults()
{
    if (isDemoMode())
        return demoVaults();

    // Declared outside the try block: when the configuration cannot be reached the list stays
    // empty, and the manual vaults below are still offered.
    QList<Vault> vaults;
    try {
        vaults = m_folderAccessManager.withConfigAccess(
            [this](const QUrl &configURL) { return parseObsidianConfig(configURL); });
    } catch (const FolderAccessError &error) {
        debugLog(u"ERROR: No access to obsidian.json - %1", { error.description() });
    }

    QList<Vault> manual = loadManualVaults();
    // When both sources hold the same id, the vault from obsidian.json stays and the manual one is
    // dropped, so an id occurs in the manual part only if the configuration did not supply it.
    manual.removeIf([&vaults](const Vault &candidate) {
        return std::any_of(vaults.cbegin(), vaults.cend(),
            [&candidate](const Vault &listed) { return listed.id == candidate.id; });
    });
    vaults.append(manual);
    // The manual count is taken after the removal, so it covers only the vaults really added.
    debugLog(u"Total valid vaults: %1 (%2 manual)", { vaults.size(), manual.size() });

    // Sorting comes after buildVaults() has set isDefault by the order of the entries, so the
    // default vault need not be the first in the returned list.
    sortVaultsByName(vaults);
    return vaults;
}

QList<Vault> VaultManager::parseObsidianConfig(const QUrl &configURL)
{
    debugLog(u"Looking for obsidian.json at: %1", { Log::priv(configURL.toLocalFile()) });
    ObsidianVaultList::Error error = ObsidianVaultList::Error::unreadable;
    const std::optional<QList<ObsidianVaultList::Entry>> entries
        = ObsidianVaultList::read(configURL.toLocalFile(), &error);
    if (!entries) {
        // There is no default branch, so that a compiler can warn here when a new Error value is
        // added.
        switch (error) {
        case ObsidianVaultList::Error::unreadable:
            debugLog(u"ERROR: Could not read obsidian.json");
            break;
        case ObsidianVaultList::Error::notJson:
            debugLog(u"ERROR: Could not parse obsidian.json as JSON");
            break;
        case ObsidianVaultList::Error::noVaults:
            debugLog(u"ERROR: No 'vaults' key found in obsidian.json");
            break;
        }
        return {};
    }
    debugLog(u"Found %1 vault entries in config", { entries->size() });
    // buildVaults() runs inside the callback because isValid() and isReadable() look at the
    // folders and need their access open.
    return m_folderAccessManager.withAllVaultAccess(
        [&](const QHash<QString, QUrl> &granted) { return buildVaults(*entries, granted); });
}

QList<Vault> VaultManager::buildVaults(
    const QList<ObsidianVaultList::Entry> &entries, const QHash<QString, QUrl> &granted)
{
    QList<Vault> accepted;
    for (const ObsidianVaultList::Entry &entry : entries) {
        const std::optional<QString> path = entry.path();
        if (!path) {
            debugLog(u"Skipping vault %1: no path", { entry.id });
            continue;
        }
        // The name comes from the configured path even when the grant leads elsewhere: an entry
        // for /home/me/Notes whose grant resolved to /mnt/data/Notes2 is still called "Notes".
        const QString name = Vault::lastPathComponent(*path);
        QUrl folder = QUrl::fromLocalFile(*path);
        const auto grant = granted.constFind(entry.id);
        if (grant != granted.cend()) {
            folder = grant.value();
            debugLog(u"Using bookmarked path for vault %1", { name });
        }
        // The first vault that passes the test below becomes the default. A skipped entry leaves
        // `accepted` empty, so the mark moves on: with entries A, B and C, of which A is
        // unreadable, B is the default.
        const Vault vault { entry.id, name, folder, accepted.isEmpty(), false };
        if (vault.isValid() && isReadable(vault.folderPath())) {
            accepted.append(vault);
            debugLog(u"Added vault: %1 at %2", { name, Log::priv(vault.folderPath()) });
            // Outside a sandbox a folder the user can read is granted: store that grant so
            // that the selected vault's lasting access and the background work find one. A
            // grant that failed in this pass is replaced by the folder found readable now.
            if (grant == granted.cend())
                m_folderAccessManager.saveVaultBookmark(folder, entry.id);
        } else {
            // isReadable() is asked again because the test above stops at a failed isValid(); the
            // line then shows the true state of both.
            debugLog(u"Skipping vault %1: isValid=%2, isAccessible=%3",
                { name, vault.isValid(), isReadable(vault.folderPath()) });
        }
    }
    return accepted;
}

QList<Vault> VaultManager::loadManualVaults()
{
    const QList<QHash<QString, QString>> entries = storedManualEntries();
    // With nothing stored, no grant has to be opened.
    if (entries.isEmpty())
        return {};
    return m_folderAccessManager.withAllVaultAccess(
        [&](const QHash<QString, QUrl> &granted) { return buildManualVaults(entries, granted); });
}

QList<QHash<QString, QString>> VaultManager::storedManualEntries() const
{
    const std::optional<QVariantList> stored = m_defaults.array(manualVaultEntriesKey.toString());
    if (!stored)
        return {};
    QList<QHash<QString, QString>> entries;
    entries.reserve(stored->size());
    for (const QVariant &element : *stored) {
        // The list is taken whole or not at all: one element that is not a map, or one value in a
        // map that is not a string, gives an empty result.
        if (element.typeId() != QMetaType::QVariantMap)
            return {};
        const QVariantMap map = element.toMap();
        QHash<QString, QString> entry;
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            if (it.value().typeId() != QMetaType::QString)
                return {};
            entry.insert(it.key(), it.value().toString());
        }
        entries.append(entry);
    }
    return entries;
}

QList<Vault> VaultManager::buildManualVaults(
    const QList<QHash<QString, QString>> &entries, const QHash<QString, QUrl> &granted)
{
    QList<Vault> vaults;
    for (const QHash<QString, QString> &entry : entries) {
        // A missing key costs only this entry, unlike a value of the wrong type, which
        // storedManualEntries() answers by returning nothing at all.
        if (!entry.contains(u"id"_s) || !entry.contains(u"name"_s) || !entry.contains(u"path"_s))
            continue;
        const QString id = entry.value(u"id"_s);
        const QString name = entry.value(u"name"_s);
        // The folder the grant resolved to comes first; the stored path serves only when the id
        // has no grant.
        const QUrl folder = granted.value(id, QUrl::fromLocalFile(entry.value(u"path"_s)));
        const Vault vault { id, name, folder, false, true };
        // Only readability counts. isValid() is not asked, so a folder added by hand is offered
        // even without an ".obsidian" subfolder.
        if (isReadable(vault.folderPath())) {
            vaults.append(vault);
            debugLog(u"Loaded manual vault: %1 at %2", { name, Log::priv(vault.folderPath()) });
        } else {
            debugLog(
                u"Manual vault not accessible: %1 at %2", { name, Log::priv(vault.folderPath()) });
        }
    }
    return vaults;
}

QList<VaultPermissionEntry> VaultManager::getVaultsNeedingPermission()
{
    if (isDemoMode())
        return {};
    try {
        return m_folderAccessManager.withConfigAccess([this](const QUrl &configURL) {
            const std::optional<QList<ObsidianVaultList::Entry>> entries
                = ObsidianVaultList::read(configURL.toLocalFile());
            // An unreadable configuration means nobody is asked for anything. The reason is not
            // traced here; parseObsidianConfig() does that on its own reading.
            if (!entries)
                return QList<VaultPermissionEntry>();
            return m_folderAccessManager.withAllVaultAccess(
                [&](const QHash<QString, QUrl> &granted) {
                    return findVaultsNeedingPermission(*entries, granted);
                });
        });
    } catch (const FolderAccessError &error) {
        debugLog(u"ERROR getting vaults needing permission: %1", { error.description() });
        return {};
    }
}

QList<VaultPermissionEntry> VaultManager::findVaultsNeedingPermission(
    const QList<ObsidianVaultList::Entry> &entries, const QHash<QString, QUrl> &granted) const
{
    QList<VaultPermissionEntry> needing;
    for (const ObsidianVaultList::Entry &entry : entries) {
        const std::optional<QString> path = entry.path();
        // An entry without a path names no folder to ask for. One with a grant is settled, and one
        // without a grant still needs no question if its configured path can be read anyway.
        if (!path || granted.contains(entry.id) || isReadable(*path))
            continue;
        needing.append({ entry.id, Vault::lastPathComponent(*path), QUrl::fromLocalFile(*path) });
    }
    return needing;
}

// ---- grants and hand-added folders ----

bool VaultManager::grantAccess(const VaultPermissionEntry &entry)
{
    // No folder means access was not given; then nothing is stored and an earlier grant stays as
    // it was.
    const std::optional<QUrl> folder
        = m_folderAccessManager.requestVaultAccess(entry.name, entry.path, true);
    if (!folder)
        return false;
    // The folder that came back is stored, not entry.path, and under the entry's id, which is
    // where buildVaults() looks it up.
    m_folderAccessManager.saveVaultBookmark(*folder, entry.id);
    return true;
}

bool VaultManager::addVaultManually()
{
    const std::optional<QUrl> folder
        = m_folderAccessManager.requestVaultAccess(std::nullopt, std::nullopt, true);
    if (!folder)
        return false;
    const QString path = folder->toLocalFile();
    // The real configuration even in demo mode: the demo answer would file the grant under
    // the demo vault's id and keep no entry, so the folder would never be offered.
    std::optional<QString> id = lookUpVaultID(*folder);
    const bool generated = !id;
    // A folder listed in obsidian.json keeps its id, so the grant serves the entry that is already
    // there and no manual entry is written. Any other folder gets a new id, which has to be the
    // same in the grant and in the manual entry, since buildManualVaults() joins the two by it.
    if (generated)
        id = u"manual-"_s + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
    m_folderAccessManager.saveVaultBookmark(*folder, *id);
    if (generated) {
        const QString name = Vault::lastPathComponent(path);
        saveManualVaultEntry(*id, name, path);
        debugLog(u"Saved manual vault entry: %1", { name });
    }
    debugLog(u"Manually granted access to vault folder: %1 with ID: %2", { Log::priv(path), *id });
    return true;
}

void VaultManager::saveManualVaultEntry(const QString &id, const QString &name, const QString &path)
{
    QVariantList list;
    // An older entry for the same path is left out, so adding a folder twice keeps one entry, with
    // the newer id. The paths are compared as plain text. The remaining entries are copied with
    // all their keys and keep their order.
    for (const QHash<QString, QString> &entry : storedManualEntries()) {
        if (entry.contains(u"path"_s) && entry.value(u"path"_s) == path)
            continue;
        QVariantMap map;
        for (auto it = entry.cbegin(); it != entry.cend(); ++it)
            map.insert(it.key(), it.value());
        list.append(map);
    }
    list.append(QVariantMap { { u"id"_s, id }, { u"name"_s, name }, { u"path"_s, path } });
    // The whole array is replaced. Its maps may hold strings only: a number or a boolean added to
    // an entry would make storedManualEntries() reject the complete list.
    m_defaults.setValue(manualVaultEntriesKey.toString(), list);
}

std::optional<QString> VaultManager::findVaultID(const QUrl &folder)
{
    if (isDemoMode())
        return u"demo"_s;
    return lookUpVaultID(folder);
}

std::optional<QString> VaultManager::lookUpVaultID(const QUrl &folder)
{
    try {
        // The lambda names its return type because its branches return both std::nullopt and a
        // QString.
        return m_folderAccessManager.withConfigAccess(
            [&](const QUrl &configURL) -> std::optional<QString> {
                const std::optional<QList<ObsidianVaultList::Entry>> entries
                    = ObsidianVaultList::read(configURL.toLocalFile());
                if (!entries)
                    return std::nullopt;
                // Both sides are cleaned before comparing, so "/home/me/./Notes/" matches an entry
                // for "/home/me/Notes". Symbolic links are not resolved, so a link and its target
                // count as different folders. The first matching entry wins.
                const QString target = standardizedPath(folder.toLocalFile());
                for (const ObsidianVaultList::Entry &entry : *entries) {
                    const std::optional<QString> path = entry.path();
                    if (path && standardizedPath(*path) == target) {
                        debugLog(u"Found matching vault ID '%1' for path: %2",
                            { entry.id, Log::priv(target) });
                        return entry.id;
                    }
                }
                debugLog(u"No matching vault found in obsidian.json for path: %1",
                    { Log::priv(target) });
                return std::nullopt;
            });
    } catch (const FolderAccessError &error) {
        debugLog(u"ERROR finding vault ID: %1", { error.description() });
        return std::nullopt;
    }
}

// ---- daily notes, demo mode, order ----

std::optional<DailyNotesConfig> VaultManager::readObsidianDailyNotesConfig(const Vault &vault)
{
    const QString filePath = vault.folderPath() + u"/.obsidian/daily-notes.json"_s;
    // A few hundred bytes as Obsidian writes it; anything near this is not its settings.
    constexpr qsizetype maxConfigBytes = 1024 * 1024;
    // Called on the spot, so that each early return inside leads to the one place below that
    // decides whether the failure is traced.
    const auto answer = [&]() -> std::optional<DailyNotesConfig> {
        // Without blocking and from regular files only: the vault may be shared, and a pipe
        // or a link to a device at this name must not hang the main thread.
        const std::optional<QByteArray> data
            = PosixFile::readAll(filePath, nullptr, maxConfigBytes);
        if (!data)
            return std::nullopt;
        QJsonParseError error;
        const QJsonDocument document = QJsonDocument::fromJson(*data, &error);
        if (error.error != QJsonParseError::NoError || !document.isObject())
            return std::nullopt;
        const QJsonObject object = document.object();
        DailyNotesConfig config;
        const QJsonValue folder = object.value(u"folder"_s);
        // A key that is missing or not a string does not spoil the rest: the folder becomes empty
        // and the format falls back to YYYY-MM-DD.
        config.folder = folder.isString() ? folder.toString() : QString();
        const QJsonValue format = object.value(u"format"_s);
        config.format = format.isString() ? format.toString() : u"YYYY-MM-DD"_s;
        const QJsonValue templateValue = object.value(u"template"_s);
        if (templateValue.isString()) {
            // A template of nothing but white space leaves templatePath unset, as if the key were
            // missing.
            const QString cleaned = Text::trimmedWithLineBreaks(templateValue.toString());
            if (!cleaned.isEmpty())
                config.templatePath = cleaned;
        }
        return config;
    }();
    // Asked for on every publication: a vault without the file would grow the trace forever.
    bool isNews = false;
    {
        std::lock_guard lock(m_unreadConfigsMutex);
        // A path stays in the set for as long as its file cannot be read. A successful read takes
        // it out, so that the next failure is news again: missing, missing, read, missing traces
        // the first and the fourth call. The value matters only when there is no answer.
        isNews = answer ? m_unreadConfigs.remove(filePath) : !m_unreadConfigs.contains(filePath);
        if (!answer)
            m_unreadConfigs.insert(filePath);
    }
    // Traced after the lock is released, so that other threads do not wait for the trace file to
    // be written.
    if (!answer && isNews)
        debugLog(
            u"readObsidianDailyNotesConfig: no readable config at %1", { Log::priv(filePath) });
    return answer;
}

QList<Vault> VaultManager::demoVaults() const
{
    const Vault vault { u"demo"_s, u"Demo Vault"_s, QUrl::fromLocalFile(m_demoVaultPath), true,
        false };
    // Nothing is created here. A demo folder that is missing, has no ".obsidian" subfolder or
    // cannot be read gives an empty list.
    if (vault.isValid() && isReadable(vault.folderPath()))
        return { vault };
    return {};
}

void VaultManager::sortVaultsByName(QList<Vault> &vaults)
{
    // Names are ordered by the rules of the default locale with case ignored, so "apple" comes
    // before "Banana", which plain code point order would reverse.
    QCollator collator { QLocale() };
    collator.setCaseSensitivity(Qt::CaseInsensitive);
    // A stable sort keeps vaults with equal names in the order they arrived, those from
    // obsidian.json before the manual ones, so the list does not change between refreshes of the
    // same data.
    std::stable_sort(vaults.begin(), vaults.end(), [&collator](const Vault &a, const Vault &b) {
        return collator.compare(a.name, b.name) < 0;
    });
}

} // namespace Quorrel
