#pragma once
// What the identity store is told about one note after a scan: its tasks, that it could not
// be read this time, or that it is gone. Plain value; any thread.

#include <utility>

#include <QList>

#include "model/taskitem.h"

namespace Quorrel {

struct ParseOutcome {
    enum class Kind {
        parsed, // read and parsed: `tasks` holds its top-level tasks with their subtasks
        unavailable, // reading failed this time: nothing is concluded about its tasks
        deleted, // the note no longer exists
    };

    Kind kind = Kind::unavailable;
    QList<TaskItem> tasks;

    static ParseOutcome parsed(QList<TaskItem> tasks) { return { Kind::parsed, std::move(tasks) }; }
    static ParseOutcome unavailable() { return { Kind::unavailable, {} }; }
    static ParseOutcome deleted() { return { Kind::deleted, {} }; }

    bool operator==(const ParseOutcome &) const = default;
};

} // namespace Quorrel
