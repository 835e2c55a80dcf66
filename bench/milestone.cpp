/*
 * Reads a timeline file into milestones and searches them by event name, stall length or key, with
 * times comparable to monotonicMs().
 */
#include "milestone.h"

#include <algorithm>

#include <QElapsedTimer>
#include <QFile>

namespace Quorrel::Bench {

// The timer has to be started first: the result is its start time on the reference clock, not an
// elapsed time.
qint64 monotonicMs()
{
    QElapsedTimer timer;
    timer.start();
    return timer.msecsSinceReference();
}

QList<Milestone> readTimeline(const QString &path)
{
    QFile file(path);
    QList<Milestone> lines;
    if (!file.open(QIODevice::ReadOnly))
        return lines;
    for (const QByteArray &line : file.readAll().split('\n')) {
        const qsizetype space = line.indexOf(' ');
        // Drops the empty piece after the final newline and lines without a timestamp before a
        // space.
        if (space > 0)
            lines.append({ line.left(space).toLongLong(), line.mid(space + 1) });
    }
    return lines;
}

std::optional<qsizetype> findMilestone(
    const QList<Milestone> &lines, const QByteArray &event, qsizetype from)
{
    for (qsizetype i = from; i < lines.size(); ++i) {
        const QByteArray &line = lines[i].event;
        // The added space keeps "load" from matching "loaded".
        if (line == event || line.startsWith(QByteArray(event + ' ')))
            return i;
    }
    return std::nullopt;
}

qint64 longestStall(const QList<Milestone> &lines)
{
    qint64 longest = 0;
    for (const Milestone &line : lines) {
        // 14 is the length of "longest-stall "; with no such line the result stays 0.
        if (line.event.startsWith("longest-stall "))
            longest = std::max(longest, line.event.mid(14).toLongLong());
    }
    return longest;
}

qint64 milestoneField(const Milestone &line, const QByteArray &key)
{
    for (const QByteArray &word : line.event.split(' ')) {
        if (word.startsWith(QByteArray(key + '=')))
            return word.mid(key.size() + 1).toLongLong();
    }
    return -1;
}

} // namespace Quorrel::Bench
