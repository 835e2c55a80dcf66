#pragma once
// Where the program keeps its own files and where it looks for Obsidian's vault list.
// Pure path computations from the XDG locations (QStandardPaths); safe on any thread.

#include <QString>
#include <QStringList>

namespace Quorrel {

class AppPaths final {
public:
    AppPaths() = delete;

    // The program's identifier, also the name of its own folders.
    static QString bundleIdentifier();

    // The program's own folder: $XDG_DATA_HOME/com.pellwick.quorrel (default
    // ~/.local/share/...). Empty when no data location is known; callers then store nothing.
    static QString appSupportDirectory();
    // Its sub-folders "Cache", "Identity" and "DemoVault" (empty when the folder is unknown).
    static QString cacheDirectory();
    static QString identityDirectory();
    static QString demoVaultDirectory();
    // "Notifications": the reminders waiting to be shown; private to the user (0700).
    static QString notificationsDirectory();

    // The file name of a per-vault file: the vault id with every "/" replaced by "_", then
    // `suffix` (".tasks.json", ".identity.json"). Ids may hold any other character.
    static QString perVaultFileName(const QString &vaultId, const QString &suffix);

    // $XDG_CONFIG_HOME/com.pellwick.quorrel: the folder of the user-defaults file.
    static QString configDirectory();

    // Where Obsidian's obsidian.json may be, in the order to try: the XDG config location,
    // then the Flatpak one (~/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json),
    // then the Snap one (~/snap/obsidian/current/.config/obsidian/obsidian.json).
    static QStringList obsidianConfigCandidates();
};

} // namespace Quorrel
