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
    return QDBusConnection::connectToBus(QDBusConnection::SessionBus, name);
}

} // namespace

class SingleInstanceSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void secondInstanceHandsItsRequestToTheFirst_data()
    {
        QTest::addColumn<SingleInstance::Request>("request");
        QTest::addColumn<bool>("quickAdd");
        QTest::newRow("Activate") << SingleInstance::Request::Activate << false;
        QTest::newRow("ShowQuickAdd") << SingleInstance::Request::ShowQuickAdd << true;
    }

    void secondInstanceHandsItsRequestToTheFirst()
    {
        QFETCH(SingleInstance::Request, request);
        QFETCH(bool, quickAdd);

        SingleInstance first;
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QSignalSpy activated(&first, &SingleInstance::activateRequested);
        QSignalSpy quickAdded(&first, &SingleInstance::showQuickAddRequested);

        SingleInstance second(otherConnection(u"second"_s));
        QCOMPARE(second.claim(), SingleInstance::Role::Secondary);
        QVERIFY(second.sendToRunning(request));
        QVERIFY(second.sendToRunning(request));

        QCOMPARE(activated.size(), quickAdd ? 0 : 2);
        QCOMPARE(quickAdded.size(), quickAdd ? 2 : 0);
    }

    void nameIsFreeAgainOnceTheFirstEnds()
    {
        {
            SingleInstance first;
            QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        }
        SingleInstance next(otherConnection(u"next"_s));
        QCOMPARE(next.claim(), SingleInstance::Role::Primary);
    }

    void nobodyToHandOverTo()
    {
        SingleInstance lone(otherConnection(u"lone"_s));
        QVERIFY(!lone.sendToRunning(SingleInstance::Request::Activate));
    }

    void withoutABusEveryProcessRunsAlone()
    {
        SingleInstance instance(QDBusConnection(u"never connected"_s));
        QCOMPARE(instance.claim(), SingleInstance::Role::Alone);
        QVERIFY(!instance.sendToRunning(SingleInstance::Request::ShowQuickAdd));
    }

    void otherInterfacesShareTheObject()
    {
        SingleInstance first;
        QCOMPARE(first.claim(), SingleInstance::Role::Primary);
        QVERIFY(first.busObject());
        QCOMPARE(QDBusConnection::sessionBus().objectRegisteredAt(SingleInstance::objectPath()),
            first.busObject());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SingleInstanceSession)
#include "singleinstancesession.moc"
