#include "shell/tasksearchprovider.h"

#include <QDBusError>
#include <QPointer>

#include "app/appstate.h"
#include "identity/taskidentitystore.h"
#include "intents/intentenvironment.h"
#include "intents/taskspotlightindex.h"
#include "platform/fileentityindex.h"
#include "platform/log.h"
#include "platform/mainthread.h"
#include "platform/serialqueue.h"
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

TaskSearchProvider::TaskSearchProvider(const FileEntityIndex &index, AppState &state,
    TaskIdentityStore &store, std::function<void()> raiseMainWindow, QObject *parent)
    : QObject(parent)
    , m_index(index)
    , m_state(state)
    , m_store(store)
    , m_raiseMainWindow(std::move(raiseMainWindow))
    , m_gnomeObject(new QObject(this))
    , m_krunnerObject(new QObject(this))
    , m_bus(QString())
{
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
        m_bus.unregisterObject(gnomeObjectPath());
        return false;
    }
    m_exported = true;
    return true;
}

QList<EntityIndexRecord> TaskSearchProvider::search(const QStringList &terms) const
{
    return m_index.search(TaskSpotlightIndex::entityType.toString(), terms, maxResults);
}

QList<EntityIndexRecord> TaskSearchProvider::records(const QStringList &ids) const
{
    return m_index.records(TaskSpotlightIndex::entityType.toString(), ids);
}

void TaskSearchProvider::openTask(const QString &id)
{
    TaskIdentityStore *store = &m_store;
    // On the actions' queue, so the line is never read while an action is half way through
    // rewriting its note.
    IntentEnvironment::queue().async([self = QPointer(this), store, id] {
        const std::optional<FreshTaskLine> fresh = store->resolveFresh(id);
        // The pointer is only read on the main thread, where the provider lives and dies.
        MainThread::post([self, id, fresh] {
            if (self)
                self->showTask(id, fresh);
        });
    });
}

void TaskSearchProvider::showTask(const QString &id, const std::optional<FreshTaskLine> &fresh)
{
    if (fresh) {
        const bool changed
            = fresh->driftReason.kind == FreshTaskLine::DriftReason::Kind::contentChanged;
        m_state.setSelectedTaskRef(
            changed ? std::nullopt : std::optional(TaskRef { fresh->fileURL, fresh->lineIndex }));
    }
    raiseMainWindow();
    Q_EMIT taskOpened(id);
}

void TaskSearchProvider::raiseMainWindow()
{
    if (m_raiseMainWindow)
        m_raiseMainWindow();
}

} // namespace Quorrel
