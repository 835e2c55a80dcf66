// Quorrel's bus service as scripts meet it: the program started with --background over a
// vault of the test's own on a private session bus, driven through quorrel-cli.
#include <memory>
#include <vector>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QDir>
#include <QProcess>
#include <QSignalSpy>

#include "testlib/obsidianhome.h"
#include "testlib/programrun.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString quorrel = QStringLiteral(QRL_QUORREL_BINARY);
const QString cli = QStringLiteral(QRL_CLI_BINARY);
const QString service = u"com.pellwick.quorrel"_s;
// Milliseconds, as an upper limit: a wait ends as soon as its condition holds.
constexpr int slow = 60000;

using Ran = Test::ProgramRun;

// The input is what the client reads as typed answers. Left empty, a question on the terminal gets
// none.
Ran runCli(const QStringList &arguments, const QByteArray &input = {})
{
    return Ran::of(cli, arguments, input, slow);
}

} // namespace

// Qt Test runs the slots in the order they are declared, and these lean on that. The first ones
// need the app absent, startsInTheBackground() starts it for the rest, propertyQueryFindsTheTask()
// stores the id that fuzzyMatchIsConfirmedOnTheTerminal() uses, and the task added by
// phraseAsksForTheTitleOnTheTerminal() is the one dueTodayPhrasePrintsTheSentence() expects.
// Moving or adding a test can change what later ones find in the vault.
class BusServiceSession : public QObject {
    Q_OBJECT

    static constexpr int chores = 40;

    // Builds “- [ ] Chore 1” to “- [ ] Chore 40”, one to a line. It is static, so the initializer
    // of m_vault can call it while the object is still being built.
    static QString choresNote()
    {
        QString text;
        for (int i = 1; i <= chores; ++i)
            text += u"- [ ] Chore "_s + QString::number(i) + u'\n';
        return text;
    }

    // Later tests count on these exact words: “milk” and “parcel” each occur in one task, and
    // “Chore” starts only the numbered ones. A new task with any of them would break the counts.
    Test::TempVault m_vault {
        { u"Groceries.md"_s,
            u"# Shop\n- [ ] Buy milk for the weekly shop #home\n- [ ] Fix the bike\n"_s },
        { u"Errands.md"_s, u"- [ ] Post the parcel\n"_s }, { u"Chores.md"_s, choresNote() }
    };
    QProcess m_app;
    // The id of the milk task as the client printed it, empty until propertyQueryFindsTheTask()
    // has run.
    QString m_milk;

    // Asks the bus whether the name has an owner, not whether m_app is alive, so it also notices
    // an app started by something else.
    bool appIsRunning() const
    {
        return QDBusConnection::sessionBus().interface()->isServiceRegistered(service);
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // The vault list is written under XDG_CONFIG_HOME, which the test's environment has to
        // provide, and before any test starts the app.
        const QString config = qEnvironmentVariable("XDG_CONFIG_HOME") + u"/obsidian"_s;
        QVERIFY(QDir().mkpath(config));
        QFile file(config + u"/obsidian.json"_s);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(Test::ObsidianHome::configText({ { u"v1"_s, m_vault.root() } }));
        // Closing writes out what QFile still buffers, so another process can read the whole file.
        file.close();
    }

    void cleanupTestCase()
    {
        m_app.terminate();
        // Gives the app 30 seconds to leave by itself before it is killed.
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
        // Guards the order of the tests: with the app already running, exit code 4 could not be
        // expected.
        QVERIFY(!appIsRunning());
        const Ran ran = runCli(arguments);
        QCOMPARE(ran.exitCode, 4);
        QVERIFY2(ran.err.contains(u"could not be reached"_s), qPrintable(ran.err));
    }

    void usageExitsTwo()
    {
        // The app is still not running here, so exit code 2 instead of 4 shows that the client
        // judges its own arguments before it tries the bus.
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
        // waitForStarted() tells only that the process exists. The tests below need the name to be
        // owned, so that is awaited too.
        QTRY_VERIFY_WITH_TIMEOUT(appIsRunning(), slow);
    }

