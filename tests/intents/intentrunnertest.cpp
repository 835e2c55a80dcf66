/*
 * Sends small test actions through one shared runner and checks what comes back: the outcome's
 * status, the thread the action ran on, how often it ran and what the host was asked. The actions
 * are registered once, wrapped so that each start of an action's body is counted, and init()
 * clears the counters before each test function and data row. A test scripts the host's answers
 * first, then calls the runner and compares. The last two tests need no runner and look at the
 * summary text and the catalogue alone.
 */
#include <atomic>
#include <stdexcept>

#include <QThreadPool>

#include "intents/runtime/intent.h"
#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intentrunner.h"
#include "intents/runtime/intentsession.h"
#include "offmainthread.h"
#include "platform/threads/mainthread.h"
#include "scriptedintenthost.h"
#include "testlib/lambdaintent.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;
using Quorrel::Test::ScriptedIntentHost;

namespace Quorrel {

namespace {

using Perform = std::function<IntentResult(IntentSession &)>;
using Type = IntentValue::Type;
using Status = IntentOutcome::Status;

using Test::LambdaIntent;
constexpr auto descriptor = &LambdaIntent::descriptor;

// The title is the name in capitals, so a test can tell the two apart: summaryFillsSlots() expects
// "LIST" where the parameter "list" has no value. The order of the arguments here differs from the
// order of the fields in the braces, so take care when adding one.
IntentParameter parameter(const QString &name, Type type, bool optional = true,
    const QString &requestDialog = {}, const std::optional<IntentValue> &defaultValue = {})
{
    return { name, type, name.toUpper(), defaultValue, requestDialog, optional };
}

IntentResult answer(const QString &dialog)
{
    return { dialog, {}, std::nullopt };
}

} // namespace

class IntentRunnerTest : public QObject {
    Q_OBJECT

private:
    // The runner is built from the catalogue and the pool, so both must be declared before it.
    // That order also destroys the runner first.
    IntentCatalogue m_catalogue;
    QThreadPool m_pool;
    IntentRunner m_runner { m_catalogue, m_pool };
    // Atomic because the actions write these from a worker thread while the test functions read
    // them on the main thread.
    std::atomic<int> m_performs { 0 };
    std::atomic<bool> m_performedOnMain { false };
    std::atomic<bool> m_continuationOnMain { false };

