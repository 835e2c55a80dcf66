#pragma once
// Serves the desktop's search boxes from the task search index: it exports the GNOME Shell
// and KRunner search interfaces on the running app's session bus, answers with the best
// matching open tasks, and brings a chosen task up in the main window. Main thread.

#include <functional>
#include <optional>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "identity/freshtaskline.h"
#include "platform/entityindexrecord.h"

namespace Quorrel {

class AppState;
class FileEntityIndex;
class TaskIdentityStore;

class TaskSearchProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskSearchProvider)

public:
    static constexpr int maxResults = 20;

    static QString gnomeObjectPath();
    static QString krunnerObjectPath();

    // All must outlive the object. `raiseMainWindow` opens the main window or brings it
    // forward.
    TaskSearchProvider(const FileEntityIndex &index, AppState &state, TaskIdentityStore &store,
        std::function<void()> raiseMainWindow, QObject *parent = nullptr);
    ~TaskSearchProvider() override;

    // Exports both interfaces on `bus`; false, with the failure logged, when either path is
    // taken. Unexported again when the object goes.
    bool exportOn(const QDBusConnection &bus);

    // The open tasks matching every term, best first, at most maxResults.
    QList<EntityIndexRecord> search(const QStringList &terms) const;
    // The records of these ids, in their order; ids no longer indexed are left out.
    QList<EntityIndexRecord> records(const QStringList &ids) const;
    // Finds where the task's line is now, selects it (or clears the selection when the line
    // changed since it was recorded) and raises the main window; a task that no longer exists
    // only raises the window. Returns at once: the lookup runs on the actions' file queue.
    void openTask(const QString &id);
    // The main window comes forward.
    void raiseMainWindow();

Q_SIGNALS:
    // A task was opened (for tests): after the selection changed.
    void taskOpened(const QString &id);

private:
    void showTask(const QString &id, const std::optional<FreshTaskLine> &fresh);

    const FileEntityIndex &m_index;
    AppState &m_state;
    TaskIdentityStore &m_store;
    std::function<void()> m_raiseMainWindow;
    QObject *m_gnomeObject;
    QObject *m_krunnerObject;
    QDBusConnection m_bus;
    bool m_exported = false;
};

} // namespace Quorrel
