/*
 * Maps note files to list entries and maps a path back to a file URL. The id made by fromFile() is
 * the text fileURL() takes, so an entry can be checked by sending its id back through the guard.
 * The guard tests the text of the pieces first and resolves symlinks last, giving none at the
 * first failure.
 */
#include "intents/entities/listentity.h"

#include "identity/notepathresolver.h"
#include "identity/taskidentitystore.h"
#include "vault/access/pathcontainment.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Only the last piece counts: "Plan.MD" passes, "old.md/Plan" does not.
bool isNoteName(const QString &path)
{
    const QString name = path.mid(path.lastIndexOf(u'/') + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    return dot >= 0 && name.mid(dot + 1).compare(u"md"_s, Qt::CaseInsensitive) == 0;
}

bool isAcceptablePiece(const QString &piece)
{
    // A leading, trailing or doubled "/" yields an empty piece, as does an empty path, so absolute
    // paths are refused here.
    if (piece.isEmpty() || piece == u".."_s || piece.startsWith(u'.'))
        return false;
    for (const QChar c : piece) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

QString folderPath(const QUrl &url)
{
    QString path = url.toLocalFile();
    // Keeps the later join from doubling the slash; "/" itself stays.
    while (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

ListEntity ListEntity::fromFile(const QUrl &fileURL, const QUrl &vaultRoot)
{
    return fromFile(fileURL, TaskIdentityStore::relativePath(fileURL, vaultRoot));
}

ListEntity ListEntity::fromFile(const QUrl &fileURL, const std::optional<QString> &relativePath)
{
    const QString fileName = fileURL.fileName();
    const QString id = relativePath.value_or(fileName);
    const qsizetype dot = fileName.lastIndexOf(u'.');
    // A dot at the start is no extension: ".md" keeps its whole name, while "Plan.v2.md" becomes
    // "Plan.v2".
    return { id, dot > 0 ? fileName.left(dot) : fileName, id };
}

std::optional<QUrl> ListEntity::fileURL(const QString &path, const QUrl &vaultRoot)
{
    const QStringList pieces = path.split(u'/');
    for (const QString &piece : pieces) {
        if (!isAcceptablePiece(piece))
            return std::nullopt;
    }
    const QString root = folderPath(vaultRoot);
    // A URL that is not a local file gives an empty path and stops here.
    if (!root.startsWith(u'/'))
        return std::nullopt;
    // A note whose name differs from `path` only by normalisation (NFD names come from other
    // systems' syncs) is that note: writing to the spelling given would make a twin of it.
    const QString candidate
        = (root == u"/"_s ? QString() : root) + u'/' + NotePathResolver::spellingOnDisk(root, path);
    if (!isNoteName(candidate))
        return std::nullopt;

    // Both sides are resolved, or a vault reached through a symlink would not contain its own
    // notes.
    const std::optional<QString> resolvedRoot = PathContainment::resolvedPath(root);
    const std::optional<QString> resolved = PathContainment::resolvedPath(candidate);
    if (!resolvedRoot || !resolved)
        return std::nullopt;
    if (!PathContainment::relativePath(*resolvedRoot, *resolved) || !isNoteName(*resolved))
        return std::nullopt;
    return QUrl::fromLocalFile(candidate);
}

DisplayRepresentation ListEntity::displayRepresentation() const
{
    const qsizetype slash = id.lastIndexOf(u'/');
    std::optional<QString> subtitle;
    // "Projects/Plan.md" shows "Projects"; a note at the top has no subtitle.
    if (slash > 0)
        subtitle = id.left(slash);
    return { name, subtitle, u"text-x-generic"_s };
}

} // namespace Quorrel
