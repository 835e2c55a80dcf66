/*
 * Tests how stored grants are replaced and renewed, what the configuration and vault prompts show
 * and return, and how three access errors are worded. A setup object holds the manager together
 * with its scripted prompts, folders, stored settings and log, and init() builds a new one for
 * each test function and data row. A test first puts folders, grants and prompt answers in place,
 * then calls the manager, then reads back the stored bytes, panels, warnings and log lines.
 * Answers have to be queued before the request, because the panel is answered while the request
 * runs.
 */
#include <QLoggingCategory>

#include "folderaccesssetup.h"
#include "testlib/testmain.h"

Q_DECLARE_METATYPE(Quorrel::FolderAccessError)

using namespace Qt::StringLiterals;

namespace Quorrel {

using Setup = Test::FolderAccessSetup;

// Storing the grants: replacing and renewing stored ones, and asking the user for new ones.
class FolderAccessGrantsTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Setup> m_setup;

    QStringList lines() const { return m_setup->lines(); }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(u"com.pellwick.quorrel.*.debug=true"_s);
    }

    void init() { m_setup = std::make_unique<Setup>(); }

    void cleanup() { m_setup.reset(); }

    // ---- stored grants ----

    void replacingFindsTheConfigurationGrantFirst()
    {
        // The path given with a new grant decides which stored one it replaces. Here it is the
        // path of the configuration, so that entry takes the new bytes and the vault table keeps
        // its own.
        Setup &s = *m_setup;
        const QString config = s.configBehindGrant();
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        const QByteArray vaultGrant = s.manager.storedVaultBookmarks()->value(u"v"_s);
        const QByteArray fresh = *s.grants.create(config);
        s.manager.replaceStoredBookmark(fresh, QUrl::fromLocalFile(config));
        QCOMPARE(s.defaults.bytes(u"ObsidianConfigBookmark"_s), fresh);
        QCOMPARE(s.manager.storedVaultBookmarks()->value(u"v"_s), vaultGrant);

        // The new grant is for the vault folder itself, but the path given with it lies below that
        // folder. No stored grant leads to that exact path, so nothing is replaced: being inside a
        // granted folder is no match.
        const QByteArray freshVault = *s.grants.create(folder);
        s.manager.replaceStoredBookmark(freshVault, QUrl::fromLocalFile(folder + u"/other"_s));
        QCOMPARE(s.manager.storedVaultBookmarks()->value(u"v"_s), vaultGrant);
    }

    void renewingReplacesOnlyOneOfTwoGrantsOfTheSameFolder()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"a"_s, u"Shared"_s);
        // The same path under a second id, so a lookup by path cannot tell the two entries apart.
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"b"_s);
        s.replaceFolder(folder);
        s.manager.withAllVaultAccess([](const QHash<QString, QUrl> &) {});
        const QMap<QString, QByteArray> table = *s.manager.storedVaultBookmarks();
        // Both were stale when the pass began; whichever was renewed first now matches both
        // renewals, the other is left as it was.
        const int staleLeft = int(s.grants.resolve(table.value(u"a"_s))->isStale)
            + int(s.grants.resolve(table.value(u"b"_s))->isStale);
        // 0 would mean that each id got its own renewal, 2 that neither renewal was stored.
        QCOMPARE(staleLeft, 1);
        s.expectBalanced();
    }

    // ---- prompts ----

    void configPromptStoresTheGrantOfObsidianJson()
    {
        Setup &s = *m_setup;
        // Obsidian's folder at a place the program does not look at by itself.
        const QString folder = s.home.makeFolder(u"portable/obsidian"_s, false);
        const QString config = folder + u"/obsidian.json"_s;
        // The file is written at the usual place to get its content and then removed from there.
        // If it stayed, it would be read directly, no grant would be needed and the start count
        // below would be 0.
        QVERIFY(QFile::copy(s.home.writeConfig({}), config));
        QVERIFY(QFile::remove(s.home.xdgConfigPath()));
        s.prompts.answers = { folder };

        const std::optional<QUrl> url = s.manager.requestConfigAccess();
        QCOMPARE(url, QUrl::fromLocalFile(config));
        AccessPrompts::FolderPanel expected;
        expected.title = u"Grant Access to Obsidian Configuration"_s;
        expected.message
            = u"You're viewing the Obsidian folder. Just click 'Grant Access' to continue."_s;
        expected.prompt = u"Grant Access"_s;
        expected.showsHiddenFiles = true;
        expected.startDirectory = s.home.root() + u"/.config/obsidian"_s;
        QCOMPARE(s.prompts.panels, QList<AccessPrompts::FolderPanel> { expected });
        QVERIFY(s.prompts.warnings.isEmpty());
        QCOMPARE(lines(), QStringList { u"Saved bookmark for Obsidian config"_s });
        const std::optional<QByteArray> stored = s.defaults.bytes(u"ObsidianConfigBookmark"_s);
        QVERIFY(stored);
        QCOMPARE(s.grants.resolve(*stored)->path, config);
        // The stored grant now opens the configuration.
        QCOMPARE(s.manager.withConfigAccess([](const QUrl &u) { return u; }),
            QUrl::fromLocalFile(config));
        // The one start belongs to withConfigAccess() just above, so the request itself opened
        // nothing, and the work did not get the file by the direct route, which needs no start.
        QCOMPARE(s.grants.startCount(), 1);
        s.expectBalanced();
    }

    void configPromptStartsInTheFlatpakFolderWhenOnlyThatExists()
    {
        // The folder is worked out anew on each call: with no configuration written yet it is the
        // usual one, and once the Flatpak file exists the same manager names that folder instead.
        Setup &s = *m_setup;
        QCOMPARE(s.manager.configFolderForPrompt(), s.home.root() + u"/.config/obsidian"_s);
        s.home.writeConfig({}, Test::ObsidianHome::Location::Flatpak);
        QCOMPARE(s.manager.configFolderForPrompt(),
            s.home.root() + u"/.var/app/md.obsidian.Obsidian/config/obsidian"_s);
    }

    void configPromptRefusals_data()
    {
        // An empty optional stands for a cancelled panel. The text is a bare folder name, because
        // init() has not yet built the setup when the rows are made.
        QTest::addColumn<std::optional<QString>>("answer");
        QTest::addColumn<int>("warnings");
        QTest::newRow("cancelled") << std::optional<QString>() << 0;
        QTest::newRow("folder without obsidian.json") << std::optional(u"Elsewhere"_s) << 1;
    }
    void configPromptRefusals()
    {
        QFETCH(std::optional<QString>, answer);
        QFETCH(int, warnings);
        Setup &s = *m_setup;
        if (answer)
            answer = s.home.makeFolder(*answer, false);
        s.prompts.answers = { answer };
        QCOMPARE(s.manager.requestConfigAccess(), std::nullopt);
        QCOMPARE(s.prompts.warnings.size(), warnings);
        if (warnings) {
            QCOMPARE(s.prompts.warnings.first(),
                (Test::ScriptedAccessPrompts::Warning { u"Invalid Folder"_s,
                    u"The selected folder doesn't contain obsidian.json. Please select the "
                    u"'obsidian' folder in your configuration folder."_s }));
        }
        // A refused folder must leave no grant behind, since a stored one counts as access by
        // itself.
        QVERIFY(!s.defaults.contains(u"ObsidianConfigBookmark"_s));
        QCOMPARE(lines(), QStringList());
        // Asking again is the caller's decision: one panel only.
        QCOMPARE(s.prompts.panels.size(), 1);
    }

    void configPromptAcceptsAnythingNamedObsidianJson()
    {
        // The check goes by the name alone. A directory called obsidian.json passes it, and its
        // path is returned like that of a file.
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"odd"_s, false);
        QVERIFY(QDir().mkpath(folder + u"/obsidian.json"_s));
        s.prompts.answers = { folder };
        QCOMPARE(
            s.manager.requestConfigAccess(), QUrl::fromLocalFile(folder + u"/obsidian.json"_s));
    }

    void vaultPromptPanels_data()
    {
        QTest::addColumn<std::optional<QString>>("name");
        QTest::addColumn<bool>("suggested");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("message");

        QTest::newRow("named") << std::optional(u"Journal"_s) << true
                               << u"Grant Access to: Journal"_s
                               << u"Click 'Grant Access' to allow access to this vault folder."_s;
        // An optional that holds a string without text still selects the wording for a named
        // vault, so the title ends after the colon.
        QTest::newRow("empty name counts as a name")
            << std::optional(QString()) << false << u"Grant Access to: "_s
            << u"Click 'Grant Access' to allow access to this vault folder."_s;
        QTest::newRow("no name") << std::optional<QString>() << false << u"Select Vault Folder"_s
                                 << u"Select your Obsidian vault folder to grant access."_s;
    }
    void vaultPromptPanels()
    {
        QFETCH(std::optional<QString>, name);
        QFETCH(bool, suggested);
        QFETCH(QString, title);
        QFETCH(QString, message);
        Setup &s = *m_setup;
        const QString suggestion = s.home.makeFolder(u"Journal"_s);
        const QString other = s.home.makeFolder(u"Other"_s, false);
        // The user picks a folder other than the suggested one, and one without .obsidian. With
        // the last argument of the request false, both are accepted.
        s.prompts.answers = { other };
        const std::optional<QUrl> url = s.manager.requestVaultAccess(
            name, suggested ? std::optional(QUrl::fromLocalFile(suggestion)) : std::nullopt, false);
        // Any folder is returned without the check, not only the suggested one.
        QCOMPARE(url, QUrl::fromLocalFile(other));
        AccessPrompts::FolderPanel expected;
        expected.title = title;
        expected.message = message;
        expected.prompt = u"Grant Access"_s;
        expected.startDirectory = suggested ? suggestion : QString();
        QCOMPARE(s.prompts.panels, QList<AccessPrompts::FolderPanel> { expected });
        // The request only hands back the folder. Storing a grant for it takes a separate call to
        // saveVaultBookmark().
        QVERIFY(!s.defaults.contains(u"VaultBookmarks"_s));
    }

    void vaultPromptChecksTheObsidianFolder_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("vault") << u"folder"_s << true;
        QTest::newRow(".obsidian is a file") << u"file"_s << false;
        QTest::newRow("no .obsidian") << u"none"_s << false;
    }
    void vaultPromptChecksTheObsidianFolder()
    {
        QFETCH(QString, setup);
        QFETCH(bool, accepted);
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"My Notes"_s, setup == u"folder");
        // A plain file takes the place of the .obsidian directory, so the name exists but the
        // vault check must still refuse it, unlike the configuration check, which goes by name.
        if (setup == u"file") {
            QFile file(folder + u"/.obsidian"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        s.prompts.answers = { folder };
        // The requested name, Notes, differs from the folder's, My Notes, to show that the warning
        // quotes the folder that was picked.
        const std::optional<QUrl> url
            = s.manager.requestVaultAccess(u"Notes"_s, std::nullopt, true);
        QCOMPARE(url.has_value(), accepted);
        if (accepted) {
            QVERIFY(s.prompts.warnings.isEmpty());
            return;
        }
        const Test::ScriptedAccessPrompts::Warning expected { u"Not an Obsidian Vault"_s,
            u"The selected folder \"My Notes\" doesn't contain a .obsidian configuration folder. "
            u"Please choose the vault folder itself — not a parent folder. Open the vault in "
            u"Obsidian first if it hasn't been opened yet."_s };
        QCOMPARE(s.prompts.warnings, QList<Test::ScriptedAccessPrompts::Warning> { expected });
    }

    void cancellingTheVaultPromptReturnsNothing()
    {
        Setup &s = *m_setup;
        // No answer is queued, which the scripted prompts treat as a cancelled panel. The vault
        // check is on, yet there is no folder to check and so no warning.
        QCOMPARE(s.manager.requestVaultAccess(std::nullopt, std::nullopt, true), std::nullopt);
        QVERIFY(s.prompts.warnings.isEmpty());
        QCOMPARE(lines(), QStringList());
    }

    void errorTexts_data()
    {
        QTest::addColumn<FolderAccessError>("error");
        QTest::addColumn<QString>("description");
        using E = FolderAccessError;
        QTest::newRow("stale") << E(E::bookmarkStale)
                               << u"Permission expired, please re-grant access"_s;
        QTest::newRow("config missing")
            << E(E::configFileNotFound) << u"Obsidian configuration file not found"_s;
        QTest::newRow("config unreadable")
            << E(E::configFileUnreadable) << u"Cannot read Obsidian configuration file"_s;
    }
    void errorTexts()
    {
        QFETCH(FolderAccessError, error);
        QFETCH(QString, description);
        QCOMPARE(error.description(), description);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FolderAccessGrantsTest)
#include "folderaccessgrantstest.moc"
