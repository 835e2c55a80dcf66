#include "identitystoreharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using namespace Quorrel::Test::IdentityStore;

class TaskIdentityStoreFileTest : public QObject {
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
};

void TaskIdentityStoreFileTest::savedFileIsCanonicalAndByteStable()
{
    Harness h;
    h.writeStore(u"v1"_s, handWrittenBytes);
    const Vault vault = h.vault(u"v1"_s);
    h.store->activate(vault);
    const auto loaded = h.state().records;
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
    QCOMPARE(h.state().records, loaded);
    h.store->scheduleFlush();
    h.store->flushNow();
    QCOMPARE(h.readStore(u"v1"_s), canonicalBytes);
    QCOMPARE(h.writes.load(), 2);
}

void TaskIdentityStoreFileTest::recordsAreSavedByPathThenLine()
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

void TaskIdentityStoreFileTest::snapshotTextIsWhatTheGeneralJsonWriterWrites()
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

void TaskIdentityStoreFileTest::snapshotDecodeErrorsNameThePlace_data()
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

void TaskIdentityStoreFileTest::snapshotDecodeErrorsNameThePlace()
{
    QFETCH(QByteArray, bytes);
    QFETCH(JsonDecodeError::Kind, kind);
    QFETCH(QString, path);
    JsonDecodeError error;
    QCOMPARE(TaskIdentityStore::Snapshot::fromJson(bytes, &error), std::nullopt);
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.path, path);
}

void TaskIdentityStoreFileTest::recordDecodesItsOwnFields()
{
    Harness h;
    h.writeStore(u"v1"_s, handWrittenBytes);
    h.store->activate(h.vault(u"v1"_s));
    const auto records = h.state().records;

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
    QCOMPARE(h.state().records.idsOf(u"Projects/A.md"_s),
        (QStringList { u"1b6e2d0c-0002-4c1e-9f00-000000000002"_s,
            u"1b6e2d0c-0003-4c1e-9f00-000000000003"_s }));
}

void TaskIdentityStoreFileTest::unreadableFileIsSetAside_data()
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

void TaskIdentityStoreFileTest::unreadableFileIsSetAside()
{
    QFETCH(QByteArray, bytes);
    Harness h;
    h.writeStore(u"v1"_s, bytes);
    Log::Capture log;

    h.store->activate(h.vault(u"v1"_s));

    QVERIFY(h.state().records.isEmpty());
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

void TaskIdentityStoreFileTest::unreadableItemIsSetAsideUnderAFreeName()
{
    Harness h;
    // Reading a folder fails (not because it is missing); an earlier file set aside in the
    // same second keeps its name.
    h.folder.makeFolder(u"Identity/v1.identity.json/inside"_s);
    h.folder.write(u"Identity/"_s + asideName, QByteArray("older"));

    h.store->activate(h.vault(u"v1"_s));

    QVERIFY(h.state().records.isEmpty());
    QVERIFY(h.folder.exists(u"Identity/"_s + asideName + u"-2/inside"_s));
    QCOMPARE(h.folder.read(u"Identity/"_s + asideName), QByteArray("older"));
    QVERIFY(!h.storeFileExists(u"v1"_s));
}

// A pipe would hold the load until some writer came, and every lock() with it.
void TaskIdentityStoreFileTest::pipeAtTheStorePathIsSetAsideWithoutBlocking()
{
    Harness h;
    h.folder.makeFolder(u"Identity"_s);
    QCOMPARE(::mkfifo(QFile::encodeName(h.storeFile(u"v1"_s)).constData(), 0600), 0);

    h.store->activate(h.vault(u"v1"_s));

    QVERIFY(h.state().records.isEmpty());
    QVERIFY(!h.storeFileExists(u"v1"_s));
    QVERIFY(QFileInfo(h.identityFolder() + u'/' + asideName).exists());
}

void TaskIdentityStoreFileTest::missingFileStartsEmpty()
{
    Harness h;
    h.folder.makeFolder(u"Identity"_s);
    Log::Capture log;

    h.store->activate(h.vault(u"v1"_s));

    const auto state = h.state();
    QVERIFY(state.records.isEmpty());
    QCOMPARE(state.activeVaultID.value_or(QString()), u"v1"_s);
    QCOMPARE(log.texts(component),
        QStringList { u"Activated identity store for vault v1 with 0 records"_s });
    QVERIFY(h.identityEntries().isEmpty());
    QCOMPARE(h.writes.load(), 0);
}

void TaskIdentityStoreFileTest::duplicateIdIsLoadedAndListedOnce()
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
    QCOMPARE(state.records.size(), 3);
    QCOMPARE(state.records.value(u"x"_s), later);
    QCOMPARE(state.records.idsOf(u"A.md"_s), QStringList { u"y"_s });
    QCOMPARE(state.records.idsOf(u"B.md"_s), (QStringList { u"x"_s, u"z"_s }));
    QCOMPARE(log.texts(component),
        QStringList { u"Activated identity store for vault v1 with 3 records"_s });
}

void TaskIdentityStoreFileTest::recordWithAnUnsafePathIsDroppedAlone_data()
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

void TaskIdentityStoreFileTest::recordWithAnUnsafePathIsDroppedAlone()
{
    QFETCH(QString, path);
    Harness h;
    h.writeStore(u"v1"_s,
        snapshotBytes({ record(u"a"_s, u"A.md"_s, 0), record(u"bad"_s, path, 1),
            record(u"c"_s, u"B.md"_s, 2) }));

    h.store->activate(h.vault(u"v1"_s));

    auto state = h.state();
    QStringList ids = state.records.ids();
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
    QCOMPARE(locked.state().records.size(), 2);
}

QRL_TEST_MAIN(TaskIdentityStoreFileTest)
#include "taskidentitystorefiletest.moc"
