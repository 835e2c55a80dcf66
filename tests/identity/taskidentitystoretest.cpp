#include <atomic>
#include <cerrno>
#include <chrono>
#include <memory>
#include <semaphore>

#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTest>

#include <sys/stat.h>

#include "identity/taskidentitystore.h"
#include "platform/apppaths.h"
#include "platform/atomicwriter.h"
#include "platform/log.h"
#include "testlib/fakeclock.h"
#include "testlib/fakescheduler.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

using Record = TaskIdentityStore::Record;

const QString component = u"TaskIdentityStore"_s;

// A store over a temporary folder ("Identity" for the store files, one folder per vault),
// with a fake clock, a fake delayed start and a writer that counts and can be told to fail.
class Harness {
public:
    enum class Delays { Fake, FlushQueue };

    explicit Harness(Delays delays = Delays::Fake)
    {
        TaskIdentityStore::Options options;
        options.launchID = u"LAUNCH-2"_s;
        options.clock = &clock;
        options.directory = identityFolder();
        if (delays == Delays::Fake)
            options.startDelayed = scheduler.function();
        options.writeFile = [this](const QString &path, const QByteArray &data, FileError *error) {
            ++writes;
            if (!store->flushQueue().isCurrent())
                writesOffTheQueue++;
            if (failuresLeft > 0) {
                --failuresLeft;
                *error = FileError::fromErrno(EIO, path);
                return false;
            }
            return AtomicWriter::write(path, data, AtomicWriter::Mode::Replace, error);
        };
        store = std::make_unique<TaskIdentityStore>(std::move(options));
    }