    void listsArePrinted()
    {
        // The first answer waits for the first scan of the vault.
        const Ran ran = runCli({ u"lists"_s });
        QCOMPARE(ran.exitCode, 0);
        // A line is the list's path, a tab and its title. Whole lines are looked up, so their
        // order does not matter.
        QVERIFY2(ran.out.split(u'\n').contains(u"Groceries.md\tGroceries"_s), qPrintable(ran.out));
        // The vault was made without an Inbox.md, yet it is offered as a list.
        QVERIFY2(ran.out.split(u'\n').contains(u"Inbox.md\tInbox"_s), qPrintable(ran.out));

        const Ran searched = runCli({ u"lists"_s, u"--search"_s, u"GROC"_s });
        // The search ignores case, and comparing the whole output shows that nothing else came
        // through.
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
        // The bus signal is passed on to this object's own donated() signal, which the spy
        // records. Both connections are made before the command runs, or the signal could be
        // missed.
        QSignalSpy donated(this, &BusServiceSession::donated);
        QVERIFY(QDBusConnection::sessionBus().connect(service, u"/com/pellwick/quorrel"_s,
            u"com.pellwick.quorrel.Intents1"_s, u"Donated"_s, this, SIGNAL(donated(QString))));
        // The phrase holds no title, so the client asks for one and reads “Call Ann” from its
        // input.
        const Ran ran = runCli({ u"say"_s, u"Add a task to Quorrel"_s }, "Call Ann\n");
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        QVERIFY2(ran.out.contains(u"Call Ann"_s), qPrintable(ran.out));
        // The signal travels apart from the client's answer and may arrive after the client has
        // ended.
        QTRY_COMPARE_WITH_TIMEOUT(donated.size(), 1, slow);
        QCOMPARE(donated.first().first().toString(), u"CreateTaskIntent"_s);
    }

    void questionPhraseAnswers()
    {
        // The phrase leaves open what to look for; “milk” is the answer typed to that question.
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
        // The title comes last on the line and leaves out the #home tag, which is reported
        // separately in the JSON below.
        QVERIFY2(lines.first().endsWith(u"\tBuy milk for the weekly shop"_s), qPrintable(ran.out));
        // The id is all that stands before the first tab. It is kept for the later test that
        // changes this task.
        m_milk = lines.first().section(u'\t', 0, 0);

        // Feeding the printed id back in shows that one command's output serves as the next one's
        // input.
        const Ran json = runCli({ u"tasks"_s, u"--json"_s, u"--id"_s, m_milk });
        QVERIFY(json.out.contains(u"\"filePath\":"_s));
        QVERIFY(json.out.contains(u"\"tags\":[\"#home\"]"_s));

        // A query Quorrel cannot read is wrong usage.
        const Ran refused = runCli({ u"tasks"_s, u"--where"_s, u"colour equalTo red"_s });
        // The unknown property is named in the message. The second query has a known property, so
        // there only the comparison can be at fault.
        QCOMPARE(refused.exitCode, 2);
        QVERIFY(refused.err.contains(u"colour"_s));
        const Ran badComparison = runCli({ u"tasks"_s, u"--where"_s, u"title resembles milk"_s });
        QCOMPARE(badComparison.exitCode, 2);
    }

    void actionHelpListsTheParameters()
    {
        const Ran ran = runCli({ u"run"_s, u"CreateTaskIntent"_s, u"--help"_s });
        QVERIFY2(ran.exitCode == 0, qPrintable(ran.err));
        const QStringList lines = ran.out.split(u'\n');
        // A parameter's line gives its name, its type and its label. “optional” appears only where
        // a value may be left out, so the title has none.
        QVERIFY2(lines.contains(u"  taskTitle (text)  Title"_s), qPrintable(ran.out));
        QVERIFY2(lines.contains(u"  list (list, optional)  List"_s), qPrintable(ran.out));
        QVERIFY2(
            lines.contains(u"  dueDate (date-time, optional)  Due Date"_s), qPrintable(ran.out));
        // Nothing ran: no task was added.
        QVERIFY(!ran.out.contains(u"Added"_s));

        const Ran unknown = runCli({ u"run"_s, u"FlyIntent"_s, u"--help"_s });
        // An unknown action is wrong usage, code 2, while an action that runs and fails ends with
        // 1, as in actionErrorsReachTheCaller().
        QCOMPARE(unknown.exitCode, 2);
        QVERIFY2(unknown.err.contains(u"FlyIntent"_s), qPrintable(unknown.err));
    }

