#pragma once
// What a filter keeps of a list told by place: the place in the list of each task kept, and the
// filtered copies of those it keeps with some subtasks left out. A long list's tasks kept whole
// are not shared one by one (each a count on its note's list, somewhere on the heap). Plain
// value; any thread.

#include <QList>

#include "model/sharedtask.h"

namespace Quorrel {

struct KeptPlaces {
    // The place in the list of each task kept, in the list's order.
    QList<qsizetype> places;
    // Of each filtered copy, its index in `places`, in that order; and the copies.
    QList<qsizetype> copiedAt;
    QList<SharedTask> copies;

    // The tasks kept of `list`, each shared or the copy made of it.
    QList<SharedTask> tasksOf(const QList<SharedTask> &list) const
    {
        QList<SharedTask> tasks;
        tasks.reserve(places.size());
        qsizetype copy = 0;
        for (qsizetype i = 0; i < places.size(); ++i) {
            const bool copied = copy < copiedAt.size() && copiedAt.at(copy) == i;
            tasks.append(copied ? copies.at(copy++) : list.at(places.at(i)));
        }
        return tasks;
    }
};

} // namespace Quorrel
