// The lists of a publication: a digest updated for a few changed notes holds exactly what one
// gathered from scratch holds, and so does one merged from parts gathered apart; ties between
// equal dates follow the notes' names, and a digest of another day is never updated.
#include <algorithm>
#include <iterator>
#include <vector>

#include <QThreadPool>

#include "app/listdigest.h"
#include "app/listqueries.h"
#include "app/scanlistparts.h"
#include "model/taskparser.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::contextIn;

namespace Quorrel {

namespace {

const QUrl dailyURL = QUrl::fromLocalFile(u"/v/Daily/2024-05-03.md"_s);

QList<TaskItem> parsed(const QString &path, const QString &text)
{
    return TaskParser::parse(
        text, QUrl::fromLocalFile(path), ParserSettings(), contextIn("Europe/Berlin"));
}

TasksByFile vault()
{
    TasksByFile tasks;
    const QList<std::pair<QString, QString>> notes = {
        { u"/v/a.md"_s,
            u"- [ ] open\n- [x] done a ✅ 2024-05-01\n- [ ] due today 📅 2024-05-03\n"_s },
        { u"/v/b.md"_s, u"- [x] done b ✅ 2024-05-01\n- [ ] late ⏳ 2024-05-01\n"_s },
        { u"/v/Daily/2024-05-03.md"_s, u"- [ ] daily\n"_s },
        { u"/v/sub/c.md"_s, u"- [ ] c open\n  - [ ] c sub\n- [x] c done\n"_s },
    };
    for (const auto &[path, text] : notes)
        tasks.insert(QUrl::fromLocalFile(path), parsed(path, text));
    return tasks;
}

ListDigest::Inputs inputsOn(QDate day)
{
    return { contextIn("Europe/Berlin", day), dailyURL, QUrl::fromLocalFile(u"/v"_s) };
}

// Each task with its note and line, so that the same title in two notes tells them apart.
QStringList described(const QList<SharedTask> &tasks)
{
    QStringList result;
    for (const SharedTask &task : tasks)
        result.append(task->sourceFile.fileName() + u':' + QString::number(task->lineIndex) + u' '
            + task->text);
    return result;
}

void compareDigests(const ListDigest &actual, const ListDigest &expected)
{
    QCOMPARE(described(actual.today()), described(expected.today()));
    QCOMPARE(described(actual.inbox()), described(expected.inbox()));
    QCOMPARE(described(actual.completed()), described(expected.completed()));
    QCOMPARE(actual.lists(), expected.lists());
    QCOMPARE(actual.todayBadgeCount(), expected.todayBadgeCount());
    QCOMPARE(described(actual.overdue()), described(expected.overdue()));
    QCOMPARE(described(actual.dueToday()), described(expected.dueToday()));
    QCOMPARE(actual.folderTree(), expected.folderTree());
    for (const TaskList::Kind kind : { TaskList::today, TaskList::inbox, TaskList::completed })
        QVERIFY(actual.tally(kind) == expected.tally(kind));
}

const QString taggedPath = u"/v/t.md"_s;

// The tasks a change leads to from the tasks before it: the ones that went left out, the ones
// that came put in their places. As pointers, so that a task kept is the very same one.
QList<const TaskItem *> replayed(const ListChange &run)
{
    QList<const TaskItem *> tasks;
    qsizetype gone = 0;
    qsizetype came = 0;
    qsizetype before = 0;
    for (;;) {
        if (came < run.inserted.size() && run.inserted.at(came) == tasks.size()) {
            tasks.append(&*run.after.at(run.inserted.at(came++)));
        } else if (gone < run.removed.size() && run.removed.at(gone) == before) {
            ++gone;
            ++before;
        } else if (before < run.before.size()) {
            tasks.append(&*run.before.at(before++));
        } else {
            return tasks;
        }
    }
}

QList<const TaskItem *> identities(const QList<SharedTask> &tasks)
{
    QList<const TaskItem *> result;
    for (const SharedTask &task : tasks)
        result.append(&*task);
    return result;
}

// How the notes of manyNotes() are named: the lists tie equal dates by name, then by path.
enum class Naming {
    // Each note its own short name.
    short_,
    // Names alike for far longer than the head of their sort keys.
    longAlike,
    // Fifty names, each in several folders.
    recurring,
};

// A vault large enough to be gathered in parts: dates recur, so most entries tie on their date.
TasksByFile manyNotes(Naming naming = Naming::short_)
{
    TasksByFile tasks;
    for (int i = 0; i < 3000; ++i) {
        const QString path = u"/v/f%1/n%2.md"_s.arg(i % 7).arg(i % 50);
        const QString day = u"2024-05-0%1"_s.arg(1 + i % 5);
        QString text = u"- [ ] due #t%1 📅 %2\n  - [ ] sub #s\n"_s.arg(i % 3).arg(day);
        text += u"- [x] done ✅ %1\n- [ ] undated\n- [ ] starts 🛫 %1\n"_s.arg(day);
        QString name = QString::number(i);
        if (naming == Naming::longAlike)
            name
                = u"Meeting notes of the steering committee %1"_s.arg(2999 - i, 4, 10, QChar(u'0'));
        else if (naming == Naming::recurring)
            name = u"%1/n%2"_s.arg(i / 50).arg((i * 7) % 50);
        tasks.insert(QUrl::fromLocalFile(path + u"/"_s + name + u".md"_s), parsed(path, text));
    }
    tasks.insert(dailyURL, parsed(dailyURL.toLocalFile(), u"- [ ] daily\n"_s));
    return tasks;
}

} // namespace

class ListDigestTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updatedMatchesGatheredFromScratch_data()
    {
        QTest::addColumn<QString>("path");
        // Empty: the note has no tasks any more; "-": the note is gone from the map.
        QTest::addColumn<QString>("text");

