#include <QUuid>

#include "identity/identityrecordtable.h"
#include "identitystoreharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using namespace Quorrel::Test::IdentityStore;

class IdentityRecordTableTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void recordComesBackAsItWent_data();
    void recordComesBackAsItWent();
    void replacingKeepsOrMovesTheListing();
    void sortedOrderMixesPackedAndTextIds();
    void everyRecordIsFoundAfterManyRemovals();
    void missesStayWithTheirRecords();
    void rawTextHashLastsUntilTheRecordIsStoredAgain();
    void normalizedTextsSurviveChurnInBoundedSpace();
};

void IdentityRecordTableTest::recordComesBackAsItWent_data()
{
    QTest::addColumn<Record>("kept");
    const auto missing = [](Record value) {
        value.missCount = 2;
        value.firstMissAt = QDateTime(QDate(2025, 1, 29), QTime(7, 0, 0, 250), QTimeZone::utc());
        value.lastMissAt = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
        value.firstMissLaunchID = u"LAUNCH-1"_s;
        value.provenance = IdentityProvenance::fuzzy;
        return value;
    };
    // Ids and digests that look almost like the packed forms must come back as spelt.
    QTest::newRow("packed") << record(u"1b6e2d0c-0002-4c1e-9f00-00000000000f"_s, u"A.md"_s, 3);
    QTest::newRow("packed, missing")
        << missing(record(u"ffffffff-ffff-ffff-ffff-ffffffffffff"_s, u"A.md"_s, 0));
    QTest::newRow("upper-case uuid")
        << record(u"1B6E2D0C-0002-4C1E-9F00-00000000000F"_s, u"A.md"_s, 3);
    QTest::newRow("uuid with braces")
        << record(u"{1b6e2d0c-0002-4c1e-9f00-00000000000f}"_s, u"A.md"_s, 3);
    QTest::newRow("short id") << missing(record(u"x"_s, u"Ω/ü.md"_s, -1));
    QTest::newRow("empty id") << record(QString(), u"A.md"_s, 0);
    Record odd = record(u"0000000000000000"_s, u"A.md"_s, 1);
    odd.identityDigest = u"ABCDEF0123456789"_s;
    odd.verificationDigest = u"0123456789abcde"_s;
    odd.identityNormalizedText = QString();
    QTest::newRow("digests not packed") << odd;
    Record empty = record(u"e"_s, u"A.md"_s, 1);
    empty.identityDigest = QString();
    empty.verificationDigest = u"ffffffffffffffff"_s;
    QTest::newRow("empty digest") << empty;
    // The normalised text is kept in another encoding than it is handed over in.
    Record scripts = record(u"s"_s, u"A.md"_s, 2);
    scripts.identityNormalizedText = u"größe 買い物 𝄞 cafe\u0301"_s;
    QTest::newRow("normalised text in several scripts") << scripts;
    Record longLine = record(u"l"_s, u"A.md"_s, 2);
    longLine.identityNormalizedText = QString(20000, u'ü') + u"x"_s;
    QTest::newRow("normalised text of a long line") << longLine;
    // Longer than the blocks the texts are kept in: kept apart.
    Record hugeLine = record(u"h"_s, u"A.md"_s, 2);
    hugeLine.identityNormalizedText = QString(40000, u'ü');
    QTest::newRow("normalised text of 80 kB") << hugeLine;
}

void IdentityRecordTableTest::recordComesBackAsItWent()
{
    QFETCH(Record, kept);
    IdentityRecordTable table;
    table.insert(record(u"other"_s, u"B.md"_s, 0));
    table.insert(kept);
    QCOMPARE(table.find(kept.id), std::optional(kept));
    QCOMPARE(table.idsOf(kept.relativePath), QStringList { kept.id });
    QVERIFY(table.contains(kept.id));
    QCOMPARE(table.countLive(), kept.isLive() ? 2 : 1);

    // A copy is independent of the original.
    IdentityRecordTable copy = table;
    table.remove(kept.id);
    QVERIFY(!table.contains(kept.id));
    QVERIFY(!table.hasNote(kept.relativePath));
    QCOMPARE(copy.find(kept.id), std::optional(kept));
    QCOMPARE(copy.records().size(), 2);
}