    QString identityFolder() const { return folder.path(u"Identity"_s); }
    QString storeFile(const QString &vaultID) const
    {
        return identityFolder() + u'/' + AppPaths::perVaultFileName(vaultID, u".identity.json"_s);
    }
    bool storeFileExists(const QString &vaultID) const
    {
        return QFileInfo::exists(storeFile(vaultID));
    }
    QByteArray readStore(const QString &vaultID) const
    {
        QFile file(storeFile(vaultID));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    void writeStore(const QString &vaultID, const QByteArray &bytes) const
    {
        folder.write(
            u"Identity/"_s + AppPaths::perVaultFileName(vaultID, u".identity.json"_s), bytes);
    }
    QStringList identityEntries() const { return folder.entries(u"Identity"_s); }

    // A vault whose folder exists below the temporary folder.
    Vault vault(const QString &id, const QString &folderName = QString())
    {
        const QString name = folderName.isEmpty() ? u"vault-"_s + id : folderName;
        if (!folder.exists(name))
            folder.makeFolder(name);
        Vault result;
        result.id = id;
        result.name = name;
        result.path = QUrl::fromLocalFile(folder.path(name));
        return result;
    }

    TaskIdentityStore::State state() { return store->lock().state(); }

    Test::TempVault folder { {}, Test::TempVault::Marker::None };
    Test::FakeClock clock { QDateTime(QDate(2025, 1, 31), QTime(8, 0, 0, 250), QTimeZone::utc()) };
    Test::FakeScheduler scheduler { clock };
    std::atomic<int> writes = 0;
    std::atomic<int> writesOffTheQueue = 0;
    std::atomic<int> failuresLeft = 0;
    std::unique_ptr<TaskIdentityStore> store;
};

Record record(const QString &id, const QString &path, int line)
{
    Record result;
    result.id = id;
    result.relativePath = path;
    result.lineIndex = line;
    result.identityDigest = u"1111111111111111"_s;
    result.verificationDigest = u"2222222222222222"_s;
    result.identityNormalizedText = u"task "_s + id;
    return result;
}

QByteArray snapshotBytes(const QList<Record> &records, int version = 2)
{
    QJsonArray array;
    for (const Record &item : records)
        array.append(item.toJson());
    return QJsonDocument(
        QJsonObject { { u"version"_s, version }, { u"savedAt"_s, u"2025-01-30T07:00:00Z"_s },
            { u"launchID"_s, u"LAUNCH-1"_s }, { u"records"_s, array } })
        .toJson();
}

// A valid file with one record, then `key` of the record (or of the file, when `inRecord` is
// false) set to `value`; an undefined value removes the key.
QByteArray snapshotWith(bool inRecord, const QString &key, const QJsonValue &value)
{
    QJsonObject item = record(u"r1"_s, u"A.md"_s, 0).toJson();
    const auto change = [&key, &value](QJsonObject &object) {
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
    };
    if (inRecord)
        change(item);
    QJsonObject file { { u"version"_s, 2 }, { u"savedAt"_s, u"2025-01-30T07:00:00Z"_s },
        { u"launchID"_s, u"LAUNCH-1"_s }, { u"records"_s, QJsonArray { item } } };
    if (!inRecord)
        change(file);
    return QJsonDocument(file).toJson();
}

QList<std::pair<QString, int>> savedOrder(const QByteArray &bytes)
{
    QList<std::pair<QString, int>> order;
    const QJsonArray records = QJsonDocument::fromJson(bytes).object().value(u"records").toArray();
    for (const QJsonValue &item : records) {
        order.append({ item[u"relativePath"].toString(), item[u"lineIndex"].toInt() });
    }
    return order;
}

// The canonical form of the fixture below: records by path then line, keys of every object in
// the order QJsonObject writes them, absent optional values left out, whole-second dates.
const QByteArray canonicalBytes = R"({"launchID":"LAUNCH-2","records":[)"
                                  R"({"id":"1b6e2d0c-0003-4c1e-9f00-000000000003",)"
                                  R"("identityDigest":"3333333333333333",)"
                                  R"("identityNormalizedText":"buy milk","lineIndex":2,)"
                                  R"("missCount":0,"provenance":"exact",)"
                                  R"("relativePath":"Projects/A.md",)"
                                  R"("verificationDigest":"4444444444444444"},)"
                                  R"({"firstMissAt":"2025-01-29T07:00:00Z",)"
                                  R"("firstMissLaunchID":"LAUNCH-1",)"
                                  R"("id":"1b6e2d0c-0002-4c1e-9f00-000000000002",)"
                                  R"("identityDigest":"5555555555555555",)"
                                  R"("identityNormalizedText":"water plants",)"
                                  R"("lastMissAt":"2025-01-30T07:30:05Z","lineIndex":10,)"
                                  R"("missCount":2,"provenance":"fuzzy",)"
                                  R"("relativePath":"Projects/A.md",)"
                                  R"("verificationDigest":"6666666666666666"},)"
                                  R"({"id":"1b6e2d0c-0001-4c1e-9f00-000000000001",)"
                                  R"("identityDigest":"1111111111111111",)"
                                  R"("identityNormalizedText":"call mom","lineIndex":0,)"
                                  R"("missCount":0,"provenance":"exact",)"
                                  R"("relativePath":"Projects/B.md",)"
                                  R"("verificationDigest":"2222222222222222"}],)"
                                  R"("savedAt":"2025-01-31T08:00:00Z","version":2})";

// Written by hand: unsorted, indented, with a null optional value and a key of a later version.
const QByteArray handWrittenBytes = R"({
  "version": 2, "savedAt": "2025-01-30T07:00:00Z", "launchID": "LAUNCH-1",
  "records": [
    { "id": "1b6e2d0c-0001-4c1e-9f00-000000000001", "relativePath": "Projects/B.md",
      "lineIndex": 0, "identityDigest": "1111111111111111",
      "verificationDigest": "2222222222222222", "identityNormalizedText": "call mom",
      "provenance": "exact", "missCount": 0, "firstMissAt": null, "colour": "blue" },
    { "id": "1b6e2d0c-0002-4c1e-9f00-000000000002", "relativePath": "Projects/A.md",
      "lineIndex": 10, "identityDigest": "5555555555555555",
      "verificationDigest": "6666666666666666", "identityNormalizedText": "water plants",
      "provenance": "fuzzy", "missCount": 2, "firstMissAt": "2025-01-29T07:00:00Z",
      "lastMissAt": "2025-01-30T07:30:05Z", "firstMissLaunchID": "LAUNCH-1" },
    { "id": "1b6e2d0c-0003-4c1e-9f00-000000000003", "relativePath": "Projects/A.md",
      "lineIndex": 2, "identityDigest": "3333333333333333",
      "verificationDigest": "4444444444444444", "identityNormalizedText": "buy milk",
      "provenance": "exact", "missCount": 0 }
  ]
})";

const QString asideName = u"v1.identity.json.unreadable-20250131T080000Z"_s;

} // namespace

class TaskIdentityStoreTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void savedFileIsCanonicalAndByteStable();
    void recordsAreSavedByPathThenLine();
    void snapshotTextIsWhatTheGeneralJsonWriterWrites();
    void snapshotDecodeErrorsNameThePlace_data();
    void snapshotDecodeErrorsNameThePlace();
    void recordDecodesItsOwnFields();
    void unreadableFileIsSetAside_data();
    void unreadableFileIsSetAside();
    void unreadableItemIsSetAsideUnderAFreeName();
    void pipeAtTheStorePathIsSetAsideWithoutBlocking();
    void missingFileStartsEmpty();
    void duplicateIdIsLoadedAndListedOnce();
    void recordWithAnUnsafePathIsDroppedAlone_data();
    void recordWithAnUnsafePathIsDroppedAlone();
    void activatingTheActiveVaultDoesNothing();
    void activatingAnotherVaultSavesThePreviousOneFirst();
    void activationReturnsBeforeTheRecordsAreRead();
    void storeFileNameAndFolder();
    void noFolderMeansNothingIsLoadedOrSaved();
    void burstOfChangesIsSavedOnceAfterTwoSeconds();
    void delayedSaveRunsOnTheFlushQueue();
    void failedSaveIsRetriedByTheNextFlush();
    void failedWriteLeavesNoTemporaryFileAndIsRetried();
    void flushWritesOnlyPendingChanges();
    void deactivateSavesAndForgets();
    void failedSaveOfAnInactiveVaultKeepsItsIds_data();
    void failedSaveOfAnInactiveVaultKeepsItsIds();
    void delayedSaveAfterTheStoreIsGoneDoesNothing();
};

