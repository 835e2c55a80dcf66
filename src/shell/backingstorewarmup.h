#pragma once
// Has the memory a window's first frame is painted into made ready on a worker while the
// window waits to be exposed, instead of one page at a time as the first paint writes it.
// Started on the main thread right after the window is shown.

class QWidget;

namespace Quorrel {

class WorkQueues;

class BackingStoreWarmUp final {
public:
    BackingStoreWarmUp() = delete;

    // Sizes the shown window's backing store as its first paint will and asks the kernel on a
    // utility worker to back all of it at once. False when the window paints into no image
    // of its own (not shown, or not painted in software).
    static bool start(QWidget &window, WorkQueues &queues);
};

} // namespace Quorrel
