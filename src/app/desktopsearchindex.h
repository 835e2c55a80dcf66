#pragma once
// The desktop-search index of the selected vault's open tasks, as the application state drives
// it from the reconcile queue. This base does nothing; the desktop-search layer overrides it.
// Called on the reconcile queue only.

#include <QList>
#include <QUrl>

#include "identity/taskidentitystore.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class DesktopSearchIndex {
public:
    virtual ~DesktopSearchIndex() = default;

    // Drops the entries of the changed and removed notes and indexes the unfinished tasks of
    // the changed notes; returns once done. `lineIDs` holds the ids of the notes' lines as
    // the reconcile just gave them; the store is asked for the tasks of the notes not in it.
    virtual void syncDesktopSearchIndex(const TasksByFile &changed, const QList<QUrl> &removed,
        const QUrl &vaultRoot, TaskIdentityStore &identityStore,
        const TaskIdentityStore::LineIDsByFile &lineIDs)
    {
        Q_UNUSED(changed);
        Q_UNUSED(removed);
        Q_UNUSED(vaultRoot);
        Q_UNUSED(identityStore);
        Q_UNUSED(lineIDs);
    }
    // Drops every entry; returns once done.
    virtual void clearDesktopSearchIndex() { }
    // False when the session has no desktop search: the settings then offer none. Any thread.
    virtual bool isAvailable() const { return false; }
};

} // namespace Quorrel