    // Makes the runner's call from a thread other than the main one and hands back its outcome.
    // The references captured here stay valid because the result is needed before this function
    // can return. A test that has to pass the runner's fourth argument calls it directly instead.
    IntentOutcome run(const QString &id, const IntentValues &values, ScriptedIntentHost &host)
    {
        return offMainThread([&] { return m_runner.run(id, values, host); });
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Wraps an action's body. The count goes up before the body starts, so a run that ends in
        // an exception or in a request for a value counts too. The main-thread flag is set but not
        // cleared here, so one run on the wrong thread among several is enough to fail a test.
        const auto counted = [this](Perform perform) -> Perform {
            return [this, perform](IntentSession &session) {
                ++m_performs;
                if (MainThread::isCurrent())
                    m_performedOnMain = true;
                return perform(session);
            };
        };
        // The name is optional, so the action starts without it and asks from inside its body. A
        // missing name and one of white space only are treated alike. needsValue() does not come
        // back to the line after it; the answer arrives through a new run from the top.
        m_catalogue.add(
            descriptor(u"Greet"_s, { parameter(u"name"_s, Type::text, true, u"Who?"_s) },
                counted([](IntentSession &session) {
                    const QString name
                        = session.value(u"name"_s).value_or(IntentValue::text({})).toText();
                    if (name.trimmed().isEmpty())
                        session.needsValue(u"name"_s, u"Who should I greet?"_s);
                    return answer(u"Hello, "_s + name + u'.');
                })));
        // Ignores whatever value it is given, so each run asks again until the runner stops it.
        // The return type has to be written out: with no return statement the lambda would
        // otherwise return void and would not fit Perform.
        m_catalogue.add(descriptor(u"AskForever"_s, { parameter(u"name"_s, Type::text) },
            counted([](IntentSession &session) -> IntentResult {
                session.needsValue(u"name"_s, u"Again?"_s);
            })));
        // "Done." is reached when the confirmation is accepted. A refusal leaves the body at the
        // request, which is why the declined rows expect an empty dialog.
        m_catalogue.add(descriptor(u"Confirm"_s, {}, counted([](IntentSession &session) {
            session.requestConfirmation(
                { u"Really?"_s, u"Confirm"_s, { u"Yes"_s }, u"Cancel"_s, { u"No"_s }, false });
            return answer(u"Done."_s);
        })));
        // The continuation notes which thread it runs on, separately from the body, since the two
        // are expected on different threads.
        m_catalogue.add(descriptor(u"Foreground"_s, {}, counted([this](IntentSession &session) {
            session.requestToContinueInForeground(
                u"Open Quorrel?"_s, [this] { m_continuationOnMain = MainThread::isCurrent(); });
            return answer(u"Continued."_s);
        })));
        // Reads both values without checking that they are there. That relies on the runner having
        // asked for the required text and filled in the flag's default of true before the body
        // starts.
        m_catalogue.add(descriptor(u"Required"_s,
            { parameter(u"text"_s, Type::text, false, u"What's the task?"_s),
                parameter(u"flag"_s, Type::flag, true, {}, IntentValue::flag(true)) },
            counted([](IntentSession &session) {
                return answer(session.value(u"text"_s)->toText() + u'/'
                    + session.value(u"flag"_s)->displayText());
            })));
        // Takes seven types of value, all optional, so a test can pass the single one it is about.
        // The entities are handed back in the result because that is how a test sees what the
        // resolver made of an id.
        m_catalogue.add(descriptor(u"Typed"_s,
            { parameter(u"text"_s, Type::text), parameter(u"flag"_s, Type::flag),
                parameter(u"date"_s, Type::dateTime), parameter(u"priority"_s, Type::priority),
                parameter(u"tags"_s, Type::textList), parameter(u"task"_s, Type::taskEntity),
                parameter(u"list"_s, Type::listEntity) },
            counted([](IntentSession &session) {
                IntentResult result = answer(u"ok"_s);
                for (const IntentValue &value : session.values()) {
                    if (value.isEntity())
                        result.entities.append(value);
                }
                return result;
            })));
        // This action and the next fail in two ways: one with the actions' own error type, one
        // with a plain standard exception. The runner has to turn both into a failed outcome
        // rather than let them escape.
        m_catalogue.add(descriptor(u"Fail"_s, {}, counted([](IntentSession &) -> IntentResult {
            throw TaskIntentError::taskNotFound();
        })));
        m_catalogue.add(descriptor(u"Throw"_s, {}, counted([](IntentSession &) -> IntentResult {
            throw std::runtime_error("disk on fire");
        })));

        // Knows exactly one list. The "resolved " prefix shows that the entity came from here and
        // is not just the id passed through. No resolver is set for tasks, and the row "task
        // without a resolver" depends on that.
        m_runner.setEntityResolver(
            Type::listEntity, [](const QString &id) -> std::optional<QVariant> {
                if (id == u"Projects/Plan.md"_s)
                    return QVariant(u"resolved "_s + id);
                return std::nullopt;
            });
    }

    // Qt Test calls this before each test function and each data row. The runner and the catalogue
    // are shared by all of them, so without the reset the exact counts compared below would
    // include earlier runs.
    void init()
    {
        m_performs = 0;
        m_performedOnMain = false;
        m_continuationOnMain = false;
    }

    void performSucceedsOffTheMainThread()
    {
        ScriptedIntentHost host;
        const IntentOutcome outcome
            = run(u"Greet"_s, { { u"name"_s, IntentValue::text(u"Ada"_s) } }, host);
        QCOMPARE(outcome.status, Status::succeeded);
        QCOMPARE(outcome.result.dialog, u"Hello, Ada."_s);
        QCOMPARE(m_performs.load(), 1);
        QVERIFY(!m_performedOnMain);
        QVERIFY(host.valueRequests.isEmpty());
    }

    // The report may come on another thread, so the outcome is written and polled under a mutex.
    void startRunsOnThePoolAndReports()
    {
        ScriptedIntentHost host;
        std::optional<IntentOutcome> outcome;
        std::mutex mutex;
        m_runner.start(u"Greet"_s, { { u"name"_s, IntentValue::text(u"Bo"_s) } }, host,
            [&](const IntentOutcome &result) {
                const std::lock_guard lock(mutex);
                outcome = result;
            });
        // Polls for up to ten seconds, taking the lock for each look. Once a value has been seen
        // the callback has released the lock, so the outcome can be read below without it.
        QTRY_VERIFY_WITH_TIMEOUT(([&] {
            const std::lock_guard lock(mutex);
            return outcome.has_value();
        })(),
            10000);
        QCOMPARE(outcome->result.dialog, u"Hello, Bo."_s);
        QVERIFY(!m_performedOnMain);
    }

