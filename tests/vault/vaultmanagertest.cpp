/*
 * Runs VaultManager against a fixture home directory and checks what it returns, which grants it
 * leaves and what it writes to its trace file. Each test gets a new Setup from init(), puts
 * folders, an obsidian.json, stored entries or scripted answers in place, then calls the manager
 * and compares the result. The manager, the folder access manager and the tests work on the same
 * settings store, so a test can seed an entry and later read back what was saved. cleanup() closes
 * each run by checking that no folder access was left open. The tests cover discovery, folders
 * added by hand, id lookup, demo mode, daily notes settings and logging.
 */
#include <memory>

#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QSet>

#include <sys/stat.h>

#include "platform/files/settingsstore.h"
#include "testlib/fakeclock.h"
#include "testlib/obsidianhome.h"
#include "testlib/scriptedaccessprompts.h"
#include "testlib/testmain.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/vaultmanager.h"

// Lets the optional config travel through QVariant, which addColumn() and QFETCH need in the daily
// notes tests. The macro specializes a Qt template and so has to stand outside any namespace.
Q_DECLARE_METATYPE(std::optional<Quorrel::DailyNotesConfig>)

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

using Listed = Test::ObsidianHome::Listed;

// Members are constructed in the order written, and later ones take earlier ones as arguments:
// defaults needs home, sandbox needs defaults, grants and home, and manager needs sandbox,
// defaults, clock and home. Moving one up would pass on an object that is not constructed yet.
// Destruction runs in reverse, so the manager goes before what it was built from.
struct Setup {
    Test::ObsidianHome home;
    SettingsStore defaults { home.defaultsPath() };
    FolderGrants grants;
    // Folders to be treated as unreadable although they exist on disk. Paths are matched as exact
    // text, so a test must insert the same spelling that the check will be asked about.
    QSet<QString> unreadable;
    FolderAccessManager sandbox { defaults, grants, home.configCandidates() };
    Test::ScriptedAccessPrompts prompts;
    Test::FakeClock clock;
    VaultManager manager { sandbox, defaults, clock, home.root() + u"/demo/DemoVault"_s,
        home.tracePath() };

    Setup()
    {
        // The disk is still asked for paths outside the set, so a deleted folder turns unreadable
        // without being inserted. The lambda keeps a pointer to this Setup, which therefore must
        // stay at one address; the test class holds it through a unique_ptr.
        grants.setReadableCheck([this](const QString &path) {
            return !unreadable.contains(path) && FolderGrants::isReadableOnDisk(path);
        });
        sandbox.setPrompts(&prompts);
    }

    // The messages of the trace file, each checked for its "[time] " prefix.
    QStringList trace() const
    {
        // A file that does not exist reads as no messages, so tests can use an empty list to show
        // that nothing was traced.
        QFile file(home.tracePath());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        QStringList messages;
        // This fixed text matches only while the clock reads exactly that time.
        const QString prefix = u"[2024-05-03T10:00:00Z] "_s;
        for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
            // The newline that ends the last message leaves an empty piece after the split.
            if (line.isEmpty())
                continue;
            // A line without the prefix is kept and marked instead of dropped, so the comparison
            // in the test fails and shows the line.
            messages.append(
                line.startsWith(prefix) ? line.mid(prefix.size()) : u"BAD PREFIX: "_s + line);
        }
        return messages;
    }

    // Deleting is enough because trace() accepts a missing file. Tests call this between two
    // manager calls to see the messages of the second one alone.
    void clearTrace() const { QFile::remove(home.tracePath()); }

    // Writes the stored list directly and bypasses addVaultManually(), so these entries have no
    // grant unless the test saves one.
    void setManualEntries(const QVariantList &entries)
    {
        defaults.setValue(u"manualVaultEntries"_s, entries);
    }

    // Has exactly the three keys of a stored entry; addingAFolderByHand() compares a saved map
    // with this one, so an extra or missing key there fails.
    static QVariantMap entry(const QString &id, const QString &name, const QString &path)
    {
        return { { u"id"_s, id }, { u"name"_s, name }, { u"path"_s, path } };
    }
};

// Makes a Vault without running discovery, for tests that just need a folder to read from. The
// name is the last component of the path.
Vault listedVault(const QString &id, const QString &path, bool isDefault = false)
{
    return { id, Vault::lastPathComponent(path), QUrl::fromLocalFile(path), isDefault, false };
}

// Vault equality leaves the flags out; these tests check them too.
QStringList describe(const QList<Vault> &vaults)
{
    // One string per vault, with "-" for a flag that is off: a default, listed vault gives
    // "c0de|Journal|<path>|default|-". List order is kept, so comparing two results checks the
    // sorting too.
    QStringList out;
    for (const Vault &v : vaults)
        out.append(v.id + u'|' + v.name + u'|' + v.folderPath() + u'|'
            + (v.isDefault ? u"default"_s : u"-"_s) + u'|' + (v.isManual ? u"manual"_s : u"-"_s));
    return out;
}

} // namespace

// Qt Test finds the private slots by name: init() and cleanup() run around each test function and
// each of its data rows, and a slot ending in _data supplies the rows for the test of the same
// name. Renaming one of such a pair separates them.
class VaultManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Setup> m_setup;

