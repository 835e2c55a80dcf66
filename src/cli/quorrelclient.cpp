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
    settle();
    return { {},
        reply.errorName().isEmpty() ? u"org.freedesktop.DBus.Error.Failed"_s : reply.errorName(),
        reply.errorMessage() };
}

void QuorrelClient::settle()
{
    // QtDBus wakes a blocking caller on an error reply before its bus thread has finished
    // passing that error on to the connection's own listeners. Left running, that thread can
    // meet Qt's type registry already torn down when the program ends right after the error,
    // and prints a warning into the script's error output. Replies are handled one at a time,
    // so a round trip to the bus returns only once it is done.
    const QDBusMessage ping = QDBusMessage::createMethodCall(u"org.freedesktop.DBus"_s,
        u"/org/freedesktop/DBus"_s, u"org.freedesktop.DBus.Peer"_s, u"Ping"_s);
    m_bus.call(ping, QDBus::Block, callTimeoutMs);
}

} // namespace Quorrel