        QTest::newRow("task finished") << u"/v/a.md"_s
                                       << u"- [x] open ✅ 2024-05-02\n- [x] done a ✅ "
                                          u"2024-05-01\n- [ ] due today 📅 2024-05-03\n"_s;
        QTest::newRow("task reopened")
            << u"/v/b.md"_s << u"- [ ] done b\n- [ ] late ⏳ 2024-05-01\n"_s;
        QTest::newRow("lines moved")
            << u"/v/b.md"_s << u"- [ ] late ⏳ 2024-05-01\n- [x] done b ✅ 2024-05-01\n"_s;
        QTest::newRow("daily note")
            << u"/v/Daily/2024-05-03.md"_s << u"- [ ] daily\n- [ ] more\n"_s;
        QTest::newRow("note added")
            << u"/v/sub/deeper/d.md"_s << u"- [x] d done ✅ 2024-05-01\n- [ ] d 📅 2024-05-03\n"_s;
        QTest::newRow("note emptied") << u"/v/sub/c.md"_s << QString();
        QTest::newRow("note removed") << u"/v/a.md"_s << u"-"_s;
        QTest::newRow("tags added") << u"/v/b.md"_s
                                    << u"- [x] done b #home ✅ 2024-05-01\n- [ ] late #home #x ⏳ "
                                       u"2024-05-01\n  - [x] sub #x\n"_s;
        QTest::newRow("tags dropped, task finished")
            << taggedPath << u"- [x] work ✅ 2024-05-02\n  - [ ] sub\n- [ ] home\n"_s;
        QTest::newRow("tagged note removed") << taggedPath << u"-"_s;
    }

