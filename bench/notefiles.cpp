/*
 * Lists a folder tree's Markdown notes in a repeatable order.
 */
#include "notefiles.h"

#include <algorithm>

#include <QDir>
#include <QDirIterator>

using namespace Qt::StringLiterals;

namespace Quorrel::Bench {

QStringList notePaths(const QString &root)
{
    QStringList paths;
    QDirIterator it(root, { u"*.md"_s }, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Only the part below `root` is tested, so a vault may itself lie inside a hidden folder.
        if (!path.mid(root.size()).contains(u"/."))
            paths.append(path);
    }
    std::sort(paths.begin(), paths.end());
    return paths;
}

} // namespace Quorrel::Bench