    void needsValueRerunsWithTheSuppliedValue()
    {
        ScriptedIntentHost host;
        // The answers are used from first to last. The two spaces count as a text value for the
        // runner; it is the action that trims them, finds nothing and asks again.
        host.valueAnswers = { IntentValue::text(u"  "_s), IntentValue::text(u"Cy"_s) };
        const IntentOutcome outcome = run(u"Greet"_s, {}, host);
        QCOMPARE(outcome.status, Status::succeeded);
        QCOMPARE(outcome.result.dialog, u"Hello, Cy."_s);
        // Blank, then asked, blank again, asked again: three runs from the start.
        QCOMPARE(m_performs.load(), 3);
        const QList<QPair<QString, QString>> asked { { u"name"_s, u"Who should I greet?"_s },
            { u"name"_s, u"Who should I greet?"_s } };
        QCOMPARE(host.valueRequests, asked);
    }

    // The host gets ten answers so that it does not run out first, which would end the run as
    // cancelled instead of failed. The runs are one more than the requests: with a cap of five,
    // the first run and five reruns make six, and the sixth run's request is refused without
    // reaching the host.
    void needsValueIsCappedAtFiveRequests()
    {
        ScriptedIntentHost host;
        for (int i = 0; i < 10; ++i)
            host.valueAnswers.append(IntentValue::text(u"x"_s));
        const IntentOutcome outcome = run(u"AskForever"_s, {}, host);
        QCOMPARE(outcome.status, Status::failed);
        QVERIFY(outcome.runtimeError);
        QCOMPARE(outcome.runtimeError->kind(), IntentRuntimeError::Kind::tooManyValueRequests);
        QCOMPARE(host.valueRequests.size(), IntentRunner::maxValueRequests);
        QCOMPARE(m_performs.load(), IntentRunner::maxValueRequests + 1);
    }

    // A host with no answer left counts as the user backing out. That is not a failure, so there
    // is no error text, and the action is not run again.
    void needsValueWithoutAnAnswerIsCancelled()
    {
        ScriptedIntentHost host;
        const IntentOutcome outcome = run(u"Greet"_s, {}, host);
        QCOMPARE(outcome.status, Status::cancelled);
        QVERIFY(outcome.errorText.isEmpty());
        QCOMPARE(m_performs.load(), 1);
    }

    // The missing text is asked for with the parameter's own dialog before the body starts, hence
    // one run where an action asking for itself would need two. The flag is also missing, but its
    // default stands in for it and the host is not asked.
    void requiredParameterIsAskedBeforeTheRunAndDefaultsApply()
    {
        ScriptedIntentHost host;
        host.valueAnswers = { IntentValue::text(u"Buy milk"_s) };
        const IntentOutcome outcome = run(u"Required"_s, {}, host);
        QCOMPARE(outcome.status, Status::succeeded);
        QCOMPARE(outcome.result.dialog, u"Buy milk/true"_s);
        const QList<QPair<QString, QString>> asked { { u"text"_s, u"What's the task?"_s } };
        QCOMPARE(host.valueRequests, asked);
        QCOMPARE(m_performs.load(), 1);
    }

    void anOptionalParameterCanBeAskedFor()
    {
        ScriptedIntentHost host;
        host.valueAnswers = { IntentValue::text(u"Dee"_s) };
        const IntentOutcome outcome
            = offMainThread([&] { return m_runner.run(u"Greet"_s, {}, host, { u"name"_s }); });
        QCOMPARE(outcome.result.dialog, u"Hello, Dee."_s);
        const QList<QPair<QString, QString>> asked { { u"name"_s, u"Who?"_s } };
        QCOMPARE(host.valueRequests, asked);
        QCOMPARE(m_performs.load(), 1);
    }

    // No answer at all must end just like a refusal, not like an acceptance.
    void confirmation_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::addColumn<Status>("status");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("accepted") << QList<bool> { true } << Status::succeeded << u"Done."_s;
        QTest::newRow("declined") << QList<bool> { false } << Status::cancelled << QString();
        QTest::newRow("no answer") << QList<bool> {} << Status::cancelled << QString();
    }

