/*
 * Undoes one recorded edit of a note on whatever text the note has now. `changeBetween` reduces
 * the recorded texts to a single changed block and the number of equal lines on either side;
 * `undo` looks for the block's added lines in the current text and swaps the removed ones back in.
 * `run` passes the time stamp of the text it worked from to the write and starts over from the
 * newer text when a conflict is reported.
 */
#include "app/moverollback.h"

#include <algorithm>

#include <QStringList>

#include "model/text.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel {

namespace {

constexpr int attempts = 3;

// The lines `after` has in place of `removed`, between a common head of `head` lines and a
// common tail.
struct Change {
    QStringList removed;
    QStringList added;
    qsizetype head = 0;
    qsizetype tail = 0;
};

Change changeBetween(const QStringList &before, const QStringList &after)
{
    Change change;
    const qsizetype shorter = std::min(before.size(), after.size());
    while (change.head < shorter && before.at(change.head) == after.at(change.head))
        ++change.head;
    // The tail must not count lines the head already has. From "a, a" to "a, a, a" the head takes
    // 2, which leaves 0 for the tail, and one "a" is the added line.
    while (change.tail < shorter - change.head
        && before.at(before.size() - 1 - change.tail) == after.at(after.size() - 1 - change.tail))
        ++change.tail;
    change.removed = before.mid(change.head, before.size() - change.head - change.tail);
    change.added = after.mid(change.head, after.size() - change.head - change.tail);
    return change;
}

bool addedAt(const QStringList &lines, const QStringList &added, qsizetype at)
{
    if (at < 0 || at + added.size() > lines.size())
        return false;
    for (qsizetype i = 0; i < added.size(); ++i) {
        if (lines.at(at + i) != added.at(i))
            return false;
    }
    return true;
}

QList<qsizetype> placesOf(const QStringList &lines, const QStringList &added)
{
    QList<qsizetype> places;
    for (qsizetype at = 0; at + added.size() <= lines.size(); ++at) {
        if (addedAt(lines, added, at))
            places.append(at);
    }
    return places;
}

} // namespace

std::optional<QString> MoveRollback::undo(
    const QString &before, const QString &after, const QString &current)
{
    const Change change = changeBetween(Text::splitLines(before), Text::splitLines(after));
    // An empty block would match at every position, so an edit that only removed lines is turned
    // down here.
    if (change.added.isEmpty())
        return std::nullopt;
    QStringList lines = Text::splitLines(current);
    const QList<qsizetype> places = placesOf(lines, change.added);
    if (places.isEmpty())
        return std::nullopt;
    qsizetype at = places.first();
    if (places.size() > 1) {
        // The same lines stand more than once (the target had the same task already): the
        // move's copy is the one still as far from the end, or the start, as it was put.
        const qsizetype fromEnd = lines.size() - change.tail - change.added.size();
        // Say "a, b" became "a, x, b" (head 1, tail 1) and the note now reads "x, n, a, x, b". The
        // places are 0 and 3, and 5 - 1 - 1 = 3 picks the second.
        if (places.contains(fromEnd))
            at = fromEnd;
        else if (places.contains(change.head))
            at = change.head;
        else
            return std::nullopt;
    }
    lines.remove(at, change.added.size());
    for (qsizetype i = 0; i < change.removed.size(); ++i)
        lines.insert(at + i, change.removed.at(i));
    return Text::joinLines(lines);
}

bool MoveRollback::holdsAdded(const QString &before, const QString &after, const QString &current)
{
    const Change change = changeBetween(Text::splitLines(before), Text::splitLines(after));
    return !change.added.isEmpty() && !placesOf(Text::splitLines(current), change.added).isEmpty();
}

MoveRollback::Outcome MoveRollback::run(const SafeFileWriter &files, const QString &targetPath,
    const QString &before, const QString &after)
{
    std::optional<SafeFileWriter::StableText> now = files.readStable(targetPath);
    // A failed read leaves `now` empty, so the loop is skipped and the copy is reported as kept.
    for (int attempt = 0; attempt < attempts && now; ++attempt) {
        const std::optional<QString> restored = undo(before, after, now->text);
        // `undo` gives nothing both when the lines are gone and when their place is unclear;
        // `holdsAdded` tells the two apart.
        if (!restored)
            return holdsAdded(before, after, now->text) ? Outcome::CopyKept : Outcome::AlreadyGone;
        SafeFileWriter::Error error;
        if (files.write(*restored, targetPath, now->mtime, &error))
            return Outcome::Restored;
        if (error.kind != SafeFileWriter::Error::Kind::Conflict)
            break;
        // The conflict brings the newer text and its time stamp along, so no second read is
        // needed.
        now = SafeFileWriter::StableText { error.currentContent, error.currentMtime };
    }
    return Outcome::CopyKept;
}

} // namespace Quorrel
