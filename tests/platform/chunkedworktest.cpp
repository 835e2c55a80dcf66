// A range cut into chunks shared with a pool: every item falls in exactly one chunk, and what
// the chunks yield comes back in chunk order whichever thread ran each.
#include <atomic>
#include <memory>
#include <utility>
#include <vector>

#include <QThreadPool>

#include "platform/threads/chunkedwork.h"
#include "testlib/testmain.h"

namespace Quorrel {

namespace {

// An item that counts how often it is copied: a joined list's items each cost a count on what
// they share when copied, which joining them must not pay.
struct Counted {
    // Shared by all items and atomic, because pool threads may copy at the same time. A test sets
    // it to zero just before the call it measures.
    static inline std::atomic<int> copies = 0;
    int value = 0;
    Counted(int v = 0)
        : value(v)
    {
    }
    Counted(const Counted &other)
        : value(other.value)
    {
        ++copies;
    }
    // The source is left at -1, a value the tests never give an item, so an item taken twice shows
    // up in the joined list. Being noexcept lets containers move items when they grow; std::vector
    // would otherwise copy them.
    Counted(Counted &&other) noexcept
        : value(std::exchange(other.value, -1))
    {
    }
    // Assignments count and mark just as the constructors do, so it makes no difference whether
    // joining builds items in place or assigns to them.
    Counted &operator=(const Counted &other)
    {
        value = other.value;
        ++copies;
        return *this;
    }
    Counted &operator=(Counted &&other) noexcept
    {
        value = std::exchange(other.value, -1);
        return *this;
    }
};

} // namespace

class ChunkedWorkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyItemFallsInOneChunkInOrder_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<qsizetype>("chunkSize");
        QTest::addColumn<bool>("withPool");
        QTest::newRow("none") << qsizetype(0) << qsizetype(4) << true;
        QTest::newRow("one") << qsizetype(1) << qsizetype(4) << true;
        QTest::newRow("one chunk exactly") << qsizetype(4) << qsizetype(4) << true;
        QTest::newRow("one past a chunk") << qsizetype(5) << qsizetype(4) << true;
        // 10007 items in chunks of 64 make 157 chunks: 156 full ones cover 9984 items and the last
        // holds 23.
        QTest::newRow("many chunks") << qsizetype(10007) << qsizetype(64) << true;
        QTest::newRow("many chunks, no pool") << qsizetype(10007) << qsizetype(64) << false;
    }

    void everyItemFallsInOneChunkInOrder()
    {
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, chunkSize);
        QFETCH(bool, withPool);
        QThreadPool pool;
        // Fewer threads than chunks in the long rows, so chunks have to share threads.
        pool.setMaxThreadCount(3);
        // Sized once at the start, since atomics can be neither copied nor moved; every count
        // begins at zero.
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        const std::vector<std::pair<qsizetype, qsizetype>> ranges
            = ChunkedWork::map<std::pair<qsizetype, qsizetype>>(withPool ? &pool : nullptr, count,
                chunkSize, [&seen](qsizetype from, qsizetype to) {
                    for (qsizetype i = from; i < to; ++i)
                        seen[size_t(i)].fetch_add(1);
                    return std::pair(from, to);
                });
        QCOMPARE(qsizetype(ranges.size()), ChunkedWork::chunkCount(count, chunkSize));
        // Each range must start where the one before ended, so gaps, overlaps and a wrong order
        // all fail. Five items in chunks of four give (0, 4) and (4, 5), and next ends at 5.
        qsizetype next = 0;
        for (const auto &[from, to] : ranges) {
            QCOMPARE(from, next);
            QVERIFY(to > from && to - from <= chunkSize);
            next = to;
        }
        QCOMPARE(next, count);
        // The ranges alone would not show a chunk that ran twice with one result dropped; these
        // counts do.
        for (const std::atomic<int> &times : seen)
            QCOMPARE(times.load(), 1);
    }

    void joinedListHoldsThePartsInOrderEachItemMovedOnce_data()
    {
        QTest::addColumn<QList<int>>("sizes");
        QTest::addColumn<bool>("withPool");
        QTest::addColumn<int>("spare");
        QTest::newRow("no parts") << QList<int>() << true << 0;
        QTest::newRow("only empty parts") << QList<int> { 0, 0, 0 } << true << 0;
        QTest::newRow("one part") << QList<int> { 5 } << true << 0;
        QTest::newRow("empty parts between") << QList<int> { 0, 3, 0, 1, 0 } << true << 0;
        // The parts begin at 0, 1, 1025, 1725, 1728 and 2752 of 3751 items, so a wrong offset puts
        // values in the wrong place.
        QTest::newRow("many uneven parts")
            << QList<int> { 1, 1024, 700, 3, 1024, 999 } << true << 0;
        QTest::newRow("many parts, no pool") << QList<int> { 1, 1024, 700, 3 } << false << 0;
        QTest::newRow("room to spare") << QList<int> { 1, 1024, 700, 3 } << true << 100;
    }

    void joinedListHoldsThePartsInOrderEachItemMovedOnce()
    {
        QFETCH(QList<int>, sizes);
        QFETCH(bool, withPool);
        QFETCH(int, spare);
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        std::vector<QList<Counted>> parts;
        // Numbered on across the parts, so item i of the joined list must hold i. Sizes 0, 3, 0,
        // 1, 0 give 0, 1, 2 in one part and 3 in another.
        int next = 0;
        for (const int size : std::as_const(sizes)) {
            QList<Counted> part;
            for (int i = 0; i < size; ++i)
                part.append(Counted(next++));
            parts.push_back(std::move(part));
        }
        // Reset after the parts are built, so that only copies made by joining count.
        Counted::copies = 0;
        const QList<Counted> joined
            = ChunkedWork::joined(withPool ? &pool : nullptr, std::move(parts), spare);
        QCOMPARE(Counted::copies.load(), 0);
        QCOMPARE(joined.size(), qsizetype(next));
        // The spare room comes on top of the items: 1728 items and 100 spare need a capacity of at
        // least 1828.
        QVERIFY(joined.capacity() >= next + spare);
        for (int i = 0; i < next; ++i)
            QCOMPARE(joined.at(i).value, i);
    }

    void joinedListOwnsItsItems()
    {
        // The items live on in the joined list alone: a shared one's count is as before.
        const auto shared = std::make_shared<int>(7);
        std::vector<QList<std::shared_ptr<int>>> parts(3);
        for (QList<std::shared_ptr<int>> &part : parts)
            part.append(shared);
        QThreadPool pool;
        QList<std::shared_ptr<int>> joined = ChunkedWork::joined(&pool, std::move(parts));
        // One for shared itself and one for each of the three parts' items. A copy left behind in
        // a part would raise it, an item destroyed too early would lower it.
        QCOMPARE(shared.use_count(), 4);
        joined.append(shared);
        QCOMPARE(shared.use_count(), 5);
        // Clearing must destroy each item exactly once, the joined ones and the appended one
        // alike, which brings the count back to shared alone.
        joined.clear();
        QCOMPARE(shared.use_count(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ChunkedWorkTest)
#include "chunkedworktest.moc"
