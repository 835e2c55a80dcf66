/*
 * Exercises the on-disk task cache of a vault against real files: what is saved, what a load
 * accepts or turns away, and which of several competing saves ends up in place. Saves go through a
 * shared save line, either directly on the calling thread or on the utility pool, and the results
 * are read back with a load, as raw JSON, or from file metadata and captured log lines. Damaged or
 * foreign cache files are written by hand, since a save would not produce them. The concurrency
 * tests fix the order of events with semaphores and latches instead of sleeps, then drain the
 * queues before judging the file. State from one test must not reach the next, so the queues are
 * drained and the application support folder is removed before each one.
 */
#include <future>
#include <latch>
#include <semaphore>
#include <thread>

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "model/fileurl.h"
#include "platform/files/apppaths.h"
#include "platform/logging/log.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/workqueues.h"
#include "testlib/fakeclock.h"
#include "testlib/testmain.h"
#include "vault/cache/taskcache.h"
#include "vault/cache/taskcachesaveline.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::FakeClock;

namespace Quorrel {

namespace {

// Serves only to build file URLs. The tests never create this folder, so the cases here pass
// without the vault or its notes existing on disk.
const QString vaultFolder = u"/home/ada/Notes"_s;

// Vaults made with different ids still share name and path, so a test that varies the id changes
// the cache file's name and nothing else about which notes belong to the vault.
Vault makeVault(const QString &id = u"vault-1"_s)
{
    Vault vault;
    vault.id = id;
    vault.name = u"Notes"_s;
    vault.path = QUrl::fromLocalFile(vaultFolder);
    return vault;
}

QUrl note(const QString &relative)
{
    return QUrl::fromLocalFile(vaultFolder + u'/' + relative);
}

TaskItem task(const QUrl &file, int line, const QString &text)
{
    TaskItem item;
    item.id = FileUrl::toText(file) + u'#' + QString::number(line);
    item.sourceFile = file;
    item.lineIndex = line;
    item.text = text;
    item.rawText = text;
    return item;
}

// Fills the fields a plain task leaves at their defaults, with quotes and emoji in the text to put
// JSON escaping and UTF-8 to the test. The lines fit together: the task is on 3, its one
// description line takes 4, and the subtask sits on 5.
TaskItem detailedTask(const QUrl &file)
{
    TaskItem item = task(file, 3, u"Pay \"rent\" 🏠"_s);
    item.rawText = u"Pay \"rent\" 🏠 ⏫ 📅 2024-05-03 🔁 every month #home"_s;
    item.indentLevel = 2;
    item.status = TaskStatus(TaskStatus::inProgress);
    item.descriptionLines = { u"bank transfer"_s };
    TaskItem sub = task(file, 5, u"check balance"_s);
    sub.indentLevel = 4;
    sub.status = TaskStatus(TaskStatus::done);
    item.subtasks = { sub };
    item.lineCount = TaskItem::lineCountFor(item.descriptionLines, item.subtasks);
    // Midnight in Berlin in May is 22:00 UTC of the day before, so a due date that lost its offset
    // on the way through the file would come back as another instant.
    item.due = QDateTime(QDate(2024, 5, 3), QTime(0, 0), QTimeZone("Europe/Berlin"));
    // The 750 milliseconds are there to be lost: the round trip keeps whole seconds, and the test
    // that uses this task expects 08:00:00 back.
    item.start = QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0, 750), QTimeZone::utc());
    item.priority = Priority(Priority::high);
    item.recurrence = RecurrenceRule { u"every month"_s };
    item.tags = { u"home"_s };
    item.groupHeading = u"Bills"_s;
    return item;
}

QString cacheFile(const Vault &vault)
{
    return TaskCache::cacheFileURL(vault)->toLocalFile();
}

// Puts raw bytes where a load will look, creating the folder first because init() removes it. The
// file closes when the function returns, so the bytes are flushed before the caller loads. A
// failing QVERIFY leaves only this helper; the calling test goes on until its own checks.
void writeCache(const Vault &vault, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(cacheFile(vault)).path());
    QFile file(cacheFile(vault));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Builds a cache document with a single entry. Key, tasks and version are taken as given, without
