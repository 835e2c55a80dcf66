#include <algorithm>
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

// The allocator's own report of its arenas.
QByteArray mallocReport()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *report = open_memstream(&text, &size);
    malloc_info(0, report);
    std::fclose(report);
    const QByteArray xml(text, qsizetype(size));
    std::free(text);
    return xml;
}

// How many arenas the allocator has made.
int arenaCount()
{
    return int(mallocReport().count("<heap nr="));
}

// The number in `attribute="..."` of `element`.
qint64 attributeOf(const QByteArray &element, const QByteArray &attribute)
{
    const QByteArray key = attribute + "=\"";
    const qsizetype at = element.indexOf(key) + key.size();
    return element.mid(at, element.indexOf('"', at) - at).toLongLong();
}

// The largest free top of an arena: the report counts each arena's top among its free bytes
// ("rest") but in none of its size classes.
qint64 largestArenaTop()
{
    const QByteArray xml = mallocReport();
    qint64 largest = 0;
    for (qsizetype heap = xml.indexOf("<heap nr="); heap >= 0;
         heap = xml.indexOf("<heap nr=", heap + 1)) {
        const QByteArray arena = xml.mid(heap, xml.indexOf("</heap>", heap) - heap);
        qint64 inClasses = 0;
        for (qsizetype at = arena.indexOf("<size from="); at >= 0;
             at = arena.indexOf("<size from=", at + 1))
            inClasses += attributeOf(arena.mid(at, arena.indexOf("/>", at) - at), "total");
        const qsizetype rest = arena.indexOf("<total type=\"rest\"");
        const qint64 free = attributeOf(arena.mid(rest, arena.indexOf("/>", rest) - rest), "size");
        largest = std::max(largest, free - inClasses);
    }
    return largest;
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

    // What a scan's threads freed lies at the tops of their arenas, kept there by the bulk
    // loads' top pad; once released, no arena keeps more than a trim's rounding at its top.
    void releasedArenasKeepNoFreeTop()
    {
        AllocatorTuning::applyForBulkLoads();
        constexpr int threadCount = 8;
        constexpr int blockCount = 2000;
        std::latch allAllocated(threadCount);
        std::vector<std::thread> threads;
        for (int i = 0; i < threadCount; ++i) {
            threads.emplace_back([&allAllocated] {
                std::vector<void *> blocks;
                for (int block = 0; block < blockCount; ++block)
                    blocks.push_back(std::malloc(4096));
                allAllocated.arrive_and_wait();
                for (auto block = blocks.rbegin(); block != blocks.rend(); ++block)
                    std::free(*block);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        const qint64 before = largestArenaTop();
        if (before < 4 * 1024 * 1024)
            QSKIP("The allocator keeps no arena top to trim (not glibc's malloc)");

        AllocatorTuning::releaseFreePages();
        const qint64 after = largestArenaTop();
        QVERIFY2(after <= 256 * 1024, QByteArray::number(after).constData());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AllocatorTuningTest)
#include "allocatortuningtest.moc"
