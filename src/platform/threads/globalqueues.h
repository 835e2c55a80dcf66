#pragma once
// The two shared worker pools: user-initiated work (the edit pipeline) and utility work
// (saving caches). Each is a QThreadPool created on first use; any thread may submit.

#include <functional>

#include <QThreadPool>

namespace Quorrel {

class GlobalQueues final {
public:
    GlobalQueues() = delete;

    static QThreadPool &userInitiated();
    static QThreadPool &utility();

    // Shorthands for pool.start(work).
    static void asyncUserInitiated(std::function<void()> work);
    static void asyncUtility(std::function<void()> work);

    // For tests: waits until both pools have finished all their work.
    static void drain();
};

} // namespace Quorrel
