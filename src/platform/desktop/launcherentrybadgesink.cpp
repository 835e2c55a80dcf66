/*
 * Picks the badge backend for the session and broadcasts each count as one D-Bus signal; no count
 * is stored, so every signal carries the full badge state.
 */
#include "platform/desktop/launcherentrybadgesink.h"

#include <QDBusMessage>

#include "platform/desktop/nullbadgesink.h"
#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

std::unique_ptr<BadgeSink> BadgeSink::forSession()
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected()) {
        Log(u"Badge").info(u"No session bus: the badge is not shown");
        return std::make_unique<NullBadgeSink>();
    }
    return std::make_unique<LauncherEntryBadgeSink>(bus);
}

LauncherEntryBadgeSink::LauncherEntryBadgeSink(QDBusConnection connection)
    : m_connection(std::move(connection))
{
}

QVariantMap LauncherEntryBadgeSink::updateProperties(int count)
{
    // Zero and negative counts go out as 0 with the badge hidden: 5 gives 5 and true, -2 gives 0
    // and false.
    const bool visible = count > 0;
    return { { u"count"_s, QVariant::fromValue(qint64(visible ? count : 0)) },
        { u"count-visible"_s, visible } };
}

void LauncherEntryBadgeSink::setCount(int count)
{
    QDBusMessage signal
        = QDBusMessage::createSignal(objectPath.toString(), interfaceName.toString(), u"Update"_s);
    signal << appURI.toString() << updateProperties(count);
    // Success means only that the message was queued: a signal has no reply, so an absent dock
    // goes unnoticed.
    if (!m_connection.send(signal))
        Log(u"Badge").error(
            u"Could not send the launcher badge: %1", m_connection.lastError().message());
}

} // namespace Quorrel
