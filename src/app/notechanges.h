#pragma once
// How one publication of a vault's tasks differs from an earlier one, note by note. Plain
// value, worked out on any thread from value copies.

#include <QList>
#include <QUrl>

#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

struct NoteChanges {
    // Notes whose task lists are other objects, equal or not: lists gathered from the earlier
    // publication point into the lists it keeps.
    QList<QUrl> replaced;
    // Those of them with other tasks (all of them unless compared).
    QList<QUrl> changed;
    QList<QUrl> removed;

    // Notes the indexer did not touch share their task lists with the earlier publication, so
    // comparing them costs nothing; a large vault's walk still costs a lookup per note.
    static NoteChanges between(
        const TasksByFile &earlier, const TasksByFile &next, bool compare = true);
    // The same, when only the `reread` notes can differ: the others are not looked at.
    static NoteChanges among(
        const TasksByFile &earlier, const TasksByFile &next, const QList<QUrl> &reread);
};

} // namespace Quorrel
