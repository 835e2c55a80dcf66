// Start-up of the application state: which vault is chosen, when the permission sheet shows,
// the placeholders of vaults whose grant failed, and the theme setting.
#include <QSignalSpy>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

class AppStateStartupTest : public QObject {
    Q_OBJECT

private:
    // Being a member, the capture lives as long as the test object and so spans all the slots.
    Log::Capture m_quiet;

private Q_SLOTS:
    void chosenVault_data()
    {
        // A QVariant column lets one table hold an absent key (an invalid variant), a text and a
        // value of the wrong type.
        QTest::addColumn<QVariant>("storedDefault");
        QTest::addColumn<int>("expected");

        QTest::newRow("no stored id: the first") << QVariant() << 0;
        QTest::newRow("stored id of the second") << QVariant(u"second"_s) << 1;
        QTest::newRow("stored id of no vault: the first") << QVariant(u"gone"_s) << 0;
        QTest::newRow("stored value not a text: the first") << QVariant(qint64(7)) << 0;
    }

    // The chosen vault's id must end up in the settings whatever was stored before: "gone" and the
    // number 7 both select index 0 and are replaced by "first".
    void chosenVault()
    {
        QFETCH(QVariant, storedDefault);
        QFETCH(int, expected);
        TempVault first({ { u"a.md"_s, u"- [ ] one\n" } });
        TempVault second({ { u"b.md"_s, u"- [ ] two\n" } });
        AppHarness harness;
        const QList<Vault> vaults { harness.vaultFor(first), harness.vaultFor(second) };
        // Fixed ids replace the harness's own, so that the data rows can name "second" in advance.
        const QList<Vault> withIds { { u"first"_s, vaults[0].name, vaults[0].path },
            { u"second"_s, vaults[1].name, vaults[1].path } };
        harness.access.saveVaultBookmark(withIds[0].path, withIds[0].id);
        harness.access.saveVaultBookmark(withIds[1].path, withIds[1].id);
        // The first row stores nothing, so the key is really missing rather than present with an
        // empty value.
        if (storedDefault.isValid())
            harness.defaults.setValue(u"defaultVaultId"_s, storedDefault);

        AppState &state = harness.startWith(withIds);

        QCOMPARE(state.session().vaults(), withIds);
        QCOMPARE(state.session().selectedVault(), std::optional(withIds[expected]));
        QCOMPARE(harness.defaults.string(u"defaultVaultId"_s), withIds[expected].id);
        QVERIFY(state.session().indexer());
        QCOMPARE(state.session().indexer()->vault(), withIds[expected]);
    }

    // A reload prefers the vault already selected, as long as it is still listed, to the stored
    // default.
    void reloadKeepsTheSelectedVault()
    {
        // The folders are declared before the harness, so they are destroyed after it and outlive
        // the state that reads them.
        TempVault first;
        TempVault second;
        AppHarness harness;
        const QList<Vault> vaults { harness.vaultFor(first, u"A"_s),
            harness.vaultFor(second, u"B"_s) };
        AppState &state = harness.startWith(vaults);
        state.session().selectVault(vaults[1]);
        // Written after selectVault(), so the setting names A while B is selected. A reload that
        // consulted the setting would switch to A and fail the comparison below.
        harness.defaults.setString(u"defaultVaultId"_s, vaults[0].id);

        state.session().loadVaults();

        QCOMPARE(state.session().selectedVault(), std::optional(vaults[1]));
        state.waitUntilIdleForTesting();
    }

