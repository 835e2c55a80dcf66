// The Intents1 interface over a private session bus, with actions of the test's own that
// prompt, fail or ask for a value: the states and texts of a run, and the rules that keep a
// run its caller's (another caller refused, a vanished caller or an unanswered prompt
// declined, caps on runs at once with a queue past them, values from outside checked).
#include <atomic>

#include <QDBusConnection>
#include <QDBusPendingCall>
#include <QDBusPendingReply>
#include <QDBusVariant>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>

#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intentrunner.h"
#include "intents/runtime/intentsession.h"
#include "intents/runtime/taskintenterror.h"
#include "shell/intentsadaptor.h"
#include "testlib/fakeclock.h"
#include "testlib/lambdaintent.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString objectPath = u"/com/pellwick/quorrel"_s;
const QString interface = u"com.pellwick.quorrel.Intents1"_s;
// Milliseconds. It serves both as the D-Bus timeout of a call and as the upper bound of the waits,
// which poll and so end as soon as their condition holds.
constexpr int slow = 30000;

using Test::LambdaIntent;
constexpr auto descriptor = &LambdaIntent::descriptor;

// One answer of the interface, flattened for comparison. Either the first four fields come from a
// normal reply or the last two from an error, so an empty errorName means that the call went
// through.
struct RunState {
    QString run;
    QString state;
    QString text;
    QJsonObject details;
    QString errorName;
    QString errorText;
};

RunState read(const QDBusPendingCall &call)
{
    // The reply type demands four strings, and an answer with another signature counts as an error
    // instead of giving half-filled fields.
    const QDBusPendingReply<QString, QString, QString, QString> reply = call;
    if (reply.isError())
        return { {}, {}, {}, {}, reply.error().name(), reply.error().message() };
    // The fourth string is JSON. Text that does not parse to an object yields an empty object, so
    // a later look-up finds no value instead of failing here.
    return { reply.argumentAt<0>(), reply.argumentAt<1>(), reply.argumentAt<2>(),
        QJsonDocument::fromJson(reply.argumentAt<3>().toUtf8()).object(), {}, {} };
}

} // namespace

// This process is both the service and its callers. The adaptor sits on the shared session
// connection, while each client() is a connection of its own with its own unique bus name, which
// lets one test act as several callers. Calls and answers share one thread, so each wait has to
// keep the event loop turning.
class IntentsAdaptorSession : public QObject {
    Q_OBJECT

    Test::FakeClock m_clock;
    IntentCatalogue m_catalogue;
    QThreadPool m_pool;
    // Built from the catalogue and the pool, so it must stay declared after both.
    IntentRunner m_runner { m_catalogue, m_pool };
    // Atomic because an action can count here from a thread of the pool while the test's thread
    // reads it.
    std::atomic<int> m_cancelled { 0 };
    QObject *m_object = nullptr;
    IntentsAdaptor *m_adaptor = nullptr;
    int m_clients = 0;

    // The connection's unique name, so the calls reach this process without a well-known name
    // having to be claimed.
    QString server() const { return QDBusConnection::sessionBus().baseService(); }

    // Each call needs a fresh name: connectToBus returns the existing connection for a name
    // already in use, and two callers would become one.
    QDBusConnection client()
    {
        return QDBusConnection::connectToBus(
            QDBusConnection::SessionBus, u"client-"_s + QString::number(++m_clients));
    }

    // The call is answered by this very thread, so it must not block.
    QDBusPendingCall call(
        QDBusConnection &bus, const QString &method, const QVariantList &arguments)
    {
        QDBusMessage message
            = QDBusMessage::createMethodCall(server(), objectPath, interface, method);
        message.setArguments(arguments);
        return bus.asyncCall(message, slow);
    }