    void updatedMatchesGatheredFromScratch()
    {
        QFETCH(QString, path);
        QFETCH(QString, text);
        const ListDigest::Inputs inputs = inputsOn(QDate(2024, 5, 3));
        TasksByFile before = vault();
        before.insert(QUrl::fromLocalFile(taggedPath),
            parsed(taggedPath,
                u"- [ ] work #work 📅 2024-05-02\n  - [ ] sub #work #home\n- [ ] home #home\n"_s));
        const ListDigest digest = ListDigest::build(before, inputs);

        TasksByFile after = before;
        const QUrl url = QUrl::fromLocalFile(path);
        QList<QUrl> changed;
        QList<QUrl> removed;
        if (text == u"-"_s) {
            after.remove(url);
            removed.append(url);
        } else {
            after.insert(url, parsed(path, text));
            changed.append(url);
        }
        const std::optional<ListDigest> next = digest.updated(after, changed, removed, inputs);
        QVERIFY(next);
        compareDigests(*next, ListDigest::build(after, inputs));
        // The digest it came from still shows the tasks it was built from.
        compareDigests(digest, ListDigest::build(before, inputs));

        // With the shown list's tasks shared where it was gathered, before and after the update:
        // the update shows none of the tasks shared before it.
        for (const TaskList::Kind kind :
            { TaskList::today, TaskList::inbox, TaskList::completed }) {
            ListDigest shared = digest;
            shared.share(kind);
            compareDigests(shared, ListDigest::build(before, inputs));
            std::optional<ListDigest> sharedNext = shared.updated(after, changed, removed, inputs);
            QVERIFY(sharedNext);
            compareDigests(*sharedNext, ListDigest::build(after, inputs));
            sharedNext->share(kind);
            compareDigests(*sharedNext, ListDigest::build(after, inputs));
            // What a view of the shown list is told: which tasks of each run it shows (Today's
            // two sections, or the whole list) went and came; the others are the very same.
            const std::optional<QList<ListChange>> change = sharedNext->changesSince(shared, kind);
            QVERIFY(change);
            const QList<std::pair<QList<SharedTask>, QList<SharedTask>>> runs
                = kind == TaskList::today
                ? QList { std::pair(shared.overdue(), sharedNext->overdue()),
                      std::pair(shared.dueToday(), sharedNext->dueToday()) }
                : QList { std::pair(kind == TaskList::inbox ? shared.inbox() : shared.completed(),
                    kind == TaskList::inbox ? sharedNext->inbox() : sharedNext->completed()) };
            QCOMPARE(change->size(), runs.size());
            for (qsizetype i = 0; i < runs.size(); ++i) {
                const ListChange &run = change->at(i);
                QVERIFY(run.before.isSharedWith(runs.at(i).first));
                QVERIFY(run.after.isSharedWith(runs.at(i).second));
                QCOMPARE(replayed(run), identities(run.after));
            }
            // Only from the digest it was updated from.
            QVERIFY(!sharedNext->changesSince(*sharedNext, kind));
        }
    }

    // What a one-note publication costs the main thread: the shown list and Today's sections
    // come shared from where the digest was gathered, not built again for each question; and a
    // task of a note the update left alone is the very same task, so a view keeps its row.
    void sharedListsCostNothingToAskFor()
    {
        const ListDigest::Inputs inputs = inputsOn(QDate(2024, 5, 3));
        const TasksByFile before = vault();
        ListDigest digest = ListDigest::build(before, inputs);
        digest.share(TaskList::today);
        QVERIFY(digest.today().isSharedWith(digest.today()));
        QVERIFY(digest.overdue().isSharedWith(digest.overdue()));
        QVERIFY(digest.dueToday().isSharedWith(digest.dueToday()));
        // The other lists are built when asked for, unless shared too.
        QVERIFY(!digest.inbox().isSharedWith(digest.inbox()));
        digest.share(TaskList::inbox);
        QVERIFY(digest.inbox().isSharedWith(digest.inbox()));
        QVERIFY(digest.today().isSharedWith(digest.today()));
        QVERIFY(!digest.completed().isSharedWith(digest.completed()));

        TasksByFile after = before;
        const QUrl daily = QUrl::fromLocalFile(u"/v/Daily/2024-05-03.md"_s);
        after.insert(daily, parsed(daily.path(), u"- [ ] daily again\n"_s));
        std::optional<ListDigest> next = digest.updated(after, { daily }, {}, inputs);
        QVERIFY(next);
        next->share(TaskList::today);
        const QList<SharedTask> was = digest.today();
        const QList<SharedTask> is = next->today();
        QCOMPARE(described(is),
            QStringList(
                { u"b.md:1 late"_s, u"a.md:2 due today"_s, u"2024-05-03.md:0 daily again"_s }));
        QVERIFY(is.at(0).isSameAs(was.at(0)));
        QVERIFY(is.at(1).isSameAs(was.at(1)));
        QVERIFY(!is.at(2).isSameAs(was.at(2)));
    }

