// The three question actions: what they select, their sentences for none, one, a few and
// many tasks, the cut of long titles, the snippet's rows, and their failures.
#include "intentrunnerfixture.h"
#include "intents/actions/actiontable.h"
#include "intents/actions/smartlistintent.h"
#include "intents/actions/taskanswersnippetview.h"
#include "offmainthread.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;
using Quorrel::Test::ScriptedIntentHost;

namespace Quorrel {

namespace {

// Each test publishes its own notes and then asks through the runner. Nothing is selected here,
// which noVaultAsksToContinueAndFails relies on.
struct Fixture : Test::IntentRunnerFixture {

    Fixture()
    {
        // Friday 3 May 2024, 10:00 UTC; today's daily note is 2024-05-03.md.
        app.setInitialScanComplete();
        // Registers the whole table, so the tests reach an action by its name and also cover its
        // entry there.
        for (const IntentDescriptor &descriptor : ActionTable::descriptors(services))
            catalogue.add(descriptor);
    }

    IntentOutcome run(const QString &intent, const IntentValues &values = {})
    {
        return offMainThread([&] { return runner.run(intent, values, host); });
    }
    // Passes the text on untouched, so trimming and the handling of blank text are left to the
    // action and can be tested.
    IntentOutcome search(const QString &text)
    {
        return run(u"SearchTasksIntent"_s, { { u"searchText"_s, IntentValue::text(text) } });
    }
};

QStringList titles(const IntentOutcome &outcome)
{
    QStringList result;
    // A value holding some other type would give a default entity and so an empty title, which
    // shows up as a mismatch in the comparison.
    for (const IntentValue &value : outcome.result.entities)
        result.append(value.entity().value<TaskEntity>().title);
    return result;
}

// Makes tasks without a vault. The title doubles as the id, and the fixed file path is what the
// snippet rows show after the title.
QList<TaskEntity> entitiesTitled(const QStringList &titles)
{
    QList<TaskEntity> result;
    for (const QString &title : titles) {
        TaskEntity entity;
        entity.id = title;
        entity.title = title;
        entity.filePath = u"Inbox.md"_s;
        result.append(entity);
    }
    return result;
}

} // namespace

class SmartListIntentsTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    // The wording changes at three points: none, one, and more than three. Two or three tasks are
    // all named; from four on, the count is given and only the first three are named.
    void sentences_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QStringList>("titles");
        QTest::addColumn<QString>("dialog");

