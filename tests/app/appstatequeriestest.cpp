// The read side of the application state: the smart lists around midnight and on a day the
// clocks change, the search and tag filter through subtasks, tag chips, the selected task,
// the list set with its history, and the badge count.
#include <QSignalSpy>

#include "app/appstate.h"
#include "app/listdigest.h"
#include "app/listnavigation.h"
#include "app/listqueries.h"
#include "app/searchtexts.h"
#include "app/vaultsession.h"
#include "model/taskparser.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::contextIn;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// Only a URL: no file is read at this path. The queries take today's daily note as an argument, so
// parsing a note under this path and passing the URL is enough to make it the daily note of 3 May
// 2024, the day that `friday` names below.
const QUrl dailyURL = QUrl::fromLocalFile(u"/v/Daily/2024-05-03.md"_s);

// Notes by path, parsed in the context's zone.
TasksByFile parseNotes(const QList<std::pair<QString, QString>> &notes, const DateContext &date)
{
    TasksByFile tasksByFile;
    for (const auto &[path, text] : notes) {
        const QUrl url = QUrl::fromLocalFile(path);
        const QList<TaskItem> tasks = TaskParser::parse(text, url, ParserSettings(), date);
        // A note without tasks gets no entry, so the size of the result counts notes that hold at
        // least one task. Tests that go straight to cbegin() need their text to hold a task for
        // this reason.
        if (!tasks.isEmpty())
            tasksByFile.insert(url, tasks);
    }
    return tasksByFile;
}

// Spells a task tree as flat strings, so one comparison checks which tasks are there, their order
// and which subtasks a filter left. Subtasks follow their parent in brackets, at any depth: a
// "Plan" with the subtask "Draft #shop" becomes "Plan [Draft #shop]", and a task without subtasks
// is its bare text.
QStringList titles(const QList<TaskItem> &tasks)
{
    QStringList result;
    for (const TaskItem &task : tasks) {
        QString title = task.text;
        if (!task.subtasks.isEmpty())
            title += u" ["_s + titles(task.subtasks).join(u", "_s) + u']';
        result.append(title);
    }
    return result;
}

// Each name once, sorted: the order of tasks from different notes is not fixed.
QStringList sorted(QStringList names)
{
    names.sort();
    return names;
}

