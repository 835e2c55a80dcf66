/*
 * Checks what the store does with a batch of parse outcomes given to reconcileAll, and where
 * reconcile for a single note differs. A pass counts misses for vanished tasks, unless more than
 * half of the live records would miss at once or nothing in a rewritten note matched; enough
 * misses, spread over time and runs, remove a record. Other tests cover which paths belong to the
 * vault, when a save is requested and what a pass keeps in memory. Time moves only through the
 * harness's fake clock, so a delayed save runs when a test advances it and calls the scheduler.
 */
#include <QTest>

#include "platform/logging/log.h"
#include "reconcileharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Test::ReconcileHarness;
using Quorrel::Test::taskLines;

namespace {

const QString component = u"TaskIdentityStore"_s;

QString noteName(int i)
{
    return u"Notes/N"_s + QString::number(i) + u".md"_s;
}

// Writes `count` notes of one task each and reconciles them in one pass; returns their ids.
QStringList writeOneTaskNotes(ReconcileHarness &h, int count)
{
    // The outcomes lie in a hash, whose order is not fixed, so the ids are collected afterwards by
    // note name. That ties ids.at(i) to noteName(i), which massLossGuard relies on.
    QHash<QUrl, ParseOutcome> outcomes;
    for (int i = 0; i < count; ++i) {
        h.vault.write(noteName(i), u"- [ ] Task number "_s + QString::number(i) + u" to keep"_s);
        outcomes.insert(h.url(noteName(i)), h.parsed(noteName(i)));
    }
    h.store->reconcileAll(outcomes);
    QStringList ids;
    const TaskIdentityStore::State state = h.state();
    for (int i = 0; i < count; ++i)
        ids.append(state.records.idsOf(noteName(i)).value(0));
    return ids;
}

// Lets a pending delayed save run, so the next check sees only what came after.
void settle(ReconcileHarness &h)
{
    // The clock has to move before runDue(), or the save would not be due yet.
    h.clock.advance(TaskIdentityStore::flushDelay.count());
    h.scheduler.runDue();
    QVERIFY(!h.state().isDirty);
}

QStringList errors(const Log::Capture &log)
{
    QStringList texts;
    const QList<Log::Line> lines = log.lines();
    for (const Log::Line &line : lines) {
        // Errors of other components are left out, and so are the store's own lines of other
        // levels, so a test can compare the whole list.
        if (line.component == component && line.level == Log::Level::Error)
            texts.append(line.text);
    }
    return texts;
}

} // namespace

class ReconcilePassTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void massLossGuard_data();
    void massLossGuard();
    void missesCountWhenNoRecordIsLive();
    void rewrittenNoteCountsNoMissInAPass();
    void passRequestsASaveOnlyWhenItChangedSomething_data();
    void passRequestsASaveOnlyWhenItChangedSomething();
    void deletedNoteExpires_data();
    void deletedNoteExpires();
    void deletedNoteStillLiesInTheVault_data();
    void deletedNoteStillLiesInTheVault();
    void passSkipsFilesOutsideTheVault();
    void passFindsNotesThroughLinks();
    void passMakesNoLookupLinesUntilANoteIsLookedUp();
    void firstPassReservesARecordPerTaskLine();
    void reconcileWithoutAnActiveVaultDoesNothing();
    void reconcileRefusesFilesOutsideTheVault_data();
    void reconcileRefusesFilesOutsideTheVault();
    void reconcileCountsTheNotesMissesWithoutAGuard();
    void reconcileCountsNoMissWhenNothingMatched();
};

// The records of a whole vault are kept for the run: a first pass takes room for exactly its
// task lines, subtasks included, rather than growing the table by doubling; a second pass over
// the same notes takes no more, and a new note grows it by doubling, not by its own lines.
void ReconcilePassTest::firstPassReservesARecordPerTaskLine()
{
    ReconcileHarness h;
    h.activate();
    QHash<QUrl, ParseOutcome> outcomes;
    for (int i = 0; i < 100; ++i) {
        // Four task lines a note, at three depths: 100 notes give the 400 records expected below,
        // where counting top-level tasks alone would give 200.
        h.vault.write(noteName(i),
            u"- [ ] Parent %1\n\t- [ ] Child %1\n\t\t- [ ] Grandchild %1\n- [x] Done %1\n"_s.arg(
                i));
        outcomes.insert(h.url(noteName(i)), h.parsed(noteName(i)));
    }
    h.store->reconcileAll(outcomes);
    QCOMPARE(h.state().records.size(), 400);
    QCOMPARE(h.state().records.capacity(), 400);

    h.store->reconcileAll(outcomes);
    QCOMPARE(h.state().records.size(), 400);
    QCOMPARE(h.state().records.capacity(), 400);

    h.vault.write(u"New.md"_s, u"- [ ] New\n"_s);
    h.store->reconcileAll({ { h.url(u"New.md"_s), h.parsed(u"New.md"_s) } });
    QCOMPARE(h.state().records.size(), 401);
    QCOMPARE(h.state().records.capacity(), 800);
}

