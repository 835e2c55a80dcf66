#pragma once
// Demo mode: one sample vault in the program's own folder, filled with five notes that show
// the task format, offered in place of the discovered vaults while "demoModeEnabled" is on.
// Main thread.

#include <QList>
#include <QObject>
#include <QString>
#include <QStringView>
#include <QUrl>

#include "model/clock.h"
#include "vault/discovery/vault.h"

namespace Quorrel {

class FolderAccessManager;
class SettingsStore;

class DemoModeManager final : public QObject {
    Q_OBJECT

public:
    static constexpr QStringView demoModeEnabledKey = u"demoModeEnabled";
    static constexpr QStringView demoVaultId = u"demo-vault";
    static constexpr QStringView demoVaultName = u"Demo Vault";

    // `demoFolder` empty means the program has no folder of its own: there is then no demo
    // vault.
    DemoModeManager(SettingsStore &defaults, const Clock &clock, FolderAccessManager &access,
        const QString &demoFolder, QObject *parent = nullptr);
    ~DemoModeManager() override;
    Q_DISABLE_COPY_MOVE(DemoModeManager)

    // Taken from "demoModeEnabled" at creation; afterwards the settings set the key and this
    // together.
    bool isActivePublished() const { return m_isActive; }
    void setActivePublished(bool active);

    QUrl demoVaultURL() const;
    // id "demo-vault", the default vault, not added by hand.
    Vault demoVault() const;

    // Empty while "demoModeEnabled" is off (read from the store, not isActivePublished()),
    // touching no file. Otherwise the demo vault, its folder created first when nothing is
    // there, and its grant stored when none is.
    QList<Vault> demoVaults();

    // Makes the folder a vault (".obsidian/app.json" rewritten every time), stores its grant
    // and writes each sample note that is missing: notes already there, edited or not, stay
    // as they are. Failures leave files missing and are not reported.
    void createDemoVault();

    // The five sample notes for the day of `date` ("Welcome", "Errands", "Project Alpha",
    // that day's daily note, "Inbox"), as names without ".md" and texts.
    struct SampleNote {
        QString name;
        QString text;
        bool operator==(const SampleNote &) const = default;
    };
    static QList<SampleNote> sampleNotes(const DateContext &date);

Q_SIGNALS:
    void isActivePublishedChanged(bool active);

private:
    void writeSampleNotes();
    void writeNoteIfMissing(const QString &name, const QString &text);

    SettingsStore &m_defaults;
    const Clock &m_clock;
    FolderAccessManager &m_access;
    const QString m_folder;
    bool m_isActive = false;
};

} // namespace Quorrel
