// The sidebar's folder tree of AppState: the note lists grouped by their folder below the
// vault folder, built on every call from the list set.
#include <algorithm>

#include <QDir>
#include <QFileInfo>
#include <QSet>

#include "app/appstate.h"
#include "app/listdigest.h"
#include "vault/pathcontainment.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

using Groups = QHash<QString, QList<TaskList>>;

QStringList pieces(const QString &path)
{
    return path.split(u'/', Qt::SkipEmptyParts);
}

AppState::FolderNode buildFolderNode(const QString &path, const Groups &groups)
{
    AppState::FolderNode node;
    node.path = path;
    const QStringList parts = pieces(path);
    node.displayName = parts.isEmpty() ? QString() : parts.last();
    node.lists = groups.value(path);
    std::stable_sort(node.lists.begin(), node.lists.end(), AppState::compareListsByName);

    const QString prefix = path.isEmpty() ? QString() : path + u'/';
    QStringList names;
    QSet<QString> seen;
    for (auto it = groups.cbegin(); it != groups.cend(); ++it) {
        if (it.key() == path || !it.key().startsWith(prefix))
            continue;
        const QStringList rest = pieces(it.key().mid(prefix.size()));
        if (!rest.isEmpty() && !seen.contains(rest.first())) {
            seen.insert(rest.first());
            names.append(rest.first());
        }
    }
    std::stable_sort(names.begin(), names.end(), AppState::compareNames);
    for (const QString &name : std::as_const(names)) {
        AppState::FolderNode child = buildFolderNode(prefix + name, groups);
        if (child.listCount() > 0)
            node.children.append(std::move(child));
    }
    return node;
}

} // namespace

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
    const QString root = QDir::cleanPath(vaultPath->toLocalFile());
    Groups groups;
    for (const TaskList &list : lists) {
        if (list.kind() != TaskList::file)
            continue;
        const QString folder = QDir::cleanPath(QFileInfo(list.fileURL().toLocalFile()).path());
        // Only a folder at or below the root: a sibling "/v/Areas" of the root "/v/Area" is
        // outside it and keeps its whole path, which no node of the tree receives.
        const std::optional<QString> below = PathContainment::relativePath(root, folder);
        groups[folder == root ? QString() : below.value_or(folder)].append(list);
    }
    return buildFolderNode(QString(), groups);
}

} // namespace Quorrel
