/*
 * Ties tasks to the records kept for them: from a task to its record's id, from an id to the
 * stored location, and from there to the line now on disk. Most cases write a note through the
 * harness, which reconciles it and yields ids keyed by line number, and then query the store.
 * Writing through h.vault instead changes the disk without a reconcile, so record and file
 * disagree; that is how drift, missing lines and read errors are set up. The last three tests need
 * no store and check the text rules for checkbox bodies, indents and block extents.
 */
#include <QFileInfo>
#include <QTest>

#include "model/text.h"
#include "reconcileharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Test::ReconcileHarness;
using Quorrel::Test::taskLines;
using DriftKind = FreshTaskLine::DriftReason::Kind;

// Test columns hold their values in QVariant, which finds a type through its meta type. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace below.
Q_DECLARE_METATYPE(DriftKind)

namespace {

const QString note = u"Projects/Plan.md"_s;

// Builds the task by hand instead of parsing the note, so a test can pair a text with a line where
// the note has something else.
TaskItem taskAt(const ReconcileHarness &h, const QString &path, const QString &rawText, int line)
{
    TaskItem task;
    task.sourceFile = h.url(path);
    task.rawText = rawText;
    task.text = rawText;
    task.lineIndex = line;
    return task;
}

// Takes the same steps through the store's own functions: body after the checkbox, its
// verification text, then the digest. Expected values therefore rest on no literal digest.
QString verificationDigestOf(const QString &line)
{
    return TaskIdentityStore::digest(
        TaskIdentityStore::verificationText(TaskIdentityStore::checkboxBody(line)));
}

// The lock is held in a local until the result has been built, because location() takes the lock
// as proof that the caller holds it.
std::optional<TaskLocation> locate(ReconcileHarness &h, const QString &id)
{
    const auto locked = h.store->lock();
    return TaskIdentityStore::location(locked, id);
}

} // namespace

// A test that needs a store builds its own harness, for each data row anew, so no record or
// scheduled work carries over from one case to the next.
class TaskLocationTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void identity_data();
    void identity();
    void identitySeesEveryChangeOfALineLookedUpAgain();
    void identityAndLocationIgnoreMissingRecords();
    void identityNeedsAnActiveVaultAndANoteInside();
    void locationPointsAtTheRecordsLine();
    void resolveFreshReportsDrift_data();
    void resolveFreshReportsDrift();
    void fuzzyRecordAsksUntilConfirmed();
    void confirmFuzzyChangesOnlyAFuzzyRecordWithItsDigest_data();
    void confirmFuzzyChangesOnlyAFuzzyRecordWithItsDigest();
    void resolveFreshFindsNothing_data();
    void resolveFreshFindsNothing();
    void resolveFreshPassesOnAReadError();
    void decomposedFileNameIsLocatedAndRead();
    void decomposedFileNameIsFoundAfterRestartAndRename();
    void checkboxBody_data();
    void checkboxBody();
    void leadingIndentWidth_data();
    void leadingIndentWidth();
    void blockExtent_data();
    void blockExtent();
};

void TaskLocationTest::identity_data()
{
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<int>("line");
    // The line whose id is expected; -1: none.
    QTest::addColumn<int>("idOfLine");

    QTest::newRow("first of two identical lines") << u"Call Anna"_s << 0 << 0;
    QTest::newRow("second of two identical lines") << u"Call Anna"_s << 2 << 2;
    QTest::newRow("identical text on a third line") << u"Call Anna"_s << 4 << -1;
    QTest::newRow("only task with its text") << u"Buy milk ⏫"_s << 1 << 1;
    QTest::newRow("moved before any reconcile") << u"Buy milk ⏫"_s << 7 << 1;
    QTest::newRow("extra white space") << u"Buy  milk\t⏫ "_s << 1 << 1;
    // The priority sign belongs to the compared text, so the right line alone is not enough for a
    // match.
    QTest::newRow("metadata changed") << u"Buy milk 🔼"_s << 1 << -1;
}