    // Losing the last vault drops the selection and the indexer, but the task map and the lists
    // keep their last contents instead of being emptied.
    void noVaultStopsIndexingAndKeepsTheTasks()
    {
        TempVault folder({ { u"a.md"_s, u"- [ ] one\n" } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        QCOMPARE(state.navigation().tasksByFile().size(), 1);

        harness.vaultManager.vaults.clear();
        state.session().loadVaults();

        QCOMPARE(state.session().selectedVault(), std::nullopt);
        QVERIFY(!state.session().indexer());
        QCOMPARE(state.navigation().tasksByFile().size(), 1);
        QCOMPARE(state.navigation().lists().size(), 4);
    }

    // The rows follow two rules. The config permission is needed when the config is unreadable and
    // demo mode is off. The sheet shows when that permission is needed, or when no vault is usable
    // and at least one needs a grant; a single usable vault is enough to keep it closed in the
    // last row.
    void permissionSheet_data()
    {
        QTest::addColumn<bool>("configReadable");
        QTest::addColumn<bool>("demoMode");
        QTest::addColumn<bool>("hasVaults");
        QTest::addColumn<bool>("someNeedGrant");
        QTest::addColumn<bool>("needsConfig");
        QTest::addColumn<bool>("sheet");

        QTest::newRow("all readable, no vault")
            << true << false << false << false << false << false;
        QTest::newRow("config unreadable") << false << false << true << false << true << true;
        QTest::newRow("config unreadable, demo mode")
            << false << true << false << false << false << false;
        QTest::newRow("no usable vault, one needs a grant")
            << true << false << false << true << false << true;
        QTest::newRow("a usable vault, another needs a grant")
            << true << false << true << true << false << false;
    }

    void permissionSheet()
    {
        QFETCH(bool, configReadable);
        QFETCH(bool, demoMode);
        QFETCH(bool, hasVaults);
        QFETCH(bool, someNeedGrant);
        QFETCH(bool, needsConfig);
        QFETCH(bool, sheet);
        TempVault folder;
        AppHarness harness;
        if (configReadable)
            harness.provideObsidianConfig();
        harness.defaults.setBoolean(u"demoModeEnabled"_s, demoMode);
        if (hasVaults)
            harness.vaultManager.vaults = { harness.vaultFor(folder) };
        if (someNeedGrant)
            harness.vaultManager.needingPermission
                = { { u"locked"_s, u"Locked"_s, QUrl::fromLocalFile(u"/nowhere/Locked"_s) } };
        AppState &state = harness.make();

        state.session().start();

        QCOMPARE(state.session().needsObsidianConfigPermission(), needsConfig);
        QCOMPARE(state.session().showPermissionSheet(), sheet);
        // Checked apart from the sheet: in the last row the locked vault is still reported
        // although the sheet stays closed.
        QCOMPARE(state.session().vaultsNeedingPermission().size(), someNeedGrant ? 1 : 0);
        state.waitUntilIdleForTesting();
    }

    // With a readable config and no vault awaiting a grant, start() has no reason to open the
    // sheet, so the flag still being set can only come from the call before it.
    void startNeverClosesTheSheet()
    {
        AppHarness harness;
        harness.provideObsidianConfig();
        AppState &state = harness.make();
        state.session().setShowPermissionSheet(true);
        state.session().start();
        QVERIFY(state.session().showPermissionSheet());
    }

    void demoModeOffersTheDemoVault()
    {
        AppHarness harness;
        harness.defaults.setBoolean(u"demoModeEnabled"_s, true);
        TempVault unused;
        // A vault is on offer from the manager, yet demo mode must neither list it nor ask for it;
        // the zero call count below proves the second part.
        harness.vaultManager.vaults = { harness.vaultFor(unused) };
        AppState &state = harness.make();
        state.session().start();
        state.waitUntilIdleForTesting();

        QCOMPARE(state.session().vaults().size(), 1);
        QCOMPARE(state.session().selectedVault()->id, u"demo-vault"_s);
        QCOMPARE(harness.vaultManager.getVaultsCalls, 0);
        QVERIFY(!state.navigation().tasksByFile().isEmpty());
    }

    // A placeholder's name takes at most the first eight characters of the id, so
    // "0123456789abcdef" gives "01234567". A shorter id is used whole, and the dots are added
    // either way.
    void brokenGrantPlaceholders_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");

        QTest::newRow("long id") << u"0123456789abcdef"_s << u"Vault (01234567...)"_s;
        QTest::newRow("short id") << u"abc"_s << u"Vault (abc...)"_s;
    }

    void brokenGrantPlaceholders()
    {
        QFETCH(QString, id);
        QFETCH(QString, name);
        AppHarness harness;
        harness.provideObsidianConfig();
        harness.vaultManager.needingPermission
            = { { u"listed"_s, u"Listed"_s, QUrl::fromLocalFile(u"/x/Listed"_s) } };
        harness.access.markBroken(id);
        // This broken id is also reported by the manager. It must appear once, under the manager's
        // name and path, and not again as a placeholder.
        harness.access.markBroken(u"listed"_s);
        AppState &state = harness.make();

        state.session().refreshVaultPermissions();

        // The manager's entries come first, then the placeholders, which point at the home folder.
        const QList<VaultPermissionEntry> expected {
            { u"listed"_s, u"Listed"_s, QUrl::fromLocalFile(u"/x/Listed"_s) },
            { id, name, QUrl::fromLocalFile(QDir::homePath()) },
        };
        QCOMPARE(state.session().vaultsNeedingPermission(), expected);
    }

    void grantReloadsAndClosesTheSheet()
    {
        TempVault folder;
        AppHarness harness;
        harness.provideObsidianConfig();
        const VaultPermissionEntry entry { u"locked"_s, u"Locked"_s,
            QUrl::fromLocalFile(folder.root()) };
        harness.vaultManager.needingPermission = { entry };
        AppState &state = harness.make();
        state.session().start();
        QVERIFY(state.session().showPermissionSheet());

        // Refused: nothing changes.
        state.session().completeVaultAccessGrant(entry);
        QVERIFY(state.session().showPermissionSheet());
        // The one call is from start(); a refused grant must not trigger a reload.
        QCOMPARE(harness.vaultManager.getVaultsCalls, 1);

        harness.vaultManager.grantAnswers = { true };
        // The test moves the vault from the locked list to the usable one by hand, before the
        // grant, because the reload that follows reads both.
        harness.vaultManager.needingPermission.clear();
        harness.vaultManager.vaults = { harness.vaultFor(folder) };
        state.session().completeVaultAccessGrant(entry);

        QCOMPARE(harness.vaultManager.grantRequests, QList<VaultPermissionEntry>({ entry, entry }));
        QVERIFY(!state.session().showPermissionSheet());
        QCOMPARE(
            state.session().selectedVault(), std::optional(harness.vaultManager.vaults.first()));
        state.waitUntilIdleForTesting();
    }

    // Only the exact lower-case text "obsidian" selects that theme; other spellings, other types
    // and a missing key fall back to Coral.
    void theme_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<AppTheme>("expected");

        QTest::newRow("absent") << QVariant() << AppTheme::Coral;
        QTest::newRow("obsidian") << QVariant(u"obsidian"_s) << AppTheme::Obsidian;
        QTest::newRow("coral") << QVariant(u"coral"_s) << AppTheme::Coral;
        QTest::newRow("other case") << QVariant(u"Obsidian"_s) << AppTheme::Coral;
        QTest::newRow("not a text") << QVariant(true) << AppTheme::Coral;
    }

