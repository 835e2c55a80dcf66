#include "app/foldertreebuilder.h"

#include <algorithm>
#include <vector>

#include <QDir>
#include <QFileInfo>

#include "app/listqueries.h"
#include "app/namecollator.h"
#include "vault/access/pathcontainment.h"

namespace Quorrel {

namespace {

// Stable, in the order ListQueries::compareNames gives: one collation key per item rather than
// two collations per comparison, which ten thousand folders would feel.
template <typename T, typename Name> void sortByName(QList<T> &items, const Name &nameOf)
{
    if (items.size() < 2)
        return;
    const NameCollator &collator = NameCollator::forThread();
    std::vector<std::pair<QByteArray, qsizetype>> keyed;
    keyed.reserve(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        keyed.emplace_back(collator.sortKey(nameOf(items.at(i))), i);
    std::stable_sort(
        keyed.begin(), keyed.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const auto &[key, index] : keyed)
        sorted.append(std::move(items[index]));
    items = std::move(sorted);
}

} // namespace

FolderTreeBuilder::FolderTreeBuilder(const QUrl &vaultFolder)
    : m_root(QDir::cleanPath(vaultFolder.toLocalFile()))
{
}

void FolderTreeBuilder::add(const TaskList &list)
{
    if (list.kind() != TaskList::file)
        return;
    const QString folder = QDir::cleanPath(QFileInfo(list.fileURL().toLocalFile()).path());
    // Notes share folders: each is placed once. A sibling "/v/Areas" of the root "/v/Area" is
    // outside it, like any folder above it.
    auto placed = m_placedFolders.constFind(folder);
    if (placed == m_placedFolders.cend()) {
        placed = m_placedFolders.insert(
            folder, folder == m_root ? QString() : PathContainment::relativePath(m_root, folder));
    }
    const std::optional<QString> &below = *placed;
    if (!below)
        return;
    m_lists[*below].append(list);
    // A folder met for the first time is linked to its parent, and so on up to the first
    // folder linked before.
    QString path = *below;
    while (!path.isEmpty() && !m_linked.contains(path)) {
        ++m_foldersWalked;
        m_linked.insert(path);
        const qsizetype slash = path.lastIndexOf(u'/');
        QString parent = slash < 0 ? QString() : path.left(slash);
        m_subfolders[parent].append(path.mid(slash + 1));
        path = std::move(parent);
    }
}

FolderNode FolderTreeBuilder::build() const
{
    return node(QString());
}

FolderNode FolderTreeBuilder::node(const QString &path) const
{
    FolderNode node;
    node.path = path;
    node.displayName = path.mid(path.lastIndexOf(u'/') + 1);
    node.lists = m_lists.value(path);
    sortByName(node.lists, [](const TaskList &list) { return list.displayName(); });
    QStringList names = m_subfolders.value(path);
    sortByName(names, [](const QString &name) { return name; });
    const QString prefix = path.isEmpty() ? path : path + u'/';
    for (const QString &name : std::as_const(names))
        node.children.append(this->node(prefix + name));
    return node;
}

} // namespace Quorrel