void TaskLocationTest::identity()
{
    QFETCH(QString, rawText);
    QFETCH(int, line);
    QFETCH(int, idOfLine);

    ReconcileHarness h;
    h.activate();
    const auto ids = h.write(note, taskLines({ u"Call Anna"_s, u"Buy milk ⏫"_s, u"Call Anna"_s }));
    const std::optional<QString> id = h.store->identity(taskAt(h, note, rawText, line));
    // The ids are keyed by line index, not by the order of the tasks, so idOfLine can be used
    // directly as the key.
    QCOMPARE(id, idOfLine < 0 ? std::nullopt : std::optional(ids.value(idOfLine)));
}

// A line remembers only a value of the text it last saw, not the text: each text looked up
// after another on the same line is digested anew, whether it changed or changed back.
void TaskLocationTest::identitySeesEveryChangeOfALineLookedUpAgain()
{
    ReconcileHarness h;
    h.activate();
    const auto ids = h.write(note, taskLines({ u"Call Anna"_s, u"Buy milk ⏫"_s, u"Call Anna"_s }));
    const std::optional<QString> milk = ids.value(1);
    // The reconcile leaves each line's text with its record, so the first lookups of unchanged
    // lines need no digest.
    const auto lineHash = [](const QString &text) { return IdentityStoreState::rawTextHash(text); };
    QCOMPARE(h.state().records.rawTextHashesOf(note),
        QList<quint64>(
            { lineHash(u"Call Anna"_s), lineHash(u"Buy milk ⏫"_s), lineHash(u"Call Anna"_s) }));
    const QList<std::pair<QString, std::optional<QString>>> lookups {
        { u"Buy milk ⏫"_s, milk },
        { u"Buy milk ⏫"_s, milk },
        { u"Buy milk 🔼"_s, std::nullopt },
        { u"Buy milk 🔼"_s, std::nullopt },
        { u"Buy milk ⏫"_s, milk },
        { u"Buy  milk ⏫"_s, milk },
        { u"Call Anna"_s, std::nullopt },
        { QString(), std::nullopt },
        { u"Buy milk ⏫"_s, milk },
    };
    for (const auto &[rawText, id] : lookups)
        QCOMPARE(h.store->identity(taskAt(h, note, rawText, 1)), id);
}

// A record whose line is gone from the note is kept with a miss count, but lookups have to treat
// it as absent.
void TaskLocationTest::identityAndLocationIgnoreMissingRecords()
{
    ReconcileHarness h;
    h.activate();
    const auto ids = h.write(note, taskLines({ u"Keep this"_s, u"Drop this"_s }));
    h.write(note, taskLines({ u"Keep this"_s }));
    const QString dropped = ids.value(1);
    QCOMPARE(h.missCount(dropped), 1);

    // Text and line still fit the dropped record exactly; only its miss count keeps it from being
    // returned.
    QCOMPARE(h.store->identity(taskAt(h, note, u"Drop this"_s, 1)), std::nullopt);
    QCOMPARE(locate(h, dropped), std::nullopt);
    QCOMPARE(h.store->resolveFresh(h.noteFiles, dropped), std::nullopt);
    // The control case: the other record of the same note is still located, so the empty results
    // above come from the miss and not from the note.
    QVERIFY(locate(h, ids.value(0)));
    QCOMPARE(locate(h, u"no-such-id"_s), std::nullopt);
}

void TaskLocationTest::identityNeedsAnActiveVaultAndANoteInside()
{
    ReconcileHarness h;
    h.activate();
    const QString id = h.write(note, u"- [ ] Call Anna"_s).value(0);
    QCOMPARE(h.store->identity(taskAt(h, note, u"Call Anna"_s, 0)), std::optional(id));

    // Text, line and relative path are those of the known task; only the root differs, as the path
    // is taken from h.files and not from the vault.
    TaskItem outside = taskAt(h, note, u"Call Anna"_s, 0);
    outside.sourceFile = QUrl::fromLocalFile(h.files.path(note));
    QCOMPARE(h.store->identity(outside), std::nullopt);

    // The same two queries that work with an active vault must come back empty once it is
    // deactivated, even though the note is still on disk.
    h.store->deactivate();
    QCOMPARE(h.store->identity(taskAt(h, note, u"Call Anna"_s, 0)), std::nullopt);
    QCOMPARE(locate(h, id), std::nullopt);
}

