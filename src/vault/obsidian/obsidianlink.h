#pragma once
// The obsidian:// links that show a task in Obsidian: a link to its line when the vault has
// the Advanced URI plugin, else a link to its note. Building is pure apart from the plugin
// test; opening goes through a UrlOpener on the main thread.

#include <optional>

#include <QString>
#include <QUrl>

#include "model/taskitem.h"
#include "vault/discovery/vault.h"

namespace Quorrel {

class UrlOpener;

class ObsidianLink final {
public:
    ObsidianLink() = delete;

    // The note's path below the vault folder, folders joined by "/" and no leading "/"; "."
    // and ".." are removed from both, symlinks are not looked at. None for a note that is not
    // strictly inside the folder, compared component by component.
    static std::optional<QString> vaultRelativePath(const QUrl &note, const Vault &vault);

    // obsidian://open?vault=<name>&file=<relative path>, or none outside the vault.
    static std::optional<QUrl> obsidianOpenURL(const Vault &vault, const QUrl &note);
    // obsidian://advanced-uri?vault=<name>&filepath=<relative path>&line=<lineIndex + 1>, or
    // none outside the vault.
    static std::optional<QUrl> advancedUriURL(const Vault &vault, const QUrl &note, int lineIndex);

    // Something is at <vault>/.obsidian/plugins/obsidian-advanced-uri/main.js (whether
    // Obsidian has the plugin enabled is not known here).
    static bool hasAdvancedUriPlugin(const Vault &vault);

    // The line link when the plugin is there, else the note link; none outside the vault.
    static std::optional<QUrl> taskURL(const TaskItem &task, const Vault &vault);

    // Opens taskURL(): false when there is no link or the desktop refused it.
    static bool openInObsidian(const TaskItem &task, const Vault &vault, UrlOpener &opener);
    // What the user is told when openInObsidian() returned false.
    static QString notOpenedMessage();
};

} // namespace Quorrel