    void confirmation()
    {
        QFETCH(QList<bool>, answers);
        QFETCH(Status, status);
        QFETCH(QString, dialog);
        ScriptedIntentHost host;
        host.confirmAnswers = answers;
        const IntentOutcome outcome = run(u"Confirm"_s, {}, host);
        QCOMPARE(outcome.status, status);
        QCOMPARE(outcome.result.dialog, dialog);
        // Checked for all three rows: the request reaches the host once, whatever the answer.
        QCOMPARE(host.confirmations.size(), 1);
        QCOMPARE(host.confirmations.first().dialog, u"Really?"_s);
        QCOMPARE(host.confirmations.first().acceptAlternatives, QStringList { u"Yes"_s });
    }

    // The action's body stays on its worker thread while the continuation is carried over to the
    // main thread.
    void foregroundContinuationRunsOnTheMainThread()
    {
        ScriptedIntentHost host;
        host.continueAnswers = { true };
        const IntentOutcome outcome = run(u"Foreground"_s, {}, host);
        QCOMPARE(outcome.status, Status::succeeded);
        QCOMPARE(host.foregroundDialogs, QStringList { u"Open Quorrel?"_s });
        QVERIFY(m_continuationOnMain);
        QVERIFY(!m_performedOnMain);
    }

    void foregroundDeclinedIsCancelled()
    {
        ScriptedIntentHost host;
        host.continueAnswers = { false };
        const IntentOutcome outcome = run(u"Foreground"_s, {}, host);
        QCOMPARE(outcome.status, Status::cancelled);
        QVERIFY(!m_continuationOnMain);
    }

    void errorsBecomeFailuresWithTheirText()
    {
        ScriptedIntentHost host;
        IntentOutcome outcome = run(u"Fail"_s, {}, host);
        QCOMPARE(outcome.status, Status::failed);
        // The typed error is kept beside its text, so a caller can tell which one it was. The
        // standard exception below leaves that field empty and gives only its message.
        QCOMPARE(outcome.taskError, TaskIntentError::taskNotFound());
        QCOMPARE(outcome.errorText, u"That task no longer exists in your vault."_s);

        outcome = run(u"Throw"_s, {}, host);
        QCOMPARE(outcome.status, Status::failed);
        QVERIFY(!outcome.taskError);
        QCOMPARE(outcome.errorText, u"disk on fire"_s);
    }

    // The caller passes just an id; by the time the body sees the value it carries the resolver's
    // object.
    void entityParametersAreResolved()
    {
        ScriptedIntentHost host;
        const IntentOutcome outcome = run(
            u"Typed"_s, { { u"list"_s, IntentValue::listEntity(u"Projects/Plan.md"_s) } }, host);
        QCOMPARE(outcome.status, Status::succeeded);
        QCOMPARE(outcome.result.entities.size(), 1);
        QCOMPARE(
            outcome.result.entities.first().entity().toString(), u"resolved Projects/Plan.md"_s);
    }

