#pragma once
// Takes the copy a failed move left in its target note back out: the lines the move added are
// found in the note's current text and removed, again on the newer text when an outside save
// gets in between. Runs on the note write queue.

#include <optional>

#include <QString>

namespace Quorrel {

class SafeFileWriter;

class MoveRollback final {
public:
    MoveRollback() = delete;

    enum class Outcome {
        Restored, // the added lines are out of the target again
        AlreadyGone, // the target no longer holds them: nothing was undone
        CopyKept, // they are still in the target: the task is in both notes
    };

    // Rolls back the move that turned the target note at `targetPath` from `before` into
    // `after`, on the note as it is now, for up to three outside saves in a row.
    static Outcome run(const SafeFileWriter &files, const QString &targetPath,
        const QString &before, const QString &after);

    // `current` without the lines that turned `before` into `after` (and with what they
    // replaced): none when they are not in `current` or stand in it more than once with no
    // way to tell which is the move's.
    static std::optional<QString> undo(
        const QString &before, const QString &after, const QString &current);
    // Whether `current` still holds those lines anywhere.
    static bool holdsAdded(const QString &before, const QString &after, const QString &current);
};

} // namespace Quorrel
