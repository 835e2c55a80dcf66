#pragma once
// Reaching the main thread (the one that runs the QCoreApplication) from any thread.
// Requires the application object to exist.

#include <functional>

#include <QObject>

namespace Quorrel {

class MainThread final {
public:
    MainThread() = delete;

    static bool isCurrent();

    // Runs `work` later on the main thread, after the events already queued there, also when
    // called on the main thread itself.
    static void post(std::function<void()> work);
    // The same, but `work` is dropped if `context` is destroyed first; it runs in
    // `context`'s thread, which for main-thread objects is the main thread.
    static void post(const QObject *context, std::function<void()> work);

    // Runs `work` on the main thread and waits for it; at once when already there. Never call
    // it from a thread the main thread may be waiting for.
    static void run(const std::function<void()> &work);
};

} // namespace Quorrel
