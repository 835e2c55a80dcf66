// The sidebar's folder tree of AppState: the note lists grouped by their folder below the
// vault folder, built on every call from the list set.
#include "app/appstate.h"
#include "app/foldertreebuilder.h"
#include "app/listdigest.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

QString AppState::FolderNode::id() const
{
    return path.isEmpty() ? u"__root__"_s : path;
}

int AppState::FolderNode::listCount() const
{
    int count = int(lists.size());
    for (const FolderNode &child : children)
        count += child.listCount();
    return count;
}

bool operator==(const AppState::FolderNode &a, const AppState::FolderNode &b)
{
    return a.path == b.path && a.displayName == b.displayName && a.lists == b.lists
        && a.children == b.children;
}

size_t qHash(const AppState::FolderNode &node, size_t seed)
{
    seed = qHashMulti(seed, node.path, node.displayName);
    for (const TaskList &list : node.lists)
        seed = qHash(list, seed);
    for (const AppState::FolderNode &child : node.children)
        seed = qHash(child, seed);
    return seed;
}

AppState::FolderNode AppState::folderTree() const
{
    const std::optional<QUrl> vaultPath
        = m_selectedVault ? std::optional(m_selectedVault->path) : std::optional<QUrl>();
    // Gathered with the lists, for the vault they were gathered in.
    if (m_digest && m_digest->lists().isSharedWith(m_lists)
        && m_digest->inputs().vaultPath == vaultPath)
        return m_digest->folderTree();
    return folderTree(m_lists, vaultPath);
}

AppState::FolderNode AppState::folderTree(
    const QList<TaskList> &lists, const std::optional<QUrl> &vaultPath)
{
    if (!vaultPath)
        return {};
    FolderTreeBuilder builder(*vaultPath);
    for (const TaskList &list : lists)
        builder.add(list);
    return builder.build();
}

} // namespace Quorrel