void IdentityRecordTableTest::replacingKeepsOrMovesTheListing()
{
    IdentityRecordTable table;
    table.insert(record(u"a"_s, u"A.md"_s, 0));
    table.insert(record(u"b"_s, u"A.md"_s, 1));
    table.insert(record(u"c"_s, u"A.md"_s, 2));

    table.insert(record(u"a"_s, u"A.md"_s, 5));
    QCOMPARE(table.idsOf(u"A.md"_s), (QStringList { u"a"_s, u"b"_s, u"c"_s }));
    table.append(record(u"a"_s, u"A.md"_s, 6));
    QCOMPARE(table.idsOf(u"A.md"_s), (QStringList { u"b"_s, u"c"_s, u"a"_s }));
    table.insert(record(u"b"_s, u"B.md"_s, 1));
    QCOMPARE(table.idsOf(u"A.md"_s), (QStringList { u"c"_s, u"a"_s }));
    QCOMPARE(table.notes(), (QStringList { u"A.md"_s, u"B.md"_s }));

    // Unknown ids and other notes' ids are left out; ids not named stay, after those named.
    table.insert(record(u"d"_s, u"A.md"_s, 7));
    table.setListing(u"A.md"_s, { u"d"_s, u"b"_s, u"zz"_s, u"c"_s });
    QCOMPARE(table.idsOf(u"A.md"_s), (QStringList { u"d"_s, u"c"_s, u"a"_s }));
    QCOMPARE(table.size(), 4);

    // A key spelt anew shares the table's text of the same path; an unknown one stays itself.
    const QString spelt = QStringList { u"A"_s, u"md"_s }.join(u'.');
    QCOMPARE(table.sharedPath(spelt), spelt);
    QCOMPARE(table.sharedPath(spelt).constData(),
        table.recordsOf(u"A.md"_s).first().relativePath.constData());
    const QString unknown = QStringList { u"Z"_s, u"md"_s }.join(u'.');
    QCOMPARE(table.sharedPath(unknown).constData(), unknown.constData());
}

void IdentityRecordTableTest::sortedOrderMixesPackedAndTextIds()
{
    IdentityRecordTable table;
    const QString high = u"f0000000-0000-4000-8000-000000000000"_s;
    const QString low = u"00000000-0000-4000-8000-000000000001"_s;
    table.insert(record(high, u"A.md"_s, 1));
    table.insert(record(u"g"_s, u"A.md"_s, 1));
    table.insert(record(low, u"A.md"_s, 1));
    table.insert(record(u"1"_s, u"A.md"_s, 1));
    table.insert(record(u"z"_s, u"A.md"_s, 0));
    table.insert(record(u"y"_s, u"😀.md"_s, 0));
    table.insert(record(u"w"_s, u"\uFF21.md"_s, 0));
    QStringList order;
    for (const Record &item : table.sortedRecords())
        order.append(item.id);
    QCOMPARE(order, (QStringList { u"z"_s, low, u"1"_s, high, u"g"_s, u"w"_s, u"y"_s }));
}

