/*
 * Runs closures on a serial queue, on the main thread and on a pair of work pools, and checks
 * order, exclusion, priority and shutdown. A test hands over closures that capture its locals by
 * reference, then waits with drain(), sync(), the end of a scope or a polling QTRY macro before it
 * reads what they left behind. The wait is what makes plain, unguarded locals readable from the
 * main thread. The main-thread tests need the QTRY macros in particular, because these keep the
 * event loop turning and posted closures run from that loop.
 */
#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include <QThread>

#include <sys/resource.h>

#include "platform/threads/mainthread.h"
#include "platform/threads/serialqueue.h"
#include "platform/threads/workqueues.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace Quorrel {

class SerialQueueTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void runsInSubmissionOrderOneAtATime()
    {
        SerialQueue queue(u"com.pellwick.quorrel.test.order"_s);
        std::vector<int> order;
        std::atomic<int> running { 0 };
        std::atomic<bool> overlapped { false };
        for (int i = 0; i < 200; ++i) {
            queue.async([&, i] {
                // fetch_add returns the count before the addition, so anything but 0 means another
                // item is between its own add and subtract. The yield below widens that window.
                if (running.fetch_add(1) != 0)
                    overlapped = true;
                order.push_back(i); // unguarded on purpose: only the queue touches it
                QThread::yieldCurrentThread();
                running.fetch_sub(1);
            });
        }
        // The closures refer to locals declared after the queue, which are destroyed before it, so
        // the work has to finish here.
        queue.drain();
        QVERIFY(!overlapped);
        QCOMPARE(int(order.size()), 200);
        for (int i = 0; i < 200; ++i)
            QCOMPARE(order[size_t(i)], i);
    }

    // Only the order within one submitter is promised: (0,0), (2,0), (0,1) passes, while (0,1)
    // ahead of (0,0) fails.
    void eachSubmitterKeepsItsOrderAcrossThreads()
    {
        SerialQueue queue(u"com.pellwick.quorrel.test.threads"_s);
        std::vector<std::pair<int, int>> seen;
        std::vector<std::thread> submitters;
        for (int t = 0; t < 4; ++t) {
            submitters.emplace_back([&queue, &seen, t] {
                for (int i = 0; i < 100; ++i)
                    queue.async([&seen, t, i] { seen.emplace_back(t, i); });
            });
        }
        // Joined before drain(), or a submitter still running could add items after the drain had
        // returned.
        for (std::thread &thread : submitters)
            thread.join();
        queue.drain();
        QCOMPARE(int(seen.size()), 400);
        // next[t] is the number expected from submitter t, so a skipped, repeated or swapped item
        // shows at once.
        std::vector<int> next(4, 0);
        for (const auto &[t, i] : seen) {
            QCOMPARE(i, next[size_t(t)]);
            ++next[size_t(t)];
        }
    }

    // A background queue's thread gives way to the others when the processors are all taken;
    // a normal one competes as an equal, and neither changes its submitter's priority.
    void aBackgroundQueueRunsAtALowerPriority_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("normal") << false;
        QTest::newRow("background") << true;
    }

    void aBackgroundQueueRunsAtALowerPriority()
    {
        QFETCH(bool, background);
        // On Linux this gives the nice value of the calling thread alone, and a larger value means
        // a lower priority.
        const int submitters = getpriority(PRIO_PROCESS, 0);
        SerialQueue queue(u"com.pellwick.quorrel.test.priority"_s,
            background ? SerialQueue::Priority::background : SerialQueue::Priority::normal);
        const int workers = queue.sync([] { return getpriority(PRIO_PROCESS, 0); });
        // For the normal row this rules out a larger value and the next line a smaller one, so the
        // two must be equal.
        QCOMPARE(workers > submitters, background);
        QVERIFY(workers >= submitters);
        QCOMPARE(getpriority(PRIO_PROCESS, 0), submitters);
    }

    void syncRunsOnTheWorkerAndReturnsTheResult()
    {
        SerialQueue queue(u"com.pellwick.quorrel.test.sync"_s);
        QVERIFY(!queue.isCurrent());
        std::vector<int> order;
        queue.async([&order] { order.push_back(1); });
        // The closure's result passes through sync(), which returns only after the closure has
        // run, so order can be read without a lock.
        const auto [onWorker, value] = queue.sync([&] {
            order.push_back(2);
            return std::pair(queue.isCurrent(), 42);
        });
        QVERIFY(onWorker);
        QCOMPARE(value, 42);
        QCOMPARE(order, (std::vector<int> { 1, 2 })); // after what was queued before it
    }

    void syncFromTheQueueItselfRunsInline()
    {
        SerialQueue queue(u"com.pellwick.quorrel.test.reentrant"_s);
        // If the inner call were queued and waited for, the worker would wait for itself for ever.
        // Inline it gives 7, and the outer closure makes that 8.
        const int result = queue.sync([&queue] { return queue.sync([] { return 7; }) + 1; });
        QCOMPARE(result, 8);
    }

    void drainWaitsForWorkQueuedByWork()
    {
        SerialQueue queue(u"com.pellwick.quorrel.test.drain"_s);
        std::atomic<int> done { 0 };
        // The second item is queued while the first still runs and cannot start before it ends, so
        // done goes from 1 to 2. A drain that waited only for the items present when it was called
        // could return with 1.
        queue.async([&] {
            QThread::msleep(20); // the work itself is slow, the test does not sleep
            queue.async([&] { done = 2; });
            done = 1;
        });
        queue.drain();
        QCOMPARE(done.load(), 2);
    }

    void delayedWorkRunsWhenDueOrWhenFlushed()
    {
        SerialQueue queue(u"com.pellwick.quorrel.test.delayed"_s);
        std::mutex mutex;
        QStringList order;
        const auto note = [&](const QString &what) {
            // The text is copied into the closure because the parameter is gone by the time the
            // queue runs it; the mutex and the list are shared by reference.
            return [&, what] {
                std::lock_guard lock(mutex);
                order.append(what);
            };
        };
        // Submitted with the later one first, so the flush has to go by due time to give "sooner"
        // before "late".
        queue.asyncAfter(1h, note(u"late"_s));
        queue.asyncAfter(30min, note(u"sooner"_s));
        queue.asyncAfter(1ms, note(u"soon"_s));
        queue.async(note(u"now"_s));
        // The lambda runs again at each poll and holds the lock only while it copies the list, so
        // the worker can append in between.
        QTRY_COMPARE_WITH_TIMEOUT(
            [&] {
                std::lock_guard lock(mutex);
                return order;
            }(),
            (QStringList { u"now"_s, u"soon"_s }), 5000);
        QCOMPARE(queue.pendingDelayedCount(), 2);
        queue.flushDelayed();
        QCOMPARE(queue.pendingDelayedCount(), 0);
        std::lock_guard lock(mutex);
        QCOMPARE(order, (QStringList { u"now"_s, u"soon"_s, u"sooner"_s, u"late"_s }));
    }

    void destructionRunsQueuedWorkAndDropsDelayedWork()
    {
        // Declared outside the scope, since the queue's destructor still runs items that use it.
        // Delayed work would add 100 and give 110.
        std::atomic<int> ran { 0 };
        {
            SerialQueue queue(u"com.pellwick.quorrel.test.shutdown"_s);
            for (int i = 0; i < 10; ++i)
                queue.async([&ran] { ++ran; });
            queue.asyncAfter(1h, [&ran] { ran += 100; });
        }
        QCOMPARE(ran.load(), 10);
    }

    void mainThreadPostRunsLaterOnTheMainThread()
    {
        QVERIFY(MainThread::isCurrent());
        bool ran = false;
        MainThread::post([&ran] { ran = true; });
        QVERIFY(!ran); // never inline, even on the main thread
        QTRY_VERIFY_WITH_TIMEOUT(ran, 5000);

        SerialQueue queue(u"com.pellwick.quorrel.test.post"_s);
        std::atomic<bool> onMain { false };
        std::atomic<bool> fromWorker { false };
        queue.async([&] {
            // Stored before the post, so it is already set once onMain is seen to be true.
            fromWorker = !MainThread::isCurrent();
            MainThread::post([&onMain] { onMain = MainThread::isCurrent(); });
        });
        QTRY_VERIFY_WITH_TIMEOUT(onMain.load(), 5000);
        QVERIFY(fromWorker.load());
    }

    void postWithADestroyedContextIsDropped()
    {
        auto context = std::make_unique<QObject>();
        bool ran = false;
        bool marker = false;
        MainThread::post(context.get(), [&ran] { ran = true; });
        context.reset();
        // Posted after the closure under test, so once the marker has run, that closure has had
        // its turn and was dropped.
        MainThread::post([&marker] { marker = true; });
        QTRY_VERIFY_WITH_TIMEOUT(marker, 5000);
        QVERIFY(!ran);
    }

    void mainThreadRunBlocksUntilDone()
    {
        SerialQueue queue(u"com.pellwick.quorrel.test.run"_s);
        std::atomic<bool> finished { false };
        std::atomic<bool> ranOnMain { false };
        queue.async([&] {
            MainThread::run([&ranOnMain] { ranOnMain = MainThread::isCurrent(); });
            finished = ranOnMain.load(); // set only after run() returned
        });
        // The worker is blocked until the main thread runs its closure, so the wait here has to
        // process events.
        QTRY_VERIFY_WITH_TIMEOUT(finished.load(), 5000);
        // On the main thread itself it runs at once.
        bool inline_ = false;
        MainThread::run([&inline_] { inline_ = true; });
        QVERIFY(inline_);
    }

    void workPoolsRunOffTheMainThread()
    {
        WorkQueues queues;
        std::atomic<int> offMain { 0 };
        for (int i = 0; i < 8; ++i) {
            queues.asyncUserInitiated([&offMain, &queues] {
                if (!MainThread::isCurrent())
                    ++offMain;
                queues.asyncUtility([&offMain] {
                    if (!MainThread::isCurrent())
                        ++offMain;
                });
            });
        }
        // Eight outer items each queue one inner item in the other pool, so drain() must cover
        // both pools to reach 16.
        queues.drain();
        QCOMPARE(offMain.load(), 16);
        QVERIFY(&queues.userInitiated() != &queues.utility());
        QCOMPARE(
            queues.userInitiated().objectName(), u"com.pellwick.quorrel.global.userInitiated"_s);
        QCOMPARE(queues.utility().objectName(), u"com.pellwick.quorrel.global.utility"_s);
    }

    // Work that hands on to the other pool as the queues go must still find that pool there.
    void goingWaitsForWorkHandedBetweenThePools()
    {
        std::atomic<int> ran { 0 };
        {
            WorkQueues queues;
            // The sleeps keep the chain going while the destructor waits. It passes from utility
            // to user-initiated and back, so waiting for each pool once in turn would miss the
            // last step.
            queues.asyncUtility([&queues, &ran] {
                QThread::msleep(50);
                queues.asyncUserInitiated([&queues, &ran] {
                    QThread::msleep(50);
                    queues.asyncUtility([&ran] { ++ran; });
                });
            });
        }
        QCOMPARE(ran.load(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SerialQueueTest)
#include "serialqueuetest.moc"
