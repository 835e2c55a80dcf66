#include <mutex>
#include <thread>
#include <vector>

#include "platform/threads/spinlock.h"
#include "testlib/testmain.h"

namespace Quorrel {

class SpinLockTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // More threads than cores, so that holders are descheduled while others wait.
    void excludesUnderContention()
    {
        SpinLock lock;
        // Volatile, so that each round really reads and writes memory.
        volatile qint64 counter = 0;
        constexpr int threads = 16;
        constexpr int rounds = 20000;
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
            workers.emplace_back([&] {
                for (int i = 0; i < rounds; ++i) {
                    std::lock_guard guard(lock);
                    // A read and a later write: a lost update shows as a short count.
                    const qint64 seen = counter;
                    counter = seen + 1;
                }
            });
        }
        for (std::thread &worker : workers)
            worker.join();
        QCOMPARE(qint64(counter), qint64(threads) * rounds);
    }

    void tryLockFailsWhileHeld()
    {
        SpinLock lock;
        QVERIFY(lock.try_lock());
        bool other = true;
        std::thread([&] { other = lock.try_lock(); }).join();
        QVERIFY(!other);
        lock.unlock();
        std::thread([&] { other = lock.try_lock(); }).join();
        QVERIFY(other);
        lock.unlock();
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SpinLockTest)
#include "spinlocktest.moc"