void TaskLocationTest::locationPointsAtTheRecordsLine()
{
    ReconcileHarness h;
    h.activate();
    const QString id = h.write(note, u"# Plan\n\n- [ ] Write the quarterly report"_s).value(2);
    // One added word is close enough for the record to keep its id, but the match is now marked
    // fuzzy.
    h.write(note, u"# Plan\n\n- [ ] Write the quarterly report draft"_s);

    const std::optional<TaskLocation> location = locate(h, id);
    QVERIFY(location);
    QCOMPARE(location->fileURL, QUrl::fromLocalFile(h.vault.path(note)));
    QCOMPARE(location->lineIndex, 2);
    QCOMPARE(location->provenance, IdentityProvenance::fuzzy);
    // Both digests belong to the new text, not to the one first recorded. The verification digest
    // keeps the case of the line, while the identity digest is made from lower-case text, so
    // "Write" enters it as "write".
    QCOMPARE(location->verificationDigest,
        verificationDigestOf(u"- [ ] Write the quarterly report draft"_s));
    QCOMPARE(
        location->identityDigest, TaskIdentityStore::digest(u"write the quarterly report draft"_s));
}

// Drift compares verification digests of the text after the checkbox. Bullet, status and the
// amount of white space drop out of it; wording, case, dates and priority count.
void TaskLocationTest::resolveFreshReportsDrift_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<DriftKind>("drift");

    QTest::newRow("unchanged") << u"- [ ] Pay the invoice 📅 2024-05-01"_s << DriftKind::none;
    QTest::newRow("more spaces, a tab, spaces at the end")
        << u"- [ ]  Pay the   invoice\t📅 2024-05-01  "_s << DriftKind::none;
    QTest::newRow("checkbox status") << u"- [x] Pay the invoice 📅 2024-05-01"_s << DriftKind::none;
    QTest::newRow("another bullet") << u"* [ ] Pay the invoice 📅 2024-05-01"_s << DriftKind::none;
    QTest::newRow("reworded") << u"- [ ] Pay the big invoice 📅 2024-05-01"_s
                              << DriftKind::contentChanged;
    QTest::newRow("due date moved")
        << u"- [ ] Pay the invoice 📅 2024-05-02"_s << DriftKind::contentChanged;
    QTest::newRow("priority added")
        << u"- [ ] Pay the invoice 📅 2024-05-01 ⏫"_s << DriftKind::contentChanged;
    QTest::newRow("case changed") << u"- [ ] pay the invoice 📅 2024-05-01"_s
                                  << DriftKind::contentChanged;
    // Without a closing bracket the whole line is the body, so the "## " stays in the digest and
    // makes it differ.
    QTest::newRow("now a heading")
        << u"## Pay the invoice 📅 2024-05-01"_s << DriftKind::contentChanged;
}

void TaskLocationTest::resolveFreshReportsDrift()
{
    QFETCH(QString, line);
    QFETCH(DriftKind, drift);

    ReconcileHarness h;
    h.activate();
    const QString original = u"- [ ] Pay the invoice 📅 2024-05-01"_s;
    const QString id = h.write(note,
                            u"# Bills\n"_s + original
                                + u"\n  - [ ] Find the invoice number\n  in the blue folder\n"
                                  u"- [ ] Other"_s)
                           .value(1);
    // Taken from the record as the reconcile left it; a contentChanged reason must carry this
    // digest first and that of the line on disk second.
    const QString recorded = locate(h, id)->verificationDigest;

    // Changed behind the store's back: nothing reconciles it.
    h.vault.write(note,
        u"# Bills\n"_s + line
            + u"\n  - [ ] Find the invoice number\n  in the blue folder\n"
              u"- [ ] Other"_s);
    std::optional<SafeFileWriter::Error> error;
    const std::optional<FreshTaskLine> fresh = h.store->resolveFresh(h.noteFiles, id, &error);
    // Changed content is a result, not an error: the line is still returned and the caller decides
    // from driftReason.
    QVERIFY(!error);
    QVERIFY(fresh);
    QCOMPARE(fresh->rawLine, line);
    QCOMPARE(fresh->fileURL, QUrl::fromLocalFile(h.vault.path(note)));
    QCOMPARE(fresh->lineIndex, 1);
    QCOMPARE(fresh->block, (TaskBlockExtent { { 1, 3 }, 1, false }));
    QCOMPARE(fresh->driftReason.kind, drift);
    QCOMPARE(fresh->hasDrifted, drift != DriftKind::none);
    if (drift == DriftKind::contentChanged) {
        QCOMPARE(fresh->driftReason,
            FreshTaskLine::DriftReason::contentChanged(recorded, verificationDigestOf(line)));
        QVERIFY(recorded != verificationDigestOf(line));
    }
}

