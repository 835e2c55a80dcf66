#pragma once
// Serves the desktop's search boxes from the task search index: it exports the GNOME Shell
// and KRunner search interfaces on the running app's session bus, answers with the best
// matching open tasks, and brings a chosen task up in the main window. Main thread.

#include <functional>

#include <QDBusConnection>
#include <QObject>
#include <QStringList>

#include "platform/desktopsearch/entityindexrecord.h"

class QThreadPool;

namespace Quorrel {

class FileEntityIndex;
class IntentEnvironment;
class TaskIdentityStore;

class TaskSearchProvider final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskSearchProvider)

public:
    static constexpr int maxResults = 20;

    static QString gnomeObjectPath();
    static QString krunnerObjectPath();

    // All must outlive the object; `pool` runs the openings, each of which may wait for the
    // main thread. `showError` puts a sentence in the main window's toast (main thread).
    TaskSearchProvider(const FileEntityIndex &index, IntentEnvironment &environment,
        TaskIdentityStore &store, QThreadPool &pool, std::function<void(const QString &)> showError,
        QObject *parent = nullptr);
    ~TaskSearchProvider() override;

    // Exports both interfaces on `bus`; false, with the failure logged, when either path is
    // taken. Unexported again when the object goes.
    bool exportOn(const QDBusConnection &bus);

    // The open tasks matching every term, best first, at most maxResults.
    QList<EntityIndexRecord> search(const QStringList &terms) const;
    // The records of these ids, in their order; ids no longer indexed are left out.
    QList<EntityIndexRecord> records(const QStringList &ids) const;
    // Opens the task as the "Open Task" action does: selected where its line is now and the
    // main window brought forward. A task that is gone, or a vault that cannot be read,
    // changes nothing: the window comes forward with the reason in its toast. Returns at once.
    void openTask(const QString &id);
    // The main window comes forward.
    void raiseMainWindow();

Q_SIGNALS:
    // An opening has finished, done or failed (for tests).
    void taskOpened(const QString &id);

private:
    const FileEntityIndex &m_index;
    IntentEnvironment &m_environment;
    TaskIdentityStore &m_store;
    QThreadPool &m_pool;
    std::function<void(const QString &)> m_showError;
    QObject *m_gnomeObject;
    QObject *m_krunnerObject;
    QDBusConnection m_bus;
    bool m_exported = false;
};

} // namespace Quorrel
