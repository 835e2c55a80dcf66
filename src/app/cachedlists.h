#pragma once
// A vault's cached tasks with the digest of their lists, as a warm start shows them first. Loaded
// off the main thread: the threads decoding the cache gather the lists of the notes they read as
// they go, so that what is left after the load is merging them. Plain value; any thread.

#include <functional>
#include <memory>

#include <QThreadPool>

#include "app/listdigest.h"
#include "vault/cache/taskcache.h"
#include "vault/discovery/vault.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

struct CachedLists {
    using NotesRead = TaskCache::NotesRead;
    // Reads a vault's cache, handing what it decodes to the taker as TaskCache::load does.
    using Loader = std::function<TasksByFile(const Vault &vault, const NotesRead &notesRead)>;

    TasksByFile tasks;
    // None when the cache held no tasks.
    std::shared_ptr<const ListDigest> digest;

    // Asked once the cache is in: the pool whose idle threads help make the digest, or none.
    using Helpers = std::function<QThreadPool *()>;

    // The cache of `vault` through `load`, with the digest of its lists for `inputs`, the tasks
    // of the list `shown` shared in it. The digest is what ListDigest::build gives for the
    // tasks, whatever the loader handed on.
    static CachedLists load(const Loader &load, const Vault &vault,
        const ListDigest::Inputs &inputs, TaskList::Kind shown, const Helpers &helpers);
};

} // namespace Quorrel