void TaskLocationTest::fuzzyRecordAsksUntilConfirmed()
{
    ReconcileHarness h;
    h.activate();
    const QString id = h.write(note, u"- [ ] Write the quarterly report"_s).value(0);
    h.write(note, u"- [ ] Write the quarterly report draft"_s);
    QCOMPARE(h.provenance(id), u"fuzzy"_s);
    // Runs the work scheduled by the two writes until none is left, so that the single pending
    // entry checked later can only come from confirmFuzzy.
    while (h.scheduler.pendingCount() > 0) {
        h.clock.advance(TaskIdentityStore::flushDelay.count());
        h.scheduler.runDue();
    }

    std::optional<FreshTaskLine> fresh = h.store->resolveFresh(h.noteFiles, id);
    QVERIFY(fresh);
    // Disk and record agree here, since the second write was reconciled. The drift comes from the
    // fuzzy match alone and lasts until it is confirmed.
    QCOMPARE(fresh->driftReason, FreshTaskLine::DriftReason::unconfirmedFuzzyMatch());
    QVERIFY(fresh->hasDrifted);

    // What a write intent does after the user said yes.
    h.store->confirmFuzzy(id, locate(h, id)->verificationDigest);
    QCOMPARE(h.provenance(id), u"exact"_s);
    QCOMPARE(h.scheduler.pendingCount(), 1);
    fresh = h.store->resolveFresh(h.noteFiles, id);
    QVERIFY(fresh);
    QCOMPARE(fresh->driftReason, FreshTaskLine::DriftReason::none());
    QVERIFY(!fresh->hasDrifted);
}

// A confirmation counts only for the text the user saw: with the digest from before the rewording
// the record stays fuzzy. A missing record can still be confirmed.
void TaskLocationTest::confirmFuzzyChangesOnlyAFuzzyRecordWithItsDigest_data()
{
    QTest::addColumn<bool>("fuzzy");
    QTest::addColumn<bool>("currentDigest");
    QTest::addColumn<bool>("missing");
    QTest::addColumn<QString>("provenance");

    QTest::newRow("fuzzy, current digest") << true << true << false << u"exact"_s;
    QTest::newRow("fuzzy, stale digest") << true << false << false << u"fuzzy"_s;
    QTest::newRow("exact already") << false << true << false << u"exact"_s;
    QTest::newRow("fuzzy and missing") << true << true << true << u"exact"_s;
}

void TaskLocationTest::confirmFuzzyChangesOnlyAFuzzyRecordWithItsDigest()
{
    QFETCH(bool, fuzzy);
    QFETCH(bool, currentDigest);
    QFETCH(bool, missing);
    QFETCH(QString, provenance);

    ReconcileHarness h;
    h.activate();
    const QString id
        = h.write(note, taskLines({ u"Write the quarterly report"_s, u"Stay"_s })).value(0);
    // Read before the rewording, so in the fuzzy rows it no longer fits the record after the next
    // write.
    const QString staleDigest = h.record(id)->verificationDigest;
    if (fuzzy)
        h.write(note, taskLines({ u"Write the quarterly report draft"_s, u"Stay"_s }));
    // Written after the rewording, so the record is fuzzy first and then missed once. "Stay" keeps
    // the note from becoming empty of tasks.
    if (missing)
        h.write(note, taskLines({ u"Stay"_s }));
    QCOMPARE(h.missCount(id), missing ? 1 : 0);
    // The writes leave unsaved changes. They are flushed first, so that isDirty below shows only
    // what confirmFuzzy did.
    while (h.scheduler.pendingCount() > 0) {
        h.clock.advance(TaskIdentityStore::flushDelay.count());
        h.scheduler.runDue();
    }

    const QString digest = currentDigest ? h.record(id)->verificationDigest : staleDigest;
    h.store->confirmFuzzy(id, digest);
    QCOMPARE(h.provenance(id), provenance);
    // An exact provenance does not prove a change: the "exact already" row ends exact too, yet
    // must leave the state clean.
    const bool confirmed = fuzzy && provenance == u"exact"_s;
    QCOMPARE(h.state().isDirty, confirmed);
    // An id without a record is accepted and needs no check by the caller.
    h.store->confirmFuzzy(u"no-such-id"_s, digest);
}

