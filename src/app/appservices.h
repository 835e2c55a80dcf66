#pragma once
// The services the application state drives, handed to it at construction: the shell passes
// the real ones, tests fakes over a temporary vault. None is owned; each must outlive the
// state. Plain value.

#include <chrono>
#include <functional>
#include <memory>

#include "model/clock.h"
#include "model/parsersettings.h"
#include "vault/discovery/vault.h"
#include "vault/indexing/tasksbyfile.h"

namespace Quorrel {

class BadgeSink;
class DemoModeManager;
class IntentDonor;
class NoteWriteQueue;
class NotificationScheduler;
class OwnNoteTexts;
class FolderAccessManager;
class DesktopSearchIndex;
class HeapTrimmer;
class TaskIdentityStore;
class SafeFileWriter;
class SettingsStore;
class TaskCacheSaveLine;
class VaultIndexer;
class VaultManager;
class WorkQueues;

struct AppServices {
    using IndexerFactory
        = std::function<std::unique_ptr<VaultIndexer>(const Vault &, const ParserSettings &)>;
    using CacheLoader = std::function<TasksByFile(const Vault &)>;
    using CacheSaver = std::function<void(const TasksByFile &, const Vault &)>;
    using DelayedStart
        = std::function<void(std::chrono::milliseconds delay, std::function<void()> work)>;
    using FrameWait = std::function<void(std::function<void()> work)>;

    VaultManager *vaultManager = nullptr;
    FolderAccessManager *accessManager = nullptr;
    DemoModeManager *demoMode = nullptr;
    // Makes the indexer of a newly selected vault, not yet started. Unset: a plain VaultIndexer
    // over `clock`.
    IndexerFactory makeIndexer;
    // Unset: TaskCache::load.
    CacheLoader loadCache;
    // Called on the main thread with the last publication once VaultSession::cacheSaveDelay passed,
    // and when indexing stops or the program quits; must not block. Unset:
    // TaskCache::saveInBackground with `clock` through `cacheSaves`.
    CacheSaver saveCache;
    // The line the default cache saves take their turn in; needed when saveCache is unset.
    TaskCacheSaveLine *cacheSaves = nullptr;
    // Every read and write of a note for an edit.
    const SafeFileWriter *noteWriter = nullptr;
    // Where those reads and writes run, one after the other.
    NoteWriteQueue *noteWrites = nullptr;
    // The texts this process's own edits left, one record for every state of the process.
    OwnNoteTexts *ownTexts = nullptr;
    TaskIdentityStore *identityStore = nullptr;
    SettingsStore *defaults = nullptr;
    // "Now" and the zone of every date decision (today, daily notes, completions).
    const Clock *clock = nullptr;
    NotificationScheduler *notificationScheduler = nullptr;
    BadgeSink *badge = nullptr;
    // Unset: no desktop-search index.
    DesktopSearchIndex *desktopSearch = nullptr;
    // Unset: nothing is donated.
    IntentDonor *intentDonor = nullptr;
    // Runs main-thread work after a delay (the error toast's clearing). Unset: a timer.
    DelayedStart startDelayed;
    // Runs main-thread work once the window has put its next frame on the screen: the scan
    // after a cached start waits for the cached rows to show rather than compete with them.
    // Unset: at once.
    FrameWait afterNextFrame;
    // The worker pools of scans, cache loads and saves and donations.
    WorkQueues *workQueues = nullptr;
    // Told when a cache was shown or saved and when a reconcile pass ended, so that the memory
    // they freed goes back to the system. Unset: nothing is given back.
    HeapTrimmer *heapTrimmer = nullptr;
};

} // namespace Quorrel