// checks, so callers can make a document that is well formed in all but the one part under test.
QByteArray cacheWith(const QString &key, const QJsonValue &tasks, int version = 1)
{
    return QJsonDocument(
        QJsonObject { { u"version"_s, version }, { u"savedAt"_s, u"2024-05-03T10:00:00Z"_s },
            { u"tasksByFile"_s, QJsonObject { { key, tasks } } } })
        .toJson();
}

QJsonValue tasksJson(const QList<TaskItem> &tasks)
{
    QJsonArray array;
    for (const TaskItem &item : tasks)
        array.append(item.toJson());
    return array;
}

// Occupies every utility thread until `release` gets as many permits as the count returned, so
// that background work queued meanwhile runs only after what the test does next.
int holdUtilityPool(WorkQueues &queues, std::counting_semaphore<> &release)
{
    // Each job blocks in acquire() and so keeps its thread, which means no thread can take two of
    // them. Once the latch has counted maxThreadCount() jobs, the whole pool is occupied. The
    // semaphore is held by reference and must outlive the jobs: release the permits and drain
    // before it goes out of scope.
    QThreadPool &pool = queues.utility();
    const int threads = pool.maxThreadCount();
    std::latch holding(threads);
    for (int i = 0; i < threads; ++i) {
        pool.start([&holding, &release] {
            holding.count_down();
            release.acquire();
        });
    }
    holding.wait();
    return threads;
}

} // namespace

// The slots share one clock, one set of queues and one save line, while the files on disk are
// removed between them. Tests that need the save line to be destroyed midway make their own.
class TaskCacheTest : public QObject {
    Q_OBJECT

private:
    // Never advanced here; the round-trip test relies on it reading 2024-05-03 10:00:00 UTC.
    FakeClock m_clock;
    WorkQueues m_queues;
    // Declared after the queues so that it is destroyed before them: a save line going away waits
    // for background saves under way, and those need the queues' threads to finish.
    TaskCacheSaveLine m_saves;

private Q_SLOTS:
    // Qt Test runs this before each test function and each data row. Draining comes first: a save
    // still queued from the previous test could otherwise write its file after the folder was
    // removed, and the next test would find it.
    void init()
    {
        m_queues.drain();
        QDir(AppPaths::appSupportDirectory()).removeRecursively();
    }

    // Only slashes are replaced, each by an underscore. With "../x" that is enough to keep the
    // file in the cache folder: ".._x.tasks.json" is a plain name, although the dots remain.
    void fileLiesInTheCacheFolderNamedAfterTheVault_data()
    {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("fileName");
        QTest::newRow("plain") << u"vault-1"_s << u"vault-1.tasks.json"_s;
        QTest::newRow("slashes") << u"a/b/c"_s << u"a_b_c.tasks.json"_s;
        QTest::newRow("dots stay") << u"../x"_s << u".._x.tasks.json"_s;
    }

    void fileLiesInTheCacheFolderNamedAfterTheVault()
    {
        QFETCH(QString, id);
        QFETCH(QString, fileName);
        QCOMPARE(TaskCache::cacheFileURL(makeVault(id)),
            QUrl::fromLocalFile(AppPaths::cacheDirectory() + u'/' + fileName));
    }

