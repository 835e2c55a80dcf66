#pragma once
// Writes a whole file so that readers see the old content or the new, never a part: the
// bytes go to a hidden temporary file ".<name>.qrl-<UUID>" beside the target, are flushed
// to disk, and then the temporary file takes the target's name. Stateless; any thread.

#include <optional>

#include <QByteArray>
#include <QString>

#include "platform/fileerror.h"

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

    // ".<fileName>.qrl-<UUID in upper case, 36 characters>".
    static QString temporaryFileName(const QString &fileName);
    // The prefix every temporary file of `fileName` starts with: ".<fileName>.qrl-".
    static QString temporaryFilePrefix(const QString &fileName);

    // The path a write to `path` lands on: symlinks in the last component followed until a
    // non-link (existing or not). None with ELOOP after 40 links, or the readlink error.
    static std::optional<QString> resolveTarget(const QString &path, FileError *error = nullptr);
};

} // namespace Quorrel
