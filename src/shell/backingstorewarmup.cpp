#include "shell/backingstorewarmup.h"

#include <QBackingStore>
#include <QImage>
#include <QWidget>

#include <sys/mman.h>
#include <unistd.h>

#include "platform/threads/workqueues.h"

namespace Quorrel {

namespace {

// Older C libraries lack the name; kernels before 5.14 answer EINVAL and the paint faults the
// pages in as before.
#ifndef MADV_POPULATE_WRITE
constexpr int MADV_POPULATE_WRITE = 23;
#endif

} // namespace

bool BackingStoreWarmUp::start(QWidget &window, WorkQueues &queues)
{
    QBackingStore *store = window.isVisible() ? window.backingStore() : nullptr;
    if (!store)
        return false;
    // The first paint sizes the store to the window and keeps it while the size holds: sized
    // now, the image it paints into exists before the window is exposed.
    if (store->size() != window.size())
        store->resize(window.size());
    const QPaintDevice *device = store->paintDevice();
    if (!device || device->devType() != QInternal::Image)
        return false;
    const auto *image = static_cast<const QImage *>(device);
    // Each first write to a page of a freshly mapped image is a fault of its own; on a virtual
    // machine the window's 3 MB cost the first frame 10-20 ms that way. One request backs them
    // all, and it runs beside the main thread. Only the page tables change, never the pixels.
    const auto page = quintptr(sysconf(_SC_PAGESIZE));
    const auto first = reinterpret_cast<quintptr>(image->constBits());
    const quintptr from = first & ~(page - 1);
    const quintptr to = first + quintptr(image->sizeInBytes());
    if (to <= from)
        return false;
    queues.asyncUtility([from, to] {
        // A store replaced meanwhile leaves the range unmapped or reused: the request then fails
        // or backs memory that is written anyway.
        madvise(reinterpret_cast<void *>(from), to - from, MADV_POPULATE_WRITE);
    });
    return true;
}

} // namespace Quorrel
