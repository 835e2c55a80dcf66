#include "app/cachedlists.h"

#include "app/scanlistparts.h"

namespace Quorrel {

CachedLists CachedLists::load(const Loader &load, const Vault &vault,
    const ListDigest::Inputs &inputs, TaskList::Kind shown, const Helpers &helpers)
{
    CachedLists cached;
    ScanListParts parts(inputs);
    cached.tasks = load(vault, [&parts](TaskCache::NoteRun notes) { parts.gather(notes); });
    if (cached.tasks.isEmpty())
        return cached;
    // Parts that do not hold the very tasks loaded (a note named twice, a file read as a
    // stream) are dropped for the lists gathered anew.
    QThreadPool *const pool = helpers ? helpers() : nullptr;
    std::optional<ListDigest> digest = parts.digestOf(cached.tasks, inputs, pool);
    if (!digest)
        digest = ListDigest::build(cached.tasks, inputs, pool);
    // The list the cache is shown in is shared here, not on the main thread.
    digest->share(shown);
    cached.digest = std::make_shared<const ListDigest>(std::move(*digest));
    return cached;
}

} // namespace Quorrel
