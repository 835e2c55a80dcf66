/*
 * Exercises the sandbox access manager against a temporary home, with scripted folder prompts and
 * a readability check that a test can make fail on demand. A typical test stores grants, breaks
 * one of them by moving, replacing, removing or locking its target, then runs work through one of
 * the manager's wrappers. The grants object is shared by the test and the manager, so its counters
 * of starts, stops and outstanding accesses show from outside whether access was closed again,
 * also after an exception. Log lines are compared exactly, so tests clear the capture once their
 * arranging steps have logged. Broken marks made on another thread take effect when the main
 * thread's event loop runs, so those tests wait for it.
 */
#include <memory>
#include <stdexcept>
#include <thread>

#include <QDir>
#include <QFile>
#include <QLoggingCategory>

#include "platform/mainthread.h"
#include "platform/userdefaults.h"
#include "testlib/obsidianhome.h"
#include "testlib/scriptedaccessprompts.h"
#include "testlib/testmain.h"
#include "vault/sandboxaccessmanager.h"

// QTest::addColumn and QFETCH carry values in a QVariant, so a type used as a column must be known
// to Qt's meta-type system. The declaration has to stand outside the namespaces, with the full
// type name, before the first use.
Q_DECLARE_METATYPE(Quorrel::SandboxAccessError)
Q_DECLARE_METATYPE(Quorrel::Test::ObsidianHome::Location)

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The work's own failure, which must pass through the wrappers unchanged.
struct WorkFailed {
    // Differs from test to test (7 and 3), and is compared after the catch to show that the very
    // exception thrown by the work arrived, not a replacement.
    int code = 0;
};

// Everything one test needs: a home, its user defaults, the grants with a scripted
// readability test, the manager and its scripted prompts.
struct Setup {
    // The order of these members matters, as they are initialised from top to bottom: defaults
    // needs the path of the home, and the manager is built from defaults, grants and the home's
    // candidate paths.
    Test::ObsidianHome home;
    UserDefaults defaults { home.defaultsPath() };
    FolderGrants grants;
    // Paths refused for as long as they stay in the set. The folder or file itself remains on
    // disk, so its grant still resolves and it is the start that fails, unlike after a removal.
    QSet<QString> unreadable;
    // Paths whose next starts are refused this many times.
    QHash<QString, int> refusals;
    // Works on the same defaults and grants objects as the test, which can therefore change stored
    // values behind its back and read the counters afterwards.
    SandboxAccessManager manager { defaults, grants, home.configCandidates() };
    Test::ScriptedAccessPrompts prompts;

    Setup()
    {
        // Counted refusals are used up before the lasting ones are looked at. With refusals[path]
        // at 1, the first call lowers it to 0 and returns false, and the second falls through to
        // the set and the real check on disk. An unknown path gets an entry of 0, which the
        // condition passes over. The lambda holds this, so a Setup must stay at its address; the
        // tests keep it behind a unique_ptr.
        grants.setReadableCheck([this](const QString &path) {
            if (int &left = refusals[path]; left > 0) {
                --left;
                return false;
            }
            return !unreadable.contains(path) && FolderGrants::isReadableOnDisk(path);
        });
        manager.setPrompts(&prompts);
    }

    // A stored grant for a folder below the home.
    QString grantedFolder(const QString &id, const QString &relativePath)
    {
        const QString folder = home.makeFolder(relativePath);
        // Goes through the manager, which logs a line for the saved grant. Tests that compare
        // lines afterwards have to clear the capture first.
        manager.saveVaultBookmark(QUrl::fromLocalFile(folder), id);
        return folder;
    }

    // Leaves a different directory at the same path. The tests rely on the old grant still
    // resolving to that path but being reported as stale, whereas the grant of a removed folder
    // does not resolve at all. A failed QVERIFY here returns from this helper only; the calling
    // test is marked as failed but runs on.
    void replaceFolder(const QString &folder)
    {
        QVERIFY(QDir().rename(folder, folder + u".old"_s));
        QVERIFY(QDir().mkpath(folder));
    }

    // A configuration reachable only through its grant: obsidian.json lies outside the usual
    // places, whose files are unreadable.
    QString configBehindGrant()
    {
        const QString folder = home.makeFolder(u"elsewhere/obsidian"_s, false);
        QFile file(folder + u"/obsidian.json"_s);
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(R"({"vaults":{}})");
        file.close();
        // Written straight to the defaults, so no prompt is shown and the manager logs nothing.
        // The optional from create() is dereferenced unchecked, which is why the file has to be
        // written and closed before this line.
        defaults.setBytes(u"ObsidianConfigBookmark"_s, *grants.create(file.fileName()));
        return file.fileName();
    }