    // A task shared from a digest keeps its note's tasks alive, and only those: the digest,
    // the publication and the other notes may all go.
    void aSharedTaskOutlivesItsDigest()
    {
        std::optional<SharedTask> late;
        {
            TasksByFile tasks = vault();
            ListDigest digest = ListDigest::build(tasks, inputsOn(QDate(2024, 5, 3)));
            digest.share(TaskList::today);
            late = digest.today().first();
            tasks.clear();
        }
        QCOMPARE((*late)->text, u"late"_s);
        QCOMPARE((*late)->sourceFile.fileName(), u"b.md"_s);
    }

    // A vault large enough to be gathered in parts, by several threads or one: the lists come
    // out as one sort of every note's tasks orders them, ties included.
    void gatheredInPartsMatchesOneSort_data()
    {
        QTest::addColumn<bool>("threads");
        QTest::addColumn<Naming>("naming");
        QTest::newRow("on helper threads") << true << Naming::short_;
        QTest::newRow("on the calling thread") << false << Naming::short_;
        QTest::newRow("names alike far into their keys") << true << Naming::longAlike;
        QTest::newRow("names in several folders") << true << Naming::recurring;
    }

    void gatheredInPartsMatchesOneSort()
    {
        QFETCH(bool, threads);
        QFETCH(Naming, naming);
        const ListDigest::Inputs inputs = inputsOn(QDate(2024, 5, 3));
        const TasksByFile tasks = manyNotes(naming);
        // One sort of every task: all notes added at once to a digest of none.
        const std::optional<ListDigest> sortedOnce
            = ListDigest::build({}, inputs).updated(tasks, tasks.keys(), {}, inputs);
        QVERIFY(sortedOnce);
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        const ListDigest inParts = ListDigest::build(tasks, inputs, threads ? &pool : nullptr);
        QCOMPARE(inParts.todayCount(), 3000 * 3 / 5 + 1);
        compareDigests(inParts, *sortedOnce);
    }

    // A long list's tasks are shared in chunks on several threads: each of the list's tasks
    // once, in its order, and each of Today's sections in its order too.
    void aLongListsTasksAreSharedInChunksInTheirOrder()
    {
        TasksByFile tasks;
        for (int i = 0; i < 9000; ++i) {
            const QString path = u"/v/n%1.md"_s.arg(i);
            tasks.insert(QUrl::fromLocalFile(path),
                parsed(path,
                    u"- [ ] undated %1\n- [ ] late %1 📅 2024-05-0%2\n"_s.arg(i).arg(1 + i % 3)));
        }
        const ListDigest::Inputs inputs = inputsOn(QDate(2024, 5, 3));
        const ListDigest digest = ListDigest::build(tasks, inputs);
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        // Each task once, whichever chunk and thread shared it.
        const auto sorted = [](QStringList lines) {
            lines.sort();
            return lines;
        };
        const QStringList inbox = described(digest.inbox(&pool));
        QCOMPARE(sorted(inbox),
            sorted(described(sharedTasks(ListQueries::inboxTasks(tasks, dailyURL)))));
        const QStringList today = described(digest.today(&pool));
        QCOMPARE(sorted(today),
            sorted(described(sharedTasks(ListQueries::todayTasks(tasks, dailyURL, inputs.date)))));
        // In the list's order, whichever thread shared which chunk: the sections too.
        QCOMPARE(described(digest.inbox()), inbox);
        QCOMPARE(described(digest.today()), today);
        QCOMPARE(described(digest.overdue(&pool)), described(digest.overdue()));
        QCOMPARE(described(digest.dueToday(&pool)), described(digest.dueToday()));
        QCOMPARE(digest.overdue(&pool).size() + digest.dueToday(&pool).size(), today.size());
        // Shared ahead in chunks, the list and its sections keep their order as well.
        for (const TaskList::Kind kind : { TaskList::today, TaskList::inbox }) {
            ListDigest shared = digest;
            shared.share(kind, &pool);
            QCOMPARE(described(shared.today()), today);
            QCOMPARE(described(shared.inbox()), inbox);
            QCOMPARE(described(shared.overdue()), described(digest.overdue()));
            QCOMPARE(described(shared.dueToday()), described(digest.dueToday()));
        }
    }