void ReconcilePassTest::massLossGuard_data()
{
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<int>("added");
    QTest::addColumn<QString>("tripped");

    // Exactly half may miss, as 5 of 10 shows; the guard trips above that, at 6 of 10 or 3 of 4.
    // In the last row the two tasks created by the same pass raise the live records from 4 to 6,
    // so 3 misses are just half again.
    QTest::newRow("5 of 10 miss") << 10 << 5 << 0 << QString();
    QTest::newRow("6 of 10 miss") << 10 << 6 << 0
                                  << u"Mass-loss guard tripped: 6 of 10 records would miss. "
                                     u"Discarding all increments."_s;
    QTest::newRow("3 of 4 miss") << 4 << 3 << 0
                                 << u"Mass-loss guard tripped: 3 of 4 records would miss. "
                                    u"Discarding all increments."_s;
    QTest::newRow("3 of 4 miss, 2 new tasks count as live") << 4 << 3 << 2 << QString();
}

void ReconcilePassTest::massLossGuard()
{
    QFETCH(int, notes);
    QFETCH(int, deleted);
    QFETCH(int, added);
    QFETCH(QString, tripped);

    ReconcileHarness h;
    h.activate();
    const QStringList ids = writeOneTaskNotes(h, notes);

    // Only the deleted notes, and the new one if there is one, are handed over. Records of the
    // notes left out still count in the total, which is why the message says 6 of 10 and not 6 of
    // 6.
    QHash<QUrl, ParseOutcome> outcomes;
    for (int i = 0; i < deleted; ++i) {
        h.vault.remove(noteName(i));
        outcomes.insert(h.url(noteName(i)), ParseOutcome::deleted());
    }
    if (added > 0) {
        QStringList texts;
        for (int i = 0; i < added; ++i)
            texts.append(u"Brand new task "_s + QString::number(i));
        h.vault.write(u"New.md"_s, taskLines(texts));
        outcomes.insert(h.url(u"New.md"_s), h.parsed(u"New.md"_s));
    }

    Log::Capture log;
    h.store->reconcileAll(outcomes);

    QCOMPARE(errors(log), tripped.isEmpty() ? QStringList() : QStringList { tripped });
    // The increments are all or nothing: a tripped guard leaves every deleted note at 0. Notes
    // outside the batch stay at 0 either way.
    for (int i = 0; i < notes; ++i)
        QCOMPARE(h.missCount(ids.at(i)), i < deleted && tripped.isEmpty() ? 1 : 0);
    // The pass's new records stay, guard or not.
    QCOMPARE(h.state().records.idsOf(u"New.md"_s).size(), added);
}

void ReconcilePassTest::missesCountWhenNoRecordIsLive()
{
    ReconcileHarness h;
    h.activate();
    TaskIdentityStore::Record gone;
    gone.id = u"gone-1"_s;
    gone.relativePath = u"Gone.md"_s;
    gone.identityNormalizedText = u"old task"_s;
    gone.identityDigest = TaskIdentityStore::digest(gone.identityNormalizedText);
    gone.verificationDigest = gone.identityDigest;
    // Both seeded records already have a miss, so none is live and the guard does not apply. Two
    // records without a miss would trip it, as the 2 of 2 row of the save test below shows.
    gone.missCount = 1;
    gone.firstMissAt = QDateTime(QDate(2024, 5, 2), QTime(10, 0), QTimeZone::utc());
    gone.lastMissAt = gone.firstMissAt;
    gone.firstMissLaunchID = u"LAUNCH-0"_s;
    TaskIdentityStore::Record other = gone;
    other.id = u"gone-2"_s;
    other.lineIndex = 1;
    h.seed({ gone, other });

    Log::Capture log;
    h.store->reconcileAll({ { h.url(u"Gone.md"_s), ParseOutcome::deleted() } });
    QVERIFY(errors(log).isEmpty());
    QCOMPARE(h.missCount(u"gone-1"_s), 2);
    QCOMPARE(h.missCount(u"gone-2"_s), 2);
}

