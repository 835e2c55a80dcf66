#pragma once
// How the tasks of one run of a shown smart list (Inbox, Completed, or one of Today's sections)
// changed from one publication to the next: the tasks before and after, shared as the digests
// shared them, and which of them went and came. Worked out on the list queue, where the next
// digest was updated from the last; applied on the main thread. Plain value, any thread.

#include <QList>

#include "model/sharedtask.h"

namespace Quorrel {

struct ListChange {
    QList<SharedTask> before;
    QList<SharedTask> after;
    // The places in `before` of the tasks that went, and in `after` of those that came, both
    // ascending. Every other task is the very same in both, in the same order.
    QList<qsizetype> removed;
    QList<qsizetype> inserted;
};

} // namespace Quorrel
