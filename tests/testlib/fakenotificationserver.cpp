/*
 * Runs a Python notification server as a child process and talks to it over the session bus.
 * start() launches the script and waits for its bus name, after which calls() and setRefusing()
 * reach it through a separate test interface under that same name. stop() ends the process and
 * then waits for the name to go, so that a following start() can't take the old registration for
 * its own.
 */
#include "testlib/fakenotificationserver.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusReply>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QThread>

namespace Quorrel::Test {

using namespace Qt::StringLiterals;

namespace {

const QString serviceName = u"org.freedesktop.Notifications"_s;

bool isRegistered()
{
    return QDBusConnection::sessionBus().interface()->isServiceRegistered(serviceName).value();
}

// Polls `condition` for up to `milliseconds`, letting the server's process run meanwhile.
template <typename Condition> bool waitFor(Condition condition, int milliseconds)
{
    const QDeadlineTimer deadline(milliseconds);
    // The condition is tested before the deadline, so one that already holds succeeds even with no
    // time left.
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QThread::msleep(10);
    }
    return true;
}

QDBusMessage testCall(const QString &method)
{
    return QDBusMessage::createMethodCall(serviceName, u"/org/freedesktop/Notifications"_s,
        u"com.pellwick.quorrel.Test.Notifications"_s, method);
}

} // namespace

FakeNotificationServer::~FakeNotificationServer()
{
    stop();
}

bool FakeNotificationServer::isAvailable()
{
    return qEnvironmentVariableIntValue("QRL_PRIVATE_SESSION") == 1
        && QDBusConnection::sessionBus().isConnected();
}

bool FakeNotificationServer::start(QString *problem)
{
    const auto fail = [problem](const QString &why) {
        if (problem)
            *problem = why;
        return false;
    };
    if (!isAvailable())
        return fail(u"no private session bus: run the test through ctest"_s);
    // The script's output and errors appear in the test's own output.
    m_process.setProcessChannelMode(QProcess::ForwardedChannels);
    // Debian's interpreter, which has python3-dbus, even where another python3 comes first.
    m_process.start(
        u"/usr/bin/python3"_s, { QStringLiteral(QRL_TESTLIB_DIR "/fakenotificationserver.py") });
    if (!m_process.waitForStarted(30'000))
        return fail(u"the server did not start: "_s + m_process.errorString());
    // Generous: eight test processes may be starting Python at once.
    if (!waitFor(
            [this] { return isRegistered() || m_process.state() == QProcess::NotRunning; }, 30'000)
        || !isRegistered())
        return fail(u"the server never took its bus name"_s);
    return true;
}

void FakeNotificationServer::stop()
{
    // Lets the destructor call stop() again after a test has done so itself.
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.terminate();
    if (!m_process.waitForFinished(10'000)) {
        m_process.kill();
        m_process.waitForFinished(10'000);
    }
    // The bus may notice the lost connection slightly after the process has ended.
    waitFor([] { return !isRegistered(); }, 10'000);
}

QJsonArray FakeNotificationServer::calls() const
{
    // The server returns its record as JSON text. A failed call yields an empty string and thus an
    // empty array, the same as no notifications.
    const QDBusReply<QString> reply = QDBusConnection::sessionBus().call(testCall(u"Calls"_s));
    return QJsonDocument::fromJson(reply.value().toUtf8()).array();
}

void FakeNotificationServer::setRefusing(bool refusing) const
{
    // Waits for the reply, so the new setting applies before the test's next step.
    QDBusConnection::sessionBus().call(testCall(u"SetRefusing"_s) << refusing);
}

} // namespace Quorrel::Test