void ReconcilePassTest::rewrittenNoteCountsNoMissInAPass()
{
    ReconcileHarness h;
    h.activate();
    const QString note = u"Plan.md"_s;
    h.vault.write(note, taskLines({ u"Book the venue"_s, u"Send the invitations"_s }));
    h.store->reconcileAll({ { h.url(note), h.parsed(note) } });
    const QStringList old = h.state().records.idsOf(note);

    h.vault.write(note, taskLines({ u"Water the garden"_s, u"Fix the bike"_s, u"Read"_s }));
    h.store->reconcileAll({ { h.url(note), h.parsed(note) } });
    const QStringList now = h.state().records.idsOf(note);
    // Three new records and the two old ones, stored after the new. Two misses among five would
    // not trip the guard, so the zero counts come from the rule that a note in which nothing
    // matched counts no miss.
    QCOMPARE(now.size(), 5);
    QCOMPARE(now.mid(3), old);
    for (const QString &id : old)
        QCOMPARE(h.missCount(id), 0);
}

void ReconcilePassTest::passRequestsASaveOnlyWhenItChangedSomething_data()
{
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("deleted");
    QTest::addColumn<bool>("addNote");
    QTest::addColumn<bool>("saveRequested");

    QTest::newRow("nothing changed, nothing missed") << 3 << 0 << false << false;
    QTest::newRow("misses applied, no record changed") << 3 << 1 << false << true;
    // Both misses are discarded, which leaves nothing to save. In the next row 2 of 3 still trips
    // the guard, but the created record has to reach the disk.
    QTest::newRow("guard tripped, no record changed") << 2 << 2 << false << false;
    QTest::newRow("guard tripped, a record created") << 2 << 2 << true << true;
}

void ReconcilePassTest::passRequestsASaveOnlyWhenItChangedSomething()
{
    QFETCH(int, notes);
    QFETCH(int, deleted);
    QFETCH(bool, addNote);
    QFETCH(bool, saveRequested);

    ReconcileHarness h;
    h.activate();
    writeOneTaskNotes(h, notes);
    // Creating the notes leaves a save pending. It has to run first, or the store would be dirty
    // whatever the pass does.
    settle(h);

    QHash<QUrl, ParseOutcome> outcomes;
    for (int i = 0; i < notes; ++i) {
        if (i < deleted) {
            h.vault.remove(noteName(i));
            outcomes.insert(h.url(noteName(i)), ParseOutcome::deleted());
        } else {
            // Notes that stay are handed over again unchanged, so the first row reconciles three
            // real notes and finds nothing to store, which an empty batch would not prove.
            outcomes.insert(h.url(noteName(i)), h.parsed(noteName(i)));
        }
    }
    if (addNote) {
        h.vault.write(u"New.md"_s, u"- [ ] Something new"_s);
        outcomes.insert(h.url(u"New.md"_s), h.parsed(u"New.md"_s));
    }
    h.store->reconcileAll(outcomes);
    QCOMPARE(h.state().isDirty, saveRequested);
    QCOMPARE(h.scheduler.pendingCount(), saveRequested ? 1 : 0);
}

void ReconcilePassTest::deletedNoteExpires_data()
{
    // Each miss: seconds after the first one, and the run it happens in.
    QTest::addColumn<QList<qint64>>("seconds");
    QTest::addColumn<QStringList>("runs");
    QTest::addColumn<bool>("removed");

    const qint64 day = 86400;
    const QString a = u"LAUNCH-A"_s;
    const QString b = u"LAUNCH-B"_s;
    // Taken together, the rows ask for three misses, at least a day from the first to the latest,
    // and a latest miss in another run than the first. Each row that keeps its record lacks one of
    // these: a second of the day, the later run or the third miss.
    QTest::newRow("third miss a day later in a later run")
        << QList<qint64> { 0, 3600, day } << QStringList { a, a, b } << true;
    QTest::newRow("third miss a second short of a day")
        << QList<qint64> { 0, 3600, day - 1 } << QStringList { a, a, b } << false;
    QTest::newRow("a day of misses within one run")
        << QList<qint64> { 0, 3600, day } << QStringList { a, a, a } << false;
    QTest::newRow("misses over days, all in one run") << QList<qint64> { 0, day, 2 * day, 3 * day,
        4 * day } << QStringList { a, a, a, a, a } << false;
    QTest::newRow("two misses over two runs and a day")
        << QList<qint64> { 0, 2 * day } << QStringList { a, b } << false;
    QTest::newRow("first miss in one run, the rest in the next")
        << QList<qint64> { 0, day, day + 1 } << QStringList { a, b, b } << true;
}

