#include "cli/quorrelclient.h"

#include <QDBusMessage>

namespace Quorrel {

using namespace Qt::StringLiterals;

QuorrelClient::QuorrelClient(const QDBusConnection &bus)
    : m_bus(bus)
{
}

QuorrelClient::Answer QuorrelClient::call(
    QStringView interface, const QString &method, const QVariantList &arguments)
{
    if (!m_bus.isConnected()) {
        return { {}, u"org.freedesktop.DBus.Error.NoServer"_s,
            u"There is no session bus to reach Quorrel on."_s };
    }
    QDBusMessage message = QDBusMessage::createMethodCall(
        service.toString(), path.toString(), interface.toString(), method);
    message.setArguments(arguments);
    const QDBusMessage reply = m_bus.call(message, QDBus::Block, callTimeoutMs);
    if (reply.type() == QDBusMessage::ReplyMessage)
        return { reply.arguments(), {}, {} };
    return { {},
        reply.errorName().isEmpty() ? u"org.freedesktop.DBus.Error.Failed"_s : reply.errorName(),
        reply.errorMessage() };
}

} // namespace Quorrel
