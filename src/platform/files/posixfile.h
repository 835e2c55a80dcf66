#pragma once
// The few plain POSIX file steps that several services share: whether anything or a folder is
// at a path, reading a whole regular file, and writing a whole buffer to a descriptor.
// Stateless; any thread.

#include <limits>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <dirent.h>

#include "platform/files/fileerror.h"

namespace Quorrel {

class PosixFile final {
public:
    PosixFile() = delete;

    // Something is at `path`, the path itself not followed: a symlink counts even when what
    // it names is gone, so a name that is taken is never mistaken for a free one.
    static bool exists(const QString &path);

    // A folder is at `path`, the path itself not followed: a symlink to a folder is not one, so
    // a walk never enters a link. `listedType` is the d_type a folder listing gave for the
    // item; when the file system told it, no lookup is made.
    static bool isDirectory(const QString &path, unsigned char listedType = DT_UNKNOWN);

    // No limit on the size of a file read.
    static constexpr qsizetype unlimited = std::numeric_limits<qsizetype>::max();
    // The cap for reading a file the program keeps for itself (settings, pending reminders,
    // the search index) or Obsidian's list of vaults: far above any real one, and small enough
    // that a planted or damaged file of gigabytes costs nothing to turn away.
    static constexpr qsizetype ownFileLimit = 64 * 1024 * 1024;

    // A read-only descriptor (close-on-exec) of the regular file at `path` (a final symlink
    // is followed), or -1. Anything else fails at once instead of blocking: a folder with
    // EISDIR, a pipe, socket or device with EINVAL. `size`, when given, receives the size.
    static int openRegularFile(
        const QString &path, FileError *error = nullptr, qint64 *size = nullptr);
    // The same for the file `name` inside the folder open as `folder` (see openFolder), or
    // relative to the working folder for AT_FDCWD; `path`, its whole path, names it in errors.
    static int openRegularFileAt(int folder, const char *name, const QString &path,
        FileError *error = nullptr, qint64 *size = nullptr);
    // A descriptor (close-on-exec) of the folder at `path` to open files against: the kernel
    // then looks up a file's name alone instead of every folder above it again. Opening it reads
    // nothing. -1 when it is no folder or cannot be opened.
    static int openFolder(const QString &path);

    // The whole content of the regular file at `path` (a final symlink is followed). Anything
    // else fails at once instead of blocking: a folder with EISDIR, a pipe, socket or device
    // with EINVAL; a file of more than `maxBytes` with EFBIG, before it is read. Other
    // failures carry the errno of the open or read, e.g. ENOENT.
    static std::optional<QByteArray> readAll(
        const QString &path, FileError *error = nullptr, qsizetype maxBytes = unlimited);
    // The same read into `data`, whose room is reused: a caller reading many files in a row
    // keeps one buffer. `data` is undefined after a failure.
    static bool readInto(const QString &path, QByteArray &data, FileError *error = nullptr,
        qsizetype maxBytes = unlimited);
    // The same read of the file `name` inside the folder open as `folder` (openRegularFileAt).
    static bool readInto(int folder, const char *name, const QString &path, QByteArray &data,
        FileError *error = nullptr, qsizetype maxBytes = unlimited);

    // Writes all of `data` to `fd`, resuming after short writes and EINTR; false with errno
    // set by the failing write.
    static bool writeAll(int fd, const QByteArray &data);

    // Moves a file the program cannot read aside to "<path>.unreadable-<UTC time of `now`>"
    // (with "-2", "-3", ... when that name is taken), so a person or a later version can
    // recover it. Returns the new path, or none with the rename's error.
    static std::optional<QString> setAside(
        const QString &path, const QDateTime &now, FileError *error = nullptr);
};

} // namespace Quorrel
