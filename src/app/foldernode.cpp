/*
 * Walks a folder and everything below it by recursion to count, compare and hash it, so the cost
 * grows with the subtree.
 */
#include "app/foldernode.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

QString FolderNode::id() const
{
    return path.isEmpty() ? u"__root__"_s : path;
}

int FolderNode::listCount() const
{
    int count = int(lists.size());
    for (const FolderNode &child : children)
        count += child.listCount();
    return count;
}

bool operator==(const FolderNode &a, const FolderNode &b)
{
    return a.path == b.path && a.displayName == b.displayName && a.lists == b.lists
        && a.children == b.children;
}

size_t qHash(const FolderNode &node, size_t seed)
{
    // Hash only fields that operator== compares, or equal nodes could get different hashes and be
    // missed in lookups.
    seed = qHashMulti(seed, node.path, node.displayName);
    for (const TaskList &list : node.lists)
        seed = qHash(list, seed);
    for (const FolderNode &child : node.children)
        seed = qHash(child, seed);
    return seed;
}

} // namespace Quorrel
