/*
 * Puts a whole file in place in one step: the bytes go to a hidden temporary beside the target,
 * are synced, and only then take the target's name, so a reader never meets half-written content.
 * write() first follows symbolic links through resolveTarget(), since renaming onto a link would
 * replace the link itself. A failure once the temporary exists unlinks it and reports an errno
 * through the optional error.
 */
#include "platform/atomicwriter.h"

#include <cerrno>
#include <cstdio>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posixfile.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

constexpr int maxSymlinkHops = 40;

int retryClose(int fd)
{
    // Linux releases the descriptor even when close reports EINTR; never retry it.
    return ::close(fd);
}

void syncFolder(const QByteArray &folder)
{
    // Makes the rename itself durable; some file systems refuse, which costs nothing.
    const int fd = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    ::fsync(fd);
    retryClose(fd);
}

bool createNew(const QByteArray &from, const QByteArray &to)
{
    if (::renameat2(AT_FDCWD, from.constData(), AT_FDCWD, to.constData(), RENAME_NOREPLACE) == 0)
        return true;
    // These two codes are taken to mean the flag is unsupported. Others, such as EEXIST for a
    // taken name, are the real answer and stay in errno for write() to report.
    if (errno != EINVAL && errno != ENOSYS)
        return false;
    // The file system has no RENAME_NOREPLACE: a hard link also refuses an existing name.
    if (::link(from.constData(), to.constData()) != 0)
        return false;
    ::unlink(from.constData());
    return true;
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

std::optional<QString> AtomicWriter::resolveTarget(const QString &path, FileError *error)
{
    QString current = path;
    // Up to 40 links are followed: the pass with hop 40 must find the end of the chain, else the
    // loop ends in ELOOP, as it does for a cycle.
    for (int hop = 0; hop <= maxSymlinkHops; ++hop) {
        const QByteArray encoded = QFile::encodeName(current);
        struct stat info = {};
        if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode))
            return current; // a regular item, or nothing yet: either way the final name
        // readlink adds no terminator, so the buffer is cut to the returned length below; 4096
        // serves links whose size is reported as 0.
        QByteArray link(qsizetype(info.st_size > 0 ? info.st_size + 1 : 4096), '\0');
        const ssize_t length = ::readlink(encoded.constData(), link.data(), size_t(link.size()));
        if (length < 0) {
            if (error)
                *error = FileError::fromErrno(errno, current);
            return std::nullopt;
        }
        link.truncate(length);
        const QString target = QFile::decodeName(link);
        // A relative link counts from the folder holding it: /a/b/x pointing to ../c.md becomes
        // /a/c.md.
        current = QDir::isAbsolutePath(target)
            ? QDir::cleanPath(target)
            : QDir::cleanPath(QFileInfo(current).path() + u'/' + target);
    }
    if (error)
        *error = FileError::fromErrno(ELOOP, path);
    return std::nullopt;
}

bool AtomicWriter::write(const QString &path, const QByteArray &data, Mode mode, FileError *error)
{
    const auto fail = [error](int code, const QString &where) {
        if (error)
            *error = FileError::fromErrno(code, where);
        return false;
    };

    const std::optional<QString> resolved = resolveTarget(path, error);
    if (!resolved)
        return false;
    const QFileInfo target(*resolved);
    const QString folder = target.path();
    const QString temporary = folder + u'/' + temporaryFileName(target.fileName());
    const QByteArray targetName = QFile::encodeName(*resolved);
    const QByteArray temporaryName = QFile::encodeName(temporary);

    const int fd = ::open(temporaryName.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0)
        return fail(errno, temporary);

    // The code is passed by value, so errno is read before unlink can change it.
    const auto abandon = [&](int code, const QString &where) {
        ::unlink(temporaryName.constData());
        return fail(code, where);
    };

    if (mode == Mode::Replace) {
        struct stat existing = {};
        // Keeps the replaced file's permissions, which the umask could have narrowed: st_mode
        // 0100640 & 07777 gives 0640.
        if (::stat(targetName.constData(), &existing) == 0 && S_ISREG(existing.st_mode)
            && ::fchmod(fd, existing.st_mode & 07777) != 0) {
            const int code = errno;
            retryClose(fd);
            return abandon(code, temporary);
        }
    }
    // The data must reach the disk before the rename, or a crash could leave the final name on an
    // empty or partial file.
    if (!PosixFile::writeAll(fd, data) || ::fsync(fd) != 0) {
        const int code = errno;
        retryClose(fd);
        return abandon(code, temporary);
    }
    if (retryClose(fd) != 0)
        return abandon(errno, temporary);

    const bool moved = mode == Mode::CreateNew
        ? createNew(temporaryName, targetName)
        : ::rename(temporaryName.constData(), targetName.constData()) == 0;
    if (!moved)
        return abandon(errno, *resolved);

    syncFolder(QFile::encodeName(folder));
    return true;
}

} // namespace Quorrel