        QTest::newRow("due today, none") << u"due"_s << QStringList() << u"Nothing is due today."_s;
        QTest::newRow("due today, one")
            << u"due"_s << QStringList { u"Buy bread"_s } << u"One task is due today: Buy bread."_s;
        QTest::newRow("overdue, none")
            << u"overdue"_s << QStringList() << u"Nothing is overdue. You're all caught up."_s;
        QTest::newRow("overdue, two")
            << u"overdue"_s << QStringList { u"A"_s, u"B"_s } << u"2 tasks are overdue: A and B."_s;
        QTest::newRow("overdue, three") << u"overdue"_s << QStringList { u"A"_s, u"B"_s, u"C"_s }
                                        << u"3 tasks are overdue: A, B and C."_s;
        QTest::newRow("overdue, four")
            << u"overdue"_s << QStringList { u"A"_s, u"B"_s, u"C"_s, u"D"_s }
            << u"4 tasks are overdue. The first 3 are A, B and C."_s;
        QTest::newRow("blank title") << u"due"_s << QStringList { u" \n "_s }
                                     << u"One task is due today: an untitled task."_s;
        // The searched text follows "search " in the kind. Its percent signs must come out
        // unchanged.
        QTest::newRow("search, none")
            << u"search %d%@"_s << QStringList() << u"No tasks mention %d%@."_s;
        QTest::newRow("search, one")
            << u"search %d%@"_s << QStringList { u"A"_s } << u"One task mentions %d%@: A."_s;
        // %1 is a place marker for QString::arg. If the text were inserted before the count or the
        // titles, a later arg() call would fill the marker inside it.
        QTest::newRow("search, four, a format in the text")
            << u"search %d%1"_s << QStringList { u"A"_s, u"B"_s, u"C"_s, u"D"_s }
            << u"4 tasks mention %d%1. The first 3 are A, B and C."_s;
    }

    void sentences()
    {
        QFETCH(QString, kind);
        QFETCH(QStringList, titles);
        QFETCH(QString, dialog);
        // "search " is seven characters long, so mid(7) leaves the text: "search %d%1" gives
        // "%d%1". The other two kinds take no text.
        const SmartListQuery::Texts texts = kind == u"due"_s
            ? ActionTable::smartListQuery(u"TasksDueTodayIntent"_s).texts(QString())
            : kind == u"overdue"_s
            ? ActionTable::smartListQuery(u"OverdueTasksIntent"_s).texts(QString())
            : ActionTable::smartListQuery(u"SearchTasksIntent"_s).texts(kind.mid(7));
        const IntentResult result = SmartListIntent::answer(entitiesTitled(titles), texts);
        QCOMPARE(result.dialog, dialog);
        // The sentence may name only three tasks, but all of them are returned: the rows with four
        // titles expect four entities.
        QCOMPARE(result.entities.size(), titles.size());
    }

    void spokenTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("spoken");
        // 80 characters; the first 70 end in "meeting", after the space at 62.
        const QString words
            = u"Plan the quarterly review with the whole team and book the big meeting rooms"_s;
        // The first 70 characters happen to end with a whole word, yet the cut still goes back to
        // the last space among them, so "meeting" is dropped too.
        QTest::newRow("80 with spaces: up to the last space in 70") << words
                + u" now"_s << u"Plan the quarterly review with the whole team and book the big…"_s;
        // Without a space to go back to, the cut falls at 70. The ellipsis comes on top, giving 71
        // characters.
        QTest::newRow("80 without a space") << QString(80, u'x') << QString(70, u'x') + u"…"_s;
        // The limit is inclusive: 70 characters stay whole and get no ellipsis.
        QTest::newRow("exactly 70") << QString(70, u'x') << QString(70, u'x');
        QTest::newRow("trimmed first") << u"  Call Sam \n"_s << u"Call Sam"_s;
        // 75 characters of two code units each: counted as 75, not 150.
        QTest::newRow("user-perceived characters")
            << QString(u"e\u0301"_s).repeated(75) << QString(u"e\u0301"_s).repeated(70) + u"…"_s;
        // The title has 81 characters and its last space is at index 1, so just one letter is
        // left. There is no minimum length for the part that is kept.
        QTest::newRow("one short word before the only space")
            << u"x "_s + QString(79, u'y') << u"x…"_s;
        QTest::newRow("blank") << u"\t "_s << u"an untitled task"_s;
    }

    void spokenTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, spoken);
        TaskEntity entity;
        entity.title = title;
        QCOMPARE(SmartListReader::spokenTitle(entity), spoken);
    }

    // Six rows is the limit, and the rest is only counted: nine tasks give six rows and "+ 3
    // more".
    void snippetRows_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("more");
        QTest::newRow("six") << 6 << 6 << QString();
        QTest::newRow("seven") << 7 << 6 << u"+ 1 more"_s;
        QTest::newRow("nine") << 9 << 6 << u"+ 3 more"_s;
    }

    void snippetRows()
    {
        QFETCH(int, count);
        QFETCH(int, rows);
        QFETCH(QString, more);
        QStringList names;
        // Numbering starts at 0, so the sixth and last visible row is T5.
        for (int i = 0; i < count; ++i)
            names.append(u"T%1"_s.arg(i));
        const TaskAnswerSnippetView snippet { u"Overdue"_s, entitiesTitled(names), u"-"_s };
        QCOMPARE(snippet.rows().size(), rows);
        QCOMPARE(snippet.moreLine(), more);
        const QStringList lines = snippet.text().split(u'\n');
        // One heading, the rows and, if there is one, the closing count: seven lines for six
        // tasks, eight for seven or nine.
        QCOMPARE(lines.size(), 1 + rows + (more.isEmpty() ? 0 : 1));
        QCOMPARE(lines.last(), more.isEmpty() ? u"○ T5 — Inbox.md"_s : more);
    }

    void snippetRowContents()
    {
        TaskEntity flagged;
        flagged.id = u"1"_s;
        flagged.isFlagged = true;
        flagged.dueDate = QDateTime(QDate(2024, 5, 6), QTime(0, 0), QTimeZone::utc());
        flagged.heading = u"Errands"_s;
        flagged.filePath = u"Home/Chores.md"_s;
        TaskEntity plain;
        plain.id = u"2"_s;
        plain.title = u"  "_s;
        plain.filePath = u"Inbox.md"_s;
        // A fixed locale keeps the expected "May 6, 2024" independent of the machine's settings.
        const QLocale english(QLocale::English, QLocale::UnitedStates);
        // The "-" must not appear in the text expected below, since there are tasks to show.
        const TaskAnswerSnippetView snippet { u"Due Today"_s, { flagged, plain }, u"-"_s };
        const QList<TaskAnswerSnippetView::Row> rows = snippet.rows(english);
        QCOMPARE(rows.at(0),
            (TaskAnswerSnippetView::Row { u"1"_s, u"starred-symbolic"_s, u"orange"_s,
                u"an untitled task"_s, u"May 6, 2024 · Errands"_s }));
        // A title of spaces is shown as it is; without a heading the file stands in.
        QCOMPARE(rows.at(1),
            (TaskAnswerSnippetView::Row {
                u"2"_s, u"radio-symbolic"_s, u"secondary"_s, u"  "_s, u"Inbox.md"_s }));
        // The plain text uses symbols where the rows have icon names. The four spaces after the
        // circle are the two of the title with a separator on each side.
        QCOMPARE(snippet.text(english),
            u"Due Today\n⚑ an untitled task — May 6, 2024 · Errands\n○    — Inbox.md"_s);
        // With no date, heading or file left there is nothing to show, and the subtitle is absent,
        // not empty.
        plain.filePath.clear();
        QCOMPARE(TaskAnswerSnippetView::subtitle(plain), std::nullopt);
    }

    void dueTodayAndOverdueSelect()
    {
        Fixture f;
        // Each line tries one rule for 3 May. Scheduled today counts as due today even if due
        // tomorrow; due today wins over scheduled yesterday. A later due date keeps a task with a
        // past schedule out of both answers, while a past schedule without a due date is overdue.
        // Done and cancelled tasks, undated ones and the subtask are left out.
        f.publish(u"A.md"_s,
            u"- [ ] Due tomorrow, scheduled today 📅 2024-05-04 ⏳ 2024-05-03\n"
            u"- [ ] Due today, scheduled yesterday ⏳ 2024-05-02 📅 2024-05-03\n"
            u"- [ ] Due next week, scheduled yesterday ⏳ 2024-05-02 📅 2024-05-10\n"
            u"- [ ] Due yesterday 📅 2024-05-02\n"
            u"- [ ] Scheduled last week ⏳ 2024-04-26\n"
            u"- [x] Done today 📅 2024-05-03\n"
            u"- [-] Cancelled last week 📅 2024-04-26\n"
            u"- [ ] Undated elsewhere\n"
            u"- [ ] Parent\n"
            u"    - [ ] Subtask due today 📅 2024-05-03\n"_s);
        // Being in today's daily note makes an undated task count as due today; the undated one in
        // A.md doesn't.
        f.publish(u"2024-05-03.md"_s, u"- [ ] Undated in the daily note\n"_s);

        const IntentOutcome due = f.run(u"TasksDueTodayIntent"_s);
        // Sorted by due date, not by place in the note: 3 May comes before 4 May although it is
        // written later, and the undated task is last.
        QCOMPARE(titles(due),
            (QStringList { u"Due today, scheduled yesterday"_s, u"Due tomorrow, scheduled today"_s,
                u"Undated in the daily note"_s }));
        QCOMPARE(due.result.dialog,
            u"3 tasks are due today: Due today, scheduled yesterday, Due tomorrow, scheduled "
            u"today and Undated in the daily note."_s);

        const IntentOutcome overdue = f.run(u"OverdueTasksIntent"_s);
        // The scheduled date stands in for the missing due date when sorting, so 26 April comes
        // before 2 May.
        QCOMPARE(titles(overdue), (QStringList { u"Scheduled last week"_s, u"Due yesterday"_s }));
        QVERIFY(overdue.result.snippet->startsWith(u"Overdue\n"_s));
    }

    void emptyAnswers()
    {
        Fixture f;
        // Selects a vault without any notes. Without it the actions would fail for want of a vault
        // instead of giving an empty answer.
        f.select();
        const IntentOutcome due = f.run(u"TasksDueTodayIntent"_s);
        QCOMPARE(due.status, IntentOutcome::Status::succeeded);
        QVERIFY(due.result.entities.isEmpty());
        QCOMPARE(due.result.snippet, std::optional(u"Due Today\nNothing is due today."_s));
        const IntentOutcome overdue = f.run(u"OverdueTasksIntent"_s);
        QCOMPARE(overdue.result.dialog, u"Nothing is overdue. You're all caught up."_s);
        // The snippet has its own, shorter sentence; the spoken answer adds "You're all caught
        // up."
        QCOMPARE(overdue.result.snippet, std::optional(u"Overdue\nNothing is overdue."_s));
        // The text is trimmed before it is used but keeps its case. The snippet puts it in
        // quotation marks, the spoken sentence doesn't.
        const IntentOutcome search = f.search(u"  Milk  "_s);
        QCOMPARE(search.result.dialog, u"No tasks mention Milk."_s);
        QCOMPARE(search.result.snippet,
            std::optional(u"Tasks matching “Milk”\nNo tasks mention “Milk”."_s));
    }

    void searchThroughSubtasks()
    {
        Fixture f;
        f.publish(u"A.md"_s,
            u"- [ ] Groceries\n"
            u"    - [ ] Buy milk\n"
            u"    - [ ] Buy bread\n"
            u"- [ ] Milk run\n"
            u"    - [ ] Fetch the car\n"
            u"- [x] Done parent\n"
            u"    - [ ] Milk for the done parent\n"
            u"- [ ] Errand #milk\n"_s);
        const IntentOutcome outcome = f.search(u"milk"_s);
        // Groceries is listed for its subtask, Milk run for its own title and Errand for its tag.
        // The open subtask below the done parent doesn't bring that parent in.
        QCOMPARE(titles(outcome), (QStringList { u"Groceries"_s, u"Milk run"_s, u"Errand"_s }));
        const QList<TaskEntity> subtasks
            = outcome.result.entities.first().entity().value<TaskEntity>().subtasks;
        // The returned task carries only the subtasks that match, so "Buy bread" is gone.
        QCOMPARE(subtasks.size(), 1);
        QCOMPARE(subtasks.first().title, u"Buy milk"_s);
        // A match on the parent itself doesn't keep its other subtasks: "Fetch the car" is dropped
        // as well.
        QVERIFY(outcome.result.entities.at(1).entity().value<TaskEntity>().subtasks.isEmpty());
        QCOMPARE(outcome.result.dialog, u"3 tasks mention milk: Groceries, Milk run and Errand."_s);
    }

    void blankSearchAsksAgain()
    {
        Fixture f;
        f.publish(u"A.md"_s, u"- [ ] Buy milk\n"_s);
        f.host.valueAnswers = { IntentValue::text(u"milk"_s) };
        // Text of blanks alone is treated as missing. The host is asked once, and its scripted
        // answer "milk" replaces the text for the search.
        const IntentOutcome outcome = f.search(u" \n\t"_s);
        QCOMPARE(f.host.valueRequests,
            (QList<QPair<QString, QString>> { { u"searchText"_s, u"What should I look for?"_s } }));
        QCOMPARE(outcome.result.dialog, u"One task mentions milk: Buy milk."_s);
    }

    void tasksWithoutIdentityAreLeftOut()
    {
        Fixture f;
        f.publish(u"A.md"_s, u"- [ ] Known 📅 2024-05-01\n"_s);
        f.publishUntracked(u"B.md"_s, u"- [ ] Unknown 📅 2024-05-01\n"_s);
        // Both tasks are equally late, and the untracked one is missing from the count as well as
        // from the names.
        QCOMPARE(f.run(u"OverdueTasksIntent"_s).result.dialog, u"One task is overdue: Known."_s);
    }

    void noVaultAsksToContinueAndFails()
    {
        Fixture f;
        f.host.continueAnswers = { true };
        // Agreeing to go on brings the application forward once, but the action still ends with
        // the error and doesn't try again.
        const IntentOutcome outcome = f.run(u"TasksDueTodayIntent"_s);
        QCOMPARE(outcome.taskError->kind(), TaskIntentError::Kind::noVaultSelected);
        QCOMPARE(f.host.foregroundDialogs,
            QStringList { u"No Obsidian vault is selected. Open Quorrel and choose a vault, then "
                          u"try again."_s });
        QCOMPARE(f.app.activations.size(), 1);
        QCOMPARE(f.sleeps, 0);
    }

    void scanStillRunning()
    {
        Fixture f;
        f.select();
        // Undoes what the constructor set, so the action finds a vault whose first scan isn't
        // finished.
        f.app.clearInitialScanComplete();
        const IntentOutcome empty = f.run(u"OverdueTasksIntent"_s);
        // An empty result can't be trusted before the scan is done, so the action fails instead of
        // claiming that nothing is overdue.
        QCOMPARE(empty.errorText, u"Quorrel is still reading your vault. Try again in a moment."_s);
        f.publish(u"A.md"_s, u"- [ ] Late 📅 2024-05-01\n"_s);
        // The test hasn't marked the scan as complete, but a task that was found is reported all
        // the same. Only an empty answer has to wait.
        QCOMPARE(f.run(u"OverdueTasksIntent"_s).result.dialog, u"One task is overdue: Late."_s);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SmartListIntentsTest)
#include "smartlistintentstest.moc"