void TaskLocationTest::resolveFreshFindsNothing_data()
{
    QTest::addColumn<QString>("change");
    QTest::newRow("note deleted") << u"delete"_s;
    QTest::newRow("note now shorter") << u"shorten"_s;
    QTest::newRow("unknown id") << u"unknown"_s;
    QTest::newRow("vault deactivated") << u"deactivate"_s;
}

void TaskLocationTest::resolveFreshFindsNothing()
{
    QFETCH(QString, change);

    ReconcileHarness h;
    h.activate();
    QString id = h.write(note, u"# Plan\n\n- [ ] Call Anna"_s).value(2);
    if (change == u"delete")
        h.vault.remove(note);
    else if (change == u"shorten")
        h.vault.write(note, u"# Plan\n"_s);
    else if (change == u"unknown")
        id = u"no-such-id"_s;
    else
        h.store->deactivate();

    // Starts out set, so the last check proves that resolveFresh clears it. Finding nothing is a
    // normal outcome and must not look like a failure.
    std::optional<SafeFileWriter::Error> error = SafeFileWriter::Error {};
    QCOMPARE(h.store->resolveFresh(h.noteFiles, id, &error), std::nullopt);
    QVERIFY(!error);
}

void TaskLocationTest::resolveFreshPassesOnAReadError()
{
    ReconcileHarness h;
    h.activate();
    const QString id = h.write(note, u"- [ ] Call Anna"_s).value(0);
    // The bytes 0xFF and 0xFE cannot occur in UTF-8. The file exists and can be opened, but its
    // text cannot be decoded.
    h.vault.write(note, QByteArray("- [ ] Call Anna \xff\xfe"));

    std::optional<SafeFileWriter::Error> error;
    QCOMPARE(h.store->resolveFresh(h.noteFiles, id, &error), std::nullopt);
    // The error is what separates an unreadable note from one that is gone, as both return no
    // line. The outer kind says only that reading failed; ioError holds the cause.
    QVERIFY(error);
    QCOMPARE(error->kind, SafeFileWriter::Error::Kind::Io);
    QCOMPARE(error->ioError.kind, FileError::Kind::InvalidEncoding);
}

void TaskLocationTest::decomposedFileNameIsLocatedAndRead()
{
    // Synced from a system that stores names decomposed: "Résumé/Café.md" in NFD bytes.
    const QString decomposed = u"Re\u0301sume\u0301/Cafe\u0301.md"_s;
    const QString composed = Text::nfc(decomposed);
    QVERIFY(decomposed != composed);
    ReconcileHarness h({ { decomposed, u"# Café\n- [ ] Order beans\n- [ ] Descale"_s } });
    h.activate();
    const auto ids = h.store->reconcile(h.url(decomposed), h.parsed(decomposed));
    QCOMPARE(ids.size(), 2);
    // Records are keyed by the composed name, whichever spelling the disk has.
    QCOMPARE(h.state().records.notes(), QStringList { composed });
    // Holds only where the file system keeps the two spellings apart. It shows that a path built
    // straight from the record's key would miss the file.
    QVERIFY(!QFileInfo::exists(h.vault.path(composed)));

    const std::optional<TaskLocation> location = locate(h, ids.value(2));
    QVERIFY(location);
    // The location has to lead back from the composed key to the spelling on disk, or the file
    // could not be opened.
    QCOMPARE(location->fileURL.toLocalFile(), h.vault.path(decomposed));
    QVERIFY(QFileInfo::exists(location->fileURL.toLocalFile()));

    const std::optional<FreshTaskLine> fresh = h.store->resolveFresh(h.noteFiles, ids.value(2));
    QVERIFY(fresh);
    QCOMPARE(fresh->rawLine, u"- [ ] Descale"_s);
    QCOMPARE(fresh->driftReason, FreshTaskLine::DriftReason::none());

    // A note reported under its composed name (a task from an older scan) is the same note.
    QCOMPARE(h.store->identity(taskAt(h, composed, u"Order beans"_s, 1)), ids.value(1));
}

