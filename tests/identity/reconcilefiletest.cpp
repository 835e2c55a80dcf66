/*
 * Checks which task keeps its id when one note's parsed tasks are reconciled with the records
 * stored for it. A typical test writes a note through the harness, keeps the ids it got, edits the
 * text and compares the ids, provenance and misses that come back. h.write() goes through the
 * store's reconcile, which also counts misses; h.writeAndReconcileFile() calls reconcileFile
 * alone, whose report names the missed ids. States that take several edits to reach are seeded as
 * records after activating. Line numbers count from zero.
 */
#include <QSet>
#include <QTest>

#include "model/text.h"
#include "reconcileharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Test::filler;
using Quorrel::Test::ReconcileHarness;
using Quorrel::Test::taskLines;

namespace {

using Record = TaskIdentityStore::Record;

const QString note = u"Note.md"_s;

// A record as a seeded store file holds it, for states that edits reach only slowly.
Record seededRecord(const QString &id, int line, const QString &identityText, int missCount = 0)
{
    Record record;
    record.id = id;
    record.relativePath = note;
    record.lineIndex = line;
    record.identityNormalizedText = identityText;
    record.identityDigest = TaskIdentityStore::digest(identityText);
    record.verificationDigest = TaskIdentityStore::digest(identityText + u" (seeded)"_s);
    record.missCount = missCount;
    // The miss dates and the launch id are set only with a count above zero. LAUNCH-0 is also the
    // run named in the seeded file, not the LAUNCH-A the harness starts with, so the miss belongs
    // to an earlier run.
    if (missCount > 0) {
        record.firstMissAt = QDateTime(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());
        record.lastMissAt = record.firstMissAt;
        record.firstMissLaunchID = u"LAUNCH-0"_s;
    }
    return record;
}

// The chapters of a long list, one task on every other line.
QString chapterList(int count, bool reworded)
{
    QStringList lines;
    if (reworded)
        lines.append(u"# Handbook"_s);
    for (int i = 0; i < count; ++i) {
        lines.append(u"- [ ] Review chapter "_s + QString::number(i) + u" of the handbook"_s
            + (reworded ? u" again"_s : QString()));
        lines.append(u"Notes on chapter "_s + QString::number(i));
    }
    return lines.join(u'\n');
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and the ending _data. Each
// test makes its own harness, with its own temporary vault and store, so none depends on what
// another left behind.
class ReconcileFileTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void editKeepsOrReplacesTheId_data();
    void editKeepsOrReplacesTheId();
    void unchangedNoteChangesNothing();
    void swappedTasksKeepTheirIds();
    void duplicatedLineMakesTheMatchAmbiguous();
    void identicalLinesPairWithTheNearestRecords();
    void fuzzyRecordStaysFuzzyUntilItsLineIsUnchanged();
    void sameLinePassTriesOnlyTheFirstRecordOnTheLine();
    void nearbyPassPicksTheBestRecord_data();
    void nearbyPassPicksTheBestRecord();
    void nearbyPassIsSkippedAbove200UnassignedLines_data();
    void nearbyPassIsSkippedAbove200UnassignedLines();
    void deletedAndUnavailableNotesChangeNothing();
    void noteWithoutTasksMissesEveryRecordInLineOrder();
    void everyTaskLineGetsAFreshLowerCaseUuid();
};

// A row gives the note before and after one edit, and the line of the watched task in both.
void ReconcileFileTest::editKeepsOrReplacesTheId_data()
{
    QTest::addColumn<QString>("before");
    QTest::addColumn<QString>("after");
    QTest::addColumn<int>("lineBefore");
    QTest::addColumn<int>("lineAfter");
    // Empty: the task gets a new id.
    QTest::addColumn<QString>("provenance");

    const QString two = taskLines({ u"Buy milk"_s, u"Call Anna about the garden"_s });
    const QString report = u"- [ ] Write the quarterly report"_s;
    const QString invoice = u"- [ ] Pay the invoice 📅 2024-05-01"_s;

    QTest::newRow("unchanged") << two << two << 1 << 1 << u"exact"_s;
    QTest::newRow("moved from line 3 to 9")
        << QString(filler(3) + u"\n- [ ] Water the plants\n"_s + filler(6))
        << QString(filler(9) + u"\n- [ ] Water the plants"_s) << 3 << 9 << u"exact"_s;
    // This row and those below that change a date, status, priority, recurrence or indentation
    // expect an exact match: none of these belongs to the text a task is identified by.
    QTest::newRow("due date changed")
        << invoice << u"- [ ] Pay the invoice 📅 2024-05-09"_s << 0 << 0 << u"exact"_s;
    QTest::newRow("completed with a done date")
        << invoice << u"- [x] Pay the invoice 📅 2024-05-01 ✅ 2024-05-03"_s << 0 << 0 << u"exact"_s;
    QTest::newRow("status alone changed")
        << invoice << u"- [/] Pay the invoice 📅 2024-05-01"_s << 0 << 0 << u"exact"_s;
    QTest::newRow("priority and recurrence added")
        << invoice << u"- [ ] Pay the invoice ⏫ 🔁 every month 📅 2024-05-01"_s << 0 << 0
        << u"exact"_s;
    QTest::newRow("moved and its date changed")
        << QString(invoice + u"\n- [ ] Other"_s)
        << u"- [ ] Other\n\n- [ ] Pay the invoice 📅 2024-06-01"_s << 0 << 2 << u"exact"_s;
    QTest::newRow("indented under another task")
        << u"- [ ] Parent\n- [ ] Child task"_s << u"- [ ] Parent\n    - [ ] Child task"_s << 1 << 1
        << u"exact"_s;
    QTest::newRow("reworded in place")
        << report << u"- [ ] Write the quarterly report draft"_s << 0 << 0 << u"fuzzy"_s;
    QTest::newRow("reworded beyond recognition")
        << report << u"- [ ] Book flights to Lisbon"_s << 0 << 0 << QString();
    // In so short a text one changed letter costs the id, while the next row shows that a change
    // of case does not count as rewording at all.
    QTest::newRow("three characters changed by one")
        << u"- [ ] Buy"_s << u"- [ ] Bug"_s << 0 << 0 << QString();
    QTest::newRow("three characters, case only")
        << u"- [ ] Buy"_s << u"- [ ] BUY"_s << 0 << 0 << u"exact"_s;
    const QString reportOnTop = report + u'\n' + filler(60);
    const auto draftBelow = [](int lines) -> QString {
        return filler(lines) + u"\n- [ ] Write the quarterly report draft"_s;
    };
    QTest::newRow("reworded and moved 50 lines")
        << reportOnTop << draftBelow(50) << 0 << 50 << u"fuzzy"_s;
    QTest::newRow("reworded and moved 51 lines")
        << reportOnTop << draftBelow(51) << 0 << 51 << QString();
    QTest::newRow("moved 51 lines unchanged")
        << reportOnTop << QString(filler(51) + u'\n' + report) << 0 << 51 << u"exact"_s;
}

void ReconcileFileTest::editKeepsOrReplacesTheId()
{
    QFETCH(QString, before);
    QFETCH(QString, after);
    QFETCH(int, lineBefore);
    QFETCH(int, lineAfter);
    QFETCH(QString, provenance);

    ReconcileHarness h;
    h.activate();
    const QString id = h.write(note, before).value(lineBefore);
    QVERIFY(!id.isEmpty());
    QCOMPARE(h.provenance(id), u"exact"_s);

    const QMap<int, QString> ids = h.write(note, after);
    QVERIFY(ids.contains(lineAfter));
    // Without an expected provenance the old record must not be reused: the line carries another
    // id, and a record just made starts as exact.
    if (provenance.isEmpty()) {
        QVERIFY(ids.value(lineAfter) != id);
        QCOMPARE(h.provenance(ids.value(lineAfter)), u"exact"_s);
    } else {
        QCOMPARE(ids.value(lineAfter), id);
        QCOMPARE(h.provenance(id), provenance);
        // Reading through record() needs no check of its own: for an unknown id provenance() gives
        // "(none)", which would have ended the test at the comparison above.
        QCOMPARE(h.record(id)->lineIndex, lineAfter);
    }
}

void ReconcileFileTest::unchangedNoteChangesNothing()
{
    ReconcileHarness h;
    h.activate();
    const QString text
        = u"# Home\n- [ ] Paint the fence\n  - [ ] Buy paint ⏫\n- [x] Mow ✅ 2024-05-01"_s;
    const TaskIdentityStore::FileReconcile first = h.writeAndReconcileFile(note, text);
    // No records exist yet, so nothing is claimed and all three tasks get new ones, the subtask
    // and the completed task included. The second call claims three and reports no change, which
    // tells an idle run from one worth saving.
    QCOMPARE(first.claimedCount, 0);
    QVERIFY(first.changed);
    QCOMPARE(first.lineIDs.keys(), (QList<int> { 1, 2, 3 }));

    const TaskIdentityStore::FileReconcile second = h.writeAndReconcileFile(note, text);
    QCOMPARE(second.lineIDs, first.lineIDs);
    QCOMPARE(second.claimedCount, 3);
    QVERIFY(second.missedIDs.isEmpty());
    QVERIFY(!second.changed);
    QCOMPARE(h.state().records.idsOf(note), first.lineIDs.values());
}

void ReconcileFileTest::swappedTasksKeepTheirIds()
{
    ReconcileHarness h;
    h.activate();
    const auto before = h.write(note, taskLines({ u"Buy milk"_s, u"Call Anna"_s, u"Rest"_s }));
    const auto after = h.write(note, taskLines({ u"Call Anna"_s, u"Buy milk"_s, u"Rest"_s }));
    QCOMPARE(after.value(0), before.value(1));
    QCOMPARE(after.value(1), before.value(0));
    QCOMPARE(after.value(2), before.value(2));
    for (const QString &id : after)
        QCOMPARE(h.provenance(id), u"exact"_s);
}

void ReconcileFileTest::duplicatedLineMakesTheMatchAmbiguous()
{
    ReconcileHarness h;
    h.activate();
    const auto original = h.write(note, taskLines({ u"Call Anna"_s, u"Buy milk"_s }));
    const QString anna = original.value(0);

    // The copy below could be the original as well: the one record stays with the nearer
    // line, but only as a guess.
    const auto copied = h.write(note, taskLines({ u"Call Anna"_s, u"Call Anna"_s, u"Buy milk"_s }));
    QCOMPARE(copied.value(0), anna);
    QCOMPARE(h.provenance(anna), u"fuzzy"_s);
    const QString copy = copied.value(1);
    QVERIFY(copy != anna);
    QCOMPARE(copied.value(2), original.value(1));
    QCOMPARE(h.provenance(original.value(1)), u"exact"_s);

    // Two records and two lines of one text: both stay guesses, each on its own line.
    const auto again = h.write(note, taskLines({ u"Call Anna"_s, u"Call Anna"_s, u"Buy milk"_s }));
    QCOMPARE(again.value(0), anna);
    QCOMPARE(again.value(1), copy);
    QCOMPARE(h.provenance(anna), u"fuzzy"_s);
    QCOMPARE(h.provenance(copy), u"fuzzy"_s);

    // The copy's record is missing now but still shares the digest, so doubt remains.
    const auto removed = h.write(note, taskLines({ u"Call Anna"_s, u"Buy milk"_s }));
    QCOMPARE(removed.value(0), anna);
    // Because the other two lines matched, write() counts a miss for the copy; its record stays
    // stored instead of going at once.
    QCOMPARE(h.missCount(copy), 1);
    QCOMPARE(h.provenance(anna), u"fuzzy"_s);
}

void ReconcileFileTest::identicalLinesPairWithTheNearestRecords()
{
    ReconcileHarness h;
    h.activate();
    const QString text
        = filler(2) + u"\n- [ ] Water plants\n"_s + filler(7) + u"\n- [ ] Water plants"_s;
    const auto before = h.write(note, text);
    QCOMPARE(before.keys(), (QList<int> { 2, 10 }));

    const auto after = h.write(note, filler(3) + u'\n' + text);
    QCOMPARE(after.value(5), before.value(2));
    QCOMPARE(after.value(13), before.value(10));
    QCOMPARE(h.provenance(before.value(2)), u"fuzzy"_s);
    QCOMPARE(h.provenance(before.value(10)), u"fuzzy"_s);
}

void ReconcileFileTest::fuzzyRecordStaysFuzzyUntilItsLineIsUnchanged()
{
    ReconcileHarness h;
    h.activate();
    const QString id = h.write(note, u"- [ ] Write the quarterly report 📅 2024-05-01"_s).value(0);
    h.write(note, u"- [ ] Write the quarterly report draft 📅 2024-05-01"_s);
    QCOMPARE(h.provenance(id), u"fuzzy"_s);

    // Only the date changed: the match is certain, but the earlier guess is not undone.
    QCOMPARE(h.write(note, u"- [ ] Write the quarterly report draft 📅 2024-05-08"_s).value(0), id);
    QCOMPARE(h.provenance(id), u"fuzzy"_s);

    // Nothing changed and nothing else shares the line's text.
    QCOMPARE(h.write(note, u"- [ ] Write the quarterly report draft 📅 2024-05-08"_s).value(0), id);
    QCOMPARE(h.provenance(id), u"exact"_s);
}

void ReconcileFileTest::sameLinePassTriesOnlyTheFirstRecordOnTheLine()
{
    ReconcileHarness h;
    h.activate();
    // On line 4: first a record of another text, then a similar one; on line 6 a closer one.
    h.seed({ seededRecord(u"other"_s, 4, u"ring the dentist"_s, 1),
        seededRecord(u"similar"_s, 4, u"write the quarterly report"_s),
        seededRecord(u"closer"_s, 6, u"write the quarterly report drafts"_s) });

    const TaskIdentityStore::FileReconcile result
        = h.writeAndReconcileFile(note, filler(4) + u"\n- [ ] Write the quarterly report draft"_s);
    // Trying "similar" on the same line would have taken it; the nearby pass prefers the
    // higher score.
    QCOMPARE(result.lineIDs.value(4), u"closer"_s);
    QCOMPARE(result.missedIDs, (QStringList { u"other"_s, u"similar"_s }));
    QCOMPARE(h.provenance(u"closer"_s), u"fuzzy"_s);
}

void ReconcileFileTest::nearbyPassPicksTheBestRecord_data()
{
    QTest::addColumn<QList<int>>("lines");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("winner");

    const QString leak = u"call the plumber about the leak"_s;
    QTest::newRow("equal score and distance: the earlier line")
        << QList<int> { 8, 12 } << QStringList { leak, leak } << u"r0"_s;
    QTest::newRow("equal score: the nearer line")
        << QList<int> { 7, 12 } << QStringList { leak, leak } << u"r1"_s;
    QTest::newRow("the higher score before the nearer line")
        << QList<int> { 9, 40 } << QStringList { u"call the plumber about the roof"_s, leak }
        << u"r1"_s;
    QTest::newRow("not similar enough")
        << QList<int> { 9 } << QStringList { u"pay the plumber"_s } << QString();
    QTest::newRow("out of reach") << QList<int> { 61 } << QStringList { leak } << QString();
}

void ReconcileFileTest::nearbyPassPicksTheBestRecord()
{
    QFETCH(QList<int>, lines);
    QFETCH(QStringList, texts);
    QFETCH(QString, winner);

    ReconcileHarness h;
    h.activate();
    QList<Record> records;
    for (qsizetype i = 0; i < lines.size(); ++i)
        records.append(seededRecord(u"r"_s + QString::number(i), lines.at(i), texts.at(i)));
    h.seed(records);

    const TaskIdentityStore::FileReconcile result = h.writeAndReconcileFile(
        note, filler(10) + u"\n- [ ] Call the plumber about the leak today"_s);
    if (winner.isEmpty()) {
        // A generated id is made of hexadecimal digits, so a leading "r" can only come from a
        // seeded record.
        QVERIFY(!result.lineIDs.value(10).startsWith(u'r'));
        QCOMPARE(result.claimedCount, 0);
    } else {
        QCOMPARE(result.lineIDs.value(10), winner);
        QCOMPARE(h.provenance(winner), u"fuzzy"_s);
        QCOMPARE(result.claimedCount, 1);
    }
}

void ReconcileFileTest::nearbyPassIsSkippedAbove200UnassignedLines_data()
{
    QTest::addColumn<int>("tasks");
    QTest::addColumn<bool>("kept");
    QTest::newRow("200 unassigned lines are matched") << 200 << true;
    QTest::newRow("201 unassigned lines are not") << 201 << false;
}

void ReconcileFileTest::nearbyPassIsSkippedAbove200UnassignedLines()
{
    QFETCH(int, tasks);
    QFETCH(bool, kept);

    ReconcileHarness h;
    h.activate();
    const auto before = h.write(note, chapterList(tasks, false));
    QCOMPARE(before.size(), tasks);

    // Every task reworded and moved down one line, onto a line where no record was.
    const TaskIdentityStore::FileReconcile result
        = h.writeAndReconcileFile(note, chapterList(tasks, true));
    QCOMPARE(result.lineIDs.size(), tasks);
    int keptCount = 0;
    for (int i = 0; i < tasks; ++i)
        keptCount += result.lineIDs.value(2 * i + 1) == before.value(2 * i) ? 1 : 0;
    QCOMPARE(keptCount, kept ? tasks : 0);
    QCOMPARE(result.claimedCount, kept ? tasks : 0);
    QCOMPARE(result.missedIDs.size(), kept ? 0 : tasks);
}

void ReconcileFileTest::deletedAndUnavailableNotesChangeNothing()
{
    ReconcileHarness h;
    h.activate();
    const auto ids = h.write(note, taskLines({ u"One task"_s, u"Another task"_s }));
    const TaskIdentityStore::State before = h.state();

    TaskIdentityStore::FileReconcile deleted;
    TaskIdentityStore::FileReconcile unavailable;
    TaskIdentityStore::FileReconcile unknownDeleted;
    {
        // One lock covers the three calls. The block ends it before h.state() below takes the lock
        // itself.
        auto locked = h.store->lock();
        deleted = TaskIdentityStore::reconcileFile(locked, note, ParseOutcome::deleted());
        unavailable = TaskIdentityStore::reconcileFile(locked, note, ParseOutcome::unavailable());
        unknownDeleted
            = TaskIdentityStore::reconcileFile(locked, u"Other.md"_s, ParseOutcome::deleted());
    }
    QCOMPARE(deleted.missedIDs, ids.values());
    // A deletion reports 1 whether the note had two records or, as below, none, so this is no
    // count of matched lines here. It sets a deletion apart from a note whose tasks were all
    // replaced, which reports 0.
    QCOMPARE(deleted.claimedCount, 1);
    QVERIFY(deleted.lineIDs.isEmpty());
    QVERIFY(!deleted.changed);
    // An unavailable note says nothing about its tasks, so the result is the empty default,
    // without even the missed ids that a deletion lists.
    QCOMPARE(unavailable, TaskIdentityStore::FileReconcile {});
    QVERIFY(unknownDeleted.missedIDs.isEmpty());
    QCOMPARE(unknownDeleted.claimedCount, 1);

    const TaskIdentityStore::State after = h.state();
    QCOMPARE(after.records, before.records);
    QCOMPARE(after.records.notes(), before.records.notes());
    QCOMPARE(after.records.idsOf(note), before.records.idsOf(note));
}

void ReconcileFileTest::noteWithoutTasksMissesEveryRecordInLineOrder()
{
    ReconcileHarness h;
    h.activate();
    const auto ids = h.write(note, taskLines({ u"Alpha task"_s, u"Bravo task"_s, u"Charlie"_s }));
    const QString a = ids.value(0);
    const QString b = ids.value(1);
    const QString c = ids.value(2);
    // Alpha goes missing on line 0; Bravo moves up to line 0 and Charlie to line 1.
    h.write(note, taskLines({ u"Bravo task"_s, u"Charlie"_s }));
    QCOMPARE(h.state().records.idsOf(note), (QStringList { b, c, a }));

    const TaskIdentityStore::FileReconcile result
        = h.writeAndReconcileFile(note, u"All done, nothing left.\n"_s);
    QCOMPARE(result.missedIDs, (QStringList { b, a, c }));
    QCOMPARE(result.claimedCount, 0);
    QVERIFY(result.lineIDs.isEmpty());
    QVERIFY(!result.changed);
    QCOMPARE(h.state().records.idsOf(note), (QStringList { b, a, c }));
}

void ReconcileFileTest::everyTaskLineGetsAFreshLowerCaseUuid()
{
    ReconcileHarness h;
    h.activate();
    const TaskIdentityStore::FileReconcile result = h.writeAndReconcileFile(note,
        u"- [ ] Parent\n  - [ ] Child one\n    - [ ] Grandchild\n  - [ ] Child two\n"
        u"  a description line\n- [ ] Next"_s);
    QCOMPARE(result.lineIDs.keys(), (QList<int> { 0, 1, 2, 3, 5 }));
    const Text::IcuRegex uuid(u"^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$"_s);
    const QStringList values = result.lineIDs.values();
    for (const QString &id : values) {
        QVERIFY2(uuid.contains(id), qPrintable(id));
        QCOMPARE(h.record(id)->relativePath, note);
    }
    // A set drops repeats, so equal sizes show that the five ids differ.
    QCOMPARE(QSet<QString>(values.cbegin(), values.cend()).size(), values.size());
}

QRL_TEST_MAIN(ReconcileFileTest)
#include "reconcilefiletest.moc"