void TaskIdentityStoreTest::savedFileIsCanonicalAndByteStable()
{
    Harness h;
    h.writeStore(u"v1"_s, handWrittenBytes);
    const Vault vault = h.vault(u"v1"_s);
    h.store->activate(vault);
    const auto loaded = h.state().recordsByID;
    QCOMPARE(loaded.size(), 3);

    h.store->scheduleFlush();
    h.store->flushNow();
    QCOMPARE(h.readStore(u"v1"_s), canonicalBytes);
    // Only the owner may look into the folder of files that hold task text.
    QCOMPARE(QFile::permissions(h.identityFolder()),
        QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser | QFile::WriteUser
            | QFile::ExeUser);

    // Read back and written again, the file does not change by a byte.
    h.store->deactivate();
    h.store->activate(vault);
    QCOMPARE(h.state().recordsByID, loaded);
    h.store->scheduleFlush();
    h.store->flushNow();
    QCOMPARE(h.readStore(u"v1"_s), canonicalBytes);
    QCOMPARE(h.writes.load(), 2);
}

void TaskIdentityStoreTest::recordsAreSavedByPathThenLine()
{
    Harness h;
    // Ordered by Unicode scalar value: U+FF21 before U+1F600, although its UTF-16 code unit
    // is the greater; records on one line are ordered by id so the bytes are repeatable.
    h.writeStore(u"v1"_s,
        snapshotBytes({ record(u"e"_s, u"😀.md"_s, 0), record(u"c"_s, u"Projects/B.md"_s, 0),
            record(u"b"_s, u"Projects/A.md"_s, 10), record(u"f"_s, u"\uFF21.md"_s, 0),
            record(u"g"_s, u"Z.md"_s, 3), record(u"h"_s, u"Z.md"_s, 3),
            record(u"a"_s, u"Projects/A.md"_s, 2) }));
    h.store->activate(h.vault(u"v1"_s));
    h.store->scheduleFlush();
    h.store->flushNow();

    const QList<std::pair<QString, int>> expected {
        { u"Projects/A.md"_s, 2 },
        { u"Projects/A.md"_s, 10 },
        { u"Projects/B.md"_s, 0 },
        { u"Z.md"_s, 3 },
        { u"Z.md"_s, 3 },
        { u"\uFF21.md"_s, 0 },
        { u"😀.md"_s, 0 },
    };
    const QByteArray saved = h.readStore(u"v1"_s);
    QCOMPARE(savedOrder(saved), expected);
    const QJsonArray records = QJsonDocument::fromJson(saved).object().value(u"records").toArray();
    QCOMPARE(records.at(3)[u"id"].toString(), u"g"_s);
    QCOMPARE(records.at(4)[u"id"].toString(), u"h"_s);
}

void TaskIdentityStoreTest::snapshotTextIsWhatTheGeneralJsonWriterWrites()
{
    // Every character class the writer treats apart: escapes, other control characters,
    // ASCII, DEL, two- and three-byte UTF-8 and a surrogate pair.
    const QString awkward = u"q\"b\\s/\b\f\n\r\t\u0001\u001F x\u007F é € 😀 ∑"_s;
    Record first = record(u"r1"_s, awkward + u".md"_s, 7);
    first.identityNormalizedText = awkward;
    first.provenance = IdentityProvenance::fuzzy;
    first.missCount = 2;
    first.firstMissAt = QDateTime(QDate(2025, 1, 29), QTime(7, 0), QTimeZone::utc());
    first.lastMissAt = QDateTime(QDate(2025, 1, 30), QTime(7, 30, 5), QTimeZone::utc());
    first.firstMissLaunchID = awkward;
    const Record second = record(u"r2"_s, u"B.md"_s, -1);
    const TaskIdentityStore::Snapshot snapshot { 2,
        QDateTime(QDate(2025, 1, 31), QTime(8, 0), QTimeZone::utc()), awkward, { first, second } };

    QJsonArray array;
    for (const Record &item : snapshot.records)
        array.append(item.toJson());
    const QByteArray expected = QJsonDocument(
        QJsonObject { { u"version"_s, 2 }, { u"savedAt"_s, u"2025-01-31T08:00:00Z"_s },
            { u"launchID"_s, awkward },
            { u"records"_s,
                array } }).toJson(QJsonDocument::Compact);
    QCOMPARE(snapshot.toJson(), expected);
    QCOMPARE(TaskIdentityStore::Snapshot::fromJson(expected), std::optional(snapshot));
    const TaskIdentityStore::Snapshot empty { 2, snapshot.savedAt, {}, {} };
    QCOMPARE(empty.toJson(),
        QByteArray(R"({"launchID":"","records":[],"savedAt":"2025-01-31T08:00:00Z","version":2})"));
}

