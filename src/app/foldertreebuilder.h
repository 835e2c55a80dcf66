#pragma once
// Builds the sidebar's folder tree from the note lists of one vault: each list goes into its
// folder once, and each folder is linked to its parent once. Plain value; any thread.

#include <optional>

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QUrl>

#include "app/foldernode.h"
#include "model/tasklist.h"

namespace Quorrel {

class FolderTreeBuilder {
public:
    // Lists outside `vaultFolder` are left out of the tree.
    explicit FolderTreeBuilder(const QUrl &vaultFolder);

    // A note's list goes into its folder; other lists are ignored.
    void add(const TaskList &list);
    FolderNode build() const;

    // How many folders add() linked to their parents so far: each folder of the tree once.
    qsizetype foldersWalked() const { return m_foldersWalked; }

private:
    FolderNode node(const QString &path) const;

    QString m_root;
    // Each note folder met, cleaned: where it is relative to the vault folder; none outside.
    QHash<QString, std::optional<QString>> m_placedFolders;
    // By folder relative to the vault folder ("" for itself): its lists, its sub-folders' names.
    QHash<QString, QList<TaskList>> m_lists;
    QHash<QString, QStringList> m_subfolders;
    // The folders already in their parent's sub-folders.
    QSet<QString> m_linked;
    qsizetype m_foldersWalked = 0;
};

} // namespace Quorrel
