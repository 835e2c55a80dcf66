/*
 * Checks that the system zone follows the TZ variable at once and is built again just when TZ has
 * changed, as the build counter of the calling thread shows. The tests change the process
 * environment, so cleanup() has to run between them.
 */
#include <QTimeZone>

#include "model/datecontext.h"
#include "model/systemclock.h"
#include "model/systemzone.h"
#include "testlib/testmain.h"

using namespace Quorrel;

class SystemZoneTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void askingAgainBuildsNoZone();
    void aChangedZoneIsSeenAtOnce_data();
    void aChangedZoneIsSeenAtOnce();
};

void SystemZoneTest::cleanup()
{
    // Qt Test calls this after each test function and each data row, so a row starts from UTC
    // whatever zone the row before it had set.
    qputenv("TZ", "UTC");
}

void SystemZoneTest::askingAgainBuildsNoZone()
{
    const QTimeZone first = SystemZone::current();
    const int builds = SystemZone::buildsOnThisThread();
    QVERIFY(builds >= 1);
    const SystemClock clock;
    for (int i = 0; i < 100; ++i) {
        QCOMPARE(clock.zone(), first);
        QCOMPARE(DateContext::system().zone, first);
    }
    QCOMPARE(SystemZone::buildsOnThisThread(), builds);
    QCOMPARE(first, QTimeZone::systemTimeZone());
}

void SystemZoneTest::aChangedZoneIsSeenAtOnce_data()
{
    QTest::addColumn<QByteArray>("tz");
    QTest::addColumn<QByteArray>("zone");

    QTest::newRow("a named zone") << QByteArray("Europe/Berlin") << QByteArray("Europe/Berlin");
    QTest::newRow("another named zone")
        << QByteArray("America/New_York") << QByteArray("America/New_York");
    QTest::newRow("a zone file named with a colon")
        << QByteArray(":Asia/Tokyo") << QByteArray("Asia/Tokyo");
}

void SystemZoneTest::aChangedZoneIsSeenAtOnce()
{
    QFETCH(QByteArray, tz);
    QFETCH(QByteArray, zone);

    const SystemClock clock;
    QCOMPARE(clock.zone(), QTimeZone("UTC"));
    // Counted after the UTC zone was asked for, so that its build is not part of the difference.
    const int builds = SystemZone::buildsOnThisThread();
    qputenv("TZ", tz);
    QCOMPARE(clock.zone().id(), zone);
    QCOMPARE(clock.zone(), QTimeZone::systemTimeZone());
    // Two requests since the change, one build. Going back to UTC below costs another, hence
    // builds + 2 there.
    QCOMPARE(SystemZone::buildsOnThisThread(), builds + 1);
    // And back, as soon as it changes back.
    qputenv("TZ", "UTC");
    QCOMPARE(clock.context().zone, QTimeZone("UTC"));
    QCOMPARE(SystemZone::buildsOnThisThread(), builds + 2);
}

QRL_TEST_MAIN(SystemZoneTest)
#include "systemzonetest.moc"