void TaskIdentityStoreTest::snapshotDecodeErrorsNameThePlace_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<JsonDecodeError::Kind>("kind");
    QTest::addColumn<QString>("path");
    using K = JsonDecodeError::Kind;
    QTest::newRow("missing in a record")
        << snapshotWith(true, u"missCount"_s, QJsonValue::Undefined) << K::keyNotFound
        << u"records[0].missCount"_s;
    QTest::newRow("mistyped in a record")
        << snapshotWith(true, u"id"_s, 3) << K::typeMismatch << u"records[0].id"_s;
    QTest::newRow("bad date in a record") << snapshotWith(true, u"lastMissAt"_s, u"today"_s)
                                          << K::dataCorrupted << u"records[0].lastMissAt"_s;
    QTest::newRow("missing in the file")
        << snapshotWith(false, u"launchID"_s, QJsonValue::Undefined) << K::keyNotFound
        << u"launchID"_s;
    QTest::newRow("record not an object") << snapshotWith(false, u"records"_s, QJsonArray { 1 })
                                          << K::typeMismatch << u"records[0]"_s;
    QTest::newRow("not JSON") << QByteArray("{") << K::dataCorrupted << QString();
}

void TaskIdentityStoreTest::snapshotDecodeErrorsNameThePlace()
{
    QFETCH(QByteArray, bytes);
    QFETCH(JsonDecodeError::Kind, kind);
    QFETCH(QString, path);
    JsonDecodeError error;
    QCOMPARE(TaskIdentityStore::Snapshot::fromJson(bytes, &error), std::nullopt);
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.path, path);
}

void TaskIdentityStoreTest::recordDecodesItsOwnFields()
{
    Harness h;
    h.writeStore(u"v1"_s, handWrittenBytes);
    h.store->activate(h.vault(u"v1"_s));
    const auto records = h.state().recordsByID;

    Record missing = record(u"1b6e2d0c-0002-4c1e-9f00-000000000002"_s, u"Projects/A.md"_s, 10);
    missing.identityDigest = u"5555555555555555"_s;
    missing.verificationDigest = u"6666666666666666"_s;
    missing.identityNormalizedText = u"water plants"_s;
    missing.provenance = IdentityProvenance::fuzzy;
    missing.missCount = 2;
    missing.firstMissAt = QDateTime(QDate(2025, 1, 29), QTime(7, 0), QTimeZone::utc());
    missing.lastMissAt = QDateTime(QDate(2025, 1, 30), QTime(7, 30, 5), QTimeZone::utc());
    missing.firstMissLaunchID = u"LAUNCH-1"_s;
    QCOMPARE(records.value(missing.id), missing);

    // A null optional value is absent; an unknown key is ignored.
    const Record live = records.value(u"1b6e2d0c-0001-4c1e-9f00-000000000001"_s);
    QVERIFY(!live.firstMissAt);
    QVERIFY(live.isLive());
    QCOMPARE(h.state().idsByPath.value(u"Projects/A.md"_s),
        (QStringList { u"1b6e2d0c-0002-4c1e-9f00-000000000002"_s,
            u"1b6e2d0c-0003-4c1e-9f00-000000000003"_s }));
}