private Q_SLOTS:
    void init() { m_setup = std::make_unique<Setup>(); }

    void cleanup()
    {
        // Discovery opens access only for the length of each call.
        const Setup &s = *m_setup;
        // A test that called beginLongLivedAccess() successfully still holds one access here,
        // which is why 1 is accepted in that case. Any other start without a matching stop shows
        // up as a wrong count.
        QCOMPARE(s.grants.outstandingCount(), s.sandbox.activeVaultAccess() ? 1 : 0);
        // Must come after the comparison, because s refers to the object destroyed here. A failed
        // QCOMPARE returns early, and the next init() then replaces the old Setup.
        m_setup.reset();
    }

    // ---- discovery ----

    void discoversTheFixtureHome()
    {
        Setup &s = *m_setup;
        // The folders cover the different outcomes: Zeta has no .obsidian folder, Archive has one
        // but is made unreadable below, and Journal and Work Notes are usable. Recipes also lacks
        // .obsidian, yet is accepted because it is a manual entry.
        const QString zeta = s.home.makeFolder(u"Vaults/Zeta"_s, false);
        const QString journal = s.home.makeFolder(u"Vaults/Journal"_s);
        const QString archive = s.home.makeFolder(u"Vaults/Archive"_s);
        const QString work = s.home.makeFolder(u"Documents/Work Notes"_s);
        const QString recipes = s.home.makeFolder(u"Recipes"_s, false);
        s.unreadable.insert(archive);
        const QString config = s.home.writeConfig({ { u"f00d"_s, zeta }, { u"c0de"_s, journal },
            { u"beef"_s, archive }, { u"0a1b"_s, work } });
        // An entry without a path, added by hand to the text.
        QFile file(config);
        QVERIFY(file.open(QIODevice::ReadWrite));
        QByteArray text = file.readAll();
        // In the searched text the first brace closes the last vault and the second closes the
        // "vaults" object. The new entry goes between them and becomes the fifth, which the "Found
        // 5" message confirms; if the text did not match, the count would stay at 4.
        text.replace("}},\"frame\"", "},\"dead\":{\"ts\":1}},\"frame\"");
        // readAll() left the position at the end. Truncating brings it back to zero, so the write
        // replaces the old text.
        file.resize(0);
        file.write(text);
        file.close();
        s.setManualEntries({ Setup::entry(u"manual-1"_s, u"Recipes"_s, recipes) });
        s.sandbox.saveVaultBookmark(QUrl::fromLocalFile(recipes), u"manual-1"_s);

        const QList<Vault> vaults = s.manager.getVaults();
        // Manual and listed vaults are sorted together by name. Journal is the default because
        // Zeta, the entry before it in the file, was not accepted.
        QCOMPARE(describe(vaults),
            (QStringList { u"c0de|Journal|"_s + journal + u"|default|-"_s,
                u"manual-1|Recipes|"_s + recipes + u"|-|manual"_s,
                u"0a1b|Work Notes|"_s + work + u"|-|-"_s }));
        // Messages follow the file's order f00d, c0de, beef, 0a1b, dead, not the sorted order of
        // the result. A QJsonObject sorts its keys and could not give this order, so it matters
        // how the configuration is read.
        QCOMPARE(s.trace(),
            (QStringList {
                u"Looking for obsidian.json at: "_s + config,
                u"Found 5 vault entries in config"_s,
                u"Skipping vault Zeta: isValid=false, isAccessible=true"_s,
                u"Added vault: Journal at "_s + journal,
                u"Skipping vault Archive: isValid=true, isAccessible=false"_s,
                u"Added vault: Work Notes at "_s + work,
                u"Skipping vault dead: no path"_s,
                u"Loaded manual vault: Recipes at "_s + recipes,
                u"Total valid vaults: 3 (1 manual)"_s,
            }));
        // Zeta is readable and the entry "dead" has no path, so neither is something a grant could
        // help with.
        QCOMPARE(s.manager.getVaultsNeedingPermission(),
            (QList<VaultPermissionEntry> {
                { u"beef"_s, u"Archive"_s, QUrl::fromLocalFile(archive) } }));

        // The readable listed vaults now hold grants, which the next pass uses.
        QVERIFY(s.sandbox.hasBookmark(u"c0de"_s));
        QVERIFY(s.sandbox.hasBookmark(u"0a1b"_s));
        QVERIFY(!s.sandbox.hasBookmark(u"f00d"_s));
        QVERIFY(!s.sandbox.hasBookmark(u"beef"_s));
        s.clearTrace();
        QCOMPARE(describe(s.manager.getVaults()), describe(vaults));
        const QStringList second = s.trace();
        // Index 0 is the "Looking" line, 1 the count and 2 the skipped Zeta, so 3 and 4 are the
        // two lines about Journal.
        QCOMPARE(second.mid(3, 2),
            (QStringList { u"Using bookmarked path for vault Journal"_s,
                u"Added vault: Journal at "_s + journal }));
        QVERIFY(s.sandbox.vaultsWithBrokenBookmarks().isEmpty());
    }

    void aFreshHomeSelectsItsVaultWithoutAnyBrokenGrant()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Notes"_s);
        s.home.writeConfig({ { u"83a1f0"_s, folder } });
        const QList<Vault> vaults = s.manager.getVaults();
        QCOMPARE(describe(vaults), QStringList { u"83a1f0|Notes|"_s + folder + u"|default|-"_s });
        // Works without any prompt because getVaults() has already saved a grant under this id.
        // The access stays open, so cleanup() expects a count of 1 here.
        QCOMPARE(s.sandbox.beginLongLivedAccess(vaults.first().id), vaults.first().path);
        QVERIFY(s.sandbox.vaultsWithBrokenBookmarks().isEmpty());
        QVERIFY(s.manager.getVaultsNeedingPermission().isEmpty());
        QCOMPARE(s.sandbox.withVaultAccess(u"83a1f0"_s, [](const QUrl &url) { return url; }),
            QUrl::fromLocalFile(folder));
    }

    void theFlatpakConfigurationIsFound()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Flat"_s);
        const QString config
            = s.home.writeConfig({ { u"k"_s, folder } }, Test::ObsidianHome::Location::Flatpak);
        QCOMPARE(describe(s.manager.getVaults()),
            QStringList { u"k|Flat|"_s + folder + u"|default|-"_s });
        // No configuration exists at the other candidate places, and they leave no line in the
        // trace: the first message already names the Flatpak path.
        QCOMPARE(s.trace().first(), u"Looking for obsidian.json at: "_s + config);
    }

    void aVaultRemovedBetweenTwoDiscoveriesIsMarkedBroken()
    {
        Setup &s = *m_setup;
        const QString kept = s.home.makeFolder(u"Kept"_s);
        const QString gone = s.home.makeFolder(u"Gone"_s);
        s.home.writeConfig({ { u"gone"_s, gone }, { u"kept"_s, kept } });
        // This first pass saves a grant for both vaults. Without it there would be no grant for
        // "gone" that could be found broken later.
        QCOMPARE(s.manager.getVaults().size(), 2);
        QVERIFY(QDir(gone).removeRecursively());
        s.clearTrace();

        const QList<Vault> vaults = s.manager.getVaults();
        // "gone" comes first in the file and was the default before; once it is rejected, the flag
        // passes to the next accepted vault.
        QCOMPARE(describe(vaults), QStringList { u"kept|Kept|"_s + kept + u"|default|-"_s });
        QCOMPARE(s.sandbox.vaultsWithBrokenBookmarks(), QSet<QString> { u"gone"_s });
        QVERIFY(s.trace().contains(u"Skipping vault Gone: isValid=false, isAccessible=false"_s));
        QCOMPARE(s.sandbox.beginLongLivedAccess(u"gone"_s), std::nullopt);
        // Its grant is still stored, but does not resolve; the permission list offers it.
        QCOMPARE(s.manager.getVaultsNeedingPermission(),
            (QList<VaultPermissionEntry> { { u"gone"_s, u"Gone"_s, QUrl::fromLocalFile(gone) } }));
    }

    void aVaultMovedInObsidianGetsAGrantForItsNewFolder()
    {
        Setup &s = *m_setup;
        const QString before = s.home.makeFolder(u"Old/Notes"_s);
        s.home.writeConfig({ { u"n"_s, before } });
        // Called for its side effect: it stores a grant for the old folder under the id "n".
        s.manager.getVaults();
        // Renaming the parent makes the stored grant point to a path that no longer exists, while
        // the vault keeps both its id and its name.
        QVERIFY(QDir().rename(s.home.root() + u"/Old"_s, s.home.root() + u"/New"_s));
        const QString after = s.home.root() + u"/New/Notes"_s;
        s.home.writeConfig({ { u"n"_s, after } });

        QCOMPARE(describe(s.manager.getVaults()),
            QStringList { u"n|Notes|"_s + after + u"|default|-"_s });
        // Unlike a removed vault, this one is readable at its listed path, so the stale grant is
        // replaced and the id is not reported as broken.
        QVERIFY(s.sandbox.vaultsWithBrokenBookmarks().isEmpty());
        QCOMPARE(s.sandbox.beginLongLivedAccess(u"n"_s), QUrl::fromLocalFile(after));
    }

    void aGrantForAnotherFolderGivesThePathButNotTheName()
    {
        Setup &s = *m_setup;
        const QString listed = s.home.makeFolder(u"Listed"_s);
        const QString picked = s.home.makeFolder(u"Picked"_s);
        // Makes the listed folder need permission, so that the user's choice of a different folder
        // becomes the grant for "v".
        s.unreadable.insert(listed);
        s.home.writeConfig({ { u"v"_s, listed } });
        const QList<VaultPermissionEntry> needing = s.manager.getVaultsNeedingPermission();
        QCOMPARE(needing.size(), 1);

        s.prompts.answers = { picked };
        QVERIFY(s.manager.grantAccess(needing.first()));
        QCOMPARE(s.prompts.panels.first().title, u"Grant Access to: Listed"_s);
        QCOMPARE(s.prompts.panels.first().startDirectory, listed);
        s.clearTrace();
        // The name still comes from the path in obsidian.json, while the folder is the one that
        // was picked.
        QCOMPARE(describe(s.manager.getVaults()),
            QStringList { u"v|Listed|"_s + picked + u"|default|-"_s });
        QVERIFY(s.trace().contains(u"Using bookmarked path for vault Listed"_s));
        QVERIFY(s.manager.getVaultsNeedingPermission().isEmpty());
    }

    void grantAccessRefusals_data()
    {
        QTest::addColumn<QString>("answer");
        // An empty answer leaves the prompts without a scripted reply, which acts like a cancelled
        // panel.
        QTest::newRow("cancelled") << QString();
        QTest::newRow("no .obsidian folder") << u"Plain"_s;
    }
    void grantAccessRefusals()
    {
        QFETCH(QString, answer);
        Setup &s = *m_setup;
        if (!answer.isEmpty())
            s.prompts.answers = { s.home.makeFolder(answer, false) };
        QVERIFY(!s.manager.grantAccess({ u"v"_s, u"V"_s, QUrl::fromLocalFile(u"/v"_s) }));
        QVERIFY(!s.sandbox.hasBookmark(u"v"_s));
        // Cancelling is the user's own choice and brings no warning; a folder without .obsidian
        // brings exactly one. Neither case saves a grant.
        QCOMPARE(s.prompts.warnings.size(), answer.isEmpty() ? 0 : 1);
        QVERIFY(s.trace().isEmpty());
    }

    void unusableConfigurations_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<QString>("error");
        QTest::newRow("not json") << QByteArray("{\"vaults\":")
                                  << u"ERROR: Could not parse obsidian.json as JSON"_s;
        // Valid JSON whose top level is not an object gets the same message as broken JSON.
        QTest::newRow("top-level array")
            << QByteArray("[]") << u"ERROR: Could not parse obsidian.json as JSON"_s;
        QTest::newRow("no vaults")
            << QByteArray("{}") << u"ERROR: No 'vaults' key found in obsidian.json"_s;
        // One member of the wrong type makes the whole list unusable, even though "a" has a proper
        // path. A member that is an object without a path is milder: discoversTheFixtureHome()
        // shows it being skipped alone.
        QTest::newRow("a member is text")
            << QByteArray("{\"vaults\":{\"a\":{\"path\":\"/a\"},\"b\":\"/b\"}}")
            << u"ERROR: No 'vaults' key found in obsidian.json"_s;
        QTest::newRow("unreadable") << QByteArray() << u"ERROR: Could not read obsidian.json"_s;
    }
    void unusableConfigurations()
    {
        QFETCH(QByteArray, json);
        QFETCH(QString, error);
        Setup &s = *m_setup;
        if (json.isEmpty())
            QDir().mkpath(s.home.xdgConfigPath()); // a folder where the file should be
        else
            s.home.writeConfigText(json);
        const QString manualFolder = s.home.makeFolder(u"Manual"_s, false);
        s.setManualEntries({ Setup::entry(u"manual-1"_s, u"Manual"_s, manualFolder) });

        // The manual vault survives each of these errors. It is not the default, although it is
        // the only vault in the list.
        QCOMPARE(describe(s.manager.getVaults()),
            QStringList { u"manual-1|Manual|"_s + manualFolder + u"|-|manual"_s });
        QCOMPARE(s.trace(),
            (QStringList { u"Looking for obsidian.json at: "_s + s.home.xdgConfigPath(), error,
                u"Loaded manual vault: Manual at "_s + manualFolder,
                u"Total valid vaults: 1 (1 manual)"_s }));
        s.clearTrace();
        QVERIFY(s.manager.getVaultsNeedingPermission().isEmpty());
        // The folder is a known manual vault, but ids are looked up in obsidian.json alone.
        QCOMPARE(s.manager.findVaultID(QUrl::fromLocalFile(manualFolder)), std::nullopt);
        // Those two stay silent about a configuration they cannot use.
        QVERIFY(s.trace().isEmpty());
    }

    void anEmptyVaultListLeavesTheManualVaults()
    {
        Setup &s = *m_setup;
        s.home.writeConfig({});
        QVERIFY(s.manager.getVaults().isEmpty());
        // An empty "vaults" object counts as a usable configuration with zero entries, unlike a
        // missing key, which is an error.
        QCOMPARE(s.trace().mid(1),
            (QStringList {
                u"Found 0 vault entries in config"_s, u"Total valid vaults: 0 (0 manual)"_s }));
    }

    void withoutConfigurationAccessOnlyManualVaultsRemain()
    {
        Setup &s = *m_setup;
        const QString manualFolder = s.home.makeFolder(u"Manual"_s);
        s.setManualEntries({ Setup::entry(u"manual-1"_s, u"Manual"_s, manualFolder) });
        QCOMPARE(s.manager.getVaults().size(), 1);
        QVERIFY(s.manager.getVaultsNeedingPermission().isEmpty());
        QCOMPARE(s.manager.findVaultID(QUrl::fromLocalFile(manualFolder)), std::nullopt);
        // With no configuration file there is no permission to use, and here each of the three
        // calls reports it in its own words. With a file that is found but unusable, the last two
        // say nothing.
        QCOMPARE(s.trace(),
            (QStringList {
                u"ERROR: No access to obsidian.json - No saved permission for this location"_s,
                u"Loaded manual vault: Manual at "_s + manualFolder,
                u"Total valid vaults: 1 (1 manual)"_s,
                u"ERROR getting vaults needing permission: No saved permission for this "
                u"location"_s,
                u"ERROR finding vault ID: No saved permission for this location"_s,
            }));
    }

    void vaultsSortByNameWithoutRegardToCase()
    {
        Setup &s = *m_setup;
        // The file's order is gamma, Beta, alpha. A case-sensitive sort would put Beta before
        // alpha, so these names tell the two kinds of sorting apart.
        s.home.writeConfig({ { u"1"_s, s.home.makeFolder(u"gamma"_s) },
            { u"2"_s, s.home.makeFolder(u"Beta"_s) }, { u"3"_s, s.home.makeFolder(u"alpha"_s) } });
        QStringList names;
        for (const Vault &vault : s.manager.getVaults())
            names.append(vault.name + (vault.isDefault ? u"*"_s : QString()));
        // The default is the first accepted in the file's order, not the first by name.
        QCOMPARE(names, (QStringList { u"alpha"_s, u"Beta"_s, u"gamma*"_s }));
    }

    // ---- hand-added folders ----

    void addingAFolderByHand()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Hand Made"_s);
        s.prompts.answers = { folder };
        QVERIFY(s.manager.addVaultManually());
        QCOMPARE(s.prompts.panels.first().title, u"Select Vault Folder"_s);
        QVERIFY(s.prompts.panels.first().startDirectory.isEmpty());

        const QVariantList entries = *s.defaults.array(u"manualVaultEntries"_s);
        QCOMPARE(entries.size(), 1);
        const QVariantMap entry = entries.first().toMap();
        const QString id = entry.value(u"id"_s).toString();
        // The id is "manual-" followed by a UUID in upper case without braces. QUuid::toString()
        // gives lower-case digits, so its plain output would not match.
        static const QRegularExpression manualId(
            u"^manual-[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}$"_s);
        QVERIFY2(manualId.match(id).hasMatch(), qPrintable(id));
        QCOMPARE(entry, Setup::entry(id, u"Hand Made"_s, folder));
        QVERIFY(s.sandbox.hasBookmark(id));
        // The folder is looked up in Obsidian's list before an entry is made. That lookup fails
        // here for want of a configuration, and adding goes on regardless.
        QCOMPARE(s.trace(),
            (QStringList {
                u"ERROR finding vault ID: No saved permission for this location"_s,
                u"Saved manual vault entry: Hand Made"_s,
                u"Manually granted access to vault folder: "_s + folder + u" with ID: "_s + id,
            }));
        QCOMPARE(describe(s.manager.getVaults()),
            QStringList { id + u"|Hand Made|"_s + folder + u"|-|manual"_s });
    }

    void aFolderWithoutObsidianFolderIsRefusedByHand()
    {
        Setup &s = *m_setup;
        s.prompts.answers = { s.home.makeFolder(u"Plain"_s, false) };
        QVERIFY(!s.manager.addVaultManually());
        QCOMPARE(s.prompts.warnings.size(), 1);
        QCOMPARE(s.prompts.warnings.first().first, u"Not an Obsidian Vault"_s);
        // The refusal comes before anything is stored, so neither the entry list nor a grant
        // exists afterwards.
        QVERIFY(!s.defaults.contains(u"manualVaultEntries"_s));
        QVERIFY(!s.defaults.contains(u"VaultBookmarks"_s));
    }

    void addingTheSameFolderTwiceKeepsOneEntryAtTheEnd()
    {
        Setup &s = *m_setup;
        const QString first = s.home.makeFolder(u"First"_s);
        const QString other = s.home.makeFolder(u"Other"_s);
        // Each panel takes the next answer, so the third call picks the first folder again.
        s.prompts.answers = { first, other, first };
        QVERIFY(s.manager.addVaultManually());
        QVERIFY(s.manager.addVaultManually());
        // Read before the third call, because that call removes this entry and adds a new one with
        // a new id.
        const QString firstId
            = s.defaults.array(u"manualVaultEntries"_s)->first().toMap().value(u"id"_s).toString();
        QVERIFY(s.manager.addVaultManually());

        const QVariantList entries = *s.defaults.array(u"manualVaultEntries"_s);
        QStringList paths;
        for (const QVariant &entry : entries)
            paths.append(entry.toMap().value(u"path"_s).toString());
        // The older entry for the same path is dropped and the new one appended: first, other
        // becomes other, first.
        QCOMPARE(paths, (QStringList { other, first }));
        const QString secondId = entries.last().toMap().value(u"id"_s).toString();
        QVERIFY(secondId != firstId);
        // The earlier grant stays stored under the old id.
        QVERIFY(s.sandbox.hasBookmark(firstId));
        QVERIFY(s.sandbox.hasBookmark(secondId));
    }

    void addingAListedFolderByHandUsesItsObsidianId()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Listed"_s);
        s.home.writeConfig({ { u"other"_s, s.home.makeFolder(u"Other"_s) }, { u"k9"_s, folder } });
        // The chosen path is standardized before it is compared.
        s.prompts.answers = { s.home.root() + u"/Other/../Listed/."_s };
        QVERIFY(s.manager.addVaultManually());
        // Obsidian already lists the folder, so no manual entry is needed. The grant goes under
        // "k9", the id under which discovery will look for it.
        QVERIFY(!s.defaults.contains(u"manualVaultEntries"_s));
        QVERIFY(s.sandbox.hasBookmark(u"k9"_s));
        const QStringList trace = s.trace();
        QCOMPARE(trace.first(), u"Found matching vault ID 'k9' for path: "_s + folder);
        QVERIFY(trace.last().endsWith(u" with ID: k9"_s));
    }

    void cancellingTheHandPickerAddsNothing()
    {
        Setup &s = *m_setup;
        QVERIFY(!s.manager.addVaultManually());
        QVERIFY(!s.defaults.contains(u"manualVaultEntries"_s));
        QVERIFY(!s.defaults.contains(u"VaultBookmarks"_s));
        // Even the id lookup, which would leave an error line in this home without a
        // configuration, is not reached after a cancel.
        QVERIFY(s.trace().isEmpty());
    }

    void manualEntriesAsStored_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QStringList>("ids");

        // Data slots run before init(), when there is no home to take a path from. The test
        // replaces HOME with the real root.
        const QVariantMap a = Setup::entry(u"manual-a"_s, u"A"_s, u"HOME/A"_s);
        const QVariantMap b = Setup::entry(u"manual-b"_s, u"B"_s, u"HOME/B"_s);
        QVariantMap noName = b;
        noName.remove(u"name"_s);
        QVariantMap numeric = b;
        numeric.insert(u"name"_s, 7);

        // loadManualVaults() keeps the stored order; sorting by name happens in getVaults().
        QTest::newRow("in stored order")
            << QVariant(QVariantList { b, a }) << QStringList { u"manual-b"_s, u"manual-a"_s };
        QTest::newRow("entry lacking a key is skipped")
            << QVariant(QVariantList { noName, a }) << QStringList { u"manual-a"_s };
        // A missing key costs just that entry, but a value of the wrong type makes the entire list
        // unreadable, so the good entry "a" is lost as well.
        QTest::newRow("a value that is not text spoils the list")
            << QVariant(QVariantList { numeric, a }) << QStringList();
        QTest::newRow("an element that is not a map spoils the list")
            << QVariant(QVariantList { a, u"B"_s }) << QStringList();
        QTest::newRow("not a list") << QVariant(QVariantMap { { u"a"_s, a } }) << QStringList();
        QTest::newRow("unreadable folder skipped")
            << QVariant(QVariantList { a, Setup::entry(u"manual-c"_s, u"C"_s, u"HOME/C"_s) })
            << QStringList { u"manual-a"_s };
    }
    void manualEntriesAsStored()
    {
        QFETCH(QVariant, stored);
        QFETCH(QStringList, ids);
        Setup &s = *m_setup;
        for (const QString &name : { u"A"_s, u"B"_s, u"C"_s })
            s.home.makeFolder(name, false);
        s.unreadable.insert(s.home.root() + u"/C"_s);
        const QString home = s.home.root();
        // Replaces HOME in strings at any depth of lists and maps. A lambda cannot name itself, so
        // it receives itself as an argument, and the return type is spelled out because the
        // branches return different types. Other values pass unchanged, which keeps the number 7 a
        // number.
        const auto withHome = [&home](QVariant value, const auto &self) -> QVariant {
            if (value.typeId() == QMetaType::QString)
                return value.toString().replace(u"HOME"_s, home);
            if (value.typeId() == QMetaType::QVariantList) {
                QVariantList list = value.toList();
                for (QVariant &element : list)
                    element = self(element, self);
                return list;
            }
            if (value.typeId() == QMetaType::QVariantMap) {
                QVariantMap map = value.toMap();
                for (QVariant &element : map)
                    element = self(element, self);
                return map;
            }
            return value;
        };
        s.defaults.setValue(u"manualVaultEntries"_s, withHome(stored, withHome));

        QStringList got;
        for (const Vault &vault : s.manager.loadManualVaults()) {
            QVERIFY(vault.isManual);
            QVERIFY(!vault.isDefault);
            got.append(vault.id);
        }
        QCOMPARE(got, ids);
        // currentDataTag() returns a char pointer; the QByteArray makes this a comparison of the
        // text instead of the addresses.
        if (QTest::currentDataTag() == QByteArray("unreadable folder skipped")) {
            QCOMPARE(s.trace().last(), u"Manual vault not accessible: C at "_s + home + u"/C"_s);
            // The entry stays stored.
            QCOMPARE(s.defaults.array(u"manualVaultEntries"_s)->size(), 2);
        }
    }

    void manualAndListedVaultsAreTiedByIdOnly()
    {
        Setup &s = *m_setup;
        const QString both = s.home.makeFolder(u"Both"_s);
        const QString same = s.home.makeFolder(u"Same"_s);
        s.home.writeConfig({ { u"obs-1"_s, both }, { u"obs-2"_s, same } });
        // The first entry shares its folder with obs-1 but has its own id; the second shares its
        // id with obs-2 but has another name. Only the shared id leads to a drop, and the listed
        // name "Same" wins over "Renamed".
        s.setManualEntries({ Setup::entry(u"manual-x"_s, u"Both"_s, both),
            Setup::entry(u"obs-2"_s, u"Renamed"_s, same) });
        // The folder added by hand and later opened in Obsidian is offered twice; the entry
        // with a listed id is dropped.
        QCOMPARE(describe(s.manager.getVaults()),
            (QStringList { u"obs-1|Both|"_s + both + u"|default|-"_s,
                u"manual-x|Both|"_s + both + u"|-|manual"_s,
                u"obs-2|Same|"_s + same + u"|-|-"_s }));
        QCOMPARE(s.trace().last(), u"Total valid vaults: 3 (1 manual)"_s);
    }

    // ---- ids ----

    void findVaultIdComparesStandardizedPaths_data()
    {
        QTest::addColumn<QString>("asked");
        QTest::addColumn<std::optional<QString>>("id");
        QTest::newRow("same path") << u"HOME/Notes"_s << std::optional(u"n1"_s);
        QTest::newRow("dot segments") << u"HOME/x/../Notes/."_s << std::optional(u"n1"_s);
        QTest::newRow("trailing slash") << u"HOME/Notes/"_s << std::optional(u"n1"_s);
        // Here the path in obsidian.json is the one with dot segments, so both sides of the
        // comparison have to be standardized.
        QTest::newRow("listed with dot segments") << u"HOME/Dotted"_s << std::optional(u"n2"_s);
        // Links are not resolved.
        QTest::newRow("through a symlink") << u"HOME/Link"_s << std::optional<QString>();
        QTest::newRow("unknown") << u"HOME/Unknown"_s << std::optional<QString>();
    }
    void findVaultIdComparesStandardizedPaths()
    {
        QFETCH(QString, asked);
        QFETCH(std::optional<QString>, id);
        Setup &s = *m_setup;
        const QString home = s.home.root();
        const QString notes = s.home.makeFolder(u"Notes"_s);
        s.home.makeFolder(u"Dotted"_s);
        QVERIFY(QFile::link(notes, home + u"/Link"_s));
        s.home.writeConfig({ { u"n1"_s, notes }, { u"n2"_s, home + u"/./Other/../Dotted"_s } });
        asked.replace(u"HOME"_s, home);
        QCOMPARE(s.manager.findVaultID(QUrl::fromLocalFile(asked)), id);
        // cleanPath() works on the text alone: "HOME/x/../Notes/." becomes "HOME/Notes" although
        // no folder x exists. For the link it keeps "HOME/Link", which is why that row finds no
        // id.
        const QString target = QDir::cleanPath(asked);
        const QString expected = id
            ? QString(u"Found matching vault ID '"_s + *id + u"' for path: "_s + target)
            : QString(u"No matching vault found in obsidian.json for path: "_s + target);
        QCOMPARE(s.trace(), QStringList { expected });
    }

    // ---- demo mode ----

    void demoModeAnswersFromTheDemoVault()
    {
        Setup &s = *m_setup;
        s.defaults.setBoolean(u"demoModeEnabled"_s, true);
        const QString demo = s.manager.demoVaultPath();
        s.home.writeConfig({ { u"real"_s, s.home.makeFolder(u"Real"_s) } });
        // The listed vault "Real" is usable, yet demo mode does not fall back to it.
        QVERIFY(s.manager.getVaults().isEmpty()); // the demo vault is not there yet
        QDir().mkpath(demo + u"/.obsidian"_s);
        QCOMPARE(describe(s.manager.getVaults()),
            QStringList { u"demo|Demo Vault|"_s + demo + u"|default|-"_s });
        // Outside demo mode this would put "Real" on the permission list; in demo mode the list
        // stays empty.
        s.unreadable.insert(s.home.root() + u"/Real"_s);
        QVERIFY(s.manager.getVaultsNeedingPermission().isEmpty());
        QCOMPARE(s.manager.findVaultID(QUrl::fromLocalFile(u"/anything"_s)), u"demo"_s);
        QVERIFY(s.trace().isEmpty());
        // No grant was started at any point, so demo mode answers without opening folder access.
        QCOMPARE(s.grants.startCount(), 0);
    }

    void aFolderAddedByHandInDemoModeIsKeptForLater()
    {
        Setup &s = *m_setup;
        s.defaults.setBoolean(u"demoModeEnabled"_s, true);
        const QString listed = s.home.makeFolder(u"Listed"_s);
        const QString loose = s.home.makeFolder(u"Loose"_s);
        s.home.writeConfig({ { u"k"_s, listed } });
        s.prompts.answers = { listed, loose };
        QVERIFY(s.manager.addVaultManually());
        QVERIFY(s.manager.addVaultManually());
        // findVaultID() answers "demo" for any path in this mode. A grant stored under that id
        // would be of no use once demo mode ends, so adding by hand has to find the real id "k" in
        // obsidian.json.
        QVERIFY(!s.sandbox.hasBookmark(u"demo"_s));
        QVERIFY(s.sandbox.hasBookmark(u"k"_s));

        s.defaults.setBoolean(u"demoModeEnabled"_s, false);
        QStringList names;
        for (const Vault &vault : s.manager.getVaults())
            names.append(vault.name);
        // "Listed" comes from obsidian.json, while "Loose" was kept as a manual entry.
        QCOMPARE(names, (QStringList { u"Listed"_s, u"Loose"_s }));
    }

    // ---- daily notes settings ----

    void dailyNotesConfig_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<std::optional<DailyNotesConfig>>("config");
        using C = DailyNotesConfig;
        // Empty bytes mean that the test writes no file.
        QTest::newRow("missing") << QByteArray() << std::optional<C>();
        QTest::newRow("not json") << QByteArray("{folder") << std::optional<C>();
        QTest::newRow("array") << QByteArray("[]") << std::optional<C>();
        QTest::newRow("empty object")
            << QByteArray("{}") << std::optional(C { QString(), u"YYYY-MM-DD"_s, {} });
        // The default format applies when the key is absent or not text, but an empty string that
        // is present is kept.
        QTest::newRow("empty format stays empty")
            << QByteArray("{\"format\":\"\"}") << std::optional(C { QString(), QString(), {} });
        QTest::newRow("blank template") << QByteArray("{\"template\":\"  \\n\"}")
                                        << std::optional(C { QString(), u"YYYY-MM-DD"_s, {} });
        // The template is trimmed at both ends, while the folder keeps its trailing slash. The
        // unknown key "autorun" has no effect.
        QTest::newRow("all set") << QByteArray(
            "{\"folder\":\"Daily/\",\"format\":\"DD.MM.YYYY\","
            "\"template\":\"\\t Templates/Daily \\r\\n\",\"autorun\":true}")
                                 << std::optional(
                                        C { u"Daily/"_s, u"DD.MM.YYYY"_s, u"Templates/Daily"_s });
        // Values of the wrong type count as absent, so the result equals that of an empty object.
        QTest::newRow("wrong types") << QByteArray("{\"folder\":1,\"format\":null,\"template\":[]}")
                                     << std::optional(C { QString(), u"YYYY-MM-DD"_s, {} });
    }
    void dailyNotesConfig()
    {
        QFETCH(QByteArray, json);
        QFETCH(std::optional<DailyNotesConfig>, config);
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"V"_s);
        const QString file = folder + u"/.obsidian/daily-notes.json"_s;
        if (!json.isEmpty()) {
            // Leaving this block destroys the QFile, which flushes and closes it before the
            // manager reads.
            QFile out(file);
            QVERIFY(out.open(QIODevice::WriteOnly));
            out.write(json);
        }
        const Vault vault = listedVault(u"v"_s, folder);
        QCOMPARE(s.manager.readObsidianDailyNotesConfig(vault), config);
        // Each failure leaves one line naming the file; a successful read leaves none.
        QCOMPARE(s.trace(),
            config ? QStringList()
                   : QStringList { u"readObsidianDailyNotesConfig: no readable "
                                   u"config at "_s
                       + file });
    }

    void dailyNotesConfigThatIsNoPlainFileIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("a pipe") << u"pipe"_s;
        QTest::newRow("a link to an endless device") << u"zero"_s;
        QTest::newRow("larger than any settings file") << u"huge"_s;
    }
    void dailyNotesConfigThatIsNoPlainFileIsNotRead()
    {
        QFETCH(QString, kind);
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"V"_s);
        const QString file = folder + u"/.obsidian/daily-notes.json"_s;
        if (kind == u"pipe"_s) {
            // Opening a pipe for reading blocks until a writer appears, so a plain open would hang
            // the test here instead of failing it.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else if (kind == u"zero"_s) {
            // The entry itself is a link and its target never reaches an end, so reading until the
            // end of the file would not finish.
            QVERIFY(QFile::link(u"/dev/zero"_s, file));
        } else {
            QFile big(file);
            QVERIFY(big.open(QIODevice::WriteOnly));
            // The file begins with a proper object and is then extended to 64 * 1024 * 1024 =
            // 67108864 bytes; the result must still be empty.
            big.write("{\"folder\":\"Daily\"}");
            QVERIFY(big.resize(64 * 1024 * 1024));
        }
        QCOMPARE(s.manager.readObsidianDailyNotesConfig(listedVault(u"v"_s, folder)),
            std::optional<DailyNotesConfig>());
    }

    // Every refresh runs discovery again: the log tells each event once, in words, with the
    // paths hidden in every line; the trace file keeps each run in full.
    void discoveryIsLoggedOnceWithItsPathsPrivate()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Notes"_s);
        s.home.writeConfig({ { u"83a1f0"_s, folder } });
        Log::Capture capture;
        for (int run = 0; run < 3; ++run)
            QCOMPARE(s.manager.getVaults().size(), 1);
        const QStringList lines = capture.texts(u"VaultManager");
        // A set drops duplicates, so equal sizes mean that no line was logged twice over the three
        // runs.
        QCOMPARE(lines.size(), QSet<QString>(lines.cbegin(), lines.cend()).size());
        QVERIFY(lines.contains(u"Added vault: Notes at <private>"_s));
        QVERIFY(lines.contains(u"Total valid vaults: 1 (0 manual)"_s));
        for (const QString &line : lines) {
            // A line that is nothing but "<private>" would have lost its wording, and one that
            // contains the folder would reveal it; both count as failures.
            QVERIFY2(line != u"<private>"_s && !line.contains(folder), qPrintable(line));
        }
        QCOMPARE(s.trace().count(u"Added vault: Notes at "_s + folder), 3);
    }
};

} // namespace Quorrel

// The class with Q_OBJECT is defined in a .cpp file, so the moc output has to be included here as
// well; without it the meta-object code would be missing at link time.
QRL_TEST_MAIN(Quorrel::VaultManagerTest)
#include "vaultmanagertest.moc"
