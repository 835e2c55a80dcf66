/*
 * Drives WalkOrderSlots, which accepts values at numbered positions in any order and hands them to
 * a callback in position order. The callback goes in with each put, so values are handed over
 * within the put calls themselves. An empty optional marks a position that has come but holds
 * nothing to take. The tests cover several threads putting at once, gaps filled late, and gaps
 * never filled, which takeRest steps over.
 */
#include <algorithm>
#include <random>
#include <thread>
#include <vector>

#include "testlib/testmain.h"
#include "vault/indexing/walkorderslots.h"

namespace Quorrel {

namespace {

// Counts and positions are given in terms of this, so the cases cross block borders whatever its
// value.
constexpr qsizetype blockSize = WalkOrderSlots<int>::blockSize;

} // namespace

class WalkOrderSlotsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Whatever order the threads put in, every value is taken once, in position order, by the
    // time the last put returns: none is left for a taker that let go just as it came.
    void everyValueIsTakenInOrderByTheLastPut_data()
    {
        QTest::addColumn<qsizetype>("count");
        QTest::addColumn<int>("threads");
        QTest::addColumn<QString>("order");
        // With 0 each position has a value. Otherwise the multiples of this number are empty: 3
        // leaves out 0, 3, 6 and so on, and 1 leaves out all of them.
        QTest::addColumn<int>("emptyEvery");

        // Ends in a partly filled block after three full ones.
        QTest::newRow("one thread, in order")
            << qsizetype(3 * blockSize + 7) << 1 << "forward" << 0;
        // Position 0 comes last, so nothing can go before the final put, which then hands over
        // everything.
        QTest::newRow("one thread, backwards")
            << qsizetype(2 * blockSize + 1) << 1 << "backward" << 0;
        QTest::newRow("eight threads, shuffled") << qsizetype(20000) << 8 << "shuffled" << 0;
        QTest::newRow("eight threads, interleaved") << qsizetype(20000) << 8 << "interleaved" << 0;
        QTest::newRow("eight threads, every third unread")
            << qsizetype(20000) << 8 << "interleaved" << 3;
        QTest::newRow("nothing but unread notes")
            << qsizetype(blockSize + 1) << 4 << "shuffled" << 1;
        QTest::newRow("a single position") << qsizetype(1) << 1 << "forward" << 0;
    }

    void everyValueIsTakenInOrderByTheLastPut()
    {
        QFETCH(qsizetype, count);
        QFETCH(int, threads);
        QFETCH(QString, order);
        QFETCH(int, emptyEvery);

        std::vector<qsizetype> positions(static_cast<size_t>(count));
        for (qsizetype i = 0; i < count; ++i)
            positions[size_t(i)] = i;
        // "forward" and "interleaved" match no branch and keep the rising order. The fixed seed
        // repeats the same shuffle on each run.
        if (order == u"backward")
            std::reverse(positions.begin(), positions.end());
        else if (order == u"shuffled")
            std::shuffle(positions.begin(), positions.end(), std::mt19937(7));

        const auto hasValue = [emptyEvery](qsizetype position) {
            return emptyEvery == 0 || position % emptyEvery != 0;
        };
        // A unique_ptr can only be moved, so this also checks that no copy is needed on the way
        // through.
        WalkOrderSlots<std::unique_ptr<qsizetype>> slots;
        std::vector<qsizetype> taken;
        // Runs on whichever thread is in put, and the vector has no lock of its own: the slots
        // must never run two takes at once. A null pointer would show up as -1 and fail the
        // comparison.
        const auto take = [&taken](std::unique_ptr<qsizetype> &&value) {
            taken.push_back(value ? *value : -1);
        };
        // Deals out the positions by turns: of eight threads, share 3 puts entries 3, 11, 19 and
        // so on. The shares do not overlap, so each position is put once.
        const auto putShare = [&](int share) {
            for (size_t i = size_t(share); i < positions.size(); i += size_t(threads)) {
                const qsizetype position = positions[i];
                std::optional<std::unique_ptr<qsizetype>> value;
                if (hasValue(position))
                    value = std::make_unique<qsizetype>(position);
                // Empty positions are put as well, since one left out would hold back everything
                // after it.
                slots.put(position, std::move(value), take);
            }
        };
        std::vector<std::thread> workers;
        for (int share = 0; share < threads; ++share)
            workers.emplace_back(putShare, share);
        // All threads must be done before the vector is read here.
        for (std::thread &worker : workers)
            worker.join();

        std::vector<qsizetype> expected;
        for (qsizetype i = 0; i < count; ++i) {
            if (hasValue(i))
                expected.push_back(i);
        }
        // Compared before takeRest, to show that the puts alone were enough; takeRest must then
        // add nothing.
        QCOMPARE(taken, expected);
        slots.takeRest(take);
        QCOMPARE(taken.size(), expected.size());
        // Every full block was freed as soon as it was taken.
        QVERIFY(slots.blocksHeld() <= 1);
    }

    // A value waits for the positions before it, and goes as soon as the last of them comes.
    void valuesWaitForTheFirstPositionNotPut()
    {
        WalkOrderSlots<qsizetype> slots;
        QList<qsizetype> taken;
        const auto take = [&taken](qsizetype value) { taken.append(value); };
        // Fills from the second block back to position 3. Nothing may go yet, as 0, 1 and 2 are
        // still to come.
        for (qsizetype position = blockSize + 2; position >= 3; --position)
            slots.put(position, position, take);
        // An empty position waits like any other. Putting 0 then takes 0, steps over 1 and stops
        // at 2.
        slots.put(1, std::nullopt, take);
        slots.put(0, 0, take);
        QCOMPARE(taken, QList<qsizetype> { 0 });
        slots.put(2, 2, take);
        // Position 0 plus positions 2 to blockSize + 2, which makes 1 + (blockSize + 1) values.
        QCOMPARE(taken.size(), blockSize + 2);
        QCOMPARE(taken.last(), blockSize + 2);
        QVERIFY(std::is_sorted(taken.cbegin(), taken.cend()));
    }

    // A walk cut short leaves positions that never come: the rest is taken past them, whole
    // blocks never made included.
    void theRestIsTakenPastPositionsNeverPut()
    {
        WalkOrderSlots<qsizetype> slots;
        QList<qsizetype> taken;
        const auto take = [&taken](qsizetype value) { taken.append(value); };
        // Position 2 never comes, so only 0 and 1 go at once. Counting blocks from 0, blocks 1 and
        // 2 get no position at all.
        for (const qsizetype position : { qsizetype(0), qsizetype(1), qsizetype(3),
                 3 * blockSize + 5, qsizetype(blockSize - 1) })
            slots.put(position, position, take);
        QCOMPARE(taken, (QList<qsizetype> { 0, 1 }));
        slots.takeRest(take);
        QCOMPARE(taken, (QList<qsizetype> { 0, 1, 3, blockSize - 1, 3 * blockSize + 5 }));

        // With nothing ever put there is nothing to take, and the list keeps the five values from
        // before.
        WalkOrderSlots<qsizetype> none;
        none.takeRest(take);
        QCOMPARE(taken.size(), 5);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::WalkOrderSlotsTest)
#include "walkorderslotstest.moc"
