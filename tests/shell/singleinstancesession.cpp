// Runs on a private session bus (see tests/run-in-session.sh).
#include <QDBusConnection>
#include <QSignalSpy>

#include "shell/singleinstance.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// A second process's view of the bus: a connection of its own.
QDBusConnection otherConnection(const QString &name)
{
    // A connection opened under a new name has its own unique name on the bus, so its claim
    // competes with one made over the shared session connection. Reusing a name would return the
    // existing connection, so each test passes a different one.
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

// Each test makes its own instances and lets them go at its end, because the next test counts on
// the bus name being free.
class SingleInstanceSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondInstanceHandsItsRequestToTheFirst_data()
    {
        QTest::addColumn<SingleInstance::Request>("request");
        // The signal the first instance gives, once per request.
        QTest::addColumn<int>("signal");
        QTest::newRow("Activate") << SingleInstance::Request::Activate << 0;
        QTest::newRow("ShowQuickAdd") << SingleInstance::Request::ShowQuickAdd << 1;
        QTest::newRow("RunShortcut") << SingleInstance::Request::RunShortcut << 2;
    }

    void secondInstanceHandsItsRequestToTheFirst()
    {
        QFETCH(SingleInstance::Request, request);
        QFETCH(int, signal);

        SingleInstance first;
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        // The spies must be attached before anything is sent, as they record only later signals.
        QSignalSpy activated(&first, &SingleInstance::activateRequested);
        QSignalSpy quickAdded(&first, &SingleInstance::showQuickAddRequested);
        QSignalSpy shortcuts(&first, &SingleInstance::runShortcutRequested);

        SingleInstance second(otherConnection(u"second"_s));
        QCOMPARE(second.claim(), SingleInstance::Role::Secondary);
        // Sent twice, so that a signal given only for the first request would show. The id goes
        // along with all three kinds of request but is checked only for RunShortcut.
        QVERIFY(second.sendToRunning(request, u"SetFlagIntent"_s));
        QVERIFY(second.sendToRunning(request, u"SetFlagIntent"_s));

        // For ShowQuickAdd, signal is 1 and the counts must be 0, 2 and 0. They are read without
        // waiting, so the signals must have been given by the time sendToRunning returns.
        QCOMPARE(activated.size(), signal == 0 ? 2 : 0);
        QCOMPARE(quickAdded.size(), signal == 1 ? 2 : 0);
        QCOMPARE(shortcuts.size(), signal == 2 ? 2 : 0);
        if (signal == 2)
            QCOMPARE(shortcuts.first().first().toString(), u"SetFlagIntent"_s);
    }

    void nameIsFreeAgainOnceTheFirstEnds()
    {
        {
            // The inner scope destroys this instance, which must release the name before the next
            // claim.
            SingleInstance first;
            QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        }
        SingleInstance next(otherConnection(u"next"_s));
        QCOMPARE(next.claim(), SingleInstance::Role::Primary);
    }

    void nobodyToHandOverTo()
    {
        // No instance has claimed the name, so the request finds no receiver and the send reports
        // false.
        SingleInstance lone(otherConnection(u"lone"_s));
        QVERIFY(!lone.sendToRunning(SingleInstance::Request::Activate));
    }

    void withoutABusEveryProcessRunsAlone()
    {
        // A QDBusConnection made from an unknown name is simply not connected. The claim must then
        // give Alone, not Primary, and sending must fail.
        SingleInstance instance(QDBusConnection(u"never connected"_s));
        QCOMPARE(instance.claim(), SingleInstance::Role::Alone);
        QVERIFY(!instance.sendToRunning(SingleInstance::Request::ShowQuickAdd));
    }

    void otherInterfacesShareTheObject()
    {
        SingleInstance first;
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        // Checked first because objectRegisteredAt returns null for an empty path, and two nulls
        // would compare equal below.
        QVERIFY(first.busObject());
        QCOMPARE(QDBusConnection::sessionBus().objectRegisteredAt(SingleInstance::objectPath()),
            first.busObject());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SingleInstanceSession)
#include "singleinstancesession.moc"
