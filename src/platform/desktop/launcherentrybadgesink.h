#pragma once
// The badge as the launcher-entry D-Bus signal that docks and task managers (Plasma, Ubuntu,
// Dash to Dock) show on the application's icon. Main thread.

#include <QDBusConnection>
#include <QString>
#include <QStringView>
#include <QVariantMap>

#include "platform/desktop/badgesink.h"

namespace Quorrel {

class LauncherEntryBadgeSink final : public BadgeSink {
public:
    static constexpr QStringView interfaceName = u"com.canonical.Unity.LauncherEntry";
    static constexpr QStringView appURI = u"application://com.pellwick.quorrel.desktop";
    static constexpr QStringView objectPath = u"/com/pellwick/quorrel/LauncherEntry";

    explicit LauncherEntryBadgeSink(QDBusConnection connection = QDBusConnection::sessionBus());
    Q_DISABLE_COPY_MOVE(LauncherEntryBadgeSink)

    void setCount(int count) override;

    // The properties of one Update signal: "count" (64-bit) and "count-visible".
    static QVariantMap updateProperties(int count);

private:
    QDBusConnection m_connection;
};

} // namespace Quorrel
