/*
 * Runs the notification scheduler against a fake clock and a fake notification centre, and checks
 * which reminders are pending afterwards and which calls it took to get there. Note text goes
 * through the task parser into a map of tasks by file, reschedule() takes that map, and the
 * centre's pending, additions and removals lists are then compared with the expected ones. Tests
 * that look at a second pass call clearRecord() after the first, so that the counts belong to the
 * later pass alone. In background mode results arrive after reschedule() has returned, so those
 * tests wait for the rescheduled signal before looking at the outcome.
 */
#include <QSignalSpy>

#include "app/notificationscheduler.h"
#include "model/datetimetextformatter.h"
#include "model/taskparser.h"
#include "platform/logging/log.h"
#include "testlib/fakeclock.h"
#include "testlib/fakenotificationcenter.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::FakeClock;
using Quorrel::Test::FakeNotificationCenter;

namespace Quorrel {

namespace {

// A folder name with a space and an accent: identifiers hold the path, never the URL text.
const QString vaultRoot = u"/vaults/My Café"_s;

// Used both for the URLs given to the parser and for the expected identifiers, so the two sides
// agree on the path.
QString notePath(const QString &name)
{
    return vaultRoot + u'/' + name;
}

QString identifier(const QString &note, int line)
{
    return u"qrl.task."_s + notePath(note) + u':' + QString::number(line);
}

// Notes as the indexer publishes them, read in the clock's zone.
TasksByFile parse(const QList<std::pair<QString, QString>> &notes, const FakeClock &clock)
{
    TasksByFile tasks;
    for (const auto &[name, text] : notes) {
        const QUrl url = QUrl::fromLocalFile(notePath(name));
        // Parsing takes the clock's context, so dates are read in the same zone the scheduler
        // works in. A note without tasks gets no entry in the map at all.
        const QList<TaskItem> items = TaskParser::parse(text, url, {}, clock.context());
        if (!items.isEmpty())
            tasks.insert(url, items);
    }
    return tasks;
}

// Sorted, so that tests don't depend on the order in which the centre holds its requests. Expected
// lists have to be written in, or sorted into, the same string order.
QStringList identifiersOf(const QList<NotificationRequest> &requests)
{
    QStringList identifiers;
    for (const NotificationRequest &request : requests)
        identifiers.append(request.identifier);
    identifiers.sort();
    return identifiers;
}

// The identifier lacks the "qrl.task." start of the scheduler's own requests, which marks this one
// as belonging to another program. Tests append it straight to the centre's pending list, so it
// doesn't show up among the recorded additions.
NotificationRequest otherAppRequest()
{
    return { u"calendar.event.7"_s, u"Dentist"_s, QString(), u"Soon"_s,
        { QDate(2024, 5, 3), 15, 0 }, {} };
}

} // namespace

class NotificationSchedulerTest : public QObject {
    Q_OBJECT

    static QLocale usEnglish() { return QLocale(QLocale::English, QLocale::UnitedStates); }

private Q_SLOTS:
    // Which lines of one note get a reminder, in each test zone, with "now" on Friday
    // 2024-05-03 at the given wall-clock time of that zone.
    void whichTasksGetReminders_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QTime>("now");
        QTest::addColumn<QString>("note");
        // Line numbers in the note, counted from 0, that must end up with a reminder.
        QTest::addColumn<QList<int>>("lines");