void TaskIdentityStoreTest::unreadableFileIsSetAside_data()
{
    QTest::addColumn<QByteArray>("bytes");

    const auto inFile = [](const char *key, const QJsonValue &value) {
        return snapshotWith(false, QString::fromLatin1(key), value);
    };
    const auto inRecord = [](const char *key, const QJsonValue &value) {
        return snapshotWith(true, QString::fromLatin1(key), value);
    };
    QTest::newRow("fractional seconds") << inFile("savedAt", u"2025-01-30T07:00:00.000Z"_s);
    QTest::newRow("offset instead of Z") << inRecord("firstMissAt", u"2025-01-29T07:00:00+00:00"_s);
    QTest::newRow("no seconds") << inRecord("lastMissAt", u"2025-01-29T07:00Z"_s);
    QTest::newRow("no zone") << inRecord("lastMissAt", u"2025-01-29T07:00:00"_s);
    QTest::newRow("no such day") << inFile("savedAt", u"2025-02-30T07:00:00Z"_s);
    QTest::newRow("record without missCount") << inRecord("missCount", QJsonValue::Undefined);
    QTest::newRow("null required value") << inRecord("relativePath", QJsonValue::Null);
    QTest::newRow("line index not whole") << inRecord("lineIndex", 2.5);
    QTest::newRow("unknown provenance") << inRecord("provenance", u"maybe"_s);
    QTest::newRow("no launch id") << inFile("launchID", QJsonValue::Undefined);
    QTest::newRow("records not a list") << inFile("records", u"none"_s);
    QTest::newRow("version 1") << inFile("version", 1);
    QTest::newRow("version 3") << inFile("version", 3);
    QTest::newRow("not JSON") << QByteArray("{\"version\": 2,");
    QTest::newRow("empty file") << QByteArray();
    QTest::newRow("array at the top") << QByteArray("[]");
}

void TaskIdentityStoreTest::unreadableFileIsSetAside()
{
    QFETCH(QByteArray, bytes);
    Harness h;
    h.writeStore(u"v1"_s, bytes);
    Log::Capture log;

    h.store->activate(h.vault(u"v1"_s));

    QVERIFY(h.state().recordsByID.isEmpty());
    QCOMPARE(log.texts(component),
        (QStringList {
            u"Identity store for v1 missing or unreadable; starting empty"_s,
            u"Moved unreadable identity store to "_s + h.identityFolder() + u'/' + asideName,
            u"Activated identity store for vault v1 with 0 records"_s,
        }));
    QVERIFY(!h.storeFileExists(u"v1"_s));
    QCOMPARE(h.folder.read(u"Identity/"_s + asideName), bytes);

    // The next save writes a new file and leaves the old one where it is.
    h.store->scheduleFlush();
    h.store->flushNow();
    QVERIFY(h.storeFileExists(u"v1"_s));
    QCOMPARE(h.folder.read(u"Identity/"_s + asideName), bytes);
}

void TaskIdentityStoreTest::unreadableItemIsSetAsideUnderAFreeName()
{
    Harness h;
    // Reading a folder fails (not because it is missing); an earlier file set aside in the
    // same second keeps its name.
    h.folder.makeFolder(u"Identity/v1.identity.json/inside"_s);
    h.folder.write(u"Identity/"_s + asideName, QByteArray("older"));

    h.store->activate(h.vault(u"v1"_s));

    QVERIFY(h.state().recordsByID.isEmpty());
    QVERIFY(h.folder.exists(u"Identity/"_s + asideName + u"-2/inside"_s));
    QCOMPARE(h.folder.read(u"Identity/"_s + asideName), QByteArray("older"));
    QVERIFY(!h.storeFileExists(u"v1"_s));
}

// A pipe would hold the load until some writer came, and every lock() with it.
void TaskIdentityStoreTest::pipeAtTheStorePathIsSetAsideWithoutBlocking()
{
    Harness h;
    h.folder.makeFolder(u"Identity"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(h.storeFile(u"v1"_s)).constData(), 0600), 0);

    h.store->activate(h.vault(u"v1"_s));

    QVERIFY(h.state().recordsByID.isEmpty());
    QVERIFY(!h.storeFileExists(u"v1"_s));
    QVERIFY(QFileInfo(h.identityFolder() + u'/' + asideName).exists());
}

void TaskIdentityStoreTest::missingFileStartsEmpty()
{
    Harness h;
    h.folder.makeFolder(u"Identity"_s);
    Log::Capture log;

    h.store->activate(h.vault(u"v1"_s));

    const auto state = h.state();
    QVERIFY(state.recordsByID.isEmpty());
    QCOMPARE(state.activeVaultID.value_or(QString()), u"v1"_s);
    QCOMPARE(log.texts(component),
        QStringList { u"Activated identity store for vault v1 with 0 records"_s });
    QVERIFY(h.identityEntries().isEmpty());
    QCOMPARE(h.writes.load(), 0);
}

void TaskIdentityStoreTest::duplicateIdIsLoadedAndListedOnce()
{
    Harness h;
    Record later = record(u"x"_s, u"B.md"_s, 4);
    later.identityNormalizedText = u"the later one"_s;
    h.writeStore(u"v1"_s,
        snapshotBytes({ record(u"x"_s, u"A.md"_s, 1), record(u"y"_s, u"A.md"_s, 2), later,
            record(u"z"_s, u"B.md"_s, 0) }));
    Log::Capture log;

    h.store->activate(h.vault(u"v1"_s));

    const auto state = h.state();
    QCOMPARE(state.recordsByID.size(), 3);
    QCOMPARE(state.recordsByID.value(u"x"_s), later);
    QCOMPARE(state.idsByPath.value(u"A.md"_s), QStringList { u"y"_s });
    QCOMPARE(state.idsByPath.value(u"B.md"_s), (QStringList { u"x"_s, u"z"_s }));
    QCOMPARE(log.texts(component),
        QStringList { u"Activated identity store for vault v1 with 3 records"_s });
}

