/*
 * Builds the program's paths by joining names onto the data or config location through below(), so
 * an unknown location stays empty at every level. It creates no folder and does not check that one
 * exists.
 */
#include "platform/files/apppaths.h"

#include <QDir>
#include <QStandardPaths>

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

QString below(const QString &folder, const QString &name)
{
    // Joining onto an empty folder would give "/Cache", a path at the file system's root.
    return folder.isEmpty() ? QString() : folder + u'/' + name;
}

} // namespace

QString AppPaths::bundleIdentifier()
{
    return u"com.pellwick.quorrel"_s;
}

QString AppPaths::appSupportDirectory()
{
    return below(
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation), bundleIdentifier());
}

QString AppPaths::cacheDirectory()
{
    return below(appSupportDirectory(), u"Cache"_s);
}

QString AppPaths::identityDirectory()
{
    return below(appSupportDirectory(), u"Identity"_s);
}

QString AppPaths::demoVaultDirectory()
{
    return below(appSupportDirectory(), u"DemoVault"_s);
}

QString AppPaths::notificationsDirectory()
{
    return below(appSupportDirectory(), u"Notifications"_s);
}

QString AppPaths::perVaultFileName(const QString &vaultId, const QString &suffix)
{
    QString name = vaultId;
    // A slash would name a sub-folder: "a/b" with ".tasks.json" becomes "a_b.tasks.json".
    name.replace(u'/', u'_');
    return name + suffix;
}

QString AppPaths::configDirectory()
{
    return below(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
        bundleIdentifier());
}

QStringList AppPaths::obsidianConfigCandidates()
{
    QStringList candidates;
    const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    // An unknown config location is left out, so the list has two or three entries; the other two
    // are built from the home folder.
    if (!config.isEmpty())
        candidates.append(config + u"/obsidian/obsidian.json"_s);
    candidates.append(
        QDir::homePath() + u"/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json"_s);
    candidates.append(
        QDir::homePath() + u"/snap/obsidian/current/.config/obsidian/obsidian.json"_s);
    return candidates;
}

} // namespace Quorrel