    // The rows go through the checks in turn: the action and parameter must exist, the type must
    // match, the value must be well formed, and an entity must be found.
    void badInputIsRefusedBeforeTheRun_data()
    {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<QString>("name");
        QTest::addColumn<IntentValue>("value");
        QTest::addColumn<IntentRuntimeError::Kind>("kind");

        using Kind = IntentRuntimeError::Kind;
        const IntentValue text = IntentValue::text(u"x"_s);
        QTest::newRow("unknown intent") << u"Nope"_s << u"text"_s << text << Kind::unknownIntent;
        QTest::newRow("unknown parameter")
            << u"Typed"_s << u"colour"_s << text << Kind::unknownParameter;
        QTest::newRow("text for a flag") << u"Typed"_s << u"flag"_s << text << Kind::wrongType;
        QTest::newRow("flag for a list")
            << u"Typed"_s << u"list"_s << IntentValue::flag(true) << Kind::wrongType;
        // Both types hold an id, yet one is not accepted in place of the other.
        QTest::newRow("list id for a task")
            << u"Typed"_s << u"task"_s << IntentValue::listEntity(u"a.md"_s) << Kind::wrongType;
        QTest::newRow("10,000-character text")
            << u"Typed"_s << u"text"_s << IntentValue::text(QString(10'000, u'a'))
            << Kind::invalidValue;
        // The long tag comes second, after a good one, so checking just the first item of a list
        // would let it through.
        QTest::newRow("10,000-character tag")
            << u"Typed"_s << u"tags"_s << IntentValue::textList({ u"ok"_s, QString(10'000, u't') })
            << Kind::invalidValue;
        QTest::newRow("id with ..")
            << u"Typed"_s << u"list"_s << IntentValue::listEntity(u"a/../../etc/x.md"_s)
            << Kind::invalidValue;
        QTest::newRow("absolute id")
            << u"Typed"_s << u"list"_s << IntentValue::listEntity(u"/etc/passwd.md"_s)
            << Kind::invalidValue;
        // The literal keeps its full length of five characters, with the NUL in the middle. Built
        // from a plain C string it would end at "ab" and look like a valid id.
        QTest::newRow("id with NUL") << u"Typed"_s << u"task"_s
                                     << IntentValue::taskEntity(u"ab\0cd"_s) << Kind::invalidValue;
        QTest::newRow("id with a newline")
            << u"Typed"_s << u"list"_s << IntentValue::listEntity(u"a\nb.md"_s)
            << Kind::invalidValue;
        QTest::newRow("empty id") << u"Typed"_s << u"task"_s << IntentValue::taskEntity(QString())
                                  << Kind::invalidValue;
        // A well-formed id that passes the value checks and is turned down by the resolver. The
        // task row after it ends the same way because there is no resolver to ask.
        QTest::newRow("unknown list")
            << u"Typed"_s << u"list"_s << IntentValue::listEntity(u"Other.md"_s)
            << Kind::entityNotFound;
        QTest::newRow("task without a resolver")
            << u"Typed"_s << u"task"_s << IntentValue::taskEntity(u"6f1c"_s)
            << Kind::entityNotFound;
    }

    void badInputIsRefusedBeforeTheRun()
    {
        QFETCH(QString, intent);
        QFETCH(QString, name);
        QFETCH(IntentValue, value);
        QFETCH(IntentRuntimeError::Kind, kind);
        ScriptedIntentHost host;
        const IntentOutcome outcome = run(intent, { { name, value } }, host);
        QCOMPARE(outcome.status, Status::failed);
        QVERIFY(outcome.runtimeError);
        QCOMPARE(outcome.runtimeError->kind(), kind);
        QCOMPARE(outcome.errorText, outcome.runtimeError->text());
        // Zero runs shows that the refusal comes before the action's body and so before it could
        // change anything.
        QCOMPARE(m_performs.load(), 0);
    }

    // An answer from the host gets the same type check as a value passed at the start. The one run
    // is the one that asked; the flag is refused before a second could begin.
    void requestedValueOfTheWrongTypeFails()
    {
        ScriptedIntentHost host;
        host.valueAnswers = { IntentValue::flag(true) };
        const IntentOutcome outcome = run(u"Greet"_s, {}, host);
        QCOMPARE(outcome.status, Status::failed);
        QCOMPARE(outcome.runtimeError->kind(), IntentRuntimeError::Kind::wrongType);
        QCOMPARE(m_performs.load(), 1);
    }

    // A slot with a value shows that value, and an empty one shows the parameter's title. A list
    // without a resolved entity shows its id.
    void summaryFillsSlots()
    {
        IntentDescriptor add;
        add.parameters
            = { parameter(u"taskTitle"_s, Type::text), parameter(u"list"_s, Type::listEntity) };
        add.parameterSummary = u"Add <taskTitle> to <list>"_s;
        QCOMPARE(add.summary({ { u"taskTitle"_s, IntentValue::text(u"Milk"_s) } }),
            u"Add Milk to LIST"_s);
        QCOMPARE(add.summary({ { u"list"_s, IntentValue::listEntity(u"Inbox.md"_s) } }),
            u"Add TASKTITLE to Inbox.md"_s);
    }

    // Adding "B" again changes its content but not its place: the order stays B, A and does not
    // become A, B. An unknown id finds nothing.
    void catalogueKeepsOrderAndReplacesById()
    {
        IntentCatalogue catalogue;
        catalogue.add(descriptor(u"B"_s, {}, {}));
        catalogue.add(descriptor(u"A"_s, {}, {}));
        IntentDescriptor replacement = descriptor(u"B"_s, {}, {});
        replacement.title = u"Bee"_s;
        catalogue.add(replacement);
        QCOMPARE(catalogue.ids(), (QStringList { u"B"_s, u"A"_s }));
        QCOMPARE(catalogue.find(u"B"_s)->title, u"Bee"_s);
        QVERIFY(!catalogue.find(u"C"_s));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::IntentRunnerTest)
#include "intentrunnertest.moc"
