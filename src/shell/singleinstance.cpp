/*
 * Decides through ownership of a D-Bus name which process is the running instance, and forwards a
 * request to the owner when that is another process. claim() exports the object, then asks for the
 * name; the role it returns tells the caller whether to serve, forward or run alone. Calls from
 * other processes reach the adaptor on the bus object, which raises this class's signals. Two
 * flags record what was taken, and the destructor gives back just that.
 */
#include "shell/singleinstance.h"

#include <QDBusConnectionInterface>
#include <QDBusMessage>

#include "platform/logging/log.h"
#include "shell/singleinstanceadaptor.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &log()
{
    static const Log instance(u"SingleInstance");
    return instance;
}

// Long enough for a running instance that is busy loading a vault to answer.
constexpr int callTimeoutMs = 10000;

} // namespace

QString SingleInstance::serviceName()
{
    return u"com.pellwick.quorrel"_s;
}

QString SingleInstance::objectPath()
{
    return u"/com/pellwick/quorrel"_s;
}

QString SingleInstance::interfaceName()
{
    return u"com.pellwick.quorrel.Application1"_s;
}

SingleInstance::SingleInstance(const QDBusConnection &bus, QObject *parent)
    : QObject(parent)
    , m_bus(bus)
    , m_busObject(new QObject(this))
{
    // Owned by the bus object as its child, which is also where ExportAdaptors looks for the
    // interfaces to publish.
    new SingleInstanceAdaptor(this, m_busObject);
}

SingleInstance::~SingleInstance()
{
    // The name goes before the object, the reverse of claim(), so it does not lead callers to a
    // path that no longer answers.
    if (m_primary)
        m_bus.interface()->unregisterService(serviceName());
    if (m_exported)
        m_bus.unregisterObject(objectPath());
}

SingleInstance::Role SingleInstance::claim()
{
    if (!m_bus.isConnected() || !m_bus.interface())
        return Role::Alone;
    // Exported before the name is ours, so a call that arrives the moment we own it is answered.
    if (!m_exported) {
        m_exported
            = m_bus.registerObject(objectPath(), m_busObject, QDBusConnection::ExportAdaptors);
        if (!m_exported) {
            log().error(u"Could not export %1: %2"_s, objectPath(), m_bus.lastError().message());
            return Role::Alone;
        }
    }
    // With DontQueueService a name that is already owned is reported at once instead of waited
    // for, which ends in Secondary below.
    const QDBusReply<QDBusConnectionInterface::RegisterServiceReply> reply
        = m_bus.interface()->registerService(serviceName(),
            QDBusConnectionInterface::DontQueueService,
            QDBusConnectionInterface::DontAllowReplacement);
    // The object stays exported here, so a later claim() skips that step and the destructor still
    // removes it.
    if (!reply.isValid()) {
        log().error(u"Could not ask for %1: %2"_s, serviceName(), reply.error().message());
        return Role::Alone;
    }
    if (reply.value() == QDBusConnectionInterface::ServiceRegistered) {
        m_primary = true;
        return Role::Primary;
    }
    m_bus.unregisterObject(objectPath());
    m_exported = false;
    return Role::Secondary;
}

bool SingleInstance::sendToRunning(Request request, const QString &intentId)
{
    if (!m_bus.isConnected())
        return false;
    QString method = u"Activate"_s;
    if (request == Request::ShowQuickAdd)
        method = u"ShowQuickAdd"_s;
    else if (request == Request::RunShortcut)
        method = u"RunShortcut"_s;
    QDBusMessage call
        = QDBusMessage::createMethodCall(serviceName(), objectPath(), interfaceName(), method);
    if (request == Request::RunShortcut)
        call.setArguments({ intentId });
    // BlockWithGui keeps this thread's events flowing, so even a caller in the owner's own
    // process gets its answer.
    const QDBusMessage reply = m_bus.call(call, QDBus::BlockWithGui, callTimeoutMs);
    // A timeout counts as an error reply too, so an owner that stays silent for callTimeoutMs
    // gives false.
    if (reply.type() != QDBusMessage::ReplyMessage) {
        log().error(u"The running instance did not answer %1: %2"_s, method, reply.errorMessage());
        return false;
    }
    return true;
}

QObject *SingleInstance::busObject() const
{
    return m_busObject;
}

} // namespace Quorrel
