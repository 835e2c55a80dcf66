// "Open Task": the task becomes the selected one and the window comes forward; a changed line
// clears the selection, a guessed match is opened without asking, and failures change
// nothing.
#include "intentrunnerfixture.h"
#include "intents/actions/opentaskintent.h"
#include "offmainthread.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;
using Quorrel::Test::ScriptedIntentHost;

namespace Quorrel {

namespace {

// Runs the action through the runner as a caller would, with the prompts answered by the scripted
// host.
struct Fixture : Test::IntentRunnerFixture {

    Fixture()
    {
        catalogue.add(OpenTaskIntent::descriptor(services));
        // Hands back whatever id it gets without looking it up. An unknown id therefore reaches
        // the action itself, whose own error the failure tests check.
        runner.setEntityResolver(IntentValue::Type::taskEntity,
            [](const QString &id) -> std::optional<QVariant> { return QVariant(id); });
    }

    // Blocks until the action is done, but keeps the main thread's event loop running meanwhile.
    // Calling the runner directly from the main thread would leave nobody to serve the action's
    // hops to it.
    IntentOutcome open(const QString &taskId)
    {
        return offMainThread([&] {
            return runner.run(
                u"OpenTaskIntent"_s, { { u"target"_s, IntentValue::taskEntity(taskId) } }, host);
        });
    }
    QUrl url(const QString &note) const { return QUrl::fromLocalFile(disk.path(note)); }
};

} // namespace

class OpenTaskIntentTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    void selectsTheTaskAndActivates()
    {
        Fixture f;
        // The ids are looked up by zero-based line: 0 is the heading, 1 is First and 2 is Second,
        // the same number the expected TaskRef carries.
        const QString id = f.track(u"A.md"_s, u"# Notes\n- [ ] First\n- [ ] Second\n"_s).value(2);
        const IntentOutcome outcome = f.open(id);
        QCOMPARE(outcome.status, IntentOutcome::Status::succeeded);
        QCOMPARE(outcome.result, IntentResult());
        QCOMPARE(f.app.selectedTask, std::optional(TaskRef { f.url(u"A.md"_s), 2 }));
        // On the main thread, the selection before the activation.
        QCOMPARE(f.app.activations, QList<bool> { true });
        // One entry means the selection was set directly, not cleared first and then set.
        QCOMPARE(f.app.selections.size(), 1);
    }

    void followsAMovedLine()
    {
        Fixture f;
        const QString id = f.track(u"A.md"_s, u"- [ ] First\n- [ ] Second\n"_s).value(1);
        f.track(u"A.md"_s, u"- [ ] New\n- [ ] First\n- [ ] Second\n"_s);
        f.open(id);
        QCOMPARE(f.app.selectedTask, std::optional(TaskRef { f.url(u"A.md"_s), 2 }));
    }

    void aChangedLineClearsTheSelection()
    {
        Fixture f;
        const QString id = f.track(u"A.md"_s, u"- [ ] First\n"_s).value(0);
        // Starts with the task selected, so that clearing it is a visible change.
        f.app.selectedTask = TaskRef { f.url(u"A.md"_s), 0 };
        // Only the file is rewritten, with no new track() call, so the id still stands for the old
        // text when the action runs.
        f.disk.write(u"A.md"_s, u"- [ ] Something else entirely\n"_s);
        const IntentOutcome outcome = f.open(id);
        QCOMPARE(outcome.status, IntentOutcome::Status::succeeded);
        // Clearing is recorded as a selection of nothing. The action still counts as succeeded and
        // still brings the window forward.
        QCOMPARE(f.app.selections, QList<std::optional<TaskRef>> { std::nullopt });
        QCOMPARE(f.app.activations.size(), 1);
    }

    void aGuessedMatchOpensWithoutAsking()
    {
        Fixture f;
        const QString id
            = f.track(u"G.md"_s, u"- [ ] other\n- [ ] Buy milk for the weekly shop #home\n"_s)
                  .value(1);
        // The wording and the date both change, yet the line keeps its id, which makes the match a
        // guess and not an exact one.
        QCOMPARE(f.track(u"G.md"_s,
                      u"- [ ] other\n- [ ] Buy milk for the weekly shops #home 📅 2024-05-01\n"_s)
                     .value(1),
            id);
        // A precondition of the test: with any other provenance, the lack of a question below
        // would prove nothing.
        QCOMPARE(f.locate(id)->provenance, IdentityProvenance::fuzzy);
        QCOMPARE(f.open(id).status, IntentOutcome::Status::succeeded);
        QVERIFY(f.host.confirmations.isEmpty());
        QCOMPARE(f.app.selectedTask, std::optional(TaskRef { f.url(u"G.md"_s), 1 }));
        // Opening must not turn the guess into a confirmed match, so the provenance is the same as
        // before.
        QCOMPARE(f.locate(id)->provenance, IdentityProvenance::fuzzy);
    }

    void failuresChangeNothing_data()
    {
        QTest::addColumn<QString>("failure");
        QTest::addColumn<QString>("text");
        QTest::newRow("note deleted")
            << u"deleted"_s << u"That task no longer exists in your vault."_s;
        QTest::newRow("unknown id")
            << u"unknown"_s << u"That task no longer exists in your vault."_s;
        QTest::newRow("no vault")
            << u"no vault"_s
            << u"No Obsidian vault is selected. Open Quorrel and choose a vault, then try again."_s;
    }

    void failuresChangeNothing()
    {
        QFETCH(QString, failure);
        QFETCH(QString, text);
        Fixture f;
        QString id = f.track(u"A.md"_s, u"- [ ] First\n"_s).value(0);
        // Points at another note and line than the task, so both a cleared selection and a wrongly
        // set one would show.
        const std::optional<TaskRef> before = TaskRef { f.url(u"B.md"_s), 4 };
        f.app.selectedTask = before;
        // Each row breaks one thing after the id was taken; a row with a name not tested here
        // would fall into the last branch and lose the vault.
        if (failure == u"deleted"_s)
            QVERIFY(QFile::remove(f.disk.path(u"A.md"_s)));
        else if (failure == u"unknown"_s)
            id = u"no-such-id"_s;
        else
            f.app.vault.reset();
        // The host would agree if asked, so the missing activation can't be explained by a
        // declined prompt.
        f.host.continueAnswers = { true };
        const IntentOutcome outcome = f.open(id);
        QCOMPARE(outcome.status, IntentOutcome::Status::failed);
        QCOMPARE(outcome.errorText, text);
        QCOMPARE(f.app.selectedTask, before);
        QVERIFY(f.app.activations.isEmpty());
        // Not even a missing vault asks to go on in the application.
        QVERIFY(f.host.foregroundDialogs.isEmpty());
    }

    void openIsCallableWithAnId()
    {
        Fixture f;
        const QString id = f.track(u"A.md"_s, u"- [ ] First\n"_s).value(0);
        // Bypasses the runner and its resolver. If open() throws, offMainThread rethrows on this
        // thread, so the failure isn't lost with the worker.
        offMainThread([&] { OpenTaskIntent::open(f.context, f.store, id); });
        QCOMPARE(f.app.selectedTask, std::optional(TaskRef { f.url(u"A.md"_s), 0 }));
        QCOMPARE(f.app.activations.size(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::OpenTaskIntentTest)
#include "opentaskintenttest.moc"
