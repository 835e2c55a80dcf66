/*
 * Turns a note's file URL into its path below the vault root, and a key back into the spelling
 * found on disk. rootComponents() prepares the root; resolve() and notePath() then resolve the
 * file's links and compare the two paths component by component. Only resolve() keeps state: it
 * fills m_folders and never drops an entry, so an instance that outlives a changed link answers
 * from the old resolution.
 */
#include "identity/notepathresolver.h"

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sys/stat.h>

#include "model/text.h"
#include "platform/files/posixfile.h"
#include "vault/access/pathcontainment.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// As spelt; the first component of an absolute path is "/".
QStringList pathComponents(const QString &path)
{
    QStringList components;
    if (path.startsWith(u'/'))
        components.append(u"/"_s);
    components.append(path.split(u'/', Qt::SkipEmptyParts));
    return components;
}

} // namespace

QString NotePathResolver::resolvedPath(const QString &path)
{
    const QString absolute = QFileInfo(path).absoluteFilePath();
    // A deleted note (or one whose folder went too) is resolved through its deepest existing
    // ancestor, and a dangling link keeps its own name.
    return PathContainment::resolvedPath(absolute, PathContainment::Unresolvable::keepName)
        .value_or(QDir::cleanPath(absolute));
}

QStringList NotePathResolver::rootComponents(const QUrl &root)
{
    // An empty list stands for no root. resolve() and notePath() refuse it, since with no
    // components to compare every file would pass as lying below.
    if (!root.isLocalFile())
        return {};
    QStringList components = pathComponents(resolvedPath(root.toLocalFile()));
    for (QString &component : components)
        component = Text::nfc(component);
    return components;
}

QString NotePathResolver::resolveRemembering(const QString &path)
{
    // Cutting at the last slash is right only when a plain name follows it. In "/v/a/.." the last
    // part names a parent, not an entry of "/v/a", so such paths are resolved whole.
    const qsizetype slash = path.lastIndexOf(u'/');
    if (slash <= 0 || slash == path.size() - 1 || path.contains(u"//") || path.contains(u"/./")
        || path.contains(u"/../") || path.endsWith(u"/.") || path.endsWith(u"/.."))
        return resolvedPath(path);
    struct stat info;
    // lstat() looks at the link itself. A linked note takes its target's path, which may lie in
    // another folder, so the folder's resolution plus the name would be wrong.
    if (::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISLNK(info.st_mode))
        return resolvedPath(path);
    // Not a link, or not there at all: either way its folder's resolution plus its name.
    const QString folder = path.left(slash);
    auto resolved = m_folders.constFind(folder);
    if (resolved == m_folders.cend())
        resolved = m_folders.insert(folder, resolvedPath(folder));
    // The tail keeps its slash: "/v/a" and "/n.md" join as they are. A folder that resolves to "/"
    // is dropped first, or the result would begin with "//".
    return (*resolved == u"/" ? QString() : *resolved) + path.mid(slash);
}

std::optional<NotePathResolver::NotePath> NotePathResolver::resolve(
    const QUrl &file, const QStringList &rootParts)
{
    if (!file.isLocalFile() || rootParts.isEmpty())
        return std::nullopt;
    return notePath(file, rootParts, resolveRemembering(file.toLocalFile()));
}

std::optional<NotePathResolver::NotePath> NotePathResolver::notePath(
    const QUrl &file, const QStringList &rootParts)
{
    if (!file.isLocalFile() || rootParts.isEmpty())
        return std::nullopt;
    return notePath(file, rootParts, resolvedPath(file.toLocalFile()));
}

std::optional<NotePathResolver::NotePath> NotePathResolver::notePath(
    const QUrl &file, const QStringList &rootParts, const QString &resolved)
{
    const QStringList fileParts = pathComponents(resolved);
    // A path no deeper than the root cannot lie below it; this also keeps fileParts.at(i) in
    // range.
    if (rootParts.size() >= fileParts.size())
        return std::nullopt;
    for (qsizetype i = 0; i < rootParts.size(); ++i) {
        // Whole components are compared, so "/vault2/n.md" is not below "/vault". rootParts must
        // be in NFC already, as only the file's side is normalised here.
        if (Text::nfc(fileParts.at(i)) != rootParts.at(i))
            return std::nullopt;
    }
    const QStringList onDisk = fileParts.mid(rootParts.size());
    QStringList key;
    key.reserve(onDisk.size());
    for (const QString &component : onDisk)
        key.append(Text::nfc(component));
    return NotePath { key.join(u'/'), onDisk.join(u'/'), file };
}

std::optional<QString> NotePathResolver::relativePath(const QUrl &file, const QUrl &root)
{
    const auto path = notePath(file, rootComponents(root));
    if (!path)
        return std::nullopt;
    return path->key;
}

std::optional<QString> NotePathResolver::findByKey(const QString &rootPath, const QString &key)
{
    bool whole = false;
    QString spelt = spellingOnDisk(rootPath, key, &whole);
    if (!whole)
        return std::nullopt;
    return spelt;
}

QString NotePathResolver::spellingOnDisk(const QString &rootPath, const QString &key, bool *whole)
{
    QString folder = rootPath;
    QStringList spelt;
    const QStringList components = key.split(u'/');
    bool found = true;
    for (const QString &component : components) {
        QString name = component;
        // The folder is listed only when the exact name is missing. After the first name without a
        // match, found stays false and the remaining names are copied without touching the disk.
        if (found && !PosixFile::exists(folder + u'/' + name)) {
            const QStringList names = QDir(folder).entryList(
                QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            const QString canonical = Text::nfc(component);
            const auto match = std::find_if(names.cbegin(), names.cend(),
                [&canonical](const QString &entry) { return Text::nfc(entry) == canonical; });
            if (match == names.cend())
                found = false;
            else
                name = *match;
        }
        spelt.append(name);
        folder += u'/' + name;
    }
    if (whole)
        *whole = found;
    return spelt.join(u'/');
}

QUrl NotePathResolver::noteURL(const QUrl &root, const QString &relativePath)
{
    QString base = root.toLocalFile();
    if (!base.endsWith(u'/'))
        base += u'/';
    return QUrl::fromLocalFile(base + relativePath);
}

} // namespace Quorrel
