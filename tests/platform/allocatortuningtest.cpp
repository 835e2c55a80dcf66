#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <latch>
#include <thread>
#include <vector>

#include <QFile>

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

// The kernel's flags ("hg": huge pages advised, "nh": advised against) of the mapping that holds
// `address`; empty when none does.
QByteArrayList mappingFlagsAt(uintptr_t address)
{
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (!maps.open(QIODevice::ReadOnly))
        return {};
    bool inside = false;
    for (const QByteArray &line : maps.readAll().split('\n')) {
        const qsizetype dash = line.indexOf('-');
        const qsizetype space = line.indexOf(' ');
        if (dash > 0 && space > dash && !line.startsWith("VmFlags")) {
            bool ok = false;
            const uintptr_t start = line.left(dash).toULongLong(&ok, 16);
            const uintptr_t end = line.mid(dash + 1, space - dash - 1).toULongLong(&ok, 16);
            if (ok)
                inside = address >= start && address < end;
        } else if (inside && line.startsWith("VmFlags:")) {
            return line.mid(8).simplified().split(' ');
        }
    }
    return {};
}

// Grows this thread's arena by some 16 MB; the blocks are kept.
void growArena(std::vector<void *> &blocks)
{
    for (int block = 0; block < 4096; ++block)
        blocks.push_back(std::malloc(4096));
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

    // Past a top pad glibc no longer adapts when to map a block apart: a list of a long list's
    // rows, built again at every keystroke, would be mapped afresh and faulted in page by page
    // each time. Such a block comes from the heap, during bulk loads and once settled.
    void aLargeBlockComesFromTheHeap_data()
    {
        QTest::addColumn<bool>("settled");
        QTest::newRow("bulk loads") << false;
        QTest::newRow("settled") << true;
    }

    void aLargeBlockComesFromTheHeap()
    {
        QFETCH(bool, settled);
        if (!AllocatorTuning::glibcMalloc)
            QSKIP("The sanitizer's allocator is not glibc's");
        AllocatorTuning::applyForBulkLoads();
        if (settled)
            AllocatorTuning::releaseFreePages();
        const size_t mappedBefore = mallinfo2().hblks;
        void *volatile block = std::malloc(4 * 1024 * 1024);
        const size_t mappedWith = mallinfo2().hblks;
        std::free(block);
        QCOMPARE(mappedWith, mappedBefore);
    }

    // The heap a bulk load grows after asking takes huge pages, in the main arena as in another
    // one, and no longer once the free pages are released.
    void aBulkLoadsHeapTakesHugePagesUntilReleased_data()
    {
        QTest::addColumn<bool>("onAnotherThread");
        QTest::newRow("main thread") << false;
        QTest::newRow("another thread") << true;
    }

    void aBulkLoadsHeapTakesHugePagesUntilReleased()
    {
        QFETCH(bool, onAnotherThread);
        if (!AllocatorTuning::glibcMalloc)
            QSKIP("The sanitizer's allocator is not glibc's");
        if (!QFile::exists(QStringLiteral("/sys/kernel/mm/transparent_hugepage/enabled")))
            QSKIP("The kernel has no huge pages");
        AllocatorTuning::applyForBulkLoads();
        std::vector<void *> blocks;
        uintptr_t grown = 0;
        const auto load = [&] {
            growArena(blocks);
            AllocatorTuning::adviseHugePages();
            const size_t before = blocks.size();
            growArena(blocks);
            // Some 12 MB into what the load grew after asking.
            grown = reinterpret_cast<uintptr_t>(blocks[before + 3000]);
        };
        if (onAnotherThread)
            std::thread(load).join();
        else
            load();
        QVERIFY2(mappingFlagsAt(grown).contains("hg"), mappingFlagsAt(grown).join(' ').constData());

        AllocatorTuning::releaseFreePages();
        QVERIFY2(
            !mappingFlagsAt(grown).contains("hg"), mappingFlagsAt(grown).join(' ').constData());
        for (void *block : blocks)
            std::free(block);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AllocatorTuningTest)
#include "allocatortuningtest.moc"
