#pragma once
// Reads the desktop's font configuration on a thread of its own while the program starts, so
// that the first text the main window measures does not wait for it. Made and waited for on
// the main thread.

#include <thread>

namespace Quorrel {

class FontConfigWarmUp final {
public:
    // Starts reading at once.
    FontConfigWarmUp();
    // Waits for the reading, if not waited for yet.
    ~FontConfigWarmUp();
    FontConfigWarmUp(const FontConfigWarmUp &) = delete;
    FontConfigWarmUp &operator=(const FontConfigWarmUp &) = delete;

    // Returns once the configuration is read; call before anything lays out or draws text, or
    // the GUI reads it a second time alongside.
    void wait();

private:
    std::thread m_thread;
};

} // namespace Quorrel
