#include <atomic>
#include <thread>

#include <QSignalSpy>

#include "platform/threads/heaptrimmer.h"
#include "testlib/testmain.h"

using namespace std::chrono_literals;

namespace Quorrel {

class HeapTrimmerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // A trim walks the whole heap under the allocator's locks: a burst of requests, from the
    // main thread and from workers alike, is one trim after the burst, never one per request.
    void aBurstOfRequestsTrimsOnceAfterIt()
    {
        std::atomic<int> trimmed { 0 };
        HeapTrimmer trimmer(50ms, [&trimmed] { trimmed.fetch_add(1); });
        for (int i = 0; i < 20; ++i)
            trimmer.request();
        std::thread worker([&trimmer] {
            for (int i = 0; i < 20; ++i)
                trimmer.request();
        });
        worker.join();
        QTRY_COMPARE_WITH_TIMEOUT(trimmed.load(), 1, 5000);
        QCOMPARE(trimmer.trimCount(), 1);

        // Nothing requested since: the program stays idle.
        QTest::qWait(200);
        QCOMPARE(trimmed.load(), 1);

        // The next burst trims again.
        trimmer.request();
        QTRY_COMPARE_WITH_TIMEOUT(trimmed.load(), 2, 5000);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::HeapTrimmerTest)
#include "heaptrimmertest.moc"
