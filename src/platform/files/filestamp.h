#pragma once
// What identifies one version of a file on disk: its modification time in nanoseconds (from
// statx, following symlinks), its size and its inode. Plain value; the lookup is thread-safe.

#include <optional>

#include <QDateTime>
#include <QString>

#include "platform/files/fileerror.h"

namespace Quorrel {

struct FileStamp {
    qint64 mtimeNs = 0; // nanoseconds since the Unix epoch
    qint64 size = 0;
    quint64 inode = 0;
    quint64 device = 0;

    // Two modification times closer than this (inclusive) count as the same time.
    static constexpr qint64 toleranceNs = 1'000'000;

    // Exact equality of all fields.
    bool operator==(const FileStamp &) const = default;

    // The same version of the file: times within the tolerance, and the same size, inode and
    // device. The kernel stamps times from a coarse clock, so two quick writes can leave the
    // time unchanged; the size and the inode (a replacement makes a new one) catch those.
    bool sameVersion(const FileStamp &other) const;
    static bool sameTime(qint64 aNs, qint64 bNs);

    // The modification time as a date-time (UTC, millisecond precision), for display.
    QDateTime modificationTime() const;

    // The stamp of the item at `path`, following symlinks. None (with the error) when the item
    // cannot be examined, e.g. ENOENT when nothing is there.
    static std::optional<FileStamp> of(const QString &path, FileError *error = nullptr);
    // The stamp of the file open as `fd`, whatever name it has now (`path` names it in errors).
    static std::optional<FileStamp> ofDescriptor(
        int fd, const QString &path, FileError *error = nullptr);
};

} // namespace Quorrel
