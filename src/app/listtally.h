#pragma once
// What a smart list holds in sum: its unfinished and finished tasks and the number of times
// each tag is on them, subtasks at every level included. Plain value; any thread.

#include <utility>

#include <QHash>
#include <QList>
#include <QString>
#include <QThreadPool>

#include "model/sharedtask.h"

namespace Quorrel {

struct ListTally {
    int open = 0;
    int done = 0;
    QHash<QString, int> tags;

    // The tally of `tasks` and their subtasks. A long list is counted in chunks, here and on
    // the idle threads of `helpers` when given: its tasks lie all over the heap, and chunks
    // side by side wait for memory together rather than one after another.
    static ListTally of(const QList<SharedTask> &tasks, QThreadPool *helpers = nullptr);
    // The tally of the tasks of `tasks` at `places`, counted in the same way.
    static ListTally of(
        const QList<SharedTask> &tasks, const QList<qsizetype> *places, QThreadPool *helpers);
    // Adds (sign 1) or takes away (sign -1) a task and its subtasks.
    void add(const TaskItem &task, int sign);
    void add(const ListTally &part, int sign = 1);
    // The tags by count, highest first, equal counts by tag: at most `limit`.
    QList<std::pair<QString, int>> topTags(int limit) const;

    friend bool operator==(const ListTally &, const ListTally &) = default;
};

} // namespace Quorrel
