#include "model/compactlist.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

namespace {

// Counts how its values are made and how many live, so that a test sees which operations
// copy elements and that each one made is destroyed once.
struct Counted {
    static inline int copies = 0;
    static inline int moves = 0;
    static inline int live = 0;
    int value = 0;

    Counted(int v = 0)
        : value(v)
    {
        ++live;
    }
    Counted(const Counted &other)
        : value(other.value)
    {
        ++copies;
        ++live;
    }
    Counted(Counted &&other) noexcept
        : value(other.value)
    {
        ++moves;
        ++live;
    }
    ~Counted() { --live; }
    Counted &operator=(const Counted &) = default;
    Counted &operator=(Counted &&) = default;
    friend bool operator==(const Counted &a, const Counted &b) { return a.value == b.value; }

    static void reset() { copies = moves = 0; }
};

// A type that holds a list of itself, as a task holds its subtasks.
struct Tree {
    int value = 0;
    CompactList<Tree> children;
};

QList<int> exactList(int n)
{
    QList<int> list;
    list.reserve(n);
    for (int i = 0; i < n; ++i)
        list.append(i * 7);
    return list;
}

QList<int> grownList(int n)
{
    QList<int> list;
    for (int i = 0; i < n; ++i)
        list.append(i * 7);
    return list;
}

// Built where the caller cannot see, as a task's lists are: what was written into a new
// block must be there when the block is read through the list elsewhere.
[[gnu::noinline]] CompactList<int> appendedTo(CompactList<int> list, int value)
{
    list.append(value);
    return list;
}

[[gnu::noinline]] CompactList<int> copiedFrom(const QList<int> &list)
{
    return list;
}

[[gnu::noinline]] CompactList<int> removedFrom(CompactList<int> list, qsizetype i)
{
    list.removeAt(i);
    return list;
}

[[gnu::noinline]] CompactList<int> writtenAt(CompactList<int> list, qsizetype i, int value)
{
    list[i] = value;
    return list;
}

} // namespace

static_assert(sizeof(CompactList<QString>) == sizeof(void *));
static_assert(sizeof(Tree) == 2 * sizeof(void *));

class CompactListTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // From a QList: an exactly full, unsliced block is shared; any other is copied once into
    // a block of exactly its size, which a QList made back from it shares in turn.
    void fromList_data()
    {
        QTest::addColumn<QList<int>>("list");
        QTest::addColumn<bool>("shared");
        QTest::newRow("empty") << QList<int>() << false;
        QTest::newRow("emptied block") << [] {
            QList<int> list = exactList(3);
            list.clear();
            return list;
        }() << false;
        QTest::newRow("exact one") << exactList(1) << true;
        QTest::newRow("exact many") << exactList(33) << true;
        QTest::newRow("grown") << grownList(5) << false;
        QTest::newRow("sliced at the front") << [] {
            QList<int> list = exactList(4);
            list.removeFirst();
            return list;
        }() << false;
        static const int raw[] = { 1, 2, 3 };
        QTest::newRow("raw data") << QList<int>::fromReadOnlyData(raw) << false;
    }
    void fromList()
    {
        QFETCH(QList<int>, list);
        QFETCH(bool, shared);

        const CompactList<int> compact = list;
        QCOMPARE(compact.size(), list.size());
        QCOMPARE(compact.isEmpty(), list.isEmpty());
        QVERIFY(compact == list);
        QVERIFY(std::equal(compact.begin(), compact.end(), list.cbegin(), list.cend()));
        QCOMPARE(compact.constData() == list.constData() && !list.isEmpty(), shared);

        const QList<int> back = compact;
        QCOMPARE(back, list);
        QCOMPARE(back.constData(), compact.constData());
        QCOMPARE(back.capacity(), back.size());

        // Moved in, the list gives up its block or its elements, never copies of them.
        QList<int> moved = list;
        const CompactList<int> taken = std::move(moved);
        QCOMPARE(taken.toList(), list);
    }

    // Each length gets a block of exactly its size: the size is read from the capacity.
    void lengths()
    {
        CompactList<int> grown;
        for (int n = 1; n <= 40; ++n) {
            grown.append(n);
            QCOMPARE(grown.size(), n);
            QCOMPARE(grown.last(), n);
            QCOMPARE(CompactList<int>(grownList(n)).size(), n);
            QCOMPARE(CompactList<int>(grownList(n)).toList(), grownList(n));
        }
        while (!grown.isEmpty()) {
            const qsizetype n = grown.size();
            grown.removeAt(n / 2);
            QCOMPARE(grown.size(), n - 1);
        }
        QCOMPARE(grown.constData(), nullptr);
    }

    // Turning it into a QList or copying it never copies an element; taking in a QList copies
    // each element at most once, and none when the list was exact or was moved in unshared.
    void elementCopies()
    {
        QList<Counted> exact;
        exact.reserve(3);
        exact << Counted(1) << Counted(2) << Counted(3);
        QList<Counted> grown;
        grown << Counted(1) << Counted(2) << Counted(3);

        Counted::reset();
        const CompactList<Counted> fromExact = exact;
        const CompactList<Counted> copy = fromExact;
        const QList<Counted> asList = copy;
        QCOMPARE(asList.size(), 3);
        QCOMPARE(Counted::copies, 0);
        QCOMPARE(Counted::moves, 0);

        const CompactList<Counted> fromGrown = grown;
        QCOMPARE(Counted::copies, 3);

        Counted::reset();
        const CompactList<Counted> movedIn = std::move(grown);
        QCOMPARE(Counted::copies, 0);
        QCOMPARE(movedIn, fromGrown);

        // A shared list moved in cannot give up its elements.
        QList<Counted> sharedGrown;
        sharedGrown << Counted(4) << Counted(5);
        const QList<Counted> keeper = sharedGrown;
        Counted::reset();
        const CompactList<Counted> fromShared = std::move(sharedGrown);
        QCOMPARE(Counted::copies, 2);
        QCOMPARE(keeper.size(), 2);
        QCOMPARE(fromShared, CompactList<Counted>(keeper));
    }

    void builtOutOfSight()
    {
        const CompactList<int> one = appendedTo({}, 41);
        QCOMPARE(one.toList(), QList<int> { 41 });
        QCOMPARE(appendedTo(one, 42).toList(), (QList<int> { 41, 42 }));
        QCOMPARE(copiedFrom(grownList(3)).toList(), grownList(3));
        QCOMPARE(removedFrom(CompactList<int>(grownList(3)), 0).toList(), (QList<int> { 7, 14 }));
        QCOMPARE(writtenAt(one, 0, 5).toList(), QList<int> { 5 });
        QCOMPARE(one.toList(), QList<int> { 41 });
    }

    // Elements moved out of a block the list alone held are destroyed with it, and a shared
    // block keeps its own: every element made is destroyed once, none before its list goes.
    void elementsDestroyedOnce()
    {
        {
            CompactList<Counted> list { 1, 2, 3 };
            CompactList<Counted> shared = list;
            list.append(4);
            shared.append(5);
            list.removeAt(1);
            shared.removeAt(0);
            CompactList<Counted> detached = list;
            detached[0] = Counted(8);
            QList<Counted> grown;
            grown << Counted(6) << Counted(7);
            const CompactList<Counted> fromGrown = std::move(grown);
            grown = {};
            QCOMPARE(Counted::live, 3 + 3 + 3 + 2);
            QCOMPARE(list.toList(), (QList<Counted> { 1, 3, 4 }));
            QCOMPARE(shared.toList(), (QList<Counted> { 2, 3, 5 }));
            QCOMPARE(detached.toList(), (QList<Counted> { 8, 3, 4 }));
            list.clear();
            shared.removeAt(2);
            QCOMPARE(Counted::live, 0 + 2 + 3 + 2);
        }
        QCOMPARE(Counted::live, 0);
    }

    // Copies share the block until one is written; then only the written one changes.
    void copyOnWrite()
    {
        const CompactList<QString> original { u"a"_s, u"b"_s, u"c"_s };
        const QList<QString> asList = original;

        CompactList<QString> appended = original;
        QCOMPARE(appended.constData(), original.constData());
        appended.append(u"d"_s);
        CompactList<QString> removed = original;
        removed.removeAt(0);
        CompactList<QString> indexed = original;
        indexed[1] = u"x"_s;
        CompactList<QString> iterated = original;
        *iterated.begin() = u"y"_s;
        CompactList<QString> assigned = original;
        assigned = QStringList { u"z"_s };
        CompactList<QString> cleared = original;
        cleared.clear();

        QCOMPARE(original.toList(), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
        QCOMPARE(asList, original.toList());
        QCOMPARE(asList.constData(), original.constData());
        QCOMPARE(appended.toList(), (QStringList { u"a"_s, u"b"_s, u"c"_s, u"d"_s }));
        QCOMPARE(removed.toList(), (QStringList { u"b"_s, u"c"_s }));
        QCOMPARE(indexed.toList(), (QStringList { u"a"_s, u"x"_s, u"c"_s }));
        QCOMPARE(iterated.toList(), (QStringList { u"y"_s, u"b"_s, u"c"_s }));
        QCOMPARE(assigned.toList(), QStringList { u"z"_s });
        QVERIFY(cleared.isEmpty());

        // A QList made from it is written without touching it, and the other way round.
        QList<QString> written = original;
        written[0] = u"w"_s;
        QCOMPARE(original.at(0), u"a"_s);
        CompactList<QString> fromWritten = written;
        fromWritten[2] = u"v"_s;
        QCOMPARE(written.at(2), u"c"_s);

        // An element appended from the list itself is read before the list changes.
        CompactList<QString> self { u"p"_s };
        self.append(self.at(0));
        QCOMPARE(self.toList(), (QStringList { u"p"_s, u"p"_s }));
    }

    void comparesAndHashes()
    {
        const CompactList<QString> a { u"x"_s, u"y"_s };
        const CompactList<QString> b = QStringList { u"x"_s, u"y"_s };
        const CompactList<QString> c { u"x"_s };
        QVERIFY(a == b);
        QVERIFY(a != c);
        QVERIFY(a == QStringList({ u"x"_s, u"y"_s }));
        QVERIFY(QStringList({ u"x"_s }) != a);
        QVERIFY(CompactList<QString>() == QStringList());
        QCOMPARE(qHash(a, 5), qHash(b, 5));
        QVERIFY(a.contains(u"y"_s));
        QVERIFY(!c.contains(u"y"_s));
    }

    // Lists of a type that holds lists of itself, copied and written at depth.
    void nested()
    {
        Tree leaf { 3, {} };
        Tree middle { 2, { leaf, leaf } };
        Tree root { 1, { middle } };
        const Tree copy = root;
        root.children[0].children[1].value = 9;
        QCOMPARE(copy.children.at(0).children.at(1).value, 3);
        QCOMPARE(root.children.at(0).children.at(1).value, 9);
        QCOMPARE(root.children.at(0).children.at(0).value, 3);
    }
};

QRL_TEST_MAIN(CompactListTest)
#include "compactlisttest.moc"
