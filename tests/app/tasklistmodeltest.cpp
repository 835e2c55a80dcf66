/*
 * Checks how task lists are laid out as rows, and how a Qt item model carries those rows from one
 * publication to the next. The first tests give small lists to TaskListLayout and compare the
 * result with literal expectations. The later ones fill a TaskListModel, publish a changed list
 * and hold its rows against what rowsFor lays out from scratch for the same input. Signal spies, a
 * counter of told rows and the model's own rowsBuilt and rowsVisited then bound how much the
 * update did. In the update tests these are attached after the first fill, so that only the
 * publication is measured.
 */
#include <functional>

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QThreadPool>

#include "app/listdigest.h"
#include "app/tasklistlayout.h"
#include "app/tasklistmodel.h"
#include "model/taskparser.h"
#include "tasklistmodelhelpers.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::describe;
using Quorrel::Test::task;

namespace Quorrel {

namespace {

// Keeps the order and reads the top level only, so a comparison with it checks the order of tasks
// but says nothing about their subtasks.
QStringList texts(const QList<TaskItem> &tasks)
{
    QStringList out;
    for (const TaskItem &t : tasks)
        out.append(t.text);
    return out;
}

// The same header, or a task of the same note at the same line or with the same text.
bool sameThing(const TaskListRow &a, const TaskListRow &b)
{
    // Kinds are compared first, so that below this point both rows are headers or both are tasks,
    // and `task` is read on task rows only.
    if (a.kind != b.kind)
        return false;
    if (a.kind == TaskListRow::Kind::header)
        return a.title() == b.title();
    return a.task->sourceFile == b.task->sourceFile
        && (a.task->lineIndex == b.task->lineIndex || a.task->text == b.task->text);
}

// A note of the long vault below: a task overdue, one due today (in a neglected vault overdue
// too), one open with a subtask (Inbox), one finished (Completed).
QString longVaultNote(int n, bool neglected = false)
{
    // For n = 7 the late task is due 2024-04-08 (1 + 7 % 28 = 8, padded to two digits) and the
    // finished one is dated 2024-05-02 (1 + 7 % 2 = 2). The day from n % 28 stays within 1 to 28,
    // so it is a valid date for every note number used. 2024-05-03 is the day the tests take as
    // today.
    return u"- [ ] late %1 📅 2024-04-%2\n- [ ] today %1 📅 %4\n- [ ] open %1\n"
           u"  - [ ] open sub %1\n- [x] done %1 ✅ 2024-05-0%3\n"_s.arg(n)
               .arg(1 + n % 28, 2, 10, QChar(u'0'))
               .arg(1 + n % 2)
               .arg(neglected ? u"2024-04-30"_s : u"2024-05-03"_s);
}

// Adds to `told` each row the model tells changed, inserted or removed.
void countRowsTold(const QAbstractItemModel &model, qsizetype &told)
{
    // Both ends of a range are inclusive, so a change of row 3 alone adds 1. Moves and resets add
    // nothing, which is why callers watch resets with a spy of their own. The lambdas hold `told`
    // by reference for as long as the connections last, so it must stay alive while the model can
    // still change rows.
    QObject::connect(&model, &QAbstractItemModel::dataChanged,
        [&told](
            const QModelIndex &from, const QModelIndex &to) { told += to.row() - from.row() + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
        [&told](const QModelIndex &, int first, int last) { told += last - first + 1; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved,
        [&told](const QModelIndex &, int first, int last) { told += last - first + 1; });
}

// The notes with note `n` read again, a list of its own, its task at `index` renamed.
QList<QList<TaskItem>> readAgain(
    const QList<QList<TaskItem>> &notes, qsizetype n, qsizetype index, const QString &text)
{
    // The copy shares its notes' lists with `notes`. Building note n from iterators gives it
    // storage of its own, as reading the file again would, while the other notes keep the very
    // tasks already shown. Tests that count built rows depend on that difference. Both `n` and
    // `index` must be in range.
    QList<QList<TaskItem>> next = notes;
    next[n] = QList<TaskItem>(notes[n].cbegin(), notes[n].cend());
    next[n][index].text = text;
    return next;
}

// The URL depends on n alone, so parsing another text for the same n stands for an edit of the
// same note. The date has to agree with the one given to the digest, or tasks would be due on a
// different day there.
QList<TaskItem> parsedNote(int n, const QString &text)
{
    return TaskParser::parse(text, QUrl::fromLocalFile(u"/v/note %1.md"_s.arg(n)), {},
        Test::contextIn("Europe/Berlin", QDate(2024, 5, 3)));
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in `_data` fills a table first, and the
// slot of the same name then runs once for each row of it.
class TaskListModelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Groups stand in the order in which their headings first turn up, and tasks without a heading
    // form a group under nullopt. C joins A although B stands between them, and D joins B in the
    // same way. No tasks give no groups, not one empty group.
    void groupsGatherEachHeadingWhereItFirstOccurs()
    {
        const QList<TaskItem> tasks { task(u"A"_s), task(u"B"_s, {}, u"Plan"_s), task(u"C"_s),
            task(u"D"_s, {}, u"Plan"_s), task(u"E"_s, {}, u"Later"_s) };
        const QList<TaskListLayout::HeadingGroup> groups = TaskListLayout::groups(tasks);
        QCOMPARE(groups.size(), 3);
        QCOMPARE(groups[0].heading, std::nullopt);
        QCOMPARE(texts(groups[0].tasks), (QStringList { u"A"_s, u"C"_s }));
        QCOMPARE(groups[1].heading, u"Plan"_s);
        QCOMPARE(texts(groups[1].tasks), (QStringList { u"B"_s, u"D"_s }));
        QCOMPARE(groups[2].heading, u"Later"_s);
        QVERIFY(TaskListLayout::groups({}).isEmpty());
    }

    // Done and cancelled count as finished, while a custom status and one in progress count as
    // open. The split is stable: B, D, E, F keep their order, and so do A and C behind them.
    void displayOrderMovesFinishedTasksToTheEnd()
    {
        const QList<TaskItem> tasks { task(u"A"_s, TaskStatus::done), task(u"B"_s),
            task(u"C"_s, TaskStatus::cancelled), task(u"D"_s),
            task(u"E"_s, TaskStatus::makeCustom(u"?"_s)), task(u"F"_s, TaskStatus::inProgress) };
        QCOMPARE(texts(TaskListLayout::sortedForDisplay(tasks)),
            (QStringList { u"B"_s, u"D"_s, u"E"_s, u"F"_s, u"A"_s, u"C"_s }));
    }

    void countsGoThroughEverySubtaskLevel_data()
    {
        QTest::addColumn<QList<TaskItem>>("tasks");
        QTest::addColumn<int>("open");
        QTest::addColumn<int>("done");
        TaskItem finishedParent = task(u"parent"_s, TaskStatus::done);
        finishedParent.subtasks.append(task(u"child"_s));
        TaskItem deep = task(u"deep"_s);
        TaskItem middle = task(u"middle"_s, TaskStatus::cancelled);
        middle.subtasks.append(task(u"leaf"_s, TaskStatus::done));
        deep.subtasks.append(middle);
        QTest::newRow("none") << QList<TaskItem> {} << 0 << 0;
        // A finished parent does not finish its subtasks for the count: the parent gives one done
        // and the child one open.
        QTest::newRow("finished parent, open subtask")
            << QList<TaskItem> { finishedParent } << 1 << 1;
        // Open are `deep` and the important `x`; done are the cancelled `middle` and the finished
        // `leaf` below it. That makes 2 and 2, and a count stopping at the second level would miss
        // `leaf`.
        QTest::newRow("three levels")
            << QList<TaskItem> { deep, task(u"x"_s, TaskStatus::important) } << 2 << 2;
    }
    void countsGoThroughEverySubtaskLevel()
    {
        QFETCH(QList<TaskItem>, tasks);
        QFETCH(int, open);
        QFETCH(int, done);
        QCOMPARE(TaskListLayout::counts(tasks), (TaskListLayout::Counts { open, done }));
    }

    void rowsByListKind_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::addColumn<QList<TaskItem>>("tasks");
        QTest::addColumn<QList<TaskItem>>("overdue");
        QTest::addColumn<QList<TaskItem>>("dueToday");
        // Expected rows are written in the form `describe` gives: `# ` opens a header, with the
        // icon after the title where it has one, `@` precedes the name of the source note, and two
        // spaces stand for each subtask level. Subtasks carry no source label of their own.
        QTest::addColumn<QStringList>("expected");
        using L = QList<TaskItem>;
        TaskItem parent = task(u"parent"_s, {}, {}, 0, u"/v/Errands.md"_s);
        TaskItem child = task(u"child"_s, {}, {}, 1, u"/v/Errands.md"_s);
        child.subtasks.append(task(u"grandchild"_s, {}, {}, 2, u"/v/Errands.md"_s));
        parent.subtasks.append(child);
        // A name with two dots: the label loses only the last suffix, so daily.notes.md shows as
        // daily.notes.
        const TaskItem both = task(u"both"_s, {}, {}, 5, u"/v/daily.notes.md"_s);
        const TaskItem late = task(u"late"_s);

        QTest::newRow("today: two sections, a task in both")
            << TaskList(TaskList::today) << L { late, both, parent } << L { late, both }
            << L { both, parent }
            << QStringList { u"# Overdue exclamationmark.circle.fill"_s, u"late @Project Alpha"_s,
                   u"both @daily.notes"_s, u"# Today sun.max.fill"_s, u"both @daily.notes"_s,
                   u"parent @Errands"_s, u"  child"_s, u"    grandchild"_s };
        // Today is laid out from the overdue and due today lists alone. `late` is in the task list
        // but in neither of those, so it gets no row, and an empty section gets no header either.
        QTest::newRow("today: tasks in neither section show nothing")
            << TaskList(TaskList::today) << L { late } << L {} << L {} << QStringList {};
        QTest::newRow("inbox: flat, labelled")
            << TaskList(TaskList::inbox) << L { late, parent } << L {} << L {}
            << QStringList { u"late @Project Alpha"_s, u"parent @Errands"_s, u"  child"_s,
                   u"    grandchild"_s };
        // b stays before a: a smart list comes already ordered, and the layout must not sort it
        // again.
        QTest::newRow("completed: order kept")
            << TaskList(TaskList::completed)
            << L { task(u"b"_s, TaskStatus::done), task(u"a"_s, TaskStatus::done) } << L {} << L {}
            << QStringList { u"b @Project Alpha"_s, u"a @Project Alpha"_s };
        // Finished tasks go to the end of their own group, not of the whole note. The group
        // without a heading gives B, A and no header; Plan gives C, E, D under its header. Labels
        // are left out, as every task is from the note itself.
        QTest::newRow("note: groups, unlabelled, finished last")
            << TaskList::makeFile(QUrl::fromLocalFile(u"/v/Project Alpha.md"_s), u"Project Alpha"_s)
            << L { task(u"A"_s, TaskStatus::done), task(u"B"_s), task(u"C"_s, {}, u"Plan"_s),
                   task(u"D"_s, TaskStatus::done, u"Plan"_s), task(u"E"_s, {}, u"Plan"_s) }
            << L {} << L {} << QStringList { u"B"_s, u"A"_s, u"# Plan"_s, u"C"_s, u"E"_s, u"D"_s };
        QTest::newRow("empty list")
            << TaskList(TaskList::inbox) << L {} << L {} << L {} << QStringList {};
    }
    void rowsByListKind()
    {
        QFETCH(TaskList, list);
        QFETCH(QList<TaskItem>, tasks);
        QFETCH(QList<TaskItem>, overdue);
        QFETCH(QList<TaskItem>, dueToday);
        QFETCH(QStringList, expected);
        QCOMPARE(describe(TaskListLayout::rowsFor(list, tasks, overdue, dueToday)), expected);
    }

    // Also covers the two ways to find a row again. rowOf goes by exact place, matchingRow by
    // place first and then by text, and both answer -1 when nothing fits.
    void modelServesRowsAndFindsTasksAgain()
    {
        TaskListModel model;
        // In place before the first setRows, because here the fill itself has to be the one reset.
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setRows(TaskListLayout::rowsFor(TaskList(TaskList::inbox),
            { task(u"first"_s, {}, {}, 3), task(u"second"_s, {}, {}, 7) }, {}, {}));
        QCOMPARE(reset.size(), 1);
        QCOMPARE(model.rowCount(), 2);
        const QModelIndex second = model.index(1);
        QCOMPARE(second.data().toString(), u"second"_s);
        QCOMPARE(second.data(TaskListModel::SourceLabelRole).toString(), u"Project Alpha"_s);
        QCOMPARE(second.data(TaskListModel::TaskRole).value<TaskItem>().lineIndex, 7);
        QVERIFY(model.flags(second) & Qt::ItemIsDragEnabled);

        const QUrl note = QUrl::fromLocalFile(u"/v/Project Alpha.md"_s);
        QCOMPARE(model.rowOf({ note, 7 }), 1);
        QCOMPARE(model.rowOf({ note, 8 }), -1);
        // After an edit the line moved: found again by its text.
        QCOMPARE(model.matchingRow(task(u"second"_s, {}, {}, 9)), 1);
        QCOMPARE(model.matchingRow(task(u"first"_s, {}, {}, 7)), 1); // the place wins
        QCOMPARE(model.matchingRow(task(u"gone"_s, {}, {}, 99)), -1);
    }

    void publicationUpdatesRowsAsAFreshModelWould_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::addColumn<QList<TaskItem>>("before");
        QTest::addColumn<QList<TaskItem>>("after");
        // Whether the update may come as one modelReset. Where this is false, rows that stay must
        // keep their persistent indexes.
        QTest::addColumn<bool>("reset");
        // Row moves signalled; a block of rows moved together counts once.
        QTest::addColumn<int>("moves");
        const TaskStatus done(TaskStatus::done);
        const QString other = u"/v/Other.md"_s;
        TaskItem parent = task(u"P"_s, {}, {}, 2);
        TaskItem withChild = parent;
        withChild.subtasks = { task(u"child"_s, {}, {}, 3) };
        const TaskList inbox(TaskList::inbox);
        const TaskList completed(TaskList::completed);
        const TaskList file
            = TaskList::makeFile(QUrl::fromLocalFile(u"/v/Project Alpha.md"_s), u"Project Alpha"_s);
        const QList<TaskItem> abc { task(u"A"_s, {}, {}, 1), task(u"B"_s, {}, {}, 2),
            task(u"C"_s, {}, {}, 1, other) };

        QTest::newRow("insert") << inbox << abc
                                << QList { abc[0], task(u"X"_s, {}, {}, 5), abc[1], abc[2] }
                                << false << 0;
        QTest::newRow("remove") << inbox << abc << QList { abc[0], abc[2] } << false << 0;
        QTest::newRow("remove last") << inbox << abc << QList { abc[0], abc[1] } << false << 0;
        QTest::newRow("change") << inbox << abc
                                << QList { abc[0], task(u"B"_s, done, {}, 2), abc[2] } << false
                                << 0;
        QTest::newRow("line moved, text kept")
            << inbox << abc
            << QList { task(u"new"_s, {}, {}, 1), task(u"A"_s, {}, {}, 2), task(u"B"_s, {}, {}, 3),
                   abc[2] }
            << false << 0;
        QTest::newRow("subtask added") << inbox << QList { abc[0], parent, abc[2] }
                                       << QList { abc[0], withChild, abc[2] } << false << 0;
        QTest::newRow("subtask removed")
            << inbox << QList { withChild, abc[2] } << QList { parent, abc[2] } << false << 0;
        QTest::newRow("all replaced")
            << inbox << abc << QList { task(u"Y"_s, {}, {}, 8, other) } << false << 0;
        QTest::newRow("heading appears")
            << file << QList { abc[0], abc[1] } << QList { abc[0], task(u"B"_s, {}, u"Plan"_s, 2) }
            << false << 0;
        // The rows `# Plan`, A, B become A, B. Only the header leaves, and both tasks below it
        // have to keep their persistent indexes while moving up by one.
        QTest::newRow("heading goes")
            << file << QList { task(u"A"_s, {}, u"Plan"_s, 1), task(u"B"_s, {}, u"Plan"_s, 2) }
            << QList { abc[0], abc[1] } << false << 0;
        // A is first in the note and stays so, but its row goes from before B to after it because
        // it is finished now. The move and the change of status concern the same row.
        QTest::newRow("finished task moves to the end of its group")
            << file << QList { abc[0], abc[1] } << QList { task(u"A"_s, done, {}, 1), abc[1] }
            << false << 1;
        // Shown as B, D, A before and A, B, D after. A passes two rows and still counts as one
        // move.
        QTest::newRow("reopened task moves back up")
            << file << QList { task(u"A"_s, done, {}, 1), abc[1], task(u"D"_s, {}, {}, 4) }
            << QList { abc[0], abc[1], task(u"D"_s, {}, {}, 4) } << false << 1;
        // P and its child go from the front to the end as a block of two rows, which is to be
        // signalled as a single move.
        QTest::newRow("task moves down with its subtask")
            << inbox << QList { withChild, abc[0], abc[2] } << QList { abc[0], abc[2], withChild }
            << false << 1;
        QTest::newRow("task moves up with its subtask")
            << inbox << QList { abc[0], abc[2], withChild } << QList { withChild, abc[0], abc[2] }
            << false << 1;
        // From A, B, C to C, A: B is removed and one of the other two moves past the other.
        // Completed keeps the order it is given, so the new order reaches the rows as it stands.
        QTest::newRow("task moves up past a removed one")
            << completed << abc << QList { abc[2], abc[0] } << false << 1;
        // A2 stands on A's line in the same note and so is A renamed. Expected are one move and a
        // change, not a removal and an insertion.
        QTest::newRow("two tasks swap and one changes")
            << completed << abc << QList { abc[1], task(u"A2"_s, {}, {}, 1), abc[2] } << false << 1;
        // An emptied list resets, unlike the case above where all three tasks give way to a single
        // other one.
        QTest::newRow("emptied") << inbox << abc << QList<TaskItem> {} << true << 0;

        // A search or a tag chip thinning a long list: one reset, not a removal per gap.
        QList<TaskItem> many;
        for (int line = 0; line < 60; ++line)
            many.append(task(u"T%1"_s.arg(line), {}, {}, line));
        QList<TaskItem> everyOther;
        for (qsizetype i = 0; i < many.size(); i += 2)
            everyOther.append(many.at(i));
        QTest::newRow("every other removed") << inbox << many << everyOther << true << 0;
        QTest::newRow("every other back") << inbox << everyOther << many << true << 0;
        // One block, however long, stays one insertion.
        QTest::newRow("a long block inserted")
            << inbox << QList { many.first(), many.last() } << many << false << 0;
    }

    void publicationUpdatesRowsAsAFreshModelWould()
    {
        QFETCH(TaskList, list);
        QFETCH(QList<TaskItem>, before);
        QFETCH(QList<TaskItem>, after);
        QFETCH(bool, reset);
        QFETCH(int, moves);
        // Made once and used for both shared checks, so that the tasks shown first and those kept
        // by `sharedAfter` are the same ones.
        const QList<SharedTask> shownBefore = sharedTasks(before);
        // A publication shares the tasks of the notes it did not change; a re-read note's tasks
        // are all new even when equal.
        QList<SharedTask> sharedAfter;
        for (const TaskItem &item : after) {
            const auto same = std::find_if(shownBefore.cbegin(), shownBefore.cend(),
                [&item](const SharedTask &task) { return *task == item; });
            sharedAfter.append(same != shownBefore.cend() ? *same : SharedTask(item));
        }
        const QList<TaskListRow> fresh = TaskListLayout::rowsFor(list, after, {}, {});
        const auto check = [&](const char *how, const std::function<void(TaskListModel &)> &show,
                               const std::function<void(TaskListModel &)> &update) {
            // Each way of updating gets a model of its own, so that one cannot start from rows
            // another left behind. `how` names the way in a failure message.
            TaskListModel model;
            show(model);
            // Fails the test on any inconsistent insert, remove, move or change signal.
            QAbstractItemModelTester tester(
                &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
            QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
            QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
            // Remembers every row with a persistent index to it before the update. Qt keeps such
            // an index valid only through correct begin and end signals, so afterwards it shows
            // where the model says the row went.
            QList<std::pair<QPersistentModelIndex, TaskListRow>> shown;
            for (int row = 0; row < model.rowCount(); ++row)
                shown.append({ QPersistentModelIndex(model.index(row)), model.row(row) });
            update(model);
            // Without a reset, a row still shown is followed to where it is now.
            for (const auto &[index, row] : std::as_const(shown)) {
                // `row` is a structured binding, which a lambda cannot capture by name before
                // C++20, so it is captured under a name of its own.
                const bool stillShown = std::any_of(fresh.cbegin(), fresh.cend(),
                    [&was = row](const TaskListRow &now) { return sameThing(was, now); });
                // Holds in both directions: a row still on the list must not lose its index, and a
                // row that left must not keep one. After a reset every index has to be invalid.
                QVERIFY2(index.isValid() == (stillShown && !reset), how);
                if (index.isValid())
                    QVERIFY2(sameThing(row, model.row(index.row())), how);
            }
            QVERIFY2(describe(model.rows()) == describe(fresh), how);
            // The printed form compared above gives the more readable view of the rows, but a
            // task's line, for one, is not in it. Here the rows themselves are compared.
            QVERIFY2(model.rows() == fresh, how);
            QVERIFY2(resets.size() == (reset ? 1 : 0), how);
            QVERIFY2(moved.size() == moves, how);
        };
        check(
            "rows",
            [&](TaskListModel &m) { m.setRows(TaskListLayout::rowsFor(list, before, {}, {})); },
            [&](TaskListModel &m) { m.setRows(TaskListLayout::rowsFor(list, after, {}, {})); });
        check(
            "tasks shared", [&](TaskListModel &m) { m.setList(list, shownBefore, {}, {}); },
            [&](TaskListModel &m) { m.setList(list, sharedAfter, {}, {}); });
        // A failed QVERIFY2 inside `check` leaves only the lambda, so the test function has to ask
        // for the failure itself before going on.
        if (QTest::currentTestFailed())
            return;
        // Here no task is shared with the rows already shown, so the model can recognise a row
        // only by what its task holds. The signals expected are the same as with shared tasks.
        check(
            "tasks re-read", [&](TaskListModel &m) { m.setList(list, shownBefore, {}, {}); },
            [&](TaskListModel &m) { m.setList(list, sharedTasks(after), {}, {}); });
    }

    // The second setList gets a new QList holding the same three shared tasks, so what must keep
    // the model quiet is that the entries are the same, not the container.
    void anotherListResetsAndTheSameListKeepsItsRows()
    {
        const QList<SharedTask> tasks = sharedTasks(
            { task(u"A"_s, {}, {}, 1), task(u"B"_s, {}, {}, 2), task(u"C"_s, {}, {}, 3) });
        TaskListModel model;
        model.setList(TaskList(TaskList::completed), tasks, {}, {});
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        // The same tasks again: nothing to tell.
        model.setList(
            TaskList(TaskList::completed), QList { tasks[0], tasks[1], tasks[2] }, {}, {});
        QCOMPARE(resets.size() + inserted.size() + changed.size(), 0);
        // Inbox holding the same tasks is another list.
        model.setList(TaskList(TaskList::inbox), tasks, {}, {});
        // Both lists lay these tasks out flat and in the same order. The reset therefore follows
        // from the list being another one, not from a difference in its rows. The spy still counts
        // from the start, so this also confirms that the second call gave none.
        QCOMPARE(resets.size(), 1);
    }

    void theFirstFillIsOneReset_data()
    {
        QTest::addColumn<TaskList>("list");
        // Each of the 600 tasks brings a child and a grandchild, three rows in all. That is 1800
        // rows for the flat lists and 2 + 1800 + 3 = 1805 for Today.
        QTest::addColumn<int>("rows");
        // Two headers, the overdue tasks and the one due today (also overdue) with subtasks.
        QTest::newRow("Today") << TaskList(TaskList::today) << 2 + 600 * 3 + 3;
        QTest::newRow("Inbox") << TaskList(TaskList::inbox) << 600 * 3;
        QTest::newRow("Completed") << TaskList(TaskList::completed) << 600 * 3;
    }

    // A list shown for the first time (a start's first rows) is one reset: neither told row
    // by row nor changed after, which a view would lay out once per signal.
    void theFirstFillIsOneReset()
    {
        QFETCH(TaskList, list);
        QFETCH(int, rows);
        QList<TaskItem> tasks;
        for (int i = 0; i < 600; ++i) {
            TaskItem parent = task(u"T%1"_s.arg(i), {}, {}, i * 3);
            TaskItem child = task(u"T%1.1"_s.arg(i), {}, {}, i * 3 + 1);
            child.subtasks = { task(u"T%1.1.1"_s.arg(i), {}, {}, i * 3 + 2) };
            parent.subtasks = { child };
            tasks.append(parent);
        }
        const QList<SharedTask> shared = sharedTasks(tasks);
        const bool today = list.kind() == TaskList::today;
        TaskListModel model;
        // Attached before setList, unlike in the update tests, because the fill is what is counted
        // here.
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);

        model.setList(list, shared, today ? shared : QList<SharedTask>(),
            today ? QList<SharedTask>({ shared.last() }) : QList<SharedTask>());

        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(resets.size(), 1);
        QCOMPARE(inserted.size() + changed.size(), 0);
    }

    void aPublicationBuildsRowsOnlyForTheNoteItChanged_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::newRow("Today") << TaskList(TaskList::today);
        QTest::newRow("Inbox") << TaskList(TaskList::inbox);
        QTest::newRow("Completed") << TaskList(TaskList::completed);
    }

