/*
 * Decodes batches in parallel while keeping them retrievable by submission index. submit() gives
 * ownership to m_batches and queues a plain pointer in m_waiting; work() takes pointers from
 * there, decodes without the lock and sets finished, which decoded() waits for. The mutex guards
 * both containers, the counters and the flags. Workers use the pool's members, so the destructor
 * goes through finish(), which closes the pool and waits until they are gone.
 */
#include "vault/taskcachebatchpool.h"

#include <algorithm>
#include <string>

#include "platform/globalqueues.h"

namespace Quorrel {

TaskCacheBatchPool::TaskCacheBatchPool(int threads, const TaskCacheCodec::KeepNote &keep)
    : m_threads(std::max(0, threads))
    , m_keep(keep)
    , m_inline(keep)
{
}

TaskCacheBatchPool::~TaskCacheBatchPool()
{
    finish();
}

void TaskCacheBatchPool::submit(std::unique_ptr<Batch> batch)
{
    std::unique_lock lock(m_mutex);
    // Another worker is asked for only when the waiting batches already occupy every idle one:
    // with one idle and none waiting, the idle one will do.
    if (m_waiting.size() >= m_idle && m_workers < m_threads) {
        // Counted before the lock is released, so finish() also waits for a worker that has not
        // begun to run; taken back below if no thread was free.
        ++m_workers;
        lock.unlock();
        const bool started = GlobalQueues::userInitiated().tryStart([this] { work(); });
        lock.lock();
        if (!started)
            --m_workers;
    }
    // With no worker at all, the submitting thread decodes the batch itself, using the decoder
    // reserved for this path.
    if (m_workers == 0) {
        lock.unlock();
        decode(m_inline, *batch);
        lock.lock();
        batch->finished = true;
        m_batches.push_back(std::move(batch));
        m_batchDone.notify_all();
        return;
    }
    // At most m_threads batches wait: with 4 threads, a submit that finds 4 waiting blocks until a
    // worker takes one. A worker exists here, so m_threads is at least 1 and the limit is never 0.
    m_roomLeft.wait(lock, [this] { return m_waiting.size() < size_t(m_threads); });
    m_waiting.push_back(batch.get());
    m_batches.push_back(std::move(batch));
    // Woken outside the lock, the worker need not wait for it at once.
    lock.unlock();
    m_hasWork.notify_one();
}

void TaskCacheBatchPool::close()
{
    {
        std::lock_guard lock(m_mutex);
        m_closing = true;
    }
    m_hasWork.notify_all();
    m_batchDone.notify_all();
}

TaskCacheBatchPool::Batch *TaskCacheBatchPool::decoded(size_t index)
{
    std::unique_lock lock(m_mutex);
    // Closing does not cut short the wait for a batch that was submitted; only an index beyond the
    // last one gives null.
    m_batchDone.wait(lock, [this, index] {
        return (index < m_batches.size() && m_batches[index]->finished)
            || (m_closing && index >= m_batches.size());
    });
    return index < m_batches.size() ? m_batches[index].get() : nullptr;
}

TaskCacheBatchPool::Batch *TaskCacheBatchPool::decodedNow(size_t index)
{
    std::lock_guard lock(m_mutex);
    return index < m_batches.size() && m_batches[index]->finished ? m_batches[index].get()
                                                                  : nullptr;
}

void TaskCacheBatchPool::finish()
{
    close();
    std::unique_lock lock(m_mutex);
    m_workersDone.wait(lock, [this] { return m_workers == 0; });
}

void TaskCacheBatchPool::decode(TaskCacheMemberDecoder &decoder, Batch &batch)
{
    decoder.decode(batch);
    // The text is done with; only the tasks stay until the batches are merged.
    std::string().swap(batch.text);
}

void TaskCacheBatchPool::work()
{
    // Each worker has a decoder of its own, so decoding needs no lock.
    TaskCacheMemberDecoder decoder(m_keep);
    std::unique_lock lock(m_mutex);
    for (;;) {
        ++m_idle;
        m_hasWork.wait(lock, [this] { return !m_waiting.empty() || m_closing; });
        --m_idle;
        // Reached with an empty queue only when closing; batches still waiting at close() are
        // decoded first.
        if (m_waiting.empty())
            break;
        Batch *batch = m_waiting.front();
        m_waiting.pop_front();
        m_roomLeft.notify_one();
        lock.unlock();
        decode(decoder, *batch);
        lock.lock();
        batch->finished = true;
        m_batchDone.notify_all();
    }
    // Signalled under the lock, so finish() cannot return, and the condition variable cannot be
    // destroyed, before this call is over.
    if (--m_workers == 0)
        m_workersDone.notify_all();
}
} // namespace Quorrel
