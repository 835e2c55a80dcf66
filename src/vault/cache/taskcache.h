#pragma once
// A per-vault JSON copy of the indexer's last published tasks, so lists can show at once
// before the first scan ends. Load on any thread; saves go through the caller's save line, which
// serialises them per file and lets the newest mapping handed in win, whichever thread or pool
// finishes first.

#include <functional>
#include <optional>

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUrl>

#include "model/clock.h"
#include "vault/discovery/vault.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class HeapTrimmer;
class TaskCacheSaveLine;
class WorkQueues;

class TaskCache final {
public:
    TaskCache() = delete;

    static constexpr int currentVersion = 1;

    // The whole file: {"version", "savedAt", "tasksByFile"}, all three required.
    struct Snapshot {
        int version = currentVersion;
        QDateTime savedAt;
        TasksByFile tasksByFile;
    };

    // <program folder>/Cache/<vault id, "/" made "_">.tasks.json; none when the program has
    // no folder.
    static std::optional<QUrl> cacheFileURL(const Vault &vault);

    // The cached tasks; empty when there is no file, it cannot be read or decoded, or it has
    // another version. Entries that are not Markdown notes inside the vault's folder, or whose
    // tasks name another file, are dropped: edits start from these tasks. The idle threads of
    // `decodeHelpers` (none: no help) help decode a large file.
    static TasksByFile load(const Vault &vault, QThreadPool *decodeHelpers = nullptr);
    // The same load on the user-initiated pool of `queues`, helped by it; `done` gets the tasks
    // on the main thread, unless `context` (an object of the main thread) is gone by then.
    static void loadAsync(WorkQueues &queues, const Vault &vault, const QObject *context,
        std::function<void(TasksByFile tasksByFile)> done);

    // Runs in a save's write once the snapshot is encoded, before it is either put in place
    // or, when a newer mapping was handed in meanwhile, dropped; on the writing thread. Tests
    // hold a save there.
    using BeforeCommit = std::function<void()>;

    // Writes the mapping now, on the calling thread, unless a newer mapping for the same file
    // has already been written through `line` (a mapping is newer when it was handed in later).
    static void save(const TasksByFile &tasksByFile, const Vault &vault, const Clock &clock,
        TaskCacheSaveLine &line, const BeforeCommit &beforeCommit = {});
    // Takes the mapping's place in `line` now and writes it on the utility pool of `queues`,
    // then asks `trimmer` (when given) to give the encoding's memory back; a mapping that a newer
    // one overtakes before it is written is never written. `line` waits for it as it goes;
    // `clock`, `queues` and `trimmer` must outlive it.
    static void saveInBackground(WorkQueues &queues, HeapTrimmer *trimmer,
        const TasksByFile &tasksByFile, const Vault &vault, const Clock &clock,
        TaskCacheSaveLine &line, BeforeCommit beforeCommit = {});
};

} // namespace Quorrel
