// Quorrel's bus service with no vault selected, as scripts meet it: the program started with
// --background on a private session bus where Obsidian knows no vault, driven through
// quorrel-cli. The actions' own answers reach the caller, not a refusal of their ids.
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QProcess>

#include "testlib/programrun.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString quorrel = QStringLiteral(QRL_QUORREL_BINARY);
const QString cli = QStringLiteral(QRL_CLI_BINARY);
const QString service = u"com.pellwick.quorrel"_s;
const QString noVault
    = u"No Obsidian vault is selected. Open Quorrel and choose a vault, then try again."_s;
constexpr int slow = 60000;

using Ran = Test::ProgramRun;

// The input is empty, so an answer to a question has to come from the arguments, such as --no.
Ran runCli(const QStringList &arguments)
{
    return Ran::of(cli, arguments, {}, slow);
}

} // namespace

// One app process serves all the tests. They only read its refusals and change nothing, so none
// depends on another having run.
class BusNoVaultSession : public QObject {
    Q_OBJECT

    QProcess m_app;

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // The app's output goes straight to the test's own, where it can be read beside a failure.
        m_app.setProcessChannelMode(QProcess::ForwardedChannels);
        m_app.start(quorrel, { u"--background"_s });
        QVERIFY(m_app.waitForStarted(slow));
        // A started process does not own its name yet. Without this wait the first command could
        // run before the service is there.
        QTRY_VERIFY_WITH_TIMEOUT(
            QDBusConnection::sessionBus().interface()->isServiceRegistered(service), slow);
    }

    void cleanupTestCase()
    {
        m_app.terminate();
        // The app gets 30 seconds to leave by itself before it is killed.
        if (!m_app.waitForFinished(30000))
            m_app.kill();
    }

    void openingSaysNoVaultAtOnce()
    {
        const Ran ran = runCli({ u"run"_s, u"OpenTaskIntent"_s, u"--set"_s, u"target=abc"_s });
        QCOMPARE(ran.exitCode, 1);
        // Empty standard output shows that no question was asked, which is why this command needs
        // no --no.
        QCOMPARE(ran.out, QString());
        QCOMPARE(ran.err, noVault + u'\n');
    }

    void changingAsksToContinueInTheApp()
    {
        // Here a question is asked, and --no answers it with Cancel. The question goes to standard
        // output and the error to standard error, so each is checked on its own stream.
        const Ran ran
            = runCli({ u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task=abc"_s, u"--no"_s });
        QCOMPARE(ran.exitCode, 1);
        QVERIFY2(
            ran.out.startsWith(noVault + u"\n[Continue/Cancel] Cancel\n"_s), qPrintable(ran.out));
        QCOMPARE(ran.err, noVault + u'\n');
    }

    void creatingInAListSaysNoVault()
    {
        const Ran ran = runCli({ u"run"_s, u"CreateTaskIntent"_s, u"--set"_s,
            u"taskTitle=Call Bob"_s, u"--set"_s, u"list=notes.txt"_s, u"--no"_s });
        QCOMPARE(ran.exitCode, 1);
        // “notes.txt” would be refused as a list if there were a vault, so this also shows that
        // the missing vault is reported first.
        QCOMPARE(ran.err, noVault + u'\n');
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::BusNoVaultSession)
#include "busnovaultsession.moc"