void ReconcilePassTest::deletedNoteExpires()
{
    QFETCH(QList<qint64>, seconds);
    QFETCH(QStringList, runs);
    QFETCH(bool, removed);

    // The two tasks of Keep.md hold the guard off: one miss among three live records is below
    // half.
    ReconcileHarness h({ { u"Keep.md"_s, taskLines({ u"Stay here"_s, u"Stay there"_s }) },
        { u"Old/Gone.md"_s, u"- [ ] Soon gone"_s } });
    h.activate();
    h.store->reconcileAll({ { h.url(u"Keep.md"_s), h.parsed(u"Keep.md"_s) },
        { h.url(u"Old/Gone.md"_s), h.parsed(u"Old/Gone.md"_s) } });
    const QString gone = h.state().records.idsOf(u"Old/Gone.md"_s).value(0);
    QVERIFY(!gone.isEmpty());
    h.vault.remove(u"Old/Gone.md"_s);

    const QDateTime first = h.clock.now().addSecs(3600);
    QString run = u"LAUNCH-A"_s;
    for (qsizetype i = 0; i < seconds.size(); ++i) {
        h.clock.setNow(first.addSecs(seconds.at(i)));
        // A change of run saves the store and loads it anew, so the miss count, the first miss's
        // date and its launch id must survive in the file for the later misses to add up.
        if (runs.at(i) != run) {
            run = runs.at(i);
            h.relaunch(run);
        }
        h.store->reconcileAll({ { h.url(u"Old/Gone.md"_s), ParseOutcome::deleted() } });
        // After the last miss the record may be gone, and missCount() would give -1, so that step
        // is checked below.
        if (i + 1 < seconds.size())
            QCOMPARE(h.missCount(gone), int(i) + 1);
    }

    QCOMPARE(!h.record(gone), removed);
    // The note's only record takes its entry with it, so no note without records is left behind.
    QCOMPARE(!h.state().records.hasNote(u"Old/Gone.md"_s), removed);
    if (!removed)
        QCOMPARE(h.missCount(gone), int(seconds.size()));
    QCOMPARE(h.state().records.idsOf(u"Keep.md"_s).size(), 2);
}

void ReconcilePassTest::deletedNoteStillLiesInTheVault_data()
{
    QTest::addColumn<bool>("throughLink");
    QTest::addColumn<QString>("note");
    QTest::addColumn<QString>("removeFolder");

    QTest::newRow("the note") << false << u"Gone.md"_s << QString();
    // With the folder gone too, neither the note nor its parent can be resolved on disk, and the
    // store must still recognise the path as one inside the vault.
    QTest::newRow("the note and its folder") << false << u"Old/Deep/Gone.md"_s << u"Old"_s;
    QTest::newRow("vault opened through a link") << true << u"Gone.md"_s << QString();
    QTest::newRow("through a link, with its folder")
        << true << u"Old/Deep/Gone.md"_s << u"Old/Deep"_s;
}

void ReconcilePassTest::deletedNoteStillLiesInTheVault()
{
    QFETCH(bool, throughLink);
    QFETCH(QString, note);
    QFETCH(QString, removeFolder);

    ReconcileHarness h({ { u"Keep.md"_s, taskLines({ u"Stay here"_s, u"Stay there"_s }) },
        { note, u"- [ ] Soon gone"_s } });
    if (throughLink) {
        h.files.symlink(u"VaultLink"_s, h.vault.root());
        // This has to be set before activate(): the vault's path and the URLs both come from
        // vaultPath, while the removals below act on the real folder.
        h.vaultPath = h.files.path(u"VaultLink"_s);
    }
    h.activate();
    h.store->reconcileAll(
        { { h.url(u"Keep.md"_s), h.parsed(u"Keep.md"_s) }, { h.url(note), h.parsed(note) } });
    const QString gone = h.state().records.idsOf(note).value(0);
    QVERIFY(!gone.isEmpty());

    h.vault.remove(note);
    if (!removeFolder.isEmpty())
        QVERIFY(QDir(h.vault.path(removeFolder)).removeRecursively());
    Log::Capture log;
    h.store->reconcileAll({ { h.url(note), ParseOutcome::deleted() } });
    // A path wrongly taken for one outside the vault would be skipped with an error here and would
    // count no miss.
    QVERIFY(errors(log).isEmpty());
    QCOMPARE(h.missCount(gone), 1);
}

