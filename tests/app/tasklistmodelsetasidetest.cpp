// Rows the task list model sets aside and shows again: a filter kept or let go on a long list,
// and a list switched away from and back to.
#include <QAbstractItemModelTester>
#include <QSignalSpy>

#include "app/listfilter.h"
#include "app/tasklistlayout.h"
#include "app/tasklistmodel.h"
#include "tasklistmodelhelpers.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::describe;
using Quorrel::Test::task;

namespace Quorrel {

namespace {

// A list longer than any set aside only for a narrow filter: "task N", every fiftieth with a
// red and a blue part.
QList<SharedTask> longList()
{
    QList<TaskItem> items;
    for (int line = 0; line < 5000; ++line) {
        items.append(task(u"task %1"_s.arg(line), {}, {}, line));
        if (line % 50 == 0) {
            items.last().subtasks = { task(u"part %1 red"_s.arg(line), {}, {}, line + 10000),
                task(u"part %1 blue"_s.arg(line), {}, {}, line + 20000) };
        }
    }
    return sharedTasks(items);
}

} // namespace

class TaskListModelSetAsideTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A search or a tag chip on Today keeps the very same tasks; one in both sections keeps
    // both of its rows, each in its own section.
    void aFilterKeepsATaskInBothSectionsInPlace()
    {
        const QList<SharedTask> tasks = sharedTasks({ task(u"A"_s, {}, {}, 1),
            task(u"B"_s, {}, {}, 2), task(u"C"_s, {}, {}, 3), task(u"D"_s, {}, {}, 4) });
        const TaskList today(TaskList::today);
        TaskListModel model;
        model.setList(today, tasks, { tasks[0], tasks[1] }, { tasks[2], tasks[0], tasks[3] });
        QCOMPARE(describe(model.rows()),
            QStringList({ u"# Overdue exclamationmark.circle.fill"_s, u"A @Project Alpha"_s,
                u"B @Project Alpha"_s, u"# Today sun.max.fill"_s, u"C @Project Alpha"_s,
                u"A @Project Alpha"_s, u"D @Project Alpha"_s }));
        const QPersistentModelIndex overdueA(model.index(1));
        const QPersistentModelIndex todayA(model.index(5));
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        QSignalSpy moved(&model, &QAbstractItemModel::rowsMoved);
        QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        model.setList(today, { tasks[0], tasks[3] }, { tasks[0] }, { tasks[0], tasks[3] });
        QCOMPARE(describe(model.rows()),
            QStringList({ u"# Overdue exclamationmark.circle.fill"_s, u"A @Project Alpha"_s,
                u"# Today sun.max.fill"_s, u"A @Project Alpha"_s, u"D @Project Alpha"_s }));
        QCOMPARE(resets.size() + moved.size() + inserted.size() + changed.size(), 0);
        QCOMPARE(removed.size(), 2);
        QCOMPARE(model.rowsBuilt(), 0);
        QCOMPARE(overdueA.row(), 1);
        QCOMPARE(todayA.row(), 3);
    }

