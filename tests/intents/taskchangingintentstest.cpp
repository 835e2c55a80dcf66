// The four actions that change one task: their lines, their answers, and the checks before
// they write (unknown task, changed line, a similarity match the user must confirm).
#include <QTemporaryDir>

#include "intentrunnerfixture.h"
#include "intents/actions/actiontable.h"
#include "offmainthread.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;
using Quorrel::Test::ScriptedIntentHost;
using Quorrel::Test::utc;

namespace Quorrel {

namespace {

// Fills the catalogue from ActionTable::descriptors, as the runner finds an action by its name
// there. The entity resolver hands every id back unchanged, so an id the store doesn't know still
// reaches the action, and the refusals below come from the action's own lookup and not from the
// runner.
struct Fixture : Test::IntentRunnerFixture {

    Fixture()
    {
        for (const IntentDescriptor &descriptor : ActionTable::descriptors(services))
            catalogue.add(descriptor);
        runner.setEntityResolver(IntentValue::Type::taskEntity,
            [](const QString &id) -> std::optional<QVariant> { return QVariant(id); });
    }

    // Takes the values by copy because it adds the task entity to them; a table row's values stay
    // as they were. The lambda may capture by reference, since offMainThread returns the finished
    // outcome and so doesn't outlive this call.
    IntentOutcome run(const QString &intent, const QString &taskId, IntentValues values)
    {
        values.insert(u"task"_s, IntentValue::taskEntity(taskId));
        return offMainThread([&] { return runner.run(intent, values, host); });
    }
};

} // namespace

class TaskChangingIntentsTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    // Each row is one action run on one line. The answers quote the line as it was before the
    // change, so a row that removes a date or a priority still shows it in the answer.
    void changesTheLineAndAnswers_data()
    {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<IntentValues>("values");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("after"); // empty: unchanged
        QTest::addColumn<QString>("answer");

        const auto flag = [](const QString &name, bool value) {
            return IntentValues { { name, IntentValue::flag(value) } };
        };
        // Leaving the value out means different things per action: completing and flagging go
        // ahead as if it were true, while the due date and priority actions clear what the line
        // has.
        const IntentValues none;
        const auto priority = [](Priority value) {
            return IntentValues { { u"priority"_s, IntentValue::priority(value) } };
        };
        const auto due = [](const QDateTime &value) {
            return IntentValues { { u"dueDate"_s, IntentValue::dateTime(value) } };
        };

        // The next date counts from the due date and not from the day of completion: the clock
        // stands at 2024-05-03, and 2024-05-06 plus a week gives 2024-05-13. Only the finished
        // copy gets the ✅ date.
        QTest::newRow("complete a recurring task")
            << u"CompleteTaskIntent"_s << none << u"- [ ] Water plants 🔁 every week 📅 2024-05-06"_s
            << u"- [ ] Water plants 🔁 every week 📅 2024-05-13\n- [x] Water plants 🔁 every week 📅 2024-05-06 ✅ 2024-05-03"_s
            << u"Completed “Water plants 🔁 every week 📅 2024-05-06”."_s;
        // Completing twice must not create a second occurrence or move the ✅ date, which stays at
        // 2024-05-01.
        QTest::newRow("complete a done recurring task")
            << u"CompleteTaskIntent"_s << flag(u"isCompleted"_s, true)
            << u"- [x] Water 🔁 every week 📅 2024-05-06 ✅ 2024-05-01"_s << QString()
            << u"“Water 🔁 every week 📅 2024-05-06 ✅ 2024-05-01” was already done."_s;
        // Going from cancelled to done changes the box alone: unlike the open task above, the line
        // gets neither a ✅ date nor a next occurrence, even though it carries a recurrence rule.
        QTest::newRow("complete a cancelled recurring task")
            << u"CompleteTaskIntent"_s << none << u"- [-] Water 🔁 every week 📅 2024-05-06"_s
            << u"- [x] Water 🔁 every week 📅 2024-05-06"_s
            << u"Completed “Water 🔁 every week 📅 2024-05-06”."_s;
        // Reopening takes the ✅ date off along with the mark, but keeps the rule and the due date.
        QTest::newRow("reopen a done recurring task")
            << u"CompleteTaskIntent"_s << flag(u"isCompleted"_s, false)
            << u"- [x] Water 🔁 every week 📅 2024-05-06 ✅ 2024-05-01"_s
            << u"- [ ] Water 🔁 every week 📅 2024-05-06"_s
            << u"Marked “Water 🔁 every week 📅 2024-05-06 ✅ 2024-05-01” as not done."_s;
        QTest::newRow("reopen an open task")
            << u"CompleteTaskIntent"_s << flag(u"isCompleted"_s, false) << u"- [ ] Call Sam"_s
            << QString() << u"“Call Sam” was already open."_s;
        // The value carries a time of day, yet only the date reaches the line and the answer.
        QTest::newRow("set the due date, the day only")
            << u"SetDueDateIntent"_s << due(utc(2024, 5, 1, 15)) << u"- [ ] Call Sam"_s
            << u"- [ ] Call Sam 📅 2024-05-01"_s << u"Set “Call Sam” due May 1, 2024."_s;
        QTest::newRow("due date already there in canonical form")
            << u"SetDueDateIntent"_s << due(utc(2024, 5, 1)) << u"- [ ] Call Sam 📅 2024-05-01"_s
            << QString() << u"“Call Sam 📅 2024-05-01” already had that due date."_s;
        // Whether there is something to write is judged by the resulting line and not by the date
        // alone. The date is the same here, but writing it puts ⏫ before 📅, so the text differs
        // and the answer is the one for a change.
        QTest::newRow("due date there, metadata out of order")
            << u"SetDueDateIntent"_s << due(utc(2024, 5, 1)) << u"- [ ] Call Sam 📅 2024-05-01 ⏫"_s
            << u"- [ ] Call Sam ⏫ 📅 2024-05-01"_s
            << u"Set “Call Sam 📅 2024-05-01 ⏫” due May 1, 2024."_s;
        QTest::newRow("clear a due date")
            << u"SetDueDateIntent"_s << none << u"- [ ] Call Sam 📅 2024-05-01"_s
            << u"- [ ] Call Sam"_s << u"Cleared the due date on “Call Sam 📅 2024-05-01”."_s;
        // Clearing a date that isn't there gives the same answer as setting one that is: in both
        // cases the line already is what was asked for.
        QTest::newRow("clear a missing due date")
            << u"SetDueDateIntent"_s << none << u"- [ ] Call Sam"_s << QString()
            << u"“Call Sam” already had that due date."_s;
        // The new priority replaces the old mark; the line must never end up with both 🔺 and ⏫.
        QTest::newRow("priority high over highest")
            << u"SetPriorityIntent"_s << priority(Priority::high) << u"- [ ] Call Sam 🔺"_s
            << u"- [ ] Call Sam ⏫"_s << u"Set “Call Sam 🔺” to high priority."_s;
        QTest::newRow("priority cleared")
            << u"SetPriorityIntent"_s << none << u"- [ ] Call Sam 🔼"_s << u"- [ ] Call Sam"_s
            << u"Cleared the priority on “Call Sam 🔼”."_s;
        QTest::newRow("same priority")
            << u"SetPriorityIntent"_s << priority(Priority::low) << u"- [ ] Call Sam 🔽"_s
            << QString() << u"“Call Sam 🔽” already had that priority."_s;
        // Flagging is written as the highest priority, so the 🔼 is replaced. The line doesn't keep
        // the earlier level, which is why unflagging below leaves no priority at all.
        QTest::newRow("flag a medium task") << u"SetFlagIntent"_s << none << u"- [ ] Call Sam 🔼"_s
                                            << u"- [ ] Call Sam 🔺"_s << u"Flagged “Call Sam 🔼”."_s;
        QTest::newRow("flag a flagged task")
            << u"SetFlagIntent"_s << flag(u"isFlagged"_s, true) << u"- [ ] Call Sam 🔺"_s
            << QString() << u"“Call Sam 🔺” was already flagged."_s;
        QTest::newRow("unflag a flagged task")
            << u"SetFlagIntent"_s << flag(u"isFlagged"_s, false) << u"- [ ] Call Sam 🔺"_s
            << u"- [ ] Call Sam"_s << u"Unflagged “Call Sam 🔺”."_s;
        // Only 🔺 counts as flagged. Unflagging a ⏫ task must leave its priority alone and say so,
        // not clear it.
        QTest::newRow("unflag leaves a high priority")
            << u"SetFlagIntent"_s << flag(u"isFlagged"_s, false) << u"- [ ] Call Sam ⏫"_s
            << QString() << u"“Call Sam ⏫” wasn't flagged."_s;
    }

