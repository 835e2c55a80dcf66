/*
 * open() splits the desktop variable through commandFor() into a program and its arguments and
 * starts it detached, so the settings outlive this process; commandFor() works on its parameter
 * alone.
 */
#include "platform/notifications/desktopnotificationsettingsopener.h"

#include <QProcess>

namespace Quorrel {

using namespace Qt::StringLiterals;

QStringList DesktopNotificationSettingsOpener::commandFor(const QString &currentDesktops)
{
    // The first desktop listed that we know wins, as the variable lists the most specific first.
    const QStringList desktops = currentDesktops.split(u':', Qt::SkipEmptyParts);
    // For "ubuntu:GNOME" the first name matches nothing and the second returns the
    // gnome-control-center command.
    for (const QString &desktop : desktops) {
        const QString name = desktop.trimmed().toUpper();
        if (name == u"GNOME"_s)
            return { u"gnome-control-center"_s, u"notifications"_s };
        if (name == u"KDE"_s)
            return { u"systemsettings"_s, u"kcm_notifications"_s };
    }
    return {};
}

bool DesktopNotificationSettingsOpener::open()
{
    QStringList command = commandFor(qEnvironmentVariable("XDG_CURRENT_DESKTOP"));
    if (command.isEmpty())
        return false;
    // Taking the program out leaves just its arguments in the list.
    const QString program = command.takeFirst();
    return QProcess::startDetached(program, command);
}

} // namespace Quorrel
