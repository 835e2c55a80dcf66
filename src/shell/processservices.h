#pragma once
// The running program's real services, made once in main(): the vault manager, the reminder
// scheduler and the desktop badge it owns, the task search index, and the process-wide stores,
// handed to the application state as AppServices. Main thread.

#include <memory>

#include <QtGlobal>

#include "app/appservices.h"

namespace Quorrel {

class BadgeSink;
class EntityIndex;
class FileEntityIndex;
class KnownNoteVersions;
class LocalNotificationCenter;
class NotificationScheduler;
class SafeFileWriter;
class TaskDesktopSearchIndex;
class VaultManager;

class ProcessServices final {
public:
    ProcessServices();
    ~ProcessServices();
    Q_DISABLE_COPY_MOVE(ProcessServices)

    // Must outlive the AppState made over them.
    AppServices appServices() const;

    const SafeFileWriter &noteFiles() const { return *m_noteFiles; }
    VaultManager &vaultManager() const { return *m_vaultManager; }
    NotificationScheduler &notificationScheduler() const { return *m_notifications; }
    // The task search index the desktop's searches are served from; null where the session
    // has no desktop search.
    const FileEntityIndex *searchIndex() const;

private:
    std::unique_ptr<KnownNoteVersions> m_knownVersions;
    std::unique_ptr<SafeFileWriter> m_noteFiles;
    std::unique_ptr<VaultManager> m_vaultManager;
    std::unique_ptr<LocalNotificationCenter> m_notificationCenter;
    std::unique_ptr<NotificationScheduler> m_notifications;
    std::unique_ptr<BadgeSink> m_badge;
    std::unique_ptr<EntityIndex> m_entityIndex;
    std::unique_ptr<TaskDesktopSearchIndex> m_desktopSearch;
};

} // namespace Quorrel