void TaskIdentityStoreTest::recordWithAnUnsafePathIsDroppedAlone_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("absolute") << u"/etc/notes.md"_s;
    QTest::newRow("parent") << u"../outside.md"_s;
    QTest::newRow("parent inside") << u"A/../../outside.md"_s;
    QTest::newRow("dot") << u"./A.md"_s;
    QTest::newRow("empty component") << u"A//B.md"_s;
    QTest::newRow("NUL") << QString(u"A.md"_s + QChar(0) + u".txt"_s);
    QTest::newRow("empty") << QString();
}

void TaskIdentityStoreTest::recordWithAnUnsafePathIsDroppedAlone()
{
    QFETCH(QString, path);
    Harness h;
    h.writeStore(u"v1"_s,
        snapshotBytes({ record(u"a"_s, u"A.md"_s, 0), record(u"bad"_s, path, 1),
            record(u"c"_s, u"B.md"_s, 2) }));

    h.store->activate(h.vault(u"v1"_s));

    auto state = h.state();
    QStringList ids = state.recordsByID.keys();
    ids.sort();
    QCOMPARE(ids, (QStringList { u"a"_s, u"c"_s }));
    QVERIFY(h.identityEntries().contains(u"v1.identity.json"_s));

    // Nor is a record ever made under such a path.
    TaskItem task;
    task.rawText = u"water the plants"_s;
    auto locked = h.store->lock();
    const auto made
        = TaskIdentityStore::reconcileFile(locked, path, ParseOutcome::parsed({ task }));
    QVERIFY(made.lineIDs.isEmpty());
    QCOMPARE(locked.state().recordsByID.size(), 2);
}

void TaskIdentityStoreTest::activatingTheActiveVaultDoesNothing()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s, u"first"_s));
    h.store->scheduleFlush();
    const auto before = h.state();

    // The file changes and the vault's folder moves: neither is looked at again.
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"b"_s, u"B.md"_s, 0) }));
    Log::Capture log;
    h.store->activate(h.vault(u"v1"_s, u"moved"_s));

    const auto after = h.state();
    QCOMPARE(after.recordsByID, before.recordsByID);
    QCOMPARE(after.activeVaultRoot, before.activeVaultRoot);
    QCOMPARE(after.activeVaultRoot, QUrl::fromLocalFile(h.folder.path(u"first"_s)));
    QVERIFY(after.isDirty);
    QVERIFY(after.flushScheduled);
    QCOMPARE(h.scheduler.pendingCount(), 1);
    QVERIFY(log.lines().isEmpty());
    QCOMPARE(h.writes.load(), 0);
}