void ReconcilePassTest::passSkipsFilesOutsideTheVault()
{
    ReconcileHarness h({ { u"In.md"_s, u"- [ ] Inside"_s } });
    h.activate();
    // This goes into a temporary folder apart from the vault. As parsed() reads from the vault
    // only, the text is parsed directly below.
    h.files.write(u"Out.md"_s, u"- [ ] Outside"_s);
    const QUrl outside = QUrl::fromLocalFile(h.files.path(u"Out.md"_s));

    Log::Capture log;
    h.store->reconcileAll(
        { { outside, ParseOutcome::parsed(ReconcileHarness::parse(u"- [ ] Outside"_s, outside)) },
            { h.url(u"In.md"_s), h.parsed(u"In.md"_s) } });
    QCOMPARE(errors(log),
        QStringList { u"Skipping out-of-vault file in reconcileAll: "_s + outside.path() });
    const TaskIdentityStore::State state = h.state();
    QCOMPARE(state.records.notes(), QStringList { u"In.md"_s });
    QCOMPARE(state.records.size(), 1);
}

void ReconcilePassTest::passFindsNotesThroughLinks()
{
    ReconcileHarness h(
        { { u"Real/A.md"_s, u"- [ ] Alpha task"_s }, { u"Real/B.md"_s, u"- [ ] Bravo task"_s } });
    // Two links stay inside the vault, one to a folder and one to a note, while Escape leads out.
    // The target decides: records are kept under Real/, and C.md is skipped although its path
    // begins with the vault's.
    h.vault.symlink(u"Linked"_s, u"Real"_s);
    h.vault.symlink(u"Alias.md"_s, u"Real/B.md"_s);
    h.files.write(u"Out/C.md"_s, u"- [ ] Charlie task"_s);
    h.vault.symlink(u"Escape"_s, h.files.path(u"Out"_s));
    h.activate();

    Log::Capture log;
    h.store->reconcileAll({ { h.url(u"Linked/A.md"_s), h.parsed(u"Linked/A.md"_s) },
        { h.url(u"Alias.md"_s), h.parsed(u"Alias.md"_s) },
        { h.url(u"Escape/C.md"_s), h.parsed(u"Escape/C.md"_s) } });
    QCOMPARE(errors(log),
        QStringList {
            u"Skipping out-of-vault file in reconcileAll: "_s + h.url(u"Escape/C.md"_s).path() });
    // The batch is a hash, so nothing fixes the order in which its notes are recorded; sorting
    // makes the comparison stable.
    QStringList keys = h.state().records.notes();
    keys.sort();
    QCOMPARE(keys, (QStringList { u"Real/A.md"_s, u"Real/B.md"_s }));

    // Deleted behind a linked folder: still the same note.
    const QString alpha = h.state().records.idsOf(u"Real/A.md"_s).value(0);
    h.vault.remove(u"Real/A.md"_s);
    h.store->reconcileAll({ { h.url(u"Linked/A.md"_s), ParseOutcome::deleted() } });
    QCOMPARE(h.missCount(alpha), 1);
}

void ReconcilePassTest::reconcileWithoutAnActiveVaultDoesNothing()
{
    // activate() is left out, so both calls must return without a log line, a record or a pending
    // save.
    ReconcileHarness h({ { u"In.md"_s, u"- [ ] Inside"_s } });
    Log::Capture log;
    QVERIFY(h.store->reconcile(h.url(u"In.md"_s), h.parsed(u"In.md"_s)).isEmpty());
    h.store->reconcileAll({ { h.url(u"In.md"_s), h.parsed(u"In.md"_s) } });
    QVERIFY(log.texts(component).isEmpty());
    QVERIFY(h.state().records.isEmpty());
    QCOMPARE(h.scheduler.pendingCount(), 0);
}

