/*
 * Checks the value types that name a list and a task's place: the id and title of a TaskList, and
 * equality and hashing for TaskList and TaskRef. Ids are compared as exact strings, while the sets
 * at the end of the equality slots show that equal values collapse to one entry.
 */
#include <QSet>

#include "model/tasklist.h"
#include "model/taskref.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

class TaskListTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void idAndTitle_data();
    void idAndTitle();
    void equality();
    void taskRefEquality();
};

void TaskListTest::idAndTitle_data()
{
    QTest::addColumn<TaskList>("list");
    QTest::addColumn<QString>("id");
    QTest::addColumn<QString>("title");

    QTest::newRow("today") << TaskList(TaskList::today) << u"smart.today"_s << u"Today"_s;
    QTest::newRow("inbox") << TaskList(TaskList::inbox) << u"smart.inbox"_s << u"Inbox"_s;
    QTest::newRow("completed") << TaskList(TaskList::completed) << u"smart.completed"_s
                               << u"Completed"_s;
    QTest::newRow("note: the scheme appears twice")
        << TaskList::makeFile(QUrl::fromLocalFile(u"/v/Projects/Road map.md"_s), u"Road map"_s)
        << u"file:file:///v/Projects/Road%20map.md"_s << u"Road map"_s;
    // The id holds Ü as its percent-encoded UTF-8 bytes C3 9C, while the title keeps the letter.
    QTest::newRow("note with non-ASCII name")
        << TaskList::makeFile(QUrl::fromLocalFile(u"/v/\u00dcbung.md"_s), u"\u00dcbung"_s)
        << u"file:file:///v/%C3%9Cbung.md"_s << u"\u00dcbung"_s;
}

void TaskListTest::idAndTitle()
{
    QFETCH(TaskList, list);
    QFETCH(QString, id);
    QFETCH(QString, title);
    QCOMPARE(list.id(), id);
    QCOMPARE(list.title(), title);
}

void TaskListTest::equality()
{
    const QUrl url = QUrl::fromLocalFile(u"/v/a.md"_s);
    const TaskList a = TaskList::makeFile(url, u"a"_s);

    QCOMPARE(a, TaskList::makeFile(url, u"a"_s));
    QVERIFY(a != TaskList::makeFile(url, u"A"_s));
    // The title takes part in equality but not in the id, so two unequal lists can share one id.
    QCOMPARE(a.id(), TaskList::makeFile(url, u"A"_s).id());
    QVERIFY(a != TaskList::makeFile(QUrl::fromLocalFile(u"/v/b.md"_s), u"a"_s));
    QVERIFY(TaskList(TaskList::today) != TaskList(TaskList::inbox));
    // The two spellings of é, one code point or e with U+0301, count as one title. Their hashes
    // must agree too, which the set below relies on.
    QCOMPARE(TaskList::makeFile(url, u"caf\u00e9"_s), TaskList::makeFile(url, u"cafe\u0301"_s));

    const QSet<TaskList> lists { TaskList::today, TaskList::today, TaskList::completed, a,
        TaskList::makeFile(url, u"a"_s), TaskList::makeFile(url, u"A"_s),
        TaskList::makeFile(url, u"caf\u00e9"_s), TaskList::makeFile(url, u"cafe\u0301"_s) };
    // Eight entries leave five: today, completed, and the note under the titles a, A and café.
    QCOMPARE(lists.size(), 5);
}

void TaskListTest::taskRefEquality()
{
    const QUrl url = QUrl::fromLocalFile(u"/v/a.md"_s);
    // A local path and its file URL written out give the same reference.
    QCOMPARE((TaskRef { url, 2 }), (TaskRef { QUrl(u"file:///v/a.md"_s), 2 }));
    QVERIFY((TaskRef { url, 2 }) != (TaskRef { url, 3 }));
    QVERIFY((TaskRef { url, 2 }) != (TaskRef { QUrl::fromLocalFile(u"/v/b.md"_s), 2 }));
    const QSet<TaskRef> refs { { url, 2 }, { url, 2 }, { url, 3 } };
    QCOMPARE(refs.size(), 2);
}

QRL_TEST_MAIN(TaskListTest)
#include "tasklisttest.moc"
