#pragma once
// What a smart list holds in sum: its unfinished and finished tasks and the number of times
// each tag is on them, subtasks at every level included. Plain value; any thread.

#include <QHash>
#include <QString>

namespace Quorrel {

struct ListTally {
    int open = 0;
    int done = 0;
    QHash<QString, int> tags;

    friend bool operator==(const ListTally &, const ListTally &) = default;
};

} // namespace Quorrel