void ReconcilePassTest::reconcileRefusesFilesOutsideTheVault_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("another folder") << u"Elsewhere/Out.md"_s;
    // Comparing only how the paths begin would let this one in, since "VaultX/Out.md" starts with
    // "Vault"; the match has to end at a folder boundary.
    QTest::newRow("a sibling whose name begins like the vault's") << u"VaultX/Out.md"_s;
}

void ReconcilePassTest::reconcileRefusesFilesOutsideTheVault()
{
    QFETCH(QString, name);

    ReconcileHarness h;
    h.files.makeFolder(u"Vault"_s);
    h.vaultPath = h.files.path(u"Vault"_s);
    h.activate();
    h.files.write(name, u"- [ ] Outside"_s);
    const QUrl outside = QUrl::fromLocalFile(h.files.path(name));

    Log::Capture log;
    QVERIFY(h.store
                ->reconcile(outside,
                    ParseOutcome::parsed(ReconcileHarness::parse(u"- [ ] Outside"_s, outside)))
                .isEmpty());
    QCOMPARE(errors(log),
        QStringList {
            u"Refusing to reconcile a file outside the vault root: "_s + outside.path() });
    QVERIFY(h.state().records.isEmpty());
}

void ReconcilePassTest::reconcileCountsTheNotesMissesWithoutAGuard()
{
    ReconcileHarness h;
    h.activate();
    const QString note = u"Week.md"_s;
    const auto before = h.write(note,
        u"- [ ] Monday chores\n  - [ ] Sweep the floor\n- [ ] Tuesday errands\n"
        u"- [ ] Wednesday call\n- [ ] Thursday review"_s);
    QCOMPARE(before.keys(), (QList<int> { 0, 1, 2, 3, 4 }));
    settle(h);

    // Four of five records miss at once: a single write is the user's doing, not a glitch.
    Log::Capture log;
    const auto after = h.write(note, u"# This week\n- [ ] Thursday review"_s);
    QCOMPARE(after, (QMap<int, QString> { { 1, before.value(4) } }));
    QVERIFY(errors(log).isEmpty());
    for (int line = 0; line < 4; ++line)
        QCOMPARE(h.missCount(before.value(line)), 1);
    QCOMPARE(h.missCount(before.value(4)), 0);
    QVERIFY(h.state().isDirty);
}

void ReconcilePassTest::reconcileCountsNoMissWhenNothingMatched()
{
    ReconcileHarness h;
    h.activate();
    const QString note = u"Week.md"_s;
    const auto before = h.write(note, taskLines({ u"Monday chores"_s, u"Tuesday errands"_s }));
    settle(h);

    const auto after = h.write(note, taskLines({ u"Something else entirely"_s }));
    QCOMPARE(after.size(), 1);
    for (const QString &id : before)
        QCOMPARE(h.missCount(id), 0);
    // The two old records and the new one: with no line matched, the edit is taken for a rewrite,
    // and the old records stay stored without a miss.
    QCOMPARE(h.state().records.idsOf(note).size(), 3);

    // Once the new line is matched, the old records are no longer a rewrite's leftovers.
    QCOMPARE(h.write(note, taskLines({ u"Something else entirely"_s })), after);
    for (const QString &id : before)
        QCOMPARE(h.missCount(id), 1);
}

// A pass covers the whole vault; the lookup lines, one per task and kept for the run, are made
// only for the notes something looks up.
void ReconcilePassTest::passMakesNoLookupLinesUntilANoteIsLookedUp()
{
    ReconcileHarness h;
    h.activate();
    const QStringList ids = writeOneTaskNotes(h, 3);
    const auto linesOf = [&h](int note) {
        const auto lookup = h.state().lookupsByFile.constFind(h.url(noteName(note)));
        return lookup == h.state().lookupsByFile.cend() ? -1 : int(lookup->live.size());
    };
    // The pass leaves an entry for each note with no lines in it; -1 would mean that there is no
    // entry at all.
    for (int note = 0; note < 3; ++note)
        QCOMPARE(linesOf(note), 0);

    const QList<TaskItem> tasks = h.parsed(noteName(1)).tasks;
    // The lookup has to give the id the pass assigned, and in doing so fills the lines of this one
    // note; both neighbours must stay at 0.
    QCOMPARE(h.store->identity(tasks.value(0)), std::optional(ids.at(1)));
    QCOMPARE(linesOf(0), 0);
    QCOMPARE(linesOf(1), 1);
    QCOMPARE(linesOf(2), 0);
}

QRL_TEST_MAIN(ReconcilePassTest)
#include "reconcilepasstest.moc"