    // A publication re-reads one note: only its rows are built and told; every other row stays
    // as shown, whatever the list's length.
    void aPublicationBuildsRowsOnlyForTheNoteItChanged()
    {
        QFETCH(TaskList, list);
        constexpr int noteCount = 40;
        constexpr int linesPerNote = 5;
        QList<QList<TaskItem>> notes;
        for (int n = 0; n < noteCount; ++n) {
            QList<TaskItem> note;
            for (int line = 0; line < linesPerNote; ++line)
                note.append(
                    task(u"T%1.%2"_s.arg(n).arg(line), {}, {}, line, u"/v/Note %1.md"_s.arg(n)));
            notes.append(note);
        }
        // Ordered as a smart list orders them, the notes' tasks interleaved; on Today the first
        // three lines are overdue and the last three due today (line 2 in both sections).
        const auto show = [&list](TaskListModel &model, const QList<QList<TaskItem>> &published) {
            QList<SharedTask> tasks;
            QList<SharedTask> overdue;
            QList<SharedTask> dueToday;
            for (int line = 0; line < linesPerNote; ++line) {
                for (const QList<TaskItem> &note : published) {
                    tasks.append(SharedTask(note, line));
                    if (line <= 2)
                        overdue.append(tasks.last());
                    if (line >= 2)
                        dueToday.append(tasks.last());
                }
            }
            const bool today = list.kind() == TaskList::today;
            model.setList(list, tasks, today ? overdue : QList<SharedTask> {},
                today ? dueToday : QList<SharedTask> {});
            return TaskListLayout::rowsFor(list, tasks, today ? overdue : QList<SharedTask> {},
                today ? dueToday : QList<SharedTask> {});
        };
        TaskListModel model;
        show(model, notes);
        const qsizetype rows = model.rowCount();

        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        qsizetype told = 0;
        countRowsTold(model, told);
        // Note 7 read again: its own new list, one task changed.
        const QList<TaskListRow> fresh = show(model, readAgain(notes, 7, 1, u"T7.1 changed"_s));

        QCOMPARE(describe(model.rows()), describe(fresh));
        QCOMPARE(model.rowCount(), rows);
        QCOMPARE(resets.size(), 0);
        const int noteRows = list.kind() == TaskList::today ? linesPerNote + 1 : linesPerNote;
        QCOMPARE(model.rowsBuilt(), noteRows);
        QCOMPARE(told, 1);
    }

