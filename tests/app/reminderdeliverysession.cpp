/*
 * Takes one reminder from Markdown text to a notification server. The scheduler turns parsed tasks
 * into pending requests held by the centre, and checkDue() sends those whose time has come to the
 * fake server, which records each call for the test to read. Scheduler and centre share one fake
 * clock, so a reminder falls due only when the test moves the time and calls checkDue().
 */
#include <QDBusConnection>
#include <QTemporaryDir>

#include "app/notificationscheduler.h"
#include "model/taskparser.h"
#include "platform/notifications/desktopnotificationcenter.h"
#include "testlib/fakeclock.h"
#include "testlib/fakenotificationserver.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::FakeClock;
using Quorrel::Test::FakeNotificationServer;

namespace Quorrel {

// The reminders end to end: a note's tasks, the scheduler, the desktop centre and a
// notification server on a private session bus.
class ReminderDeliveryTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // A skip here, before the first test function, makes Qt Test skip the whole class.
        if (!FakeNotificationServer::isAvailable())
            QSKIP("needs the private session bus that ctest runs this test in");
    }

    void movingTheClockPastNineShowsTheReminderOnce()
    {
        FakeNotificationServer server;
        QString problem;
        QVERIFY2(server.start(&problem), qPrintable(problem));
        const QTimeZone zone("Europe/Berlin");
        FakeClock clock(QDateTime(QDate(2024, 5, 3), QTime(8, 30), zone), zone);
        QTemporaryDir data;
        // The lambdas hold the clock by reference, so it must be declared before the centre and
        // outlive it.
        DesktopNotificationCenter center(QDBusConnection::sessionBus(),
            data.path() + u"/pending-requests.json"_s,
            { [&clock] { return clock.now(); }, [&clock] { return clock.zone(); } });
        NotificationScheduler scheduler(
            center, clock, QLocale(QLocale::English, QLocale::UnitedStates));
        const QUrl note = QUrl::fromLocalFile(u"/vaults/Home/Garden.md"_s);
        const TasksByFile tasks { { note,
            TaskParser::parse(u"- [ ] Water the plants 🔼 📅 2024-05-03\n"
                              "- [x] Buy seeds 📅 2024-05-03\n"
                              "- [ ] Mow the lawn 📅 2024-05-04\n"_s,
                note, {}, clock.context()) } };

        scheduler.requestAuthorizationIfNeeded();
        QVERIFY(scheduler.authorizationGranted());
        scheduler.reschedule(tasks);
        // Three tasks give two requests, as the ticked "Buy seeds" gets none.
        QCOMPARE(center.pendingRequests().size(), 2);

        // The tasks carry only a date and are due at 9:00, so 9:00:20 is past today's reminder but
        // a day short of the lawn's.
        clock.setNow(QDateTime(QDate(2024, 5, 3), QTime(9, 0, 20), zone));
        center.checkDue(); // as the clock watcher or the minute timer does

        // The call arrives over D-Bus, so the event loop has to run before it can be counted.
        QTRY_COMPARE_WITH_TIMEOUT(server.calls().size(), 1, 30'000);
        const QJsonObject shown = server.calls()[0].toObject();
        QCOMPARE(shown["summary"_L1].toString(), u"Water the plants"_s);
        // U+202F is the narrow no-break space the US English locale puts before AM; a plain space
        // would not compare equal.
        QCOMPARE(shown["body"_L1].toString(), u"🔼\nDue May 3, 2024, 9:00\u202FAM"_s);

        // The next publication neither brings it back nor drops tomorrow's.
        scheduler.reschedule(tasks);
        center.checkDue();
        QCOMPARE(center.pendingRequests().size(), 1);
        QCOMPARE(center.pendingRequests()[0].title, u"Mow the lawn"_s);
        QCOMPARE(server.calls().size(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ReminderDeliveryTest)
#include "reminderdeliverysession.moc"