    void roundTripKeepsEveryFieldToTheSecond()
    {
        Log::Capture capture;
        const TasksByFile saved {
            { note(u"Home.md"_s), { detailedTask(note(u"Home.md"_s)) } },
            { note(u"Work/Plan 2.md"_s), { task(note(u"Work/Plan 2.md"_s), 0, u"ship"_s) } },
        };
        // This form of save has the file in place when it returns; the next check looks for it
        // without draining the queues.
        TaskCache::save(saved, makeVault(), m_clock, m_saves);
        QVERIFY(QFile::exists(cacheFile(makeVault())));

        // The loaded mapping equals the saved one but for the start time, whose 750 milliseconds
        // are cut off, not rounded up to 08:00:01.
        TasksByFile expected = saved;
        expected[note(u"Home.md"_s)][0].start
            = QDateTime(QDate(2024, 5, 1), QTime(8, 0, 0), QTimeZone::utc());
        const TasksByFile loaded = TaskCache::load(makeVault());
        QCOMPARE(loaded, expected);
        // The count is of notes, not tasks: two entries, though Home.md's task also has a subtask.
        // The capture has been open since before the save, so this also shows that a successful
        // save logs nothing under this category.
        QCOMPARE(capture.texts(u"TaskCache"),
            QStringList { u"Loaded 2 cached file entries for Notes"_s });

        // Reads the file without going through the loader, to pin the stored format itself. The
        // lambda closes the file before the JSON is examined.
        const QJsonObject root = QJsonDocument::fromJson([&] {
            QFile file(cacheFile(makeVault()));
            file.open(QIODevice::ReadOnly);
            return file.readAll();
        }())
                                     .object();
        QCOMPARE(root.value(u"version"), QJsonValue(1));
        QCOMPARE(root.value(u"savedAt"), QJsonValue(u"2024-05-03T10:00:00Z"_s));
    }

    void fileIsPrivateToItsOwner()
    {
        // The cache holds task text.
        TaskCache::save({ { note(u"Home.md"_s), { detailedTask(note(u"Home.md"_s)) } } },
            makeVault(), m_clock, m_saves);
        m_queues.drain();
        // On Unix, Qt reports the owner's rights twice when the running user owns the file, once
        // as Owner and once as User, so both sets are needed for an exact match. The file is
        // expected to have mode 0600, and the folder 0700 with the execute bit added below.
        const QFile::Permissions owner
            = QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser;
        QCOMPARE(QFile::permissions(cacheFile(makeVault())), owner);
        QCOMPARE(QFile::permissions(AppPaths::cacheDirectory()),
            owner | QFile::ExeOwner | QFile::ExeUser);
    }

    // Both ids turn into team_notes.tasks.json, and a load does not notice that the file was saved
    // under the other id. The entries also pass the check on belonging to the vault, because
    // makeVault() gives both vaults the same path.
    void idsDifferingOnlyBySlashShareAFile()
    {
        const TasksByFile saved { { note(u"a.md"_s), { task(note(u"a.md"_s), 1, u"a"_s) } } };
        TaskCache::save(saved, makeVault(u"team/notes"_s), m_clock, m_saves);
        QCOMPARE(TaskCache::load(makeVault(u"team_notes"_s)), saved);
    }

    void emptyMappingIsSavedAndLoadsEmpty()
    {
        // Establishes that the folder is absent, so the save that follows has to create it.
        QVERIFY(!QFileInfo::exists(AppPaths::cacheDirectory()));
        TaskCache::save({}, makeVault(), m_clock, m_saves);
        QFile file(cacheFile(makeVault()));
        QVERIFY(file.open(QIODevice::ReadOnly));
        // An empty mapping is written as an empty object, not skipped. Otherwise the tasks of an
        // earlier save would stay in the file and come back on the next load.
        QCOMPARE(QJsonDocument::fromJson(file.readAll()).object().value(u"tasksByFile"),
            QJsonValue(QJsonObject()));
        QVERIFY(TaskCache::load(makeVault()).isEmpty());
    }

    // Having no cache is the normal state on a first run, so neither case may log a line of any
    // category, unlike a file that can be read but not decoded.
    void missingOrUnreadableFileGivesNothingQuietly()
    {
        Log::Capture capture;
        QVERIFY(TaskCache::load(makeVault()).isEmpty());
        QDir().mkpath(cacheFile(makeVault())); // a folder where the file should be
        QVERIFY(TaskCache::load(makeVault()).isEmpty());
        QVERIFY(capture.lines().isEmpty());
    }

