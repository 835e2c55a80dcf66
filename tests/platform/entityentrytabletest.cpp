#include <QDateTime>
#include <QTimeZone>
#include <QUuid>

#include "platform/desktopsearch/entityentrytable.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QString uuid(int i)
{
    return QUuid(quint32(i), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0).toString(QUuid::WithoutBraces);
}

// Stored text that says which entry and which version it is.
QByteArray textOf(int i, int version)
{
    return "stored " + QByteArray::number(i) + " v" + QByteArray::number(version);
}

EntityEntryTable::Entry entryOf(const QByteArray &stored, const QByteArray &folded = {})
{
    return { stored, folded, qint64(stored.size()), qint32(stored.size() + 10) };
}

} // namespace

class EntityEntryTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Removals move later entries of a probe run back into the hole: every other entry must
    // still be found, with its own texts, however the removals fall.
    void entriesStayFoundThroughRemovalsAndReplacements()
    {
        EntityEntryTable table;
        constexpr int count = 3000;
        QHash<QString, QByteArray> expected;
        for (int i = 0; i < count; ++i) {
            QCOMPARE(table.insert(uuid(i), entryOf(textOf(i, 0))), std::nullopt);
            expected.insert(uuid(i), textOf(i, 0));
        }
        for (int i = 0; i < count; i += 3) {
            QCOMPARE(table.remove(uuid(i)), qint32(textOf(i, 0).size() + 10));
            expected.remove(uuid(i));
        }
        for (int i = 1; i < count; i += 3) {
            QCOMPARE(table.insert(uuid(i), entryOf(textOf(i, 1), "folded")),
                qint32(textOf(i, 0).size() + 10));
            expected.insert(uuid(i), textOf(i, 1));
        }
        QCOMPARE(table.remove(u"never there"_s), std::nullopt);
        QCOMPARE(table.size(), expected.size());
        for (int i = 0; i < count; ++i) {
            const std::optional<EntityEntryTable::Entry> found = table.find(uuid(i));
            QCOMPARE(found.has_value(), expected.contains(uuid(i)));
            if (found) {
                QCOMPARE(found->stored.toByteArray(), expected.value(uuid(i)));
                QCOMPARE(found->folded.toByteArray(), QByteArray(i % 3 == 1 ? "folded" : ""));
                QCOMPARE(found->dueMSecs, qint64(found->stored.size()));
            }
        }
        QHash<QString, QByteArray> visited;
        table.forEach([&](qsizetype slot, const EntityEntryTable::Entry &entry) {
            visited.insert(table.id(slot), entry.stored.toByteArray());
        });
        QCOMPARE(visited, expected);
    }

    // What an entry costs: its slot of 8 bytes and its place in the table of positions, its sizes
    // and due date in a byte each while they are small, its id (a lower-case UUID's 16 bytes after
    // a kind byte, else its units as bytes, Latin-1, or UTF-16) and its texts, with nothing else
    // per entry; replaced and removed bytes are given back once they outweigh the live ones.
    void anEntryTakesItsBytesAndTheBytesOfGoneEntriesAreGivenBack()
    {
        QCOMPARE(EntityEntryTable::slotBytes, 8);
        EntityEntryTable table;
        constexpr int count = 20000;
        const QByteArray stored(40, 's');
        // Three sizes, the record's length in the file and the due date.
        constexpr qsizetype numbers = 5;
        table.reserve(count);
        for (int i = 0; i < count; ++i)
            table.insert(uuid(i), entryOf(stored));
        QCOMPARE(table.textBytes(), qsizetype(count) * (numbers + 1 + 16 + 40));
        // The slot and at most a position and a half: the table of positions fuller than half.
        QVERIFY2(table.tableBytes() <= qsizetype(count) * (EntityEntryTable::slotBytes + 8),
            qPrintable(QString::number(table.tableBytes())));
        for (int round = 0; round < 4; ++round) {
            for (int i = 0; i < count; ++i)
                table.insert(uuid(i), entryOf(stored));
            QVERIFY2(table.textBytes() <= 2 * qsizetype(count) * (numbers + 1 + 16 + 40),
                qPrintable(QString::number(table.textBytes())));
        }
        for (int i = 0; i < count; ++i)
            table.remove(uuid(i));
        QCOMPARE(table.textBytes(), 0);
    }

    // Due dates are kept in as few bytes as their distance from the epoch needs, each coming
    // back exactly, and none apart from any date.
    void aDueDateComesBackExactlyInItsFewBytes_data()
    {
        QTest::addColumn<qint64>("due");
        QTest::addColumn<int>("bytes");
        QTest::newRow("none") << EntityEntryTable::noDue << 1;
        QTest::newRow("the epoch") << qint64(0) << 1;
        QTest::newRow("just before the epoch") << qint64(-1) << 1;
        QTest::newRow("a date of these years")
            << QDateTime(QDate(2025, 11, 29), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch()
            << 6;
        QTest::newRow("long before the epoch")
            << QDateTime(QDate(1024, 1, 1), QTime(0, 0), QTimeZone::utc()).toMSecsSinceEpoch() << 7;
        QTest::newRow("the latest") << std::numeric_limits<qint64>::max() << 10;
        QTest::newRow("the earliest but none") << EntityEntryTable::noDue + 1 << 10;
    }
    void aDueDateComesBackExactlyInItsFewBytes()
    {
        QFETCH(qint64, due);
        QFETCH(int, bytes);
        EntityEntryTable table;
        const QByteArray stored = "stored";
        table.insert(uuid(1), { stored, {}, due, 12 });
        QCOMPARE(table.find(uuid(1))->dueMSecs, due);
        QCOMPARE(table.find(uuid(1))->jsonSize, 12);
        // Three sizes and the length in the file, a byte each.
        QCOMPARE(table.textBytes(), 4 + bytes + 1 + 16 + stored.size());
    }

    void everyIdComesBackExactlyAndOrdersAsItsText_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("other");
        QTest::newRow("UUIDs") << u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s
                               << u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4e"_s;
        QTest::newRow("empty and Latin-1") << QString() << u"caf\u00e9"_s;
        QTest::newRow("Latin-1 above ASCII against UTF-16") << u"\u00ff"_s << u"\u0100"_s;
        QTest::newRow("the same bytes in either form") << u"\u4c41"_s << u"AL"_s;
        QTest::newRow("NUL and a lone surrogate") << u"a\u0000b"_s << u"a\xd800"_s;
        QTest::newRow("upper-case UUID") << u"0B0F6E44-1C1F-4A73-9B5E-3F1C1A2B3C4D"_s
                                         << u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s;
        QTest::newRow("UUIDs apart by a digit against a letter")
            << u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c9d"_s
            << u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3cad"_s;
        QTest::newRow("UUIDs apart in their first byte")
            << u"ff0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s
            << u"000f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s;
        QTest::newRow("a UUID against a text one digit short")
            << u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4d"_s
            << u"0b0f6e44-1c1f-4a73-9b5e-3f1c1a2b3c4"_s;
        QTest::newRow("UUID digits without dashes, a dash misplaced")
            << u"0b0f6e441c1f4a739b5e3f1c1a2b3c4d1234"_s
            << u"0b0f6e4-41c1f-4a73-9b5e-3f1c1a2b3c4d"_s;
    }
    void everyIdComesBackExactlyAndOrdersAsItsText()
    {
        QFETCH(QString, id);
        QFETCH(QString, other);
        EntityEntryTable table;
        table.insert(id, entryOf("first"));
        table.insert(other, entryOf("second"));
        QCOMPARE(table.size(), 2);
        QCOMPARE(table.find(id)->stored.toByteArray(), QByteArray("first"));
        QCOMPARE(table.find(other)->stored.toByteArray(), QByteArray("second"));
        QList<qsizetype> slots;
        QStringList ids;
        table.forEach([&](qsizetype slot, const EntityEntryTable::Entry &) {
            slots.append(slot);
            ids.append(table.id(slot));
        });
        QCOMPARE(ids, (QStringList { id, other }));
        QCOMPARE(table.compareIds(slots[0], slots[1]) < 0, QString::compare(id, other) < 0);
        QCOMPARE(table.compareIds(slots[1], slots[0]) < 0, QString::compare(other, id) < 0);
        QCOMPARE(table.compareIds(slots[0], slots[0]), 0);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::EntityEntryTableTest)
#include "entityentrytabletest.moc"