    void aLongListsRowsBuiltInChunksFollowAPublication_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::newRow("Today") << TaskList(TaskList::today);
        QTest::newRow("Inbox") << TaskList(TaskList::inbox);
    }

    // A long list's rows are built in chunks on several threads: they are its rows in order,
    // and each task's place among them is right, so that a publication changing one note
    // builds and tells only that note's rows.
    void aLongListsRowsBuiltInChunksFollowAPublication()
    {
        QFETCH(TaskList, list);
        constexpr int noteCount = 20000;
        QList<QList<TaskItem>> notes;
        for (int n = 0; n < noteCount; ++n) {
            TaskItem item = task(u"T%1"_s.arg(n), {}, {}, 0, u"/v/Note %1.md"_s.arg(n));
            // Subtasks on every third note keep a task's row from being equal to its index. In
            // Inbox, 4000 of the notes before 12000 have one, so that note's task is at row 16000,
            // and a wrong offset for its chunk would show.
            if (n % 3 == 0)
                item.subtasks.append(task(u"S%1"_s.arg(n), {}, {}, 1, u"/v/Note %1.md"_s.arg(n)));
            notes.append({ item });
        }
        // Note 12000 divides by 3 and by 4, so it has a subtask and, on Today, a place in both
        // sections.
        const bool today = list.kind() == TaskList::today;
        // On Today every task is overdue and every fourth due today too.
        const auto show = [&](TaskListModel &model, const QList<QList<TaskItem>> &published) {
            QList<SharedTask> tasks;
            QList<SharedTask> dueToday;
            for (qsizetype n = 0; n < published.size(); ++n) {
                tasks.append(SharedTask(published.at(n), qsizetype(0)));
                if (n % 4 == 0)
                    dueToday.append(tasks.last());
            }
            const QList<SharedTask> overdue = today ? tasks : QList<SharedTask>();
            if (!today)
                dueToday.clear();
            model.setList(list, tasks, overdue, dueToday);
            return TaskListLayout::rowsFor(list, tasks, overdue, dueToday);
        };
        // Declared before the model, and so destroyed after it: the model is given a pointer to
        // the pool. The pool has to be set before the first setList for the fill to use it.
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        TaskListModel model;
        model.setHelpers(&pool);
        const QList<TaskListRow> built = show(model, notes);
        QCOMPARE(describe(model.rows()), describe(built));

        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        qsizetype told = 0;
        countRowsTold(model, told);
        // Note 12000, in a later chunk, read again with its task renamed.
        const QList<TaskListRow> fresh
            = show(model, readAgain(notes, 12000, 0, u"T12000 changed"_s));

        QCOMPARE(describe(model.rows()), describe(fresh));
        QCOMPARE(resets.size(), 0);
        // The task and its subtask, on Today in both sections.
        QCOMPARE(model.rowsBuilt(), today ? 4 : 2);
        // Only the task was renamed. The subtask's row is built again but holds what it held
        // before, so it is not told.
        QCOMPARE(told, today ? 2 : 1);

        // The note gains a subtask: its row goes into the room the list was made with, where
        // growing the list would move every row on the main thread.
        QList<QList<TaskItem>> grown = notes;
        // Starts from `notes`, not from the renamed version, so this publication also gives the
        // task its first text back.
        grown[12000] = QList<TaskItem>(notes[12000].cbegin(), notes[12000].cend());
        grown[12000][0].subtasks.append(task(u"S12000 more"_s, {}, {}, 1, u"/v/Note 12000.md"_s));
        // constData reads the address without detaching, and the same address afterwards shows
        // that the rows were not reallocated. No copy of rows() may be kept across the update: a
        // QList that is shared detaches when written to, and would move for that reason alone.
        const TaskListRow *storage = model.rows().constData();
        const QList<TaskListRow> more = show(model, grown);
        QCOMPARE(describe(model.rows()), describe(more));
        QCOMPARE(resets.size(), 0);
        QCOMPARE(model.rows().constData(), storage);
    }

