// Quorrel's bus service as scripts meet it: the program started with --background over a
// vault of the test's own on a private session bus, driven through quorrel-cli.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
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