        const QList<std::tuple<const char *, QTime, QString, QList<int>>> cases {
            { "due today, before 09:00", QTime(8, 59), u"- [ ] a 📅 2024-05-03"_s, { 0 } },
            { "due today, at 09:00", QTime(9, 0), u"- [ ] a 📅 2024-05-03"_s, {} },
            { "due today, after 09:00", QTime(10, 0), u"- [ ] a 📅 2024-05-03"_s, {} },
            { "due tomorrow, late evening", QTime(23, 59), u"- [ ] a 📅 2024-05-04"_s, { 0 } },
            { "due yesterday", QTime(0, 1), u"- [ ] a 📅 2024-05-02"_s, {} },
            { "no due date", QTime(0, 1), u"- [ ] a ⏳ 2024-05-04"_s, {} },
            { "every status but done and cancelled", QTime(10, 0),
                u"- [ ] open 📅 2024-05-06\n"
                "- [x] done 📅 2024-05-06\n"
                "- [X] done too 📅 2024-05-06\n"
                "- [-] cancelled 📅 2024-05-06\n"
                "- [/] in progress 📅 2024-05-06\n"
                "- [?] question 📅 2024-05-06\n"
                "- [>] forwarded 📅 2024-05-06\n"
                "- [<] scheduled 📅 2024-05-06\n"
                "- [!] important 📅 2024-05-06\n"
                "- [7] custom 📅 2024-05-06"_s,
                { 0, 4, 5, 6, 7, 8, 9 } },
            { "subtasks under a done and an undated parent", QTime(10, 0),
                u"- [x] done parent 📅 2024-05-06\n"
                "    - [ ] child 📅 2024-05-07\n"
                "        - [ ] grandchild 📅 2024-05-08\n"
                "- [ ] undated parent\n"
                "    - [-] cancelled child 📅 2024-05-07\n"
                "    - [/] child in progress 📅 2024-05-07"_s,
                { 1, 2, 5 } },
        };
        // Crosses the cases with the zones, since the same wall-clock times must give the same
        // answer in all of them. The row name holds both, so a failure tells which zone it came
        // from.
        for (const QByteArray &zone : Test::zones()) {
            for (const auto &[name, now, note, lines] : cases) {
                QTest::addRow("%s, %s", zone.constData(), name) << zone << now << note << lines;
            }
        }
    }
    void whichTasksGetReminders()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QTime, now);
        QFETCH(QString, note);
        QFETCH(QList<int>, lines);
        const QTimeZone tz(zone);
        // The wall-clock time is set in the row's zone, so "before 09:00" means before 09:00
        // there, whatever the UTC instant is.
        FakeClock clock(QDateTime(QDate(2024, 5, 3), now, tz), tz);
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());

        scheduler.reschedule(parse({ { u"Tasks.md"_s, note } }, clock));

        QStringList expected;
        for (int line : lines)
            expected.append(identifier(u"Tasks.md"_s, line));
        // Puts the list in the string order identifiersOf() returns.
        expected.sort();
        QCOMPARE(identifiersOf(center.pending), expected);
        for (const NotificationRequest &request : std::as_const(center.pending)) {
            // 09:00 wall-clock time in the zone, strictly after now.
            QCOMPARE(request.trigger.hour, 9);
            QCOMPARE(request.trigger.minute, 0);
            // Turns the trigger's date and wall-clock time into an instant in the zone, so the
            // comparison with now holds across zones and days.
            QVERIFY(request.trigger.fireTime(tz) > clock.now());
        }
    }

    // Tasks loaded from the task cache carry their dates as UTC instants: the due day is
    // still the day of the note's date in the user's zone, not in UTC.
    void dueDaysOfCachedTasksAreLocalDays_data()
    {
        QTest::addColumn<QByteArray>("zone");
        for (const QByteArray &zone : Test::zones())
            QTest::newRow(zone.constData()) << zone;
    }
    void dueDaysOfCachedTasksAreLocalDays()
    {
        QFETCH(QByteArray, zone);
        const QTimeZone tz(zone);
        FakeClock clock(QDateTime(QDate(2024, 5, 3), QTime(8, 0), tz), tz);
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());
        TasksByFile tasks = parse({ { u"A.md"_s, u"- [ ] a 📅 2024-05-06"_s } }, clock);
        // Iterates by reference and overwrites the items in place, so the map handed to the
        // scheduler below holds the tasks read back from JSON.
        for (QList<TaskItem> &items : tasks) {
            for (TaskItem &item : items)
                item = TaskItem::fromJson(item.toJson()).value();
        }
        // Makes sure the round trip did produce UTC times; otherwise the test would pass without
        // trying the conversion. The conversion matters because a local midnight can lie on
        // another UTC day: midnight on 6 May 2024 in Berlin is 22:00 on 5 May in UTC, so taking
        // the day from the UTC value would be a day early.
        QCOMPARE(tasks.cbegin()->constFirst().due->timeSpec(), Qt::UTC);

        scheduler.reschedule(tasks);

        QCOMPARE(center.pending.size(), 1);
        QCOMPARE(
            center.pending[0].trigger, (NotificationRequest::Trigger { QDate(2024, 5, 6), 9, 0 }));
    }

    // Everything a request carries, down to the character.
    void requestContent_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("subtitle");
        QTest::addColumn<QDate>("day");
        QTest::addColumn<QString>("body");

        // The time format of US English has a narrow no-break space, U+202F, before AM. It is
        // written as an escape because it looks like an ordinary space but would not compare equal
        // to one.
        QTest::newRow("high priority")
            << u"- [ ] Call the plumber ⏫ 📅 2024-05-04"_s << u"Call the plumber"_s << u"⏫"_s
            << QDate(2024, 5, 4) << u"Due May 4, 2024, 9:00\u202FAM"_s;
        // The expected title keeps #home and loses the recurrence and the due date. With no
        // priority on the line the subtitle is empty.
        QTest::newRow("no priority, metadata and tags stay out of the title")
            << u"- [/] Pay rent #home 🔁 every month 📅 2024-06-01"_s << u"Pay rent #home"_s
            << QString() << QDate(2024, 6, 1) << u"Due Jun 1, 2024, 9:00\u202FAM"_s;
        // Nothing is left of this line once priority and date are taken off, so a fixed text
        // serves as the title. The task is due on the clock's own day, which works because the
        // clock stands at 07:30, before the 09:00 trigger.
        QTest::newRow("empty text") << u"- [ ] 🔺 📅 2024-05-03"_s << u"Task due today"_s << u"🔺"_s
                                    << QDate(2024, 5, 3) << u"Due May 3, 2024, 9:00\u202FAM"_s;
        QTest::newRow("lowest") << u"- [?] Maybe ⏬ 📅 2024-12-31"_s << u"Maybe"_s << u"⏬"_s
                                << QDate(2024, 12, 31) << u"Due Dec 31, 2024, 9:00\u202FAM"_s;
    }
    void requestContent()
    {
        QFETCH(QString, line);
        QFETCH(QString, title);
        QFETCH(QString, subtitle);
        QFETCH(QDate, day);
        QFETCH(QString, body);
        FakeClock clock(QDateTime(QDate(2024, 5, 3), QTime(7, 30), QTimeZone("Europe/Berlin")),
            QTimeZone("Europe/Berlin"));
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());

        scheduler.reschedule(parse({ { u"Inbox.md"_s, u"# Inbox\n\n"_s + line } }, clock));

        const NotificationRequest expected { identifier(u"Inbox.md"_s, 2), title, subtitle, body,
            { day, 9, 0 },
            QJsonObject { { u"filePath"_s, notePath(u"Inbox.md"_s) }, { u"lineIndex"_s, 2 } } };
        QCOMPARE(center.pending, QList { expected });
    }

    // The body follows the scheduler's locale.
    void bodyIsInTheUsersLocale()
    {
        FakeClock clock(QDateTime(QDate(2024, 5, 3), QTime(7, 30), QTimeZone("Europe/Berlin")),
            QTimeZone("Europe/Berlin"));
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, QLocale(QLocale::German, QLocale::Germany));
        scheduler.reschedule(parse({ { u"Inbox.md"_s, u"- [ ] Müll 📅 2024-05-04"_s } }, clock));
        // Date and time take the German form while the word "Due" stays as it is. value(0) gives a
        // default request if none is pending, so a missing reminder fails the comparison instead
        // of reading past the end of the list.
        QCOMPARE(center.pending.value(0).body, u"Due 04.05.2024, 09:00"_s);
    }

    // Publishes notes A and B, then A and C, with another program's request pending all along. The
    // second pass has to work out the difference: remove B, add C, and leave the other two alone.
    void removesOnlyItsOwnStaleRequests()
    {
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());
        const TasksByFile first = parse(
            { { u"A.md"_s, u"- [ ] a 📅 2024-05-06"_s }, { u"B.md"_s, u"- [ ] b 📅 2024-05-06"_s } },
            clock);
        center.pending.append(otherAppRequest());
        scheduler.reschedule(first);
        // Two reminders of its own and the other program's request.
        QCOMPARE(center.pending.size(), 3);

        // The other vault (or B.md losing its task): B's reminder goes, A's and the other
        // program's stay untouched.
        center.clearRecord();
        scheduler.reschedule(parse(
            { { u"A.md"_s, u"- [ ] a 📅 2024-05-06"_s }, { u"C.md"_s, u"- [ ] c 📅 2024-05-07"_s } },
            clock));
        // One removal call naming one identifier. The other program's request is missing from the
        // published tasks as well, so being absent from the map must not be enough to get a
        // request removed.
        QCOMPARE(center.removals, QList<QStringList> { { identifier(u"B.md"_s, 0) } });
        QCOMPARE(identifiersOf(center.additions), QStringList { identifier(u"C.md"_s, 0) });
        // "calendar." sorts before "qrl.task.", so the other program's identifier comes first.
        QCOMPARE(identifiersOf(center.pending),
            (QStringList { otherAppRequest().identifier, identifier(u"A.md"_s, 0),
                identifier(u"C.md"_s, 0) }));
    }

    // A publication that changes nothing reads the centre once and writes nothing.
    void anUnchangedMapWritesNothing()
    {
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());
        const TasksByFile tasks
            = parse({ { u"A.md"_s, u"- [ ] a 📅 2024-05-06\n- [ ] b 📅 2024-05-07"_s } }, clock);
        scheduler.reschedule(tasks);
        // Forgets the reads and writes of the first pass, which did add two reminders.
        center.clearRecord();
        scheduler.reschedule(tasks);
        QCOMPARE(center.pendingReads, 1);
        QVERIFY(center.additions.isEmpty());
        QVERIFY(center.removals.isEmpty());
    }

    // However many reminders a pass writes, it makes one date formatter for them.
    void aPassMakesOneDateFormatter()
    {
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());
        // The counter keeps running across tests, so the pass is measured by the difference and
        // not by the absolute value.
        const quint64 before = DateTimeTextFormatter::instancesMade();
        scheduler.reschedule(parse({ { u"A.md"_s,
                                         u"- [ ] a 📅 2024-05-06\n- [ ] b 📅 2024-05-07\n"
                                         u"  - [ ] c 📅 2024-05-08"_s },
                                       { u"B.md"_s, u"- [ ] d 📅 2024-05-09"_s } },
            clock));
        // Shows that four reminders, one of them for a subtask and one from a second note, were
        // written with the single formatter counted below.
        QCOMPARE(center.pending.size(), 4);
        QCOMPARE(DateTimeTextFormatter::instancesMade() - before, 1u);
    }

    // Planned off the main thread: maps published while a pass is under way wait as one, so
    // only the latest is applied, and a map that changes nothing costs the centre nothing.
    void backgroundPassesApplyOnlyTheLatestMap()
    {
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(
            center, clock, usEnglish(), NotificationScheduler::Planning::Background);
        QSignalSpy passes(&scheduler, &NotificationScheduler::rescheduled);
        // Each map holds one task in one note, so the note's name in an identifier tells which map
        // was applied.
        const auto map = [&](const QString &name) {
            return parse({ { name, u"- [ ] x 📅 2024-05-06"_s } }, clock);
        };

        scheduler.reschedule(map(u"A.md"_s));
        scheduler.reschedule(map(u"B.md"_s));
        scheduler.reschedule(map(u"C.md"_s));
        QVERIFY(center.additions.isEmpty()); // nothing is applied inside reschedule
        // Three maps make two passes: A starts at once, B waits, and C takes B's place before A is
        // finished. The macro keeps the event loop running while it waits, which lets the
        // background results be delivered.
        QTRY_COMPARE_WITH_TIMEOUT(passes.size(), 2, 10'000);
        QCOMPARE(center.pendingReads, 2);
        // B must not appear even briefly, so the recorded additions are checked and not just the
        // final state.
        QCOMPARE(identifiersOf(center.additions),
            (QStringList { identifier(u"A.md"_s, 0), identifier(u"C.md"_s, 0) }));
        // A was added by the first pass and removed by the second, whose map no longer has it.
        QCOMPARE(identifiersOf(center.pending), QStringList { identifier(u"C.md"_s, 0) });

        center.clearRecord();
        scheduler.reschedule(map(u"C.md"_s));
        // The signal comes even for a pass that changes nothing, so a caller can rely on it to
        // know that the pass is over.
        QVERIFY(passes.wait(10'000));
        QVERIFY(center.additions.isEmpty());
        QVERIFY(center.removals.isEmpty());
    }

    // A pass under way when permission goes is never applied, even once it is back.
    void aBackgroundPassOutlivedByPermissionIsDropped()
    {
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(
            center, clock, usEnglish(), NotificationScheduler::Planning::Background);
        QSignalSpy passes(&scheduler, &NotificationScheduler::rescheduled);

        // Starts a pass that is still under way when the status changes below, since the test
        // hasn't yet returned to the event loop for a result to be applied.
        scheduler.reschedule(parse({ { u"A.md"_s, u"- [ ] a 📅 2024-05-06"_s } }, clock));
        center.status = LocalNotificationCenter::AuthorizationStatus::Denied;
        // This call is made while permission is denied, and it is what must cancel A's pass. By
        // the next call the status is back to authorized, so the status alone could no longer tell
        // that A's result is out of date.
        scheduler.reschedule({});
        center.status = LocalNotificationCenter::AuthorizationStatus::Authorized;
        scheduler.reschedule(parse({ { u"B.md"_s, u"- [ ] b 📅 2024-05-06"_s } }, clock));

        QVERIFY(passes.wait(10'000));
        // One signal in all, from B's pass: neither the dropped pass nor the call without
        // permission reports one.
        QCOMPARE(passes.size(), 1);
        QCOMPARE(identifiersOf(center.additions), QStringList { identifier(u"B.md"_s, 0) });
    }

    // A pass lets go of the pending requests it read before its batch reaches the centre: were
    // they still shared, the centre's first change would copy thousands of them.
    void aPassHoldsNoPendingRequestsWhileApplying_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("inline") << false;
        QTest::newRow("in the background") << true;
    }
    // The first pass fills the centre, so that the second has pending requests to read and could
    // still be holding them when it writes. Qt lists share their data until one of them is
    // changed, so a copy still held by the scheduler would make the centre's write duplicate the
    // list.
    void aPassHoldsNoPendingRequestsWhileApplying()
    {
        QFETCH(bool, background);
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish(),
            background ? NotificationScheduler::Planning::Background
                       : NotificationScheduler::Planning::Inline);
        QSignalSpy passes(&scheduler, &NotificationScheduler::rescheduled);
        scheduler.reschedule(
            parse({ { u"A.md"_s, u"- [ ] a 📅 2024-05-06\n- [ ] b 📅 2024-05-07"_s } }, clock));
        // Works for both modes: an inline pass has already sent its signal by now, while a
        // background pass needs the event loop to run.
        QTRY_COMPARE_WITH_TIMEOUT(passes.size(), 1, 10'000);
        center.clearRecord();

        scheduler.reschedule(parse(
            { { u"A.md"_s, u"- [ ] a, edited 📅 2024-05-06\n- [ ] b 📅 2024-05-07"_s } }, clock));
        QTRY_COMPARE_WITH_TIMEOUT(passes.size(), 2, 10'000);
        // The edited title forces one write. Without a write the count of changes to a shared list
        // would be zero whatever the scheduler held on to.
        QCOMPARE(center.additions.size(), 1);
        QCOMPARE(center.changesOfASharedList, 0);
    }

    // A pending reminder follows its task when the task's text, priority or due day changes,
    // and when lines shift so that its identifier now names another task.
    void aPendingReminderFollowsItsTask_data()
    {
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("titles"); // of lines 0 and 1 after the change
        QTest::addColumn<QList<QDate>>("days");
        // How many requests the second pass has to write; reminders that stay the same are not
        // written again.
        QTest::addColumn<int>("additions");

        QTest::newRow("text changed")
            << u"- [ ] pay the rent 📅 2024-05-06\n- [ ] water plants 📅 2024-05-07"_s
            << QStringList { u"pay the rent"_s, u"water plants"_s }
            << QList { QDate(2024, 5, 6), QDate(2024, 5, 7) } << 1;
        QTest::newRow("moved to next week")
            << u"- [ ] pay rent 📅 2024-05-13\n- [ ] water plants 📅 2024-05-07"_s
            << QStringList { u"pay rent"_s, u"water plants"_s }
            << QList { QDate(2024, 5, 13), QDate(2024, 5, 7) } << 1;
        QTest::newRow("priority added")
            << u"- [ ] pay rent ⏫ 📅 2024-05-06\n- [ ] water plants 📅 2024-05-07"_s
            << QStringList { u"pay rent"_s, u"water plants"_s }
            << QList { QDate(2024, 5, 6), QDate(2024, 5, 7) } << 1;
        QTest::newRow("a line inserted above")
            << u"- [ ] call mum 📅 2024-05-08\n- [ ] pay rent 📅 2024-05-06\n- [ ] water plants 📅 2024-05-07"_s
            << QStringList { u"call mum"_s, u"pay rent"_s }
            << QList { QDate(2024, 5, 8), QDate(2024, 5, 6) } << 3;
        // The added date is a scheduled date, which no part of the request shows, so the pending
        // reminder is already right and nothing is written.
        QTest::newRow("nothing the user sees changed")
            << u"- [ ] pay rent ⏳ 2024-05-05 📅 2024-05-06\n- [ ] water plants 📅 2024-05-07"_s
            << QStringList { u"pay rent"_s, u"water plants"_s }
            << QList { QDate(2024, 5, 6), QDate(2024, 5, 7) } << 0;
    }
    void aPendingReminderFollowsItsTask()
    {
        QFETCH(QString, after);
        QFETCH(QStringList, titles);
        QFETCH(QList<QDate>, days);
        QFETCH(int, additions);
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());
        scheduler.reschedule(parse(
            { { u"A.md"_s, u"- [ ] pay rent 📅 2024-05-06\n- [ ] water plants 📅 2024-05-07"_s } },
            clock));
        center.clearRecord();

        scheduler.reschedule(parse({ { u"A.md"_s, after } }, clock));

        QCOMPARE(center.additions.size(), additions);
        QVERIFY(center.removals.isEmpty()); // replaced under the same identifier
        for (int line = 0; line < 2; ++line) {
            // Looks the request up by identifier, as a replaced request need not keep its place in
            // the list.
            const auto request = std::find_if(
                center.pending.cbegin(), center.pending.cend(), [&](const NotificationRequest &r) {
                    return r.identifier == identifier(u"A.md"_s, line);
                });
            // A failed QVERIFY leaves the test function, so the end iterator is not dereferenced
            // below.
            QVERIFY(request != center.pending.cend());
            QCOMPARE(request->title, titles[line]);
            QCOMPARE(request->trigger.date, days[line]);
        }
    }

    void withoutPermissionItRemovesEveryOwnRequest_data()
    {
        using Status = LocalNotificationCenter::AuthorizationStatus;
        // The second column tells whether the status lets the scheduler work. Provisional counts
        // as permission; ephemeral is treated like denied.
        QTest::addColumn<Status>("status");
        QTest::addColumn<bool>("schedules");
        QTest::newRow("authorized") << Status::Authorized << true;
        QTest::newRow("provisional") << Status::Provisional << true;
        QTest::newRow("not determined") << Status::NotDetermined << false;
        QTest::newRow("denied") << Status::Denied << false;
        QTest::newRow("ephemeral") << Status::Ephemeral << false;
    }
    void withoutPermissionItRemovesEveryOwnRequest()
    {
        QFETCH(LocalNotificationCenter::AuthorizationStatus, status);
        QFETCH(bool, schedules);
        FakeClock clock;
        FakeNotificationCenter center;
        NotificationScheduler scheduler(center, clock, usEnglish());
        const TasksByFile tasks = parse(
            { { u"A.md"_s, u"- [ ] a 📅 2024-05-06"_s }, { u"B.md"_s, u"- [ ] b 📅 2024-05-06"_s } },
            clock);
        // Runs before the row's status is set, so there are two reminders of its own to keep or to
        // remove.
        scheduler.reschedule(tasks);
        center.pending.append(otherAppRequest());
        center.clearRecord();

        center.status = status; // changed in the desktop's settings meanwhile
        scheduler.reschedule(tasks);

        QCOMPARE(scheduler.authorizationGranted(), schedules);
        if (schedules) {
            QVERIFY(center.removals.isEmpty());
            // Both of its own reminders and the other program's request are still there.
            QCOMPARE(center.pending.size(), 3);
        } else {
            QCOMPARE(center.removals.size(), 1); // one call for all of them
            QCOMPARE(center.pending, QList { otherAppRequest() });
            QVERIFY(center.additions.isEmpty());
        }

        // Nothing of ours pending: nothing to remove, and no call for it.
        center.clearRecord();
        // Repeats the pass under the same status. In the permitted rows its own reminders are
        // still pending, but they match the tasks, so there is no removal there either.
        scheduler.reschedule(tasks);
        QVERIFY(center.removals.isEmpty());
    }

    void aRefusedRequestIsLoggedAndTheOthersStillAdded()
    {
        FakeClock clock;
        FakeNotificationCenter center;
        center.refusals.insert(identifier(u"A.md"_s, 0), u"Disk full"_s);
        NotificationScheduler scheduler(center, clock, usEnglish());
        Log::Capture capture;

        scheduler.reschedule(
            parse({ { u"A.md"_s, u"- [ ] a 📅 2024-05-06\n- [ ] b 📅 2024-05-06"_s } }, clock));

        QCOMPARE(identifiersOf(center.pending), QStringList { identifier(u"A.md"_s, 1) });
        const Log::Line expected { u"NotificationScheduler"_s, Log::Level::Error,
            u"Failed to add request "_s + identifier(u"A.md"_s, 0) + u": Disk full"_s };
        // Compares all captured lines, so an extra message, for instance about the request that
        // succeeded, would fail the test too.
        QCOMPARE(capture.lines(), QList<Log::Line> { expected });
    }

    // The first request is refused with an error, so the second call shows that even a failed
    // attempt counts as having asked. The scheduler is held by pointer so that it can be replaced
    // while the centre, with its count of requests, lives on.
    void permissionIsAskedOncePerRun()
    {
        FakeClock clock;
        FakeNotificationCenter center;
        center.grantsAuthorization = false;
        center.authorizationError = u"The server went away"_s;
        auto scheduler = std::make_unique<NotificationScheduler>(center, clock, usEnglish());
        Log::Capture capture;

        scheduler->requestAuthorizationIfNeeded();
        scheduler->requestAuthorizationIfNeeded();

        QCOMPARE(center.authorizationRequests, 1);
        QCOMPARE(scheduler->authorizationGranted(), false);
        // The skipped second call logs nothing, so the error text appears once.
        QCOMPARE(capture.texts(u"NotificationScheduler"),
            QStringList { u"Authorization request failed: The server went away"_s });

        // A new run (a new scheduler) asks again.
        scheduler = std::make_unique<NotificationScheduler>(center, clock, usEnglish());
        center.grantsAuthorization = true;
        center.authorizationError.clear();
        scheduler->requestAuthorizationIfNeeded();
        // The count goes from 1 to 2: the memory of having asked belongs to the scheduler object,
        // and a new one starts without it.
        QCOMPARE(center.authorizationRequests, 2);
        QCOMPARE(scheduler->authorizationGranted(), true);
    }

    // Built without a centre (as before the desktop's is known), it schedules nothing.
    void withoutACentreNothingIsScheduled()
    {
        FakeClock clock;
        NotificationScheduler scheduler(clock);
        scheduler.requestAuthorizationIfNeeded();
        // The due date lies far ahead, so that a date already past can't be the reason why nothing
        // is scheduled. There is no centre to inspect here; the calls just have to return, with
        // permission still not granted.
        scheduler.reschedule(parse({ { u"A.md"_s, u"- [ ] a 📅 2099-05-06"_s } }, clock));
        QCOMPARE(scheduler.authorizationGranted(), false);
    }
};

} // namespace Quorrel

// The .moc file included below is needed because the Q_OBJECT class is defined in a .cpp file; it
// supplies the meta-object code through which Qt Test finds the private slots and their _data()
// functions.
QRL_TEST_MAIN(Quorrel::NotificationSchedulerTest)
#include "notificationschedulertest.moc"
