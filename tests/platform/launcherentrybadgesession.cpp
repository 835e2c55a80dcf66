// The badge on a real session bus: the launcher-entry Update signal carries the application's
// URI and the count, and hides the badge at zero.
#include <QDBusConnection>
#include <QSignalSpy>

#include "platform/desktop/launcherentrybadgesink.h"
#include "platform/desktop/nullbadgesink.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

// Receives the signals a dock would listen to.
class LauncherEntryListener : public QObject {
    Q_OBJECT

public:
    // Each signal in order of arrival, as the application URI and its properties.
    QList<std::pair<QString, QVariantMap>> updates;

public Q_SLOTS:
    // The parameter types must match the signature in the SLOT text below, since the bus
    // connection finds this slot by its string form.
    void update(const QString &appURI, const QVariantMap &properties)
    {
        updates.append({ appURI, properties });
    }
};

class LauncherEntryBadgeSession : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void updateSignalCarriesTheCount()
    {
        QDBusConnection bus = QDBusConnection::sessionBus();
        QVERIFY2(bus.isConnected(), "needs a session bus (run under dbus-run-session)");
        LauncherEntryListener listener;
        // The empty service and path match any sender and object, so only the interface and signal
        // name select what arrives.
        QVERIFY(bus.connect(QString(), QString(), u"com.canonical.Unity.LauncherEntry"_s,
            u"Update"_s, &listener, SLOT(update(QString, QVariantMap))));
        const std::unique_ptr<BadgeSink> badge = BadgeSink::forSession();
        // Without this check a session that gets some other sink would fail later, as a timeout
        // with no clear cause.
        QVERIFY(dynamic_cast<LauncherEntryBadgeSink *>(badge.get()));

        badge->setCount(5);
        // The signal arrives through the event loop, so the test has to wait for it while events
        // are processed.
        QTRY_COMPARE_WITH_TIMEOUT(listener.updates.size(), 1, 20000);
        QCOMPARE(listener.updates.first().first, u"application://com.pellwick.quorrel.desktop"_s);
        const QVariantMap shown = listener.updates.first().second;
        QCOMPARE(shown.value(u"count"_s).toLongLong(), 5);
        // toLongLong would convert a smaller integer too, so the type is checked apart from the
        // value: the count has to travel as a 64-bit integer.
        QCOMPARE(shown.value(u"count"_s).metaType(), QMetaType::fromType<qint64>());
        QCOMPARE(shown.value(u"count-visible"_s).toBool(), true);

        badge->setCount(0);
        QTRY_COMPARE_WITH_TIMEOUT(listener.updates.size(), 2, 20000);
        QCOMPARE(listener.updates.last().second.value(u"count-visible"_s).toBool(), false);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::LauncherEntryBadgeSession)
#include "launcherentrybadgesession.moc"
