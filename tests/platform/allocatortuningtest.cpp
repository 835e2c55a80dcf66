#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include <malloc.h>

#include "platform/threads/allocatortuning.h"
#include "testlib/testmain.h"

namespace Quorrel {

namespace {

// How many arenas the allocator has made, from its own report.
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *report = open_memstream(&text, &size);
    malloc_info(0, report);
    std::fclose(report);
    const QByteArray xml(text, qsizetype(size));
    std::free(text);
    return int(xml.count("<heap nr="));
}

} // namespace

class AllocatorTuningTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Every pool thread that allocates while the others do would get an arena of its own, and
    // what a scan's threads leave in their arenas stays part-used for the rest of the run.
    void manyThreadsAllocatingAtOnceShareFewArenas()
    {
        AllocatorTuning::applyForBulkLoads();
        constexpr int threadCount = 8;
        std::latch allAllocated(threadCount);
        std::latch release(1);
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&] {
                std::vector<void *> blocks;
                for (int block = 0; block < 1000; ++block)
                    blocks.push_back(std::malloc(64));
                allAllocated.count_down();
                release.wait();
                for (void *block : blocks)
                    std::free(block);
            });
        }
        allAllocated.wait();
        const int arenas = arenaCount();
        release.count_down();
        for (std::thread &thread : threads)
            thread.join();
        QVERIFY(arenas >= 1);
        QVERIFY2(arenas <= AllocatorTuning::arenaLimit, QByteArray::number(arenas).constData());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AllocatorTuningTest)
#include "allocatortuningtest.moc"