    void changesTheLineAndAnswers()
    {
        QFETCH(QString, intent);
        QFETCH(IntentValues, values);
        QFETCH(QString, line);
        QFETCH(QString, after);
        QFETCH(QString, answer);

        Fixture f;
        // The line under test sits between a heading and another task, so a write that hits the
        // wrong line or loses a neighbour shows up in the comparison.
        const QString text = u"# Home\n"_s + line + u"\n- [ ] other\n"_s;
        const QMap<int, QString> ids = f.track(u"Home.md"_s, text);
        // Set after track, which writes the note and would give it a new time. With the time
        // pinned, even a rewrite with identical text would be noticed in the rows that expect no
        // change.
        f.disk.setMtimeNs(u"Home.md"_s, 1'700'000'000'000'000'000);

        const IntentOutcome outcome = f.run(intent, ids.value(1), values);
        QCOMPARE(f.answer(outcome), answer);
        if (after.isEmpty()) {
            QCOMPARE(f.disk.readText(u"Home.md"_s), text);
            QCOMPARE(f.disk.mtimeNs(u"Home.md"_s), 1'700'000'000'000'000'000);
        } else {
            // A recurring completion puts the next occurrence first in the expected text
            // only to keep the table short: compare as sets of lines.
            QStringList expected
                = QString(u"# Home\n"_s + after + u"\n- [ ] other\n"_s).split(u'\n');
            QStringList actual = f.disk.readText(u"Home.md"_s).split(u'\n');
            std::sort(expected.begin(), expected.end());
            std::sort(actual.begin(), actual.end());
            QCOMPARE(actual, expected);
        }
        // The note still is as the store last saw it, so none of these runs may ask the user
        // anything.
        QVERIFY(f.host.confirmations.isEmpty());
    }

