// The permission sheet over a real AppState with scripted discovery and folder pickers: which
// steps and footer it derives, what its grant buttons do, and how it closes.

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTest>

#include "app/appearance.h"
#include "app/vaultsession.h"
#include "setup/permissionrequestview.h"
#include "setup/permissionsteprow.h"
#include "testlib/appharness.h"
#include "testlib/scriptedaccessprompts.h"
#include "testlib/shownwidgets.h"
#include "testlib/testmain.h"
#include "views/style/themecolors.h"

namespace Quorrel {

using namespace Qt::StringLiterals;
using Layout = PermissionRequestView::Layout;
using StepTwo = PermissionRequestView::StepTwo;

namespace {

// The sheet is derived from the session, so a test first fills harness.vaultManager, then calls
// start(), opens the sheet flag if the start does not, and only then calls view(). Later changes
// reach the sheet through its buttons or the session. m_view comes last and so is destroyed before
// the state it was built on.
struct Fixture {
    Fixture() { harness.access.setPrompts(&prompts); }
    // `prompts` is destroyed before `harness`, so the pointer is withdrawn while both still exist.
    ~Fixture() { harness.access.setPrompts(nullptr); }

    Vault vault(const QString &name) { return harness.vaultFor(folder, name); }
    // Derives name and path from the id: "a" gives "Vault a" at /home/u/a. The folder is not
    // created, and tests compare whole entries to see which vault was asked for.
    static VaultPermissionEntry entry(const QString &id)
    {
        return { id, u"Vault "_s + id, QUrl::fromLocalFile(u"/home/u/"_s + id) };
    }
    // Starts the state: without obsidian.json when `configReadable` is off.
    AppState &start(bool configReadable)
    {
        if (configReadable)
            harness.provideObsidianConfig();
        harness.make();
        harness.state->session().start();
        return *harness.state;
    }
    // Each call replaces the view, which ends the life of rows and buttons found in the earlier
    // one.
    PermissionRequestView &view()
    {
        m_view = std::make_unique<PermissionRequestView>(
            harness.state->session(), harness.state->appearance());
        return *m_view;
    }
    QList<PermissionStepRow *> rows() const
    {
        return m_view->findChildren<PermissionStepRow *>(u"permissionStepRow"_s);
    }
    // Vault rows only; deleted rows waiting for the event loop are hidden.
    QList<PermissionStepRow *> visibleRows() const
    {
        return Test::shownChildren<PermissionStepRow>(*m_view, u"permissionStepRow"_s);
    }
    template <typename Widget> Widget *shown(const QString &name) const
    {
        return Test::shownChild<Widget>(*m_view, name);
    }

    Test::TempVault folder { { u"a.md"_s, u"- [ ] one\n"_s } };
    Test::AppHarness harness;
    Test::ScriptedAccessPrompts prompts;
    std::unique_ptr<PermissionRequestView> m_view;
};

} // namespace

// The layout rule is first tested as a plain function; the other tests then click through real
// sheets, each on its own Fixture.
class PermissionRequestViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A missing configuration always leaves step two empty. Otherwise vaults needing a grant give
    // rows, and failing those, loaded vaults give the summary. Continue needs both a readable
    // configuration and at least one loaded vault.
    void layoutFor_data()
    {
        QTest::addColumn<bool>("needsConfig");
        QTest::addColumn<int>("vaults");
        QTest::addColumn<int>("needing");
        QTest::addColumn<int>("stepTwo");
        QTest::addColumn<bool>("showsContinue");

        QTest::newRow("config missing") << true << 0 << 0 << int(StepTwo::Nothing) << false;
        // The missing configuration outweighs the rest: two loaded vaults and three waiting ones
        // still give neither rows nor Continue.
        QTest::newRow("config missing, vaults needing grants")
            << true << 2 << 3 << int(StepTwo::Nothing) << false;
        QTest::newRow("all accessible") << false << 2 << 0 << int(StepTwo::Summary) << true;
        QTest::newRow("some loaded, some missing")
            << false << 1 << 2 << int(StepTwo::VaultRows) << true;
        // Rows alone do not bring Continue; with no vault loaded there would be nothing to
        // continue to.
        QTest::newRow("none loaded, some missing")
            << false << 0 << 2 << int(StepTwo::VaultRows) << false;
        QTest::newRow("nothing at all") << false << 0 << 0 << int(StepTwo::Nothing) << false;
    }
    void layoutFor()
    {
        QFETCH(bool, needsConfig);
        QFETCH(int, vaults);
        QFETCH(int, needing);
        QFETCH(int, stepTwo);
        QFETCH(bool, showsContinue);
        // The enum travels through the table as an int and is turned back here. The outer
        // parentheses keep the comma inside the braces from splitting the macro's arguments.
        QCOMPARE(PermissionRequestView::layoutFor(needsConfig, vaults, needing),
            (Layout { StepTwo(stepTwo), showsContinue }));
    }

