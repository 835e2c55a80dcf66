// The desktop-search bookkeeping of the open tasks: which tasks become records, what a record
// holds, how a sync replaces a note's records, and clearing.
#include "intentfixture.h"
#include "intents/entities/taskdesktopsearchindex.h"
#include "model/taskparser.h"
#include "platform/desktopsearch/fileentityindex.h"
#include "testlib/recordingentityindex.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

using Call = Test::RecordingEntityIndex::Call;

namespace {

// The index only records the calls made to it, so a test can check their order and content. It is
// declared before desktopSearch because that is constructed on it, and members are initialised in
// the order of declaration.
struct Fixture : Test::IntentFixture {
    Test::RecordingEntityIndex index;
    TaskDesktopSearchIndex desktopSearch { index };

    // The note's top-level tasks, after the store has given its lines ids.
    QList<TaskItem> tasks(const QString &note, const QString &text)
    {
        // Tracking comes first, since a task whose line has no id is left out of the index.
        // Calling this again for the same note acts as an edit: the store matches the new lines to
        // the old, and unchanged tasks keep their ids.
        track(note, text);
        return TaskParser::parse(text, url(note), app.settings, clock.context());
    }
    QUrl url(const QString &note) const { return QUrl::fromLocalFile(disk.path(note)); }
    QUrl root() const { return QUrl::fromLocalFile(disk.root()); }
    // Passes no line ids, so the sync has to ask the store for the id of each task. The test that
    // hands over ids from a reconcile pass calls syncDesktopSearchIndex itself.
    void sync(const TasksByFile &changed, const QList<QUrl> &removed = {})
    {
        desktopSearch.syncDesktopSearchIndex(changed, removed, root(), store, {});
    }
    // Returns an empty list both for a note without an entry and for one whose entry is empty.
    // Tests that care about the difference look for the key in the map.
    QStringList idsOf(const QString &note)
    {
        return desktopSearch.indexedIDsByFile().value(url(note));
    }
};

QStringList titles(const QList<EntityIndexRecord> &records)
{
    QStringList result;
    for (const EntityIndexRecord &record : records)
        result.append(record.title);
    return result;
}

// Adds an extra line after an entity that carries subtasks, so that comparing with a plain list of
// titles also proves that no entity brought its children along.
QStringList titles(const QList<TaskEntity> &entities)
{
    QStringList result;
    for (const TaskEntity &entity : entities) {
        result.append(entity.title);
        if (!entity.subtasks.isEmpty())
            result.append(u"(with subtasks)"_s);
    }
    return result;
}

} // namespace

class TaskDesktopSearchIndexTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void onlyOpenTasksWithIdsEachWithoutSubtasks()
    {
        Fixture f;
        // Covers the ways open and closed nest: a finished parent doesn't hide its open children,
        // a cancelled child is dropped, and a started one, [/], counts as open. The result is flat
        // and follows the order of the lines, however deep a task sits.
        const QList<TaskItem> tasks = f.tasks(u"Home/Chores.md"_s,
            u"- [x] Done parent\n"
            u"    - [ ] Open child A\n"
            u"    - [ ] Open child B\n"
            u"- [ ] Open parent\n"
            u"    - [-] Cancelled child\n"
            u"    - [/] Started child\n"
            u"        - [ ] Grandchild\n"_s);
        QCOMPARE(titles(TaskDesktopSearchIndex::desktopSearchEntities(tasks, f.root(), f.store)),
            QStringList({ u"Open child A"_s, u"Open child B"_s, u"Open parent"_s,
                u"Started child"_s, u"Grandchild"_s }));

        // Lines the store has not seen have no id and are left out.
        const QString untracked = u"- [ ] Never reconciled\n"_s;
        // Written straight to disk and not through tasks(), which would have given the line an id.
        f.disk.write(u"New.md"_s, untracked);
        const QList<TaskItem> unknown
            = TaskParser::parse(untracked, f.url(u"New.md"_s), f.app.settings, f.clock.context());
        QVERIFY(
            TaskDesktopSearchIndex::desktopSearchEntities(unknown, f.root(), f.store).isEmpty());
    }

    void recordHoldsTitleDescriptionDueDateAndTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("description");
        QTest::addColumn<QStringList>("keywords");
        QTest::addColumn<QDate>("due");
        // The description is the heading above the task and then the note's name, without folder
        // or extension. The repeated #home is kept once, at its first place.
        QTest::newRow("heading and list, tags, due")
            << u"## Errands\n- [ ] Buy milk #home #errand #home 📅 2024-05-06\n"_s
            << u"Errands — Chores"_s << QStringList { u"#home"_s, u"#errand"_s }
            << QDate(2024, 5, 6);
        // A heading counts only for what follows it. “Later” comes after the task, so the
        // description is the note's name alone.
        QTest::newRow("above any heading, no tags, no due")
            << u"- [ ] Buy milk\n## Later\n"_s << u"Chores"_s << QStringList {} << QDate();
    }
    void recordHoldsTitleDescriptionDueDateAndTags()
    {
        QFETCH(QString, text);
        QFETCH(QString, description);
        QFETCH(QStringList, keywords);
        QFETCH(QDate, due);
        Fixture f;
        const QList<TaskEntity> entities = TaskDesktopSearchIndex::desktopSearchEntities(
            f.tasks(u"Home/Chores.md"_s, text), f.root(), f.store);
        QCOMPARE(entities.size(), 1);
        const EntityIndexRecord record = TaskDesktopSearchIndex::record(entities.first());
        QCOMPARE(record.id, entities.first().id);
        // The title is the bare text in both rows: tags and due date are taken out of it and live
        // in their own fields.
        QCOMPARE(record.title, u"Buy milk"_s);
        QCOMPARE(record.contentDescription, std::optional(description));
        QCOMPARE(record.keywords, keywords);
        // A task without a due date must give an empty optional and not one holding an invalid
        // date, hence the check before the value is read.
        QCOMPARE(record.dueDate.has_value(), due.isValid());
        if (due.isValid())
            QCOMPARE(record.dueDate->date(), due);
    }

    void aChangedNoteReplacesItsRecordsAndARemovedNoteDropsThem()
    {
        Fixture f;
        const QList<TaskItem> chores = f.tasks(u"Chores.md"_s, u"- [ ] Sweep\n- [ ] Mop\n"_s);
        const QList<TaskItem> work = f.tasks(u"Work.md"_s, u"- [ ] Report\n"_s);
        // Two new notes in one sync share a single index call, and no deletion comes first,
        // because nothing is remembered for them yet.
        f.sync({ { f.url(u"Chores.md"_s), chores }, { f.url(u"Work.md"_s), work } });
        QCOMPARE(f.index.calls().size(), 1);
        QCOMPARE(f.index.calls().first().kind, Call::Kind::index);
        // Ids are remembered in the order of the tasks: position 0 is “Sweep” and position 1 is
        // “Mop”. The checks further down rely on that.
        const QStringList choreIds = f.idsOf(u"Chores.md"_s);
        const QStringList workIds = f.idsOf(u"Work.md"_s);
        QCOMPARE(choreIds.size(), 2);
        QCOMPARE(workIds.size(), 1);
        // Empties the list of recorded calls only. The ids remembered per note stay in
        // desktopSearch, and the next sync works out its deletions from them.
        f.index.clear();

        // One note changes: its open tasks are indexed again (replacing their records) and
        // only its finished task's id is deleted.
        const QList<TaskItem> edited
            = f.tasks(u"Chores.md"_s, u"- [x] Sweep\n- [ ] Mop\n- [ ] Dust\n"_s);
        f.sync({ { f.url(u"Chores.md"_s), edited } });
        QList<Call> calls = f.index.calls();
        QCOMPARE(calls.size(), 2);
        // The deletion is the remembered ids minus those still open. “Sweep” is done and goes;
        // “Mop” is still open and must not be deleted just to be indexed again.
        QCOMPARE(calls.at(0).kind, Call::Kind::deleteIds);
        QCOMPARE(calls.at(0).ids, QStringList({ choreIds.at(0) }));
        QCOMPARE(calls.at(1).kind, Call::Kind::index);
        QCOMPARE(titles(calls.at(1).records), QStringList({ u"Mop"_s, u"Dust"_s }));
        // “Mop” keeps its id through the edit, so indexing it again replaces its record and
        // doesn't add a second one.
        QCOMPARE(calls.at(1).records.first().id, choreIds.at(1));
        // A note that is in neither argument of the sync keeps its ids.
        QCOMPARE(f.idsOf(u"Work.md"_s), workIds);
        f.index.clear();

        // Its last open task done: its ids go, an empty entry stays.
        const QList<TaskItem> finished
            = f.tasks(u"Chores.md"_s, u"- [x] Sweep\n- [x] Mop\n- [-] Dust\n"_s);
        f.sync({ { f.url(u"Chores.md"_s), finished } });
        calls = f.index.calls();
        // With no open task left there is just the deletion of “Mop” and “Dust”; an index call
        // with an empty list would make this two.
        QCOMPARE(calls.size(), 1);
        QCOMPARE(calls.first().kind, Call::Kind::deleteIds);
        QCOMPARE(calls.first().ids.size(), 2);
        QVERIFY(f.desktopSearch.indexedIDsByFile().contains(f.url(u"Chores.md"_s)));
        QVERIFY(f.idsOf(u"Chores.md"_s).isEmpty());
        f.index.clear();

        // A removed note: its ids are deleted and its entry leaves.
        f.sync({}, { f.url(u"Work.md"_s) });
        // For a removed note the caller passes nothing but its URL, so the ids to delete can come
        // only from what was remembered when it was indexed.
        QCOMPARE(f.index.calls(),
            QList<Call>({ { Call::Kind::deleteIds, u"TaskEntity"_s, workIds, {} } }));
        QVERIFY(!f.desktopSearch.indexedIDsByFile().contains(f.url(u"Work.md"_s)));
        f.index.clear();

        // Nothing left to delete or index: no call at all.
        f.sync({ { f.url(u"Chores.md"_s), finished } }, { f.url(u"Unknown.md"_s) });
        QVERIFY(f.index.calls().isEmpty());
    }

    // Over the index file: one note's change adds that note's records to the file and
    // nothing of the other notes, whose part of the file stays as it was.
    void oneNotesChangeWritesOnlyThatNotesPart()
    {
        Fixture f;
        FileEntityIndex file(f.disk.path(u".search"_s));
        TaskDesktopSearchIndex desktopSearch(file);
        TasksByFile all;
        for (const QString &note : { u"Chores.md"_s, u"Work.md"_s, u"Garden.md"_s }) {
            // Cutting the last three characters drops “.md”, so Chores.md gets “Chores first” and
            // “Chores second”. With the note's name in every title, the file text shows which note
            // a record belongs to.
            all.insert(f.url(note),
                f.tasks(note, u"- [ ] %1 first\n- [ ] %1 second\n"_s.arg(note.chopped(3))));
        }
        desktopSearch.syncDesktopSearchIndex(all, {}, f.root(), f.store, {});
        // A copy of the file after the first sync, to hold the later content against.
        const QByteArray before = f.disk.read(u".search/TaskEntity.jsonl"_s);
        QVERIFY(before.contains("Work first"));

        const QList<TaskItem> edited
            = f.tasks(u"Chores.md"_s, u"- [x] Chores first\n- [ ] Chores second, again\n"_s);
        // The counter runs on over the life of the index, so it is read before the second sync and
        // only the difference is compared.
        const quint64 serialized = file.serializedRecords();
        desktopSearch.syncDesktopSearchIndex(
            { { f.url(u"Chores.md"_s), edited } }, {}, f.root(), f.store, {});
        // Only the note's one open task is made into file text again.
        QCOMPARE(file.serializedRecords() - serialized, 1u);
        const QByteArray after = f.disk.read(u".search/TaskEntity.jsonl"_s);
        // The old content must be an exact prefix of the new, which means that the change was
        // appended and nothing before it was rewritten, not even the records it replaces.
        QCOMPARE(after.first(before.size()), before);
        const QByteArray added = after.sliced(before.size());
        QVERIFY(added.contains("Chores second, again"));
        // “Chores first” is now done, so its title may not turn up in the added part, and neither
        // may anything of the two other notes.
        for (const char *other : { "Chores first", "Work", "Garden" })
            QVERIFY2(!added.contains(other), added.constData());
    }

    // The desktop's search provider reads the file and the records it answers with: a note
    // of accented, decomposed, wide and escaped text, tags and due dates in a zone off UTC
    // gives exactly these bytes, and the records read back are those of the tasks' entities.
    void theIndexFileHoldsTheseBytesForTheseTasks_data()
    {
        QTest::addColumn<QString>("zone");
        QTest::addColumn<QString>("offset");
        QTest::newRow("UTC") << u"UTC"_s << u"+00:00"_s;
        // In May this zone is two and a half hours behind UTC, and in December three and a half,
        // so one note with a date in each season needs two different offsets.
        QTest::newRow("half an hour off, summer time") << u"America/St_Johns"_s << u"-02:30"_s;
    }
    void theIndexFileHoldsTheseBytesForTheseTasks()
    {
        QFETCH(QString, zone);
        QFETCH(QString, offset);
        Fixture f;
        // Must come before the note is parsed, because the parser takes the clock's context and
        // the due dates end up as midnight in that zone.
        f.clock.setZone(QTimeZone(zone.toUtf8()));
        const QString note = u"Notizen/Café Übersicht.md"_s;
        const QList<TaskItem> tasks = f.tasks(note,
            u"# Übersicht\n"
            u"## Ecke \"Süd\" \\ Hof\n"
            u"- [ ] Rechnung für café prüfen #Übung #home #Übung 📅 2024-05-06\n"
            u"- [ ] 👍🏽 Cafe\u0301 décomposé #tag/sub ⏫\n"
            u"    - [/] 日本語のタスク 📅 2024-12-31\n"
            u"- [x] Done one #home 📅 2024-05-01\n"
            u"- [ ] Tab\there and a control \u0001 character\n"_s);
        const QString folder = f.disk.path(u".search"_s);
        {
            // The scope ends the writing index before another one opens the same folder, so the
            // second can know nothing but what is in the file.
            FileEntityIndex file(folder);
            TaskDesktopSearchIndex desktopSearch(file);
            desktopSearch.clearDesktopSearchIndex();
            desktopSearch.syncDesktopSearchIndex(
                { { f.url(note), tasks } }, {}, f.root(), f.store, {});
            const QStringList ids = desktopSearch.indexedIDsByFile().value(f.url(note));
            // Five tasks, four ids: the finished one gets no record.
            QCOMPARE(ids.size(), 4);
            // One version line, then one line for the whole sync; the clear before it leaves no
            // line of its own. Fields without a value are left out: the second record has no
            // dueDate, the third no keywords and the fourth neither. The tab in the last title
            // becomes a space, while the control character is kept as an escape.
            QString expected
                = u"{\"version\":2}\n"
                  u"{\"index\":[{\"id\":\"%1\",\"title\":\"Rechnung für café "
                  u"prüfen\",\"description\":\"Ecke \\\"Süd\\\" \\\\ Hof — Café "
                  u"Übersicht\",\"dueDate\":\"2024-05-06T00:00:00.000%5\",\"keywords\":[\"#Übung\","
                  u"\"#home\"]},{"
                  u"\"id\":\"%2\",\"title\":\"👍🏽 Café décomposé\",\"description\":\"Ecke "
                  u"\\\"Süd\\\" \\\\ Hof — Café Übersicht\",\"keywords\":[\"#tag/sub\"]},{"
                  u"\"id\":\"%3\",\"title\":\"日本語のタスク\",\"description\":\"Ecke \\\"Süd\\\" "
                  u"\\\\ Hof — Café Übersicht\",\"dueDate\":\"2024-12-31T00:00:00.000%6\"},{"
                  u"\"id\":\"%4\",\"title\":\"Tab here and a control \\u0001 character\",\"description\":\"Ecke \\\"Süd\\\" \\\\ Hof — Café Übersicht\"}]}\n"_s;
            // The overload with several arguments replaces the places in one pass, so nothing
            // inside an inserted value is taken for a place. The fifth is the offset on 6 May and
            // the sixth the one on 31 December; in UTC they are the same.
            expected = expected.arg(ids.at(0), ids.at(1), ids.at(2), ids.at(3), offset,
                zone == u"UTC"_s ? offset : u"-03:30"_s);
            // Compared as text first, because a failure is readable that way. The comparison of
            // bytes after it is the strict one, since decoding could hide an invalid sequence.
            QCOMPARE(QString::fromUtf8(f.disk.read(u".search/TaskEntity.jsonl"_s)), expected);
            QCOMPARE(f.disk.read(u".search/TaskEntity.jsonl"_s), expected.toUtf8());
        }
        // Read back from the file as a later launch does.
        FileEntityIndex reloaded(folder);
        // Built again from the tasks and the store, not from the file, so that the comparison has
        // two independent sides.
        const QList<TaskEntity> entities
            = TaskDesktopSearchIndex::desktopSearchEntities(tasks, f.root(), f.store);
        QList<EntityIndexRecord> records;
        QStringList ids;
        for (const TaskEntity &entity : entities) {
            records.append(TaskDesktopSearchIndex::record(entity));
            ids.append(entity.id);
        }
        // Asking by id gives the records in the order of the ids asked for, which here is the
        // order of the tasks.
        QCOMPARE(reloaded.records(TaskDesktopSearchIndex::entityType.toString(), ids), records);
        // An upper-case, decomposed word has to find the note's name in each description, so all
        // four records match. They don't come back in the order of the note: the two dated ones
        // are first, 6 May before 31 December, and the two without a date follow.
        QCOMPARE(reloaded.search(TaskDesktopSearchIndex::entityType.toString(),
                     { u"CAFE\u0301"_s, u"übersicht"_s }, 10),
            QList<EntityIndexRecord>(
                { records.at(0), records.at(2), records.at(3), records.at(1) }));
    }

    // A sync handed the ids the reconcile pass gave each line indexes what asking the store
    // for each task gives, and leaves the store no lookup line per task: those would stay
    // for the whole run, one per task of the vault.
    void idsFromThePassIndexWhatTheStoreGivesWithoutLookups_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("text");
        QTest::newRow("a new note, subtasks, finished tasks")
            << QString()
            << u"- [x] Done parent\n    - [ ] Open child\n- [ ] Open parent\n"
               u"    - [/] Started child\n        - [-] Cancelled\n"_s;
        // Equal lines can't be told apart by their text, so this row checks that both ways of
        // getting ids treat the two copies alike.
        QTest::newRow("the same line twice")
            << QString() << u"- [ ] Water plants\n- [ ] Water plants\n- [ ] Sweep\n"_s;
        // Here the store has to carry ids over from earlier text: “Call mom” moved, “Buy milk” was
        // reworded and “Sweep” got done.
        QTest::newRow("lines moved, reworded and added")
            << u"- [ ] Buy milk\n- [ ] Call mom\n- [ ] Sweep\n"_s
            << u"## Today\n- [ ] Call mom\n- [ ] New one\n- [ ] Buy oat milk #home\n"
               u"- [x] Sweep\n"_s;
    }
    void idsFromThePassIndexWhatTheStoreGivesWithoutLookups()
    {
        QFETCH(QString, before);
        QFETCH(QString, text);
        Fixture f;
        const QString note = u"Home/Chores.md"_s;
        const QUrl url = f.url(note);
        // A new note must be unknown to the store, so tracking it even with empty text won't do;
        // but the store still has to be active before the reconcile below. In the other case track
        // sees to that.
        if (before.isEmpty()) {
            f.select();
            f.store.activate(*f.app.vault);
        } else {
            f.track(note, before);
        }
        // Written directly, so that the one reconcile of this text is the pass below, the one that
        // fills lineIDs.
        f.disk.write(note, text);
        const QList<TaskItem> tasks
            = TaskParser::parse(text, url, f.app.settings, f.clock.context());
        TaskIdentityStore::LineIDsByFile lineIDs;
        // The second argument is filled by the pass and handed on to the sync, which then has no
        // need to ask the store.
        f.store.reconcileAll({ { url, ParseOutcome::parsed(tasks) } }, &lineIDs);
        f.desktopSearch.syncDesktopSearchIndex({ { url, tasks } }, {}, f.root(), f.store, lineIDs);
        // Has to be checked before the second sync: that one asks the store for every id and would
        // make the lookup current itself.
        QVERIFY(!f.store.lock().state().lookupsByFile.value(url).isCurrent);

        // The reference for the comparison: the same tasks and the same store, but with an empty
        // map of line ids, so the ids come by the other way.
        Test::RecordingEntityIndex asked;
        TaskDesktopSearchIndex askingStore(asked);
        askingStore.syncDesktopSearchIndex({ { url, tasks } }, {}, f.root(), f.store, {});
        // Without this, two empty lists would compare equal and the test would prove nothing.
        QVERIFY(!asked.calls().isEmpty());
        QCOMPARE(f.index.calls(), asked.calls());
        QCOMPARE(f.desktopSearch.indexedIDsByFile(), askingStore.indexedIDsByFile());
    }

    // The ids are kept for every note of the vault while desktop search is on: each note's
    // ids take their 16 bytes and a mark each, and no room for more.
    void theIdsKeptPerNoteTakeNoMoreRoomThanThemselves()
    {
        Fixture f;
        QString text;
        for (int i = 0; i < 5; ++i)
            text += u"- [ ] Task %1\n"_s.arg(i);
        f.sync({ { f.url(u"Chores.md"_s), f.tasks(u"Chores.md"_s, text) } });
        QCOMPARE(f.idsOf(u"Chores.md"_s).size(), 5);
        // Five ids at 17 bytes make 85. The equality is exact, so spare capacity in the kept
        // storage fails the test too.
        QCOMPARE(f.desktopSearch.indexedIDBytes(), 5 * 17);
    }

    // A sync of many notes hands their records in calls of whole notes, each ending once it
    // reaches the limit, so that one batch's texts are freed before the next is made; the
    // ids to delete go in one call before any indexing. The index ends as one call leaves it.
    void aLargeSyncHandsWholeNotesInBoundedCallsAfterItsOneDeletion()
    {
        Fixture f;
        // With five notes of two open tasks, one note gives 2, which is under the limit, so a
        // second is added to make 4 and the call ends. A full sync then takes three calls, of 4, 4
        // and 2 records.
        constexpr qsizetype perCall = 3;
        // Each note has two open tasks: a call ends holding three or four records.
        constexpr qsizetype mostPerCall = perCall - 1 + 2;
        // Three indexers get the same syncs: this one shows the calls, while the two over file
        // indexes, one with the small limit and one with the default, show that the limit makes no
        // difference to the final records.
        TaskDesktopSearchIndex batched(f.index, perCall);
        FileEntityIndex batchedFile { QString() };
        FileEntityIndex wholeFile { QString() };
        TaskDesktopSearchIndex batchedToFile(batchedFile, perCall);
        TaskDesktopSearchIndex wholeToFile(wholeFile);
        const QStringList notes { u"A.md"_s, u"B.md"_s, u"C.md"_s, u"D.md"_s, u"E.md"_s };
        // Tracks each note once and gives the same tasks to all three, so their ids agree. The
        // recorder is emptied after the tracking and before the syncs, so checkCalls sees the
        // calls of the last round only.
        const auto syncAll = [&](const QString &text) {
            TasksByFile all;
            for (const QString &note : notes)
                all.insert(f.url(note), f.tasks(note, text.arg(note.chopped(3))));
            f.index.clear();
            for (TaskDesktopSearchIndex *desktopSearch : { &batched, &batchedToFile, &wholeToFile })
                desktopSearch->syncDesktopSearchIndex(all, {}, f.root(), f.store, {});
        };
        // Collects the ids remembered by the batched indexer, which are those of the tasks open
        // after the last sync.
        const auto allIds = [&] {
            QStringList ids;
            for (const QStringList &noteIds : batched.indexedIDsByFile())
                ids += noteIds;
            return ids;
        };

        syncAll(u"- [ ] %1 one\n- [ ] %1 two\n"_s);
        const QStringList firstIds = allIds();
        QCOMPARE(firstIds.size(), 10);
        // Checks one round of calls: at most one deletion, in front, then index calls of bounded
        // size that together cover every open task once. If no deletion is expected, the test of
        // the kind in the loop catches one.
        const auto checkCalls = [&](const QStringList &deleted) {
            QList<Call> calls = f.index.calls();
            if (!deleted.isEmpty()) {
                // Every id gone, and none the first call indexes again: an id a later call
                // indexes again may be deleted first.
                QCOMPARE(calls.first().kind, Call::Kind::deleteIds);
                const QSet<QString> ids(calls.first().ids.cbegin(), calls.first().ids.cend());
                QVERIFY(ids.contains(QSet<QString>(deleted.cbegin(), deleted.cend())));
                // Position 1 is the first index call, since the deletion still stands at 0 here
                // and is taken off just below.
                for (const EntityIndexRecord &record : calls.at(1).records)
                    QVERIFY(!ids.contains(record.id));
                calls.removeFirst();
            }
            QStringList indexed;
            for (qsizetype i = 0; i < calls.size(); ++i) {
                QCOMPARE(calls.at(i).kind, Call::Kind::index);
                const qsizetype size = calls.at(i).records.size();
                QVERIFY2(size <= mostPerCall, qPrintable(QString::number(size)));
                // The lower bound spares the last call, which holds whatever is left over.
                if (i + 1 < calls.size())
                    QVERIFY2(size >= perCall, qPrintable(QString::number(size)));
                for (const EntityIndexRecord &record : calls.at(i).records)
                    indexed.append(record.id);
            }
            const QStringList open = allIds();
            QCOMPARE(QSet<QString>(indexed.cbegin(), indexed.cend()),
                QSet<QString>(open.cbegin(), open.cend()));
            // Equal sets alone would let a task be indexed twice; the equal count rules that out.
            QCOMPARE(indexed.size(), open.size());
        };
        checkCalls({});

        // Every note's first task done and a third one added.
        syncAll(u"- [x] %1 one\n- [ ] %1 two\n- [ ] %1 three\n"_s);
        const QStringList secondIds = allIds();
        QCOMPARE(secondIds.size(), 10);
        // Each note lost its “one”, kept its “two” and gained a “three”. Five of the first ids are
        // therefore missing from the second list, though both have ten.
        QStringList finished;
        for (const QString &id : firstIds) {
            if (!secondIds.contains(id))
                finished.append(id);
        }
        QCOMPARE(finished.size(), 5);
        checkCalls(finished);

        QCOMPARE(batchedToFile.indexedIDsByFile(), wholeToFile.indexedIDsByFile());
        const QString type = TaskDesktopSearchIndex::entityType.toString();
        // Asks for the old ids along with the new ones, so a record that one index dropped and the
        // other kept would show as a difference.
        QCOMPARE(batchedFile.records(type, firstIds + secondIds),
            wholeFile.records(type, firstIds + secondIds));
        QCOMPARE(wholeFile.records(type, secondIds).size(), 10);
        QVERIFY(wholeFile.records(type, finished).isEmpty());
    }

    // The ids of the failed call are remembered as if it had worked. That makes the next sync
    // delete the id of “Sweep”, which does no harm if the record never got in and is needed if it
    // did.
    void indexErrorsAreDroppedAndTheNextPassStillRuns()
    {
        Fixture f;
        f.index.failWith(u"disk full"_s);
        const QList<TaskItem> first = f.tasks(u"Chores.md"_s, u"- [ ] Sweep\n"_s);
        f.sync({ { f.url(u"Chores.md"_s), first } });
        const QStringList ids = f.idsOf(u"Chores.md"_s);
        QCOMPARE(ids.size(), 1);

        const QList<TaskItem> second = f.tasks(u"Chores.md"_s, u"- [x] Sweep\n- [ ] Mop\n"_s);
        f.sync({ { f.url(u"Chores.md"_s), second } });
        const QList<Call> calls = f.index.calls();
        // The list isn't emptied between the syncs: the failed index call is at 0, then come the
        // deletion and the new index call.
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls.at(1).ids, ids);
        QCOMPARE(titles(calls.at(2).records), QStringList({ u"Mop"_s }));
    }

    void clearEmptiesTheIndexAndTheIds()
    {
        Fixture f;
        const QList<TaskItem> tasks = f.tasks(u"Chores.md"_s, u"- [ ] Sweep\n"_s);
        f.sync({ { f.url(u"Chores.md"_s), tasks } });
        f.index.clear();
        f.desktopSearch.clearDesktopSearchIndex();
        // Clearing is one call for the whole entity type and doesn't list ids, so it also reaches
        // records this run knows nothing of.
        QCOMPARE(
            f.index.calls(), QList<Call>({ { Call::Kind::deleteAll, u"TaskEntity"_s, {}, {} } }));
        // The remembered ids must go as well, or the next sync would ask to delete records that no
        // longer exist.
        QVERIFY(f.desktopSearch.indexedIDsByFile().isEmpty());
    }

    void withoutDesktopSearchNothingIsCalledOrRemembered()
    {
        Fixture f;
        // Switched off before the first sync, so neither the sync nor the clear may reach the
        // index. Remembering ids now would claim records that were never written.
        f.index.setAvailable(false);
        QVERIFY(!f.desktopSearch.isAvailable());
        const QList<TaskItem> tasks = f.tasks(u"Chores.md"_s, u"- [ ] Sweep\n"_s);
        f.sync({ { f.url(u"Chores.md"_s), tasks } });
        f.desktopSearch.clearDesktopSearchIndex();
        QVERIFY(f.index.calls().isEmpty());
        QVERIFY(f.desktopSearch.indexedIDsByFile().isEmpty());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::TaskDesktopSearchIndexTest)
#include "taskdesktopsearchindextest.moc"
