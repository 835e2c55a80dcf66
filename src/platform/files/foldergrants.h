#pragma once
// Lasting permission to use a folder or file chosen by the user: a grant is a stored record
// of the item's path, device and inode. Access to a granted item is opened and closed in
// balanced pairs, which are counted. Thread-safe.

#include <functional>
#include <mutex>
#include <optional>

#include <QByteArray>
#include <QHash>
#include <QString>

#include "platform/files/fileerror.h"

namespace Quorrel {

// Why a grant could not be made or resolved.
struct FolderGrantError {
    enum class Kind {
        Malformed, // the data is not a grant record
        System, // `file` holds the errno, e.g. ENOENT when nothing is at the path
    };
    Kind kind = Kind::System;
    FileError file;

    QString description() const;
    bool operator==(const FolderGrantError &) const = default;
};

class FolderGrants final {
public:
    // Whether the item at a path can be read (a folder: listed and entered).
    using ReadableCheck = std::function<bool(const QString &path)>;

    struct Resolution {
        QString path;
        // The item at the path is not the one granted (it was replaced): the grant still
        // opens the path but should be created anew.
        bool isStale = false;
        bool operator==(const Resolution &) const = default;
    };

    FolderGrants() = default;
    Q_DISABLE_COPY_MOVE(FolderGrants)

    // A grant for the item at the absolute `path` (a symlink is followed for the identity,
    // the path is kept as given). Fails when nothing is there.
    std::optional<QByteArray> create(const QString &path, FolderGrantError *error = nullptr) const;
    // The path a grant names. Fails when the data is no grant or nothing is at the path.
    std::optional<Resolution> resolve(
        const QByteArray &grant, FolderGrantError *error = nullptr) const;

    // Opens access: true when the item is readable now. Every true must be balanced by one
    // stopAccess() of the same path; a refused start must not be stopped.
    bool startAccess(const QString &path);
    void stopAccess(const QString &path);

    bool isReadable(const QString &path) const;
    // Replaces the readability test (tests run as root, where permissions do not refuse).
    // An empty function restores the real test.
    void setReadableCheck(ReadableCheck check);
    static bool isReadableOnDisk(const QString &path);

    // Counters for balance checks.
    int startCount() const;
    int refusedCount() const;
    int stopCount() const;
    // Started and not yet stopped, in all or for one path.
    int outstandingCount() const;
    int outstandingCount(const QString &path) const;

private:
    mutable std::mutex m_mutex;
    ReadableCheck m_check;
    int m_starts = 0;
    int m_refused = 0;
    int m_stops = 0;
    QHash<QString, int> m_outstanding;
};

} // namespace Quorrel