    void theme()
    {
        QFETCH(QVariant, stored);
        QFETCH(AppTheme, expected);
        AppHarness harness;
        if (stored.isValid())
            harness.defaults.setValue(u"qrl.theme"_s, stored);

        AppState &state = harness.make();

        QCOMPARE(state.appearance().theme(), expected);
        // Reading never writes the key back.
        QCOMPARE(harness.defaults.value(u"qrl.theme"_s), stored);
    }

    // Setting Coral on a fresh state changes nothing visible, so no signal is sent, but the key is
    // still written. The spy counts across both assignments, so the final 1 belongs to Obsidian
    // alone.
    void assigningTheThemeAlwaysStoresIt()
    {
        AppHarness harness;
        AppState &state = harness.make();
        QSignalSpy changed(&state.appearance(), &Appearance::themeChanged);

        state.appearance().setTheme(AppTheme::Coral);
        QCOMPARE(harness.defaults.string(u"qrl.theme"_s), u"coral"_s);
        QCOMPARE(changed.count(), 0);

        state.appearance().setTheme(AppTheme::Obsidian);
        QCOMPARE(harness.defaults.string(u"qrl.theme"_s), u"obsidian"_s);
        QCOMPARE(changed.count(), 1);
    }

    void themeRawValues()
    {
        QCOMPARE(appThemeRawValue(AppTheme::Coral), u"coral"_s);
        QCOMPARE(appThemeRawValue(AppTheme::Obsidian), u"obsidian"_s);
        QCOMPARE(appThemeFromRawValue(u"obsidian"), AppTheme::Obsidian);
        QCOMPARE(appThemeFromRawValue(u"coral"), AppTheme::Coral);
        // Unknown text gives no theme at all here; falling back to Coral is left to the code that
        // reads the setting.
        QCOMPARE(appThemeFromRawValue(u"Coral"), std::nullopt);
        QCOMPARE(appThemeFromRawValue(u""), std::nullopt);
        // The hash is that of the raw text, not of the enumerator's number, so changing a raw
        // value changes the hash too.
        QCOMPARE(qHash(AppTheme::Obsidian), qHash(u"obsidian"_s));
    }
};

} // namespace Quorrel

// Q_OBJECT sits in a .cpp file, so the generated .moc has to be included after the class is
// complete.
QRL_TEST_MAIN(Quorrel::AppStateStartupTest)
#include "appstatestartuptest.moc"