    // Nothing may be open any more, and starts must equal stops. A refused start does not count as
    // a start, so this also holds after failures in which nothing was opened. The macros return
    // from this helper alone, so a test carries on after a mismatch.
    void expectBalanced() const
    {
        QCOMPARE(grants.outstandingCount(), 0);
        QCOMPARE(grants.startCount(), grants.stopCount());
    }
};

} // namespace

// Qt Test runs the private slots, with init() before and cleanup() after each data row, not just
// each function. A slot ending in _data runs before the init() of its rows, so it cannot use
// m_setup or any path below the home.
class SandboxAccessManagerTest : public QObject {
    Q_OBJECT

    std::unique_ptr<Setup> m_setup;
    // Collects log texts from the moment it is created until it is cleared or destroyed.
    std::unique_ptr<Log::Capture> m_capture;

    // The manager writes to two places, and tests compare them apart: its own log lines here,
    // where many paths show as <private>, and below the diagnostics notes, which name the vault by
    // its id.
    QStringList lines() const { return m_capture->texts(u"SandboxAccessManager"); }
    QStringList notes() const { return m_capture->texts(u"diagnostics"); }

private Q_SLOTS:
    void initTestCase()
    {
        // Runs once before the first test. The expected lists are exact, so a debug line filtered
        // out by the surrounding configuration would make a comparison fail.
        QLoggingCategory::setFilterRules(u"com.pellwick.quorrel.*.debug=true"_s);
    }

    void init()
    {
        // The capture is made second, so nothing logged while the Setup is built ends up in it.
        m_setup = std::make_unique<Setup>();
        m_capture = std::make_unique<Log::Capture>();
    }

