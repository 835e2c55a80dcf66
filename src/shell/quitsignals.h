#pragma once
// Turns SIGTERM, SIGINT and SIGHUP (a logout, a service manager, Ctrl+C in a terminal) into an
// ordinary quit through the event loop, so the quit path runs as for the Quit command. Main
// thread; one live instance per process.

#include <memory>

#include <QObject>

class QSocketNotifier;

namespace Quorrel {

class QuitSignals final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QuitSignals)

public:
    explicit QuitSignals(QObject *parent = nullptr);
    // Puts the handlers that were there before back.
    ~QuitSignals() override;

    // Whether the handlers are in place; false when the process could not set them up.
    bool isInstalled() const;

Q_SIGNALS:
    // The signal number that asked to quit; QCoreApplication::quit() follows.
    void received(int signalNumber);

private:
    void readSignal();

    int m_sockets[2] = { -1, -1 };
    bool m_installed = false;
    std::unique_ptr<QSocketNotifier> m_notifier;
};

} // namespace Quorrel
