/*
 * Publishes two search interfaces on the bus, each on an object and path of its own, backed by
 * lookups in one entity index. Searches and record lookups run directly on the calling thread,
 * while opening a task goes to the pool and posts its end back to the main thread. A failure with
 * a reason meant for the user raises the main window and shows it; other standard exceptions are
 * only logged. The adaptors are attached in the constructor, before exportOn() can publish their
 * objects.
 */
#include "shell/tasksearchprovider.h"

#include <exception>
#include <optional>

#include <QDBusError>
#include <QPointer>
#include <QThreadPool>

#include "intents/actions/opentaskintent.h"
#include "intents/entities/taskdesktopsearchindex.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/taskintenterror.h"
#include "platform/desktopsearch/fileentityindex.h"
#include "platform/logging/log.h"
#include "platform/threads/mainthread.h"
#include "shell/gnomesearchprovideradaptor.h"
#include "shell/krunneradaptor.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &log()
{
    static const Log instance(u"SearchProvider");
    return instance;
}

} // namespace

QString TaskSearchProvider::gnomeObjectPath()
{
    return u"/com/pellwick/quorrel/SearchProvider"_s;
}

QString TaskSearchProvider::krunnerObjectPath()
{
    return u"/com/pellwick/quorrel/KRunner"_s;
}

TaskSearchProvider::TaskSearchProvider(const FileEntityIndex &index, IntentEnvironment &environment,
    TaskIdentityStore &store, QThreadPool &pool, std::function<void(const QString &)> showError,
    QObject *parent)
    : QObject(parent)
    , m_index(index)
    , m_environment(environment)
    , m_store(store)
    , m_pool(pool)
    , m_showError(std::move(showError))
    , m_gnomeObject(new QObject(this))
    , m_krunnerObject(new QObject(this))
    , m_bus(QString())
{
    // One object per interface: ExportAdaptors publishes every adaptor of an object, so a shared
    // one would show both interfaces at both paths. m_bus names no connection until exportOn()
    // sets it.
    new GnomeSearchProviderAdaptor(this, m_gnomeObject);
    new KRunnerAdaptor(this, m_krunnerObject);
}

TaskSearchProvider::~TaskSearchProvider()
{
    if (m_exported) {
        m_bus.unregisterObject(gnomeObjectPath());
        m_bus.unregisterObject(krunnerObjectPath());
    }
}

bool TaskSearchProvider::exportOn(const QDBusConnection &bus)
{
    // Done before the objects are exported, so a call arriving right afterwards finds the
    // registration complete.
    GnomeSearchProviderAdaptor::registerTypes();
    KRunnerAdaptor::registerTypes();
    m_bus = bus;
    if (!m_bus.registerObject(gnomeObjectPath(), m_gnomeObject, QDBusConnection::ExportAdaptors)) {
        log().error(u"Could not export %1: %2"_s, gnomeObjectPath(), m_bus.lastError().message());
        return false;
    }
    if (!m_bus.registerObject(
            krunnerObjectPath(), m_krunnerObject, QDBusConnection::ExportAdaptors)) {
        log().error(u"Could not export %1: %2"_s, krunnerObjectPath(), m_bus.lastError().message());
        // Both or neither: m_exported is still false here, so the destructor would not take back
        // the first export.
        m_bus.unregisterObject(gnomeObjectPath());
        return false;
    }
    m_exported = true;
    return true;
}

QList<EntityIndexRecord> TaskSearchProvider::search(const QStringList &terms) const
{
    return m_index.search(TaskDesktopSearchIndex::entityType.toString(), terms, maxResults);
}

QList<EntityIndexRecord> TaskSearchProvider::records(const QStringList &ids) const
{
    return m_index.records(TaskDesktopSearchIndex::entityType.toString(), ids);
}

void TaskSearchProvider::openTask(const QString &id)
{
    // The job gets pointers to objects that outlive the provider, so it need not go through
    // `this`, which may be destroyed while the job runs.
    IntentEnvironment *environment = &m_environment;
    TaskIdentityStore *store = &m_store;
    m_pool.start([self = QPointer(this), environment, store, id] {
        // The user chose the result: a reason it cannot open is theirs to see, in the window.
        std::optional<QString> reason;
        try {
            OpenTaskIntent::open(*environment, *store, id);
        } catch (const TaskIntentError &error) {
            log().info(u"Could not open a search result: %1"_s, error.text());
            reason = error.text();
        } catch (const std::exception &error) {
            // The reason stays empty, so the main thread only signals the end and neither raises
            // the window nor shows a message.
            log().info(u"Could not open a search result: %1"_s, QString::fromUtf8(error.what()));
        }
        // The pointer is only read on the main thread, where the provider lives and dies.
        MainThread::post([self, id, reason] {
            // The provider may have gone while the job ran; then neither the message nor the
            // signal is delivered.
            if (!self)
                return;
            if (reason) {
                self->raiseMainWindow();
                if (self->m_showError)
                    self->m_showError(*reason);
            }
            Q_EMIT self->taskOpened(id);
        });
    });
}

void TaskSearchProvider::raiseMainWindow()
{
    m_environment.activateApp();
}

} // namespace Quorrel