    void aPublicationWithItsChangeVisitsOnlyTheRowsOfTheNotesItChanged_data()
    {
        QTest::addColumn<TaskList>("list");
        // What note 7 and then note 1500 hold after each publication; then both are put back.
        QTest::addColumn<QString>("text");
        // No task is due today but those the changed notes bring: Today's section of them comes
        // and goes.
        QTest::addColumn<bool>("neglected");
        // Each text replaces a whole note, so tasks can be edited, added, dropped or put in
        // another section. In the last one, the task called today is due 2024-04-02, which takes
        // it from the due today section to the overdue one.
        const QList<std::pair<const char *, QString>> texts = {
            { "tasks edited",
                u"- [ ] late edited 📅 2024-04-08\n- [ ] today edited 📅 2024-05-03\n"
                u"- [ ] open edited\n  - [ ] open sub\n- [x] done edited ✅ 2024-05-02\n"_s },
            { "tasks added",
                longVaultNote(7)
                    + u"- [ ] later 📅 2024-04-20\n- [ ] also today 📅 2024-05-03\n"
                      u"- [ ] new\n  - [ ] new sub\n- [x] new done ✅ 2024-05-01\n"_s },
            { "tasks gone", u"- [ ] left alone\n"_s },
            { "dates moved",
                u"- [ ] late 📅 2024-04-27\n- [ ] today 📅 2024-04-02\n- [ ] open ⏳ 2024-05-03\n"
                u"- [x] done ✅ 2024-04-30\n"_s },
        };
        // Three lists with four texts give twelve rows here, and the neglected vault adds four
        // more below. It is run for Today alone, the only one of the three with sections that can
        // come and go.
        for (const TaskList::Kind kind :
            { TaskList::today, TaskList::inbox, TaskList::completed }) {
            for (const auto &[name, text] : texts)
                QTest::addRow("%s, %s", qPrintable(TaskList(kind).title()), name)
                    << TaskList(kind) << text << false;
        }
        for (const auto &[name, text] : texts)
            QTest::addRow("neglected Today, %s", name) << TaskList(TaskList::today) << text << true;
    }

