#pragma once
// Decodes batches of cache members on threads of the shared pool while the reader goes on;
// holds back the reader when enough text waits, so that memory stays near the tasks' own. A
// batch no pool thread is free for is decoded by the reader itself. One per read.

#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <vector>

#include "vault/taskcachememberdecoder.h"

namespace Quorrel {

class TaskCacheBatchPool final {
public:
    using Batch = TaskCacheMemberDecoder::Batch;

    // At most `threads` threads of the shared pool at once.
    TaskCacheBatchPool(int threads, const TaskCacheCodec::KeepNote &keep);
    ~TaskCacheBatchPool();
    Q_DISABLE_COPY_MOVE(TaskCacheBatchPool)

    void submit(std::unique_ptr<Batch> batch);

    // Ends the submitting: the workers stop once the batches are done.
    void close();

    // The batch submitted `index`-th once it is decoded, or null when the pool was closed
    // with fewer batches. The batch stays the pool's.
    Batch *decoded(size_t index);

    // The batch submitted `index`-th when it is already decoded; null otherwise.
    Batch *decodedNow(size_t index);

    // Closes the pool and waits until no worker is left.
    void finish();

private:
    static void decode(TaskCacheMemberDecoder &decoder, Batch &batch);
    void work();

    const int m_threads;
    const TaskCacheCodec::KeepNote &m_keep;
    TaskCacheMemberDecoder m_inline;
    std::mutex m_mutex;
    std::condition_variable m_hasWork;
    std::condition_variable m_roomLeft;
    std::condition_variable m_batchDone;
    std::condition_variable m_workersDone;
    std::deque<Batch *> m_waiting;
    std::vector<std::unique_ptr<Batch>> m_batches;
    int m_workers = 0;
    size_t m_idle = 0;
    bool m_closing = false;
};

} // namespace Quorrel
