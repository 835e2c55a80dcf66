// Quorrel's bus service as scripts meet it: the program started with --background over a
// vault of the test's own on a private session bus, driven through quorrel-cli.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include "testlib/obsidianhome.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString quorrel = QStringLiteral(QRL_QUORREL_BINARY);
const QString cli = QStringLiteral(QRL_CLI_BINARY);
const QString service = u"com.pellwick.quorrel"_s;
constexpr int slow = 60000;

struct Ran {
    int exitCode = -1;
    QString out;
    QString err;
};

Ran runCli(const QStringList &arguments, const QByteArray &input = {})
{
    QProcess process;
    process.start(cli, arguments);
    if (!process.waitForStarted(slow))
        return {};
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(slow)) {
        process.kill();
        process.waitForFinished();
    }
    return { process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
        QString::fromUtf8(process.readAllStandardOutput()),
        QString::fromUtf8(process.readAllStandardError()) };
}

} // namespace

class BusServiceSession : public QObject {
    Q_OBJECT

    Test::TempVault m_vault { { u"Groceries.md"_s,
        u"# Shop\n- [ ] Buy milk for the weekly shop #home\n- [ ] Fix the bike\n"_s } };
    QProcess m_app;
    QString m_milk;

    bool appIsRunning() const
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(service);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/obsidian"_s;
        QVERIFY(QDir().mkpath(config));
        QFile file(config + u"/obsidian.json"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Test::ObsidianHome::configText({ { u"v1"_s, m_vault.root() } }));
        file.close();
    }

    void cleanupTestCase()
    {
        m_app.terminate();
        if (!m_app.waitForFinished(30000))
            m_app.kill();
    }

    // First, while nothing owns the name and the bus can start nothing.
    void unreachableAppExitsFour_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("shortcuts") << QStringList { u"shortcuts"_s };
        QTest::newRow("say") << QStringList { u"say"_s, u"What's due today in Quorrel"_s };
        QTest::newRow("run") << QStringList { u"run"_s, u"CompleteTaskIntent"_s, u"--yes"_s };
        QTest::newRow("tasks") << QStringList { u"tasks"_s, u"--search"_s, u"milk"_s };
        QTest::newRow("lists") << QStringList { u"lists"_s };
    }

    void unreachableAppExitsFour()
    {
        QFETCH(QStringList, arguments);
        QVERIFY(!appIsRunning());
        const Ran ran = runCli(arguments);
        QCOMPARE(ran.exitCode, 4);
        QVERIFY2(ran.err.contains(u"could not be reached"_s), qPrintable(ran.err));
    }

    void usageExitsTwo()
    {
        const Ran ran = runCli({ u"run"_s });
        QCOMPARE(ran.exitCode, 2);
        QVERIFY(ran.err.contains(u"--help"_s));
        const Ran help = runCli({ u"--help"_s });
        QCOMPARE(help.exitCode, 0);
        QVERIFY(help.out.startsWith(u"Usage: quorrel-cli"_s));
    }

    void startsInTheBackground()
    {
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(quorrel, { u"--background"_s });
        QVERIFY(m_app.waitForStarted(slow));
        QTRY_VERIFY_WITH_TIMEOUT(appIsRunning(), slow);
    }

    void listsArePrinted()
    {
        // The first answer waits for the first scan of the vault.
        const Ran ran = runCli({ u"lists"_s });
        QCOMPARE(ran.exitCode, 0);
        QVERIFY2(ran.out.split(u'\n').contains(u"Groceries.md\tGroceries"_s), qPrintable(ran.out));
        QVERIFY2(ran.out.split(u'\n').contains(u"Inbox.md\tInbox"_s), qPrintable(ran.out));

        const Ran searched = runCli({ u"lists"_s, u"--search"_s, u"GROC"_s });
        QCOMPARE(searched.out, u"Groceries.md\tGroceries\n"_s);
    }

    void shortcutsArePrinted()
    {
        const Ran ran = runCli({ u"shortcuts"_s });
        QCOMPARE(ran.exitCode, 0);
        QVERIFY(ran.out.contains(u"Due Today (TasksDueTodayIntent)\n"_s));
        QVERIFY(ran.out.contains(u"  What's due today in Quorrel\n"_s));
    }

    void phraseAsksForTheTitleOnTheTerminal()
    {
        QSignalSpy donated(this, &BusServiceSession::donated);
        QVERIFY(QDBusConnection::sessionBus().connect(service, u"/com/pellwick/quorrel"_s,
            u"com.pellwick.quorrel.Intents1"_s, u"Donated"_s, this, SIGNAL(donated(QString))));
        const Ran ran = runCli({ u"say"_s, u"Add a task to Quorrel"_s }, "Call Ann\n");
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        QVERIFY2(ran.out.contains(u"Call Ann"_s), qPrintable(ran.out));
        QTRY_COMPARE_WITH_TIMEOUT(donated.size(), 1, slow);
        QCOMPARE(donated.first().first().toString(), u"CreateTaskIntent"_s);
    }

    void questionPhraseAnswers()
    {
        const Ran ran = runCli({ u"say"_s, u"What's on my Quorrel list"_s }, "milk\n");
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        QVERIFY2(ran.out.contains(u"One task mentions milk: Buy milk for the weekly shop."_s),
            qPrintable(ran.out));
    }

    void propertyQueryFindsTheTask()
    {
        const Ran ran = runCli({ u"tasks"_s, u"--where"_s, u"title contains milk"_s });
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        const QStringList lines = ran.out.split(u'\n', Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 1);
        QVERIFY2(lines.first().endsWith(u"\tBuy milk for the weekly shop"_s), qPrintable(ran.out));
        m_milk = lines.first().section(u'\t', 0, 0);

        const Ran json = runCli({ u"tasks"_s, u"--json"_s, u"--id"_s, m_milk });
        QVERIFY(json.out.contains(u"\"filePath\":"_s));
        QVERIFY(json.out.contains(u"\"tags\":[\"#home\"]"_s));

        const Ran refused = runCli({ u"tasks"_s, u"--where"_s, u"colour equalTo red"_s });
        QCOMPARE(refused.exitCode, 1);
        QVERIFY(refused.err.contains(u"colour"_s));
    }

    void queryIsDescribed()
    {
        const QDBusMessage call = QDBusMessage::createMethodCall(service,
            u"/com/pellwick/quorrel"_s, u"com.pellwick.quorrel.Entities1"_s, u"QueryDescription"_s);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, slow);
        const QString json = reply.arguments().value(0).toString();
        QVERIFY2(json.contains(u"\"description\":\"Find tasks in your Obsidian vault.\""_s),
            qPrintable(json));
        QVERIFY(json.contains(
            u"{\"comparisons\":[\"equalTo\",\"contains\",\"hasPrefix\",\"hasSuffix\"],\"property\":\"title\"}"_s));
    }

    void fuzzyMatchIsConfirmedOnTheTerminal()
    {
        QVERIFY(!m_milk.isEmpty());
        // Changed behind the app's back: the task is found again only by similarity.
        const QString changed
            = u"# Shop\n- [ ] Buy milk for the weekly shops #home 📅 2024-05-01\n- [ ] Fix the bike\n"_s;
        m_vault.write(u"Groceries.md"_s, changed);
        QTRY_VERIFY_WITH_TIMEOUT(
            runCli({ u"tasks"_s, u"--id"_s, m_milk }).out.contains(u"weekly shops"_s), slow);

        const Ran declined = runCli(
            { u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task="_s + m_milk, u"--no"_s });
        QCOMPARE(declined.exitCode, 3);
        QVERIFY2(
            declined.out.startsWith(u"Complete “Buy milk for the weekly shops #home 📅 "
                                    u"2024-05-01” in Groceries.md? (This task changed since "
                                    u"your Shortcut last saw it.)\n[Confirm/Cancel] Cancel\n"_s),
            qPrintable(declined.out));
        QCOMPARE(m_vault.readText(u"Groceries.md"_s), changed);

        const Ran accepted = runCli(
            { u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task="_s + m_milk, u"--yes"_s });
        QVERIFY2(accepted.exitCode == 0, qPrintable(accepted.err));
        QVERIFY2(accepted.out.endsWith(
                     u"Completed “Buy milk for the weekly shops #home 📅 2024-05-01”.\n"_s),
            qPrintable(accepted.out));
        QVERIFY(m_vault.readText(u"Groceries.md"_s)
                    .startsWith(
                        u"# Shop\n- [x] Buy milk for the weekly shops #home 📅 2024-05-01 ✅ "_s));
    }

    void replyFromAnotherConnectionIsRefused()
    {
        QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"other"_s);
        QDBusMessage start = QDBusMessage::createMethodCall(
            service, u"/com/pellwick/quorrel"_s, u"com.pellwick.quorrel.Intents1"_s, u"StartRun"_s);
        // No title: the run waits for one.
        start.setArguments({ u"CreateTaskIntent"_s, QVariantMap(), QStringList() });
        const QDBusMessage asked = QDBusConnection::sessionBus().call(start, QDBus::Block, slow);
        QCOMPARE(asked.arguments().value(1).toString(), u"needsValue"_s);
        const QString run = asked.arguments().value(0).toString();

        QDBusMessage reply = QDBusMessage::createMethodCall(
            service, u"/com/pellwick/quorrel"_s, u"com.pellwick.quorrel.Intents1"_s, u"Reply"_s);
        reply.setArguments({ run, QVariant::fromValue(QDBusVariant(u"Sneaky"_s)) });
        const QDBusMessage refused = other.call(reply, QDBus::Block, slow);
        QCOMPARE(refused.errorName(), u"com.pellwick.quorrel.Error.AccessDenied"_s);

        reply.setArguments({ run, QVariant::fromValue(QDBusVariant(QString())) });
        const QDBusMessage ended = QDBusConnection::sessionBus().call(reply, QDBus::Block, slow);
        QCOMPARE(ended.arguments().value(1).toString(), u"cancelled"_s);
        QDBusConnection::disconnectFromBus(u"other"_s);
    }

    void dueTodayPhrasePrintsTheSentence()
    {
        const Ran ran = runCli({ u"say"_s, u"What's due today in Quorrel"_s });
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        // The task added by its phrase above went into today's daily note.
        QCOMPARE(ran.out.split(u'\n').first(), u"One task is due today: Call Ann."_s);
    }

    void unknownPhraseFails()
    {
        const Ran ran = runCli({ u"say"_s, u"Make me a sandwich"_s });
        QCOMPARE(ran.exitCode, 1);
        QCOMPARE(ran.err, u"“Make me a sandwich” is not a phrase Quorrel knows.\n"_s);
    }

    void declinedValueExitsThree()
    {
        // No input: the title is never given.
        const Ran ran = runCli({ u"run"_s, u"CreateTaskIntent"_s });
        QCOMPARE(ran.exitCode, 3);
    }

Q_SIGNALS:
    void donated(const QString &intent);
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::BusServiceSession)
#include "busservicesession.moc"
