#pragma once
// Tells when the wall clock jumps: set by hand or by time sync, or moved on by a suspend that
// just ended. Timers run on the monotonic clock and miss both. Main thread.

#include <QObject>

class QSocketNotifier;

namespace Quorrel {

class ClockChangeWatcher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClockChangeWatcher)

public:
    explicit ClockChangeWatcher(QObject *parent = nullptr);
    ~ClockChangeWatcher() override;

    // False where the system cannot report clock changes; callers then rely on their own
    // periodic checks alone.
    bool isWatching() const { return m_notifier != nullptr; }

Q_SIGNALS:
    void clockChanged();

private:
    bool arm();
    void readChange();

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace Quorrel
