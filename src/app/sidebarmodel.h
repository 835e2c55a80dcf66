#pragma once
// The sidebar's rows as one flat list: the smart lists, the notes directly in the vault folder,
// then each folder with, while it is expanded, its notes and sub-folders indented below it.
// Rebuilt from the list navigation on every change of its lists. Main thread.

#include <QAbstractListModel>
#include <QList>
#include <QSet>

#include "app/foldernode.h"
#include "model/tasklist.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class ListNavigation;
class SettingsStore;
class VaultSession;

class SidebarModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarModel)

public:
    enum class RowKind : quint8 { list, folder };
    enum Role {
        KindRole = Qt::UserRole + 1,
        ListIdRole,
        DepthRole,
        BadgeCountRole,
        SymbolRole,
        ExpandedRole,
        FolderKeyRole,
        SelectedRole,
        ListKindRole,
    };

    struct Row {
        RowKind kind = RowKind::list;
        std::optional<TaskList> list;
        QString folderKey;
        QString name;
        int depth = 0;
        // The list's badge, or a collapsed folder's number of lists; 0 shows none.
        int count = 0;
        bool expanded = false;
        friend bool operator==(const Row &, const Row &) = default;
    };

    SidebarModel(const ListNavigation &navigation, const VaultSession &session,
        SettingsStore &defaults, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;

    const QList<Row> &rows() const { return m_rows; }

    // "qrl.vault.<id>.expandedFolders" of the selected vault; empty without one.
    QString expandedFoldersKey() const;
    void loadExpandedFolders();
    void saveExpandedFolders() const;
    void toggleExpanded(const QString &folderKey);

    // Top-level tasks of the note that are neither done nor cancelled.
    static int noteBadgeCount(const TasksByFile &tasksByFile, const QUrl &fileURL);
    int badgeCount(const TaskList &list) const;

private:
    // Rows that differ are told as changed; a reset when rows came, went or moved.
    void rebuild();
    // Tells the rows of the list selected before and now.
    void updateSelection();
    void appendFolder(const FolderNode &node, int depth);
    void appendList(const TaskList &list, int depth);

    const ListNavigation &m_navigation;
    const VaultSession &m_session;
    SettingsStore &m_defaults;
    QSet<QString> m_expanded;
    QList<Row> m_rows;
    std::optional<QString> m_loadedVaultId;
    std::optional<QString> m_selectedListId;
};

} // namespace Quorrel
