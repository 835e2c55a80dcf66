#pragma once
// The timeline the program appends to when QRL_BENCH_TIMELINE names a file: one line a
// milestone, "<monotonic ms> <event> [<word>...]".

#include <optional>

#include <QByteArray>
#include <QList>
#include <QString>

namespace Quorrel::Bench {

struct Milestone {
    qint64 at = 0;
    QByteArray event;
};

// Now on the timeline's clock (monotonic milliseconds).
qint64 monotonicMs();

// The lines the program appended to its timeline file so far.
QList<Milestone> readTimeline(const QString &path);

// Index of the first milestone named `event` at or after `from` in the list.
std::optional<qsizetype> findMilestone(
    const QList<Milestone> &lines, const QByteArray &event, qsizetype from = 0);

qint64 longestStall(const QList<Milestone> &lines);

// The number after "<key>=" in a milestone's text; -1 when it has none.
qint64 milestoneField(const Milestone &line, const QByteArray &key);

} // namespace Quorrel::Bench
