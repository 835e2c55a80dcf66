#pragma once
// The error of the program's own file operations: an errno from the system, or one of the
// failures that are not system errors (text that is not UTF-8, a file that never settled).

#include <QString>

namespace Quorrel {

struct FileError {
    enum class Kind {
        System, // `systemError` holds the errno
        InvalidEncoding, // the bytes are not valid UTF-8
        Unstable, // the file kept changing while it was read
    };

    Kind kind = Kind::System;
    int systemError = 0;
    // The path the failing operation worked on (may be a temporary file's).
    QString path;

    static FileError fromErrno(int error, const QString &path)
    {
        return { Kind::System, error, path };
    }

    // One sentence for logs and messages, e.g. "No such file or directory".
    QString description() const;

    bool operator==(const FileError &) const = default;
};

} // namespace Quorrel
