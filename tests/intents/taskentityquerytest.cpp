// The task query: each kind of condition with its edges, and/or, stable sorts with missing
// keys last, the limit, the text search and suggestions with their caps, lookup by id, the
// loader's errors, and the JSON form of a query.
#include <QJsonDocument>
#include <QScopeGuard>

#include <time.h>

#include "intentfixture.h"
#include "intents/entities/taskentityquery.h"
#include "intents/entities/taskquerysubject.h"
#include "intents/environment/intentappstate.h"
#include "intents/runtime/taskintenterror.h"
#include "model/taskparser.h"
#include "offmainthread.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;

namespace Quorrel {

namespace {

using Comparator = TaskQueryComparator;

// Builds on the shared intent fixture and puts the query under test on top of it. No vault is
// selected here: errors() relies on that, while the other tests get theirs by publishing notes.
struct Fixture : Test::IntentFixture {
    // The base class is constructed before this member, so its context and store exist by the time
    // the query is made from them.
    TaskEntityQuery query { context, store };

    // With the scan marked complete a load does not have to wait for it. The tests about waiting
    // or a missing index undo this with clearInitialScanComplete().
    Fixture() { app.setInitialScanComplete(); }

    // Hands the work to another thread and returns its result by value. An exception thrown by the
    // work must come back through this call, because failure() catches it around run().
    template <typename F> auto run(F &&work) { return offMainThread(std::forward<F>(work)); }
    QStringList titles(const std::function<QList<TaskEntity>()> &work)
    {
        QStringList result;
        for (const TaskEntity &entity : run(work))
            result.append(entity.title);
        return result;
    }
    TaskIntentError failure(const std::function<QList<TaskEntity>()> &work)
    {
        try {
            run(work);
        } catch (const TaskIntentError &error) {
            return error;
        }
        return TaskIntentError::writeFailed(u"no error"_s);
    }
};

// Fixed to UTC so that expected due dates do not move with the zone of the machine. Without an
// hour it is midnight, the instant most of the rows compare against.
QDateTime day(int year, int month, int dayOfMonth, int hour = 0)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(hour, 0), QTimeZone::utc());
}

// Makes the smallest entity the rows need. The title doubles as id, so entities with different
// titles have different ids. Due date, priority, heading, list and tags stay unset, which the rows
// about missing values depend on.
TaskEntity entity(const QString &title)
{
    TaskEntity result;
    result.id = title;
    result.title = title;
    result.statusLabel = u"Open"_s;
    return result;
}

// Takes the entity by value, so a row can add a date to the shared bare entity without changing it
// for the rows after it. withPriority() works the same way.
TaskEntity withDue(TaskEntity e, const QDateTime &due)
{
    e.dueDate = due;
    return e;
}

TaskEntity withPriority(TaskEntity e, TaskPriorityAppEnum priority)
{
    e.priorityLevel = priority;
    return e;
}

// Ids tell apart tasks that share a title, such as the two called "Buy milk" in the comparison
// over every entity, where titles alone would not show a swap.
QStringList idsOf(const QList<TaskEntity> &entities)
{
    QStringList result;
    for (const TaskEntity &e : entities)
        result.append(e.id);
    return result;
}

QStringList titlesOf(const QList<TaskEntity> &entities)
{
    QStringList result;
    for (const TaskEntity &e : entities)
        result.append(e.title);
    return result;
}

} // namespace

} // namespace Quorrel

// The macro specializes a template of Qt's, so it has to stand at global scope, outside the
// Quorrel namespace, and ahead of the first addColumn or QFETCH that uses these types. That is why
// the namespace is closed above and opened again below.
Q_DECLARE_METATYPE(Quorrel::TaskQueryComparator)
Q_DECLARE_METATYPE(QList<Quorrel::TaskEntityQuery::Sort>)
Q_DECLARE_METATYPE(std::optional<int>)
Q_DECLARE_METATYPE(QList<Quorrel::TaskQueryComparator>)
Q_DECLARE_METATYPE(Quorrel::TaskEntityQuery::Mode)

namespace Quorrel {

// Qt Test runs each private slot as a test. A slot whose name ends in _data is not a test of its
// own: it fills the table, and the slot of the same name without the ending runs once for each
// row.
class TaskEntityQueryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void comparators_data()
    {
        // A row is one condition, one entity and whether the first holds for the second. The
        // column names here must be those comparators() fetches.
        QTest::addColumn<Comparator>("comparator");
        QTest::addColumn<TaskEntity>("entity");
        QTest::addColumn<bool>("matches");

        // This entity has a tag, a heading and a list but no date and no priority. The bare one
        // has only a title and the status label, so each "none" row has a counterpart with a
        // value.
        TaskEntity milk = entity(u"Buy milk"_s);
        milk.tags = QStringList { u"#work/errand"_s };
        milk.heading = u"Errands"_s;
        milk.list = ListEntity { u"Home/Chores.md"_s, u"Chores"_s, u"Home/Chores.md"_s };
        const TaskEntity bare = entity(u"Bare"_s);
        const QDateTime may6 = day(2024, 5, 6);

