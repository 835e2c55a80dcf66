#pragma once
// Starts the notification settings of GNOME or KDE, chosen from XDG_CURRENT_DESKTOP; starts
// nothing on other desktops. Main thread.

#include <QString>
#include <QStringList>

#include "platform/notifications/notificationsettingsopener.h"

namespace Quorrel {

class DesktopNotificationSettingsOpener final : public NotificationSettingsOpener {
public:
    DesktopNotificationSettingsOpener() = default;

    // The program followed by its arguments for a XDG_CURRENT_DESKTOP value (a ":"-separated
    // list of names); empty when no listed desktop is known.
    static QStringList commandFor(const QString &currentDesktops);

    bool open() override;
};

} // namespace Quorrel
