#include "platform/files/posixfile.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>

#include <QFile>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Quorrel {

using namespace Qt::StringLiterals;

bool PosixFile::exists(const QString &path)
{
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool PosixFile::isDirectory(const QString &path, unsigned char listedType)
{
    if (listedType != DT_UNKNOWN)
        return listedType == DT_DIR;
    struct stat info;
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

int PosixFile::openRegularFile(const QString &path, FileError *error, qint64 *size)
{
    return openRegularFileAt(AT_FDCWD, QFile::encodeName(path).constData(), path, error, size);
}

int PosixFile::openFolder(const QString &path)
{
    return ::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY | O_CLOEXEC);
}

int PosixFile::openRegularFileAt(
    int folder, const char *name, const QString &path, FileError *error, qint64 *size)
{
    const auto fail = [error, &path](int code) {
        if (error)
            *error = FileError::fromErrno(code, path);
        return -1;
    };
    // Non-blocking so that a pipe planted under the name cannot hold the caller's thread
    // waiting for a writer; for a regular file the flag changes nothing.
    const int fd = ::openat(folder, name, O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0)
        return fail(errno);
    struct stat info = {};
    const bool examined = ::fstat(fd, &info) == 0;
    if (!examined || !S_ISREG(info.st_mode)) {
        const int code = !examined ? errno : S_ISDIR(info.st_mode) ? EISDIR : EINVAL;
        ::close(fd);
        return fail(code);
    }
    if (size)
        *size = info.st_size;
    return fd;
}

bool PosixFile::readInto(
    const QString &path, QByteArray &data, FileError *error, qsizetype maxBytes)
{
    return readInto(AT_FDCWD, QFile::encodeName(path).constData(), path, data, error, maxBytes);
}

bool PosixFile::readInto(int folder, const char *name, const QString &path, QByteArray &data,
    FileError *error, qsizetype maxBytes)
{
    const auto fail = [error, &path](int code) {
        if (error)
            *error = FileError::fromErrno(code, path);
        return false;
    };

    qint64 size = 0;
    const int fd = openRegularFileAt(folder, name, path, error, &size);
    if (fd < 0)
        return false;
    if (size > maxBytes) {
        ::close(fd);
        return fail(EFBIG);
    }
    // Read to the end rather than by the size just seen: a file that grows meanwhile is still
    // read to its end. Room for one byte more than that size lets a short read show the end,
    // so most notes take a single read straight into the result.
    qsizetype room = qsizetype(size) + 1;
    data.resize(room);
    qsizetype filled = 0;
    for (;;) {
        const ssize_t got = ::read(fd, data.data() + filled, size_t(room - filled));
        if (got < 0) {
            if (errno == EINTR)
                continue;
            const int code = errno;
            ::close(fd);
            return fail(code);
        }
        filled += got;
        // A file still growing is not followed past the limit.
        if (filled > maxBytes) {
            ::close(fd);
            return fail(EFBIG);
        }
        if (got == 0 || filled < room)
            break;
        room += std::max<qsizetype>(room, 65536);
        // One byte past the limit is enough to see it passed.
        if (maxBytes < unlimited)
            room = std::min(room, maxBytes + 1);
        data.resize(room);
    }
    data.truncate(filled);
    ::close(fd);
    return true;
}

std::optional<QByteArray> PosixFile::readAll(
    const QString &path, FileError *error, qsizetype maxBytes)
{
    QByteArray data;
    if (!readInto(path, data, error, maxBytes))
        return std::nullopt;
    if (data.isEmpty())
        return QByteArray(); // an empty file reads as null, as it always has
    return data;
}

bool PosixFile::writeAll(int fd, const QByteArray &data)
{
    const char *cursor = data.constData();
    qsizetype left = data.size();
    while (left > 0) {
        const ssize_t written = ::write(fd, cursor, size_t(left));
        if (written < 0) {
            if (errno == EINTR)
                continue;
            return false;
        }
        cursor += written;
        left -= written;
    }
    return true;
}

std::optional<QString> PosixFile::setAside(
    const QString &path, const QDateTime &now, FileError *error)
{
    const QString base = path + u".unreadable-"_s + now.toUTC().toString(u"yyyyMMdd'T'HHmmss'Z'"_s);
    QString target = base;
    for (int suffix = 2; exists(target); ++suffix)
        target = base + u'-' + QString::number(suffix);
    if (::rename(QFile::encodeName(path).constData(), QFile::encodeName(target).constData()) != 0) {
        if (error)
            *error = FileError::fromErrno(errno, path);
        return std::nullopt;
    }
    return target;
}

} // namespace Quorrel