        QTest::newRow("title equal") << Comparator::titleEquals(u"Buy milk"_s) << milk << true;
        QTest::newRow("title equal counts case")
            << Comparator::titleEquals(u"buy milk"_s) << milk << false;
        // The condition spells the last letter as e plus a combining accent, two code points,
        // while the entity holds the single code point. Equality counts case but not the way an
        // accent is encoded.
        QTest::newRow("title equal, canonically")
            << Comparator::titleEquals(u"Cafe\u0301"_s) << entity(u"Caf\u00e9"_s) << true;
        QTest::newRow("title contains any case")
            << Comparator::titleContains(u"MILK"_s) << milk << true;
        // This departs from QString::contains(), which finds an empty string everywhere. An empty
        // prefix keeps the usual meaning and matches, as the next row shows, so the two conditions
        // cannot share one shortcut for empty text.
        QTest::newRow("empty text is contained in nothing")
            << Comparator::titleContains(QString()) << milk << false;
        QTest::newRow("empty prefix matches all")
            << Comparator::titleHasPrefix(QString()) << milk << true;
        QTest::newRow("prefix any case") << Comparator::titleHasPrefix(u"bUY"_s) << milk << true;
        QTest::newRow("suffix any case") << Comparator::titleHasSuffix(u"MILK"_s) << milk << true;
        QTest::newRow("suffix is not prefix")
            << Comparator::titleHasSuffix(u"buy"_s) << milk << false;
        QTest::newRow("a tag contains") << Comparator::tagsContain(u"ERRAND"_s) << milk << true;
        // Query properties hold NFC; a condition written decomposed still matches.
        TaskEntity cafe = entity(u"Caf\u00e9 au lait, cr\u00e8me br\u00fbl\u00e9e"_s);
        // The tag and the heading below are set directly in composed form, because no parser runs
        // here to compose them.
        cafe.tags = QStringList { u"#caf\u00e9"_s };
        cafe.heading = u"P\u00e2tisserie"_s;
        // Capital E plus the accent has to meet a small composed letter, so composing and ignoring
        // case must both apply to the same condition.
        QTest::newRow("title contains, canonically")
            << Comparator::titleContains(u"CAFE\u0301"_s) << cafe << true;
        QTest::newRow("prefix, canonically")
            << Comparator::titleHasPrefix(u"cafe\u0301 au"_s) << cafe << true;
        QTest::newRow("suffix, canonically")
            << Comparator::titleHasSuffix(u"bru\u0302le\u0301e"_s) << cafe << true;
        QTest::newRow("tag contains, canonically")
            << Comparator::tagsContain(u"cafe\u0301"_s) << cafe << true;
        QTest::newRow("heading contains, canonically")
            << Comparator::headingContains(u"pa\u0302tis"_s) << cafe << true;
        // U+0300 is the grave accent, and with e it composes to another letter than the acute one
        // in the title. Matching composes accents; it does not strip them.
        QTest::newRow("another accent is another letter")
            << Comparator::titleContains(u"cafe\u0300"_s) << cafe << false;
        // A bare "#" would be found in any tag that starts with it, so false here can only come
        // from the empty tag list.
        QTest::newRow("no tags, no match") << Comparator::tagsContain(u"#"_s) << bare << false;
        QTest::newRow("heading contains") << Comparator::headingContains(u"rand"_s) << milk << true;
        QTest::newRow("no heading contains nothing")
            << Comparator::headingContains(u"a"_s) << bare << false;
        // For a heading, std::nullopt is a value to look for, the absence of one. It does not mean
        // that the condition is left out.
        QTest::newRow("heading none matches no heading")
            << Comparator::headingEquals(std::nullopt) << bare << true;
        QTest::newRow("heading none refuses a heading")
            << Comparator::headingEquals(std::nullopt) << milk << false;
        QTest::newRow("heading equal") << Comparator::headingEquals(u"Errands"_s) << milk << true;
        QTest::newRow("a heading refuses none")
            << Comparator::headingEquals(u"Errands"_s) << bare << false;
        // Only the id agrees with the list of the task; the other two fields are deliberately
        // different. A list that was renamed for display is thus still the same list.
        QTest::newRow("list by id")
            << Comparator::listEquals(ListEntity { u"Home/Chores.md"_s, u"x"_s, u"y"_s }) << milk
            << true;
        QTest::newRow("no list matches nothing")
            << Comparator::listEquals(std::nullopt) << milk << false;
        QTest::newRow("status exact") << Comparator::statusEquals(u"Open"_s) << milk << true;
        QTest::newRow("status counts case") << Comparator::statusEquals(u"open"_s) << milk << false;
        // The entity keeps the default of isCompleted, false, so asking for false matches. The
        // value is compared; the condition does not merely test for completed tasks.
        QTest::newRow("completed") << Comparator::isCompletedEquals(false) << milk << true;
        QTest::newRow("flagged") << Comparator::isFlaggedEquals(true) << milk << false;

        QTest::newRow("due none matches undated")
            << Comparator::dueEquals(std::nullopt) << bare << true;
        QTest::newRow("due none refuses dated")
            << Comparator::dueEquals(std::nullopt) << withDue(bare, may6) << false;
        QTest::newRow("due equal, same instant")
            << Comparator::dueEquals(may6) << withDue(bare, may6) << true;
        // Equality compares instants, not calendar days: noon is not midnight of the same date. To
        // ask for a whole day a caller needs dueBetween with the bounds of that day.
        QTest::newRow("due equal, another hour of the day")
            << Comparator::dueEquals(day(2024, 5, 6, 12)) << withDue(bare, may6) << false;
        QTest::newRow("before is strict")
            << Comparator::dueBefore(may6) << withDue(bare, may6) << false;
        QTest::newRow("before") << Comparator::dueBefore(may6) << withDue(bare, day(2024, 5, 5))
                                << true;
        QTest::newRow("after is strict")
            << Comparator::dueAfter(may6) << withDue(bare, may6) << false;
        // A missing date is not treated as very early or very late. It fails the comparison
        // instead of sorting below every date.
        QTest::newRow("undated is never before") << Comparator::dueBefore(may6) << bare << false;
        QTest::newRow("between on the lower bound")
            << Comparator::dueBetween(may6, day(2024, 5, 9)) << withDue(bare, may6) << true;
        // The bounds may come in either order. Given 9 May and 6 May, the range runs from 6 to 9
        // May with both ends included: 6, 7 and 9 May match in these rows and 10 May does not.
        QTest::newRow("between, later bound first, on the upper bound") << Comparator::dueBetween(
            day(2024, 5, 9), may6) << withDue(bare, day(2024, 5, 9)) << true;
        QTest::newRow("between, later bound first, inside")
            << Comparator::dueBetween(day(2024, 5, 9), may6) << withDue(bare, day(2024, 5, 7))
            << true;
        QTest::newRow("between, outside") << Comparator::dueBetween(day(2024, 5, 9), may6)
                                          << withDue(bare, day(2024, 5, 10)) << false;