    void configMissingOffersStepOneAndSkip()
    {
        Fixture f;
        f.harness.vaultManager.needingPermission = { Fixture::entry(u"a"_s) };
        AppState &state = f.start(false);
        QVERIFY(state.session().needsObsidianConfigPermission());
        // Starting without the configuration opens the sheet by itself; tests that start with it
        // set the flag by hand.
        QVERIFY(state.session().showPermissionSheet());
        f.view();

        // Only step one is listed: the vault waiting for a grant stays out of sight until the
        // configuration is readable.
        QCOMPARE(f.visibleRows().size(), 1);
        PermissionStepRow *row = f.visibleRows().first();
        QCOMPARE(row->step(), 1);
        QVERIFY(!row->isCompleted());
        QCOMPARE(row->findChild<QLabel *>(u"stepDescription"_s)->text(),
            u"Select the 'obsidian' folder in your configuration folder"_s);
        // The tooltip names the folder that holds the configuration file, since a folder is what
        // the picker asks for.
        QCOMPARE(row->findChild<QLabel *>(u"stepPath"_s)->toolTip(),
            QFileInfo(f.harness.configPath()).absolutePath());
        QVERIFY(f.shown<QPushButton>(u"skipButton"_s));
        QVERIFY(f.shown<QLabel>(u"skipCaption"_s));
        QVERIFY(!f.shown<QPushButton>(u"continueButton"_s));

        // A cancelled picker changes nothing.
        row->findChild<QPushButton *>(u"grantAccessButton"_s)->click();
        QCOMPARE(f.prompts.panels.size(), 1);
        QVERIFY(state.session().needsObsidianConfigPermission());
        QCOMPARE(f.visibleRows().size(), 1);
    }

    void grantingTheConfigurationCompletesStepOneAndKeepsTheSheet()
    {
        Fixture f;
        f.harness.vaultManager.vaults = { f.vault(u"Work"_s) };
        AppState &state = f.start(false);
        f.view();
        // The picked folder holds obsidian.json.
        QTemporaryDir config;
        QFile json(config.filePath(u"obsidian.json"_s));
        QVERIFY(json.open(QIODevice::WriteOnly));
        // The file lists no vaults; the count of 1 checked below comes from the scripted manager.
        json.write("{\"vaults\":{}}");
        json.close();
        f.prompts.answers = { config.path() };

        f.visibleRows().first()->findChild<QPushButton *>(u"grantAccessButton"_s)->click();
        QVERIFY(!state.session().needsObsidianConfigPermission());
        // Granting the configuration does not close the sheet even though no vault is waiting. It
        // stays, with Continue in place of Skip, so the result can be seen.
        QVERIFY(state.session().showPermissionSheet());
        QCOMPARE(f.visibleRows().size(), 1);
        QVERIFY(f.visibleRows().first()->isCompleted());
        QVERIFY(f.shown<QWidget>(u"vaultSummary"_s));
        QCOMPARE(f.shown<QLabel>(u"vaultSummaryCount"_s)->text(), u"1 vault(s) accessible"_s);
        QVERIFY(f.shown<QPushButton>(u"continueButton"_s));
        QVERIFY(!f.shown<QPushButton>(u"skipButton"_s));
    }

