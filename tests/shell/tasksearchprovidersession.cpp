// The desktop searches' view of a running vault, over a private session bus (see
// tests/run-in-session.sh): GNOME Shell's SearchProvider2 and KRunner's krunner1 answer from
// the task search index, and opening a result selects the task in the app as "Open Task" does.
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QSignalSpy>

#include "app/editpipeline.h"
#include "app/vaultsession.h"
#include "intents/entities/taskdesktopsearchindex.h"
#include "platform/desktopsearch/fileentityindex.h"
#include "shell/krunneradaptor.h"
#include "shell/processintents.h"
#include "shell/tasksearchprovider.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

using Test::AppHarness;
using Test::TempVault;

namespace {

const QString gnomeInterface = u"org.gnome.Shell.SearchProvider2"_s;
const QString krunnerInterface = u"org.kde.krunner1"_s;

} // namespace

// Qt Test runs initTestCase() first, then init() before each test slot in declaration order. The
// vault, state and exported provider are built once and shared, so a slot may rely only on what
// init() resets and on m_milkId, which initTestCase() looks up.
class TaskSearchProviderSession : public QObject {
    Q_OBJECT

    TempVault m_folder { { u"Home/Chores.md"_s,
                             u"## Errands\n- [ ] Buy milk #home 📅 2024-05-06\n- [x] Milk the cow\n"
                             u"- [ ] Bake bread\n"_s },
        { u"Work.md"_s, u"- [ ] Write report\n"_s } };
    // m_desktopSearch is constructed from this index and the provider searches the same one, so
    // what the app publishes is what the bus calls find. It must stay declared before
    // m_desktopSearch.
    FileEntityIndex m_index { {} };
    TaskDesktopSearchIndex m_desktopSearch { m_index };
    // These three are made in this order in initTestCase() and released in reverse in
    // cleanupTestCase().
    std::unique_ptr<AppHarness> m_harness;
    std::unique_ptr<ProcessIntents> m_intents;
    std::unique_ptr<TaskSearchProvider> m_provider;
    int m_raised = 0;
    QString m_milkId;

