/*
 * Drives DesktopNotificationCenter through real D-Bus calls against a fake notification server on
 * the session bus, with a hand-set clock and a JSON store in a temporary folder. A request goes in
 * through add() or apply(), is written to the store, and goes out as a Notify call once checkDue()
 * finds its minute reached. Building another centre on the same store path stands for a new run of
 * the program. Bus replies arrive through the event loop, so results that depend on them are
 * polled with QTRY macros, while direct results are compared at once.
 */
#include <QDBusConnection>
#include <QDir>
#include <QJsonDocument>
#include <QTemporaryDir>

#include <sys/stat.h>

#include "platform/files/apppaths.h"
#include "platform/logging/log.h"
#include "platform/notifications/desktopnotificationcenter.h"
#include "testlib/fakenotificationserver.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::FakeNotificationServer;

namespace Quorrel {

namespace {

using Status = LocalNotificationCenter::AuthorizationStatus;

// The time the centre sees; the tests move it by hand.
struct TestTime {
    // In May Berlin is two hours ahead of UTC, so this 08:00 is 06:00 UTC. The name of a file set
    // aside is checked against that UTC time.
    QDateTime now = QDateTime(QDate(2024, 5, 3), QTime(8, 0), QTimeZone("Europe/Berlin"));
    QTimeZone zone = QTimeZone("Europe/Berlin");

    // Both lambdas capture this, so a centre sees each later change of the clock or zone at its
    // next reading. The TestTime must therefore stay where it is and outlive the centre; the tests
    // declare it first, so it is destroyed last.
    DesktopNotificationCenter::TimeSource source()
    {
        return { [this] { return now; }, [this] { return zone; } };
    }
    // Keeps the calendar day that the present moment has in zone and replaces the time of day. A
    // test that changes the zone has to do so before calling this, or the wall time is set in the
    // old one.
    void setWallTime(QTime time) { now = QDateTime(now.toTimeZone(zone).date(), time, zone); }
};

// The trigger takes only the hour and minute, so seconds in time are dropped. Passing QDate()
// gives a trigger without a valid day, which the refusal tests rely on. The body text stays the
// same whatever time is asked for.
NotificationRequest request(const QString &identifier, QTime time,
    const QString &title = u"Water the plants"_s, QDate date = QDate(2024, 5, 3))
{
    return { identifier, title, u"🔼"_s, u"Due May 3, 2024, 9:00\u202FAM"_s,
        { date, time.hour(), time.minute() },
        QJsonObject { { u"filePath"_s, u"/v/A.md"_s }, { u"lineIndex"_s, 4 } } };
}

// Returns the permission bits without the file type, so a plain 0600 can be compared directly. A
// path that cannot be read gives 0, which fails those comparisons just as a wrong mode does.
unsigned modeOf(const QString &path)
{
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return 0;
    return unsigned(info.st_mode & 07777);
}

// Picks either the accepted or the refused calls, never both, and keeps the order in which the
// server recorded them.
QStringList summaries(const QJsonArray &calls, bool refused = false)
{
    QStringList texts;
    for (const QJsonValue &call : calls) {
        if (call["refused"_L1].toBool() == refused)
            texts.append(call["summary"_L1].toString());
    }
    return texts;
}

} // namespace

class DesktopNotificationCenterTest : public QObject {
    Q_OBJECT

    QString m_storePath;
    // Replaced before each test function; destroying the old QTemporaryDir deletes its folder, so
    // no store carries over from one test to the next.
    std::unique_ptr<QTemporaryDir> m_dir;

    // Every centre made within one test shares the store path, so a second call reads what an
    // earlier centre has written. The caller keeps time alive for as long as the centre.
    std::unique_ptr<DesktopNotificationCenter> makeCenter(TestTime &time)
    {
        return std::make_unique<DesktopNotificationCenter>(
            QDBusConnection::sessionBus(), m_storePath, time.source());
    }

private Q_SLOTS:
    void initTestCase()
    {
        // A skip raised in initTestCase() skips all the test functions, not just this one.
        if (!FakeNotificationServer::isAvailable())
            QSKIP("needs the private session bus that ctest runs this test in");
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        // The folders below the temporary one do not exist yet, so a centre has to create them
        // before it can save.
        m_storePath = m_dir->path() + u"/data/Notifications/pending-requests.json"_s;
    }

