#pragma once
// Builds the sidebar's folder tree from the note lists of one vault: each note folder is placed
// against the vault folder once, each folder is linked to its parent once, and the tree is made
// in one walk over those folders. Plain value; any thread.

#include <optional>
#include <vector>

#include <QHash>
#include <QList>
#include <QString>
#include <QUrl>

#include "app/foldernode.h"
#include "model/tasklist.h"

namespace Quorrel {

class FolderTreeBuilder {
public:
    // How the note lists come to add().
    enum class ListOrder {
        any,
        // In the order the lists are shown in (compareListsByName, ties kept): a folder's lists
        // then are too, and are not sorted again.
        byName,
    };

    // Lists outside `vaultFolder` are left out of the tree.
    explicit FolderTreeBuilder(const QUrl &vaultFolder, ListOrder order = ListOrder::any);

    // A note's list goes into its folder; other lists are ignored.
    void add(const TaskList &list);
    // The same for a note's list whose folder was worked out ahead by noteFolder(), on whichever
    // thread had the note at hand.
    void add(const TaskList &list, const QString &noteFolder);
    // The folder add() files a note's list under, as the note's local path spells it.
    static QString noteFolder(const TaskList &list);
    FolderNode build() const;

    // How many folders add() linked to their parents so far: each folder of the tree once.
    qsizetype foldersWalked() const { return m_foldersWalked; }
    // How many note folders add() placed against the vault folder so far: each once, however
    // many notes it holds.
    qsizetype foldersPlaced() const { return m_placedFolders.size(); }
    // How many lists the last build() sorted by name: none when they came in name order.
    qsizetype listsSorted() const { return m_listsSorted; }

private:
    static constexpr qsizetype outside = -1;

    struct Folder {
        // Relative to the vault folder ("" for itself) and its last component.
        QString path;
        QString name;
        QList<TaskList> lists;
        std::vector<qsizetype> children;
    };

    // Where `folder` (as a note's path gives it) is relative to the vault folder; none outside.
    std::optional<QString> placed(const QString &folder) const;
    // The folder at `path` relative to the vault folder, linked with its parents when new.
    qsizetype folderAt(const QString &path);
    FolderNode node(qsizetype index) const;

    QString m_root;
    ListOrder m_order;
    // Each note folder met, as the notes' paths spell it: its index in m_folders, or outside.
    QHash<QString, qsizetype> m_placedFolders;
    // The vault folder first.
    std::vector<Folder> m_folders;
    // By path relative to the vault folder: its index in m_folders.
    QHash<QString, qsizetype> m_folderIndex;
    qsizetype m_foldersWalked = 0;
    mutable qsizetype m_listsSorted = 0;
};

} // namespace Quorrel