void TaskLocationTest::decomposedFileNameIsFoundAfterRestartAndRename()
{
    const QString decomposed = u"Cafe\u0301.md"_s;
    ReconcileHarness h({ { decomposed, u"- [ ] Order beans"_s } });
    h.activate();
    const QString id = h.store->reconcile(h.url(decomposed), h.parsed(decomposed)).value(0);
    // Only the composed key is kept in the store file.
    h.relaunch(u"LAUNCH-B"_s);

    const std::optional<FreshTaskLine> fresh = h.store->resolveFresh(h.noteFiles, id);
    QVERIFY(fresh);
    QCOMPARE(fresh->fileURL.toLocalFile(), h.vault.path(decomposed));
    QCOMPARE(fresh->rawLine, u"- [ ] Order beans"_s);
    // Asked after resolveFresh, here and after the rename, so these checks cover the location once
    // the disk has been looked at.
    QCOMPARE(locate(h, id)->fileURL.toLocalFile(), h.vault.path(decomposed));

    // Renamed to the composed spelling by another program: found under that name.
    const QString composed = Text::nfc(decomposed);
    // Renamed without a reconcile: the decomposed spelling found a moment ago is now out of date
    // and must not be used again.
    QVERIFY(QFile::rename(h.vault.path(decomposed), h.vault.path(composed)));
    const std::optional<FreshTaskLine> renamed = h.store->resolveFresh(h.noteFiles, id);
    QVERIFY(renamed);
    QCOMPARE(renamed->fileURL.toLocalFile(), h.vault.path(composed));
    QCOMPARE(locate(h, id)->fileURL.toLocalFile(), h.vault.path(composed));
}

// The body starts after the first closing bracket and loses plain spaces at both ends, but no
// other white space. In "- [ ] [[Plan]] due" that bracket is at index 4, which leaves the link
// whole.
void TaskLocationTest::checkboxBody_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("body");

    QTest::newRow("done task") << u"- [x] Buy milk"_s << u"Buy milk"_s;
    QTest::newRow("only the first bracket counts") << u"- [ ] [[Plan]] due"_s << u"[[Plan]] due"_s;
    QTest::newRow("nothing after the checkbox") << u"- [ ]"_s << QString();
    QTest::newRow("no bracket") << u"no bracket "_s << u"no bracket"_s;
    QTest::newRow("a tab after the bracket stays") << u"- [ ]\tTabbed "_s << u"\tTabbed"_s;
    QTest::newRow("indented, spaces at both ends")
        << u"    - [/]   Half done   "_s << u"Half done"_s;
    QTest::newRow("a carriage return stays") << u"- [ ] Windows\r"_s << u"Windows\r"_s;
    QTest::newRow("no-break space stays") << u"- [ ] Wide\u00A0"_s << u"Wide\u00A0"_s;
}

void TaskLocationTest::checkboxBody()
{
    QFETCH(QString, line);
    QFETCH(QString, body);
    QCOMPARE(TaskIdentityStore::checkboxBody(line), body);
}

// The width is a count of characters, not of columns: space, tab, space, space gives 4.
void TaskLocationTest::leadingIndentWidth_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("width");
    QTest::newRow("empty") << QString() << 0;
    QTest::newRow("spaces and tabs count one each") << u" \t  - [ ] x"_s << 4;
    QTest::newRow("no-break space ends it") << u"\u00A0 - x"_s << 0;
    QTest::newRow("only white space") << u"\t\t"_s << 2;
}

void TaskLocationTest::leadingIndentWidth()
{
    QFETCH(QString, line);
    QFETCH(int, width);
    QCOMPARE(IdentityText::leadingIndentWidth(line), width);
}