    // Names synced from other systems are often stored decomposed. After a restart the store
    // knows the note by its key (composed) until the note is reconciled again; an action run
    // before that must still reach the note as it is named on disk.
    void actsOnADecomposedNoteAfterARestart()
    {
        // The name ends in a plain e followed by a combining accent, two code points where the
        // composed form has one.
        const QString onDisk = u"Cafe\u0301.md"_s;
        // Both stores below are given this folder, which is how the second finds what the first
        // recorded. It is declared before them so that it is removed only after they are gone.
        QTemporaryDir storeFolder;
        Fixture f;
        // track isn't used in this test, so the vault has to be selected here; both activate calls
        // dereference it.
        f.select();
        f.disk.write(onDisk, u"- [ ] a\n- [ ] b\n"_s);
        const QUrl url = QUrl::fromLocalFile(f.disk.path(onDisk));
        // Parses what is on disk at the moment of the call, so the tasks always belong to the
        // note's current text.
        const auto tasks = [&] {
            return TaskParser::parse(
                f.disk.readText(onDisk), url, f.app.settings, f.clock.context());
        };
        TaskIdentityStore::Options options = f.storeOptions();
        options.directory = storeFolder.path();
        {
            // Plays the run before the restart: it gives the lines their ids, and is deactivated
            // before a second store opens the same folder.
            TaskIdentityStore before(f.clock, options);
            before.activate(*f.app.vault);
            before.reconcile(url, ParseOutcome::parsed(tasks()));
            before.deactivate();
        }

        // This store is deliberately not reconciled. It has just the loaded records to go by,
        // which is the state the test is about; a reconcile here would hide it.
        TaskIdentityStore store(f.clock, options);
        store.activate(*f.app.vault);
        // Taking the lock waits for the records to be loaded.
        store.lock();
        // The fixture's own runner works on the fixture's store, so writer, services, catalogue
        // and runner are built again around this one. The services hold plain pointers, so the
        // store and the writer must outlive the run.
        IntentWriteCoordinator writer { f.context, store };
        IntentServices services { &f.context, &store, &writer };
        IntentCatalogue catalogue;
        for (const IntentDescriptor &descriptor : ActionTable::descriptors(services))
            catalogue.add(descriptor);
        IntentRunner runner { catalogue, f.pool };
        runner.setEntityResolver(IntentValue::Type::taskEntity,
            [](const QString &taskId) -> std::optional<QVariant> { return QVariant(taskId); });
        const std::optional<QString> id = store.identity(tasks().at(1));
        QVERIFY(id);
        const IntentValues values { { u"task"_s, IntentValue::taskEntity(*id) } };
        const IntentOutcome outcome
            = offMainThread([&] { return runner.run(u"CompleteTaskIntent"_s, values, f.host); });

        QCOMPARE(Fixture::answer(outcome), u"Completed “b”."_s);
        QCOMPARE(f.disk.readText(onDisk), u"- [ ] a\n- [x] b ✅ 2024-05-03\n"_s);
        // The write must land in the existing file. Had the composed name been used for it, a
        // second note could appear beside the first, and this list would have three entries.
        QCOMPARE(f.disk.entries(), (QStringList { u".obsidian"_s, onDisk }));
        store.deactivate();
    }