    // Waits in steps of 10 ms, at most 30000 / 10 = 3000 of them. QTest::qWait runs the event
    // loop, and it is there that the adaptor receives the call and its answer comes back.
    RunState finished(const QDBusPendingCall &call)
    {
        QDBusPendingCall pending = call;
        for (int waited = 0; !pending.isFinished() && waited < slow; waited += 10)
            QTest::qWait(10);
        return read(pending);
    }

    // The answer comes when the run stops at a prompt or ends, so the returned state may be
    // "confirm", "needsValue" or "finished", or the fields may hold an error. A run that has to
    // queue gives no answer yet; tests of the queue use call() instead.
    RunState start(QDBusConnection &bus, const QString &intent, const QVariantMap &values = {})
    {
        return finished(call(bus, u"StartRun"_s, { intent, values, QStringList() }));
    }

    // Wrapped in a QDBusVariant so that the message carries a D-Bus variant. A bare QVariant(true)
    // would be sent as a plain boolean, which is another signature.
    RunState reply(QDBusConnection &bus, const QString &run, const QVariant &answer)
    {
        return finished(call(bus, u"Reply"_s, { run, QVariant::fromValue(QDBusVariant(answer)) }));
    }

    // The error's name, or "" when cancelled.
    QString cancel(QDBusConnection &bus, const QString &run)
    {
        // Looks only at the error and does not go through read(), which would expect four strings
        // in the answer.
        QDBusPendingCall pending = call(bus, u"Cancel"_s, { run });
        for (int waited = 0; !pending.isFinished() && waited < slow; waited += 10)
            QTest::qWait(10);
        return pending.isError() ? pending.error().name() : QString();
    }

public:
    // The adaptor waits on the pool when it goes, so it must go before the members do, not
    // with this object's children after them.
    ~IntentsAdaptorSession() override { delete m_object; }

private:
    // Puts a new adaptor with the given limits in place of the current one. init() installs the
    // default limits before each test, and a test that needs others calls this again before it
    // starts a run.
    void install(const IntentsAdaptor::Limits &limits)
    {
        delete m_object;
        // A path can hold one object at a time, so the old registration has to go before the new
        // object takes the path.
        QDBusConnection::sessionBus().unregisterObject(objectPath);
        m_object = new QObject(this);
        // The adaptor is attached to m_object and goes with it, so m_adaptor is never deleted by
        // itself and is replaced whenever m_object is.
        m_adaptor = new IntentsAdaptor(m_object, QDBusConnection::sessionBus(),
            { &m_catalogue, &m_runner, &m_pool, &m_clock }, limits);
        // ExportAdaptors puts only the adaptor's interface on the bus, none of the plain object's
        // own members.
        QVERIFY(QDBusConnection::sessionBus().registerObject(
            objectPath, m_object, QDBusConnection::ExportAdaptors));
    }

private Q_SLOTS:
    void initTestCase()
    {
        QVERIFY(QDBusConnection::sessionBus().isConnected());
        // More threads than any test here has runs open at once. The highest is four, in
        // oneCallersRunsLeaveRoomForOthers. A run at a prompt stays inside its action, so with too
        // few threads the prompts themselves would hold up other runs.
        m_pool.setMaxThreadCount(8);
        // Goes on to its result only if the prompt returns normally. A cancelled prompt leaves by
        // an exception, which is counted and thrown on. Swallowing it would let the action report
        // the task as completed. The count lets tests see that the action itself was unwound, not
        // just that the caller got an answer.
        const auto confirmation = [this](IntentSession &session) {
            try {
                session.requestConfirmation({ u"Complete “Buy milk” in Groceries.md?"_s,
                    u"Confirm"_s, { u"Yes"_s }, u"Cancel"_s, { u"No"_s }, false });
            } catch (...) {
                ++m_cancelled;
                throw;
            }
            return IntentResult { u"Completed “Buy milk”."_s, {}, std::nullopt };
        };
        m_catalogue.add(descriptor(u"ConfirmIntent"_s, {}, confirmation));
        // The return type is spelled out because the body only throws, and the lambda would
        // otherwise be deduced to return void.
        m_catalogue.add(descriptor(u"FailIntent"_s, {},
            [](IntentSession &) -> IntentResult { throw TaskIntentError::taskNotFound(); }));
        // The title has a question to ask and the date has none. A run started without the title
        // stops at "needsValue" with that question, while one without the date goes ahead.
        const IntentParameter title { u"taskTitle"_s, IntentValue::Type::text, u"Title"_s,
            std::nullopt, u"What is the task?"_s, false };
        const IntentParameter due { u"dueDate"_s, IntentValue::Type::dateTime, u"Due Date"_s,
            std::nullopt, QString(), true };
        m_catalogue.add(descriptor(u"EchoIntent"_s, { title, due }, [](IntentSession &session) {
            // Read without a check: this relies on a missing title having been asked for before
            // the action's body runs. The date may really be absent and is tested first.
            QString text = session.value(u"taskTitle"_s)->toText();
            if (const std::optional<IntentValue> date = session.value(u"dueDate"_s))
                text += u" due "_s + date->toDateTime().toString(Qt::ISODate);
            return IntentResult { text, {}, std::nullopt };
        }));
    }