// Enough ids that their hash runs collide and wrap, removed and added again in turns.
void IdentityRecordTableTest::everyRecordIsFoundAfterManyRemovals()
{
    IdentityRecordTable table;
    QStringList ids;
    for (int i = 0; i < 3000; ++i) {
        const QString id = i % 2 ? QString::number(i)
                                 : QUuid::createUuid().toString(QUuid::WithoutBraces).toLower();
        ids.append(id);
        table.insert(record(id, u"N%1.md"_s.arg(i % 7), i));
    }
    for (int i = 0; i < ids.size(); i += 3)
        table.remove(ids.at(i));
    for (int i = 0; i < ids.size(); ++i)
        QCOMPARE(table.contains(ids.at(i)), i % 3 != 0);
    for (int i = 0; i < ids.size(); i += 6)
        table.insert(record(ids.at(i), u"Again.md"_s, i));
    for (int i = 0; i < ids.size(); ++i) {
        const auto found = table.find(ids.at(i));
        QCOMPARE(found.has_value(), i % 3 != 0 || i % 6 == 0);
        if (found)
            QCOMPARE(found->lineIndex, i);
    }
    QCOMPARE(table.size(), 2000 + 500);
    QCOMPARE(table.idsOf(u"Again.md"_s).size(), 500);
}

// What a missed record remembers goes with it: not to the live record that takes its place
// after it is removed, not into a copy changed afterwards, and not past its being matched again.
void IdentityRecordTableTest::missesStayWithTheirRecords()
{
    const auto missed = [](Record value, int count) {
        value.missCount = count;
        value.firstMissAt = QDateTime(QDate(2025, 1, 29), QTime(7, 0), QTimeZone::utc());
        value.lastMissAt = QDateTime(QDate(2025, 2, 1), QTime(9, 30), QTimeZone::utc());
        value.firstMissLaunchID = u"LAUNCH-%1"_s.arg(count);
        return value;
    };
    IdentityRecordTable table;
    QList<Record> expected;
    for (int i = 0; i < 40; ++i) {
        const Record live = record(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(),
            u"N%1.md"_s.arg(i % 3), i);
        expected.append(i % 4 == 0 ? missed(live, 1 + i % 3) : live);
        table.insert(expected.last());
    }
    // Dates kept without a count of misses are still kept.
    Record datesOnly = missed(record(u"d"_s, u"N0.md"_s, 99), 0);
    datesOnly.firstMissLaunchID.reset();
    expected.append(datesOnly);
    table.insert(datesOnly);
    QCOMPARE(table.countLive(), 31);
    const IdentityRecordTable before = table;

    // The missed records go; new live ones take their places.
    for (int i = 0; i < 40; i += 4) {
        table.remove(expected.at(i).id);
        expected[i] = record(QUuid::createUuid().toString(QUuid::WithoutBraces).toLower(),
            u"N%1.md"_s.arg(i % 3), i);
        table.insert(expected.at(i));
    }
    // A live record missed, a missed one matched again.
    expected[1] = missed(expected.at(1), 1);
    table.insert(expected.at(1));
    expected[40].firstMissAt.reset();
    expected[40].lastMissAt.reset();
    table.append(expected.at(40));

    for (const Record &kept : std::as_const(expected))
        QCOMPARE(table.find(kept.id), std::optional(kept));
    QCOMPARE(table.countLive(), 40);
    QCOMPARE(before.countLive(), 31);
    QCOMPARE(before.find(expected.at(1).id)->missCount, 0);
    QCOMPARE(before.find(u"d"_s)->firstMissAt, datesOnly.firstMissAt);
}