void TaskIdentityStoreTest::activatingAnotherVaultSavesThePreviousOneFirst()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.writeStore(
        u"v2"_s, snapshotBytes({ record(u"b"_s, u"B.md"_s, 0), record(u"c"_s, u"C.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    h.store->scheduleFlush();
    h.clock.advance(500);

    h.store->activate(h.vault(u"v2"_s));
    // The switch returns at once; the save and then the load follow on the flush queue.
    (void)h.store->lock();

    QCOMPARE(h.writes.load(), 1);
    QVERIFY(h.readStore(u"v1"_s).contains("\"savedAt\":\"2025-01-31T08:00:00Z\""));
    const auto state = h.state();
    QCOMPARE(state.activeVaultID.value_or(QString()), u"v2"_s);
    QCOMPARE(state.recordsByID.size(), 2);
    QVERIFY(!state.isDirty);

    // The delayed save arranged for the first vault finds nothing to write.
    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 1);
}

void TaskIdentityStoreTest::activationReturnsBeforeTheRecordsAreRead()
{
    Harness h;
    Record known = record(u"a"_s, u"A.md"_s, 0);
    known.verificationDigest
        = TaskIdentityStore::digest(TaskIdentityStore::verificationText(u"call mom"_s));
    h.writeStore(u"v1"_s, snapshotBytes({ known }));
    const Vault vault = h.vault(u"v1"_s);
    TaskItem task;
    task.sourceFile = QUrl::fromLocalFile(vault.folderPath() + u"/A.md"_s);
    task.rawText = u"call mom"_s;

    // The flush queue is kept busy, so the load cannot have run when activate returns.
    std::binary_semaphore release(0);
    h.store->flushQueue().async([&release] {
        // Bounded, so a blocking activate fails the test instead of hanging it.
        (void)release.try_acquire_for(std::chrono::seconds(30));
    });
    const QDeadlineTimer bound(std::chrono::seconds(20));
    h.store->activate(vault);
    QVERIFY(!bound.hasExpired());
    // The main thread's lookups answer at once meanwhile.
    QCOMPARE(h.store->identity(task), std::nullopt);
    QVERIFY(!bound.hasExpired());

    release.release();
    QCOMPARE(h.state().recordsByID.size(), 1);
    QCOMPARE(h.store->identity(task), std::optional<QString>(u"a"_s));
}

void TaskIdentityStoreTest::storeFileNameAndFolder()
{
    // Without a folder of its own the store uses the program's "Identity" folder; a "/" in the
    // vault id becomes "_", so ids differing only there share a file.
    TaskIdentityStore store;
    QCOMPARE(store.storePath(u"a/b"_s), AppPaths::identityDirectory() + u"/a_b.identity.json"_s);
    QCOMPARE(store.storePath(u"a_b"_s), store.storePath(u"a/b"_s));
    QVERIFY(AppPaths::identityDirectory().endsWith(u"/com.pellwick.quorrel/Identity"_s));
    QCOMPARE(store.launchID().size(), 36);
    QCOMPARE(store.launchID(), store.launchID().toUpper());
}

void TaskIdentityStoreTest::noFolderMeansNothingIsLoadedOrSaved()
{
    Test::FakeClock clock;
    std::atomic<int> writes = 0;
    TaskIdentityStore::Options options;
    options.clock = &clock;
    options.directory = QString();
    options.writeFile = [&writes](const QString &, const QByteArray &, FileError *) {
        ++writes;
        return true;
    };
    TaskIdentityStore store(std::move(options));
    Test::TempVault folder { {}, Test::TempVault::Marker::None };

    QVERIFY(!store.storePath(u"v1"_s));
    store.activate(Vault { u"v1"_s, u"v1"_s, QUrl::fromLocalFile(folder.root()) });
    store.scheduleFlush();
    store.flushNow();
    QCOMPARE(writes.load(), 0);
    QVERIFY(!store.lock().state().isDirty);
}

void TaskIdentityStoreTest::burstOfChangesIsSavedOnceAfterTwoSeconds()
{
    Harness h;
    h.store->activate(h.vault(u"v1"_s));
    const QDateTime start = h.clock.now();

    for (int i = 0; i < 10; ++i) {
        h.store->scheduleFlush();
        h.clock.advance(100);
    }
    QCOMPARE(h.scheduler.pendingCount(), 1);
    QCOMPARE(h.scheduler.nextDue().value_or(QDateTime()), start.addMSecs(2000));

    h.clock.setNow(start.addMSecs(1999));
    QCOMPARE(h.scheduler.runDue(), 0);
    QCOMPARE(h.writes.load(), 0);

    h.clock.setNow(start.addMSecs(2000));
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 1);
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    QVERIFY(!h.state().isDirty);
    QVERIFY(!h.state().flushScheduled);

    // A change after the save arranges a new one, again 2 s after it.
    h.clock.advance(300);
    h.store->scheduleFlush();
    QCOMPARE(h.scheduler.nextDue().value_or(QDateTime()), start.addMSecs(2300 + 2000));
    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 2);
}

void TaskIdentityStoreTest::delayedSaveRunsOnTheFlushQueue()
{
    Harness h(Harness::Delays::FlushQueue);
    h.store->activate(h.vault(u"v1"_s));
    for (int i = 0; i < 10; ++i)
        h.store->scheduleFlush();

    QCOMPARE(h.store->flushQueue().label(), u"com.pellwick.quorrel.identity.flush"_s);
    QCOMPARE(h.store->flushQueue().pendingDelayedCount(), 1);
    QCOMPARE(h.writes.load(), 0);
    h.store->flushQueue().flushDelayed();
    QCOMPARE(h.writes.load(), 1);
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    QVERIFY(h.storeFileExists(u"v1"_s));
}

void TaskIdentityStoreTest::failedSaveIsRetriedByTheNextFlush()
{
    Harness h;
    h.store->activate(h.vault(u"v1"_s));
    (void)h.store->lock();
    h.failuresLeft = 1;
    Log::Capture log;

    h.store->scheduleFlush();
    h.clock.advance(2000);
    h.scheduler.runDue();
    QCOMPARE(h.writes.load(), 1);
    QVERIFY(!h.storeFileExists(u"v1"_s));
    QCOMPARE(log.texts(component),
        QStringList { u"Failed to persist identity store: "_s
            + FileError::fromErrno(EIO, QString()).description() });
    QVERIFY(h.state().isDirty);

    // No further change is needed: the save at quit writes what the failed one could not.
    h.store->flushNow();
    QCOMPARE(h.writes.load(), 2);
    QVERIFY(h.storeFileExists(u"v1"_s));
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    h.store->flushNow();
    QCOMPARE(h.writes.load(), 2);
}

