#pragma once
// A user's home for discovery tests, in a temporary folder removed with the object: Obsidian's
// obsidian.json at its XDG, Flatpak or Snap place, written with the vaults in the order given, and
// a file for the program's user defaults. Use from one thread.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

namespace Quorrel::Test {

class ObsidianHome final {
public:
    enum class Location { Xdg, Flatpak, Snap };

    struct Listed {
        QString id;
        QString path;
    };

    ObsidianHome();
    ObsidianHome(const ObsidianHome &) = delete;
    ObsidianHome &operator=(const ObsidianHome &) = delete;

    QString root() const;
    // <home>/.config/obsidian/obsidian.json
    QString xdgConfigPath() const;
    // <home>/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json
    QString flatpakConfigPath() const;
    // <home>/snap/obsidian/current/.config/obsidian/obsidian.json
    QString snapConfigPath() const;
    QString configPath(Location location) const;
    // Every place, XDG, Flatpak, Snap: the order the program looks in.
    QStringList configCandidates() const;
    // <home>/.config/com.pellwick.quorrel/defaults.json (not created).
    QString defaultsPath() const;
    // <home>/.local/state/com.pellwick.quorrel/drifmoor.log (not created).
    QString tracePath() const;

    // Writes obsidian.json listing `vaults` in this order, each entry carrying the extra
    // members Obsidian writes ("ts", "open" on the first). Returns the file's path.
    QString writeConfig(const QList<Listed> &vaults, Location location = Location::Xdg) const;
    QString writeConfigText(const QByteArray &json, Location location = Location::Xdg) const;
    // The JSON text writeConfig() writes.
    static QByteArray configText(const QList<Listed> &vaults);

    // A folder below the home, created with its parents; with `obsidianFolder` it gets an
    // empty ".obsidian" folder. Returns its absolute path.
    QString makeFolder(const QString &relativePath, bool obsidianFolder = true) const;

private:
    QTemporaryDir m_dir;
};

} // namespace Quorrel::Test