    void authorizationFollowsTheServer()
    {
        TestTime time;
        const auto center = makeCenter(time);
        QCOMPARE(center->authorizationStatus(), Status::Denied);
        // Starts empty, so the comparison right after the request also proves that the callback
        // ran before requestAuthorization() returned.
        std::optional<bool> granted;
        center->requestAuthorization([&](bool answer, const QString &) { granted = answer; });
        QCOMPARE(granted, std::optional(false));

        FakeNotificationServer server;
        QString problem;
        QVERIFY2(server.start(&problem), qPrintable(problem));
        // The centre is not told about the new server directly; it learns of it while QTRY runs
        // the event loop, and the same holds for the server's end below.
        QTRY_COMPARE_WITH_TIMEOUT(center->authorizationStatus(), Status::Authorized, 30'000);
        center->requestAuthorization([&](bool answer, const QString &) { granted = answer; });
        QCOMPARE(granted, std::optional(true));

        server.stop();
        QTRY_COMPARE_WITH_TIMEOUT(center->authorizationStatus(), Status::Denied, 30'000);
    }

    // On a session bus the program gets the freedesktop centre, kept in its data folder.
    void theSessionsCentreIsTheDesktopOne()
    {
        const std::unique_ptr<LocalNotificationCenter> center
            = LocalNotificationCenter::forSession();
        QVERIFY(dynamic_cast<DesktopNotificationCenter *>(center.get()));
        // The added slash makes this a test for a path inside the folder; a sibling whose name
        // merely begins the same way would not pass.
        QVERIFY(DesktopNotificationCenter::defaultStorePath().startsWith(
            AppPaths::notificationsDirectory() + u'/'));
    }

    // The requests hold task text: the file is the user's alone, and it outlives the run.
    void requestsAreKeptPrivatelyAcrossRuns()
    {
        TestTime time;
        // Both triggers lie after the clock's 08:00 on May 3, so neither becomes due and the list
        // changes only through the calls made here.
        const QList<NotificationRequest> kept { request(u"qrl.task./v/A.md:4"_s, QTime(9, 0)),
            request(u"other"_s, QTime(9, 30), u"Lunch"_s, QDate(2024, 5, 4)) };
        {
            const auto center = makeCenter(time);
            QVERIFY(center->add(request(u"qrl.task./v/A.md:4"_s, QTime(9, 0), u"old"_s)));
            for (const NotificationRequest &r : kept)
                QVERIFY(center->add(r)); // the first replaces the earlier one of its id
            QCOMPARE(center->pendingRequests(), kept);
        }
        // The first centre is gone by now, so the file has to be on disk already. The modes are
        // compared exactly: any bit for group or others, on the file or its folder, fails.
        QCOMPARE(modeOf(m_storePath), 0600u);
        QCOMPARE(modeOf(QFileInfo(m_storePath).path()), 0700u);

        const auto center = makeCenter(time);
        QCOMPARE(center->pendingRequests(), kept);
        // An id that is not pending is passed over and does not stop the removal of the others.
        center->removePendingRequests({ u"other"_s, u"never added"_s });
        QCOMPARE(center->pendingRequests(), kept.mid(0, 1));
    }

    // A batch removes, replaces in place, appends and refuses as the single calls do, and is
    // kept like them.
    void aBatchChangesThePendingRequestsInOneStep()
    {
        TestTime time;
        const auto center = makeCenter(time);
        for (const QString &id : { u"a"_s, u"b"_s, u"c"_s })
            QVERIFY(center->add(request(id, QTime(9, 0))));
        const NotificationRequest renamed = request(u"a"_s, QTime(10, 0), u"Feed the cat"_s);
        const NotificationRequest added = request(u"d"_s, QTime(11, 0));

        // Traced: removing b leaves a, c; renamed takes a's place; the empty id is refused; d goes
        // to the end; e is refused for its invalid date. The result is renamed, c, d.
        const auto refused = center->apply({ { u"b"_s, u"never added"_s },
            { renamed, request(QString(), QTime(9, 0)), added,
                request(u"e"_s, QTime(9, 0), u"t"_s, QDate()) } });

        // Refusals are pairs of identifier and reason in the order of the additions, so the
        // request with the empty id comes first and e second.
        QCOMPARE(refused.size(), 2);
        QCOMPARE(refused[1].first, u"e"_s);
        QVERIFY(!refused[0].second.isEmpty());
        const QList<NotificationRequest> expected { renamed, request(u"c"_s, QTime(9, 0)), added };
        QCOMPARE(center->pendingRequests(), expected);
        QCOMPARE(center->nextCheckInterval(), 60'000); // 09:00 is an hour away
        // Each try builds a new centre that reads the file again, which allows for a write that
        // lands after apply() has returned.
        QTRY_COMPARE_WITH_TIMEOUT(makeCenter(time)->pendingRequests(), expected, 30'000);
        // Nothing to change: nothing written or refused.
        QVERIFY(center->apply({ { u"b"_s }, {} }).isEmpty());
        QCOMPARE(center->pendingRequests(), expected);
    }

    // A centre with nothing pending keeps a batch's list as it came, every request in place,
    // without copying one; a batch naming a request twice keeps the later one at the earlier
    // place, as two additions would.
    void aFirstBatchIsKeptAsItCame()
    {
        TestTime time;
        const auto center = makeCenter(time);
        QList<NotificationRequest> additions { request(u"a"_s, QTime(9, 0)),
            request(QString(), QTime(9, 0)), request(u"b"_s, QTime(10, 0)) };
        // The address of the list's buffer is noted before the move. Finding the same address in
        // pendingRequests() later shows that the buffer was taken over, and that the refused
        // middle entry was removed within it.
        const NotificationRequest *storage = additions.constData();
        const auto refused = center->apply({ {}, std::move(additions) });
        QCOMPARE(refused.size(), 1);
        const QList<NotificationRequest> expected { request(u"a"_s, QTime(9, 0)),
            request(u"b"_s, QTime(10, 0)) };
        QCOMPARE(center->pendingRequests(), expected);
        QCOMPARE(center->pendingRequests().constData(), storage);
        QCOMPARE(center->nextCheckInterval(), 60'000); // checked every minute at least

        const auto twice = makeCenter(time);
        // The first centre is still alive and shares the store, so both ids are removed to make
        // this one start empty whatever it has read.
        twice->removePendingRequests({ u"a"_s, u"b"_s });
        const NotificationRequest renamed = request(u"a"_s, QTime(9, 0), u"Feed the cat"_s);
        // Traced: a, b, then a again under a new title. The third replaces the first in its place,
        // giving renamed, b, and the replacement does not count as a refusal.
        QVERIFY(twice
                    ->apply({ {},
                        { request(u"a"_s, QTime(9, 0)), request(u"b"_s, QTime(10, 0)), renamed } })
                    .isEmpty());
        QCOMPARE(twice->pendingRequests(),
            (QList<NotificationRequest> { renamed, request(u"b"_s, QTime(10, 0)) }));
    }

    void aRequestWithoutIdentifierOrTimeIsRefused()
    {
        TestTime time;
        const auto center = makeCenter(time);
        QString error;
        // A refusal returns false and puts its reason in error; nothing is added to the pending
        // list.
        QVERIFY(!center->add(request(QString(), QTime(9, 0)), &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(!center->add(request(u"x"_s, QTime(9, 0), u"t"_s, QDate()), &error));
        QVERIFY(center->pendingRequests().isEmpty());
    }

    void anUnreadableStoreIsSetAside_data()
    {
        QTest::addColumn<QByteArray>("content");
        // The rows fail at different depths: broken syntax, valid JSON of the wrong shape, an
        // unknown version, a missing field, and a date that no calendar has. In each case the file
        // as a whole is set aside.
        QTest::newRow("not JSON") << QByteArray("{\"version\": 1, \"requ");
        QTest::newRow("another program's array") << QByteArray("[1, 2]");
        QTest::newRow("a later version") << QByteArray("{\"version\": 2, \"requests\": []}");
        QTest::newRow("a request without a title")
            << QByteArray("{\"version\": 1, \"requests\": [{\"identifier\": \"a\", \"subtitle\": "
                          "\"\", \"body\": \"\", \"userInfo\": {}, \"trigger\": {\"year\": 2024, "
                          "\"month\": 5, \"day\": 3, \"hour\": 9, \"minute\": 0}}]}");
        QTest::newRow("a trigger on a day that does not exist")
            << QByteArray("{\"version\": 1, \"requests\": [{\"identifier\": \"a\", \"title\": "
                          "\"t\", \"subtitle\": \"\", \"body\": \"\", \"userInfo\": {}, "
                          "\"trigger\": {\"year\": 2024, \"month\": 2, \"day\": 30, \"hour\": 9, "
                          "\"minute\": 0}}]}");
    }
    void anUnreadableStoreIsSetAside()
    {
        QFETCH(QByteArray, content);
        QDir().mkpath(QFileInfo(m_storePath).path());
        QFile file(m_storePath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(content);
        file.close();
        TestTime time;
        // 08:00:05 in Berlin is 06:00:05 UTC, which gives the suffix 20240503T060005Z expected
        // below.
        time.setWallTime(QTime(8, 0, 5));
        // Has to exist before the centre does, so that a message logged while the store is first
        // read is caught.
        Log::Capture capture;

        const auto center = makeCenter(time);

        QVERIFY(center->pendingRequests().isEmpty());
        const QString aside = m_storePath + u".unreadable-20240503T060005Z"_s;
        QFile setAside(aside);
        QVERIFY(setAside.open(QIODevice::ReadOnly));
        QCOMPARE(setAside.readAll(), content);
        // The log line carries a placeholder instead of the path, and comparing the whole list
        // shows that one line was logged.
        QCOMPARE(capture.texts(u"NotificationCenter"),
            QStringList { u"Moved unreadable pending reminders to <private>"_s });

        // A fresh file is started and read back.
        QVERIFY(center->add(request(u"a"_s, QTime(9, 0))));
        QTRY_COMPARE_WITH_TIMEOUT(makeCenter(time)->pendingRequests().size(), 1, 30'000);
    }

    // The timer sleeps until the earliest request, but never longer than a minute, and
    // reads the trigger as wall-clock time in the current zone.
    void theTimerWakesForTheEarliestRequestOrWithinAMinute_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QList<QTime>>("triggers");
        QTest::addColumn<int>("interval");
        // With nothing pending the interval is -1, meaning that no check is planned.
        QTest::newRow("nothing pending") << QByteArray("UTC") << QList<QTime> {} << -1;
        // From 08:58:30 to 08:59 is 30 s, or 30,000 ms; the later 09:00 has no influence.
        QTest::newRow("in 30 s") << QByteArray("Europe/Berlin")
                                 << QList { QTime(8, 59), QTime(9, 0) } << 30'000;
        // The same wall times in another zone must give the same wait. A trigger read in a fixed
        // zone would be hours off and miss 30,000.
        QTest::newRow("in 30 s, New York")
            << QByteArray("America/New_York") << QList { QTime(8, 59) } << 30'000;
        // 11:00 is 2 h 1 min 30 s away, so the one-minute limit decides.
        QTest::newRow("in two hours") << QByteArray("UTC") << QList { QTime(11, 0) } << 60'000;
    }
    void theTimerWakesForTheEarliestRequestOrWithinAMinute()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QList<QTime>, triggers);
        QFETCH(int, interval);
        TestTime time;
        time.zone = QTimeZone(zone);
        time.setWallTime(QTime(8, 58, 30));
        const auto center = makeCenter(time);
        // The trigger's text serves as its id, so several triggers in a row stay separate
        // requests.
        for (const QTime trigger : triggers)
            QVERIFY(center->add(request(trigger.toString(), trigger)));
        QCOMPARE(center->nextCheckInterval(), interval);
    }

    void aDueRequestIsShownOnceAndDropped()
    {
        FakeNotificationServer server;
        QString problem;
        QVERIFY2(server.start(&problem), qPrintable(problem));
        TestTime time;
        time.setWallTime(QTime(8, 59, 30));
        const auto center = makeCenter(time);
        QVERIFY(center->add(request(u"qrl.task./v/A.md:4"_s, QTime(9, 0))));
        QVERIFY(center->add(request(u"later"_s, QTime(10, 0), u"Later"_s)));
        QCOMPARE(center->nextCheckInterval(), 30'000);

        // One second past the trigger: a check that comes a little late still counts the request
        // as due.
        time.setWallTime(QTime(9, 0, 1));
        center->checkDue(); // what the timer or a clock change does

        QTRY_COMPARE_WITH_TIMEOUT(server.calls().size(), 1, 30'000);
        // Subtitle and body are joined by a line break, since Notify has a single body argument. A
        // replacesId of 0 asks for a new notification and a timeout of -1 leaves the duration to
        // the server. The whole object is compared, so an additional hint would fail too.
        const QJsonObject expected {
            { u"appName"_s, u"Quorrel"_s },
            { u"replacesId"_s, 0 },
            { u"appIcon"_s, u"com.pellwick.quorrel"_s },
            { u"summary"_s, u"Water the plants"_s },
            { u"body"_s, u"🔼\nDue May 3, 2024, 9:00\u202FAM"_s },
            { u"actions"_s, QJsonArray() },
            { u"hints"_s,
                QJsonObject { { u"desktop-entry"_s, u"com.pellwick.quorrel"_s },
                    { u"sound-name"_s, u"message-new-instant"_s } } },
            { u"timeout"_s, -1 },
            { u"refused"_s, false },
        };
        QCOMPARE(server.calls()[0].toObject(), expected);
        QCOMPARE(
            center->pendingRequests(), QList { request(u"later"_s, QTime(10, 0), u"Later"_s) });

        // Checking again, or a new run on the same file, never shows it a second time. Calls
        // are answered in order, so a Notify sent by now is in the record.
        center->checkDue();
        QCOMPARE(makeCenter(time)->pendingRequests().size(), 1);
        QCOMPARE(summaries(server.calls()), QStringList { u"Water the plants"_s });
    }

    // Reminders whose minute passed while the program was not running are shown at the
    // next start, once.
    void remindersMissedWhileNotRunningAreShownAtStart()
    {
        TestTime time;
        {
            const auto center = makeCenter(time);
            QVERIFY(center->add(request(u"missed"_s, QTime(9, 0), u"Missed"_s)));
            QVERIFY(center->add(request(u"ahead"_s, QTime(9, 0), u"Ahead"_s, QDate(2024, 5, 4))));
        }
        FakeNotificationServer server;
        QString problem;
        QVERIFY2(server.start(&problem), qPrintable(problem));
        // Nine hours after the missed reminder and still before the other one, which is due the
        // next morning.
        time.setWallTime(QTime(18, 0));

        {
            // Nothing here calls checkDue(): creating the centre and running the event loop must
            // be enough to show the missed reminder.
            const auto center = makeCenter(time);
            QTRY_COMPARE_WITH_TIMEOUT(
                summaries(server.calls()), QStringList { u"Missed"_s }, 30'000);
            QCOMPARE(center->pendingRequests().size(), 1);
        }
        const auto again = makeCenter(time);
        QCOMPARE(again->pendingRequests().size(), 1);
        QCOMPARE(summaries(server.calls()), QStringList { u"Missed"_s });
    }

    // A refusing server costs one log line; the reminder is tried again at every reading of
    // the pending list (each reschedule) and the timer's checks, and shown once it works.
    void aRefusedReminderIsLoggedAndRetried()
    {
        FakeNotificationServer server;
        QString problem;
        QVERIFY2(server.start(&problem), qPrintable(problem));
        server.setRefusing(true);
        TestTime time;
        const auto center = makeCenter(time);
        QVERIFY(center->add(request(u"qrl.task./v/A.md:4"_s, QTime(9, 0))));
        Log::Capture capture;

        time.setWallTime(QTime(9, 5));
        // The server records the refused call, and the centre logs the failure once the error
        // reply arrives.
        center->checkDue();
        QTRY_COMPARE_WITH_TIMEOUT(capture.texts(u"NotificationCenter").size(), 1, 30'000);
        QVERIFY(capture.texts(u"NotificationCenter")[0].startsWith(
            u"Could not show reminder <private>: "_s));
        // Waiting to be retried, it is never reported as pending: a reschedule must not take
        // it for stale.
        QTRY_COMPARE_WITH_TIMEOUT(
            center->nextCheckInterval(), DesktopNotificationCenter::maximumCheckInterval, 30'000);
        // This reading does two things: it returns an empty list although a reminder is waiting,
        // and it sends that reminder again. The second refused call awaited next comes from it.
        QVERIFY(center->pendingRequests().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(summaries(server.calls(), true).size(), 2, 30'000);
        // Waits until the second refusal has been handled; only then does the unchanged count of
        // log lines show that a repeated failure is not logged again.
        QTRY_COMPARE_WITH_TIMEOUT(
            center->nextCheckInterval(), DesktopNotificationCenter::maximumCheckInterval, 30'000);
        QCOMPARE(capture.texts(u"NotificationCenter").size(), 1);

        server.setRefusing(false);
        // Again the reading itself starts the retry, which the server now accepts.
        QVERIFY(center->pendingRequests().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(
            summaries(server.calls()), QStringList { u"Water the plants"_s }, 30'000);
        QTRY_COMPARE_WITH_TIMEOUT(capture.texts(u"NotificationCenter").size(), 2, 30'000);
        QCOMPARE(capture.texts(u"NotificationCenter")[1],
            u"The notification server shows reminders again"_s);
        center->checkDue();
        QCOMPARE(summaries(server.calls()), QStringList { u"Water the plants"_s });
        // The reminder was dropped once shown, so nothing is left to wait for and the interval
        // returns to -1.
        QCOMPARE(center->nextCheckInterval(), -1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::DesktopNotificationCenterTest)
#include "desktopnotificationcentersession.moc"