        const auto medium = TaskPriorityAppEnum::medium;
        QTest::newRow("at least medium: medium")
            << Comparator::priorityAtLeast(medium) << withPriority(bare, medium) << true;
        // The priorities are ranked, so a higher one than asked for also satisfies "at least".
        QTest::newRow("at least medium: highest")
            << Comparator::priorityAtLeast(medium)
            << withPriority(bare, TaskPriorityAppEnum::highest) << true;
        QTest::newRow("at least medium: low")
            << Comparator::priorityAtLeast(medium) << withPriority(bare, TaskPriorityAppEnum::low)
            << false;
        // Any priority at all would be at least the lowest, and likewise at most the highest in
        // the next row. Both fail here, so a missing priority has no rank rather than one at
        // either end of the scale.
        QTest::newRow("at least without priority fails")
            << Comparator::priorityAtLeast(TaskPriorityAppEnum::lowest) << bare << false;
        QTest::newRow("at most without priority fails")
            << Comparator::priorityAtMost(TaskPriorityAppEnum::highest) << bare << false;
        QTest::newRow("at most medium: lowest")
            << Comparator::priorityAtMost(medium) << withPriority(bare, TaskPriorityAppEnum::lowest)
            << true;
        QTest::newRow("priority none matches none")
            << Comparator::priorityEquals(std::nullopt) << bare << true;
        QTest::newRow("priority none refuses medium")
            << Comparator::priorityEquals(std::nullopt) << withPriority(bare, medium) << false;
    }

    void comparators()
    {
        QFETCH(Comparator, comparator);
        QFETCH(TaskEntity, entity);
        QFETCH(bool, matches);
        QCOMPARE(comparator.matches(entity), matches);
        // Every condition survives its trip through JSON.
        QString problem;
        // The fresh optional on the right makes an empty result from fromJson() a failure too.
        // Since this runs for every row, conditions with std::nullopt, decomposed text and
        // reversed bounds all have to keep their meaning when written and read back.
        QCOMPARE(Comparator::fromJson(comparator.toJson(), &problem), std::optional(comparator));
    }

    void andOrAndNoCondition()
    {
        TaskEntity flaggedMilk = entity(u"Milk and flags"_s);
        flaggedMilk.isFlagged = true;
        TaskEntity flagged = entity(u"Flagged"_s);
        flagged.isFlagged = true;
        // Of these four, one has only the word, one only the flag, one both and one neither, so
        // the two modes cannot give the same answer by chance.
        const QList<TaskEntity> all { entity(u"Buy milk"_s), flagged, flaggedMilk,
            entity(u"Other"_s) };
        TaskEntityQuery::Request request;
        request.comparators
            = { Comparator::titleContains(u"milk"_s), Comparator::isFlaggedEquals(true) };
        // The mode has not been set yet, so this also pins the default: all conditions must hold.
        QCOMPARE(
            titlesOf(TaskEntityQuery::answer(all, request)), QStringList { u"Milk and flags"_s });
        request.mode = TaskEntityQuery::Mode::any;
        QCOMPARE(titlesOf(TaskEntityQuery::answer(all, request)),
            (QStringList { u"Buy milk"_s, u"Flagged"_s, u"Milk and flags"_s }));
        // The mode is still "any" here. Read literally, any of no conditions would hold for no
        // task, but a request without conditions returns all four.
        request.comparators.clear();
        QCOMPARE(TaskEntityQuery::answer(all, request).size(), 4);
    }

    void sorts_data()
    {
        QTest::addColumn<QList<TaskEntityQuery::Sort>>("sorts");
        QTest::addColumn<QStringList>("titles");
        using Sort = TaskEntityQuery::Sort;
        // Input order: apple, Banana, c (no priority, no due date), d, e.
        QTest::newRow("title by code point: capitals first")
            << QList<Sort> { { u"title"_s, true } }
            << QStringList { u"Banana"_s, u"apple"_s, u"c"_s, u"d"_s, u"e"_s };
        // apple, d and e are low, Banana is high and c has none. Ascending puts the three low ones
        // first in their input order, then Banana, then c.
        QTest::newRow("priority ascending, none last, ties kept")
            << QList<Sort> { { u"priorityLevel"_s, true } }
            << QStringList { u"apple"_s, u"d"_s, u"e"_s, u"Banana"_s, u"c"_s };
        // Reversing the direction must reverse neither the ties nor the place of missing values.
        // Banana comes first, apple, d and e keep their input order, and c stays at the end.
        // Sorting ascending and turning the list round would fail on both counts.
        QTest::newRow("priority descending, none still last")
            << QList<Sort> { { u"priorityLevel"_s, false } }
            << QStringList { u"Banana"_s, u"apple"_s, u"d"_s, u"e"_s, u"c"_s };
        // The second sort decides only where the first one ties: the three low tasks are due on 1,
        // 7 and 9 May, which gives e, d, apple.
        QTest::newRow("priority, then due date for the ties")
            << QList<Sort> { { u"priorityLevel"_s, true }, { u"dueDate"_s, true } }
            << QStringList { u"e"_s, u"d"_s, u"apple"_s, u"Banana"_s, u"c"_s };
        // The dates 9, 7 and 1 May give apple, d, e. Banana and c have no date and follow in input
        // order, although the direction is descending.
        QTest::newRow("due descending, undated last")
            << QList<Sort> { { u"dueDate"_s, false } }
            << QStringList { u"apple"_s, u"d"_s, u"e"_s, u"Banana"_s, u"c"_s };
        // heading can be used in a condition but is not among the names sortingOptions() returns.
        // Such a sort is passed over without an error.
        QTest::newRow("a property that cannot sort keeps the order")
            << QList<Sort> { { u"heading"_s, true } }
            << QStringList { u"apple"_s, u"Banana"_s, u"c"_s, u"d"_s, u"e"_s };
    }

    void sorts()
    {
        QFETCH(QList<TaskEntityQuery::Sort>, sorts);
        QFETCH(QStringList, titles);
        const auto low = TaskPriorityAppEnum::low;
        // The input order matters as much as the values, since the expected ties in the rows are
        // read off it.
        const QList<TaskEntity> all { withDue(
                                          withPriority(entity(u"apple"_s), low), day(2024, 5, 9)),
            withPriority(entity(u"Banana"_s), TaskPriorityAppEnum::high), entity(u"c"_s),
            withDue(withPriority(entity(u"d"_s), low), day(2024, 5, 7)),
            withDue(withPriority(entity(u"e"_s), low), day(2024, 5, 1)) };
        TaskEntityQuery::Request request;
        request.sorts = sorts;
        QCOMPARE(titlesOf(TaskEntityQuery::answer(all, request)), titles);
    }

    void limit_data()
    {
        QTest::addColumn<std::optional<int>>("limit");
        QTest::addColumn<int>("count");
        QTest::newRow("none") << std::optional<int>() << 3;
        QTest::newRow("zero") << std::optional(0) << 0;
        // A negative limit means no limit, the same as none at all, while zero is a real limit and
        // gives an empty answer.
        QTest::newRow("negative") << std::optional(-1) << 3;
        QTest::newRow("two") << std::optional(2) << 2;
        QTest::newRow("beyond") << std::optional(9) << 3;
    }