    // A pipe would block the load until some writer came, a device never end it.
    void pipesAndDevicesAreNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << u"pipe"_s;
        QTest::newRow("link to an endless device") << u"zero"_s;
        QTest::newRow("link to a pipe") << u"linked pipe"_s;
    }

    void pipesAndDevicesAreNotRead()
    {
        QFETCH(QString, kind);
        const QString path = cacheFile(makeVault());
        QDir().mkpath(QFileInfo(path).path());
        // For the linked case the pipe gets a name of its own beside the cache file, and the cache
        // path becomes a link to it; for a plain pipe both are the same path.
        const QString pipe = kind == u"linked pipe" ? path + u".fifo"_s : path;
        if (kind == u"zero")
            QVERIFY(QFile::link(u"/dev/zero"_s, path));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
        if (kind == u"linked pipe")
            QVERIFY(QFile::link(pipe, path));

        // The load runs on its own thread so that a blocked one can be noticed. The future comes
        // from std::async, so its destructor waits for that thread: leaving the test with the load
        // still stuck would hang the whole run, not merely fail this row.
        std::future<TasksByFile> loaded
            = std::async(std::launch::async, [] { return TaskCache::load(makeVault()); });
        const bool finished
            = loaded.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // A reader blocked in opening a pipe goes on once a writer opens it, and reads end-of-file
        // when that writer closes. No such trick ends a read of /dev/zero, so that row is left
        // out.
        if (!finished && kind != u"zero") {
            // Lets a load blocked in open() go on, so that the failure is reported.
            const int writer = ::open(QFile::encodeName(pipe).constData(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        QVERIFY(finished);
        QVERIFY(loaded.get().isEmpty());
    }

    // The entry is valid apart from the version, 2 where 1 is expected, so only the version can be
    // the reason it is ignored. The save afterwards uses another line and text, which tells its
    // result apart from the old content.
    void otherVersionIsIgnoredThenOverwritten()
    {
        const QUrl file = note(u"a.md"_s);
        writeCache(
            makeVault(), cacheWith(FileUrl::toText(file), tasksJson({ task(file, 0, u"x"_s) }), 2));
        Log::Capture capture;
        QVERIFY(TaskCache::load(makeVault()).isEmpty());
        QCOMPARE(
            capture.texts(u"TaskCache"), QStringList { u"Cache version mismatch (2); ignoring"_s });

        const TasksByFile saved { { file, { task(file, 1, u"y"_s) } } };
        TaskCache::save(saved, makeVault(), m_clock, m_saves);
        QCOMPARE(TaskCache::load(makeVault()), saved);
    }

    void undecodableFileIsLoggedAndIgnored_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("where");
        // The second column is the place the log line must name: the note's key, the index of the
        // task and the field, such as the key followed by "[0].priority".
        const QString key = FileUrl::toText(note(u"a.md"_s));
        QJsonObject good = task(note(u"a.md"_s), 0, u"x"_s).toJson();
        // Works on a copy of the good task, so each row has exactly one field replaced and the
        // rows do not affect one another.
        const auto with = [&good](const QString &name, const QJsonValue &value) {
            QJsonObject changed = good;
            changed.insert(name, value);
            return QJsonArray { changed };
        };
        QTest::newRow("priority 7")
            << cacheWith(key, with(u"priority"_s, 7)) << key + u"[0].priority"_s;
        QTest::newRow("status a number")
            << cacheWith(key, with(u"status"_s, 1)) << key + u"[0].status"_s;
        QTest::newRow("bad date") << cacheWith(key, with(u"due"_s, u"soon"_s))
                                  << key + u"[0].due"_s;
        // Written as text because the same key occurs twice, which a QJsonObject cannot hold. The
        // first occurrence is an empty array and the faulty task is in the second, on a line of
        // its own; the message must still point to the task and field.
        QTest::newRow("priority 7, each note on a line")
            << "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{\n\""
                + key.toUtf8() + "\":[],\n\"" + key.toUtf8() + "\":"
                + QJsonDocument(with(u"priority"_s, 7)).toJson(QJsonDocument::Compact) + "\n}}"
            << key + u"[0].priority"_s;
        QTest::newRow("no savedAt")
            << QByteArray("{\"version\":1,\"tasksByFile\":{}}") << u"savedAt"_s;
        QTest::newRow("not json") << QByteArray("{\"version\":1,") << QString();
    }

    void undecodableFileIsLoggedAndIgnored()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, where);
        writeCache(makeVault(), bytes);
        Log::Capture capture;
        QVERIFY(TaskCache::load(makeVault()).isEmpty());
        const QList<Log::Line> lines = capture.lines();
        // One error for the whole file, however the decoding went wrong, and nothing beside it.
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines[0].level, Log::Level::Error);
        QVERIFY2(lines[0].text.startsWith(u"Cache decode failed: "_s), qPrintable(lines[0].text));
        QVERIFY2(lines[0].text.contains(where), qPrintable(lines[0].text));
    }

    // The key and the task's own source file are given separately, because an entry is kept only
    // if the key names a Markdown note inside the vault and its tasks name that same note.
    void entriesThatAreNoNotesOfTheVaultAreDropped_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("sourceFile");
        QTest::addColumn<bool>("kept");
        const QString inside = FileUrl::toText(note(u"Sub/a b.md"_s));
        QTest::newRow("note inside") << inside << inside << true;
        QTest::newRow("upper-case extension")
            << FileUrl::toText(note(u"B.MD"_s)) << FileUrl::toText(note(u"B.MD"_s)) << true;
        QTest::newRow("another folder")
            << u"file:///etc/notes.md"_s << u"file:///etc/notes.md"_s << false;
        // A doubled slash does not take a path out of the vault, so this one stays.
        QTest::newRow("repeated slash inside") << u"file:///home/ada/Notes//Sub/a.md"_s
                                               << u"file:///home/ada/Notes//Sub/a.md"_s << true;
        // Notes2 begins with the same characters as Notes; comparing paths as bare string prefixes
        // would let it in.
        QTest::newRow("neighbour with the same prefix")
            << u"file:///home/ada/Notes2/a.md"_s << u"file:///home/ada/Notes2/a.md"_s << false;
        // The text starts with the vault's folder, yet the path resolves to /home/ada/.ssh/x.md,
        // so the dots must be resolved before the comparison.
        QTest::newRow("climbing out") << u"file:///home/ada/Notes/../.ssh/x.md"_s
                                      << u"file:///home/ada/Notes/../.ssh/x.md"_s << false;
        QTest::newRow("not markdown")
            << u"file:///home/ada/Notes/run.sh"_s << u"file:///home/ada/Notes/run.sh"_s << false;
        QTest::newRow("not a file")
            << u"https://example.com/Notes/a.md"_s << u"https://example.com/Notes/a.md"_s << false;
        QTest::newRow("no url") << u"a.md"_s << inside << false;
        QTest::newRow("task of another note")
            << inside << FileUrl::toText(note(u"Other.md"_s)) << false;
        // %61 is an escaped "a", so both texts name "Sub/a b.md" although they differ as strings.
        // The comparison has to be between decoded URLs.
        QTest::newRow("task naming its note in other letters")
            << inside << u"file:///home/ada/Notes/Sub/%61%20b.md"_s << true;
    }

    void entriesThatAreNoNotesOfTheVaultAreDropped()
    {
        QFETCH(QString, key);
        QFETCH(QString, sourceFile);
        QFETCH(bool, kept);
        // An entry that is valid in every row. Finding it after the load shows that a bad
        // neighbour costs only its own entry, not the whole cache.
        const QUrl keep = note(u"Keep.md"_s);
        QJsonObject entry = task(keep, 0, u"x"_s).toJson();
        entry.insert(u"sourceFile"_s, sourceFile);
        // The subtask carries the same source file as its parent, so the rows cover nested tasks
        // too.
        QJsonObject sub = task(keep, 1, u"sub"_s).toJson();
        sub.insert(u"sourceFile"_s, sourceFile);
        entry.insert(u"subtasks"_s, QJsonArray { sub });
        const QJsonObject files { { key, QJsonArray { entry } },
            { FileUrl::toText(keep), tasksJson({ task(keep, 0, u"keep"_s) }) } };
        writeCache(makeVault(),
            QJsonDocument(
                QJsonObject { { u"version"_s, 1 }, { u"savedAt"_s, u"2024-05-03T10:00:00Z"_s },
                    { u"tasksByFile"_s, files } })
                .toJson());
        const TasksByFile loaded = TaskCache::load(makeVault());
        QVERIFY(loaded.contains(keep));
        QCOMPARE(loaded.size(), kept ? 2 : 1);
        if (kept) {
            // Tasks come back with the key's URL as their source file, in the subtask as well. In
            // the %61 row that means the spelling of the key, not the one stored in the task. The
            // dereference is fine here because a kept key has parsed as a URL.
            const QList<TaskItem> tasks = loaded.value(*FileUrl::fromText(key));
            QCOMPARE(tasks.size(), 1);
            QCOMPARE(tasks[0].sourceFile, *FileUrl::fromText(key));
            QCOMPARE(tasks[0].subtasks.toList().value(0).sourceFile, *FileUrl::fromText(key));
        }
    }

    // The later of two equal names wins even when it is dropped: the earlier one is not
    // brought back.
    void droppedEntryAlsoDropsAnEarlierOneOfTheSameName()
    {
        const QUrl file = note(u"Twice.md"_s);
        const QByteArray key = FileUrl::toText(file).toUtf8();
        const auto compact = [](const QList<TaskItem> &tasks) {
            return QJsonDocument(tasksJson(tasks).toArray()).toJson(QJsonDocument::Compact);
        };
        const QByteArray own = compact({ task(file, 0, u"own"_s) });
        const QByteArray foreign = compact({ task(note(u"Other.md"_s), 0, u"foreign"_s) });
        // Joined by hand to get the same key twice in one object; building it with QJsonObject
        // would leave a single entry.
        const auto cache = [&key](const QByteArray &first, const QByteArray &second) -> QByteArray {
            return "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{\"" + key
                + "\":" + first + ",\"" + key + "\":" + second + "}}";
        };
        // With the foreign task first and the note's own second, the later entry is valid and is
        // loaded.
        writeCache(makeVault(), cache(foreign, own));
        QCOMPARE(TaskCache::load(makeVault()).value(file).value(0).text, u"own"_s);
        // The other way round, the later entry names Other.md and is dropped. The result must be
        // empty: falling back to the first entry would revive tasks that the later one had
        // replaced.
        writeCache(makeVault(), cache(own, foreign));
        QVERIFY(TaskCache::load(makeVault()).isEmpty());
    }

    // The vault's path and its notes' URLs both contain the doubled slash. The check on belonging
    // to the vault must accept them, and the URLs must come back unchanged, or the loaded keys
    // would no longer match the notes.
    void vaultPathWithRepeatedSlashesKeepsItsCache()
    {
        Vault vault = makeVault();
        vault.path = QUrl::fromLocalFile(u"/home/ada//Notes/"_s);
        const QUrl file = QUrl::fromLocalFile(u"/home/ada//Notes/Sub/a.md"_s);
        const TasksByFile saved { { file, { task(file, 0, u"x"_s) } } };
        TaskCache::save(saved, vault, m_clock, m_saves);
        QCOMPARE(TaskCache::load(vault), saved);
    }

    void asyncLoadDeliversOnTheMainThread()
    {
        const TasksByFile saved { { note(u"a.md"_s), { task(note(u"a.md"_s), 0, u"x"_s) } } };
        TaskCache::save(saved, makeVault(), m_clock, m_saves);

        QObject context;
        std::optional<TasksByFile> delivered;
        bool onMainThread = false;
        // The callback writes to locals of this test, which is sound because it runs on the main
        // thread, while the test waits there with the event loop turning.
        TaskCache::loadAsync(m_queues, makeVault(), &context, [&](TasksByFile tasks) {
            onMainThread = MainThread::isCurrent();
            delivered = std::move(tasks);
        });
        QTRY_VERIFY_WITH_TIMEOUT(delivered.has_value(), 10000);
        QVERIFY(onMainThread);
        QCOMPARE(*delivered, saved);

        // A context gone before the answer arrives gets nothing.
        bool called = false;
        {
            QObject shortLived;
            TaskCache::loadAsync(
                m_queues, makeVault(), &shortLived, [&](TasksByFile) { called = true; });
        }
        // Draining lets the background part of the load finish and hand over its answer. The
        // marker posted afterwards lines up behind that answer, so once it has run, a callback
        // that was going to come would have come.
        m_queues.drain();
        bool settled = false;
        MainThread::post([&settled] { settled = true; });
        QTRY_VERIFY_WITH_TIMEOUT(settled, 10000);
        QVERIFY(!called);
    }

    void saveOvertakenWhileEncodingIsDropped()
    {
        const QUrl file = note(u"a.md"_s);
        const TasksByFile older { { file, { task(file, 0, u"older"_s) } } };
        const TasksByFile newer { { file, { task(file, 0, u"newer"_s) } } };
        // A pair of gates: the worker opens the first when it reaches the hook, then waits at the
        // second. That places the newer save exactly between the start of the older one and its
        // write. Both are captured by reference, so the queues are drained before the test
        // returns.
        std::binary_semaphore entered(0);
        std::binary_semaphore proceed(0);
        Log::Capture capture;
        TaskCache::saveInBackground(m_queues, nullptr, older, makeVault(), m_clock, m_saves, [&] {
            entered.release();
            proceed.acquire();
        });
        entered.acquire();
        // Handed in while the older mapping is encoded, before it is put in place.
        TaskCache::saveInBackground(m_queues, nullptr, newer, makeVault(), m_clock, m_saves);
        proceed.release();
        m_queues.drain();
        // The contents alone would not prove the point, since the newer save could simply have
        // written last; the log line shows that the older write was skipped.
        QVERIFY(capture.texts(u"TaskCache")
                    .contains(u"Skipped a cache save overtaken by a newer one for Notes"_s));
        QCOMPARE(TaskCache::load(makeVault()), newer);
    }

    // The save handed over at quit is the last write of the program: waiting for the
    // background saves, or the line going with the program's services, returns only once a
    // write still under way is in place.
    void waitingForBackgroundSavesCoversAWriteUnderWay_data()
    {
        QTest::addColumn<bool>("lineGoes");
        QTest::newRow("waiting") << false;
        QTest::newRow("line goes") << true;
    }

    void waitingForBackgroundSavesCoversAWriteUnderWay()
    {
        QFETCH(bool, lineGoes);
        const TasksByFile saved { { note(u"Home.md"_s),
            { task(note(u"Home.md"_s), 0, u"ship"_s) } } };
        // A line of its own, on the heap, so that one row can destroy it while a save is under
        // way. The shared member has to survive for the other tests.
        auto line = std::make_unique<TaskCacheSaveLine>();
        std::binary_semaphore entered(0);
        std::binary_semaphore proceed(0);
        TaskCache::saveInBackground(m_queues, nullptr, saved, makeVault(), m_clock, *line, [&] {
            entered.release();
            proceed.acquire();
        });
        entered.acquire();
        // Shows only that the waiter's thread has started, not that it is already blocked. If the
        // save finishes first, the wait returns at once and the test still holds.
        std::latch waiting(1);
        bool inPlaceOnReturn = false;
        std::thread waiter([&] {
            waiting.count_down();
            if (lineGoes)
                line.reset();
            else
                line->waitForBackgroundSaves();
            // Looked up on the waiting thread as soon as the wait returns. Checking after join()
            // would give a write that was still running more time, and could hide a wait that
            // returned too early.
            inPlaceOnReturn = QFile::exists(cacheFile(makeVault()));
        });
        waiting.wait();
        proceed.release();
        waiter.join();
        QVERIFY(inPlaceOnReturn);
        QCOMPARE(TaskCache::load(makeVault()), saved);
    }

    // A save writes the cache's own file: never what a link at its path names, never a pipe.
    void saveWritesOnlyItsOwnFile_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saved");
        QTest::newRow("link to another file") << u"link"_s << true;
        QTest::newRow("pipe") << u"pipe"_s << false;
    }

    void saveWritesOnlyItsOwnFile()
    {
        // In the link row the save succeeds by replacing the link with a regular file. In the pipe
        // row nothing is saved: the pipe stays, and the load finds no entries.
        QFETCH(QString, kind);
        QFETCH(bool, saved);
        const QString path = cacheFile(makeVault());
        QDir().mkpath(QFileInfo(path).path());
        const QString other = AppPaths::appSupportDirectory() + u"/other.json"_s;
        {
            QFile file(other);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("theirs");
        }
        if (kind == u"link")
            QVERIFY(QFile::link(other, path));
        else
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);

        TaskCache::save({ { note(u"a.md"_s), { task(note(u"a.md"_s), 0, u"x"_s) } } }, makeVault(),
            m_clock, m_saves);
        m_queues.drain();
        QFile theirs(other);
        QVERIFY(theirs.open(QIODevice::ReadOnly));
        // The linked file keeps its bytes, so the save did not follow the link and write through
        // it.
        QCOMPARE(theirs.readAll(), QByteArray("theirs"));
        const QFileInfo info(path);
        QVERIFY(!info.isSymLink());
        QCOMPARE(info.isFile(), saved);
        QCOMPARE(TaskCache::load(makeVault()).size(), saved ? 1 : 0);
    }

    void failedWriteIsLoggedAndKeepsNothingHalfDone()
    {
        // A file where the cache folder should be: the folder cannot be made, the write fails.
        QDir().mkpath(AppPaths::appSupportDirectory());
        QFile blocker(AppPaths::cacheDirectory());
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Log::Capture capture;
        // Every change fails alike: said once, with the folder the user can mend.
        for (const QString &text : { u"x"_s, u"y"_s }) {
            TaskCache::save({ { note(u"a.md"_s), { task(note(u"a.md"_s), 0, text) } } },
                makeVault(), m_clock, m_saves);
        }
        const QStringList lines = capture.texts(u"TaskCache");
        QCOMPARE(lines.size(), 1);
        QVERIFY2(
            lines[0].startsWith(u"Cache encode/write failed for Notes: "_s), qPrintable(lines[0]));
        QVERIFY2(lines[0].endsWith(u"(in "_s + AppPaths::cacheDirectory() + u")"_s),
            qPrintable(lines[0]));
    }

    void newerMappingWinsWhateverFinishesLast()
    {
        const QUrl file = note(u"a.md"_s);
        const TasksByFile older { { file, { task(file, 0, u"older"_s) } } };
        const TasksByFile newer { { file, { task(file, 0, u"newer"_s) } } };
        const TasksByFile newest { { file, { task(file, 0, u"newest"_s) } } };

        // Holding the pool keeps the older save queued while the newer one is made on this thread.
        // The load before the release shows that the direct save needs no utility thread.
        std::counting_semaphore<> release(0);
        const int threads = holdUtilityPool(m_queues, release);
        TaskCache::saveInBackground(m_queues, nullptr, older, makeVault(), m_clock, m_saves);
        TaskCache::save(newer, makeVault(), m_clock, m_saves);
        QCOMPARE(TaskCache::load(makeVault()), newer);
        // Exactly as many permits as there are held threads. A surplus would remain in the
        // semaphore and let the jobs of the second hold run straight through. After this the older
        // save finally runs, and must leave the newer file alone.
        release.release(threads);
        m_queues.drain();
        QCOMPARE(TaskCache::load(makeVault()), newer);

        // The return value is not needed again: the pool's thread limit has not changed, so the
        // earlier count still holds. This time both saves are queued, and with several threads
        // either may finish first; the one handed in last must win.
        holdUtilityPool(m_queues, release);
        TaskCache::saveInBackground(m_queues, nullptr, older, makeVault(), m_clock, m_saves);
        TaskCache::saveInBackground(m_queues, nullptr, newest, makeVault(), m_clock, m_saves);
        release.release(threads);
        m_queues.drain();
        QCOMPARE(TaskCache::load(makeVault()), newest);
    }
};

} // namespace Quorrel

// The include that follows brings in the meta-object code of TaskCacheTest. Qt needs it there
// because a class with Q_OBJECT is declared in a .cpp file, and it has to come after the class
// definition.
QRL_TEST_MAIN(Quorrel::TaskCacheTest)
#include "taskcachetest.moc"