    // A long smart list shown whole, and publications that each change one note: the rows of
    // that note's tasks are the only ones looked at, built and told, and the rows are those a
    // fresh model would show.
    void aPublicationWithItsChangeVisitsOnlyTheRowsOfTheNotesItChanged()
    {
        QFETCH(TaskList, list);
        QFETCH(QString, text);
        QFETCH(bool, neglected);
        constexpr int noteCount = 2000;
        TasksByFile tasks;
        for (int n = 0; n < noteCount; ++n)
            tasks.insert(QUrl::fromLocalFile(u"/v/note %1.md"_s.arg(n)),
                parsedNote(n, longVaultNote(n, neglected)));
        // The same zone and day as in parsedNote, so that parser and digest agree on what is
        // overdue and what is due today.
        const ListDigest::Inputs inputs { Test::contextIn("Europe/Berlin", QDate(2024, 5, 3)),
            std::nullopt, QUrl::fromLocalFile(u"/v"_s) };
        const bool today = list.kind() == TaskList::today;
        const auto shownOf = [&](const ListDigest &digest) {
            switch (list.kind()) {
            case TaskList::today:
                return digest.today();
            case TaskList::inbox:
                return digest.inbox();
            default:
                return digest.completed();
            }
        };
        // Overdue and due today are passed for Today only. `change` is nullopt on the first
        // showing, when there is nothing to differ from, and later holds what changesSince found.
        const auto show = [&](TaskListModel &model, const ListDigest &digest,
                              const std::optional<QList<ListChange>> &change) {
            model.setList(list, shownOf(digest), today ? digest.overdue() : QList<SharedTask> {},
                today ? digest.dueToday() : QList<SharedTask> {}, {}, change);
        };
        // Holds the digest the model shows at the moment. It is replaced only at the end of each
        // round, because changesSince needs the previous one to compare with.
        auto digest = std::make_shared<ListDigest>(ListDigest::build(tasks, inputs));
        digest->share(list.kind());
        TaskListModel model;
        show(model, *digest, std::nullopt);
        // Even Completed, with one finished task per note, reaches 2000 rows. Against that length
        // the small limits below show that the work does not grow with the list.
        QVERIFY(model.rowCount() >= noteCount);

        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        qsizetype told = 0;
        countRowsTold(model, told);
        // Publications in a row: each starts from the rows the last one left.
        for (const auto &[note, noteText] :
            { std::pair(7, text), std::pair(1500, text), std::pair(7, longVaultNote(7, neglected)),
                std::pair(1500, longVaultNote(1500, neglected)) }) {
            const QUrl url = QUrl::fromLocalFile(u"/v/note %1.md"_s.arg(note));
            tasks.insert(url, parsedNote(note, noteText));
            // Derives the next digest from the previous one and the URL of the changed note.
            // `tasks` must already hold the new text's tasks by then. The result is optional and
            // is checked before use.
            std::optional<ListDigest> next = digest->updated(tasks, { url }, {}, inputs);
            QVERIFY(next);
            next->share(list.kind());
            const std::optional<QList<ListChange>> change
                = next->changesSince(*digest, list.kind());
            QVERIFY(change);
            // The limit on told rows holds for each publication, so the count starts again. The
            // reset spy is never cleared, as no round may cause one.
            told = 0;
            show(model, *next, change);

            // Built from all notes with no knowledge of the previous digest, so it is the
            // reference for both the derived digest and the rows patched from it.
            const ListDigest fresh = ListDigest::build(tasks, inputs);
            QCOMPARE(describe(model.rows()),
                describe(TaskListLayout::rowsFor(list, shownOf(fresh),
                    today ? fresh.overdue() : QList<SharedTask> {},
                    today ? fresh.dueToday() : QList<SharedTask> {})));
            QCOMPARE(resets.size(), 0);
            // A note has at most ten rows on a list, before and after; a section that comes or
            // goes, one more for its header.
            QVERIFY2(model.rowsVisited() <= 22, qPrintable(QString::number(model.rowsVisited())));
            // Built are the rows the note has afterwards, ten and a header at most. Visited and
            // told rows can include those it had before as well, hence twice as many.
            QVERIFY(model.rowsBuilt() <= 11);
            QVERIFY(told <= 22);
            digest = std::make_shared<ListDigest>(std::move(*next));
        }
    }