    // Runs before each test function and each data row. The count is cleared after install(),
    // since an action still unwinding while the old adaptor is deleted could add to it.
    void init()
    {
        install({});
        m_cancelled = 0;
    }

    // A test that leaves a run open fails here, after the long wait, and does not pass the run on
    // to the next test.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(m_adaptor->runCount(), 0, slow); }

    void confirmedRunFinishes_data()
    {
        QTest::addColumn<QVariant>("answer");
        QTest::addColumn<QString>("state");
        QTest::addColumn<QString>("text");
        QTest::newRow("yes") << QVariant(true) << u"finished"_s << u"Completed “Buy milk”."_s;
        // A text answer is understood as well as a boolean, so a caller that can only send strings
        // may still confirm.
        QTest::newRow("yes as text")
            << QVariant(u"yes"_s) << u"finished"_s << u"Completed “Buy milk”."_s;
        QTest::newRow("no") << QVariant(false) << u"cancelled"_s << QString();
    }

    void confirmedRunFinishes()
    {
        QFETCH(QVariant, answer);
        QFETCH(QString, state);
        QFETCH(QString, text);
        QDBusConnection bus = client();
        const RunState asked = start(bus, u"ConfirmIntent"_s);
        QCOMPARE(asked.errorName, QString());
        QCOMPARE(asked.state, u"confirm"_s);
        QCOMPARE(asked.text, u"Complete “Buy milk” in Groceries.md?"_s);
        QCOMPARE(asked.details.value(u"acceptLabel"_s).toString(), u"Confirm"_s);
        QCOMPARE(asked.details.value(u"denyLabel"_s).toString(), u"Cancel"_s);

        const RunState ended = reply(bus, asked.run, answer);
        QCOMPARE(ended.errorName, QString());
        // The run keeps its identifier from the prompt to the end, so a caller can match the
        // answer to its question.
        QCOMPARE(ended.run, asked.run);
        QCOMPARE(ended.state, state);
        QCOMPARE(ended.text, text);
        // The run is over: nothing more to answer.
        QCOMPARE(reply(bus, asked.run, true).errorName, u"com.pellwick.quorrel.Error.NoSuchRun"_s);
    }

    void failureIsTheErrorsCase()
    {
        QDBusConnection bus = client();
        // A failing action arrives as a D-Bus error and not as a state: the name ends in the case
        // of the error thrown, and the message is the text for the user.
        const RunState failed = start(bus, u"FailIntent"_s);
        QCOMPARE(failed.errorName, u"com.pellwick.quorrel.Error.taskNotFound"_s);
        QCOMPARE(failed.errorText, u"That task no longer exists in your vault."_s);
    }