    void vaultRowsGrantOneByOneAndTheLastClosesTheSheet()
    {
        Fixture f;
        f.harness.vaultManager.vaults = { f.vault(u"Work"_s) };
        f.harness.vaultManager.needingPermission
            = { Fixture::entry(u"a"_s), Fixture::entry(u"b"_s) };
        AppState &state = f.start(true);
        state.session().setShowPermissionSheet(true);
        f.view();

        QList<PermissionStepRow *> rows = f.visibleRows();
        // Three rows: the completed step one, then vaults a and b in the manager's order. Index 1
        // is therefore the first vault still waiting.
        QCOMPARE(rows.size(), 3);
        QVERIFY(rows.at(0)->isCompleted());
        // Both vault rows carry step number 2. They are parts of one step and are not counted on
        // to 3.
        for (PermissionStepRow *row : { rows.at(1), rows.at(2) }) {
            QCOMPARE(row->step(), 2);
            QCOMPARE(row->findChild<QLabel *>(u"stepBadge"_s)->accessibleName(), u"2"_s);
        }
        QCOMPARE(rows.at(1)->findChild<QLabel *>(u"stepTitle"_s)->text(), u"Vault: Vault a"_s);
        QCOMPARE(rows.at(2)->findChild<QLabel *>(u"stepPath"_s)->toolTip(), u"/home/u/b"_s);
        QVERIFY(!f.shown<QWidget>(u"vaultSummary"_s));
        QVERIFY(f.shown<QPushButton>(u"continueButton"_s));

        // A refused grant leaves the row.
        rows.at(1)->findChild<QPushButton *>(u"grantAccessButton"_s)->click();
        QCOMPARE(f.harness.vaultManager.grantRequests, { Fixture::entry(u"a"_s) });
        QCOMPARE(f.visibleRows().size(), 3);

        // A granted vault leaves the list rather than turning into a completed row.
        f.harness.vaultManager.grantAnswers = { true };
        // The scripted manager does not drop a granted vault itself, so the shorter list is set
        // before the click. The session reads it as part of the grant.
        f.harness.vaultManager.needingPermission = { Fixture::entry(u"b"_s) };
        // Rows are looked up again before each click, because a grant can replace them. This click
        // still hits a; once a is gone, index 1 is b.
        f.visibleRows().at(1)->findChild<QPushButton *>(u"grantAccessButton"_s)->click();
        QCOMPARE(f.visibleRows().size(), 2);
        QCOMPARE(f.visibleRows().at(1)->property("vaultId").toString(), u"b"_s);
        QVERIFY(state.session().showPermissionSheet());

        f.harness.vaultManager.grantAnswers = { true };
        // An empty list after a successful grant is what closes the sheet, with no press of
        // Continue.
        f.harness.vaultManager.needingPermission = {};
        f.visibleRows().at(1)->findChild<QPushButton *>(u"grantAccessButton"_s)->click();
        QVERIFY(!state.session().showPermissionSheet());
    }

    void continueAndSkipCloseLeavingTheRestAlone_data()
    {
        QTest::addColumn<bool>("withVault");
        QTest::addColumn<QString>("button");
        QTest::newRow("continue") << true << u"continueButton"_s;
        QTest::newRow("skip") << false << u"skipButton"_s;
    }
    void continueAndSkipCloseLeavingTheRestAlone()
    {
        QFETCH(bool, withVault);
        QFETCH(QString, button);
        Fixture f;
        // The loaded vault decides the footer: with it the sheet offers Continue, without it Skip.
        // The configuration and the one waiting vault are the same in both cases.
        if (withVault)
            f.harness.vaultManager.vaults = { f.vault(u"Work"_s) };
        f.harness.vaultManager.needingPermission = { Fixture::entry(u"a"_s) };
        AppState &state = f.start(true);
        state.session().setShowPermissionSheet(true);
        f.view();
        f.shown<QPushButton>(button)->click();
        QVERIFY(!state.session().showPermissionSheet());
        // Closing clears only the sheet flag. The waiting vault stays on the list, so its grant
        // can still be asked for later.
        QVERIFY(!state.session().needsObsidianConfigPermission());
        QCOMPARE(state.session().vaultsNeedingPermission(), { Fixture::entry(u"a"_s) });
    }

    void headerFollowsTheTheme()
    {
        Fixture f;
        AppState &state = f.start(true);
        f.view();
        // Looks for at least one pixel of exactly this colour. The label is fetched on each call,
        // so the check sees the current pixmap and not one from before the theme change.
        const auto holds = [&f](const QColor &colour) {
            const QImage image = f.shown<QLabel>(u"permissionHeaderIcon"_s)->pixmap().toImage();
            for (int y = 0; y < image.height(); ++y) {
                for (int x = 0; x < image.width(); ++x) {
                    const QColor pixel = image.pixelColor(x, y);
                    // rgb() leaves transparency out, so alpha is tested separately;
                    // half-transparent edge pixels do not count.
                    if (pixel.alpha() == 255 && pixel.rgb() == colour.rgb())
                        return true;
                }
            }
            return false;
        };
        QVERIFY(holds(ThemeColors::accent(AppTheme::Coral)));
        // The view is not rebuilt, so it has to redraw its icon by itself. The last check makes
        // sure that the old accent is gone and not merely joined by the new one.
        state.appearance().setTheme(AppTheme::Obsidian);
        QVERIFY(holds(ThemeColors::accent(AppTheme::Obsidian)));
        QVERIFY(!holds(ThemeColors::accent(AppTheme::Coral)));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::PermissionRequestViewTest)
#include "permissionrequestviewtest.moc"
