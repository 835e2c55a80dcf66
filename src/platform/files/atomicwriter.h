#pragma once
// Writes a whole file so that readers see the old content or the new, never a part: the
// bytes go to a hidden temporary file ".<name>.qrl-<UUID>" beside the target, are flushed
// to disk, and then the temporary file takes the target's name. Stateless; any thread.

#include <chrono>
#include <optional>

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringView>

#include "platform/files/fileerror.h"

namespace Quorrel {

class AtomicWriter final {
public:
    AtomicWriter() = delete;

    enum class Mode {
        Replace, // replace whatever is at the target, or create it
        CreateNew, // create the target; fail with EEXIST if anything is there by then
    };

    // Writes `data` to `path`. A symlink at `path` is followed (to its final target, which
    // need not exist yet), so the link stays and the file it names gets the content. An
    // existing target keeps its permission bits. The temporary file is created with O_EXCL,
    // synced before the rename, and removed on every failure; the folder is synced after.
    // Returns false and fills `error` on failure; the target is then untouched.
    static bool write(const QString &path, const QByteArray &data, Mode mode = Mode::Replace,
        FileError *error = nullptr);
    // The write above for the program's own files that hold task text or vault paths: the file
    // ends up 0600 whatever it was, and missing folders on the way are made 0700. A symlink at
    // `path` is replaced itself, never followed; a folder (EISDIR), pipe, socket or device
    // (EINVAL) at `path` is left as it is, and the refusal is logged.
    static bool writePrivate(
        const QString &path, const QByteArray &data, FileError *error = nullptr);
    // Whether a private write may replace what is at `path`: nothing, a regular file or a
    // symlink (which the write replaces itself). Anything else is refused as writePrivate does.
    static bool mayWritePrivate(const QString &path, FileError *error = nullptr);

    // Makes `folder` and any missing folder on the way; the new ones and `folder` itself end
    // up 0700 where this user may change them. False with errno set when a folder cannot be
    // made.
    static bool makePrivateFolder(const QString &folder);

    // The first half of a write: `data` in a new temporary file beside `target` (a resolved
    // path), synced, with `permissions` when given. Returns the temporary file's path; on
    // failure nothing is left behind. The caller moves it into place or removes it.
    static std::optional<QString> stage(const QString &target, const QByteArray &data,
        std::optional<unsigned> permissions, FileError *error = nullptr);
    // Moves a staged file to `target` unless something is there by then (EEXIST).
    static bool moveNew(
        const QString &temporary, const QString &target, FileError *error = nullptr);
    // Makes the renames in `folder` durable; file systems that refuse cost nothing.
    static void syncFolder(const QString &folder);

    // ".<fileName>.qrl-<UUID in upper case, 36 characters>".
    static QString temporaryFileName(const QString &fileName);
    // The prefix every temporary file of `fileName` starts with: ".<fileName>.qrl-".
    static QString temporaryFilePrefix(const QString &fileName);

    // Whether `fileName` is one temporaryFileName gives, for any file name.
    static bool isTemporaryFileName(QStringView fileName);
    // No write keeps its temporary file this long: an older one was left by a process killed
    // in the middle of a write.
    static constexpr std::chrono::minutes staleTemporaryAge { 10 };
    // Removes the item at `path` when its name is a temporary file's, it is a regular file
    // itself (a link is not followed) and it was last changed staleTemporaryAge or more before
    // `now`. True when it was removed.
    static bool removeIfStale(const QString &path, const QDateTime &now);
    // removeIfStale for every item directly in `folder`; the number removed.
    static int removeStaleTemporaryFiles(const QString &folder, const QDateTime &now);

    // The path a write to `path` lands on: symlinks in the last component followed until a
    // non-link (existing or not), each link's target taken against the folder the kernel
    // finds it in, and that folder made canonical (no link, ".." or "." left). None with
    // ELOOP after 40 links, or the readlink or folder lookup error.
    static std::optional<QString> resolveTarget(const QString &path, FileError *error = nullptr);
};

} // namespace Quorrel