    void lettingAFilterGoKeepsTheRowsItShowed_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::newRow("Today") << TaskList(TaskList::today);
        QTest::newRow("Inbox") << TaskList(TaskList::inbox);
    }

    // A filter let go between many runs of shown rows is told as a reset: the rows it showed
    // and those built for the others are laid out together, each in its place.
    void lettingAFilterGoBetweenManyRowsResets()
    {
        QList<TaskItem> items;
        for (int line = 0; line < 90; ++line)
            items.append(task(u"T%1"_s.arg(line), {}, {}, line));
        items[31].subtasks = { task(u"T31 child"_s, {}, {}, 100) };
        const QList<SharedTask> tasks = sharedTasks(items);
        const TaskList today(TaskList::today);
        TaskListModel model;
        model.setList(today, tasks, tasks, {});
        QList<SharedTask> everyThird;
        for (qsizetype i = 1; i < tasks.size(); i += 3)
            everyThird.append(tasks.at(i));
        model.setList(today, everyThird, everyThird, {});
        QCOMPARE(model.rowCount(), 1 + 30 + 1);

        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
        model.setList(today, tasks, tasks, {});
        QCOMPARE(reset.size(), 1);
        QCOMPARE(describe(model.rows()),
            describe(TaskListLayout::rowsFor(today, tasks, tasks, QList<SharedTask> {})));
        QCOMPARE(model.rowsBuilt(), tasks.size() - everyThird.size());
    }

    // A tag chip cleared on a long list brings back many more tasks than it showed: the rows
    // it showed stay as they are and only the others are built, not every row compared anew.
    void lettingAFilterGoKeepsTheRowsItShowed()
    {
        QFETCH(TaskList, list);
        QList<TaskItem> items;
        for (int line = 0; line < 60; ++line)
            items.append(task(u"T%1"_s.arg(line), {}, {}, line));
        const QList<SharedTask> tasks = sharedTasks(items);
        const bool today = list.kind() == TaskList::today;
        const auto show = [&](TaskListModel &model, const QList<SharedTask> &shown) {
            model.setList(list, shown, today ? shown : QList<SharedTask> {}, {});
        };
        TaskListModel model;
        show(model, tasks);
        const QList<SharedTask> filtered { tasks[3], tasks[30], tasks[57] };
        show(model, filtered);
        const QPersistentModelIndex kept(model.index(today ? 2 : 1));

        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
        show(model, tasks);
        QCOMPARE(describe(model.rows()),
            describe(TaskListLayout::rowsFor(
                list, tasks, today ? tasks : QList<SharedTask> {}, QList<SharedTask> {})));
        QCOMPARE(model.rowsBuilt(), tasks.size() - filtered.size());
        QCOMPARE(changed.size(), 0);
        QVERIFY(kept.isValid());
        QCOMPARE(kept.row(), today ? 31 : 30);
    }

    void aNarrowFilterSetsTheWholeListAside_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::newRow("Today") << TaskList(TaskList::today);
        QTest::newRow("Inbox") << TaskList(TaskList::inbox);
        QTest::newRow("Completed") << TaskList(TaskList::completed);
    }

    // A tag chip keeps a few tasks of a long list: the whole list's rows are set aside as they
    // are, and clearing the chip shows those very rows again in one reset, building none. Rows
    // set aside for a list another publication replaced are never shown again.
    void aNarrowFilterSetsTheWholeListAside()
    {
        QFETCH(TaskList, list);
        QList<TaskItem> items;
        for (int line = 0; line < 60; ++line)
            items.append(task(u"T%1"_s.arg(line), {}, {}, line));
        items[30].subtasks = { task(u"T30 kept"_s, {}, {}, 100), task(u"T30 left"_s, {}, {}, 101) };
        const QList<SharedTask> whole = sharedTasks(items);
        const bool today = list.kind() == TaskList::today;
        const auto show = [&](TaskListModel &model, const QList<SharedTask> &shown,
                              const QList<SharedTask> &of) {
            model.setList(list, shown, today ? shown : QList<SharedTask> {}, {}, of);
        };
        const auto expected = [&](const QList<SharedTask> &shown) {
            return describe(TaskListLayout::rowsFor(
                list, shown, today ? shown : QList<SharedTask> {}, QList<SharedTask> {}));
        };
        TaskListModel model;
        show(model, whole, whole);
        const QList<TaskListRow> wholeRows = model.rows();

        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        TaskItem trimmed = items[30];
        trimmed.subtasks = { task(u"T30 kept"_s, {}, {}, 100) };
        const QList<SharedTask> filtered { whole[3], SharedTask(trimmed), whole[57] };
        show(model, filtered, whole);
        QCOMPARE(describe(model.rows()), expected(filtered));
        QCOMPARE(model.rowsBuilt(), (today ? 1 : 0) + 4);
        QCOMPARE(resets.size(), 1);

        show(model, whole, whole);
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model.rowsBuilt(), 0);
        QCOMPARE(describe(model.rows()), describe(wholeRows));
        for (qsizetype i = 0; i < wholeRows.size(); ++i)
            QVERIFY(model.rows().at(i).task.isSameAs(wholeRows.at(i).task));

        // The list published again, equal but read anew, while the chip is on.
        show(model, filtered, whole);
        QList<TaskItem> reread = items;
        reread.detach();
        const QList<SharedTask> republished = sharedTasks(reread);
        show(model, { republished[3], republished[57] }, republished);
        QCOMPARE(describe(model.rows()), expected({ republished[3], republished[57] }));
        show(model, republished, republished);
        QCOMPARE(describe(model.rows()), expected(republished));
        QSet<const TaskItem *> current;
        for (qsizetype i = 0; i < reread.size(); ++i) {
            current.insert(&reread.at(i));
            for (const TaskItem &subtask : reread.at(i).subtasks)
                current.insert(&subtask);
        }
        for (const TaskListRow &row : model.rows())
            QVERIFY(row.kind == TaskListRow::Kind::header || current.contains(&*row.task));
    }

    void aFilterOfALongListSetsItAside_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::newRow("Today") << TaskList(TaskList::today);
        QTest::newRow("Inbox") << TaskList(TaskList::inbox);
        QTest::newRow("Completed") << TaskList(TaskList::completed);
    }

    // Searches on a long list, each keystroke narrowing or widening the last: the whole list's
    // rows are set aside, and those of the tasks a search keeps whole are shown from there, none
    // built; only a task kept with some subtasks left out (a filtered copy) has rows built.
    // Erasing the search shows the whole list's rows again unbuilt.
    void aFilterOfALongListSetsItAside()
    {
        QFETCH(TaskList, list);
        const QList<SharedTask> whole = longList();
        const bool today = list.kind() == TaskList::today;
        TaskListModel model;
        const auto show = [&](const QList<SharedTask> &shown, const QList<qsizetype> &kept) {
            model.setList(
                list, shown, today ? shown : QList<SharedTask> {}, {}, whole, std::nullopt, kept);
        };
        show(whole, {});
        const QList<TaskListRow> wholeRows = model.rows();
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        for (const QString &query : { u"a"_s, u"task"_s, u"task 1"_s, u"red"_s, u"a"_s }) {
            QList<qsizetype> kept;
            const QList<SharedTask> shown
                = ListFilter(query, std::nullopt, nullptr, nullptr).apply(whole, &kept, nullptr);
            QVERIFY(!shown.isEmpty());
            qsizetype copied = 0;
            for (qsizetype i = 0; i < shown.size(); ++i) {
                if (!shown.at(i).isSameAs(whole.at(kept.at(i))))
                    copied += 1 + shown.at(i)->subtasks.size();
            }
            const qsizetype resetsBefore = resets.size();
            show(shown, kept);
            QCOMPARE(resets.size(), resetsBefore + 1);
            QCOMPARE(model.rowsBuilt(), copied);
            QCOMPARE(describe(model.rows()),
                describe(TaskListLayout::rowsFor(
                    list, shown, today ? shown : QList<SharedTask> {}, QList<SharedTask> {})));
        }

        const qsizetype resetsBefore = resets.size();
        show(whole, {});
        QCOMPARE(resets.size(), resetsBefore + 1);
        QCOMPARE(model.rowsBuilt(), 0);
        const QList<TaskListRow> back = model.rows();
        QCOMPARE(back.size(), wholeRows.size());
        for (qsizetype i = 0; i < wholeRows.size(); ++i)
            QVERIFY(back.at(i).task.isSameAs(wholeRows.at(i).task));
    }

    // A filter of a long Today told by place (see ListNavigation::ShownTasks): a task in both
    // sections shows in each, the tasks kept whole show the rows set aside, and only the
    // filtered copies have rows built.
    void keptTasksToldByPlaceShowInTheirSections()
    {
        const QList<SharedTask> whole = longList();
        // Overdue (1), due today (2) or both.
        QList<quint8> sections;
        QList<SharedTask> overdue;
        QList<SharedTask> dueToday;
        for (qsizetype i = 0; i < whole.size(); ++i) {
            sections.append(i % 3 == 0 ? 2 : i % 3 == 1 ? 1 : 3);
            if (sections.last() & 1)
                overdue.append(whole.at(i));
            if (sections.last() & 2)
                dueToday.append(whole.at(i));
        }
        const TaskList today(TaskList::today);
        TaskListModel model;
        model.setList(today, whole, overdue, dueToday, whole);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        for (const QString &query : { u"task"_s, u"red"_s, u"task 1"_s }) {
            KeptPlaces kept;
            const QList<SharedTask> shown = ListFilter(query, std::nullopt, nullptr, nullptr)
                                                .apply(whole, &kept.places, nullptr);
            QList<quint8> keptSections;
            QList<SharedTask> shownOverdue;
            QList<SharedTask> shownDueToday;
            qsizetype copied = 0;
            for (qsizetype i = 0; i < shown.size(); ++i) {
                const quint8 of = sections.at(kept.places.at(i));
                keptSections.append(of);
                if (of & 1)
                    shownOverdue.append(shown.at(i));
                if (of & 2)
                    shownDueToday.append(shown.at(i));
                if (!shown.at(i).isSameAs(whole.at(kept.places.at(i)))) {
                    kept.copiedAt.append(i);
                    kept.copies.append(shown.at(i));
                    copied += (of == 3 ? 2 : 1) * (1 + shown.at(i)->subtasks.size());
                }
            }
            const qsizetype resetsBefore = resets.size();
            QVERIFY(model.showKept(today, whole, kept, keptSections));
            QCOMPARE(resets.size(), resetsBefore + 1);
            QCOMPARE(model.rowsBuilt(), copied);
            QCOMPARE(describe(model.rows()),
                describe(TaskListLayout::rowsFor(today, shown, shownOverdue, shownDueToday)));
        }
        // Erased, the whole list's rows again.
        model.setList(today, whole, overdue, dueToday, whole);
        QCOMPARE(model.rowsBuilt(), 0);
        QCOMPARE(describe(model.rows()),
            describe(TaskListLayout::rowsFor(today, whole, overdue, dueToday)));
        // Another list is not shown by place.
        QVERIFY(!model.showKept(TaskList(TaskList::inbox), whole, {}, {}));
    }

    void aListSwitchedBackToShowsItsRowsAgain_data()
    {
        QTest::addColumn<TaskList>("list");
        QTest::addColumn<QString>("via");
        for (const TaskList &list : { TaskList(TaskList::today), TaskList(TaskList::inbox),
                 TaskList(TaskList::completed) }) {
            for (const QString &via : { u"smart list"_s, u"note"_s, u"no rows"_s })
                QTest::addRow("%s via %s", qPrintable(list.id()), qPrintable(via)) << list << via;
        }
    }

    // Back to a long smart list with no publication since: its rows are shown again as they
    // were, in one reset, and none is built; nor for the list left, when it was a smart one.
    // A publication in between lets them go: they are built anew from its tasks.
    void aListSwitchedBackToShowsItsRowsAgain()
    {
        QFETCH(TaskList, list);
        QFETCH(QString, via);
        QList<TaskItem> items;
        for (int line = 0; line < 40; ++line)
            items.append(task(u"T%1"_s.arg(line), {}, {}, line));
        items[7].subtasks = { task(u"T7 sub"_s, {}, {}, 100) };
        const QList<SharedTask> whole = sharedTasks(items);
        const QList<SharedTask> others = sharedTasks({ task(u"O1"_s, {}, {}, 1, u"/v/Other.md"_s),
            task(u"O2"_s, {}, {}, 2, u"/v/Other.md"_s) });
        const bool today = list.kind() == TaskList::today;
        const TaskList other = list.kind() == TaskList::inbox ? TaskList(TaskList::completed)
                                                              : TaskList(TaskList::inbox);
        TaskListModel model;
        const auto show = [&](const QList<SharedTask> &tasks) {
            model.setList(list, tasks, today ? tasks : QList<SharedTask> {}, {}, tasks);
        };
        const auto leave = [&] {
            if (via == u"smart list"_s)
                model.setList(other, others, {}, {}, others);
            else if (via == u"note"_s)
                model.setList(TaskList::makeFile(QUrl::fromLocalFile(u"/v/Other.md"_s), u"Other"_s),
                    others, {}, {});
            else
                model.setRows({});
        };
        show(whole);
        const QList<TaskListRow> shown = model.rows();
        QAbstractItemModelTester tester(
            &model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);

        leave();
        const QList<TaskListRow> otherRows = model.rows();
        show(whole);
        QCOMPARE(resets.size(), 2);
        QCOMPARE(model.rowsBuilt(), 0);
        QCOMPARE(model.rows().size(), shown.size());
        for (qsizetype i = 0; i < shown.size(); ++i) {
            QVERIFY(model.rows().at(i) == shown.at(i));
            QVERIFY(model.rows().at(i).task.isSameAs(shown.at(i).task));
        }
        if (via == u"smart list"_s) {
            leave();
            QCOMPARE(model.rowsBuilt(), 0);
            QCOMPARE(describe(model.rows()), describe(otherRows));
            show(whole);
            QCOMPARE(model.rowsBuilt(), 0);
        }
        // The same publication's tasks taken out of it again, into another list.
        leave();
        show(QList<SharedTask>(whole.cbegin(), whole.cend()));
        QCOMPARE(model.rowsBuilt(), 0);
        QCOMPARE(describe(model.rows()), describe(shown));
        if (today) {
            // The same tasks in other sections (another day): built as they are now.
            leave();
            const QList<SharedTask> late = whole.mid(0, 20);
            const QList<SharedTask> due = whole.mid(20);
            model.setList(list, whole, late, due, whole);
            QCOMPARE(model.rowsBuilt(), shown.size() + 1);
            QCOMPARE(
                describe(model.rows()), describe(TaskListLayout::rowsFor(list, whole, late, due)));
            leave();
            show(whole);
            QCOMPARE(model.rowsBuilt(), shown.size());
        }

        // The same tasks read anew by a publication while another list is shown.
        leave();
        model.forgetListAway();
        QList<TaskItem> reread = items;
        reread.detach();
        const QList<SharedTask> republished = sharedTasks(reread);
        show(republished);
        QCOMPARE(model.rowsBuilt(), shown.size());
        QCOMPARE(describe(model.rows()), describe(shown));
        for (const TaskListRow &row : model.rows()) {
            QVERIFY(row.kind == TaskListRow::Kind::header
                || (&*row.task >= reread.constData()
                    && &*row.task < reread.constData() + reread.size())
                || &*row.task == &reread.at(7).subtasks.at(0));
        }
        // Tasks other than those put away are never taken for them.
        leave();
        show(whole);
        QCOMPARE(model.rowsBuilt(), shown.size());
        QVERIFY(model.rows().at(today ? 1 : 0).task.isSameAs(whole.first()));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::TaskListModelSetAsideTest)
#include "tasklistmodelsetasidetest.moc"
