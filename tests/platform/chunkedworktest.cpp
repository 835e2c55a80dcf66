// A range cut into chunks shared with a pool: every item falls in exactly one chunk, and what
// the chunks yield comes back in chunk order whichever thread ran each.
#include <atomic>
#include <vector>

#include <QThreadPool>

#include "platform/threads/chunkedwork.h"
#include "testlib/testmain.h"

namespace Quorrel {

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
        QTest::newRow("many chunks") << qsizetype(10007) << qsizetype(64) << true;
        QTest::newRow("many chunks, no pool") << qsizetype(10007) << qsizetype(64) << false;
    }

    void everyItemFallsInOneChunkInOrder()
    {
        QFETCH(qsizetype, count);
        QFETCH(qsizetype, chunkSize);
        QFETCH(bool, withPool);
        QThreadPool pool;
        pool.setMaxThreadCount(3);
        std::vector<std::atomic<int>> seen(static_cast<size_t>(count));
        const std::vector<std::pair<qsizetype, qsizetype>> ranges
            = ChunkedWork::map<std::pair<qsizetype, qsizetype>>(withPool ? &pool : nullptr, count,
                chunkSize, [&seen](qsizetype from, qsizetype to) {
                    for (qsizetype i = from; i < to; ++i)
                        seen[size_t(i)].fetch_add(1);
                    return std::pair(from, to);
                });
        QCOMPARE(qsizetype(ranges.size()), ChunkedWork::chunkCount(count, chunkSize));
        qsizetype next = 0;
        for (const auto &[from, to] : ranges) {
            QCOMPARE(from, next);
            QVERIFY(to > from && to - from <= chunkSize);
            next = to;
        }
        QCOMPARE(next, count);
        for (const std::atomic<int> &times : seen)
            QCOMPARE(times.load(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ChunkedWorkTest)
#include "chunkedworktest.moc"