// The range includes both ends. A block takes the lines indented deeper than its task and stops at
// a blank line; it is orphaned when the line right after that blank is again indented deeper.
void TaskLocationTest::blockExtent_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<int>("index");
    QTest::addColumn<int>("first");
    QTest::addColumn<int>("last");
    QTest::addColumn<int>("subtasks");
    QTest::addColumn<bool>("orphaned");

    const QStringList orphan { u"- [ ] A"_s, u"  - [ ] B"_s, u"  note"_s, QString(), u"  late"_s,
        u"- [ ] C"_s };
    QTest::newRow("blank line, then an orphaned continuation")
        << orphan << 0 << 0 << 2 << 1 << true;
    QTest::newRow("last line") << orphan << 5 << 5 << 5 << 0 << false;
    QTest::newRow("next line at the same indent")
        << QStringList { u"- [ ] A"_s, u"- [ ] B"_s } << 0 << 0 << 0 << 0 << false;
    QTest::newRow("subtasks at every depth, description lines not counted")
        << QStringList { u"- [ ] A"_s, u"\t- [ ] B"_s, u"\t\t* [x] C"_s, u"    described"_s,
               u"  - plain bullet"_s, u"- [ ] D"_s }
        << 0 << 0 << 4 << 2 << false;
    // Measured against B's indent of 2: C at 4 belongs to it, D at 2 ends it.
    QTest::newRow("nested task's own block")
        << QStringList { u"- [ ] A"_s, u"  - [ ] B"_s, u"    - [ ] C"_s, u"  - [ ] D"_s } << 1 << 1
        << 2 << 1 << false;
    QTest::newRow("blank line, then a line at the task's indent")
        << QStringList { u"- [ ] A"_s, u"  - [ ] B"_s, QString(), u"- [ ] C"_s } << 0 << 0 << 1 << 1
        << false;
    QTest::newRow("only the line after the first blank is examined") << QStringList { u"- [ ] A"_s,
        u" \t"_s, u"    "_s, u"  late"_s } << 0 << 0 << 0 << 0 << false;
    QTest::newRow("blank line at the end")
        << QStringList { u"- [ ] A"_s, u"  x"_s, QString() } << 0 << 0 << 1 << 0 << false;
    // "\r" ends the block as a line of text at indent 0. Taken as blank, it would make "  late" an
    // orphaned continuation.
    QTest::newRow("a lone carriage return is not blank")
        << QStringList { u"- [ ] A\r"_s, u"  - [ ] B\r"_s, u"\r"_s, u"  late\r"_s } << 0 << 0 << 1
        << 1 << false;
    // A block is never cut inside fenced code: one that would end inside a fence it opened
    // takes the fence to its closing line, whatever that line's indent; a fence never closed
    // stays behind. Task lines in the code are no subtasks.
    const QString fence = u"```"_s;
    QTest::newRow("fence opened by an indented line, closed unindented")
        << QStringList { u"- [ ] A"_s, u"    "_s + fence, u"- [ ] code"_s, fence, u"after"_s } << 0
        << 0 << 3 << 0 << false;
    QTest::newRow("fence closed at another indent, then more of the block")
        << QStringList { u"- [ ] A"_s, u"    "_s + fence, u"code"_s, QString(), u"  "_s + fence,
               u"  - [ ] B"_s, u"- [ ] C"_s }
        << 0 << 0 << 5 << 1 << false;
    QTest::newRow("fence never closed stays behind")
        << QStringList { u"- [ ] A"_s, u"  - [ ] B"_s, u"    "_s + fence, u"code"_s } << 0 << 0 << 1
        << 1 << false;
    // An index outside the list comes back as both ends of the range, with no subtasks, instead of
    // being clamped. The list has six lines, so 6 is the first index past it.
    QTest::newRow("index before the first line") << orphan << -1 << -1 << -1 << 0 << false;
    QTest::newRow("index past the last line") << orphan << 6 << 6 << 6 << 0 << false;
}

void TaskLocationTest::blockExtent()
{
    QFETCH(QStringList, lines);
    QFETCH(int, index);
    QFETCH(int, first);
    QFETCH(int, last);
    QFETCH(int, subtasks);
    QFETCH(bool, orphaned);

    const TaskBlockExtent extent = IdentityText::blockExtent(lines, index);
    QCOMPARE(extent.range.first, first);
    QCOMPARE(extent.range.last, last);
    QCOMPARE(extent.subtaskCount, subtasks);
    QCOMPARE(extent.hasOrphanedContinuation, orphaned);
}

// The class with Q_OBJECT is defined in a source file and not in a header, so its moc output is
// included below, after the definition it needs.
QRL_TEST_MAIN(TaskLocationTest)
#include "tasklocationtest.moc"