// Each search and tag filter in turn on the shown list finds what the plain filter finds
// over `unfiltered`, the list's tasks before any filter.
void filterAsPlainly(ListNavigation &navigation, const QList<TaskItem> &unfiltered,
    const QList<std::pair<QString, std::optional<QString>>> &filters)
{
    // The filters are set one after the other and the last pair stays set on return, which a
    // caller can use to look at its result more closely.
    for (const auto &[query, tag] : filters) {
        navigation.setSearchQuery(query);
        navigation.setTagFilter(tag);
        // On a mismatch QCOMPARE returns from this helper only, not from the test that called it,
        // so callers ask QTest::currentTestFailed() before they go on.
        QCOMPARE(titles(navigation.tasksForActiveList()),
            titles(ListQueries::filterTasks(unfiltered, query, tag)));
    }
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data fills the rows for the slot
// it is named after. The first tests call ListQueries directly on notes parsed from strings; the
// later ones drive a whole AppState in an AppHarness, with notes in a temporary folder or
// publications handed to applyIndexerUpdate.
class AppStateQueriesTest : public QObject {
    Q_OBJECT

private:
    // A member rather than a local, so it lasts as long as the test object and covers all the
    // tests, not one of them.
    Log::Capture m_quiet;

private Q_SLOTS:
    // One task at a time against "now": whether it is in Today, overdue, due today, in Inbox.
    void smartListMembership_data()
    {
        // The four flags at the end of each row are streamed in the order of these columns: today,
        // overdue, dueToday, inbox. All four are bool, so swapping two in a row still compiles and
        // runs. The types must also match those named in QFETCH.
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("today");
        QTest::addColumn<bool>("overdue");
        QTest::addColumn<bool>("dueToday");
        QTest::addColumn<bool>("inbox");

        // Builds the moment from the wall clock of the named zone, so the rows about midnight and
        // clock changes mean the same on a machine in another zone.
        const auto at = [](const char *zone, QDate day, QTime time) {
            return QDateTime(day, time, QTimeZone(zone));
        };
        const QDate friday(2024, 5, 3);
        const QString note = u"/v/Tasks.md"_s;
        const QString daily = dailyURL.toLocalFile();
        const QDateTime noon = at("UTC", friday, QTime(12, 0));

        // Today takes in what is overdue as well as what falls on the day, hence true for both of
        // the first two flags. The due-today flag stays false because the date lies before the
        // day's start.
        QTest::newRow("due yesterday")
            << QByteArray("UTC") << noon << note << u"- [ ] a 📅 2024-05-02"_s << true << true
            << false << false;
        QTest::newRow("due today") << QByteArray("UTC") << noon << note << u"- [ ] a 📅 2024-05-03"_s
                                   << true << false << true << false;
        // Being done takes the task out of Today, but the due-today filter looks at the date and
        // not at the status, so that flag stays true.
        QTest::newRow("done, due today")
            << QByteArray("UTC") << noon << note << u"- [x] a 📅 2024-05-03"_s << false << false
            << true << false;
        QTest::newRow("custom status counts as open")
            << QByteArray("UTC") << noon << note << u"- [~] a 📅 2024-05-03"_s << true << false
            << true << false;
        QTest::newRow("due tomorrow")
            << QByteArray("UTC") << noon << note << u"- [ ] a 📅 2024-05-04"_s << false << false
            << false << false;
        // The passed scheduled date brings the task into Today, while the later due date keeps it
        // from being overdue. It is then in Today without belonging to the overdue or the
        // due-today part.
        QTest::newRow("due tomorrow, scheduled yesterday")
            << QByteArray("UTC") << noon << note << u"- [ ] a 📅 2024-05-04 ⏳ 2024-05-02"_s << true
            << false << false << false;
        // Overdue by its due date and due today by its scheduled date: the two flags do not
        // exclude each other. The badge test relies on the same case when it counts such a task
        // twice.
        QTest::newRow("due yesterday, scheduled today")
            << QByteArray("UTC") << noon << note << u"- [ ] a 📅 2024-05-02 ⏳ 2024-05-03"_s << true
            << true << true << false;
        // The note stands in for the missing date: the task counts as due today and is kept out of
        // the Inbox. The next row has the same line in another note and gets the opposite flags.
        QTest::newRow("undated in today's daily note")
            << QByteArray("UTC") << noon << daily << u"- [ ] a"_s << true << false << true << false;
        QTest::newRow("undated elsewhere")
            << QByteArray("UTC") << noon << note << u"- [ ] a"_s << false << false << false << true;
        // A start date alone puts the task in none of the lists: it does not bring it into Today,
        // yet the task no longer counts as undated for the Inbox.
        QTest::newRow("start date only")
            << QByteArray("UTC") << noon << note << u"- [ ] a 🛫 2024-05-01"_s << false << false
            << false << false;
        QTest::newRow("a second before midnight: tomorrow is not today")
            << QByteArray("Europe/Berlin") << at("Europe/Berlin", friday, QTime(23, 59, 59)) << note
            << u"- [ ] a 📅 2024-05-04"_s << false << false << false << false;
        // This is 4 May at 00:00, one second after the moment in the row before. The first instant
        // of a day belongs to the new day, so a task due on 3 May turns from due today to overdue
        // exactly here.
        QTest::newRow("at midnight: yesterday is overdue")
            << QByteArray("Europe/Berlin") << at("Europe/Berlin", friday.addDays(1), QTime(0, 0))
            << note << u"- [ ] a 📅 2024-05-03"_s << true << true << false << false;
        // On 31 March 2024 Berlin's day has 23 hours: its end is the start of 1 April, not
        // 24 hours after its start.
        QTest::newRow("clocks go forward: tomorrow is not today")
            << QByteArray("Europe/Berlin") << at("Europe/Berlin", QDate(2024, 3, 31), QTime(12, 0))
            << note << u"- [ ] a 📅 2024-04-01"_s << false << false << false << false;
        // Half an hour before the end of the short day, 22.5 hours after it began.
        QTest::newRow("clocks go forward: today")
            << QByteArray("Europe/Berlin") << at("Europe/Berlin", QDate(2024, 3, 31), QTime(23, 30))
            << note << u"- [ ] a 📅 2024-03-31"_s << true << false << true << false;
        // 23:30 is 24.5 hours after this day began, so a day taken as 24 hours long would have
        // ended half an hour earlier.
        QTest::newRow("clocks go back: the 25th hour is still today")
            << QByteArray("Europe/Berlin")
            << at("Europe/Berlin", QDate(2024, 10, 27), QTime(23, 30)) << note
            << u"- [ ] a 📅 2024-10-27"_s << true << false << true << false;
    }

    void smartListMembership()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QDateTime, now);
        QFETCH(QString, path);
        QFETCH(QString, line);
        QFETCH(bool, today);
        QFETCH(bool, overdue);
        QFETCH(bool, dueToday);
        QFETCH(bool, inbox);
        // The context carries both the moment and the zone; the parser and the queries get the
        // same one, so a date in the note and "now" are measured against the same midnight.
        const DateContext date = DateContext::at(now, QTimeZone(zone));
        // Guards the cbegin() below: had the line not been parsed as a task, the map would be
        // empty and there would be no element to read.
        const TasksByFile tasksByFile = parseNotes({ { path, line } }, date);
        QCOMPARE(tasksByFile.size(), 1);
        const TaskItem task = tasksByFile.cbegin()->first();

        // The Today and Inbox queries go over whole notes, while the overdue and due-today ones
        // are asked about the task alone. The overdue query gets no daily note: only the task's
        // own dates can make it late.
        QCOMPARE(ListQueries::todayTasks(tasksByFile, dailyURL, date).size(), today ? 1 : 0);
        QCOMPARE(ListQueries::overdueTasks({ task }, date).size(), overdue ? 1 : 0);
        QCOMPARE(ListQueries::dueTodayFilter(task, dailyURL, date), dueToday);
        QCOMPARE(ListQueries::inboxTasks(tasksByFile, dailyURL).size(), inbox ? 1 : 0);
    }

    void todayOrderAndSubtasks()
    {
        // Today is ordered by date, the earliest first. "late" has only a scheduled date and "same
        // day as late" only a due date, but both are 3 May, so they tie; "early", from 1 April,
        // moves ahead of them although it comes later in the note.
        const DateContext date = contextIn("UTC");
        const TasksByFile tasksByFile
            = parseNotes({ { u"/v/a.md"_s,
                             u"- [ ] late ⏳ 2024-05-03\n"
                             "- [ ] parent\n"
                             "  - [ ] child due today 📅 2024-05-03\n"
                             "- [ ] early 📅 2024-04-01\n"
                             "- [ ] same day as late 📅 2024-05-03\n"_s } },
                date);

        // A subtask due today does not bring its undated parent; equal keys keep line order.
        QCOMPARE(titles(ListQueries::todayTasks(tasksByFile, std::nullopt, date)),
            QStringList({ u"early"_s, u"late"_s, u"same day as late"_s }));
    }

    // Of the four tasks, "finished" is left out for being done and "jotted today" for being in
    // today's daily note. Yesterday's daily note is a note like the others, so what was left open
    // there turns up in the Inbox.
    void inboxLeavesOutTodaysDailyNote()
    {
        const DateContext date = contextIn("UTC");
        const TasksByFile tasksByFile
            = parseNotes({ { u"/v/Inbox.md"_s, u"- [ ] filed\n- [x] finished\n"_s },
                             { dailyURL.toLocalFile(), u"- [ ] jotted today\n"_s },
                             { u"/v/Daily/2024-05-02.md"_s, u"- [ ] jotted yesterday\n"_s } },
                date);

        QCOMPARE(sorted(titles(ListQueries::inboxTasks(tasksByFile, dailyURL))),
            QStringList({ u"filed"_s, u"jotted yesterday"_s }));
        // Without a daily note, every note counts; a daily URL spelt with "./" is the same note.
        QCOMPARE(ListQueries::inboxTasks(tasksByFile, std::nullopt).size(), 3);
        // The result must be 2 again. If the URLs were compared as spelt, the "./" would make this
        // a different note, "jotted today" would stay and the result would be 3.
        QCOMPARE(
            ListQueries::inboxTasks(tasksByFile, QUrl::fromLocalFile(u"/v/./Daily/2024-05-03.md"_s))
                .size(),
            2);
    }

    // Completed tasks go by completion date, the newest first. A cancelled task counts as
    // completed too; having no date, it goes last, although it is the first line of the note. The
    // open task is left out.
    void completedOrder()
    {
        const DateContext date = contextIn("UTC");
        const TasksByFile tasksByFile = parseNotes({ { u"/v/a.md"_s,
                                                       u"- [-] cancelled undated\n"
                                                       "- [x] older ✅ 2024-04-01\n"
                                                       "- [ ] open\n"
                                                       "- [x] newest ✅ 2024-05-02\n"
                                                       "- [x] middle ✅ 2024-04-20\n"_s } },
            date);

        QCOMPARE(titles(ListQueries::completedTasks(tasksByFile)),
            QStringList({ u"newest"_s, u"middle"_s, u"older"_s, u"cancelled undated"_s }));
    }

    void filter_data()
    {
        // The expected strings are in the form that titles() gives, with the subtasks in brackets,
        // so a row checks the subtasks that remain as well as the tasks.
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<QString>>("tag");
        QTest::addColumn<QStringList>("expected");

        const std::optional<QString> none;
        QTest::newRow("no filter keeps everything")
            << QString() << none
            << QStringList({ u"Buy milk #shop [Whole #shop, Skim]"_s, u"Call #Work"_s,
                   u"Plan [Draft #shop]"_s });
        // Spaces and tabs are trimmed before the search is applied; looked for as they are, they
        // would match none of these tasks and empty the list.
        QTest::newRow("blank search is no search")
            << u" \t "_s << none
            << QStringList({ u"Buy milk #shop [Whole #shop, Skim]"_s, u"Call #Work"_s,
                   u"Plan [Draft #shop]"_s });
        // "Buy milk #shop" matches by its own text, but that does not carry its subtasks along:
        // neither "Whole #shop" nor "Skim" contains "milk", so both go. The spaces around the
        // query are trimmed.
        QTest::newRow("search ignores case, parent loses other subtasks")
            << u" MILK "_s << none << QStringList({ u"Buy milk #shop"_s });
        QTest::newRow("search finds a tag") << u"wor"_s << none << QStringList({ u"Call #Work"_s });
        // The other way round: the parent does not contain "skim" and stays only to hold the
        // subtask that does, while its sibling "Whole #shop" is dropped.
        QTest::newRow("search in a subtask keeps its parent")
            << u"skim"_s << none << QStringList({ u"Buy milk #shop [Skim]"_s });
        // "Plan" has no tag itself and is kept for its subtask "Draft #shop", and "Skim" is
        // dropped from a parent that does have the tag. Tags are compared without regard to case.
        QTest::newRow("tag through subtasks")
            << QString() << std::optional(u"SHOP"_s)
            << QStringList({ u"Buy milk #shop [Whole #shop]"_s, u"Plan [Draft #shop]"_s });
        // A search for "sho" would find "#shop" in the text, but the tag filter compares whole
        // tags, so a prefix finds nothing.
        QTest::newRow("tag is exact") << QString() << std::optional(u"sho"_s) << QStringList();
        // Both conditions must hold on the same task. The parent has the tag but not the word, so
        // it is here for "Whole #shop", which has both.
        QTest::newRow("search and tag") << u"whole"_s << std::optional(u"shop"_s)
                                        << QStringList({ u"Buy milk #shop [Whole #shop]"_s });
    }

    void filter()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, tag);
        QFETCH(QStringList, expected);
        // A single note, so that cbegin() below is its whole task list, in line order; several
        // notes would come in an order that is not fixed.
        const TasksByFile tasksByFile = parseNotes({ { u"/v/a.md"_s,
                                                       u"- [ ] Buy milk #shop\n"
                                                       "  - [ ] Whole #shop\n"
                                                       "  - [ ] Skim\n"
                                                       "- [ ] Call #Work\n"
                                                       "- [ ] Plan\n"
                                                       "  - [ ] Draft #shop\n"_s } },
            contextIn("UTC"));

        QCOMPARE(
            titles(ListQueries::filterTasks(tasksByFile.cbegin().value(), query, tag)), expected);
    }

    void filterComparesCanonically_data()
    {
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<QString>>("tag");
        const std::optional<QString> none;
        // The same note in two spellings: here each accented letter is a plain letter followed by
        // a combining accent, below it is one character. They look alike but differ as character
        // sequences, so the filters find one with the other only if they normalize both sides.
        const QString decomposed = u"- [ ] Cafe\u0301 au lait #cre\u0300me\n"_s;
        const QString composed = u"- [ ] Caf\u00e9 au lait #cr\u00e8me\n"_s;
        // The search rows also change the case, because normalizing and ignoring case have to work
        // together: the composed capital É must match an "e" followed by its accent.
        QTest::newRow("decomposed note, composed search") << decomposed << u"CAF\u00c9"_s << none;
        QTest::newRow("composed note, decomposed search") << composed << u"cafe\u0301"_s << none;
        QTest::newRow("search in a decomposed tag") << decomposed << u"cr\u00e8m"_s << none;
        QTest::newRow("decomposed tag, composed filter")
            << decomposed << QString() << std::optional(u"Cr\u00e8me"_s);
        QTest::newRow("composed tag, decomposed filter")
            << composed << QString() << std::optional(u"cre\u0300me"_s);
    }

    void filterComparesCanonically()
    {
        QFETCH(QString, note);
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, tag);
        const TasksByFile tasksByFile = parseNotes({ { u"/v/a.md"_s, note } }, contextIn("UTC"));
        // The note has one task, so 1 means found. A comparison of raw characters would give 0 in
        // these rows.
        QCOMPARE(ListQueries::filterTasks(tasksByFile.cbegin().value(), query, tag).size(), 1);
    }

    void noteKeys()
    {
        // The path is tidied as text: "a/.." cancels out although no folder "a" exists. Notes are
        // looked up by this key, so two spellings of one path must not yield two keys.
        QCOMPARE(ListQueries::noteKey(QUrl::fromLocalFile(u"/v/./a/../b.md"_s)),
            QUrl::fromLocalFile(u"/v/b.md"_s));
        QCOMPARE(ListQueries::noteKey(QUrl::fromLocalFile(u"/v//b.md"_s)),
            QUrl::fromLocalFile(u"/v/b.md"_s));
        // A path that is already tidy, with a space in it, must come back equal; a changed
        // encoding would give it a key that differs from the URL it was stored under.
        const QUrl clean = QUrl::fromLocalFile(u"/v/My Note.md"_s);
        QCOMPARE(ListQueries::noteKey(clean), clean);
    }

    void listsAndActiveList()
    {
        // Six notes, one of them without tasks, and two of the same name in different folders.
        TempVault folder(
            { { u"b/Tasks.md"_s, u"- [ ] in b\n"_s }, { u"a/Tasks.md"_s, u"- [ ] in a\n"_s },
                { u"alpha.md"_s, u"- [ ] alpha\n"_s }, { u"Zeta.md"_s, u"- [ ] zeta\n"_s },
                { u"trip.notes.md"_s, u"- [ ] trip\n"_s }, { u"empty.md"_s, u"no tasks\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });

        QStringList names;
        for (const TaskList &list : state.navigation().lists())
            names.append(list.title());
        // The three smart lists come first, then the notes by title without regard to case;
        // comparing by character code would put "Tasks" and "Zeta" before "alpha". Both notes
        // called "Tasks" get a list of their own, "trip.notes" loses only its last suffix, and
        // "empty.md" has no list.
        QCOMPARE(names,
            QStringList({ u"Today"_s, u"Inbox"_s, u"Completed"_s, u"alpha"_s, u"Tasks"_s,
                u"Tasks"_s, u"trip.notes"_s, u"Zeta"_s }));
        QCOMPARE(state.navigation().activeListId(), u"smart.today"_s);
        QCOMPARE(state.navigation().smartLists().size(), 3);

        // The shown note loses its tasks: Today is shown at the next rebuild.
        const TaskList zeta = state.navigation().lists().last();
        // `zeta` is a copy taken from the last place in the order checked above, so it does not
        // depend on the lists that the next publication replaces.
        state.navigation().selectList(zeta.id());
        QCOMPARE(titles(state.navigation().tasksForActiveList()), QStringList({ u"zeta"_s }));
        folder.write(u"Zeta.md"_s, u"done with it\n"_s);
        state.session().indexer()->reparse({ QUrl::fromLocalFile(folder.path(u"Zeta.md"_s)) });
        // The note is read again and published in the background, so the lists can be checked only
        // after the state is idle.
        QVERIFY(state.waitUntilIdleForTesting());
        // The eight lists from before without Zeta's.
        QCOMPARE(state.navigation().lists().size(), 7);
        QCOMPARE(state.navigation().activeListId(), u"smart.today"_s);
        QCOMPARE(state.navigation().activeList(), TaskList(TaskList::today));
    }

    // Many notes at once, as a first scan publishes them, then publications that keep, add
    // and drop notes.
    void listsOfManyNotes()
    {
        TempVault folder;
        AppHarness harness;
        // The state is made but not started, and the test hands it publications itself. The notes
        // exist only as URLs; none is written to the folder.
        AppState &state = harness.make();
        const Vault vault = harness.vaultFor(folder);
        const DateContext date = contextIn("UTC");
        TasksByFile tasksByFile;
        for (int i = 0; i < 600; ++i) {
            // Names are inserted from "note 599" down to "note 000", so the ascending order
            // checked below must come from sorting. The padding to three digits makes the order of
            // the names the order of the numbers.
            const QUrl url = QUrl::fromLocalFile(
                folder.path(u"note %1.md"_s.arg(599 - i, 3, 10, QChar(u'0'))));
            tasksByFile.insert(url, TaskParser::parse(u"- [ ] t\n"_s, url, ParserSettings(), date));
        }
        state.session().applyIndexerUpdate(tasksByFile, vault);
        // 600 notes and the three smart lists. There is no wait before this check: a publication
        // of this size is shown before applyIndexerUpdate returns, unlike the thousands of notes
        // in the next test.
        QCOMPARE(state.navigation().lists().size(), 603);
        // Places 0 to 2 are the smart lists, so place 3 is the first note.
        QCOMPARE(state.navigation().lists().at(3).displayName(), u"note 000"_s);
        QCOMPARE(state.navigation().lists().last().displayName(), u"note 599"_s);

        const QUrl first = state.navigation().lists().at(3).fileURL();
        tasksByFile.insert(
            first, TaskParser::parse(u"- [ ] changed\n"_s, first, ParserSettings(), date));
        // The note keeps its list and only its task changes, yet the signal is still expected,
        // once, because the contents of the lists are not what they were.
        QSignalSpy listsChanged(&state.navigation(), &ListNavigation::listsChanged);
        state.session().applyIndexerUpdate(tasksByFile, vault);
        QCOMPARE(listsChanged.count(), 1);
        QCOMPARE(state.navigation().lists().size(), 603);

        // One note gone and another new: as many notes as before, not the same ones.
        tasksByFile.remove(first);
        const QUrl added = QUrl::fromLocalFile(folder.path(u"added.md"_s));
        tasksByFile.insert(
            added, TaskParser::parse(u"- [ ] new\n"_s, added, ParserSettings(), date));
        state.session().applyIndexerUpdate(tasksByFile, vault);
        // 603 again, so a comparison of counts would see no change. The names at places 3 and 4
        // show that "note 000" is gone and that "added" sorts before "note 001".
        QCOMPARE(state.navigation().lists().size(), 603);
        QCOMPARE(state.navigation().lists().at(3).displayName(), u"added"_s);
        QCOMPARE(state.navigation().lists().at(4).displayName(), u"note 001"_s);
        QVERIFY(state.waitUntilIdleForTesting());
    }

    // A publication of many notes is gathered off the main thread: the tasks and lists shown
    // until then stay as they were, and only the newest of several such publications is shown.
    // A later one changing a note is shown at once.
    void largePublicationsAreGatheredInTheBackground()
    {
        TempVault folder;
        AppHarness harness;
        AppState &state = harness.make();
        const Vault vault = harness.vaultFor(folder);
        const DateContext date = contextIn("UTC");
        // Every note holds the same single task, so the number of notes is also the number of
        // tasks in the list that the line belongs to.
        const auto publication = [&](int notes, const QString &line) {
            TasksByFile tasksByFile;
            for (int i = 0; i < notes; ++i) {
                const QUrl url = QUrl::fromLocalFile(folder.path(u"n%1.md"_s.arg(i)));
                tasksByFile.insert(url, TaskParser::parse(line, url, ParserSettings(), date));
            }
            return tasksByFile;
        };
        const TasksByFile small = publication(3, u"- [ ] small\n"_s);
        state.session().applyIndexerUpdate(small, harness.vaultFor(folder));
        // Three notes and the three smart lists, checked without waiting: three notes are few
        // enough to be shown at once. These are the values that have to survive below until the
        // large publication is ready.
        QCOMPARE(state.navigation().lists().size(), 6);

        // The two large publications fill different lists, Completed and Today, so the counts tell
        // which of them was shown.
        const TasksByFile first = publication(3000, u"- [x] old ✅ 2024-05-01\n"_s);
        const TasksByFile large = publication(3000, u"- [ ] new 📅 2024-05-03\n"_s);
        QSignalSpy listsChanged(&state.navigation(), &ListNavigation::listsChanged);
        state.session().applyIndexerUpdate(first, vault);
        state.session().applyIndexerUpdate(large, vault);
        // Both calls have returned, but nothing has been handed to the main thread yet: the tasks,
        // the lists and the Inbox count are all still those of the small publication.
        QCOMPARE(state.navigation().tasksByFile().size(), 3);
        QCOMPARE(state.navigation().lists().size(), 6);
        QCOMPARE(state.navigation().inboxCount(), 3);
        QVERIFY(state.waitUntilIdleForTesting());
        // One signal for two publications: the first was overtaken by the second and never shown.
        // Showing both would give 2.
        QCOMPARE(listsChanged.count(), 1);
        QCOMPARE(state.navigation().tasksByFile().size(), 3000);
        QCOMPARE(state.navigation().lists().size(), 3003);
        QCOMPARE(state.navigation().todayCount(), 3000);
        QCOMPARE(state.navigation().inboxCount(), 0);
        state.navigation().selectList(u"smart.completed"_s);
        // The overtaken publication had only completed tasks, so a single entry here would mean
        // that some of it got through.
        QVERIFY(state.navigation().tasksForActiveList().isEmpty());

        // The copy shares its data with `large` until the insert below detaches it. `large`
        // therefore stays as published and can still be compared with what is shown.
        TasksByFile changed = large;
        const QUrl note = QUrl::fromLocalFile(folder.path(u"n7.md"_s));
        changed.insert(note,
            TaskParser::parse(u"- [x] now done ✅ 2024-05-03\n"_s, note, ParserSettings(), date));
        // One note changed: its lists are merged on the list queue too, the main thread only
        // shows them; until then the lists shown stay those of the tasks shown.
        state.session().applyIndexerUpdate(changed, vault);
        // Asks for the very same data, not merely equal contents: the map shown is still the one
        // handed over before, neither replaced nor copied.
        QVERIFY(state.navigation().tasksByFile().isSharedWith(large));
        QCOMPARE(state.navigation().todayCount(), 3000);
        QVERIFY(state.waitUntilIdleForTesting());
        // Completed is still the selected list, so this also shows that the list on screen follows
        // the new publication.
        QCOMPARE(titles(state.navigation().tasksForActiveList()), QStringList({ u"now done"_s }));
        // One of the 3000 tasks due today is now done.
        QCOMPARE(state.navigation().todayCount(), 2999);
    }

    // Each refresh of a smart list, and each filter over it, starts from the list as its
    // publication gathered it, taken out of the lists once rather than copied task by task
    // again; a Today all overdue is its own overdue section. A new publication is taken anew.
    void theShownListIsTakenOutOfItsPublicationOnce()
    {
        TempVault folder({ { u"a.md"_s,
            u"- [ ] late one #x 📅 2024-05-01\n- [ ] late two 📅 2024-04-20\n- [ ] plain\n"_s } });
        AppHarness harness;
        const Vault vault = harness.vaultFor(folder);
        AppState &state = harness.startWith({ vault });
        QVERIFY(state.waitUntilIdleForTesting());
        ListNavigation &navigation = state.navigation();
        // Both lists are visited twice: the second visit comes after a switch to the other list,
        // so it shows that switching away does not throw the list taken out before away.
        for (const QString &id : { u"smart.inbox"_s, ListNavigation::todayListId.toString(),
                 u"smart.inbox"_s, ListNavigation::todayListId.toString() }) {
            navigation.selectList(id);
            const ListNavigation::ShownTasks first = navigation.shownTasks();
            QVERIFY(!first.tasks.isEmpty());
            // With no filter set, the shown tasks are the whole list. Sharing is checked instead
            // of equality because a copy made task by task would be equal too and go unnoticed.
            QVERIFY(first.tasks.isSharedWith(first.whole));
            QVERIFY(navigation.shownTasks().tasks.isSharedWith(first.tasks));
            QVERIFY(navigation.sharedTasksForActiveList().isSharedWith(first.tasks));
            navigation.setTagFilter(u"x"_s);
            const ListNavigation::ShownTasks tagged = navigation.shownTasks();
            // The tag narrows `tasks`, while `whole` remains the unfiltered list, still the one
            // taken out before the filter was set.
            QVERIFY(tagged.whole.isSharedWith(first.tasks));
            // The only Inbox task, "plain", has no tag; of the two tasks in Today, "late one" has
            // it.
            QCOMPARE(tagged.tasks.size(), id == u"smart.inbox"_s ? 0 : 1);
            // Must be cleared, or the next round would start filtered and its shown tasks would no
            // longer be the whole list.
            navigation.setTagFilter(std::nullopt);
        }
        // The loop ended on Today. Holding this result also keeps the old list's data alive, so
        // the new list compared with it at the end cannot end up in the same memory.
        const ListNavigation::ShownTasks today = navigation.shownTasks();
        QCOMPARE(today.tasks.size(), 2);
        QVERIFY(today.overdue.isSharedWith(today.tasks));

        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));
        // The new publication has three late tasks and nothing undated, parsed against the date
        // context that the navigation itself uses.
        state.session().applyIndexerUpdate(
            { { note,
                TaskParser::parse(u"- [ ] late one 📅 2024-05-01\n- [ ] late three 📅 2024-04-21\n"
                                  "- [ ] late two 📅 2024-04-20\n"_s,
                    note, ParserSettings(), navigation.dateContext()) } },
            vault);
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(navigation.shownTasks().tasks.size(), 3);
        QVERIFY(!navigation.shownTasks().tasks.isSharedWith(today.tasks));
    }

    // Today and Inbox, whichever of them or of the other lists shows, come out of each
    // publication with their tasks shared where it was gathered: a switch between them takes
    // nothing out of the lists on the main thread. Completed is taken out when asked for.
    void todayAndInboxComeSharedWhateverShows_data()
    {
        QTest::addColumn<QString>("shown");
        QTest::newRow("today") << ListNavigation::todayListId.toString();
        QTest::newRow("inbox") << u"smart.inbox"_s;
        QTest::newRow("completed") << u"smart.completed"_s;
    }

    void todayAndInboxComeSharedWhateverShows()
    {
        QFETCH(QString, shown);
        TempVault folder;
        AppHarness harness;
        AppState &state = harness.make();
        ListNavigation &navigation = state.navigation();
        // Enough notes that a publication is gathered off the main thread.
        constexpr int notes = 2500;
        TasksByFile tasksByFile;
        // Each note has one late task, one undated task and one completed task, so each of the
        // three smart lists holds exactly as many tasks as there are notes.
        const auto add = [&](int i) {
            const QUrl url = QUrl::fromLocalFile(folder.path(u"n%1.md"_s.arg(i)));
            tasksByFile.insert(url,
                TaskParser::parse(
                    u"- [ ] late 📅 2024-05-01\n- [ ] plain\n- [x] done ✅ 2024-05-01\n"_s, url,
                    ParserSettings(), navigation.dateContext()));
        };
        // One note is held back, so that the publication under test comes after the list has been
        // selected and is gathered with that list showing.
        for (int i = 0; i < notes - 1; ++i)
            add(i);
        const Vault vault = harness.vaultFor(folder);
        state.session().applyIndexerUpdate(tasksByFile, vault);
        QVERIFY(state.waitUntilIdleForTesting());
        navigation.selectList(shown);
        QCOMPARE(navigation.activeListId(), shown);
        add(notes - 1);
        state.session().applyIndexerUpdate(tasksByFile, vault);
        QVERIFY(state.waitUntilIdleForTesting());
        const ListDigest *digest = navigation.currentDigest();
        QVERIFY(digest);
        QCOMPARE(digest->inbox().size(), notes);
        // Comparing a list with itself is not idle here: each call returns a list, and the two
        // share data only if it was there already. A list taken out on request would be built
        // twice and not be shared.
        QVERIFY(digest->inbox().isSharedWith(digest->inbox()));
        QCOMPARE(digest->today().size(), notes);
        QVERIFY(digest->today().isSharedWith(digest->today()));
        QVERIFY(digest->overdue().isSharedWith(digest->overdue()));
        QCOMPARE(digest->completed().size(), notes);
        // Completed is prepared in advance only when it is the list on screen; otherwise each call
        // takes it out anew, so the two results do not share their data.
        QCOMPARE(
            digest->completed().isSharedWith(digest->completed()), shown == u"smart.completed"_s);
    }

    void emptyVaultHasTheSmartLists()
    {
        TempVault folder;
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        QCOMPARE(state.navigation().lists(),
            QList<TaskList>({ TaskList::today, TaskList::inbox, TaskList::completed }));
        QCOMPARE(state.navigation().activeListId(), u"smart.today"_s);
        // One refresh, to zero: the badge is set even when there is nothing to count, which clears
        // a number left from before.
        QCOMPARE(harness.badge.counts, QList<int>({ 0 }));
    }

    void history()
    {
        AppHarness harness;
        AppState &state = harness.make();
        // The index is -1 while nothing has been recorded, not 0, which would be the first entry.
        QCOMPARE(state.navigation().navIndex(), -1);
        QVERIFY(!state.navigation().canGoBack());
        QVERIFY(!state.navigation().canGoForward());

        // The state has no vault started, so "A" to "D" name no list. Selecting records the ID as
        // it is given, which lets the history be tested without any notes.
        state.navigation().selectList(u"A"_s);
        QCOMPARE(state.navigation().navIndex(), 0);
        QVERIFY(!state.navigation().canGoBack());
        state.navigation().selectList(u"B"_s);
        state.navigation().selectList(u"C"_s);
        // The list already shown is not recorded again.
        state.navigation().selectList(u"C"_s);
        QCOMPARE(state.navigation().recentListIds(), QStringList({ u"A"_s, u"B"_s, u"C"_s }));

        state.navigation().goBack();
        state.navigation().goBack();
        QCOMPARE(state.navigation().activeListId(), u"A"_s);
        QCOMPARE(state.navigation().navIndex(), 0);
        QVERIFY(!state.navigation().canGoBack());
        // Already at the first entry: going back again must change nothing, and above all not take
        // the index to -1.
        state.navigation().goBack();
        QCOMPARE(state.navigation().navIndex(), 0);
        QVERIFY(state.navigation().canGoForward());
        state.navigation().goForward();
        QCOMPARE(state.navigation().activeListId(), u"B"_s);
        // Back to "A" at index 0, with "B" and "C" still ahead, so that the next selection has
        // something to drop.
        state.navigation().goBack();

        // Selecting after going back drops the forward part.
        state.navigation().selectList(u"D"_s);
        QCOMPARE(state.navigation().recentListIds(), QStringList({ u"A"_s, u"D"_s }));
        QCOMPARE(state.navigation().navIndex(), 1);
        QVERIFY(!state.navigation().canGoForward());
        // "D" is the last entry, so going forward does nothing.
        state.navigation().goForward();
        QCOMPARE(state.navigation().activeListId(), u"D"_s);
    }

    void historyKeepsTheLastFifty()
    {
        AppHarness harness;
        AppState &state = harness.make();
        QSignalSpy changed(&state.navigation(), &ListNavigation::activeListIdChanged);
        // One more than the history holds: "list0" is dropped and "list1" to "list50" remain.
        for (int i = 0; i < 51; ++i)
            state.navigation().selectList(u"list%1"_s.arg(i));

        QCOMPARE(state.navigation().recentListIds().size(), 50);
        QCOMPARE(state.navigation().recentListIds().first(), u"list1"_s);
        QCOMPARE(state.navigation().recentListIds().last(), u"list50"_s);
        // The newest entry is the last of 50. Dropping the oldest moves the others down by one,
        // and the index has to move with them.
        QCOMPARE(state.navigation().navIndex(), 49);
        // One signal for each selection: trimming the history adds none.
        QCOMPARE(changed.count(), 51);
    }

    void tagCounts()
    {
        QString text;
        // t0 on 9 tasks, t1 on 8, ... t9 on none; "Dup" twice on one task; "dup" once.
        for (int task = 0; task < 9; ++task) {
            text += u"- [ ] task"_s;
            // Task 0 gets t0 to t8 and task 8 only t0, so tag k is on 9 - k tasks: 9 for t0, 2 for
            // t7 and 1 for t8.
            for (int tag = 0; tag <= 8 - task; ++tag)
                text += u" #t%1"_s.arg(tag);
            text += u" 📅 2024-05-03\n"_s;
        }
        // The two "#Dup" on one line are counted separately, giving 2 from a single task. The
        // subtask has no date and is in Today only through its parent.
        text += u"- [ ] twice #Dup #Dup 📅 2024-05-03\n  - [ ] sub #dup\n"_s;
        TempVault folder({ { u"a.md"_s, text } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });

        const QList<std::pair<QString, int>> counts = state.navigation().tagCounts(8);
        // Ten different tags with t0 to t8 and "Dup", eleven with "dup": the limit cuts the list.
        // Seven places go to t0 to t6 and the eighth to "Dup", which ties with t7 at 2 and sorts
        // before it.
        QCOMPARE(counts.size(), 8);
        QCOMPARE(counts.first(), std::pair(u"t0"_s, 9));
        QCOMPARE(counts.at(1), std::pair(u"t1"_s, 8));
        // t7 and Dup are on two tasks each: equal counts go by tag.
        QCOMPARE(counts.last(), std::pair(u"Dup"_s, 2));
        QVERIFY(state.navigation().tagCounts(0).isEmpty());
        // The subtask is included: nine numbered tasks, "twice" and "sub".
        QCOMPARE(state.navigation().activeListCounts(), std::pair(11, 0));
        const QList<std::pair<QString, int>> all = state.navigation().tagCounts(100);
        // Tags that differ only in case are counted apart here, although the tag filter treats
        // them as one.
        QVERIFY(all.contains(std::pair(u"Dup"_s, 2)));
        QVERIFY(all.contains(std::pair(u"dup"_s, 1)));

        // Counted after the filters: the subtask that does not match is left out.
        state.navigation().setSearchQuery(u"twice"_s);
        QCOMPARE(
            state.navigation().tagCounts(8), (QList<std::pair<QString, int>>({ { u"Dup"_s, 2 } })));
        QCOMPARE(state.navigation().activeListCounts(), std::pair(1, 0));
        // This time the subtask matches as well and is kept, so its tag is counted again.
        state.navigation().setSearchQuery(u"dup"_s);
        QCOMPARE(state.navigation().tagCounts(8),
            (QList<std::pair<QString, int>>({ { u"Dup"_s, 2 }, { u"dup"_s, 1 } })));
    }

    // Typing into the search field folds no task: each publication's tasks are folded once,
    // off the main thread, and every keystroke finds what the plain filter finds.
    void searchKeystrokesFoldNoTask()
    {
        QString text;
        for (int task = 0; task < 30; ++task)
            text += u"- [ ] Task %1 \u00dcbersicht #Tag%2 📅 2024-05-03\n"_s.arg(task).arg(task % 4);
        // The parent is spelt with a combining accent and its child with a single character, so
        // both forms occur in one list. Only one of the two subtasks has the tag.
        text += u"- [ ] Cafe\u0301 parent 📅 2024-05-03\n  - [ ] CAF\u00c9 child #Cr\u00e8me\n"
                "  - [ ] other child\n"_s;
        TempVault folder({ { u"a.md"_s, text } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        // The folding is done in the background, so it must be finished before the counter is
        // read; otherwise a first keystroke could come too early and fold tasks itself.
        QVERIFY(state.waitUntilIdleForTesting());
        const QList<TaskItem> unfiltered = state.navigation().tasksForActiveList();
        QCOMPARE(unfiltered.size(), 31);

        // The counter belongs to SearchTexts and not to this state, so earlier tests may have
        // raised it. Only the difference says anything.
        const qsizetype before = SearchTexts::foldedOnDemand();
        const std::optional<QString> none;
        filterAsPlainly(state.navigation(), unfiltered,
            { { u"\u00fc"_s, none }, { u"\u00fcb"_s, none }, { u"caf\u00e9"_s, none },
                { u"CAFE\u0301 C"_s, none }, { u"tag1"_s, none }, { QString(), u"TAG2"_s },
                { u"task 1"_s, u"tag1"_s }, { QString(), u"cre\u0300me"_s } });
        // A failed comparison in the helper ends only the helper, so the test has to stop itself
        // here.
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(SearchTexts::foldedOnDemand() - before, 0);
        // The last filter, the decomposed tag, is still set. It leaves the one parent, thinned to
        // the child that has the tag.
        QCOMPARE(titles(state.navigation().tasksForActiveList()),
            QStringList({ u"Cafe\u0301 parent [CAF\u00c9 child #Cr\u00e8me]"_s }));
    }

    // A long list's forms are laid out off the main thread once per publication and list:
    // a keystroke or a tag chip then matches no task one by one, and finds what the plain
    // filter finds, subtasks too.
    void aLongListIsFilteredWithoutMatchingTaskByTask()
    {
        QString text;
        // Numbers and tags run independently: "Task 15" has tag 1, as 15 leaves 1 when divided by
        // 7, so the filter "TASK 1" with "tag1" finds it but not "Task 8", which has only the tag.
        for (int task = 0; task < 1100; ++task)
            text += u"- [ ] Task %1 #Tag%2 📅 2024-05-03\n"_s.arg(task).arg(task % 7);
        text += u"- [ ] Parent 17 📅 2024-05-03\n  - [ ] child #tag3\n    - [ ] grandchild\n"
                "  - [ ] other 17\n"_s;
        TempVault folder({ { u"a.md"_s, text } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        QVERIFY(state.waitUntilIdleForTesting());
        const QList<TaskItem> unfiltered = state.navigation().tasksForActiveList();
        // The 1100 numbered tasks and "Parent 17"; its subtasks are not counted.
        QCOMPARE(unfiltered.size(), 1101);

        const qsizetype before = SearchTexts::tasksMatched();
        const std::optional<QString> none;
        // "17" is in a parent and one of its subtasks as well as in numbered tasks, "grand" only
        // two levels down, where both tasks above it must be kept, and "zzz" is nowhere.
        filterAsPlainly(state.navigation(), unfiltered,
            { { u"17"_s, none }, { u"TASK 1"_s, u"tag1"_s }, { QString(), u"TAG3"_s },
                { u"grand"_s, none }, { u"zzz"_s, none } });
        if (QTest::currentTestFailed())
            return;
        // Equal results alone would not show how they were found; the unchanged counter shows that
        // no task was matched one by one on the way.
        QCOMPARE(SearchTexts::tasksMatched() - before, 0);
    }

    // Today's sections, worked out once per publication, follow every filter as working them
    // out over the filtered tasks does: a task in both sections, a filtered copy, none left.
    void todaySectionsFollowTheFilters()
    {
        TempVault folder({ { u"a.md"_s,
            u"- [ ] late one #x 📅 2024-05-01\n"
            "- [ ] both late and today #x 📅 2024-05-02 ⏳ 2024-05-03\n"
            "- [ ] today one 📅 2024-05-03\n"
            "- [ ] parent today #x 📅 2024-05-03\n  - [ ] kept child\n  - [ ] other\n"
            "- [ ] late two 📅 2024-04-20\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        QVERIFY(state.waitUntilIdleForTesting());
        ListNavigation &navigation = state.navigation();
        const std::optional<QString> none;
        // The filters run on one navigation without a reset between them, and the last is no
        // filter again: after a search that found nothing, the full sections must be back.
        for (const auto &[query, tag] :
            QList<std::pair<QString, std::optional<QString>>> { { QString(), none },
                { u"late"_s, none }, { u"kept"_s, none }, { QString(), u"x"_s }, { u"one"_s, none },
                { u"nothing"_s, none }, { QString(), none } }) {
            navigation.setSearchQuery(query);
            navigation.setTagFilter(tag);
            const ListNavigation::ShownTasks shown = navigation.shownTasks();
            QCOMPARE(titles(copiedTasks(shown.tasks)), titles(navigation.tasksForActiveList()));
            const QList<TaskItem> tasks = navigation.tasksForActiveList();
            QList<TaskItem> dueToday;
            // The expected section is worked out the plain way, by asking the filter about each
            // task left, so it does not depend on the sections being tested.
            std::copy_if(tasks.cbegin(), tasks.cend(), std::back_inserter(dueToday),
                [&](const TaskItem &task) {
                    return ListQueries::dueTodayFilter(
                        task, navigation.todayDailyNoteURL(), navigation.dateContext());
                });
            // Compared in order and with subtasks, so a section that still held the unthinned
            // parent would fail.
            QCOMPARE(titles(copiedTasks(shown.overdue)),
                titles(ListQueries::overdueTasks(tasks, navigation.dateContext())));
            QCOMPARE(titles(copiedTasks(shown.dueToday)), titles(dueToday));
        }
        // "parent today" is shown only for its child, as a copy without "other". The section must
        // hold that copy and not the task it was made from.
        navigation.setSearchQuery(u"kept"_s);
        QCOMPARE(titles(copiedTasks(navigation.shownTasks().dueToday)),
            QStringList({ u"parent today #x [kept child]"_s }));
        navigation.setSearchQuery(QString());
        // Three and three from five tasks: "both late and today" is in both sections, overdue by
        // its due date and due today by its scheduled one.
        QCOMPARE(navigation.shownTasks().overdue.size(), 3);
        QCOMPARE(navigation.shownTasks().dueToday.size(), 3);
        // A section holding every shown task is the shown list itself, not a copy of it.
        navigation.setSearchQuery(u"late"_s);
        const ListNavigation::ShownTasks late = navigation.shownTasks();
        QCOMPARE(late.overdue.size(), 3);
        // Equal addresses mean one and the same array. All three tasks with "late" are overdue, so
        // the section needs no array of its own.
        QCOMPARE(late.overdue.constData(), late.tasks.constData());
    }

    void selectedTask()
    {
        TempVault folder({ { u"a.md"_s,
            u"- [ ] top\n"
            "  - [ ] middle\n"
            "    - [ ] deep\n"_s } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        const QUrl note = QUrl::fromLocalFile(folder.path(u"a.md"_s));

        // The number is the line in the note, counted from 0: 2 is "deep", two levels down, so the
        // lookup has to go through the subtasks.
        state.setSelectedTaskRef(TaskRef { note, 2 });
        QCOMPARE(state.selectedTask()->text, u"deep"_s);
        // Filters do not hide it.
        state.navigation().setSearchQuery(u"nothing matches"_s);
        QCOMPARE(state.selectedTask()->text, u"deep"_s);
        state.setSelectedTaskRef(TaskRef { note, 3 });
        QCOMPARE(state.selectedTask(), std::nullopt);

        // Selects a task that exists, so that the empty result at the end comes from the deleted
        // note and not from the line before.
        state.setSelectedTaskRef(TaskRef { note, 0 });
        folder.remove(u"a.md"_s);
        state.session().indexer()->reparse({ note });
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(state.selectedTask(), std::nullopt);
    }

    void badge_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("count");

        // Two and three make 5: "a" and "b" are overdue, "b" by its scheduled date alone, and "c",
        // "d" and "e" are due today. The task due on 9 May and the completed one are not counted,
        // although the latter's date has passed.
        QTest::newRow("two overdue, three due today")
            << u"- [ ] a 📅 2024-05-01\n- [ ] b ⏳ 2024-05-02\n"
               "- [ ] c 📅 2024-05-03\n- [ ] d 📅 2024-05-03\n- [ ] e ⏳ 2024-05-03\n"
               "- [ ] later 📅 2024-05-09\n- [x] done 📅 2024-05-01\n"_s
            << 5;
        QTest::newRow("none") << u"- [ ] later 📅 2024-05-09\n- [ ] undated\n"_s << 0;
        // The badge adds the number of overdue tasks to the number due today without removing
        // duplicates, and this task is in both.
        QTest::newRow("due yesterday, scheduled today counts twice")
            << u"- [ ] a 📅 2024-05-02 ⏳ 2024-05-03\n"_s << 2;
    }

    void badge()
    {
        QFETCH(QString, text);
        QFETCH(int, count);
        TempVault folder({ { u"a.md"_s, text } });
        AppHarness harness;
        AppState &state = harness.startWith({ harness.vaultFor(folder) });
        QCOMPARE(harness.badge.last(), count);

        // Switching lists or filtering does not refresh it.
        const int refreshes = int(harness.badge.counts.size());
        state.navigation().selectList(u"smart.inbox"_s);
        state.navigation().setSearchQuery(u"x"_s);
        // The number of refreshes is compared, not the last value: a refresh that set the same
        // count again would otherwise go unseen.
        QCOMPARE(harness.badge.counts.size(), refreshes);
    }
};

} // namespace Quorrel

// The test class is defined in this source file, so the moc output has to be included after it;
// without that include the program would not link.
QRL_TEST_MAIN(Quorrel::AppStateQueriesTest)
#include "appstatequeriestest.moc"