// What a line read is remembered beside the record, never as part of its value: a copy taken
// for saving keeps its own, and storing the record again forgets it.
void IdentityRecordTableTest::rawTextHashLastsUntilTheRecordIsStoredAgain()
{
    const QString first = u"1b6e2d0c-0002-4c1e-9f00-000000000001"_s;
    IdentityRecordTable table;
    table.insert(record(first, u"A.md"_s, 0));
    table.insert(record(u"täsk-2"_s, u"A.md"_s, 1));
    table.insert(record(u"1b6e2d0c-0002-4c1e-9f00-000000000003"_s, u"B.md"_s, 0));
    QCOMPARE(table.rawTextHashesOf(u"A.md"_s), QList<quint64>({ 0, 0 }));

    table.setRawTextHash(first, 7);
    table.setRawTextHash(u"täsk-2"_s, 9);
    table.setRawTextHash(u"no-such-id"_s, 3);
    QCOMPARE(table.rawTextHashesOf(u"A.md"_s), QList<quint64>({ 7, 9 }));
    QCOMPARE(table.rawTextHashesOf(u"B.md"_s), QList<quint64>({ 0 }));
    QCOMPARE(table.rawTextHashesOf(u"C.md"_s), QList<quint64>());

    const IdentityRecordTable snapshot = table;
    table.setRawTextHash(first, 8);
    QCOMPARE(snapshot.rawTextHashesOf(u"A.md"_s), QList<quint64>({ 7, 9 }));
    QCOMPARE(table.rawTextHashesOf(u"A.md"_s), QList<quint64>({ 8, 9 }));
    QVERIFY(table == snapshot);

    table.insert(record(u"täsk-2"_s, u"A.md"_s, 5));
    QCOMPARE(table.rawTextHashesOf(u"A.md"_s), QList<quint64>({ 8, 0 }));
    // Moved to another note: its listing there, its hash forgotten.
    table.setRawTextHash(first, 4);
    table.insert(record(first, u"B.md"_s, 2));
    QCOMPARE(table.rawTextHashesOf(u"B.md"_s), QList<quint64>({ 0, 0 }));
}

// The normalised texts are kept end to end: texts replaced or removed leave bytes no record
// holds, which must be given back without moving any record's text onto another's, and a record
// stored again with its own text (as after every reconcile) must not take its bytes again.
void IdentityRecordTableTest::normalizedTextsSurviveChurnInBoundedSpace()
{
    IdentityRecordTable table;
    QHash<QString, Record> expected;
    const auto put = [&](const QString &id, int version) {
        Record value = record(id, u"N%1.md"_s.arg(id.size() % 5), version);
        // Of many lengths, none at times; other scripts take more than a byte a letter.
        value.identityNormalizedText = version % 7 == 0
            ? QString()
            : u"task %1 größe 買い物 "_s.arg(id).repeated(1 + version % 5)
                + QString::number(version);
        expected.insert(id, value);
        table.insert(value);
    };
    for (int i = 0; i < 2000; ++i)
        put(QString::number(i), i);
    qsizetype live = 0;
    for (const Record &value : std::as_const(expected))
        live += value.identityNormalizedText.toUtf8().size();
    QCOMPARE(table.normalizedTextBytes(), live);

    // Stored again as it is: no byte more.
    for (int i = 0; i < 2000; i += 2)
        table.insert(expected.value(QString::number(i)));
    QCOMPARE(table.normalizedTextBytes(), live);

    const IdentityRecordTable before = table;
    const QHash<QString, Record> expectedBefore = expected;
    bool shrank = false;
    for (int round = 1; round <= 30; ++round) {
        const qsizetype start = table.normalizedTextBytes();
        for (int i = round % 3; i < 2000; i += 3) {
            const QString id = QString::number(i);
            if ((i + round) % 11 == 0) {
                table.remove(id);
                expected.remove(id);
            } else {
                put(id, i + round);
            }
        }
        shrank = shrank || table.normalizedTextBytes() < start;
        qsizetype held = 0;
        for (const Record &value : std::as_const(expected))
            held += value.identityNormalizedText.toUtf8().size();
        // Bytes no record holds never outgrow those held, past a small floor.
        QVERIFY2(table.normalizedTextBytes() <= 2 * held + 64 * 1024,
            qPrintable(u"round %1: %2 bytes for %3 held"_s.arg(round)
                           .arg(table.normalizedTextBytes())
                           .arg(held)));
    }
    QVERIFY(shrank);
    for (const Record &value : std::as_const(expected))
        QCOMPARE(table.find(value.id), std::optional(value));
    QCOMPARE(table.size(), expected.size());
    for (const Record &value : expectedBefore)
        QCOMPARE(before.find(value.id), std::optional(value));
}

QRL_TEST_MAIN(IdentityRecordTableTest)
#include "identityrecordtabletest.moc"