    // Checks the order that the table test sorts away: the finished line keeps its place and the
    // new one follows it.
    void recurringCompletionPutsTheNextOccurrenceBelow()
    {
        Fixture f;
        const QMap<int, QString> ids
            = f.track(u"a.md"_s, u"- [ ] Water plants 🔁 every week 📅 2024-05-06\n"_s);
        f.run(u"CompleteTaskIntent"_s, ids.value(0), {});
        QCOMPARE(f.disk.readText(u"a.md"_s),
            u"- [x] Water plants 🔁 every week 📅 2024-05-06 ✅ 2024-05-03\n"
            u"- [ ] Water plants 🔁 every week 📅 2024-05-13\n"_s);
    }

    void refusals()
    {
        Fixture f;
        const QMap<int, QString> ids = f.track(u"a.md"_s, u"- [ ] Call Sam\n"_s);

        IntentOutcome outcome = f.run(u"CompleteTaskIntent"_s, u"no-such-id"_s, {});
        QCOMPARE(outcome.taskError, TaskIntentError::taskNotFound());

        // The note changes behind the store's back, with no new track, so the id still points at
        // the old text “Call Sam”. The action compares before writing, refuses, and puts the
        // line's current title into the error.
        f.disk.write(u"a.md"_s, u"- [ ] Call Sam today\n"_s);
        outcome = f.run(u"CompleteTaskIntent"_s, ids.value(0), {});
        QVERIFY(outcome.taskError);
        QCOMPARE(outcome.taskError->kind(), TaskIntentError::Kind::taskDrifted);
        QCOMPARE(outcome.taskError->second(), u"Call Sam today"_s);
        QCOMPARE(f.disk.readText(u"a.md"_s), u"- [ ] Call Sam today\n"_s);
        QVERIFY(f.host.confirmations.isEmpty());

        // Without a vault there is nothing to look the id up in, although the same id was known a
        // moment ago. The dialog list covers all three runs of this test, so the two refusals
        // before this one opened no dialog.
        f.app.vault.reset();
        outcome = f.run(u"CompleteTaskIntent"_s, ids.value(0), {});
        QCOMPARE(outcome.taskError, TaskIntentError::noVaultSelected());
        QCOMPARE(
            f.host.foregroundDialogs, QStringList { TaskIntentError::noVaultSelected().text() });
    }

