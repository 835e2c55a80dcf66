#pragma once
// The process-wide first-scan flag: set once the identity store has been reconciled with the
// selected vault's tasks since indexing last started, read by the scripted actions before they
// look at the tasks. Any thread: every read and write holds scanLock().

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

    // The one lock around the flag (and around the registration of observers of the
    // notification); created on first use.
    static std::mutex &scanLock();
    // The flag itself; hold scanLock() while reading or writing it.
    static bool &initialScanComplete();
    // Reads or writes the flag under the lock.
    static bool isInitialScanComplete();
    static void setInitialScanComplete(bool complete);

    // The object that posts the notification, living on the main thread; created on first
    // use (call it first on the main thread).
    static IntentContext &notificationCenter();
    // Emits initialScanDidComplete() on the main thread: at once when called there, else
    // queued to it.
    static void postInitialScanDidComplete();

Q_SIGNALS:
    // Posted after every reconcile pass of the selected vault's current indexing.
    void initialScanDidComplete();

private:
    IntentContext() = default;
};

} // namespace Quorrel
