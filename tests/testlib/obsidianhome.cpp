/*
 * Lays out a temporary home folder in which Obsidian's configuration can sit where a plain,
 * Flatpak or Snap installation keeps it. The path methods only compute names below root(); nothing
 * exists there until a write method or makeFolder() is called. writeConfig() turns a list of
 * vaults into JSON with configText() and passes it to writeConfigText(), which creates the folders
 * and the file.
 */
#include "testlib/obsidianhome.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

using namespace Qt::StringLiterals;

namespace Quorrel::Test {

namespace {

// A JSON document holds an array or object at its top level, so the text is wrapped in an array
// and the brackets cut off: a"b becomes ["a\"b"], then "a\"b".
QByteArray jsonString(const QString &text)
{
    const QByteArray array = QJsonDocument(QJsonArray { text }).toJson(QJsonDocument::Compact);
    return array.mid(1, array.size() - 2);
}

} // namespace

ObsidianHome::ObsidianHome()
    : m_dir(QDir::tempPath() + u"/qrl-home-XXXXXX"_s)
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
}

QString ObsidianHome::root() const
{
    return m_dir.path();
}

QString ObsidianHome::xdgConfigPath() const
{
    return root() + u"/.config/obsidian/obsidian.json"_s;
}

QString ObsidianHome::flatpakConfigPath() const
{
    return root() + u"/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json"_s;
}

QString ObsidianHome::snapConfigPath() const
{
    return root() + u"/snap/obsidian/current/.config/obsidian/obsidian.json"_s;
}

QString ObsidianHome::configPath(Location location) const
{
    switch (location) {
    case Location::Xdg:
        return xdgConfigPath();
    case Location::Flatpak:
        return flatpakConfigPath();
    // Snap leaves through the final return, which also gives the function a result on every path.
    case Location::Snap:
        break;
    }
    return snapConfigPath();
}

QStringList ObsidianHome::configCandidates() const
{
    return { xdgConfigPath(), flatpakConfigPath(), snapConfigPath() };
}

QString ObsidianHome::defaultsPath() const
{
    return root() + u"/.config/com.pellwick.quorrel/defaults.json"_s;
}

QString ObsidianHome::tracePath() const
{
    return root() + u"/.local/state/com.pellwick.quorrel/drifmoor.log"_s;
}

// Written by hand to keep the vaults in list order, as QJsonObject would sort them by key. The
// first vault is the newest and the one marked open: it gets ts 1712345678901, the second
// 1712345678900.
QByteArray ObsidianHome::configText(const QList<Listed> &vaults)
{
    QByteArray text = "{\"vaults\":{";
    qint64 ts = 1712345678901;
    for (qsizetype i = 0; i < vaults.size(); ++i) {
        if (i > 0)
            text += ',';
        text += jsonString(vaults[i].id) + ":{\"path\":" + jsonString(vaults[i].path)
            + ",\"ts\":" + QByteArray::number(ts--) + (i == 0 ? ",\"open\":true}" : "}");
    }
    text += "},\"frame\":\"hidden\"}";
    return text;
}

QString ObsidianHome::writeConfig(const QList<Listed> &vaults, Location location) const
{
    return writeConfigText(configText(vaults), location);
}

QString ObsidianHome::writeConfigText(const QByteArray &json, Location location) const
{
    const QString path = configPath(location);
    // QFile doesn't create missing folders.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        qFatal("cannot write %s", qPrintable(path));
    file.write(json);
    return path;
}

QString ObsidianHome::makeFolder(const QString &relativePath, bool obsidianFolder) const
{
    const QString path = root() + u'/' + relativePath;
    // mkpath() creates parents too, so making .obsidian also makes the vault folder, whose path is
    // returned either way.
    QDir().mkpath(obsidianFolder ? path + u"/.obsidian"_s : path);
    return path;
}

} // namespace Quorrel::Test