    void limit()
    {
        QFETCH(std::optional<int>, limit);
        QFETCH(int, count);
        TaskEntityQuery::Request request;
        request.limit = limit;
        QCOMPARE(
            TaskEntityQuery::answer({ entity(u"a"_s), entity(u"b"_s), entity(u"c"_s) }, request)
                .size(),
            count);
    }

    // The pages of an answer, each asked for with its offset, together give the whole answer;
    // a task without an id takes no place in a page.
    void offsetPagesThroughTheAnswer_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<std::optional<int>>("limit");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("first page") << 0 << std::optional(2) << QStringList { u"a"_s, u"b"_s };
        // Sorted by title the answer is a, b, c, d, e. Skipping two and taking two gives c and d,
        // so the offset counts places in the sorted answer, not in the notes.
        QTest::newRow("second page") << 2 << std::optional(2) << QStringList { u"c"_s, u"d"_s };
        QTest::newRow("last page, short") << 4 << std::optional(2) << QStringList { u"e"_s };
        QTest::newRow("past the end") << 9 << std::optional(2) << QStringList {};
        QTest::newRow("the rest") << 3 << std::optional<int>() << QStringList { u"d"_s, u"e"_s };
    }
    void offsetPagesThroughTheAnswer()
    {
        QFETCH(int, offset);
        QFETCH(std::optional<int>, limit);
        QFETCH(QStringList, titles);
        Fixture f;
        f.publish(u"A.md"_s, u"- [ ] c\n- [ ] a\n- [ ] e\n"_s);
        // By title this task would come between b and c. If it were counted before being dropped,
        // the second page would start with it or lose a task, so it has to be gone before offset
        // and limit apply.
        f.publishUntracked(u"B.md"_s, u"- [ ] b untracked\n"_s);
        f.publish(u"C.md"_s, u"- [ ] d\n- [ ] b\n"_s);
        TaskEntityQuery::Request request;
        request.sorts = { { u"title"_s, true } };
        request.offset = offset;
        request.limit = limit;
        // The same request goes through both ways of answering: the pass over the published notes,
        // and answer() over ready entities given in another order. They must agree on every page.
        QCOMPARE(titlesOf(f.run([&] { return f.query.entities(request); })), titles);
        QCOMPARE(titlesOf(TaskEntityQuery::answer({ entity(u"c"_s), entity(u"a"_s), entity(u"e"_s),
                                                      entity(u"d"_s), entity(u"b"_s) },
                     request)),
            titles);
    }

    // A vault large enough that its notes are shared out among several threads answers what
    // the entities one by one answer, in the same order: whole notes go to one thread, so a
    // note larger than a thread's share, or subtasks, must not lose or reorder a task.
    void aLargeVaultAnswersInTheSnapshotsOrder_data()
    {
        // Each number in the first column is the count of top-level tasks in one note. The total
        // counts subtasks as well, since the loader lists them as entities of their own.
        QTest::addColumn<QList<int>>("notes");
        QTest::addColumn<int>("subtasks");
        QTest::addColumn<int>("total");
        QTest::newRow("four even notes")
            << QList<int> { 21'000, 21'000, 21'000, 21'000 } << 0 << 84'000;
        QTest::newRow("one note, more tasks than a thread's share")
            << QList<int> { 84'000 } << 0 << 84'000;
        // The notes hold 3 + 50,000 + 1 + 30,000 + 7 = 80,011 tasks, and one subtask for each
        // doubles that. The tiny notes stand beside the large ones so that any even split by
        // number of notes would be badly off.
        QTest::newRow("uneven notes, tasks with subtasks")
            << QList<int> { 3, 50'000, 1, 30'000, 7 } << 1 << 2 * 80'011;
    }
    void aLargeVaultAnswersInTheSnapshotsOrder()
    {
        QFETCH(QList<int>, notes);
        QFETCH(int, subtasks);
        QFETCH(int, total);
        Fixture f;
        for (qsizetype note = 0; note < notes.size(); ++note) {
            QString text;
            for (int line = 0; line < notes.at(note); ++line) {
                // The day runs from 01 to 28 and the tag from t0 to t2. As 28 and 3 have no common
                // factor, every pairing of day and tag turns up once in 84 lines. The day is
                // padded to two digits to make a well-formed date.
                text += u"- [ ] Task %1.%2 #t%3 📅 2024-05-%4\n"_s.arg(note)
                            .arg(line)
                            .arg(line % 3)
                            .arg(1 + line % 28, 2, 10, QChar(u'0'));
                for (int sub = 0; sub < subtasks; ++sub)
                    text += u"    - [ ] Sub %1.%2.%3 #t%4 📅 2024-05-03\n"_s.arg(note)
                                .arg(line)
                                .arg(sub)
                                .arg((line + sub) % 3);
            }
            f.publish(u"N%1.md"_s.arg(note), text);
        }
        TaskEntityQuery::Request request;
        // Both ends count, so tasks due on 3 and 4 May match, two of the 28 days. With one tag in
        // three, that leaves 2 of every 84 tasks: 2,000 of 84,000 in the rows without subtasks.
        request.comparators = { Comparator::dueBetween(day(2024, 5, 3), day(2024, 5, 4)),
            Comparator::tagsContain(u"t1"_s) };
        const QList<TaskEntity> found = f.run([&] { return f.query.entities(request); });
        const QList<TaskEntity> all = f.run([&] { return f.query.loadEntities(); });
        QCOMPARE(all.size(), total);
        // Two empty lists would compare equal, so this makes sure the request selects enough tasks
        // for a lost or misplaced one to show.
        QVERIFY(found.size() > 1000);
        // The right side filters the loaded entities one by one and serves as the reference. No
        // sort is set, so the answer has to come back in the order of the loaded entities.
        QCOMPARE(titlesOf(found), titlesOf(TaskEntityQuery::answer(all, request)));
    }

    // The pass over the vault tests a task's conditions cheapest first and makes its texts
    // only when a condition reads them: whatever the conditions, their order and the mode, it
    // answers what the entities built one by one answer, in the same order.
    void aQueryAnswersWhatItsConditionsAnswerOverEveryEntity_data()
    {
        QTest::addColumn<QList<Comparator>>("comparators");
        QTest::addColumn<TaskEntityQuery::Mode>("mode");
        QTest::addColumn<QList<TaskEntityQuery::Sort>>("sorts");
        using Mode = TaskEntityQuery::Mode;
        const auto medium = TaskPriorityAppEnum::medium;
        const QList<TaskEntityQuery::Sort> byDue { { u"dueDate"_s, true } };

        QTest::newRow("no condition")
            << QList<Comparator> {} << Mode::all << QList<TaskEntityQuery::Sort> {};
        // The condition on text is listed first on purpose. Whatever order the pass tests them in,
        // the answer must not depend on it.
        QTest::newRow("open, at least medium, a tag; by due date")
            << QList<Comparator> { Comparator::tagsContain(u"work"_s),
                   Comparator::isCompletedEquals(false), Comparator::priorityAtLeast(medium) }
            << Mode::all << byDue;
        QTest::newRow("the same, any of them")
            << QList<Comparator> { Comparator::tagsContain(u"work"_s),
                   Comparator::isCompletedEquals(false), Comparator::priorityAtLeast(medium) }
            << Mode::any << byDue;
        // The title is composed here, while one of the notes below has it decomposed. The date is
        // on the second condition, so a task can pass one and fail the other.
        QTest::newRow("a title and a date, title first") << QList<Comparator> {
            Comparator::titleContains(u"caf\u00e9"_s), Comparator::dueBefore(day(2024, 5, 8))
        } << Mode::all << QList<TaskEntityQuery::Sort> { { u"title"_s, false } };
        // One millisecond before midnight of 7 May closes the day. With 7 May itself as the upper
        // bound, a task due on that day would match too, because the bounds are included.
        QTest::newRow("due today, as a day's bounds") << QList<Comparator> {
            Comparator::dueBetween(day(2024, 5, 6), day(2024, 5, 7).addMSecs(-1))
        } << Mode::all << QList<TaskEntityQuery::Sort> {};
        QTest::newRow("undated or flagged") << QList<Comparator> {
            Comparator::dueEquals(std::nullopt), Comparator::isFlaggedEquals(true)
        } << Mode::any << QList<TaskEntityQuery::Sort> { { u"priorityLevel"_s, false } };
        QTest::newRow("heading, prefix, suffix, status") << QList<Comparator> {
            Comparator::headingContains(u"shop"_s), Comparator::titleHasPrefix(u"buy"_s),
            Comparator::titleHasSuffix(u"milk"_s), Comparator::statusEquals(u"Open"_s)
        } << Mode::any << byDue;
        // completionDate can be sorted by although it is not a property a condition can test, so
        // this order needs a value that none of the conditions has read.
        QTest::newRow("no heading, a title, a list") << QList<Comparator> {
            Comparator::titleEquals(u"Buy milk"_s), Comparator::headingEquals(std::nullopt),
            Comparator::listEquals(
                ListEntity { u"Home/Chores.md"_s, u"Chores"_s, u"Home/Chores.md"_s })
        } << Mode::any << QList<TaskEntityQuery::Sort> { { u"completionDate"_s, true } };
        QTest::newRow("a list and a priority")
            << QList<Comparator> { Comparator::listEquals(ListEntity {
                                       u"Home/Chores.md"_s, u"Chores"_s, u"Home/Chores.md"_s }),
                   Comparator::priorityEquals(std::nullopt) }
            << Mode::all << byDue;
    }
    void aQueryAnswersWhatItsConditionsAnswerOverEveryEntity()
    {
        QFETCH(QList<Comparator>, comparators);
        QFETCH(TaskEntityQuery::Mode, mode);
        QFETCH(QList<TaskEntityQuery::Sort>, sorts);
        Fixture f;
        // The two notes mix what the conditions distinguish: subtasks, completed and undated
        // tasks, tags that differ only in case, and the same word with its accent composed and
        // decomposed. Changing a line can empty a row, which the check further down reports.
        f.publish(u"Home/Chores.md"_s,
            u"## Shopping\n"
            u"- [ ] Buy milk #work/errand \u23eb \U0001f4c5 2024-05-06\n"
            u"    - [ ] Buy oat milk #Work \U0001f4c5 2024-05-05\n"
            u"- [x] Buy bread #work \U0001f53c \U0001f4c5 2024-05-06 \u2705 2024-05-06\n"
            u"- [ ] Cafe\u0301 au lait #cafe\u0301 \U0001f53a\n"
            u"## Garden\n"
            u"- [/] Water the plants \U0001f53d \U0001f4c5 2024-05-07\n"
            u"- [-] Mow #work \u23eb \U0001f4c5 2024-05-04 \u2705 2024-05-04\n"_s);
        f.publish(u"Work/Plan.md"_s,
            u"- [ ] Draft the plan #work \U0001f53c \U0001f4c5 2024-05-06\n"
            u"- [ ] Caf\u00e9 with the team #team \U0001f4c5 2024-05-03\n"
            u"- [ ] Buy milk\n"
            u"    - [x] Shop for milk #work \U0001f53a \u2705 2024-05-01\n"
            u"- [ ] Review #work #WORK \u23ec \U0001f4c5 2024-05-09\n"_s);
        TaskEntityQuery::Request request;
        request.comparators = comparators;
        request.mode = mode;
        request.sorts = sorts;
        const QList<TaskEntity> found = f.run([&] { return f.query.entities(request); });
        const QList<TaskEntity> all = f.run([&] { return f.query.loadEntities(); });
        // Six tasks in the first note and five in the second, subtasks included. This catches a
        // line the parser did not take as a task before the answers are compared.
        QCOMPARE(all.size(), 11);
        const QList<TaskEntity> expected = TaskEntityQuery::answer(all, request);
        // Each row must select something, otherwise found and expected could agree by both being
        // empty.
        QVERIFY(!expected.isEmpty());
        // "Buy milk" stands in both notes, so the ids are compared first; equal titles would hide
        // the two changing places.
        QCOMPARE(idsOf(found), idsOf(expected));
        QCOMPARE(titlesOf(found), titlesOf(expected));
    }

    // A kept task's properties are those the query properties are, and the texts its
    // conditions already made move into them rather than being made a second time.
    void aKeptTasksTextsAreMadeOnce()
    {
        Fixture f;
        const QUrl url = QUrl::fromLocalFile(f.disk.path(u"A.md"_s));
        const QList<TaskItem> tasks = TaskParser::parse(
            u"## Errands\n- [ ] Buy  milk #work #Work \u23eb \U0001f4c5 2024-05-06\n"_s, url,
            f.app.settings, f.clock.context());
        // The subject and the properties get this note by pointer, so it is a local that outlives
        // both uses.
        const TaskEntity::Note note { ListEntity { u"A.md"_s, u"A"_s, u"A.md"_s }, u"A.md"_s };
        TaskQuerySubject subject;
        subject.reset(tasks.first(), &note);
        // The address of the characters identifies this very string. A moved QString keeps its
        // buffer, while a title built again from the task would have another, which is what the
        // comparison after moveInto() detects.
        const QChar *title = subject.title().constData();
        // Reading the tags makes them in advance as well. Two tags that differ only in case are
        // both kept, with their "#" and in the order of the note.
        QCOMPARE(subject.tags(), (QStringList { u"#work"_s, u"#Work"_s }));
        TaskEntity properties;
        // Title and tags have been read by now but the heading has not. moveInto() therefore has
        // to take over the ready texts and still fill in the others, as the comparisons with
        // queryProperties() check.
        subject.moveInto(properties, TaskEntity::Needs());
        QCOMPARE(properties.title.constData(), title);
        const TaskEntity expected = TaskEntity::queryProperties(tasks.first(), &note, {});
        QCOMPARE(properties.title, expected.title);
        QCOMPARE(properties.tags, expected.tags);
        QCOMPARE(properties.heading, expected.heading);
        QCOMPARE(properties.dueDate, expected.dueDate);
        QCOMPARE(properties.priorityLevel, expected.priorityLevel);
        QCOMPARE(properties.statusLabel, expected.statusLabel);
        QCOMPARE(properties.filePath, expected.filePath);
        QCOMPARE(properties.list->id, expected.list->id);
    }

    void loaderBuildsEverySubtaskAndSkipsTasksWithoutIdentity()
    {
        Fixture f;
        f.publish(u"A.md"_s, u"- [ ] Parent\n    - [ ] Child\n        - [ ] Grandchild\n"_s);
        f.publishUntracked(u"B.md"_s, u"- [ ] Unknown\n"_s);
        const QList<TaskEntity> all = f.run([&] { return f.query.loadEntities(); });
        // Subtasks appear in the flat list at every depth, each after its parent. The task without
        // identity is dropped without an error.
        QCOMPARE(titlesOf(all), (QStringList { u"Parent"_s, u"Child"_s, u"Grandchild"_s }));
        // A parent's own subtasks hold only its direct children: Grandchild belongs to Child, not
        // to Parent.
        QCOMPARE(titlesOf(all.first().subtasks), QStringList { u"Child"_s });
    }

    void lookupByIds()
    {
        Fixture f;
        // The map returned by publish() goes from line number, counted from zero, to task id, so 1
        // is the line of b.
        const QMap<int, QString> ids = f.publish(u"A.md"_s, u"- [ ] a\n- [ ] b\n"_s);
        // The answer follows the order asked for, not that of the note. An id that is not found is
        // left out without an error, and one asked for twice is answered twice.
        const QStringList asked { ids.value(1), u"x"_s, ids.value(0), ids.value(1) };
        QCOMPARE(f.titles([&] { return f.query.entities(asked); }),
            (QStringList { u"b"_s, u"a"_s, u"b"_s }));
    }

    void textSearch()
    {
        Fixture f;
        f.publish(u"A.md"_s,
            u"- [ ] Banana bread 📅 2024-05-08\n"
            u"- [ ] apple bread 📅 2024-05-08\n"
            u"- [ ] Undated bread\n"
            u"- [x] Done bread\n"
            u"- [-] Cancelled bread\n"
            u"- [ ] Groceries #bread\n"
            u"- [ ] Parent\n"
            u"    - [ ] Sub bread\n"_s);
        // The blanks around the text are trimmed and case is ignored. Groceries matches by its tag
        // alone, and the done and cancelled tasks are left out. Order is by due date and then
        // title: apple and Banana share a date and sort without regard to case, unlike in the
        // plain title sort; the undated ones follow.
        QCOMPARE(f.titles([&] { return f.query.entitiesMatching(u"  BREAD\t"_s); }),
            (QStringList { u"apple bread"_s, u"Banana bread"_s, u"Groceries"_s, u"Sub bread"_s,
                u"Undated bread"_s }));
        // A line break is not trimmed: it is searched for and found nowhere.
        QVERIFY(f.run([&] { return f.query.entitiesMatching(u"\nbread"_s); }).isEmpty());
    }

    void decomposedNoteIsFoundByComposedText()
    {
        Fixture f;
        f.publish(u"A.md"_s,
            u"## Pa\u0302tisserie\n- [ ] Cafe\u0301 au lait #cafe\u0301\n- [ ] Cre\u0300me bru\u0302le\u0301e\n"_s);
        QCOMPARE(f.run([&] { return f.query.entitiesMatching(u"caf\u00e9"_s); }).size(), 1);
        QCOMPARE(f.run([&] { return f.query.entitiesMatching(u"br\u00fbl\u00e9e"_s); }).size(), 1);
        TaskEntityQuery::Request request;
        // Each condition is written composed and the note is decomposed, the reverse of the rows
        // in comparators_data(). The heading is expected twice because both tasks stand under it.
        const QList<std::pair<Comparator, qsizetype>> found {
            { Comparator::titleContains(u"caf\u00e9"_s), 1 },
            { Comparator::titleHasPrefix(u"Caf\u00e9"_s), 1 },
            { Comparator::titleHasSuffix(u"br\u00fbl\u00e9e"_s), 1 },
            { Comparator::tagsContain(u"#caf\u00e9"_s), 1 },
            { Comparator::headingContains(u"P\u00e2t"_s), 2 },
        };
        for (const auto &[comparator, count] : found) {
            request.comparators = { comparator };
            QCOMPARE(f.run([&] { return f.query.entities(request); }).size(), count);
        }
    }

    void blankSearchNeedsNothing()
    {
        Fixture f;
        // No vault is selected either, so loading anything would throw or wait. The blank text, a
        // no-break space included, has to be answered before that, and the count of sleeps shows
        // that nothing waited.
        f.app.clearInitialScanComplete();
        QVERIFY(f.run([&] { return f.query.entitiesMatching(u" \t\u00a0"_s); }).isEmpty());
        QCOMPARE(f.sleeps, 0);
    }

    void searchAndSuggestionCaps()
    {
        Fixture f;
        QString text;
        // One task more than the search returns. The days repeat after 28 tasks, so 00 and 28 are
        // both due on 1 May and come first, ordered by title, while 27 is the only one due on 28
        // May.
        for (int i = 0; i < 51; ++i)
            text += u"- [ ] Task %1 📅 2024-05-%2\n"_s.arg(i, 2, 10, QChar(u'0'))
                        .arg(1 + i % 28, 2, 10, QChar(u'0'));
        f.publish(u"A.md"_s, text);
        const QList<TaskEntity> found = f.run([&] { return f.query.entitiesMatching(u"task"_s); });
        QCOMPARE(found.size(), TaskEntityQuery::searchLimit);
        // The one left out is the last in the default order: latest due date, last title.
        QVERIFY(!titlesOf(found).contains(u"Task 27"_s));
        QCOMPARE(found.first().title, u"Task 00"_s);
        QCOMPARE(found.at(1).title, u"Task 28"_s);
        f.clock.setNow(day(2024, 5, 20, 10)); // most tasks are due before the end of today
        // On 20 May the tasks 00 to 19 and 28 to 47 are due, 40 in all. The suggestions must be
        // the first of them in the same order as the search, cut at their own, separate limit.
        const QList<TaskEntity> suggested = f.run([&] { return f.query.suggestedEntities(); });
        QCOMPARE(titlesOf(suggested), titlesOf(found.mid(0, TaskEntityQuery::suggestionLimit)));
    }

    void tasksWithoutIdDoNotTakeSearchPlaces()
    {
        Fixture f;
        QString unknown;
        // These are more than the search limit and due earlier than the known tasks. If the limit
        // were applied before tasks without an id were dropped, they would fill every place and
        // the answer would be empty.
        for (int i = 0; i < 60; ++i)
            unknown += u"- [ ] Early task 📅 2024-04-01\n"_s;
        f.publishUntracked(u"Unknown.md"_s, unknown);
        f.publish(u"Known.md"_s, u"- [ ] Late task 📅 2024-06-01\n- [ ] Undated task\n"_s);
        QCOMPARE(f.titles([&] { return f.query.entitiesMatching(u"task"_s); }),
            (QStringList { u"Late task"_s, u"Undated task"_s }));
        // No suggestion is left: the late task is due after today, the undated one has no date,
        // and the early ones have no id.
        QCOMPARE(f.titles([&] { return f.query.suggestedEntities(); }), QStringList());
    }

    void suggestionsEndAtTheCutOff()
    {
        Fixture f; // now: 2024-05-03 10:00 UTC
        f.publish(u"A.md"_s,
            u"- [ ] Tomorrow 📅 2024-05-04\n"
            u"- [ ] Yesterday 📅 2024-05-02\n"
            u"- [ ] Today 📅 2024-05-03\n"
            u"- [x] Done today 📅 2024-05-03\n"
            u"- [ ] Undated\n"_s);
        // Overdue tasks count as well as those of today. Tomorrow lies past the cut-off, and the
        // done and undated tasks are not suggested. Yesterday comes first by date although the
        // note lists Tomorrow before it.
        QCOMPARE(f.titles([&] { return f.query.suggestedEntities(); }),
            (QStringList { u"Yesterday"_s, u"Today"_s }));
    }

    void errors()
    {
        Fixture f;
        // Even a lookup of no ids needs a vault. It does not return early with an empty list the
        // way a search for blank text does.
        QCOMPARE(f.failure([&] { return f.query.entities(QStringList()); }).kind(),
            TaskIntentError::Kind::noVaultSelected);
        QCOMPARE(f.failure([&] { return f.query.suggestedEntities(); }).kind(),
            TaskIntentError::Kind::noVaultSelected);
        QCOMPARE(f.failure([&] { return f.query.entities(TaskEntityQuery::Request()); }).kind(),
            TaskIntentError::Kind::noVaultSelected);

        f.select();
        // The fixture marked the scan complete, so this has to be undone to get past the vault
        // check and reach the error about the index.
        f.app.clearInitialScanComplete();
        QCOMPARE(f.failure([&] { return f.query.entities(TaskEntityQuery::Request()); }).kind(),
            TaskIntentError::Kind::indexNotReady);
        // Tasks published before the scan finished (from the cache) are answered.
        f.publish(u"A.md"_s, u"- [ ] Cached\n"_s);
        QCOMPARE(f.titles([&] { return f.query.entities(TaskEntityQuery::Request()); }),
            QStringList { u"Cached"_s });
    }

    void requestFromJson()
    {
        // The text covers the less obvious forms: bounds with the later one first, null for "no
        // heading", a list given only by its path, a sort without an order, and a negative limit,
        // which is accepted and kept as it is.
        const QByteArray json = R"({"conditions": [
              {"property": "dueDate", "comparison": "isBetween",
               "value": ["2024-05-09T00:00:00Z", "2024-05-06T00:00:00Z"]},
              {"property": "heading", "comparison": "equalTo", "value": null},
              {"property": "priorityLevel", "comparison": "greaterThanOrEqualTo", "value": "medium"},
              {"property": "list", "comparison": "equalTo", "value": "Home/Chores.md"}],
            "mode": "or", "sort": [{"property": "title", "order": "descending"}, {"property": "dueDate"}],
            "limit": -1, "offset": 40})";
        QString problem;
        const std::optional<TaskEntityQuery::Request> request
            = TaskEntityQuery::Request::fromJson(QJsonDocument::fromJson(json).object(), &problem);
        QVERIFY2(request, qPrintable(problem));
        TaskEntityQuery::Request expected;
        expected.comparators = { Comparator::dueBetween(day(2024, 5, 9), day(2024, 5, 6)),
            Comparator::headingEquals(std::nullopt),
            Comparator::priorityAtLeast(TaskPriorityAppEnum::medium),
            Comparator::listEquals(
                ListEntity { u"Home/Chores.md"_s, u"Chores"_s, u"Home/Chores.md"_s }) };
        expected.mode = TaskEntityQuery::Mode::any;
        // A sort that names no order is ascending, as the second one shows.
        expected.sorts = { { u"title"_s, false }, { u"dueDate"_s, true } };
        expected.limit = -1;
        expected.offset = 40;
        QCOMPARE(*request, expected);
        // The JSON holds nothing but the path. The name comes from it: the folder and the ".md"
        // are cut off, leaving Chores.
        QCOMPARE(request->comparators.last().list->name, u"Chores"_s);
        // Every key may be missing. An empty object is a valid request without conditions, not an
        // error.
        QVERIFY(TaskEntityQuery::Request::fromJson({}).has_value());
    }

    // A time a script sends without an offset is one of the system's zone, held as that zone:
    // held as local time, every comparison would ask the C library for the zone again.
    void aTimeWithoutOffsetIsOneOfTheSystemZone_data()
    {
        QTest::addColumn<QByteArray>("zone");
        // One row for each zone, named after it, so a failure tells which zone it happened in.
        for (const QByteArray &zone : Test::zones())
            QTest::newRow(zone.constData()) << zone;
    }
    void aTimeWithoutOffsetIsOneOfTheSystemZone()
    {
        QFETCH(QByteArray, zone);
        const QByteArray saved = qgetenv("TZ");
        qputenv("TZ", zone);
        // The C library keeps the zone it has read, so a change of TZ takes effect for it only
        // after this call. The guard below needs it again for the same reason.
        tzset();
        // A failing QVERIFY or QCOMPARE returns from the function at once. The guard puts the
        // saved value back on that way out too, so the rows and tests that follow do not run in
        // this zone.
        const auto restore = qScopeGuard([&] {
            qputenv("TZ", saved);
            tzset();
        });
        const QTimeZone system(zone);
        const std::optional<Comparator> before
            = Comparator::fromJson(QJsonObject { { u"property"_s, u"dueDate"_s },
                { u"comparison"_s, u"lessThan"_s }, { u"value"_s, u"2024-05-06T09:00:00"_s } });
        QVERIFY(before);
        // Equality of QDateTime compares instants and would not tell local time from the same time
        // held with a zone. The kind of time is therefore checked by itself before the value.
        QCOMPARE(before->date->timeSpec(), Qt::TimeZone);
        QCOMPARE(*before->date, QDateTime(QDate(2024, 5, 6), QTime(9, 0), system));
        const TaskEntity bare = entity(u"Pay rent"_s);
        // One minute before nine matches and nine itself does not, in the same zone. A time read
        // as UTC would put the border elsewhere in any zone that is not on UTC that day.
        QVERIFY(before->matches(withDue(bare, QDateTime(QDate(2024, 5, 6), QTime(8, 59), system))));
        QVERIFY(!before->matches(withDue(bare, QDateTime(QDate(2024, 5, 6), QTime(9, 0), system))));
    }

    void requestFromJsonRefuses_data()
    {
        QTest::addColumn<QByteArray>("json");
        // Each row is valid JSON with a single thing wrong, so the refusal can only come from
        // that.
        QTest::newRow("unknown property") << QByteArray(
            R"({"conditions": [{"property": "urls", "comparison": "contains", "value": "x"}]})");
        // The property exists and so does the comparison, but tags can only be asked for what they
        // contain.
        QTest::newRow("comparison the property lacks") << QByteArray(
            R"({"conditions": [{"property": "tags", "comparison": "equalTo", "value": "x"}]})");
        QTest::newRow("value of the wrong type") << QByteArray(
            R"({"conditions": [{"property": "isFlagged", "comparison": "equalTo", "value": "yes"}]})");
        QTest::newRow("not a date") << QByteArray(
            R"({"conditions": [{"property": "dueDate", "comparison": "lessThan", "value": "soon"}]})");
        QTest::newRow("one bound") << QByteArray(
            R"({"conditions": [{"property": "dueDate", "comparison": "isBetween", "value": ["2024-05-09"]}]})");
        QTest::newRow("unknown priority") << QByteArray(
            R"({"conditions": [{"property": "priorityLevel", "comparison": "lessThanOrEqualTo", "value": "urgent"}]})");
        QTest::newRow("mode") << QByteArray(R"({"mode": "xor"})");
        QTest::newRow("order") << QByteArray(R"({"sort": [{"property": "title", "order": "up"}]})");
        QTest::newRow("fractional limit") << QByteArray(R"({"limit": 2.5})");
        // A negative limit has a meaning, no limit, but a negative offset has none and is refused.
        QTest::newRow("negative offset") << QByteArray(R"({"offset": -1})");
        QTest::newRow("fractional offset") << QByteArray(R"({"offset": 0.5})");
    }

    void requestFromJsonRefuses()
    {
        QFETCH(QByteArray, json);
        QString problem;
        // An unparsable row would give an empty object, which is an accepted request, so a slip in
        // the JSON of a row fails here rather than passing as a refusal.
        QVERIFY(
            !TaskEntityQuery::Request::fromJson(QJsonDocument::fromJson(json).object(), &problem));
        // A refusal must also say why. The wording is left open; only its presence is checked.
        QVERIFY(!problem.isEmpty());
    }

    void descriptions()
    {
        QStringList properties;
        int comparisons = 0;
        // Both the names with their order and the total of comparisons are pinned, so adding a
        // property or a comparison means updating this test.
        for (const Comparator::Property &property : Comparator::properties()) {
            properties.append(property.name);
            comparisons += int(property.comparisons.size());
        }
        QCOMPARE(properties,
            (QStringList { u"title"_s, u"isCompleted"_s, u"isFlagged"_s, u"dueDate"_s, u"tags"_s,
                u"heading"_s, u"list"_s, u"priorityLevel"_s, u"statusLabel"_s }));
        // By property: title 4, completed 1, flagged 1, due date 4, tags 1, heading 2, list 1,
        // priority 3 and status 1, which makes 18.
        QCOMPARE(comparisons, 18);
        // Sorting has its own list of names. It offers completionDate, which no condition can
        // test, and leaves out properties such as tags and heading, which cannot be sorted by.
        QCOMPARE(TaskEntityQuery::sortingOptions(),
            (QStringList { u"title"_s, u"dueDate"_s, u"priorityLevel"_s, u"completionDate"_s }));
        QCOMPARE(TaskEntityQuery::findIntentDescription().searchKeywords,
            (QStringList { u"obsidian"_s, u"task"_s, u"todo"_s, u"markdown"_s }));
    }
};

} // namespace Quorrel

// The class is declared with Q_OBJECT inside a source file, so the code moc generates for it has
// to be included at the end, where the class is complete.
QRL_TEST_MAIN(Quorrel::TaskEntityQueryTest)
#include "taskentityquerytest.moc"
