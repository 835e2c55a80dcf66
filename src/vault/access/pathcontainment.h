#pragma once
// Decides whether a path lies strictly inside a folder, comparing whole path components, both
// as written and with symlinks resolved. Settings read from a vault (which may be synced or
// shared) name files to create and read, and must not reach outside it. Any thread.

#include <optional>

#include <QString>
#include <QStringList>

namespace Quorrel {

class PathContainment final {
public:
    PathContainment() = delete;

    // The components of `path` below `folder` joined by "/", when `path` lies strictly below
    // it after "." and ".." are removed from both; symlinks are not looked at. None when the
    // path is the folder itself or outside it ("/v/Notes2" is not inside "/v/Notes").
    static std::optional<QString> relativePath(const QString &folder, const QString &path);

    // True when the absolute `path` lies strictly below the absolute `folder` both lexically
    // and once the deepest part of each that exists has its symlinks resolved. A path whose
    // existing part cannot be resolved (a dangling or looping symlink, a folder that cannot
    // be searched) is not inside.
    static bool isStrictlyInside(const QString &folder, const QString &path);

    // What resolvedPath() does where the deepest existing part cannot be resolved (a dangling
    // or looping symlink, a folder that cannot be searched): give none, which a containment
    // check must; or resolve its parent instead and keep the name as written, which suits
    // naming a note that may be gone.
    enum class Unresolvable { fail, keepName };

    // `path` with "." and ".." removed and the symlinks of its deepest existing ancestor
    // (the path itself when it exists; a symlink counts as existing) resolved; the part that
    // does not exist yet is appended as written. None for a relative path, and where the
    // existing part cannot be resolved and `unresolvable` is `fail`.
    static std::optional<QString> resolvedPath(
        const QString &path, Unresolvable unresolvable = Unresolvable::fail);

private:
    static QStringList components(const QString &cleanedPath);
};

} // namespace Quorrel
