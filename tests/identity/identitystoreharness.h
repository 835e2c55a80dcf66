/*
 * Runs a real TaskIdentityStore whose time, delayed starts and file writes a test can steer, and
 * builds the records and store files such tests need. Harness hands the store a writer that counts
 * each call, fails while failuresLeft is above zero and otherwise writes through AtomicWriter, so
 * files do reach the temporary folder. The free functions produce store files to lay down through
 * writeStore, or read the order of records back out of saved bytes. The two literal files at the
 * end hold the same three records, once as input and once as the expected output.
 */
#pragma once
// The identity store over a temporary folder with a fake clock and a failing writer, and
// the store files the store tests read and write. Main thread.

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
#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/logging/log.h"
#include "testlib/fakeclock.h"
#include "testlib/fakescheduler.h"
#include "testlib/tempvault.h"

namespace Quorrel::Test::IdentityStore {

using namespace Qt::StringLiterals;

using Record = TaskIdentityStore::Record;

inline const QString component = u"TaskIdentityStore"_s;

// A store over a temporary folder ("Identity" for the store files, one folder per vault),
// with a fake clock, a fake delayed start and a writer that counts and can be told to fail.
class Harness {
public:
    // Fake hands the store the scheduler's function for its delayed starts; FlushQueue leaves
    // startDelayed at the default of Options.
    enum class Delays { Fake, FlushQueue };

    // The store is created last, from options that already hold the folder, the delays and the
    // writer. Its launch ID is LAUNCH-2, while the files built below carry LAUNCH-1 and so look
    // like the work of another launch.
    explicit Harness(Delays delays = Delays::Fake)
    {
        TaskIdentityStore::Options options;
        options.launchID = u"LAUNCH-2"_s;
        options.directory = identityFolder();
        if (delays == Delays::Fake)
            options.startDelayed = scheduler.function();
        // Captures this, which stays valid because the atomic members make Harness neither
        // copyable nor movable. It also reads store, which is null until make_unique has returned,
        // so no write may happen during the store's construction.
        options.writeFile = [this](const QString &path, const QByteArray &data, FileError *error) {
            ++writes;
            // Only counted here, so that the test can compare the number afterwards on its own
            // thread.
            if (!store->flushQueue().isCurrent())
                writesOffTheQueue++;
            // With failuresLeft at 2, the next two calls report EIO and leave the file untouched,
            // and the third writes. Failed calls are in writes too. Check and decrement are
            // separate steps, so the count is exact only for writes that come one at a time.
            if (failuresLeft > 0) {
                --failuresLeft;
                *error = FileError::fromErrno(EIO, path);
                return false;
            }
            return AtomicWriter::write(path, data, AtomicWriter::Mode::Replace, error);
        };
        store = std::make_unique<TaskIdentityStore>(clock, std::move(options));
    }