    void aTodoLineWithoutCheckboxIsNoTaskLine()
    {
        Fixture f;
        // Must be set before track, which would otherwise not see the line as a task and give it
        // no id.
        f.app.settings.includeTodoTaggedLines = true;
        const QMap<int, QString> ids = f.track(u"a.md"_s, u"- Buy milk #todo\n"_s);
        QCOMPARE(ids.size(), 1);
        const IntentOutcome outcome = f.run(u"CompleteTaskIntent"_s, ids.first(), {});
        QCOMPARE(outcome.taskError, TaskIntentError::writeFailed(u"notATaskLine(0)"_s));
        QCOMPARE(f.disk.readText(u"a.md"_s), u"- Buy milk #todo\n"_s);
    }

    void fuzzyMatchIsConfirmedFirst_data()
    {
        QTest::addColumn<bool>("accepts");
        QTest::newRow("declined") << false;
        QTest::newRow("accepted") << true;
    }

    // Accepting settles the match and writes; declining leaves both the note and the doubt about
    // the match as they were.
    void fuzzyMatchIsConfirmedFirst()
    {
        QFETCH(bool, accepts);
        Fixture f;
        const QString before = u"- [ ] Buy milk for the weekly shop #home\n- [ ] other\n"_s;
        const QString now
            = u"- [ ] Buy milk for the weekly shops #home 📅 2024-05-01\n- [ ] other\n"_s;
        const QString id = f.track(u"Groceries.md"_s, before).value(0);
        // The second track is an edit of the same note: “shop” became “shops” and a due date was
        // added. The store carries the id over to the reworded line, but marks the match as a
        // guess, and that mark is what makes the action ask.
        QCOMPARE(f.track(u"Groceries.md"_s, now).value(0), id);
        QCOMPARE(f.locate(id)->provenance, IdentityProvenance::fuzzy);

        f.host.confirmAnswers = { accepts };
        const IntentOutcome outcome = f.run(u"SetPriorityIntent"_s, id,
            { { u"priority"_s, IntentValue::priority(Priority::high) } });
        QCOMPARE(f.host.confirmations.size(), 1);
        const IntentConfirmation asked = f.host.confirmations.first();
        // The question quotes the line as it reads now, because that is the text the user is about
        // to change, and names the note it is in.
        QCOMPARE(asked.dialog,
            u"Change the priority of “Buy milk for the weekly shops #home 📅 2024-05-01” in "
            u"Groceries.md? (This task changed since your Shortcut last saw it.)"_s);
        QCOMPARE(asked.acceptLabel, u"Confirm"_s);
        QCOMPARE(asked.acceptAlternatives, (QStringList { u"Yes"_s, u"Go ahead"_s }));
        QCOMPARE(asked.denyLabel, u"Cancel"_s);
        QCOMPARE(asked.denyAlternatives, (QStringList { u"No"_s, u"Stop"_s }));
        QVERIFY(!asked.destructive);

        if (!accepts) {
            QCOMPARE(outcome.status, IntentOutcome::Status::cancelled);
            QCOMPARE(f.disk.readText(u"Groceries.md"_s), now);
            // A refusal is no confirmation, so the match must stay fuzzy.
            QCOMPARE(f.locate(id)->provenance, IdentityProvenance::fuzzy);
            return;
        }
        QCOMPARE(f.answer(outcome),
            u"Set “Buy milk for the weekly shops #home 📅 2024-05-01” to high priority."_s);
        // The priority goes in front of the due date already there, and the neighbouring task is
        // untouched.
        QCOMPARE(f.disk.readText(u"Groceries.md"_s),
            u"- [ ] Buy milk for the weekly shops #home ⏫ 📅 2024-05-01\n- [ ] other\n"_s);
        // The next run on the same task asks nothing.
        f.host.confirmations.clear();
        f.run(u"SetFlagIntent"_s, id, {});
        QVERIFY(f.host.confirmations.isEmpty());
    }

