#include "app/foldertreebuilder.h"

#include <algorithm>

#include <QDir>
#include <QFileInfo>

#include "vault/pathcontainment.h"

namespace Quorrel {

FolderTreeBuilder::FolderTreeBuilder(const QUrl &vaultFolder)
    : m_root(QDir::cleanPath(vaultFolder.toLocalFile()))
{
}

void FolderTreeBuilder::add(const TaskList &list)
{
    if (list.kind() != TaskList::file)
        return;
    const QString folder = QDir::cleanPath(QFileInfo(list.fileURL().toLocalFile()).path());
    // A sibling "/v/Areas" of the root "/v/Area" is outside it, like any folder above it.
    const std::optional<QString> below
        = folder == m_root ? QString() : PathContainment::relativePath(m_root, folder);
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

AppState::FolderNode FolderTreeBuilder::build() const
{
    return node(QString());
}

AppState::FolderNode FolderTreeBuilder::node(const QString &path) const
{
    AppState::FolderNode node;
    node.path = path;
    node.displayName = path.mid(path.lastIndexOf(u'/') + 1);
    node.lists = m_lists.value(path);
    std::stable_sort(node.lists.begin(), node.lists.end(), AppState::compareListsByName);
    QStringList names = m_subfolders.value(path);
    std::stable_sort(names.begin(), names.end(), AppState::compareNames);
    const QString prefix = path.isEmpty() ? path : path + u'/';
    for (const QString &name : std::as_const(names))
        node.children.append(this->node(prefix + name));
    return node;
}

} // namespace Quorrel
