#include "platform/files/atomicwriter.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/posixfile.h"
#include "platform/logging/log.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int maxSymlinkHops = 40;

int retryClose(int fd)
{
    // Linux releases the descriptor even when close reports EINTR; never retry it.
    return ::close(fd);
}

bool setError(FileError *error, int code, const QString &where)
{
    if (error)
        *error = FileError::fromErrno(code, where);
    return false;
}

// Makes every missing folder of `folder` with mode 0700 (existing ones are left alone).
bool makePrivateFolders(const QString &folder)
{
    QDir dir(folder);
    if (dir.exists())
        return true;
    if (!makePrivateFolders(QFileInfo(folder).path()))
        return false;
    return ::mkdir(QFile::encodeName(folder).constData(), 0700) == 0 || errno == EEXIST;
}

} // namespace

QString AtomicWriter::temporaryFilePrefix(const QString &fileName)
{
    return u'.' + fileName + u".qrl-"_s;
}

QString AtomicWriter::temporaryFileName(const QString &fileName)
{
    return temporaryFilePrefix(fileName)
        + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper();
}

bool AtomicWriter::isTemporaryFileName(QStringView fileName)
{
    // "." + a name of at least one character + ".qrl-" + an upper-case UUID.
    constexpr qsizetype uuidLength = 36;
    constexpr QStringView marker = u".qrl-";
    const qsizetype markerAt = fileName.size() - uuidLength - marker.size();
    if (markerAt < 2 || !fileName.startsWith(u'.')
        || fileName.mid(markerAt, marker.size()) != marker)
        return false;
    const QStringView uuid = fileName.mid(markerAt + marker.size());
    for (qsizetype i = 0; i < uuid.size(); ++i) {
        const QChar c = uuid[i];
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F');
        if (dash ? c != u'-' : !hex)
            return false;
    }
    return true;
}

bool AtomicWriter::removeIfStale(const QString &path, const QDateTime &now)
{
    if (!isTemporaryFileName(QStringView(path).mid(path.lastIndexOf(u'/') + 1)))
        return false;
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info = {};
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode))
        return false;
    const qint64 changedMs = qint64(info.st_mtim.tv_sec) * 1000 + info.st_mtim.tv_nsec / 1000000;
    const auto age = std::chrono::milliseconds(now.toMSecsSinceEpoch() - changedMs);
    return age >= staleTemporaryAge && ::unlink(encoded.constData()) == 0;
}

int AtomicWriter::removeStaleTemporaryFiles(const QString &folder, const QDateTime &now)
{
    DIR *dir = ::opendir(QFile::encodeName(folder).constData());
    if (!dir)
        return 0;
    int removed = 0;
    while (const dirent *entry = ::readdir(dir)) {
        if (removeIfStale(folder + u'/' + QFile::decodeName(entry->d_name), now))
            ++removed;
    }
    ::closedir(dir);
    return removed;
}

std::optional<QString> AtomicWriter::resolveTarget(const QString &path, FileError *error)
{
    // Never cleaned as text: "x/../a.md" leaves x's real parent when x is a link, so every
    // step goes through the kernel, and only the final folder is made canonical by it.
    QString current = path;
    for (int hop = 0;; ++hop) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat info = {};
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            break; // a regular item, or nothing yet: either way the final name
        if (hop == maxSymlinkHops) {
            setError(error, ELOOP, path);
            return std::nullopt;
        }
        QByteArray link(qsizetype(info.st_size > 0 ? info.st_size + 1 : 4096), '\0');
        const ssize_t length = ::readlink(encoded.constData(), link.data(), size_t(link.size()));
        if (length < 0) {
            setError(error, errno, current);
            return std::nullopt;
        }
        link.truncate(length);
        const QString target = QFile::decodeName(link);
        const qsizetype slash = current.lastIndexOf(u'/');
        current = target.startsWith(u'/') ? target
            : slash < 0                   ? target
                                          : current.left(slash + 1) + target;
    }
    const qsizetype slash = current.lastIndexOf(u'/');
    const QString folder = slash < 0 ? u"."_s : slash == 0 ? u"/"_s : current.left(slash);
    const QString name = current.mid(slash + 1);
    char *real = ::realpath(QFile::encodeName(folder).constData(), nullptr);
    if (!real) {
        setError(error, errno, folder);
        return std::nullopt;
    }
    QString canonical = QFile::decodeName(QByteArray(real));
    std::free(real);
    if (!canonical.endsWith(u'/'))
        canonical += u'/';
    return canonical + name;
}