    void anUnchangedNoteReadInTheNextRunChangesNoRow_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::newRow("Today") << TaskList(TaskList::today);
        QTest::newRow("Inbox") << TaskList(TaskList::inbox);
        QTest::newRow("Completed") << TaskList(TaskList::completed);
        QTest::newRow("note") << TaskList::makeFile(
            QUrl::fromLocalFile(u"/v/Project Alpha.md"_s), u"Project Alpha"_s);
    }

    // A warm start shows the tasks the last run left in the task cache, then its own scan's.
    void anUnchangedNoteReadInTheNextRunChangesNoRow()
    {
        QFETCH(TaskList, list);
        const QString note = u"# Plan\n"
                             "- [ ] Call Ana 📅 2024-04-30 #work\n"
                             "    - [x] Find the number ✅ 2024-04-29\n"
                             "  Bring the papers\n"
                             "## Later\n"
                             "- [ ] Water plants 🔁 every week ⏳ 2024-05-01\n"_s;
        // Parses anew on each call, so the two runs have no task in common. The clock stands at a
        // fixed time in UTC, which leaves no difference between them that comes from the date.
        const auto read = [&note] {
            return TaskParser::parse(note, QUrl::fromLocalFile(u"/v/Project Alpha.md"_s), {},
                DateContext::at(QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()),
                    QTimeZone::utc()));
        };
        const QList<TaskItem> lastRun = read();
        // Another process hashes with another seed.
        QHashSeed::resetRandomGlobalSeed();
        // Read under another seed, so a hash taken with the global seed can come out differently
        // than in the first run. Rows have to be recognised by what the tasks hold.
        const QList<TaskItem> thisRun = read();
        // The seed is global to the process, so from here on hashing is deterministic for the
        // tests that follow too.
        QHashSeed::setDeterministicGlobalSeed();
        QCOMPARE(lastRun.size(), 2);

        const bool today = list.kind() == TaskList::today;
        TaskListModel model;
        model.setList(
            list, sharedTasks(lastRun), today ? sharedTasks(lastRun) : QList<SharedTask> {}, {});
        // Today and a note add a header to the three task rows.
        const bool flat = list.kind() == TaskList::inbox || list.kind() == TaskList::completed;
        // Two top-level tasks and one subtask make three rows. On Today all tasks are passed as
        // overdue and none as due today, so a single section adds one header: 1 + 3 = 4.
        QCOMPARE(model.rowCount(), flat ? 3 : 4);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setList(
            list, sharedTasks(thisRun), today ? sharedTasks(thisRun) : QList<SharedTask> {}, {});
        QCOMPARE(resets.size() + inserted.size() + removed.size() + changed.size(), 0);
        // The rows read the new publication, so that the last one can be let go.
        QSet<const TaskItem *> published;
        // A std::function, because the lambda calls itself to go down the subtask levels and a
        // lambda has no name of its own to call.
        const std::function<void(const CompactList<TaskItem> &)> collect
            = [&](const CompactList<TaskItem> &tasks) {
                  for (const TaskItem &task : tasks) {
                      published.insert(&task);
                      collect(task.subtasks);
                  }
              };
        // The top level is a QList while subtasks are a CompactList, so it is walked here and
        // `collect` takes over below it. `thisRun` is const, so the loop cannot detach it and
        // change the addresses gathered.
        for (const TaskItem &task : thisRun) {
            published.insert(&task);
            collect(task.subtasks);
        }
        // Goes by address, not by value: an equal task from the first run would fail. The kind is
        // tested first, so that `task` is read on task rows only.
        for (const TaskListRow &row : model.rows())
            QVERIFY(row.kind == TaskListRow::Kind::header || published.contains(&*row.task));
    }
};

} // namespace Quorrel

// Stands outside the namespace, hence the qualified name. The moc output is included after the
// class because a Q_OBJECT class defined in a .cpp file has to be complete before its generated
// code.
QRL_TEST_MAIN(Quorrel::TaskListModelTest)
#include "tasklistmodeltest.moc"
