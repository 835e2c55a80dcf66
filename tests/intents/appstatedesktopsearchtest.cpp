// The application state driving the desktop-search index of the open tasks end to end: what
// a running vault puts in the index, how publications and the setting change it, and the
// clear when indexing stops.
#include "app/vaultsession.h"
#include "intents/entities/taskdesktopsearchindex.h"
#include "platform/desktopsearch/fileentityindex.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

using Test::AppHarness;
using Test::TempVault;

namespace {

struct Fixture {
    TempVault folder { { u"Home/Chores.md"_s,
                           u"## Errands\n- [ ] Buy milk #home\n- [x] Old task\n"_s },
        { u"Work.md"_s, u"- [ ] Write report 📅 2024-05-06\n"_s } };
    FileEntityIndex index { {} };
    TaskDesktopSearchIndex desktopSearch { index };
    // Last, so the state stops before the index goes.
    AppHarness harness;
    Vault vault = harness.vaultFor(folder);

    AppState &start(bool enabled)
    {
        harness.defaults.setBoolean(u"spotlightIndexingEnabled"_s, enabled);
        AppServices services = harness.services();
        services.desktopSearch = &desktopSearch;
        AppState &state = harness.makeFor({ vault }, services);
        state.session().start();
        [&] { QVERIFY(state.waitUntilIdleForTesting()); }();
        return state;
    }
    QStringList found(const QStringList &terms) const
    {
        QStringList titles;
        for (const EntityIndexRecord &record :
            index.search(TaskDesktopSearchIndex::entityType.toString(), terms, 20))
            titles.append(record.title);
        titles.sort();
        return titles;
    }
    void edit(const QString &note, const QString &text)
    {
        folder.write(note, text);
        harness.state->session().indexer()->reparse({ QUrl::fromLocalFile(folder.path(note)) });
        [&] { QVERIFY(harness.state->waitUntilIdleForTesting()); }();
    }
    void setEnabled(bool enabled)
    {
        harness.defaults.setBoolean(u"spotlightIndexingEnabled"_s, enabled);
        harness.state->session().refreshDesktopSearchIndex();
        [&] { QVERIFY(harness.state->waitUntilIdleForTesting()); }();
    }
};

} // namespace

class AppStateDesktopSearchTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aRunningVaultKeepsItsOpenTasksIndexed()
    {
        Fixture f;
        AppState &state = f.start(true);
        QVERIFY(state.session().isDesktopSearchIndexingAvailable());
        QCOMPARE(f.found({ u"milk"_s }), QStringList({ u"Buy milk"_s }));
        QCOMPARE(f.found({ u"errands"_s, u"chores"_s }), QStringList({ u"Buy milk"_s }));
        QVERIFY(f.found({ u"old"_s }).isEmpty());
        QCOMPARE(f.found({ u"report"_s }), QStringList({ u"Write report"_s }));

        f.edit(u"Work.md"_s, u"- [x] Write report\n- [ ] Send invoice\n"_s);
        QCOMPARE(f.found({ u"e"_s }), QStringList({ u"Buy milk"_s, u"Send invoice"_s }));

        f.folder.remove(u"Home/Chores.md"_s);
        state.session().indexer()->reparse(
            { QUrl::fromLocalFile(f.folder.path(u"Home/Chores.md"_s)) });
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(f.found({ u"e"_s }), QStringList({ u"Send invoice"_s }));
    }

    // The sync takes each line's id from the reconcile pass before it: the identity store
    // is left no lookup line per task, which it would keep for the whole run.
    void aRunningVaultsSyncLeavesTheStoreNoLookupPerTask()
    {
        Fixture f;
        f.start(true);
        QCOMPARE(f.found({ u"report"_s }), QStringList({ u"Write report"_s }));
        for (const QString &note : { u"Home/Chores.md"_s, u"Work.md"_s }) {
            const QUrl url = QUrl::fromLocalFile(f.folder.path(note));
            QVERIFY2(!f.harness.identityStore.lock().state().lookupsByFile.value(url).isCurrent,
                qPrintable(note));
        }
    }

    void theSettingDecidesWhatIsIndexed()
    {
        Fixture f;
        f.start(false);
        QVERIFY(f.found({ u"milk"_s }).isEmpty());
        f.edit(u"Work.md"_s, u"- [ ] Buy more milk\n"_s);
        QVERIFY(f.found({ u"milk"_s }).isEmpty());

        f.setEnabled(true);
        QCOMPARE(f.found({ u"milk"_s }), QStringList({ u"Buy milk"_s, u"Buy more milk"_s }));

        f.setEnabled(false);
        QVERIFY(f.found({ u"milk"_s }).isEmpty());
        QVERIFY(f.desktopSearch.indexedIDsByFile().isEmpty());
    }

    void stoppingIndexingClearsTheIndex()
    {
        Fixture f;
        AppState &state = f.start(true);
        QCOMPARE(f.found({ u"milk"_s }), QStringList({ u"Buy milk"_s }));
        // Off without the settings' refresh: only the stop of the re-selection empties it.
        f.harness.defaults.setBoolean(u"spotlightIndexingEnabled"_s, false);
        state.session().selectVault(f.vault);
        QVERIFY(state.waitUntilIdleForTesting());
        QVERIFY(f.found({ u"milk"_s }).isEmpty());
        QVERIFY(f.desktopSearch.indexedIDsByFile().isEmpty());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AppStateDesktopSearchTest)
#include "appstatedesktopsearchtest.moc"