    // The action itself judges the ids it is given, in its own words.
    void actionErrorsReachTheCaller()
    {
        const Ran notes = runCli({ u"run"_s, u"CreateTaskIntent"_s, u"--set"_s,
            u"taskTitle=Call Bob"_s, u"--set"_s, u"list=notes.txt"_s });
        // Code 1, not 2: the command was well formed, and it is the action that turned the value
        // down.
        QCOMPARE(notes.exitCode, 1);
        QCOMPARE(notes.err,
            u"Quorrel could not work out where to save this task: “notes.txt” is not a Markdown "
            u"file inside your vault\n"_s);

        // The id has to be fetched while the note still exists; after the removal no query would
        // find the task.
        const Ran found = runCli({ u"tasks"_s, u"--where"_s, u"title contains parcel"_s });
        const QString parcel = found.out.section(u'\t', 0, 0);
        QVERIFY2(!parcel.isEmpty(), qPrintable(found.out + found.err));
        m_vault.remove(u"Errands.md"_s);
        const QStringList complete
            = { u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task="_s + parcel, u"--yes"_s };
        // The app learns of the removal in its own time, so the command is repeated until it gives
        // this answer. Each try starts a new client.
        QTRY_COMPARE_WITH_TIMEOUT(
            runCli(complete).err, u"That task no longer exists in your vault.\n"_s, slow);
        QCOMPARE(runCli(complete).exitCode, 1);
    }

    void concurrentRunsAllLand()
    {
        const Ran found = runCli({ u"tasks"_s, u"--where"_s, u"title hasPrefix Chore"_s });
        const QStringList lines = found.out.split(u'\n', Qt::SkipEmptyParts);
        // The prefix must match the numbered tasks alone, since each line found becomes one client
        // below.
        QCOMPARE(lines.size(), chores);
        // Far more callers than runs at once: each waits its turn.
        std::vector<std::unique_ptr<QProcess>> clients;
        // All 40 clients are started before the first is waited for, so their runs overlap.
        // QProcess can be neither copied nor moved, hence the pointers.
        for (const QString &line : lines) {
            auto process = std::make_unique<QProcess>();
            process->start(cli,
                { u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s,
                    u"task="_s + line.section(u'\t', 0, 0), u"--yes"_s });
            clients.push_back(std::move(process));
        }
        // Waiting in starting order is enough, since a client that ended earlier returns at once.
        // A failed one shows its own error text.
        for (const auto &process : clients) {
            QVERIFY(process->waitForFinished(slow));
            QVERIFY2(process->exitCode() == 0, process->readAllStandardError().constData());
        }
        const QString note = m_vault.readText(u"Chores.md"_s);
        // All runs change the same note, so a write based on an older reading would undo another's
        // mark and leave fewer than 40.
        QCOMPARE(note.count(u"- [x] Chore "_s), chores);
    }

    void queryIsDescribed()
    {
        // Called on the bus directly, not through the client. An error reply has no such JSON, so
        // the check below then fails and prints what came.
        const QDBusMessage call = QDBusMessage::createMethodCall(service,
            u"/com/pellwick/quorrel"_s, u"com.pellwick.quorrel.Entities1"_s, u"QueryDescription"_s);
        const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, slow);
        const QString json = reply.arguments().value(0).toString();
        QVERIFY2(json.contains(u"\"description\":\"Find tasks in your Obsidian vault.\""_s),
            qPrintable(json));
        // Compared as text, so the order of the comparisons and of the keys counts, not only their
        // presence.
        QVERIFY(json.contains(
            u"{\"comparisons\":[\"equalTo\",\"contains\",\"hasPrefix\",\"hasSuffix\"],\"property\":\"title\"}"_s));
    }

