#pragma once
// Runs tests/testlib/fakenotificationserver.py on the private session bus of a session test
// (tests/run-in-session.sh): a notification server that records what it is asked to show.
// Main thread.

#include <QJsonArray>
#include <QProcess>
#include <QString>

namespace Quorrel::Test {

class FakeNotificationServer final {
public:
    FakeNotificationServer() = default;
    // Stops the server if it still runs.
    ~FakeNotificationServer();
    FakeNotificationServer(const FakeNotificationServer &) = delete;
    FakeNotificationServer &operator=(const FakeNotificationServer &) = delete;

    // True where the test runs on a private session bus; never start a server on a real one.
    static bool isAvailable();

    // Starts the server and waits until it owns org.freedesktop.Notifications. False with
    // `problem` describing why when it does not.
    bool start(QString *problem = nullptr);
    // Ends the server and waits until the name is gone from the bus.
    void stop();

    // Every Notify call so far, oldest first: objects with appName, replacesId, appIcon,
    // summary, body, actions, hints (text values), timeout and refused.
    QJsonArray calls() const;
    // While refusing, Notify answers with an error (the call is still recorded).
    void setRefusing(bool refusing) const;

private:
    QProcess m_process;
};

} // namespace Quorrel::Test
