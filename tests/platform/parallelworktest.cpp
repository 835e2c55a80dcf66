/*
 * Checks how ParallelWork shares a piece of work between the calling thread and the threads of a
 * pool. One test makes every runner wait for the others, which proves that the helpers ran at the
 * same time as the caller. The other keeps the pool's only thread occupied and expects the caller
 * to do the work alone.
 */
#include <atomic>
#include <latch>
#include <mutex>
#include <semaphore>
#include <thread>

#include <QSet>
#include <QThread>
#include <QThreadPool>

#include "platform/threads/parallelwork.h"
#include "testlib/testmain.h"

namespace Quorrel {

class ParallelWorkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void sharesTheWorkWithIdlePoolThreads()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        std::atomic<int> next { 0 };
        std::atomic<int> done { 0 };
        std::mutex mutex;
        QSet<Qt::HANDLE> threads;
        // Each runner takes one item and waits for the others to take theirs, so the work is
        // only finished when every helper really ran beside the caller.
        std::latch together(4);
        ParallelWork::run(pool, 3, [&] {
            {
                // QSet is not thread-safe, and all four runners insert into it.
                std::lock_guard lock(mutex);
                threads.insert(QThread::currentThreadId());
            }
            next.fetch_add(1);
            together.arrive_and_wait();
            done.fetch_add(1);
        });
        // Three helpers and the caller make four runs on four different threads.
        QCOMPARE(done.load(), 4);
        QCOMPARE(threads.size(), 4);
        QVERIFY(threads.contains(QThread::currentThreadId()));
    }

    void aBusyPoolLeavesTheWorkToTheCaller()
    {
        QThreadPool pool;
        pool.setMaxThreadCount(1);
        std::binary_semaphore release(0);
        std::binary_semaphore occupied(0);
        pool.start([&] {
            occupied.release();
            release.acquire();
        });
        // Waits until the blocking task really holds the pool's only thread; before that a helper
        // could still get it.
        occupied.acquire();
        int runs = 0;
        {
            ParallelWork helping(pool, 4, [&runs] { ++runs; });
            QCOMPARE(helping.helpers(), 0);
        }
        // Constructing and destroying the object did not run the work on this thread, and no
        // helper was there to do it.
        QCOMPARE(runs, 0);
        ParallelWork::run(pool, 4, [&runs] { ++runs; });
        QCOMPARE(runs, 1);
        // The semaphores are destroyed before the pool, so the task using them has to finish
        // first.
        release.release();
        pool.waitForDone();
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ParallelWorkTest)
#include "parallelworktest.moc"
