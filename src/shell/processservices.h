#pragma once
// The running program's real services, made once in main() and in order: the worker pools and
// the heap trimmer, the clock, the task cache's save line, the settings and folder grants, vault
// discovery, demo mode, task identities, the note writer, the record of its own note texts and
// the write queue, the reminder scheduler and the desktop badge it owns, and the task search
// index, handed to the application state as AppServices. Main thread.

#include <memory>

#include <QtGlobal>

#include "app/appservices.h"

namespace Quorrel {

class BadgeSink;
class DemoModeManager;
class EntityIndex;
class FileEntityIndex;
class FolderAccessManager;
class FolderGrants;
class HeapTrimmer;
class KnownNoteVersions;
class LocalNotificationCenter;
class NoteWriteQueue;
class OwnNoteTexts;
class NotificationScheduler;
class SafeFileWriter;
class SettingsStore;
class SystemClock;
class TaskCacheSaveLine;
class TaskDesktopSearchIndex;
class TaskIdentityStore;
class VaultManager;
class WorkQueues;

class ProcessServices final {
public:
    ProcessServices();
    ~ProcessServices();
    Q_DISABLE_COPY_MOVE(ProcessServices)

    // Must outlive the AppState made over them.
    AppServices appServices() const;

    WorkQueues &workQueues() const { return m_workQueues; }
    HeapTrimmer &heapTrimmer() const { return m_heapTrimmer; }
    const Clock &clock() const;
    SettingsStore &settings() const { return m_settings; }
    FolderAccessManager &folderAccess() const { return m_folderAccess; }
    TaskIdentityStore &identityStore() const { return *m_identityStore; }
    const SafeFileWriter &noteFiles() const { return *m_noteFiles; }
    NoteWriteQueue &noteWrites() const { return *m_noteWrites; }
    VaultManager &vaultManager() const { return *m_vaultManager; }
    NotificationScheduler &notificationScheduler() const { return *m_notifications; }
    // The task search index the desktop's searches are served from; null where the session
    // has no desktop search.
    const FileEntityIndex *searchIndex() const;

private:
    // Never destroyed: work still running as the process exits is not waited for, and worker
    // threads may still ask for a trim while the program winds down.
    WorkQueues &m_workQueues;
    HeapTrimmer &m_heapTrimmer;
    std::unique_ptr<SystemClock> m_clock;
    // Goes after everything else: it waits for the cache save handed over at quit while the
    // rest winds down.
    std::unique_ptr<TaskCacheSaveLine> m_cacheSaves;
    // Never destroyed: work on the worker pools may still read settings and grants while the
    // process exits.
    SettingsStore &m_settings;
    FolderGrants &m_grants;
    FolderAccessManager &m_folderAccess;
    std::unique_ptr<DemoModeManager> m_demoMode;
    std::unique_ptr<TaskIdentityStore> m_identityStore;
    std::unique_ptr<KnownNoteVersions> m_knownVersions;
    std::unique_ptr<SafeFileWriter> m_noteFiles;
    // Before the queue whose work records into it.
    std::unique_ptr<OwnNoteTexts> m_ownTexts;
    std::unique_ptr<NoteWriteQueue> m_noteWrites;
    std::unique_ptr<VaultManager> m_vaultManager;
    std::unique_ptr<LocalNotificationCenter> m_notificationCenter;
    std::unique_ptr<NotificationScheduler> m_notifications;
    std::unique_ptr<BadgeSink> m_badge;
    std::unique_ptr<EntityIndex> m_entityIndex;
    std::unique_ptr<TaskDesktopSearchIndex> m_desktopSearch;
};

} // namespace Quorrel
