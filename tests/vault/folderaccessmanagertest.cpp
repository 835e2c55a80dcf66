/*
 * Checks how stored grants are opened around a piece of work and closed after it, for the
 * configuration file, one vault or all vaults, and how one vault is held open between calls. The
 * first two throw a FolderAccessError when access fails, while the pass over all vaults skips a
 * failing one and the long-lived access returns nothing and keeps what it held. These last two
 * also put the vault in a shared set of broken ones, which it leaves on a new grant or a
 * successful selection. Changes to that set from other threads wait for the main thread's event
 * loop.
 */
#include <memory>
#include <stdexcept>
#include <thread>

#include <QLoggingCategory>

#include "folderaccesssetup.h"
#include "platform/threads/mainthread.h"
#include "testlib/testmain.h"

Q_DECLARE_METATYPE(Quorrel::FolderAccessError)
Q_DECLARE_METATYPE(Quorrel::Test::ObsidianHome::Location)

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The work's own failure, which must pass through the wrappers unchanged.
struct WorkFailed {
    // The tests throw 7 or 3 and compare the number, so a replacement error carrying the default 0
    // would be noticed.
    int code = 0;
};

using Setup = Test::FolderAccessSetup;

} // namespace

// m_setup is null outside the span from init() to cleanup(). Qt Test builds the data rows before
// init() runs, so rows cannot hold real paths; they carry words such as "moved" that the test body
// turns into files and refusals.
class FolderAccessManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Setup> m_setup;

    QStringList lines() const { return m_setup->lines(); }
    // The diagnostics are kept apart from lines() because the same event is worded differently in
    // each, and some tests compare both lists in full.
    QStringList notes() const { return m_setup->log.texts(u"diagnostics"); }

