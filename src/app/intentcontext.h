#pragma once
// The first-scan flag of one vault session: set once the identity store has been reconciled with
// the selected vault's tasks since indexing last started, read by the scripted actions before
// they look at the tasks. Lives on the main thread, where its notification is emitted; the flag
// on any thread: every read and write holds scanLock().

#include <mutex>

#include <QObject>
#include <QStringView>

namespace Quorrel {

class IntentContext final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(IntentContext)

public:
    static constexpr QStringView initialScanDidCompleteName
        = u"com.pellwick.quorrel.initialScanDidComplete";

    // Make it on the main thread, so that its signal belongs to it.
    explicit IntentContext(QObject *parent = nullptr);

    // The one lock around the flag (and around the registration of observers of the
    // notification).
    std::mutex &scanLock() { return m_scanLock; }
    // The flag itself; hold scanLock() while reading or writing it.
    bool &initialScanComplete() { return m_initialScanComplete; }
    // Reads or writes the flag under the lock.
    bool isInitialScanComplete();
    void setInitialScanComplete(bool complete);

    // Emits initialScanDidComplete() on the main thread: at once when called there, else
    // queued to it (and dropped when the object is gone by then).
    void postInitialScanDidComplete();

Q_SIGNALS:
    // Posted after every reconcile pass of the selected vault's current indexing.
    void initialScanDidComplete();

private:
    std::mutex m_scanLock;
    bool m_initialScanComplete = false;
};

} // namespace Quorrel