    void fuzzyMatchIsConfirmedOnTheTerminal()
    {
        // Without the id from propertyQueryFindsTheTask() the commands below would ask about no
        // task at all.
        QVERIFY(!m_milk.isEmpty());
        // Changed behind the app's back: the task is found again only by similarity.
        const QString changed
            = u"# Shop\n- [ ] Buy milk for the weekly shops #home 📅 2024-05-01\n- [ ] Fix the bike\n"_s;
        m_vault.write(u"Groceries.md"_s, changed);
        // Waits until the app has read the new text and the old id leads to the changed line.
        // Otherwise the question below could still show the old title.
        QTRY_VERIFY_WITH_TIMEOUT(
            runCli({ u"tasks"_s, u"--id"_s, m_milk }).out.contains(u"weekly shops"_s), slow);

        const Ran declined = runCli(
            { u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task="_s + m_milk, u"--no"_s });
        // A declined question has its own code, 3, which lets a script tell it from a failure.
        QCOMPARE(declined.exitCode, 3);
        QVERIFY2(
            declined.out.startsWith(u"Complete “Buy milk for the weekly shops #home 📅 "
                                    u"2024-05-01” in Groceries.md? (This task changed since "
                                    u"your Shortcut last saw it.)\n[Confirm/Cancel] Cancel\n"_s),
            qPrintable(declined.out));
        // Nothing may be written before the answer, so after Cancel the note is exactly as the
        // test left it.
        QCOMPARE(m_vault.readText(u"Groceries.md"_s), changed);

        const Ran accepted = runCli(
            { u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task="_s + m_milk, u"--yes"_s });
        QVERIFY2(accepted.exitCode == 0, qPrintable(accepted.err));
        QVERIFY2(accepted.out.endsWith(
                     u"Completed “Buy milk for the weekly shops #home 📅 2024-05-01”.\n"_s),
            qPrintable(accepted.out));
        // The comparison ends with the mark, leaving open what the app writes after it.
        QVERIFY(m_vault.readText(u"Groceries.md"_s)
                    .startsWith(
                        u"# Shop\n- [x] Buy milk for the weekly shops #home 📅 2024-05-01 ✅ "_s));
    }

    void replyFromAnotherConnectionIsRefused()
    {
        // A connection under another name gets its own unique name on the bus, so the app sees a
        // different caller although both belong to this process.
        QDBusConnection other
            = QDBusConnection::connectToBus(QDBusConnection::SessionBus, u"other"_s);
        QDBusMessage start = QDBusMessage::createMethodCall(
            service, u"/com/pellwick/quorrel"_s, u"com.pellwick.quorrel.Intents1"_s, u"StartRun"_s);
        // No title: the run waits for one.
        start.setArguments({ u"CreateTaskIntent"_s, QVariantMap(), QStringList() });
        // The answer holds the run's id first and its state second; both are needed to reply to
        // it.
        const QDBusMessage asked = QDBusConnection::sessionBus().call(start, QDBus::Block, slow);
        QCOMPARE(asked.arguments().value(1).toString(), u"needsValue"_s);
        const QString run = asked.arguments().value(0).toString();

        QDBusMessage reply = QDBusMessage::createMethodCall(
            service, u"/com/pellwick/quorrel"_s, u"com.pellwick.quorrel.Intents1"_s, u"Reply"_s);
        // QDBusVariant makes the value travel as a D-Bus variant. A bare QString would be sent as
        // a plain string and change the call's signature.
        reply.setArguments({ run, QVariant::fromValue(QDBusVariant(u"Sneaky"_s)) });
        const QDBusMessage refused = other.call(reply, QDBus::Block, slow);
        QCOMPARE(refused.errorName(), u"com.pellwick.quorrel.Error.AccessDenied"_s);

        // The same run takes a reply from the connection that started it, so the refused one did
        // not end it. This reply does, leaving no run waiting for the tests that follow.
        reply.setArguments({ run, QVariant::fromValue(QDBusVariant(QString())) });
        const QDBusMessage ended = QDBusConnection::sessionBus().call(reply, QDBus::Block, slow);
        QCOMPARE(ended.arguments().value(1).toString(), u"cancelled"_s);
        QDBusConnection::disconnectFromBus(u"other"_s);
    }

    void dueTodayPhrasePrintsTheSentence()
    {
        const Ran ran = runCli({ u"say"_s, u"What's due today in Quorrel"_s });
        // Only the first line is compared, so whatever follows the sentence may vary.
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

    void longUnknownPhraseIsEchoedShort()
    {
        // The echo holds 60 characters: “Make me ” takes 8 and 52 letters fill the rest, then
        // comes the ellipsis. The other 99,948 are dropped.
        const QString phrase = u"Make me "_s + QString(100'000, u'a');
        const Ran ran = runCli({ u"say"_s, phrase });
        QCOMPARE(ran.exitCode, 1);
        QCOMPARE(
            ran.err, u"“Make me "_s + QString(52, u'a') + u"…” is not a phrase Quorrel knows.\n"_s);
    }

    void declinedValueExitsThree()
    {
        // No input: the title is never given.
        const Ran ran = runCli({ u"run"_s, u"CreateTaskIntent"_s });
        // The end of the input counts as declining, with the same code as --no in
        // fuzzyMatchIsConfirmedOnTheTerminal().
        QCOMPARE(ran.exitCode, 3);
    }

Q_SIGNALS:
    // Nothing here emits it; it is the target of the bus connection in
    // phraseAsksForTheTitleOnTheTerminal(), which gives QSignalSpy a signal to watch.
    void donated(const QString &intent);
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::BusServiceSession)
#include "busservicesession.moc"