private Q_SLOTS:
    void initTestCase()
    {
        QLoggingCategory::setFilterRules(u"com.pellwick.quorrel.*.debug=true"_s);
    }

    void init() { m_setup = std::make_unique<Setup>(); }

    // Runs after a failed test too. Without it, the assignment in init() would build the new setup
    // while the old one was still alive.
    void cleanup() { m_setup.reset(); }

    // ---- the configuration file ----

    void readableConfigIsUsedDirectlyWithoutAnyGrant_data()
    {
        QTest::addColumn<Test::ObsidianHome::Location>("location");
        QTest::newRow("xdg") << Test::ObsidianHome::Location::Xdg;
        QTest::newRow("flatpak only") << Test::ObsidianHome::Location::Flatpak;
        QTest::newRow("snap only") << Test::ObsidianHome::Location::Snap;
    }
    void readableConfigIsUsedDirectlyWithoutAnyGrant()
    {
        QFETCH(Test::ObsidianHome::Location, location);
        Setup &s = *m_setup;
        const QString config = s.home.writeConfig({}, location);
        // A stored configuration grant that no longer resolves is not consulted.
        s.defaults.setBytes(u"ObsidianConfigBookmark"_s, "stale");
        QVERIFY(s.manager.hasConfigAccess());
        QCOMPARE(s.manager.readableConfigPath(), config);
        const QUrl seen = s.manager.withConfigAccess([](const QUrl &url) { return url; });
        QCOMPARE(seen, QUrl::fromLocalFile(config));
        // No start, no log line and unchanged bytes show together that the grant was neither
        // opened, resolved nor renewed: a failed resolution would have left a line, as in
        // configAccessFailures().
        QCOMPARE(s.grants.startCount(), 0);
        QCOMPARE(lines(), QStringList());
        QCOMPARE(s.defaults.bytes(u"ObsidianConfigBookmark"_s), QByteArray("stale"));
    }

    void xdgConfigComesBeforeFlatpakThenSnap()
    {
        Setup &s = *m_setup;
        const QString xdg = s.home.writeConfig({}, Test::ObsidianHome::Location::Xdg);
        const QString flatpak = s.home.writeConfig({}, Test::ObsidianHome::Location::Flatpak);
        const QString snap = s.home.writeConfig({}, Test::ObsidianHome::Location::Snap);
        QCOMPARE(s.manager.readableConfigPath(), xdg);
        // A path in this set counts as unreadable although the file still exists, so the search
        // moves on: first xdg, then flatpak, then snap.
        s.unreadable.insert(xdg);
        QCOMPARE(s.manager.readableConfigPath(), flatpak);
        s.unreadable.insert(flatpak);
        QCOMPARE(s.manager.readableConfigPath(), snap);
    }

    void configThroughItsStoredGrant()
    {
        Setup &s = *m_setup;
        s.home.writeConfig({});
        // The usual file exists but cannot be read. Otherwise it would be used directly and the
        // grant would stay unopened.
        s.unreadable.insert(s.home.xdgConfigPath());
        const QString config = s.configBehindGrant();
        QVERIFY(s.manager.hasConfigAccess());
        // -1 tells work that never ran apart from work that ran with nothing open, which would
        // give 0.
        int outstandingDuringWork = -1;
        const QUrl seen = s.manager.withConfigAccess([&](const QUrl &url) {
            outstandingDuringWork = s.grants.outstandingCount(config);
            return url;
        });
        QCOMPARE(seen, QUrl::fromLocalFile(config));
        QCOMPARE(outstandingDuringWork, 1);
        s.expectBalanced();
        QCOMPARE(lines(),
            (QStringList { u"Started scoped access to Obsidian config"_s,
                u"Stopped accessing Obsidian config"_s }));
    }

    void configAccessFailures_data()
    {
        // The first column names what the test body breaks before it asks for access.
        // hasConfigAccess() is only a hint: it can be true where withConfigAccess() still throws,
        // so a caller has to handle the error as well.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("hasConfigAccess");
        QTest::addColumn<FolderAccessError>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("logLines");

        QTest::newRow("no grant stored")
            << u"none"_s << false << FolderAccessError(FolderAccessError::bookmarkNotFound)
            << u"No saved permission for this location"_s
            << QStringList { u"No bookmark found for Obsidian config"_s };
        // A stored grant counts as access even when it no longer resolves.
        QTest::newRow("grant no longer resolves")
            << u"moved"_s << true
            << FolderAccessError(
                   FolderAccessError::bookmarkResolutionFailed, u"No such file or directory"_s)
            << u"Failed to resolve bookmark: No such file or directory"_s
            << QStringList { u"Failed to resolve bookmark: <private>"_s };
        QTest::newRow("start refused")
            << u"refused"_s << true << FolderAccessError(FolderAccessError::accessDenied)
            << u"Access denied to security-scoped resource"_s
            << QStringList { u"Failed to start accessing security-scoped resource for config"_s };
    }
    void configAccessFailures()
    {
        QFETCH(QString, failure);
        QFETCH(bool, hasConfigAccess);
        QFETCH(FolderAccessError, error);
        QFETCH(QString, description);
        QFETCH(QStringList, logLines);
        Setup &s = *m_setup;
        if (failure != u"none") {
            const QString config = s.configBehindGrant();
            // Renaming the file makes the grant fail to resolve. Marking it unreadable leaves it
            // resolvable, so the failure comes one step later, at the start.
            if (failure == u"moved")
                QVERIFY(QFile::rename(config, config + u".moved"_s));
            else
                s.unreadable.insert(config);
        }
        QCOMPARE(s.manager.hasConfigAccess(), hasConfigAccess);
        m_setup->log.clear();
        bool ran = false;
        try {
            s.manager.withConfigAccess([&](const QUrl &) { ran = true; });
            QFAIL("no error thrown");
        } catch (const FolderAccessError &thrown) {
            QCOMPARE(thrown, error);
            QCOMPARE(thrown.description(), description);
            QCOMPARE(QString::fromUtf8(thrown.what()), description);
        }
        QVERIFY(!ran);
        QCOMPARE(lines(), logLines);
        s.expectBalanced();
        // The broken set is for vaults; a failing configuration grant must add nothing to it.
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString>());
    }

    void configAccessIsClosedWhenTheWorkThrows()
    {
        Setup &s = *m_setup;
        s.configBehindGrant();
        try {
            // The explicit int makes this value-returning work; a lambda that only throws would be
            // deduced as void. Closing has to happen while the exception unwinds, since no result
            // ever arrives.
            s.manager.withConfigAccess([](const QUrl &) -> int { throw WorkFailed { 7 }; });
            QFAIL("no error thrown");
        } catch (const WorkFailed &failed) {
            QCOMPARE(failed.code, 7);
        }
        // One start shows that the access was really open when the work threw, so the balance
        // check has something to prove.
        QCOMPARE(s.grants.startCount(), 1);
        s.expectBalanced();
    }

    // ---- every vault ----

    void allVaultAccessOpensWhatItCanAndMarksTheRest()
    {
        // Four grants with four outcomes: good opens, replaced is stale but opens, removed no
        // longer resolves, and locked resolves but refuses to start.
        Setup &s = *m_setup;
        const QString good = s.grantedFolder(u"good"_s, u"Good"_s);
        const QString replaced = s.grantedFolder(u"replaced"_s, u"Replaced"_s);
        const QString removed = s.grantedFolder(u"removed"_s, u"Removed"_s);
        const QString locked = s.grantedFolder(u"locked"_s, u"Locked"_s);
        const QByteArray replacedGrant = s.manager.storedVaultBookmarks()->value(u"replaced"_s);
        s.replaceFolder(replaced);
        QVERIFY(QDir(removed).removeRecursively());
        s.unreadable.insert(locked);
        m_setup->log.clear();

        QHash<QString, QUrl> seen;
        int openDuringWork = 0;
        const int answer = s.manager.withAllVaultAccess([&](const QHash<QString, QUrl> &opened) {
            seen = opened;
            // Counted inside the work, where good and replaced must both be open at once: 2. The
            // two that failed add nothing.
            openDuringWork = s.grants.outstandingCount();
            return 42;
        });
        QCOMPARE(answer, 42);
        QCOMPARE(seen,
            (QHash<QString, QUrl> { { u"good"_s, QUrl::fromLocalFile(good) },
                { u"replaced"_s, QUrl::fromLocalFile(replaced) } }));
        QCOMPARE(openDuringWork, 2);
        s.expectBalanced();
        QCOMPARE(
            s.manager.vaultsWithBrokenBookmarks(), (QSet<QString> { u"removed"_s, u"locked"_s }));

        // The replaced folder's grant was renewed under its id right after its start.
        const QByteArray renewed = s.manager.storedVaultBookmarks()->value(u"replaced"_s);
        QVERIFY(renewed != replacedGrant);
        QCOMPARE(s.grants.resolve(renewed), (FolderGrants::Resolution { replaced, false }));

        // The table is visited in key order: good, locked, removed, replaced.
        QCOMPARE(lines(),
            (QStringList {
                u"Started scoped access to vault: <private>"_s,
                u"Failed to start access for vault: <private>"_s,
                u"Failed to resolve bookmark: <private>"_s,
                u"Failed to resolve bookmark for vault removed: Failed to resolve bookmark: No "
                u"such file or directory"_s,
                u"Marked vault as needing re-grant: removed"_s,
                u"Bookmark is stale, will attempt refresh during access"_s,
                u"Started scoped access to vault: <private>"_s,
                u"Successfully refreshed stale bookmark for: <private>"_s,
                u"Stopped accessing vault: <private>"_s,
                u"Stopped accessing vault: <private>"_s,
            }));
        // One note per vault in the same key order, 4 for 4 grants. For locked this is where its
        // marking is recorded, since the list above has no marking line for it.
        QCOMPARE(notes(),
            (QStringList {
                u"[SandboxAccessManager] Scoped access started for vault good"_s,
                u"[SandboxAccessManager] startAccessingSecurityScopedResource failed (after "
                u"retry) for vault locked — marking broken"_s,
                u"[SandboxAccessManager] resolveBookmark failed for vault removed: Failed to "
                u"resolve bookmark: No such file or directory"_s,
                u"[SandboxAccessManager] Scoped access started for vault replaced"_s,
            }));
    }

    void aStartRefusedOnceIsRetried()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        // The number is how many starts of this folder are refused before one succeeds. With 1,
        // the first try fails and the second opens the vault.
        s.refusals.insert(folder, 1);
        const QHash<QString, QUrl> seen = s.manager.withAllVaultAccess(
            [](const QHash<QString, QUrl> &opened) { return opened; });
        QCOMPARE(seen.keys(), QStringList { u"v"_s });
        QCOMPARE(s.grants.refusedCount(), 1);
        // Two tries but one stop: a refused start opened nothing and must not be stopped.
        QCOMPARE(s.grants.stopCount(), 1);
        s.expectBalanced();
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }

    void allVaultAccessIsClosedWhenTheWorkThrows()
    {
        Setup &s = *m_setup;
        s.grantedFolder(u"a"_s, u"A"_s);
        s.grantedFolder(u"b"_s, u"B"_s);
        QVERIFY_THROWS_EXCEPTION(std::runtime_error,
            s.manager.withAllVaultAccess(
                [](const QHash<QString, QUrl> &) { throw std::runtime_error("work failed"); }));
        // Both folders were open when the work threw, so both have to be closed on the way out.
        QCOMPARE(s.grants.startCount(), 2);
        s.expectBalanced();
    }

    void aMalformedTableCountsAsNone()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Vault"_s);
        // The entry for a is a valid grant, the one for b is text. One wrong value makes the whole
        // table unusable, so a is lost as well.
        s.defaults.setValue(u"VaultBookmarks"_s,
            QVariantMap { { u"a"_s, *s.grants.create(folder) }, { u"b"_s, u"not bytes"_s } });
        QVERIFY(!s.manager.hasBookmark(u"a"_s));
        QVERIFY(!s.manager.hasBookmark(u"b"_s));
        QVERIFY(!s.manager.storedVaultBookmarks());
        // Having no table is no error here: the work still runs, with nothing opened.
        const QHash<QString, QUrl> seen = s.manager.withAllVaultAccess(
            [](const QHash<QString, QUrl> &opened) { return opened; });
        QVERIFY(seen.isEmpty());
        // The pass above had no ids to mark. This request names a, so a is marked.
        QCOMPARE(s.manager.beginLongLivedAccess(u"a"_s), std::nullopt);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"a"_s });
        QVERIFY_THROWS_EXCEPTION(
            FolderAccessError, s.manager.withVaultAccess(u"a"_s, [](const QUrl &) {}));

        // The next grant starts a fresh table, dropping the malformed entries.
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"c"_s);
        QCOMPARE(s.manager.storedVaultBookmarks()->keys(), QStringList { u"c"_s });
        s.defaults.setValue(u"VaultBookmarks"_s, u"a text"_s);
        QVERIFY(!s.manager.hasBookmark(u"c"_s));
    }

    // ---- one vault, for background work ----

    void singleVaultAccessFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<FolderAccessError>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("logLines");

        QTest::newRow("no grant for the id")
            << u"none"_s << FolderAccessError(FolderAccessError::vaultNotFound, u"v1"_s)
            << u"Vault not found: v1"_s
            << QStringList { u"No bookmark found for vault: <private>"_s };
        QTest::newRow("grant no longer resolves")
            << u"removed"_s
            << FolderAccessError(
                   FolderAccessError::bookmarkResolutionFailed, u"No such file or directory"_s)
            << u"Failed to resolve bookmark: No such file or directory"_s
            << QStringList { u"Failed to resolve bookmark: <private>"_s };
        // One refusal is enough: there is no second try here.
        QTest::newRow("start refused once")
            << u"refusedOnce"_s << FolderAccessError(FolderAccessError::accessDenied)
            << u"Access denied to security-scoped resource"_s
            << QStringList {
                   u"Failed to start accessing security-scoped resource for vault: <private>"_s
               };
    }
    void singleVaultAccessFailures()
    {
        QFETCH(QString, failure);
        QFETCH(FolderAccessError, error);
        QFETCH(QString, description);
        QFETCH(QStringList, logLines);
        Setup &s = *m_setup;
        if (failure != u"none") {
            const QString folder = s.grantedFolder(u"v1"_s, u"V1"_s);
            if (failure == u"removed")
                QVERIFY(QDir(folder).removeRecursively());
            else
                s.refusals.insert(folder, 1);
        }
        m_setup->log.clear();
        bool ran = false;
        try {
            s.manager.withVaultAccess(u"v1"_s, [&](const QUrl &) { ran = true; });
            QFAIL("no error thrown");
        } catch (const FolderAccessError &thrown) {
            QCOMPARE(thrown, error);
            QCOMPARE(thrown.description(), description);
        }
        QVERIFY(!ran);
        QCOMPARE(lines(), logLines);
        s.expectBalanced();
        // Background work never marks a vault.
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }

    void singleVaultAccessRenewsAStaleGrantBeforeTheWork()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        // Makes the stored grant stale while the folder stays at the same path, so it still
        // resolves and opens.
        s.replaceFolder(folder);
        QByteArray storedDuringWork;
        const QUrl seen = s.manager.withVaultAccess(u"v"_s, [&](const QUrl &url) {
            // Read inside the work, because a check afterwards would pass as well if the renewal
            // came last.
            storedDuringWork = s.manager.storedVaultBookmarks()->value(u"v"_s);
            return url;
        });
        QCOMPARE(seen, QUrl::fromLocalFile(folder));
        QVERIFY(!s.grants.resolve(storedDuringWork)->isStale);
        s.expectBalanced();
        // One start serves both the renewal and the work.
        QCOMPARE(s.grants.startCount(), 1);
    }

    void singleVaultAccessIsClosedWhenTheWorkThrows()
    {
        Setup &s = *m_setup;
        s.grantedFolder(u"v"_s, u"Vault"_s);
        m_setup->log.clear();
        try {
            // This work returns nothing, unlike the throwing work for the configuration, so
            // closing is shown for work without a result too.
            s.manager.withVaultAccess(u"v"_s, [](const QUrl &) { throw WorkFailed { 3 }; });
            QFAIL("no error thrown");
        } catch (const WorkFailed &failed) {
            QCOMPARE(failed.code, 3);
        }
        s.expectBalanced();
        QCOMPARE(lines(),
            (QStringList { u"Started scoped access to vault: <private>"_s,
                u"Stopped accessing vault: <private>"_s }));
    }

    void singleVaultAccessNestsInsideTheLongLivedOne()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        QVERIFY(s.manager.beginLongLivedAccess(u"v"_s));
        // The single access is opened on top of the one already held: 1 held plus 1 for the work
        // gives 2. Ending it takes the count back to 1, so finished background work leaves the
        // selected vault open.
        const int during = s.manager.withVaultAccess(
            u"v"_s, [&](const QUrl &) { return s.grants.outstandingCount(folder); });
        QCOMPARE(during, 2);
        QCOMPARE(s.grants.outstandingCount(folder), 1);
    }

    // ---- the long-lived access ----

    void longLivedAccessFollowsTheSelection()
    {
        Setup &s = *m_setup;
        const QString a = s.grantedFolder(u"a"_s, u"A"_s);
        const QString b = s.grantedFolder(u"b"_s, u"B"_s);
        m_setup->log.clear();

        // Each successful call hands the held place to the new vault. After a and then b, a has 0
        // open and b has 1.
        QCOMPARE(s.manager.beginLongLivedAccess(u"a"_s), QUrl::fromLocalFile(a));
        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), QUrl::fromLocalFile(b));
        QCOMPARE(s.grants.outstandingCount(a), 0);
        QCOMPARE(s.grants.outstandingCount(b), 1);
        // Selecting the held vault again starts anew and stops the old access.
        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), QUrl::fromLocalFile(b));
        QCOMPARE(s.grants.outstandingCount(), 1);
        // Three successful calls, for a, b and b again, made 3 starts, yet 1 is open: each later
        // call stopped the access of the one before it.
        QCOMPARE(s.grants.startCount(), 3);
        QCOMPARE(s.manager.activeVaultAccess(),
            (FolderAccessManager::ActiveVaultAccess { u"b"_s, QUrl::fromLocalFile(b) }));

        // A vault without a grant keeps the held access.
        QCOMPARE(s.manager.beginLongLivedAccess(u"c"_s), std::nullopt);
        // An empty result does not mean that nothing is held: b is still open and active after the
        // failed request for c.
        QCOMPARE(s.grants.outstandingCount(b), 1);
        QCOMPARE(s.manager.activeVaultAccess()->id, u"b"_s);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"c"_s });

        QCOMPARE(lines(),
            (QStringList {
                u"Starting long-lived vault access: (none) → a"_s,
                u"Started long-lived access to vault a at "_s + a,
                u"Starting long-lived vault access: a → b"_s,
                u"Stopped long-lived access to vault: a"_s,
                u"Started long-lived access to vault b at "_s + b,
                u"Starting long-lived vault access: b → b"_s,
                u"Stopped long-lived access to vault: b"_s,
                u"Started long-lived access to vault b at "_s + b,
                u"Starting long-lived vault access: b → c"_s,
                u"No bookmark found for vault: c — keeping previous vault access intact"_s,
                u"Marked vault as needing re-grant: c"_s,
            }));
        QCOMPARE(notes(),
            (QStringList { u"[SandboxAccessManager] Long-lived access started for vault a"_s,
                u"[SandboxAccessManager] Long-lived access started for vault b"_s,
                u"[SandboxAccessManager] Long-lived access started for vault b"_s,
                u"[SandboxAccessManager] No bookmark stored for vault c"_s }));
    }

    void longLivedAccessFailuresMarkTheVaultAndKeepTheHeldOne_data()
    {
        // Both rows fail for b while a is held. PATH stands for b's folder, which has no path
        // until the test body creates it.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QStringList>("logLines");
        QTest::addColumn<QString>("note");

        QTest::newRow("folder removed")
            << u"removed"_s
            << QStringList {
                   u"Starting long-lived vault access: a → b"_s,
                   u"Failed to resolve bookmark: <private>"_s,
                   u"Failed to resolve bookmark for vault b: Failed to resolve bookmark: No such "
                   u"file or directory"_s,
                   u"Marked vault as needing re-grant: b"_s,
               }
            << u"[SandboxAccessManager] resolveBookmark failed for vault b: Failed to resolve "
               u"bookmark: No such file or directory"_s;
        // Unlike a single refusal, an unreadable folder also refuses the second try, so the retry
        // does not help.
        QTest::newRow("folder unreadable")
            << u"unreadable"_s
            << QStringList {
                   u"Starting long-lived vault access: a → b"_s,
                   u"Failed to start security-scoped access for vault: b at PATH — keeping "
                   u"previous vault access intact"_s,
                   u"Marked vault as needing re-grant: b"_s,
               }
            << u"[SandboxAccessManager] startAccessingSecurityScopedResource failed (after "
               u"retry) for vault b — marking broken"_s;
    }
    void longLivedAccessFailuresMarkTheVaultAndKeepTheHeldOne()
    {
        QFETCH(QString, failure);
        QFETCH(QStringList, logLines);
        QFETCH(QString, note);
        Setup &s = *m_setup;
        const QString a = s.grantedFolder(u"a"_s, u"A"_s);
        const QString b = s.grantedFolder(u"b"_s, u"B"_s);
        QVERIFY(s.manager.beginLongLivedAccess(u"a"_s));
        if (failure == u"removed")
            QVERIFY(QDir(b).removeRecursively());
        else
            s.unreadable.insert(b);
        m_setup->log.clear();

        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), std::nullopt);
        logLines.replaceInStrings(u"PATH"_s, b);
        QCOMPARE(lines(), logLines);
        QCOMPARE(notes(), QStringList { note });
        QCOMPARE(s.manager.activeVaultAccess()->id, u"a"_s);
        // 1 for a and 1 in total: the failed attempt on b left nothing open, and a was not opened
        // a second time.
        QCOMPARE(s.grants.outstandingCount(a), 1);
        QCOMPARE(s.grants.outstandingCount(), 1);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"b"_s });

        // Asking again marks nothing new, so the marking line is not repeated.
        m_setup->log.clear();
        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), std::nullopt);
        QVERIFY(!lines().contains(u"Marked vault as needing re-grant: b"_s));
    }

    void aNewGrantClearsTheBrokenMark()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Vault"_s);
        // No grant is stored under v yet, so selecting it fails and sets the mark that the rest of
        // the test follows.
        QCOMPARE(s.manager.beginLongLivedAccess(u"v"_s), std::nullopt);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"v"_s });

        // A grant that cannot be made leaves the mark.
        m_setup->log.clear();
        // The folder does not exist, so no grant can be made. Saving does not throw then; the log
        // line and hasBookmark() tell the outcome.
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder + u"/absent"_s), u"v"_s);
        QCOMPARE(lines(), QStringList { u"Error creating vault bookmark: <private>"_s });
        QVERIFY(!s.manager.hasBookmark(u"v"_s));
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"v"_s });

        m_setup->log.clear();
        // A stored grant is enough to clear the mark; the vault need not be opened first.
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"v"_s);
        QCOMPARE(lines(), QStringList { u"Saved bookmark for vault: <private>"_s });
        QVERIFY(s.manager.hasBookmark(u"v"_s));
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }

    void aSuccessfulSelectionClearsTheBrokenMark()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        // The grant itself stays good and only opening is refused. Once the folder is readable
        // again the same grant works, and the mark goes without a new prompt or save.
        s.unreadable.insert(folder);
        QCOMPARE(s.manager.beginLongLivedAccess(u"v"_s), std::nullopt);
        s.unreadable.clear();
        m_setup->log.clear();
        QVERIFY(s.manager.beginLongLivedAccess(u"v"_s));
        QVERIFY(lines().contains(u"Cleared broken-bookmark flag for vault: v"_s));
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }

    void markingOnTheMainThreadSaysWhetherItWasNew()
    {
        Setup &s = *m_setup;
        // True means newly marked, false that the vault was already in the set. No event loop runs
        // between the two calls, so on the main thread the insertion is immediate.
        QVERIFY(s.manager.markBroken(u"v"_s));
        QVERIFY(!s.manager.markBroken(u"v"_s));
    }

    void markingFromAnotherThreadIsPostedToTheMainThread()
    {
        Setup &s = *m_setup;
        // v is in the set before the thread starts, so a true answer for it below cannot mean that
        // it was new.
        s.manager.markBroken(u"v"_s);
        bool first = false;
        bool second = false;
        std::thread worker([&] {
            // Off the main thread the insertion is only posted, so the call cannot say whether the
            // id is new and returns true for both: v, already marked, and w.
            first = s.manager.markBroken(u"v"_s);
            second = s.manager.markBroken(u"w"_s);
        });
        // The flags are read only after the join. While it blocks, the main thread cannot run the
        // posted insertions, so w is still absent below.
        worker.join();
        QVERIFY(first);
        QVERIFY(second);
        // Not inserted yet: the insertion waits for the main thread's event loop.
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"v"_s });
        QTRY_COMPARE(s.manager.vaultsWithBrokenBookmarks(), (QSet<QString> { u"v"_s, u"w"_s }));
    }

    void aRegrantOffTheMainThreadClearsAMarkMadeBeforeIt()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Vault"_s);
        // The order matters: the mark comes first and the grant second, so a clearing that
        // overtook the insertion would leave v marked.
        std::thread worker([&] {
            s.manager.markBroken(u"v"_s);
            s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"v"_s);
        });
        worker.join();
        // The grant is stored without waiting for the event loop and is there right after the
        // join; only the change to the broken set is posted.
        QVERIFY(s.manager.hasBookmark(u"v"_s));
        // Both steps wait for the main thread and apply in the order they were made; once
        // work posted after them has run, so have they.
        bool settled = false;
        MainThread::post([&settled] { settled = true; });
        // Waiting is needed, because right after the join the set is empty anyway, with the mark
        // still pending. An early check would pass without showing that the clearing works.
        QTRY_VERIFY(settled);
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FolderAccessManagerTest)
#include "folderaccessmanagertest.moc"
