/*
 * Takes one statx reading of a file, by path or by open descriptor, and turns it into plain
 * numbers that later checks compare without touching the disk.
 */
#include "platform/files/filestamp.h"

#include <cerrno>
#include <cstdlib>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

namespace Quorrel {

bool FileStamp::sameTime(qint64 aNs, qint64 bNs)
{
    // Subtracting the smaller from the larger makes the order of the arguments irrelevant:
    // 1'000'000 ns apart still counts as the same time, 1'000'001 does not.
    const qint64 diff = aNs > bNs ? aNs - bNs : bNs - aNs;
    return diff <= toleranceNs;
}

bool FileStamp::sameVersion(const FileStamp &other) const
{
    return sameTime(mtimeNs, other.mtimeNs) && size == other.size && inode == other.inode
        && device == other.device;
}

QDateTime FileStamp::modificationTime() const
{
    // Floor division so that times before 1970 round towards the past like positive ones.
    qint64 ms = mtimeNs / 1'000'000;
    // Division truncates towards zero: -1 ns gives 0 ms with remainder -1 and is lowered to -1 ms,
    // while -1'000'000 ns leaves no remainder and stays at -1 ms.
    if (mtimeNs % 1'000'000 < 0)
        --ms;
    return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC);
}

namespace {

std::optional<FileStamp> statxStamp(
    int dirFd, const char *name, int flags, const QString &path, FileError *error)
{
    struct statx buffer = {};
    const unsigned mask = STATX_MTIME | STATX_SIZE | STATX_INO;
    if (::statx(dirFd, name, flags, mask, &buffer) != 0) {
        if (error)
            *error = FileError::fromErrno(errno, path);
        return std::nullopt;
    }
    if ((buffer.stx_mask & STATX_MTIME) == 0) {
        // A file system that keeps no modification time cannot take part in change checks.
        if (error)
            *error = FileError::fromErrno(ENODATA, path);
        return std::nullopt;
    }
    FileStamp stamp;
    stamp.mtimeNs = qint64(buffer.stx_mtime.tv_sec) * 1'000'000'000 + buffer.stx_mtime.tv_nsec;
    stamp.size = qint64(buffer.stx_size);
    stamp.inode = buffer.stx_ino;
    stamp.device = makedev(buffer.stx_dev_major, buffer.stx_dev_minor);
    return stamp;
}

} // namespace

std::optional<FileStamp> FileStamp::of(const QString &path, FileError *error)
{
    return statxStamp(AT_FDCWD, QFile::encodeName(path).constData(), 0, path, error);
}

std::optional<FileStamp> FileStamp::ofDescriptor(int fd, const QString &path, FileError *error)
{
    // The empty name with AT_EMPTY_PATH makes statx examine the descriptor itself, so a rename of
    // the path cannot switch files.
    return statxStamp(fd, "", AT_EMPTY_PATH, path, error);
}

} // namespace Quorrel