    // Calls the exported object from a second connection, as the desktop shell would, while
    // this thread keeps serving the call.
    QDBusMessage call(const QString &path, const QString &interface, const QString &method,
        const QVariantList &arguments)
    {
        // The unique name of this process's own connection is the destination, so the test needs
        // no well-known bus name.
        QDBusMessage message = QDBusMessage::createMethodCall(
            QDBusConnection::sessionBus().baseService(), path, interface, method);
        message.setArguments(arguments);
        // connectToBus() returns the connection already opened under the name "shell" on later
        // calls. BlockWithGui runs an event loop while it waits; a plain Block would hold up the
        // very thread that has to answer, and the call would end in a timeout.
        return QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"shell"_s)
            .call(message, QDBus::BlockWithGui, 60000);
    }
    QDBusMessage callGnome(const QString &method, const QVariantList &arguments)
    {
        return call(TaskSearchProvider::gnomeObjectPath(), gnomeInterface, method, arguments);
    }
    QDBusMessage callKRunner(const QString &method, const QVariantList &arguments)
    {
        return call(TaskSearchProvider::krunnerObjectPath(), krunnerInterface, method, arguments);
    }
    // Openings report back from the pool after the test that started them may have moved on,
    // so a test waits for its own id's report, never for a count any earlier opening can make.
    void expectMilkSelected(const QSignalSpy &opened)
    {
        // The whole argument list of each recorded signal is compared, so the spy has to exist
        // before the call that opens the task. A failed check returns from this helper only, which
        // is why callers put it last.
        QTRY_VERIFY_WITH_TIMEOUT(opened.contains(QVariantList { m_milkId }), 60000);
        QVERIFY(m_harness->state->selectedTask().has_value());
        // The task's text keeps the tag but not the due date, while the title offered to the
        // desktop is just "Buy milk".
        QCOMPARE(m_harness->state->selectedTask()->text, u"Buy milk #home"_s);
        QVERIFY(m_raised > 0);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        m_harness = std::make_unique<AppHarness>();
        // The setting, the vault and the replaced search index must all be in place before
        // start(), since the search at the end of this method relies on what that first indexing
        // publishes.
        m_harness->defaults.setBoolean(u"spotlightIndexingEnabled"_s, true);
        m_harness->vaultManager.vaults = { m_harness->vaultFor(m_folder) };
        m_harness->provideObsidianConfig();
        AppServices services = m_harness->services();
        // services() hands out the harness's recording index. Swapping in m_desktopSearch sends
        // the tasks to m_index instead, and the state is then built here because make() would use
        // the unchanged services.
        services.desktopSearch = &m_desktopSearch;
        m_harness->state = std::make_unique<AppState>(services);
        m_harness->state->session().start();
        QVERIFY(m_harness->state->waitUntilIdleForTesting());

        m_intents = std::make_unique<ProcessIntents>(*m_harness->state, m_harness->access,
            m_harness->identityStore, m_harness->noteFiles, m_harness->noteWrites, m_harness->clock,
            [this] { ++m_raised; });
        // The provider takes its environment and query pool from m_intents, so m_intents must be
        // made first and outlive it. Its error text goes to the state's edits, where
        // aTaskThatIsGoneIsSaidSo() reads it back.
        m_provider = std::make_unique<TaskSearchProvider>(m_index, m_intents->environment(),
            m_harness->identityStore, m_intents->queryPool(),
            [this](const QString &text) { m_harness->state->edits().showError(text); });
        // This must be the connection whose unique name call() addresses.
        QVERIFY(m_provider->exportOn(QDBusConnection::sessionBus()));
        // The vault text doesn't show the id, so it is read from the index. "buy" matches one
        // task, whereas "milk" also stands in the finished one; the size check guards first()
        // against an empty list.
        const QList<EntityIndexRecord> milk
            = m_index.search(TaskDesktopSearchIndex::entityType.toString(), { u"buy"_s }, 20);
        QCOMPARE(milk.size(), 1);
        m_milkId = milk.first().id;
    }

    void cleanupTestCase()
    {
        // Reverse order of construction: the provider uses m_intents, and both use objects owned
        // by the harness.
        m_provider.reset();
        m_intents.reset();
        m_harness.reset();
    }

    void init()
    {
        // Without this, the task selected by one test would still be selected in the next and
        // could satisfy its checks with nothing opened.
        m_harness->state->setSelectedTaskRef(std::nullopt);
        m_raised = 0;
    }

    void gnomeFindsDescribesAndOpensATask()
    {
        QSignalSpy opened(m_provider.get(), &TaskSearchProvider::taskOpened);
        const QDBusMessage initial
            = callGnome(u"GetInitialResultSet"_s, { QStringList { u"milk"_s } });
        QCOMPARE(initial.type(), QDBusMessage::ReplyMessage);
        // The finished "Milk the cow" is not offered.
        QCOMPARE(initial.arguments().value(0).toStringList(), QStringList({ m_milkId }));

        // The arguments are the earlier result ids, then the new terms. "milk" matches the title
        // and "ERRANDS" the heading above the task, so the terms are matched regardless of case
        // and beyond the title.
        const QDBusMessage narrowed = callGnome(u"GetSubsearchResultSet"_s,
            { QStringList { m_milkId }, QStringList { u"milk"_s, u"ERRANDS"_s } });
        QCOMPARE(narrowed.arguments().value(0).toStringList(), QStringList({ m_milkId }));

        // Two ids go in and one map comes back: an id that matches no task is left out and doesn't
        // fail the call.
        const QDBusMessage metas
            = callGnome(u"GetResultMetas"_s, { QStringList { m_milkId, u"no-such-id"_s } });
        QCOMPARE(metas.type(), QDBusMessage::ReplyMessage);
        QList<QVariantMap> maps;
        // Qt delivers a list of maps as an undecoded QDBusArgument, so it has to be streamed into
        // a typed list before it can be examined.
        metas.arguments().value(0).value<QDBusArgument>() >> maps;
        QCOMPARE(maps.size(), 1);
        QCOMPARE(maps.first().value(u"id"_s).toString(), m_milkId);
        QCOMPARE(maps.first().value(u"name"_s).toString(), u"Buy milk"_s);
        // The description joins heading and note name: "## Errands" in Home/Chores.md gives
        // "Errands — Chores", without folder or extension.
        QCOMPARE(maps.first().value(u"description"_s).toString(), u"Errands — Chores"_s);

        // The timestamp has to be written 0u: a plain 0 would travel as a signed integer and give
        // the call a different D-Bus signature.
        const QDBusMessage activated
            = callGnome(u"ActivateResult"_s, { m_milkId, QStringList { u"milk"_s }, 0u });
        QCOMPARE(activated.type(), QDBusMessage::ReplyMessage);
        expectMilkSelected(opened);
    }

    void krunnerFindsAndOpensTheSameTask()
    {
        QSignalSpy opened(m_provider.get(), &TaskSearchProvider::taskOpened);
        // Surrounding spaces and capitals in the query must not change the result.
        const QDBusMessage reply = callKRunner(u"Match"_s, { u"  MILK  "_s });
        QCOMPARE(reply.type(), QDBusMessage::ReplyMessage);
        QList<KRunnerMatch> matches;
        reply.arguments().value(0).value<QDBusArgument>() >> matches;
        QCOMPARE(matches.size(), 1);
        QCOMPARE(matches.first().id, m_milkId);
        QCOMPARE(matches.first().text, u"Buy milk"_s);
        QCOMPARE(matches.first().properties.value(u"subtext"_s).toString(), u"Errands — Chores"_s);

        // Several matches keep the index's order as falling relevance: the title prefix first.
        const QDBusMessage ranked = callKRunner(u"Match"_s, { u"b"_s });
        QList<KRunnerMatch> both;
        ranked.arguments().value(0).value<QDBusArgument>() >> both;
        // Both "Buy milk" and "Bake bread" contain words starting with "b"; the remaining open
        // task, "Write report", has no such letter.
        QCOMPARE(both.size(), 2);
        QCOMPARE(both.at(0).text, u"Buy milk"_s);
        QCOMPARE(both.at(1).text, u"Bake bread"_s);
        QVERIFY(both.at(0).relevance > both.at(1).relevance);

        QCOMPARE(callKRunner(u"Actions"_s, {}).type(), QDBusMessage::ReplyMessage);
        QCOMPARE(callKRunner(u"Run"_s, { m_milkId, QString() }).type(), QDBusMessage::ReplyMessage);
        expectMilkSelected(opened);
    }

    void aTaskThatIsGoneIsSaidSo()
    {
        QSignalSpy opened(m_provider.get(), &TaskSearchProvider::taskOpened);
        // The reply is not examined here. The outcome is awaited through taskOpened, which is
        // emitted for an opening that fails as well.
        callGnome(u"ActivateResult"_s, { u"no-such-id"_s, QStringList {}, 0u });
        QTRY_VERIFY_WITH_TIMEOUT(opened.contains(QVariantList { u"no-such-id"_s }), 60000);
        // Holds only because init() cleared the selection that earlier tests made.
        QVERIFY(!m_harness->state->selectedTaskRef());
        // The window comes forward with the reason in its toast.
        QCOMPARE(m_raised, 1);
        QCOMPARE(m_harness->state->edits().lastError(),
            std::optional<QString>(u"That task no longer exists in your vault."_s));
    }

    void showMoreRaisesTheWindow()
    {
        callGnome(u"LaunchSearch"_s, { QStringList { u"milk"_s }, 0u });
        // The count starts from zero in init(), so exactly one raise is expected from this call.
        QTRY_COMPARE_WITH_TIMEOUT(m_raised, 1, 60000);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::TaskSearchProviderSession)
#include "tasksearchprovidersession.moc"
