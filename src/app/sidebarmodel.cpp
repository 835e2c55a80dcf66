/*
 * Flattens the navigation's smart lists and folder tree into rows, and tells views what differs
 * from the rows shown before. When the lists or the selected vault change, the expanded folders
 * are loaded first and the rows rebuilt after, because the folder rows read that set. Toggling a
 * folder changes the set, saves it and rebuilds. The selection is no part of a row: data() asks
 * the navigation for it, and a change of it only repaints the rows concerned.
 */
#include "app/sidebarmodel.h"

#include <algorithm>

#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "platform/files/settingsstore.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

SidebarModel::SidebarModel(const ListNavigation &navigation, const VaultSession &session,
    SettingsStore &defaults, QObject *parent)
    : QAbstractListModel(parent)
    , m_navigation(navigation)
    , m_session(session)
    , m_defaults(defaults)
{
    // Counts, names and the tree all derive from these (the lists change with every
    // publication); nothing is cached between changes.
    const auto reload = [this] {
        loadExpandedFolders();
        rebuild();
    };
    connect(&m_navigation, &ListNavigation::listsChanged, this, reload);
    connect(&m_session, &VaultSession::selectedVaultChanged, this, reload);
    connect(
        &m_navigation, &ListNavigation::activeListIdChanged, this, &SidebarModel::updateSelection);
    loadExpandedFolders();
    rebuild();
    // Remembered so that the first change of selection knows which row to repaint as no longer
    // selected.
    m_selectedListId = m_navigation.activeListId();
}

int SidebarModel::rowCount(const QModelIndex &parent) const
{
    // The list is flat, folders included: no row has children, and depth is only a value the row
    // carries.
    return parent.isValid() ? 0 : int(m_rows.size());
}

QVariant SidebarModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return {};
    const Row &row = m_rows.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return row.name;
    case KindRole:
        return int(row.kind);
    case ListIdRole:
        return row.list ? row.list->id() : QString();
    case ListKindRole:
        return row.list ? int(row.list->kind()) : -1;
    case DepthRole:
        return row.depth;
    case BadgeCountRole:
        return row.count;
    case ExpandedRole:
        return row.expanded;
    case FolderKeyRole:
        return row.folderKey;
    case SelectedRole:
        return row.list && m_navigation.activeListId() == row.list->id();
    case SymbolRole:
        // Folder rows must be answered here: they hold no list, and the switch below reads it
        // unchecked.
        if (row.kind == RowKind::folder)
            return row.expanded ? u"folder.fill"_s : u"folder"_s;
        switch (row.list->kind()) {
        case TaskList::today:
            return u"sun.max.fill"_s;
        case TaskList::inbox:
            return u"tray.fill"_s;
        case TaskList::completed:
            return u"checkmark.circle.fill"_s;
        case TaskList::file:
            return u"doc.text.fill"_s;
        }
        return {};
    default:
        return {};
    }
}

QString SidebarModel::expandedFoldersKey() const
{
    const auto &vault = m_session.selectedVault();
    if (!vault)
        return {};
    return u"qrl.vault."_s + vault->id + u".expandedFolders"_s;
}

void SidebarModel::loadExpandedFolders()
{
    const auto &vault = m_session.selectedVault();
    const std::optional<QString> id = vault ? std::optional(vault->id) : std::nullopt;
    // While the vault stays the same, the set in memory stands and the settings are not read
    // again, though every change of the lists comes through here.
    if (id == m_loadedVaultId)
        return;
    m_loadedVaultId = id;
    if (!id)
        return;
    // A stored value that is not an array of texts opens nothing; it is replaced at the next
    // change.
    const auto stored = m_defaults.stringArray(expandedFoldersKey());
    QSet<QString> loaded;
    if (stored)
        loaded = QSet<QString>(stored->cbegin(), stored->cend());
    if (loaded == m_expanded)
        return;
    // The set is replaced whole, so folders expanded in the vault shown before do not carry over
    // to this one.
    m_expanded = loaded;
    saveExpandedFolders();
}

void SidebarModel::saveExpandedFolders() const
{
    const QString key = expandedFoldersKey();
    if (key.isEmpty())
        return;
    m_defaults.setStringArray(key, QStringList(m_expanded.cbegin(), m_expanded.cend()));
}

