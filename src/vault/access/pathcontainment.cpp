/*
 * Compares paths in two ways: by their written components, and by where symlinks lead on disk. The
 * strict check runs the written comparison first, then resolves both sides and feeds the results
 * through that same comparison, so both must agree. Nothing is cached, so an answer holds only for
 * the disk as it was during the call.
 */
#include "vault/access/pathcontainment.h"

#include <climits>
#include <cstdlib>

#include <QDir>
#include <QFile>

#include "platform/files/posixfile.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

QStringList PathContainment::components(const QString &cleanedPath)
{
    return cleanedPath.split(u'/', Qt::SkipEmptyParts);
}

std::optional<QString> PathContainment::relativePath(const QString &folder, const QString &path)
{
    const QString cleanFolder = QDir::cleanPath(folder);
    const QString cleanPath = QDir::cleanPath(path);
    // A relative path and an absolute one never contain each other.
    if (cleanFolder.startsWith(u'/') != cleanPath.startsWith(u'/'))
        return std::nullopt;
    const QStringList outer = components(cleanFolder);
    const QStringList inner = components(cleanPath);
    // ".." left over at the start of a relative path climbs to somewhere unknown.
    if (outer.contains(u".."_s) || inner.contains(u".."_s))
        return std::nullopt;
    // Equal length means the folder itself or a path beside it. The root "/" has no components, so
    // it contains every other absolute path.
    if (inner.size() <= outer.size())
        return std::nullopt;
    for (qsizetype i = 0; i < outer.size(); ++i) {
        if (outer.at(i) != inner.at(i))
            return std::nullopt;
    }
    return inner.mid(outer.size()).join(u'/');
}

std::optional<QString> PathContainment::resolvedPath(const QString &path, Unresolvable unresolvable)
{
    QString existing = QDir::cleanPath(path);
    if (!existing.startsWith(u'/'))
        return std::nullopt;
    QStringList missing;
    char buffer[PATH_MAX];
    // Climbs until something resolves: with only "/v" present and linked to "/data", "/v/a/b.md"
    // leaves "a", "b.md" in `missing` and becomes "/data/a/b.md".
    for (;;) {
        if (PosixFile::exists(existing)) {
            if (::realpath(QFile::encodeName(existing).constData(), buffer))
                break;
            if (unresolvable == Unresolvable::fail)
                return std::nullopt;
        }
        // The root is its own parent, so climbing on would never end.
        if (existing == u"/"_s)
            return std::nullopt;
        const qsizetype slash = existing.lastIndexOf(u'/');
        missing.prepend(existing.mid(slash + 1));
        existing = slash == 0 ? u"/"_s : existing.left(slash);
    }
    QString resolved = QFile::decodeName(buffer);
    for (const QString &component : std::as_const(missing))
        resolved += u'/' + component;
    // A resolved root gives "//name" above; cleaning drops the doubled slash.
    return QDir::cleanPath(resolved);
}

bool PathContainment::isStrictlyInside(const QString &folder, const QString &path)
{
    if (!folder.startsWith(u'/') || !path.startsWith(u'/'))
        return false;
    if (!relativePath(folder, path))
        return false;
    // The folder is resolved too, as it may itself be reached through a link.
    const std::optional<QString> resolvedFolder = resolvedPath(folder);
    const std::optional<QString> resolvedTarget = resolvedPath(path);
    return resolvedFolder && resolvedTarget
        && relativePath(*resolvedFolder, *resolvedTarget).has_value();
}

} // namespace Quorrel
