#include <QFileInfo>

#include "intentfixture.h"
#include "intents/environment/intentenvironment.h"
#include "intents/runtime/intentsession.h"
#include "intents/runtime/taskintenterror.h"
#include "offmainthread.h"
#include "platform/logging/log.h"
#include "platform/threads/serialqueue.h"
#include "scriptedintenthost.h"
#include "testlib/testmain.h"
#include "vault/discovery/demomodemanager.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;
using Quorrel::Test::ScriptedIntentHost;

namespace Quorrel {

namespace {

struct Fixture : Test::IntentFixture {
    Fixture() { disk.write(u"Inbox.md"_s, u"- [ ] a\n"_s); }

    std::optional<TaskIntentError> requireVaultError()
    {
        return offMainThread([&]() -> std::optional<TaskIntentError> {
            try {
                context.requireVault();
                return std::nullopt;
            } catch (const TaskIntentError &error) {
                return error;
            }
        });
    }
};

} // namespace

class IntentEnvironmentTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void requireVault_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("succeeds");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QStringList>("log");

        const QString unavailable = u"Quorrel can no longer access the vault “Work Notes”. Open "
                                    u"the app and grant access to that folder again."_s;
        QTest::newRow("no vault selected")
            << u"none"_s << false
            << u"No Obsidian vault is selected. Open Quorrel and choose a vault, then try "
               u"again."_s
            << QStringList();
        QTest::newRow("readable vault without a stored grant")
            << u"readable"_s << true << QString() << QStringList();
        QTest::newRow("stored grant") << u"granted"_s << true << QString() << QStringList();
        QTest::newRow("demo vault") << u"demo"_s << true << QString() << QStringList();
        QTest::newRow("broken id with a stored grant")
            << u"broken"_s << false << unavailable << QStringList();
        QTest::newRow("unreadable folder without a grant")
            << u"unreadable"_s << false << unavailable << QStringList();
        QTest::newRow("stored grant, folder deleted")
            << u"deleted"_s << false << unavailable
            << QStringList { u"Vault access probe failed: Failed to resolve bookmark"_s };
    }

    void requireVault()
    {
        QFETCH(QString, setup);
        QFETCH(bool, succeeds);
        QFETCH(QString, error);
        QFETCH(QStringList, log);

        Fixture f;
        QString id = u"v1"_s;
        if (setup == u"demo"_s)
            id = DemoModeManager::demoVaultId.toString();
        if (setup != u"none"_s)
            f.select(id);
        if (setup == u"granted"_s || setup == u"broken"_s || setup == u"deleted"_s)
            f.access.saveVaultBookmark(QUrl::fromLocalFile(f.disk.root()), id);
        if (setup == u"broken"_s)
            f.access.markBroken(id);
        if (setup == u"unreadable"_s || setup == u"demo"_s)
            f.grants.setReadableCheck([](const QString &) { return false; });
        if (setup == u"deleted"_s)
            QVERIFY(QDir(f.disk.root()).removeRecursively());

        Log::Capture capture;
        if (succeeds) {
            const VaultContext context = offMainThread([&] { return f.context.requireVault(); });
            QCOMPARE(context,
                (VaultContext { id, u"Work Notes"_s, QUrl::fromLocalFile(f.disk.root()) }));
        } else {
            const std::optional<TaskIntentError> thrown = f.requireVaultError();
            QVERIFY(thrown);
            QCOMPARE(thrown->text(), error);
        }
        const QStringList lines = capture.texts(u"Intents");
        if (log.isEmpty())
            QVERIFY2(lines.isEmpty(), qPrintable(lines.join(u'\n')));
        else
            QVERIFY2(lines.size() == 1 && lines.first().startsWith(log.first()),
                qPrintable(lines.join(u'\n')));
        // A failed check never marks the vault broken nor drops its grant.
        QCOMPARE(f.access.vaultsWithBrokenBookmarks().contains(id), setup == u"broken"_s);
    }

    void deletedFolderWithoutGrantIsLogged()
    {
        Fixture f;
        f.select();
        f.grants.setReadableCheck([](const QString &) { return true; });
        QVERIFY(QDir(f.disk.root()).removeRecursively());
        Log::Capture capture;
        QVERIFY(f.requireVaultError());
        const QStringList lines = capture.texts(u"Intents");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().startsWith(u"Vault access probe failed: No such file"_s),
            qPrintable(lines.first()));
    }

    void resolveVaultContextAsksToContinue_data()
    {
        QTest::addColumn<bool>("agrees");
        QTest::newRow("continues") << true;
        QTest::newRow("declines") << false;
    }

    void resolveVaultContextAsksToContinue()
    {
        QFETCH(bool, agrees);
        Fixture f;
        ScriptedIntentHost host;
        host.continueAnswers = { agrees };
        const std::optional<TaskIntentError> thrown
            = offMainThread([&]() -> std::optional<TaskIntentError> {
                  IntentSession session(u"CreateTaskIntent"_s, {}, host);
                  try {
                      f.context.resolveVaultContext(session);
                  } catch (const TaskIntentError &error) {
                      return error;
                  }
                  return std::nullopt;
              });
        // There is no retry: the run ends with the vault's own error either way.
        QCOMPARE(thrown, TaskIntentError::noVaultSelected());
        QCOMPARE(host.foregroundDialogs, QStringList { TaskIntentError::noVaultSelected().text() });
        QCOMPARE(f.app.activations, agrees ? QList<bool> { true } : QList<bool>());
    }

    void resolveVaultContextPassesAReachableVault()
    {
        Fixture f;
        f.select();
        ScriptedIntentHost host;
        const VaultContext context = offMainThread([&] {
            IntentSession session(u"CreateTaskIntent"_s, {}, host);
            return f.context.resolveVaultContext(session);
        });
        QCOMPARE(context.vaultId, u"v1"_s);
        QVERIFY(host.foregroundDialogs.isEmpty());
    }

    void resolveCaptureTarget()
    {
        Fixture f;
        f.select();
        const VaultContext context = f.vaultContext();
        const QUrl target = f.context.resolveCaptureTarget(context);
        QCOMPARE(target, QUrl::fromLocalFile(f.disk.path(u"2024-05-03.md"_s)));
        QVERIFY(f.disk.exists(u"2024-05-03.md"_s));

        f.select(u"v2"_s);
        try {
            f.context.resolveCaptureTarget(context);
            QFAIL("another vault was accepted");
        } catch (const TaskIntentError &error) {
            QCOMPARE(error,
                TaskIntentError::captureTargetUnavailable(
                    u"the selected vault changed while the shortcut was running"_s));
        }
        f.app.vault.reset();
        QVERIFY_THROWS_EXCEPTION(TaskIntentError, f.context.resolveCaptureTarget(context));
    }

    void resolveCaptureTargetRefusesAFolderOutsideTheVault()
    {
        Fixture f;
        f.select();
        f.disk.write(u".obsidian/daily-notes.json"_s, QByteArray(R"({"folder": "../outside"})"));
        const VaultContext context = f.vaultContext();
        try {
            f.context.resolveCaptureTarget(context);
            QFAIL("a note outside the vault was accepted");
        } catch (const TaskIntentError &error) {
            QCOMPARE(error.kind(), TaskIntentError::Kind::captureTargetUnavailable);
        }
        QVERIFY(!QFileInfo::exists(f.disk.root() + u"/../outside"_s));
    }

    void waitForInitialScan_data()
    {
        QTest::addColumn<int>("setAfterMs"); // -1: never, 0: before the wait
        QTest::addColumn<ScanReadiness>("readiness");
        QTest::addColumn<int>("sleeps");
        QTest::addColumn<qint64>("elapsedMs");

        QTest::newRow("ready at once") << 0 << ScanReadiness::ready << 0 << qint64(0);
        QTest::newRow("ready after 250 ms, on the next poll")
            << 250 << ScanReadiness::ready << 3 << qint64(300);
        QTest::newRow("timed out after 10 s")
            << -1 << ScanReadiness::timedOut << 100 << qint64(10'000);
        QTest::newRow("set right at the deadline")
            << 10'000 << ScanReadiness::ready << 100 << qint64(10'000);
    }

    void waitForInitialScan()
    {
        QFETCH(int, setAfterMs);
        QFETCH(ScanReadiness, readiness);
        QFETCH(int, sleeps);
        QFETCH(qint64, elapsedMs);

        Fixture f;
        const QDateTime start = f.clock.now();
        if (setAfterMs == 0)
            f.app.setInitialScanComplete();
        else if (setAfterMs > 0)
            f.onSleep = [&] {
                if (start.msecsTo(f.clock.now()) >= setAfterMs)
                    f.app.setInitialScanComplete();
            };
        QCOMPARE(f.context.waitForInitialScan(), readiness);
        QCOMPARE(f.sleeps, sleeps);
        QCOMPARE(start.msecsTo(f.clock.now()), elapsedMs);
    }

    void theNotificationSetsTheFlagThroughOneObserver()
    {
        Fixture f;
        f.context.installScanObserver();
        f.context.installScanObserver();
        QVERIFY(!f.app.isInitialScanComplete());
        Q_EMIT f.app.initialScanDidComplete();
        QVERIFY(f.app.isInitialScanComplete());
        QCOMPARE(f.app.observerCalls.load(), 1);

        // A wait installs the observer itself, so a notification during the wait ends it.
        Fixture g;
        g.onSleep = [&] { Q_EMIT g.app.initialScanDidComplete(); };
        QCOMPARE(g.context.waitForInitialScan(), ScanReadiness::ready);
        QCOMPARE(g.sleeps, 1);
    }

    void theQueueIsOneSerialQueue()
    {
        Fixture f;
        QCOMPARE(f.context.queue().label(), u"com.pellwick.quorrel.intents.sandbox"_s);
        QCOMPARE(&f.context.queue(), &f.context.queue());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::IntentEnvironmentTest)
#include "intentenvironmenttest.moc"
