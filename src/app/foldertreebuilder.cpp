#include "app/foldertreebuilder.h"

#include <algorithm>

#include <QDir>

#include "app/namecollator.h"
#include "vault/access/pathcontainment.h"

namespace Quorrel {

namespace {

// Below this many items a few direct comparisons cost less than a collation key for each.
constexpr qsizetype keyedSortFrom = 8;

// `items` in the order ListQueries::compareNames gives, stable. Ten thousand folders feel two
// collations per comparison: a long list is sorted by one collation key per item.
template <typename T, typename Name>
QList<T> sortedByName(const QList<T> &items, const Name &nameOf)
{
    if (items.size() < 2)
        return items;
    const NameCollator &collator = NameCollator::forThread();
    std::vector<qsizetype> order(size_t(items.size()));
    for (qsizetype i = 0; i < items.size(); ++i)
        order[size_t(i)] = i;
    if (items.size() < keyedSortFrom) {
        // Insertion sort: stable, and at most a handful of comparisons.
        for (size_t i = 1; i < order.size(); ++i) {
            const qsizetype item = order[i];
            size_t at = i;
            for (; at > 0 && collator.less(nameOf(items.at(item)), nameOf(items.at(order[at - 1])));
                 --at)
                order[at] = order[at - 1];
            order[at] = item;
        }
    } else {
        std::vector<QByteArray> keys;
        keys.reserve(order.size());
        for (const T &item : items)
            keys.push_back(collator.sortKey(nameOf(item)));
        std::stable_sort(order.begin(), order.end(),
            [&keys](qsizetype a, qsizetype b) { return keys[size_t(a)] < keys[size_t(b)]; });
    }
    QList<T> sorted;
    sorted.reserve(items.size());
    for (const qsizetype index : order)
        sorted.append(items.at(index));
    return sorted;
}

// The folder of a note's path as QFileInfo::path() gives it, without the file system object.
QString folderOf(const QString &notePath)
{
    const qsizetype slash = notePath.lastIndexOf(u'/');
    if (slash < 0)
        return QStringLiteral(".");
    return slash == 0 ? QStringLiteral("/") : notePath.left(slash);
}

} // namespace

FolderTreeBuilder::FolderTreeBuilder(const QUrl &vaultFolder, ListOrder order)
    : m_root(QDir::cleanPath(vaultFolder.toLocalFile()))
    , m_order(order)
{
    m_folders.push_back({});
    m_folderIndex.insert(QString(), 0);
}

std::optional<QString> FolderTreeBuilder::placed(const QString &folder) const
{
    constexpr QStringView climb = u"/..";
    const QString clean = QDir::cleanPath(folder);
    if (clean == m_root)
        return QString();
    // Clean absolute paths without a climb compare by prefix; a sibling "/v/Areas" of the root
    // "/v/Area" is outside it, like any folder above it. Anything else takes the general way.
    if (m_root.startsWith(u'/') && clean.startsWith(u'/') && !clean.contains(climb)
        && !m_root.contains(climb)) {
        const qsizetype prefix = m_root.endsWith(u'/') ? m_root.size() : m_root.size() + 1;
        if (clean.size() <= prefix || !clean.startsWith(m_root) || clean.at(prefix - 1) != u'/')
            return std::nullopt;
        return clean.mid(prefix);
    }
    return PathContainment::relativePath(m_root, clean);
}

qsizetype FolderTreeBuilder::folderAt(const QString &path)
{
    if (const auto known = m_folderIndex.constFind(path); known != m_folderIndex.cend())
        return *known;
    // A folder met for the first time is linked to its parent, and so on up to the first
    // folder linked before.
    ++m_foldersWalked;
    const qsizetype slash = path.lastIndexOf(u'/');
    const qsizetype parent = folderAt(slash < 0 ? QString() : path.left(slash));
    const qsizetype index = qsizetype(m_folders.size());
    m_folders.push_back({ path, path.mid(slash + 1), {}, {} });
    m_folders[size_t(parent)].children.push_back(index);
    m_folderIndex.insert(path, index);
    return index;
}

QString FolderTreeBuilder::noteFolder(const TaskList &list)
{
    return folderOf(list.fileURL().toLocalFile());
}

void FolderTreeBuilder::add(const TaskList &list)
{
    if (list.kind() == TaskList::file)
        add(list, noteFolder(list));
}

void FolderTreeBuilder::add(const TaskList &list, const QString &folder)
{
    // Notes share folders: each is placed once.
    auto known = m_placedFolders.constFind(folder);
    if (known == m_placedFolders.cend()) {
        const std::optional<QString> below = placed(folder);
        known = m_placedFolders.insert(folder, below ? folderAt(*below) : outside);
    }
    if (*known != outside)
        m_folders[size_t(*known)].lists.append(list);
}

FolderNode FolderTreeBuilder::build() const
{
    m_listsSorted = 0;
    return node(0);
}

FolderNode FolderTreeBuilder::node(qsizetype index) const
{
    const Folder &folder = m_folders[size_t(index)];
    FolderNode node;
    node.path = folder.path;
    node.displayName = folder.name;
    // A large vault's notes would each take a collation key here.
    if (m_order == ListOrder::byName) {
        node.lists = folder.lists;
    } else {
        node.lists = sortedByName(folder.lists,
            [](const TaskList &list) -> const QString & { return list.displayName(); });
        m_listsSorted += folder.lists.size();
    }
    QList<qsizetype> children(folder.children.cbegin(), folder.children.cend());
    children = sortedByName(children,
        [this](qsizetype child) -> const QString & { return m_folders[size_t(child)].name; });
    node.children.reserve(children.size());
    for (const qsizetype child : std::as_const(children))
        node.children.append(this->node(child));
    return node;
}

} // namespace Quorrel