    // The error column holds only the last part of the error's name; refusedValues() puts the
    // common prefix in front.
    void refusedValues_data()
    {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<QVariantMap>("values");
        QTest::addColumn<QString>("error");
        QTest::newRow("unknown action") << u"NoSuchIntent"_s << QVariantMap() << u"unknownIntent"_s;
        QTest::newRow("control character in the action")
            << u"Echo\u001BIntent"_s << QVariantMap() << u"InvalidArgument"_s;
        QTest::newRow("unknown parameter")
            << u"EchoIntent"_s << QVariantMap { { u"colour"_s, u"red"_s } }
            << u"unknownParameter"_s;
        QTest::newRow("control character")
            << u"EchoIntent"_s << QVariantMap { { u"taskTitle"_s, u"Buy\nmilk"_s } }
            << u"invalidValue"_s;
        QTest::newRow("escape") << u"EchoIntent"_s
                                << QVariantMap { { u"taskTitle"_s, u"Buy \u001B[2Jmilk"_s } }
                                << u"invalidValue"_s;
        QTest::newRow("no date") << u"EchoIntent"_s
                                 << QVariantMap { { u"taskTitle"_s, u"x"_s },
                                        { u"dueDate"_s, u"soon"_s } }
                                 << u"invalidValue"_s;
        // The boolean is refused for a text parameter and not turned into the word "true".
        QTest::newRow("text as flag")
            << u"EchoIntent"_s << QVariantMap { { u"taskTitle"_s, true } } << u"wrongType"_s;
    }

    void refusedValues()
    {
        QFETCH(QString, intent);
        QFETCH(QVariantMap, values);
        QFETCH(QString, error);
        QDBusConnection bus = client();
        const RunState refused = start(bus, intent, values);
        QCOMPARE(refused.errorName, u"com.pellwick.quorrel.Error."_s + error);
        QVERIFY(!refused.errorText.isEmpty());
        // A refused start must leave no run behind, or it would go on counting against the caps.
        QCOMPARE(m_adaptor->runCount(), 0);
    }

    void missingValueIsAskedFor()
    {
        QDBusConnection bus = client();
        // The date is given and the title is not, so the question must be about the title, and the
        // date must survive until the run ends.
        const RunState asked
            = start(bus, u"EchoIntent"_s, { { u"dueDate"_s, u"2024-05-01T09:30:00Z"_s } });
        QCOMPARE(asked.state, u"needsValue"_s);
        QCOMPARE(asked.text, u"What is the task?"_s);
        QCOMPARE(asked.details.value(u"name"_s).toString(), u"taskTitle"_s);
        QCOMPARE(asked.details.value(u"type"_s).toString(), u"text"_s);
        // A control character is refused and the prompt stays open.
        QCOMPARE(reply(bus, asked.run, u"a\u0007b"_s).errorName,
            u"com.pellwick.quorrel.Error.invalidValue"_s);
        // Answers the same prompt a second time, which works only if the refused value neither
        // ended the run nor was kept.
        const RunState ended = reply(bus, asked.run, u"Call Ann"_s);
        QCOMPARE(ended.state, u"finished"_s);
        QCOMPARE(ended.text, u"Call Ann due 2024-05-01T09:30:00Z"_s);
    }

    void givingNoValueDeclines()
    {
        QDBusConnection bus = client();
        const RunState asked = start(bus, u"EchoIntent"_s);
        QCOMPARE(asked.state, u"needsValue"_s);
        // D-Bus has no null string, so the null QString arrives as an empty one, and that has to
        // count as declining.
        QCOMPARE(reply(bus, asked.run, QString()).state, u"cancelled"_s);
    }