void TaskIdentityStoreTest::failedWriteLeavesNoTemporaryFileAndIsRetried()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    (void)h.store->lock();
    // Something that cannot be replaced by a file now stands where the store file was.
    h.folder.remove(u"Identity/v1.identity.json"_s);
    h.folder.makeFolder(u"Identity/v1.identity.json/blocker"_s);
    Log::Capture log;

    h.store->scheduleFlush();
    h.store->flushNow();

    QCOMPARE(log.texts(component).size(), 1);
    QVERIFY(log.texts(component).first().startsWith(u"Failed to persist identity store: "_s));
    const QString temporaryPrefix = AtomicWriter::temporaryFilePrefix(u"v1.identity.json"_s);
    for (const QString &name : h.identityEntries())
        QVERIFY2(!name.startsWith(temporaryPrefix), qPrintable(name));

    QVERIFY(QDir(h.storeFile(u"v1"_s)).removeRecursively());
    h.store->flushNow();
    QCOMPARE(
        savedOrder(h.readStore(u"v1"_s)), (QList<std::pair<QString, int>> { { u"A.md"_s, 0 } }));
}

void TaskIdentityStoreTest::flushWritesOnlyPendingChanges()
{
    Harness h;
    Log::Capture log;
    h.store->flushNow();
    h.store->deactivate();
    QVERIFY(log.lines().isEmpty());

    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    h.store->flushNow();
    QCOMPARE(h.writes.load(), 0);
}

void TaskIdentityStoreTest::deactivateSavesAndForgets()
{
    Harness h;
    h.writeStore(u"v1"_s, snapshotBytes({ record(u"a"_s, u"A.md"_s, 0) }));
    h.store->activate(h.vault(u"v1"_s));
    h.store->scheduleFlush();

    h.store->deactivate();

    QCOMPARE(h.writes.load(), 1);
    QCOMPARE(h.writesOffTheQueue.load(), 0);
    const auto state = h.state();
    QVERIFY(!state.activeVaultID);
    QVERIFY(!state.activeVaultRoot);
    QVERIFY(state.recordsByID.isEmpty());
    QVERIFY(state.idsByPath.isEmpty());
    QVERIFY(!state.isDirty);

    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 1);
}

void TaskIdentityStoreTest::failedSaveOfAnInactiveVaultKeepsItsIds_data()
{
    QTest::addColumn<bool>("switchVaults");
    QTest::newRow("deactivated") << false;
    QTest::newRow("another vault activated") << true;
}

void TaskIdentityStoreTest::failedSaveOfAnInactiveVaultKeepsItsIds()
{
    QFETCH(bool, switchVaults);
    Harness h;
    const Vault vault = h.vault(u"v1"_s);
    h.store->activate(vault);
    TaskItem task;
    task.text = task.rawText = u"water the plants"_s;
    task.sourceFile = QUrl::fromLocalFile(vault.path.toLocalFile() + u"/A.md"_s);
    const QString id = h.store->reconcile(task.sourceFile, ParseOutcome::parsed({ task })).value(0);
    QVERIFY(!id.isEmpty());
    h.failuresLeft = 1;

    if (switchVaults)
        h.store->activate(h.vault(u"v2"_s));
    else
        h.store->deactivate();
    (void)h.store->lock();
    QCOMPARE(h.writes.load(), 1);
    QVERIFY(!h.storeFileExists(u"v1"_s));

    // Back again, the task keeps its id, and the save that failed is made.
    h.store->activate(vault);
    (void)h.store->lock();
    QCOMPARE(h.store->identity(task), std::optional<QString>(id));
    QCOMPARE(h.store->reconcile(task.sourceFile, ParseOutcome::parsed({ task })).value(0), id);
    h.store->flushNow();
    QVERIFY(h.storeFileExists(u"v1"_s));
    QVERIFY(h.readStore(u"v1"_s).contains(id.toUtf8()));
}

void TaskIdentityStoreTest::delayedSaveAfterTheStoreIsGoneDoesNothing()
{
    Harness h;
    h.store->activate(h.vault(u"v1"_s));
    h.store->scheduleFlush();
    h.store.reset();

    h.clock.advance(2000);
    QCOMPARE(h.scheduler.runDue(), 1);
    QCOMPARE(h.writes.load(), 0);
}

QRL_TEST_MAIN(TaskIdentityStoreTest)
#include "taskidentitystoretest.moc"