void SidebarModel::toggleExpanded(const QString &folderKey)
{
    // remove() tells whether the key was there: an expanded folder collapses, any other expands.
    // Keys of sub-folders are left alone, so they are still expanded when their parent opens
    // again.
    if (!m_expanded.remove(folderKey))
        m_expanded.insert(folderKey);
    saveExpandedFolders();
    rebuild();
}

int SidebarModel::noteBadgeCount(const TasksByFile &tasksByFile, const QUrl &fileURL)
{
    const auto found = tasksByFile.constFind(fileURL);
    if (found == tasksByFile.cend())
        return 0;
    // Subtasks are not looked at: a note with three top-level tasks, one of them finished, counts
    // 2 however many subtasks they have.
    return int(std::count_if(found->cbegin(), found->cend(),
        [](const TaskItem &task) { return !task.status.isFinished(); }));
}

int SidebarModel::badgeCount(const TaskList &list) const
{
    switch (list.kind()) {
    case TaskList::today:
        return m_navigation.todayCount();
    case TaskList::inbox:
        return m_navigation.inboxCount();
    case TaskList::completed:
        return 0;
    case TaskList::file:
        return noteBadgeCount(m_navigation.tasksByFile(), list.fileURL());
    }
    return 0;
}

void SidebarModel::appendList(const TaskList &list, int depth)
{
    m_rows.append({ RowKind::list, list, {}, list.title(), depth, badgeCount(list), false });
}

void SidebarModel::appendFolder(const FolderNode &node, int depth)
{
    const QString key = node.id();
    const bool expanded = m_expanded.contains(key);
    // A collapsed folder counts the lists it hides; an expanded one counts 0, as its lists follow
    // with badges of their own.
    m_rows.append({ RowKind::folder, std::nullopt, key, node.displayName, depth,
        expanded ? 0 : node.listCount(), expanded });
    if (!expanded)
        return;
    for (const TaskList &list : node.lists)
        appendList(list, depth + 1);
    for (const FolderNode &child : node.children)
        appendFolder(child, depth + 1);
}

void SidebarModel::rebuild()
{
    QList<Row> rows;
    // The append methods write to m_rows, so the rows shown are parked in `rows` meanwhile. The
    // second swap puts them back before any signal, as a view must still find the old rows when a
    // reset begins.
    rows.swap(m_rows);
    for (const TaskList &list : m_navigation.smartLists())
        appendList(list, 0);
    const FolderNode root = m_navigation.folderTree();
    for (const TaskList &list : root.lists)
        appendList(list, 0);
    for (const FolderNode &child : root.children)
        appendFolder(child, 0);
    rows.swap(m_rows);
    // Name, depth, count and expanded are left out: a row differing only in these is still the
    // same item and needs no reset.
    const auto sameItem = [](const Row &a, const Row &b) {
        return a.kind == b.kind && a.folderKey == b.folderKey
            && (a.list ? b.list && a.list->id() == b.list->id() : !b.list);
    };
    // A publication mostly changes a few counts: only those rows are told. Rows added,
    // removed or reordered are shown by a reset.
    if (rows.size() != m_rows.size()
        || !std::equal(rows.cbegin(), rows.cend(), m_rows.cbegin(), sameItem)) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    for (qsizetype i = 0; i < rows.size();) {
        if (rows.at(i) == m_rows.at(i)) {
            ++i;
            continue;
        }
        // Neighbouring changed rows are told in one signal: if rows 2 to 4 differ and row 5 does
        // not, it covers 2 to 4 and the walk goes on at 5. The new rows are in place before the
        // signal, since views read them in answer to it.
        qsizetype end = i;
        while (end < rows.size() && !(rows.at(end) == m_rows.at(end))) {
            m_rows[end] = std::move(rows[end]);
            ++end;
        }
        Q_EMIT dataChanged(index(int(i)), index(int(end - 1)));
        i = end;
    }
}

void SidebarModel::updateSelection()
{
    // Either id may be absent; an absent one equals no list's id, so it matches no row.
    const std::optional<QString> before
        = std::exchange(m_selectedListId, m_navigation.activeListId());
    for (qsizetype i = 0; i < m_rows.size(); ++i) {
        const std::optional<TaskList> &list = m_rows.at(i).list;
        if (list && (list->id() == before || list->id() == m_selectedListId))
            Q_EMIT dataChanged(index(int(i)), index(int(i)), { SelectedRole });
    }
}

} // namespace Quorrel