std::optional<QString> AtomicWriter::stage(const QString &target, const QByteArray &data,
    std::optional<unsigned> permissions, FileError *error)
{
    const QFileInfo info(target);
    const QString temporary = info.path() + u'/' + temporaryFileName(info.fileName());
    const QByteArray temporaryName = QFile::encodeName(temporary);
    const int fd = ::open(temporaryName.constData(),
        O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, permissions ? 0600 : 0666);
    if (fd < 0) {
        setError(error, errno, temporary);
        return std::nullopt;
    }
    const bool written = (!permissions || ::fchmod(fd, *permissions & 07777) == 0)
        && PosixFile::writeAll(fd, data) && ::fsync(fd) == 0;
    const int code = errno;
    if (retryClose(fd) != 0 || !written) {
        setError(error, written ? errno : code, temporary);
        ::unlink(temporaryName.constData());
        return std::nullopt;
    }
    return temporary;
}

bool AtomicWriter::moveNew(const QString &temporary, const QString &target, FileError *error)
{
    const QByteArray from = QFile::encodeName(temporary);
    const QByteArray to = QFile::encodeName(target);
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    if (errno != EINVAL && errno != ENOSYS)
        return setError(error, errno, target);
    // The file system has no RENAME_NOREPLACE: a hard link also refuses an existing name.
    if (::link(from.constData(), to.constData()) != 0)
        return setError(error, errno, target);
    ::unlink(from.constData());
    return true;
}

bool AtomicWriter::makePrivateFolder(const QString &folder)
{
    if (!makePrivateFolders(folder))
        return false;
    // A folder of another owner or on a read-only mount cannot be closed to others; a write
    // into it then fails with its own reason (EACCES, EROFS), which is the one to tell.
    (void)::chmod(QFile::encodeName(folder).constData(), 0700);
    return true;
}

void AtomicWriter::syncFolder(const QString &folder)
{
    const int fd
        = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    retryClose(fd);
}

namespace {

bool writeResolved(const QString &target, const QByteArray &data, AtomicWriter::Mode mode,
    std::optional<unsigned> permissions, FileError *error)
{
    if (!permissions && mode == AtomicWriter::Mode::Replace) {
        // An existing target keeps its permission bits.
        struct stat existing = {};
        if (::stat(QFile::encodeName(target).constData(), &existing) == 0
            && S_ISREG(existing.st_mode))
            permissions = existing.st_mode & 07777;
    }
    const std::optional<QString> temporary = AtomicWriter::stage(target, data, permissions, error);
    if (!temporary)
        return false;
    const bool moved = mode == AtomicWriter::Mode::CreateNew
        ? AtomicWriter::moveNew(*temporary, target, error)
        : ::rename(QFile::encodeName(*temporary).constData(), QFile::encodeName(target).constData())
                == 0
            || setError(error, errno, target);
    if (!moved) {
        ::unlink(QFile::encodeName(*temporary).constData());
        return false;
    }
    AtomicWriter::syncFolder(QFileInfo(target).path());
    return true;
}

} // namespace

bool AtomicWriter::write(const QString &path, const QByteArray &data, Mode mode, FileError *error)
{
    const std::optional<QString> resolved = resolveTarget(path, error);
    return resolved && writeResolved(*resolved, data, mode, std::nullopt, error);
}

bool AtomicWriter::writePrivate(const QString &path, const QByteArray &data, FileError *error)
{
    const QString folder = QFileInfo(path).path();
    if (!makePrivateFolder(folder))
        return setError(error, errno, folder);
    return mayWritePrivate(path, error) && writeResolved(path, data, Mode::Replace, 0600u, error);
}

bool AtomicWriter::mayWritePrivate(const QString &path, FileError *error)
{
    // The program's own files are never written through what is at their path: a link there
    // (to a device, a pipe or anyone's file) is replaced itself, and anything else that is not
    // a regular file is left alone.
    struct stat existing = {};
    if (::lstat(QFile::encodeName(path).constData(), &existing) != 0 || S_ISREG(existing.st_mode)
        || S_ISLNK(existing.st_mode))
        return true;
    Log(u"AtomicWriter")
        .error(u"Not writing %1: something other than a regular file is there", path);
    return setError(error, S_ISDIR(existing.st_mode) ? EISDIR : EINVAL, path);
}

} // namespace Quorrel