    void confirmationWords_data()
    {
        QTest::addColumn<QString>("intent");
        QTest::addColumn<IntentValues>("values");
        QTest::addColumn<QString>("words");
        QTest::newRow("complete") << u"CompleteTaskIntent"_s << IntentValues() << u"Complete"_s;
        QTest::newRow("reopen") << u"CompleteTaskIntent"_s
                                << IntentValues { { u"isCompleted"_s, IntentValue::flag(false) } }
                                << u"Reopen"_s;
        QTest::newRow("due date") << u"SetDueDateIntent"_s << IntentValues()
                                  << u"Change the due date of"_s;
        QTest::newRow("flag") << u"SetFlagIntent"_s << IntentValues() << u"Flag"_s;
        QTest::newRow("unflag") << u"SetFlagIntent"_s
                                << IntentValues { { u"isFlagged"_s, IntentValue::flag(false) } }
                                << u"Unflag"_s;
    }

    // No answer is scripted, and the unchanged text at the end shows that an unanswered question
    // counts as a refusal. The reopen, due date and unflag rows would leave this line as it is
    // anyway, yet they ask too: the question comes before the check for a change.
    void confirmationWords()
    {
        QFETCH(QString, intent);
        QFETCH(IntentValues, values);
        QFETCH(QString, words);
        Fixture f;
        const QString id = f.track(u"a.md"_s, u"- [ ] Buy milk for the weekly shop\n"_s).value(0);
        f.track(u"a.md"_s, u"- [ ] Buy milk for the weekly shops\n"_s);
        f.run(intent, id, values);
        QCOMPARE(f.host.confirmations.size(), 1);
        QCOMPARE(f.host.confirmations.first().dialog,
            words
                + u" “Buy milk for the weekly shops” in a.md? (This task changed since your "
                  u"Shortcut last saw it.)"_s);
        QCOMPARE(f.disk.readText(u"a.md"_s), u"- [ ] Buy milk for the weekly shops\n"_s);
    }

    void descriptors()
    {
        Fixture f;
        // The order is part of the check. The table also holds the three listing actions, which
        // this class registers but doesn't run.
        QCOMPARE(f.catalogue.ids(),
            (QStringList { u"CompleteTaskIntent"_s, u"SetDueDateIntent"_s, u"SetPriorityIntent"_s,
                u"SetFlagIntent"_s, u"SearchTasksIntent"_s, u"TasksDueTodayIntent"_s,
                u"OverdueTasksIntent"_s }));
        const IntentDescriptor *complete = f.catalogue.find(u"CompleteTaskIntent"_s);
        QCOMPARE(complete->title, u"Mark Task Complete"_s);
        // This default is why a run without the value completes the task instead of reopening it.
        QCOMPARE(complete->parameter(u"isCompleted"_s)->defaultValue, IntentValue::flag(true));
        // With no values given, the summary falls back on the default and reads as flagging.
        QCOMPARE(
            f.catalogue.find(u"SetFlagIntent"_s)->summary({}), u"Set Task flagged to Flagged"_s);
        QVERIFY(!f.catalogue.find(u"SetDueDateIntent"_s)->openAppWhenRun);
    }
};

} // namespace Quorrel

// The class declares Q_OBJECT in a source file, so the moc output has to be included here, after
// the class, for the program to link.
QRL_TEST_MAIN(Quorrel::TaskChangingIntentsTest)
#include "taskchangingintentstest.moc"