    void cleanup()
    {
        // Taken down in the reverse order, so the capture is gone before the manager and its
        // grants are destroyed. A fresh pair for the next row keeps counters, marks and stored
        // grants from leaking into it.
        m_capture.reset();
        m_setup.reset();
    }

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
        // No start and no log line together show that the file was reached without a grant. The
        // stored bytes are also left as they were, neither renewed nor removed.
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
        // All three files exist, so the order of preference alone decides. The same manager then
        // moves on as soon as a path becomes unreadable, which means that the choice is made anew
        // on each call and must not be remembered.
        QCOMPARE(s.manager.readableConfigPath(), xdg);
        s.unreadable.insert(xdg);
        QCOMPARE(s.manager.readableConfigPath(), flatpak);
        s.unreadable.insert(flatpak);
        QCOMPARE(s.manager.readableConfigPath(), snap);
    }

    void configThroughItsStoredGrant()
    {
        Setup &s = *m_setup;
        s.home.writeConfig({});
        // The file in the usual place exists but cannot be read. Existence alone must not be
        // enough to choose it, or the stored grant would never get its turn.
        s.unreadable.insert(s.home.xdgConfigPath());
        const QString config = s.configBehindGrant();
        QVERIFY(s.manager.hasConfigAccess());
        // Starts at -1 so that work which never ran can be told from work which ran without an
        // open access, where the count would be 0. The expected path is 1 during the work and 0
        // after it.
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
        // The failure column selects how the test spoils the grant: "none" stores nothing, "moved"
        // renames the file away, and "refused" leaves it in place but unreadable. In the last two
        // rows hasConfigAccess() is true although withConfigAccess() throws, so callers must still
        // handle the exception after a positive answer.
        QTest::addColumn<QString>("failure");
        QTest::addColumn<bool>("hasConfigAccess");
        QTest::addColumn<SandboxAccessError>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("logLines");

        QTest::newRow("no grant stored")
            << u"none"_s << false << SandboxAccessError(SandboxAccessError::bookmarkNotFound)
            << u"No saved permission for this location"_s
            << QStringList { u"No bookmark found for Obsidian config"_s };
        // A stored grant counts as access even when it no longer resolves.
        QTest::newRow("grant no longer resolves")
            << u"moved"_s << true
            << SandboxAccessError(
                   SandboxAccessError::bookmarkResolutionFailed, u"No such file or directory"_s)
            << u"Failed to resolve bookmark: No such file or directory"_s
            << QStringList { u"Failed to resolve bookmark: <private>"_s };
        QTest::newRow("start refused")
            << u"refused"_s << true << SandboxAccessError(SandboxAccessError::accessDenied)
            << u"Access denied to security-scoped resource"_s
            << QStringList { u"Failed to start accessing security-scoped resource for config"_s };
    }
    void configAccessFailures()
    {
        QFETCH(QString, failure);
        QFETCH(bool, hasConfigAccess);
        QFETCH(SandboxAccessError, error);
        QFETCH(QString, description);
        QFETCH(QStringList, logLines);
        Setup &s = *m_setup;
        if (failure != u"none") {
            const QString config = s.configBehindGrant();
            if (failure == u"moved")
                QVERIFY(QFile::rename(config, config + u".moved"_s));
            else
                s.unreadable.insert(config);
        }
        QCOMPARE(s.manager.hasConfigAccess(), hasConfigAccess);
        // Leaves the lines of withConfigAccess() alone to be compared, without anything from the
        // steps above.
        m_capture->clear();
        bool ran = false;
        // QFAIL returns from the test function, so work that is let through ends the test there.
        // An exception of another type is not caught here and cannot pass for the expected one.
        try {
            s.manager.withConfigAccess([&](const QUrl &) { ran = true; });
            QFAIL("no error thrown");
        } catch (const SandboxAccessError &thrown) {
            QCOMPARE(thrown, error);
            QCOMPARE(thrown.description(), description);
            QCOMPARE(QString::fromUtf8(thrown.what()), description);
        }
        QVERIFY(!ran);
        QCOMPARE(lines(), logLines);
        s.expectBalanced();
        // The marks belong to vaults, so a failing configuration grant must not add one, whichever
        // way it fails.
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString>());
    }

    void configAccessIsClosedWhenTheWorkThrows()
    {
        Setup &s = *m_setup;
        s.configBehindGrant();
        try {
            // The return type is spelled out because a body that only throws would be deduced as
            // void. This covers the wrapper with work that yields a value; the test for a single
            // vault throws from void work.
            s.manager.withConfigAccess([](const QUrl &) -> int { throw WorkFailed { 7 }; });
            QFAIL("no error thrown");
        } catch (const WorkFailed &failed) {
            QCOMPARE(failed.code, 7);
        }
        // One start proves that the access really was open when the exception left the work.
        // Without this check, a wrapper that never started anything would pass as balanced.
        QCOMPARE(s.grants.startCount(), 1);
        s.expectBalanced();
    }

    // ---- every vault ----

    void allVaultAccessOpensWhatItCanAndMarksTheRest()
    {
        Setup &s = *m_setup;
        const QString good = s.grantedFolder(u"good"_s, u"Good"_s);
        const QString replaced = s.grantedFolder(u"replaced"_s, u"Replaced"_s);
        const QString removed = s.grantedFolder(u"removed"_s, u"Removed"_s);
        const QString locked = s.grantedFolder(u"locked"_s, u"Locked"_s);
        // Kept from before the folder is replaced, to be compared with the table after the pass.
        // The four ids cover the four outcomes: "good" opens, "replaced" opens with a stale grant,
        // "removed" does not resolve, and "locked" resolves but its start is refused.
        const QByteArray replacedGrant = s.manager.storedVaultBookmarks()->value(u"replaced"_s);
        s.replaceFolder(replaced);
        QVERIFY(QDir(removed).removeRecursively());
        s.unreadable.insert(locked);
        m_capture->clear();

        QHash<QString, QUrl> seen;
        int openDuringWork = 0;
        // The work runs once with those vaults that could be opened, so two bad grants out of four
        // neither throw nor keep it from running. Its return value is handed back by the wrapper.
        const int answer = s.manager.withAllVaultAccess([&](const QHash<QString, QUrl> &opened) {
            seen = opened;
            openDuringWork = s.grants.outstandingCount();
            return 42;
        });
        QCOMPARE(answer, 42);
        QCOMPARE(seen,
            (QHash<QString, QUrl> { { u"good"_s, QUrl::fromLocalFile(good) },
                { u"replaced"_s, QUrl::fromLocalFile(replaced) } }));
        QCOMPARE(openDuringWork, 2);
        s.expectBalanced();
        // Only the two that failed are marked. A stale grant that could be renewed is no reason to
        // ask the user again.
        QCOMPARE(
            s.manager.vaultsWithBrokenBookmarks(), (QSet<QString> { u"removed"_s, u"locked"_s }));

        // The replaced folder's grant was renewed under its id right after its start.
        const QByteArray renewed = s.manager.storedVaultBookmarks()->value(u"replaced"_s);
        QVERIFY(renewed != replacedGrant);
        // The renewed grant resolves to the same path and is no longer stale, so the next pass has
        // nothing to renew.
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
        // One note for each vault, in the same order. The ten lines above split into one for good,
        // one for locked, three for removed, three for replaced and two stops at the end. The
        // locked vault has no "Marked vault" line there; its marking shows up in this list alone.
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
        // One refusal is used up by the first try, so the retry reaches the real check and
        // succeeds.
        s.refusals.insert(folder, 1);
        const QHash<QString, QUrl> seen = s.manager.withAllVaultAccess(
            [](const QHash<QString, QUrl> &opened) { return opened; });
        QCOMPARE(seen.keys(), QStringList { u"v"_s });
        // The counts come to one refusal, one start and one stop. Were the refused try counted as
        // a start, there would be two starts against one stop and the balance check would fail.
        QCOMPARE(s.grants.refusedCount(), 1);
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
        // Both vaults were open when the work threw, so both have to be stopped; closing just one
        // would leave an access outstanding.
        QCOMPARE(s.grants.startCount(), 2);
        s.expectBalanced();
    }

    void aMalformedTableCountsAsNone()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Vault"_s);
        // Entry a is a proper grant and entry b a text. One bad entry spoils the whole table, so
        // even a is not found by any of the calls below.
        s.defaults.setValue(u"VaultBookmarks"_s,
            QVariantMap { { u"a"_s, *s.grants.create(folder) }, { u"b"_s, u"not bytes"_s } });
        QVERIFY(!s.manager.hasBookmark(u"a"_s));
        QVERIFY(!s.manager.hasBookmark(u"b"_s));
        QVERIFY(!s.manager.storedVaultBookmarks());
        const QHash<QString, QUrl> seen = s.manager.withAllVaultAccess(
            [](const QHash<QString, QUrl> &opened) { return opened; });
        QVERIFY(seen.isEmpty());
        // Asking for the vault by id finds no grant and marks it. The pass over all vaults just
        // before saw an empty table and marked nothing, so a is the single mark.
        QCOMPARE(s.manager.beginLongLivedAccess(u"a"_s), std::nullopt);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"a"_s });
        QVERIFY_THROWS_EXCEPTION(
            SandboxAccessError, s.manager.withVaultAccess(u"a"_s, [](const QUrl &) {}));

        // The next grant starts a fresh table, dropping the malformed entries.
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"c"_s);
        QCOMPARE(s.manager.storedVaultBookmarks()->keys(), QStringList { u"c"_s });
        // A value that is no map at all is treated like a map with a bad entry. It also overwrites
        // the table that held c, so c is gone.
        s.defaults.setValue(u"VaultBookmarks"_s, u"a text"_s);
        QVERIFY(!s.manager.hasBookmark(u"c"_s));
    }

    // ---- one vault, for background work ----

    void singleVaultAccessFailures_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<SandboxAccessError>("error");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("logLines");

        // The error carries the id, which becomes part of its description, while the log line
        // hides it as <private>.
        QTest::newRow("no grant for the id")
            << u"none"_s << SandboxAccessError(SandboxAccessError::vaultNotFound, u"v1"_s)
            << u"Vault not found: v1"_s
            << QStringList { u"No bookmark found for vault: <private>"_s };
        QTest::newRow("grant no longer resolves")
            << u"removed"_s
            << SandboxAccessError(
                   SandboxAccessError::bookmarkResolutionFailed, u"No such file or directory"_s)
            << u"Failed to resolve bookmark: No such file or directory"_s
            << QStringList { u"Failed to resolve bookmark: <private>"_s };
        // One refusal is enough: there is no second try here.
        QTest::newRow("start refused once")
            << u"refusedOnce"_s << SandboxAccessError(SandboxAccessError::accessDenied)
            << u"Access denied to security-scoped resource"_s
            << QStringList {
                   u"Failed to start accessing security-scoped resource for vault: <private>"_s
               };
    }
    void singleVaultAccessFailures()
    {
        QFETCH(QString, failure);
        QFETCH(SandboxAccessError, error);
        QFETCH(QString, description);
        QFETCH(QStringList, logLines);
        Setup &s = *m_setup;
        // Both other failures need a stored grant to begin with. For "refusedOnce" the counter is
        // 1, so a second try would succeed and run the work; the thrown accessDenied therefore
        // proves that there was a single try, unlike in the pass over all vaults.
        if (failure != u"none") {
            const QString folder = s.grantedFolder(u"v1"_s, u"V1"_s);
            if (failure == u"removed")
                QVERIFY(QDir(folder).removeRecursively());
            else
                s.refusals.insert(folder, 1);
        }
        m_capture->clear();
        bool ran = false;
        try {
            s.manager.withVaultAccess(u"v1"_s, [&](const QUrl &) { ran = true; });
            QFAIL("no error thrown");
        } catch (const SandboxAccessError &thrown) {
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
        s.replaceFolder(folder);
        // Read from inside the work, because a look at the table afterwards could not tell whether
        // the grant was renewed before the work or after it.
        QByteArray storedDuringWork;
        const QUrl seen = s.manager.withVaultAccess(u"v"_s, [&](const QUrl &url) {
            storedDuringWork = s.manager.storedVaultBookmarks()->value(u"v"_s);
            return url;
        });
        QCOMPARE(seen, QUrl::fromLocalFile(folder));
        QVERIFY(!s.grants.resolve(storedDuringWork)->isStale);
        s.expectBalanced();
        // Renewing the grant happens within the one access already open and does not start a
        // second.
        QCOMPARE(s.grants.startCount(), 1);
    }

    void singleVaultAccessIsClosedWhenTheWorkThrows()
    {
        Setup &s = *m_setup;
        s.grantedFolder(u"v"_s, u"Vault"_s);
        m_capture->clear();
        try {
            s.manager.withVaultAccess(u"v"_s, [](const QUrl &) { throw WorkFailed { 3 }; });
            QFAIL("no error thrown");
        } catch (const WorkFailed &failed) {
            QCOMPARE(failed.code, 3);
        }
        s.expectBalanced();
        // The stop line is logged although the work threw, so closing does not depend on a normal
        // return.
        QCOMPARE(lines(),
            (QStringList { u"Started scoped access to vault: <private>"_s,
                u"Stopped accessing vault: <private>"_s }));
    }

    void singleVaultAccessNestsInsideTheLongLivedOne()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        QVERIFY(s.manager.beginLongLivedAccess(u"v"_s));
        // Accesses to the same folder are counted, not shared: one from the selection plus one
        // from the wrapper makes 2 during the work. Afterwards 1 is left, so background work
        // ending does not take the folder away from the selected vault.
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
        m_capture->clear();

        // Each successful selection takes one access and gives up the one held before. After a, b
        // and b again there have been three starts and two stops, which leaves one outstanding,
        // for b.
        QCOMPARE(s.manager.beginLongLivedAccess(u"a"_s), QUrl::fromLocalFile(a));
        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), QUrl::fromLocalFile(b));
        QCOMPARE(s.grants.outstandingCount(a), 0);
        QCOMPARE(s.grants.outstandingCount(b), 1);
        // Selecting the held vault again starts anew and stops the old access.
        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), QUrl::fromLocalFile(b));
        QCOMPARE(s.grants.outstandingCount(), 1);
        QCOMPARE(s.grants.startCount(), 3);
        QCOMPARE(s.manager.activeVaultAccess(),
            (SandboxAccessManager::ActiveVaultAccess { u"b"_s, QUrl::fromLocalFile(b) }));

        // A vault without a grant keeps the held access.
        QCOMPARE(s.manager.beginLongLivedAccess(u"c"_s), std::nullopt);
        QCOMPARE(s.grants.outstandingCount(b), 1);
        QCOMPARE(s.manager.activeVaultAccess()->id, u"b"_s);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"c"_s });

        // The selections account for 2, 3, 3 and 3 lines. A switch logs the stop of the old vault
        // between the announcement and the new start, and the failed selection of c has no stop
        // line at all. Ids and paths appear in clear text here, unlike in the lines of the scoped
        // wrappers.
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
        // PATH stands for the folder of vault b, which is not known yet because the home is made
        // later, by init(). The test puts the real path in before it compares.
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
        // Vault a has to be held first, since the point is what becomes of it when selecting b
        // fails.
        QVERIFY(s.manager.beginLongLivedAccess(u"a"_s));
        if (failure == u"removed")
            QVERIFY(QDir(b).removeRecursively());
        else
            s.unreadable.insert(b);
        m_capture->clear();

        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), std::nullopt);
        // Changes the fetched list in place; the row without PATH is left as it is.
        logLines.replaceInStrings(u"PATH"_s, b);
        QCOMPARE(lines(), logLines);
        QCOMPARE(notes(), QStringList { note });
        QCOMPARE(s.manager.activeVaultAccess()->id, u"a"_s);
        // One access for a and one in total: the old one was not stopped, and the failed try for b
        // left nothing open.
        QCOMPARE(s.grants.outstandingCount(a), 1);
        QCOMPARE(s.grants.outstandingCount(), 1);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"b"_s });

        // Asking again marks nothing new, so the marking line is not repeated.
        m_capture->clear();
        QCOMPARE(s.manager.beginLongLivedAccess(u"b"_s), std::nullopt);
        QVERIFY(!lines().contains(u"Marked vault as needing re-grant: b"_s));
    }

    void aNewGrantClearsTheBrokenMark()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Vault"_s);
        // No grant has been stored for the id yet, so the selection fails and sets the mark that
        // the rest of the test is about.
        QCOMPARE(s.manager.beginLongLivedAccess(u"v"_s), std::nullopt);
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"v"_s });

        // A grant that cannot be made leaves the mark.
        m_capture->clear();
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder + u"/absent"_s), u"v"_s);
        QCOMPARE(lines(), QStringList { u"Error creating vault bookmark: <private>"_s });
        QVERIFY(!s.manager.hasBookmark(u"v"_s));
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"v"_s });

        m_capture->clear();
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"v"_s);
        // This is the entire log of the save: clearing the mark this way adds no line of its own,
        // whereas a successful selection logs that the flag was cleared.
        QCOMPARE(lines(), QStringList { u"Saved bookmark for vault: <private>"_s });
        QVERIFY(s.manager.hasBookmark(u"v"_s));
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }

    void aSuccessfulSelectionClearsTheBrokenMark()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        s.unreadable.insert(folder);
        QCOMPARE(s.manager.beginLongLivedAccess(u"v"_s), std::nullopt);
        // The grant was good all along and only the start was refused. Once the folder can be read
        // again, selecting it is enough to clear the mark, and no new grant is needed.
        s.unreadable.clear();
        m_capture->clear();
        QVERIFY(s.manager.beginLongLivedAccess(u"v"_s));
        QVERIFY(lines().contains(u"Cleared broken-bookmark flag for vault: v"_s));
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }

    void markingOnTheMainThreadSaysWhetherItWasNew()
    {
        Setup &s = *m_setup;
        // On the main thread the set is changed at once, so the second call finds the id already
        // there and returns false.
        QVERIFY(s.manager.markBroken(u"v"_s));
        QVERIFY(!s.manager.markBroken(u"v"_s));
    }

    void markingFromAnotherThreadIsPostedToTheMainThread()
    {
        Setup &s = *m_setup;
        // Marked in advance to show a difference between threads: the worker's call for the same
        // id returns true, although on the main thread it would return false. Off the main thread
        // the result does not tell whether the mark was new.
        s.manager.markBroken(u"v"_s);
        bool first = false;
        bool second = false;
        std::thread worker([&] {
            first = s.manager.markBroken(u"v"_s);
            second = s.manager.markBroken(u"w"_s);
        });
        // The join makes the two plain bools readable here without a lock. It does not run the
        // event loop, so the posted insertion of w is still pending.
        worker.join();
        QVERIFY(first);
        QVERIFY(second);
        // Not inserted yet: the insertion waits for the main thread's event loop.
        QCOMPARE(s.manager.vaultsWithBrokenBookmarks(), QSet<QString> { u"v"_s });
        // QTRY_COMPARE processes events while it waits, which lets the insertion happen.
        QTRY_COMPARE(s.manager.vaultsWithBrokenBookmarks(), (QSet<QString> { u"v"_s, u"w"_s }));
    }

    void aRegrantOffTheMainThreadClearsAMarkMadeBeforeIt()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"Vault"_s);
        // The mark is made before the grant, so applying the two changes in the other order would
        // leave a vault marked that has just been granted.
        std::thread worker([&] {
            s.manager.markBroken(u"v"_s);
            s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"v"_s);
        });
        worker.join();
        // The grant itself is already stored when the worker ends; it is the change to the marks
        // that waits for the main thread.
        QVERIFY(s.manager.hasBookmark(u"v"_s));
        // Both steps wait for the main thread and apply in the order they were made; once
        // work posted after them has run, so have they.
        bool settled = false;
        // Waiting for an empty set directly would prove nothing, since it is empty before either
        // step has run. The flag is captured by reference and has to outlive the posted call.
        MainThread::post([&settled] { settled = true; });
        QTRY_VERIFY(settled);
        QVERIFY(s.manager.vaultsWithBrokenBookmarks().isEmpty());
    }

    // ---- stored grants ----

    void replacingFindsTheConfigurationGrantFirst()
    {
        Setup &s = *m_setup;
        const QString config = s.configBehindGrant();
        const QString folder = s.grantedFolder(u"v"_s, u"Vault"_s);
        const QByteArray vaultGrant = s.manager.storedVaultBookmarks()->value(u"v"_s);
        const QByteArray fresh = *s.grants.create(config);
        // The stored grant to overwrite is looked up by the given URL. It matches the
        // configuration, so the vault table must stay untouched.
        s.manager.replaceStoredBookmark(fresh, QUrl::fromLocalFile(config));
        QCOMPARE(s.defaults.bytes(u"ObsidianConfigBookmark"_s), fresh);
        QCOMPARE(s.manager.storedVaultBookmarks()->value(u"v"_s), vaultGrant);

        const QByteArray freshVault = *s.grants.create(folder);
        // The bytes belong to the vault's folder but the URL names another one. No stored grant
        // matches it, so nothing is replaced and the new bytes are not added either.
        s.manager.replaceStoredBookmark(freshVault, QUrl::fromLocalFile(folder + u"/other"_s));
        QCOMPARE(s.manager.storedVaultBookmarks()->value(u"v"_s), vaultGrant);
    }

    void renewingReplacesOnlyOneOfTwoGrantsOfTheSameFolder()
    {
        Setup &s = *m_setup;
        const QString folder = s.grantedFolder(u"a"_s, u"Shared"_s);
        s.manager.saveVaultBookmark(QUrl::fromLocalFile(folder), u"b"_s);
        // A single replacement makes both grants stale, as they point to the same path.
        s.replaceFolder(folder);
        s.manager.withAllVaultAccess([](const QHash<QString, QUrl> &) {});
        const QMap<QString, QByteArray> table = *s.manager.storedVaultBookmarks();
        // Both were stale when the pass began; whichever was renewed first now matches both
        // renewals, the other is left as it was.
        const int staleLeft = int(s.grants.resolve(table.value(u"a"_s))->isStale)
            + int(s.grants.resolve(table.value(u"b"_s))->isStale);
        // The sum counts stale grants: 2 would mean that neither was renewed, 0 that both were.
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
        // The file is written in its usual place, copied and then removed there, so the manager
        // cannot find a configuration without asking.
        QVERIFY(QFile::copy(s.home.writeConfig({}), config));
        QVERIFY(QFile::remove(s.home.xdgConfigPath()));
        s.prompts.answers = { folder };

        const std::optional<QUrl> url = s.manager.requestConfigAccess();
        // The user picks the folder, but the result and the stored grant are for the obsidian.json
        // inside it.
        QCOMPARE(url, QUrl::fromLocalFile(config));
        AccessPrompts::FolderPanel expected;
        expected.title = u"Grant Access to Obsidian Configuration"_s;
        expected.message
            = u"You're viewing the Obsidian folder. Just click 'Grant Access' to continue."_s;
        expected.prompt = u"Grant Access"_s;
        expected.showsHiddenFiles = true;
        // The panel opens in the usual folder, not the one that gets chosen. That path runs
        // through .config, whose name starts with a dot, so it would be invisible in a panel that
        // does not show hidden files.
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
        // The single start comes from withConfigAccess() just above, so the prompt stored its
        // grant without leaving an access open.
        QCOMPARE(s.grants.startCount(), 1);
        s.expectBalanced();
    }

    void configPromptStartsInTheFlatpakFolderWhenOnlyThatExists()
    {
        Setup &s = *m_setup;
        // With no configuration anywhere, the usual folder is the fallback. The choice is made on
        // each call, so the Flatpak file written next changes the answer of the same manager.
        QCOMPARE(s.manager.configFolderForPrompt(), s.home.root() + u"/.config/obsidian"_s);
        s.home.writeConfig({}, Test::ObsidianHome::Location::Flatpak);
        QCOMPARE(s.manager.configFolderForPrompt(),
            s.home.root() + u"/.var/app/md.obsidian.Obsidian/config/obsidian"_s);
    }

    void configPromptRefusals_data()
    {
        // An answer without a value means that the user cancelled, which brings no warning. A
        // folder name stands for a choice that is turned down with one.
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
        // The row holds just a relative name, because the home did not exist when the rows were
        // built. The real folder is made here, without a configuration file in it.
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
        QVERIFY(!s.defaults.contains(u"ObsidianConfigBookmark"_s));
        QCOMPARE(lines(), QStringList());
        // Asking again is the caller's decision: one panel only.
        QCOMPARE(s.prompts.panels.size(), 1);
    }

    void configPromptAcceptsAnythingNamedObsidianJson()
    {
        Setup &s = *m_setup;
        const QString folder = s.home.makeFolder(u"odd"_s, false);
        // Creates a directory with that name, not a file. It is accepted all the same, so a caller
        // cannot take a returned URL as proof of a readable file.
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
        // An optional holding an empty string still has a value, so the title uses the form with a
        // name and ends after the colon. The row without a value gets the general title and
        // message instead.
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
        // The answer deliberately differs from the suggested folder, to show that the suggestion
        // sets where the panel starts and does not limit the choice.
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
        // The vault prompt stores nothing by itself, unlike the one for the configuration. The
        // caller has to pass the returned folder to saveVaultBookmark() together with an id.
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
        // The second argument decides whether the folder gets a .obsidian directory, so it is set
        // in the "folder" row alone.
        const QString folder = s.home.makeFolder(u"My Notes"_s, setup == u"folder");
        if (setup == u"file") {
            // Creates a plain file of that name. It is turned down, so the check for a vault wants
            // a directory, stricter than the check for obsidian.json, where a bare name is enough.
            QFile file(folder + u"/.obsidian"_s);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
        s.prompts.answers = { folder };
        const std::optional<QUrl> url
            = s.manager.requestVaultAccess(u"Notes"_s, std::nullopt, true);
        QCOMPARE(url.has_value(), accepted);
        if (accepted) {
            QVERIFY(s.prompts.warnings.isEmpty());
            return;
        }
        // The warning names the folder that was chosen, "My Notes", not the vault name "Notes"
        // passed in with the request.
        const Test::ScriptedAccessPrompts::Warning expected { u"Not an Obsidian Vault"_s,
            u"The selected folder \"My Notes\" doesn't contain a .obsidian configuration folder. "
            u"Please choose the vault folder itself — not a parent folder. Open the vault in "
            u"Obsidian first if it hasn't been opened yet."_s };
        QCOMPARE(s.prompts.warnings, QList<Test::ScriptedAccessPrompts::Warning> { expected });
    }

    void cancellingTheVaultPromptReturnsNothing()
    {
        Setup &s = *m_setup;
        // No answer was scripted, and the prompt then counts as cancelled. Even with the check for
        // a vault switched on, there is no folder to check and so no warning.
        QCOMPARE(s.manager.requestVaultAccess(std::nullopt, std::nullopt, true), std::nullopt);
        QVERIFY(s.prompts.warnings.isEmpty());
        QCOMPARE(lines(), QStringList());
    }

    void errorTexts_data()
    {
        // Covers the three kinds of error that no test above produces, so their texts are checked
        // on errors built by hand.
        QTest::addColumn<SandboxAccessError>("error");
        QTest::addColumn<QString>("description");
        using E = SandboxAccessError;
        QTest::newRow("stale") << E(E::bookmarkStale)
                               << u"Permission expired, please re-grant access"_s;
        QTest::newRow("config missing")
            << E(E::configFileNotFound) << u"Obsidian configuration file not found"_s;
        QTest::newRow("config unreadable")
            << E(E::configFileUnreadable) << u"Cannot read Obsidian configuration file"_s;
    }
    void errorTexts()
    {
        QFETCH(SandboxAccessError, error);
        QFETCH(QString, description);
        QCOMPARE(error.description(), description);
    }
};

} // namespace Quorrel

// Stands outside the namespace and therefore needs the qualified class name. The moc file included
// after it is required because a class with Q_OBJECT is defined in a source file, and it has to
// follow the full class definition.
QRL_TEST_MAIN(Quorrel::SandboxAccessManagerTest)
#include "sandboxaccessmanagertest.moc"