    // Runs of notes gathered apart and handed over in any order, as a scan's threads gather
    // what they read, merge into what gathering them whole gives.
    void gatheredFromRunsMatchesGatheredWhole_data()
    {
        QTest::addColumn<int>("notesPerRun");
        QTest::addColumn<bool>("threads");
        QTest::newRow("one note per run") << 1 << false;
        QTest::newRow("uneven runs on helper threads") << 700 << true;
        QTest::newRow("one run") << 5000 << false;
    }

    void gatheredFromRunsMatchesGatheredWhole()
    {
        QFETCH(int, notesPerRun);
        QFETCH(bool, threads);
        const ListDigest::Inputs inputs = inputsOn(QDate(2024, 5, 3));
        const TasksByFile tasks = manyNotes();
        std::vector<ListDigest::Part> parts;
        ListDigest::Notes run;
        for (auto it = tasks.cbegin(); it != tasks.cend(); ++it) {
            run.append({ it.key(), it.value() });
            if (run.size() == notesPerRun || std::next(it) == tasks.cend())
                parts.push_back(ListDigest::gatherPart(std::exchange(run, {}), inputs));
        }
        std::reverse(parts.begin(), parts.end());
        QThreadPool pool;
        pool.setMaxThreadCount(4);
        const std::optional<ListDigest> merged
            = ListDigest::fromParts(std::move(parts), tasks, inputs, threads ? &pool : nullptr);
        QVERIFY(merged);
        compareDigests(*merged, ListDigest::build(tasks, inputs));
    }