    void anotherCallerIsRefused()
    {
        QDBusConnection owner = client();
        QDBusConnection other = client();
        const RunState asked = start(owner, u"ConfirmIntent"_s);
        QCOMPARE(asked.state, u"confirm"_s);

        // Both refusals must leave the run as it was: nothing is cancelled, and the owner can
        // still answer the prompt afterwards.
        QCOMPARE(
            reply(other, asked.run, true).errorName, u"com.pellwick.quorrel.Error.AccessDenied"_s);
        QCOMPARE(cancel(other, asked.run), u"com.pellwick.quorrel.Error.AccessDenied"_s);
        QCOMPARE(m_cancelled.load(), 0);
        QCOMPARE(reply(owner, asked.run, true).state, u"finished"_s);
    }

    void ownerMayCancel()
    {
        QDBusConnection bus = client();
        const RunState asked = start(bus, u"ConfirmIntent"_s);
        QCOMPARE(cancel(bus, asked.run), QString());
        // The answer to Cancel can arrive before the action has unwound on its own thread, hence
        // the wait.
        QTRY_COMPARE_WITH_TIMEOUT(m_cancelled.load(), 1, slow);
    }

    void vanishedCallerIsDeclined()
    {
        // Kept outside the block because disconnectFromBus needs the name after the last handle
        // has gone.
        QString name;
        {
            QDBusConnection bus = client();
            name = bus.name();
            QCOMPARE(start(bus, u"ConfirmIntent"_s).state, u"confirm"_s);
        }
        // The connection closes with its last handle.
        QDBusConnection::disconnectFromBus(name);
        QTRY_COMPARE_WITH_TIMEOUT(m_cancelled.load(), 1, slow);
        QTRY_COMPARE_WITH_TIMEOUT(m_adaptor->runCount(), 0, slow);
    }

    void unansweredPromptIsDeclined()
    {
        // Prompts now lapse after 200 ms. The test never answers, so only the time limit can
        // cancel the action.
        install({ 16, std::chrono::milliseconds(200) });
        QDBusConnection bus = client();
        const RunState asked = start(bus, u"ConfirmIntent"_s);
        QCOMPARE(asked.state, u"confirm"_s);
        QTRY_COMPARE_WITH_TIMEOUT(m_cancelled.load(), 1, slow);
        QTRY_COMPARE_WITH_TIMEOUT(m_adaptor->runCount(), 0, slow);
        QCOMPARE(reply(bus, asked.run, true).errorName, u"com.pellwick.quorrel.Error.NoSuchRun"_s);
    }

    void runsPastTheCapWaitTheirTurn()
    {
        // Two runs at once. The long prompt time keeps the open prompts from lapsing and making
        // room by themselves.
        install({ 2, std::chrono::seconds(300) });
        QDBusConnection bus = client();
        const RunState first = start(bus, u"ConfirmIntent"_s);
        const RunState second = start(bus, u"ConfirmIntent"_s);
        QCOMPARE(second.state, u"confirm"_s);
        // Sent without finished(), which would wait for an answer that cannot come until one of
        // the first two runs ends.
        const QDBusPendingCall third
            = call(bus, u"StartRun"_s, { u"ConfirmIntent"_s, QVariantMap(), QStringList() });
        // runCount() includes waiting runs: two at prompts and one in the queue make three.
        // Reaching three proves that the call has arrived, so the next check does not pass merely
        // because the message is still on its way.
        QTRY_COMPARE_WITH_TIMEOUT(m_adaptor->runCount(), 3, slow);
        QVERIFY(!third.isFinished());
        // A finished run makes room for the one that waits.
        QCOMPARE(reply(bus, first.run, false).state, u"cancelled"_s);
        const RunState started = finished(third);
        QCOMPARE(started.state, u"confirm"_s);
        QCOMPARE(reply(bus, second.run, false).state, u"cancelled"_s);
        QCOMPARE(reply(bus, started.run, false).state, u"cancelled"_s);
    }

