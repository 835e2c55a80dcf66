#include "vault/notewritequeue.h"

#include "platform/serialqueue.h"

namespace Quorrel {

SerialQueue &NoteWriteQueue::shared()
{
    // Never destroyed: work may still be queued while the process exits.
    static SerialQueue *queue = new SerialQueue(label.toString());
    return *queue;
}

} // namespace Quorrel