    // Parts are merged only when they hold exactly the publication's notes, each with the list
    // published (whose tasks the lists point into), gathered for the same day and place.
    void scanPartsAreMergedOnlyForTheirPublication_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<bool>("merged");
        QTest::newRow("none") << QString() << true;
        QTest::newRow("a note left out") << u"left out"_s << false;
        QTest::newRow("a note twice, another left out") << u"twice"_s << false;
        QTest::newRow("an equal list, not the published one") << u"copied"_s << false;
        QTest::newRow("a note not published") << u"unpublished"_s << false;
        QTest::newRow("gathered for another day") << u"other day"_s << false;
    }

    void scanPartsAreMergedOnlyForTheirPublication()
    {
        QFETCH(QString, fault);
        QFETCH(bool, merged);
        const ListDigest::Inputs inputs = inputsOn(QDate(2024, 5, 3));
        const TasksByFile published = vault();
        ListDigest::Notes notes;
        for (auto it = published.cbegin(); it != published.cend(); ++it)
            notes.append({ it.key(), it.value() });
        if (fault == u"left out"_s)
            notes.removeLast();
        else if (fault == u"twice"_s)
            notes.last() = notes.first();
        else if (fault == u"copied"_s)
            notes.first().second = { notes.first().second.cbegin(), notes.first().second.cend() };
        else if (fault == u"unpublished"_s)
            notes.append(
                { QUrl::fromLocalFile(u"/v/new.md"_s), parsed(u"/v/new.md"_s, u"- [ ] new\n"_s) });
        ScanListParts parts(fault == u"other day"_s ? inputsOn(QDate(2024, 5, 2)) : inputs);
        parts.gather(notes.mid(0, 2));
        parts.gather(notes.mid(2));
        const std::optional<ListDigest> digest = parts.digestOf(published, inputs);
        QCOMPARE(digest.has_value(), merged);
        if (digest)
            compareDigests(*digest, ListDigest::build(published, inputs));
        // The parts are taken either way.
        QVERIFY(!parts.digestOf(published, inputs));
    }

    void orderAndCounts()
    {
        const ListDigest digest = ListDigest::build(vault(), inputsOn(QDate(2024, 5, 3)));
        // Overdue before due today; equal done dates by note name; undated finished last.
        QCOMPARE(described(digest.today()),
            QStringList({ u"b.md:1 late"_s, u"a.md:2 due today"_s, u"2024-05-03.md:0 daily"_s }));
        QCOMPARE(described(digest.inbox()), QStringList({ u"a.md:0 open"_s, u"c.md:0 c open"_s }));
        QCOMPARE(described(digest.completed()),
            QStringList({ u"a.md:1 done a"_s, u"b.md:0 done b"_s, u"c.md:2 c done"_s }));
        QCOMPARE(digest.completed().first()->subtasks.size(), 0);
        QCOMPARE(digest.inbox().last()->subtasks.size(), 1);
        QCOMPARE(digest.todayCount(), 3);
        QCOMPARE(digest.inboxCount(), 2);
        // Late: overdue; due today and the daily note's undated task: due today.
        QCOMPARE(digest.todayBadgeCount(), 3);
        QCOMPARE(described(digest.overdue()), QStringList({ u"b.md:1 late"_s }));
        QCOMPARE(described(digest.dueToday()),
            QStringList({ u"a.md:2 due today"_s, u"2024-05-03.md:0 daily"_s }));
        // Subtasks counted too.
        QCOMPARE(digest.tally(TaskList::inbox).open, 3);
        QCOMPARE(digest.tally(TaskList::completed).done, 3);
        QCOMPARE(digest.tally(TaskList::completed).open, 0);
        QCOMPARE(digest.lists().size(), 3 + 4);
        QCOMPARE(digest.lists().at(3).displayName(), u"2024-05-03"_s);
        QCOMPARE(digest.lists().at(4).displayName(), u"a"_s);
        QCOMPARE(digest.folderTree().children.size(), 2);
    }

    // Notes of one name in several folders: their tasks, and their lists, follow the folders'
    // paths, whether gathered at once or note by note.
    void equalNamesFollowTheirPaths()
    {
        const QStringList folders
            = { u"m"_s, u"b"_s, u"ä"_s, u"y"_s, u"a b"_s, u"c"_s, u"a%b"_s, u"x"_s };
        TasksByFile tasks;
        const ListDigest::Inputs inputs = inputsOn(QDate(2024, 5, 3));
        std::optional<ListDigest> digest = ListDigest::build(tasks, inputs);
        for (const QString &folder : folders) {
            const QString path = u"/v/"_s + folder + u"/Tasks.md"_s;
            const QUrl url = QUrl::fromLocalFile(path);
            tasks.insert(url, parsed(path, u"- [ ] in "_s + folder + u" 📅 2024-05-03\n"_s));
            digest = digest->updated(tasks, { url }, {}, inputs);
            QVERIFY(digest);
        }
        QStringList sorted = folders;
        std::sort(sorted.begin(), sorted.end());
        QStringList expected;
        for (const QString &folder : std::as_const(sorted))
            expected.append(u"Tasks.md:0 in "_s + folder);
        QCOMPARE(described(digest->today()), expected);
        compareDigests(*digest, ListDigest::build(tasks, inputs));
        QStringList listed;
        for (const TaskList &list : digest->lists().mid(3))
            listed.append(list.fileURL().adjusted(QUrl::RemoveFilename).path());
        QStringList expectedLists;
        for (const QString &folder : std::as_const(sorted))
            expectedLists.append(u"/v/"_s + folder + u'/');
        QCOMPARE(listed, expectedLists);
    }

    void anotherDayIsGatheredAgain()
    {
        const TasksByFile tasks = vault();
        const ListDigest digest = ListDigest::build(tasks, inputsOn(QDate(2024, 5, 3)));
        QVERIFY(digest.updated(tasks, {}, {}, inputsOn(QDate(2024, 5, 3))));
        QVERIFY(!digest.updated(tasks, {}, {}, inputsOn(QDate(2024, 5, 4))));
        ListDigest::Inputs otherDaily = inputsOn(QDate(2024, 5, 3));
        otherDaily.dailyNote.reset();
        QVERIFY(!digest.updated(tasks, {}, {}, otherDaily));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ListDigestTest)
#include "listdigesttest.moc"