    void oneCallersRunsLeaveRoomForOthers()
    {
        // The third limit caps the runs of one caller at two. The overall cap of 16 is far from
        // reached, so it is the busy caller's own cap that holds its third run back.
        install({ 16, std::chrono::seconds(300), 2 });
        QDBusConnection busy = client();
        QDBusConnection other = client();
        const RunState first = start(busy, u"ConfirmIntent"_s);
        const RunState second = start(busy, u"ConfirmIntent"_s);
        QCOMPARE(second.state, u"confirm"_s);
        const QDBusPendingCall third
            = call(busy, u"StartRun"_s, { u"ConfirmIntent"_s, QVariantMap(), QStringList() });
        QTRY_COMPARE_WITH_TIMEOUT(m_adaptor->runCount(), 3, slow);
        // The busy caller's runs at prompts hold up only its own.
        const RunState others = start(other, u"ConfirmIntent"_s);
        QCOMPARE(others.state, u"confirm"_s);
        QVERIFY(!third.isFinished());
        QCOMPARE(reply(other, others.run, false).state, u"cancelled"_s);
        // Ending one of the busy caller's own runs brings it from two to one, and its waiting run
        // can start.
        QCOMPARE(reply(busy, first.run, false).state, u"cancelled"_s);
        const RunState started = finished(third);
        QCOMPARE(started.state, u"confirm"_s);
        QCOMPARE(reply(busy, second.run, false).state, u"cancelled"_s);
        QCOMPARE(reply(busy, started.run, false).state, u"cancelled"_s);
    }

    void fullQueueIsRefused()
    {
        // One run may be active and one may wait. The first stands at its prompt, the second
        // queues and brings runCount() to 2, and the third is turned away.
        install({ 1, std::chrono::seconds(300), 4, 1, 1 });
        QDBusConnection bus = client();
        const RunState first = start(bus, u"ConfirmIntent"_s);
        QCOMPARE(first.state, u"confirm"_s);
        const QDBusPendingCall waiting
            = call(bus, u"StartRun"_s, { u"ConfirmIntent"_s, QVariantMap(), QStringList() });
        QTRY_COMPARE_WITH_TIMEOUT(m_adaptor->runCount(), 2, slow);
        QCOMPARE(
            start(bus, u"ConfirmIntent"_s).errorName, u"com.pellwick.quorrel.Error.TooManyRuns"_s);
        // The refusal must not disturb the queue: once the first run ends, the waiting one still
        // gets its prompt.
        QCOMPARE(reply(bus, first.run, false).state, u"cancelled"_s);
        const RunState second = finished(waiting);
        QCOMPARE(second.state, u"confirm"_s);
        QCOMPARE(reply(bus, second.run, false).state, u"cancelled"_s);
    }

    void phraseIsMatched()
    {
        QDBusConnection bus = client();
        // Case, doubled spaces and a final "?" do not matter.
        QDBusPendingCall pending
            = call(bus, u"MatchPhrase"_s, { u"make a task  HIGH priority in quorrel?"_s });
        QTRY_VERIFY_WITH_TIMEOUT(pending.isFinished(), slow);
        // MatchPhrase answers with a single JSON string, so read() with its four strings does not
        // fit.
        const QDBusPendingReply<QString> reply = pending;
        const QJsonObject match = QJsonDocument::fromJson(reply.value().toUtf8()).object();
        QCOMPARE(match.value(u"intent"_s).toString(), u"SetPriorityIntent"_s);
        // The phrase comes back in its own spelling, not as the caller typed it: "HIGH" and the
        // double space have become "high" and a single space.
        QCOMPARE(match.value(u"phrase"_s).toString(), u"Make a task high priority in Quorrel"_s);
        QCOMPARE(match.value(u"values"_s).toObject().value(u"priority"_s).toString(), u"high"_s);

        QDBusPendingCall none = call(bus, u"MatchPhrase"_s, { u"Make me a sandwich"_s });
        QTRY_VERIFY_WITH_TIMEOUT(none.isFinished(), slow);
        QCOMPARE(none.error().name(), u"com.pellwick.quorrel.Error.NoMatch"_s);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::IntentsAdaptorSession)
#include "intentsadaptorsession.moc"