    // Needs only folder, which is why the constructor can call it before the store exists.
    QString identityFolder() const { return folder.path(u"Identity"_s); }
    QString storeFile(const QString &vaultID) const
    {
        return identityFolder() + u'/' + AppPaths::perVaultFileName(vaultID, u".identity.json"_s);
    }
    bool storeFileExists(const QString &vaultID) const
    {
        return QFileInfo::exists(storeFile(vaultID));
    }
    // A file that is missing or cannot be opened gives empty bytes, just as an empty file does;
    // storeFileExists tells a missing one apart.
    QByteArray readStore(const QString &vaultID) const
    {
        QFile file(storeFile(vaultID));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // Takes the path relative to the temporary folder, unlike storeFile, which returns it in full.
    // The bytes go down unchecked, so broken files can be set up as well.
    void writeStore(const QString &vaultID, const QByteArray &bytes) const
    {
        folder.write(
            u"Identity/"_s + AppPaths::perVaultFileName(vaultID, u".identity.json"_s), bytes);
    }
    QStringList identityEntries() const { return folder.entries(u"Identity"_s); }

    // A vault whose folder exists below the temporary folder.
    Vault vault(const QString &id, const QString &folderName = QString())
    {
        // Without a folder name, id "a" gives "vault-a". Passing one name with two ids gives two
        // vaults over the same folder.
        const QString name = folderName.isEmpty() ? u"vault-"_s + id : folderName;
        // An existing folder is kept with its contents, so asking for the same vault again loses
        // nothing.
        if (!folder.exists(name))
            folder.makeFolder(name);
        Vault result;
        result.id = id;
        result.name = name;
        result.path = QUrl::fromLocalFile(folder.path(name));
        return result;
    }

    // What lock() returns lives until the end of this statement, so the state is read while it is
    // still held, then returned by value.
    TaskIdentityStore::State state() { return store->lock().state(); }

    // The order of these members matters: scheduler is built from clock, and store, being last, is
    // destroyed first, while the folder, clock and counters its writer uses still exist.
    Test::TempVault folder { {}, Test::TempVault::Marker::None };
    // The 250 ms are there to be dropped: savedAt in canonicalBytes and the stamp in asideName
    // both show 08:00:00 without a fraction.
    Test::FakeClock clock { QDateTime(QDate(2025, 1, 31), QTime(8, 0, 0, 250), QTimeZone::utc()) };
    Test::FakeScheduler scheduler { clock };
    // Atomic because the writer may run on the flush queue while the test reads or sets these.
    std::atomic<int> writes = 0;
    std::atomic<int> writesOffTheQueue = 0;
    std::atomic<int> failuresLeft = 0;
    std::unique_ptr<TaskIdentityStore> store;
};

// Digests are the same for each record made here, so two records differ only in id, path, line and
// the text derived from the id: "r1" gives "task r1". Fields not set here keep the defaults of
// Record.
inline Record record(const QString &id, const QString &path, int line)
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

// Records are written in the order given, without sorting, and the JSON is indented, unlike the
// compact canonicalBytes. Another version number makes a file that claims a different format.
inline QByteArray snapshotBytes(const QList<Record> &records, int version = 2)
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
inline QByteArray snapshotWith(bool inRecord, const QString &key, const QJsonValue &value)
{
    QJsonObject item = record(u"r1"_s, u"A.md"_s, 0).toJson();
    // Null is not undefined: a null value stays in the object as an explicit null, while an
    // undefined one takes the key out.
    const auto change = [&key, &value](QJsonObject &object) {
        if (value.isUndefined())
            object.remove(key);
        else
            object.insert(key, value);
    };
    // The record has to be changed before the file object is built, since the array takes a copy
    // of it; a change to item after that would not reach the output.
    if (inRecord)
        change(item);
    QJsonObject file { { u"version"_s, 2 }, { u"savedAt"_s, u"2025-01-30T07:00:00Z"_s },
        { u"launchID"_s, u"LAUNCH-1"_s }, { u"records"_s, QJsonArray { item } } };
    if (!inRecord)
        change(file);
    return QJsonDocument(file).toJson();
}

// Gives path and line of each record in file order, without sorting, so a test can check the order
// the store wrote. Bytes that do not parse, or that have no records array, give an empty list, the
// same as a file with no records.
inline QList<std::pair<QString, int>> savedOrder(const QByteArray &bytes)
{
    QList<std::pair<QString, int>> order;
    const QJsonArray records = QJsonDocument::fromJson(bytes).object().value(u"records").toArray();
    for (const QJsonValue &item : records) {
        // A missing path reads as an empty string and a missing line as 0, so neither shows up as
        // an error here.
        order.append({ item[u"relativePath"].toString(), item[u"lineIndex"].toInt() });
    }
    return order;
}

// The canonical form of the fixture below: records by path then line, keys of every object in
// the order QJsonObject writes them, absent optional values left out, whole-second dates.
inline const QByteArray canonicalBytes = R"({"launchID":"LAUNCH-2","records":[)"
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
inline const QByteArray handWrittenBytes = R"({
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

// The stamp is the start time of the Harness clock, to the second. A test that moves the clock on
// before the file is set aside cannot compare with this name.
inline const QString asideName = u"v1.identity.json.unreadable-20250131T080000Z"_s;

} // namespace Quorrel::Test::IdentityStore
