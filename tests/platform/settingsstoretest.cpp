/*
 * Checks that a settings store kept in a JSON file returns values with their types, merges the
 * changes of several writers and survives damaged or unwritable files. init() gives each test and
 * data row its own path below one temporary folder, so nothing carries over. What was saved is
 * mostly checked through a second SettingsStore on the same path, which can know only what reached
 * the file. Other tests keep two stores open at once, prepare the file by hand before a store
 * reads it, or inspect its stamp, permissions and neighbours.
 */
#include <chrono>
#include <limits>
#include <semaphore>
#include <thread>
#include <vector>

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/stat.h>

#include "platform/files/atomicwriter.h"
#include "platform/files/fileerror.h"
#include "platform/files/posixfile.h"
#include "platform/files/settingsstore.h"
#include "platform/logging/log.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class SettingsStoreTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;
    // Set again by init() before each test function and each data row.
    QString m_file;

private Q_SLOTS:
    // A test without data rows has no tag, so its path gets an empty part, as in
    // removeAndClear//defaults.json. The file system reads that as one slash, but code that uses
    // the folder's path as a file name has to clean it first.
    void init()
    {
        QVERIFY(m_dir.isValid());
        // A folder that does not exist yet: the first write must create it.
        m_file = m_dir.path() + u"/" + QString::fromLatin1(QTest::currentTestFunction()) + u"/"
            + QString::fromLatin1(QTest::currentDataTag()) + u"/defaults.json"_s;
    }

    // The expected column differs from the value where the store settles on one type: an int comes
    // back as qint64 and a QStringList as a QVariantList.
    void roundTripsEveryType_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QVariant>("value");
        QTest::addColumn<QVariant>("expected");

        // The explicit length keeps the bytes after the leading NUL, where a plain C string would
        // end.
        const QVariantMap bookmarks { { u"vault/one"_s, QByteArray("\x00\x01\xff", 3) },
            { u"vault:two"_s, QByteArray() } };
        QTest::newRow("string") << u"qrl.theme"_s << QVariant(u"obsidian"_s)
                                << QVariant(u"obsidian"_s);
        QTest::newRow("empty string") << u"s"_s << QVariant(QString()) << QVariant(QString());
        QTest::newRow("bool true") << u"qrl.firstRunComplete"_s << QVariant(true) << QVariant(true);
        QTest::newRow("bool false") << u"demoModeEnabled"_s << QVariant(false) << QVariant(false);
        QTest::newRow("int becomes qint64") << u"n"_s << QVariant(7) << QVariant(qint64(7));
        // The limits of qint64 show up any detour through a double, which would round
        // 9223372036854775807 to 9223372036854775808.
        QTest::newRow("qint64 max") << u"n"_s << QVariant(std::numeric_limits<qint64>::max())
                                    << QVariant(std::numeric_limits<qint64>::max());
        QTest::newRow("qint64 min") << u"n"_s << QVariant(std::numeric_limits<qint64>::min())
                                    << QVariant(std::numeric_limits<qint64>::min());
        // As a bare JSON number 2.0 cannot be told from 2, so the type has to be stored with the
        // value.
        QTest::newRow("double stays double") << u"d"_s << QVariant(2.0) << QVariant(2.0);
        QTest::newRow("double fraction") << u"d"_s << QVariant(0.1) << QVariant(0.1);
        // JSON has no number for infinity, so it needs a form of its own in the file.
        QTest::newRow("double infinity")
            << u"d"_s << QVariant(std::numeric_limits<double>::infinity())
            << QVariant(std::numeric_limits<double>::infinity());
        // The literal is split because a hex escape takes in all hex digits that follow: "\xfeab"
        // would be read as one escape. Three escaped bytes and two letters make the length of 5.
        QTest::newRow("bytes with NUL and high bytes") << u"ObsidianConfigBookmark"_s
                                                       << QVariant(QByteArray("\x00\x80\xfe"
                                                                              "ab",
                                                              5))
                                                       << QVariant(QByteArray("\x00\x80\xfe"
                                                                              "ab",
                                                              5));
        QTest::newRow("empty bytes") << u"b"_s << QVariant(QByteArray()) << QVariant(QByteArray());
        QTest::newRow("string list")
            << u"qrl.vault.v.expandedFolders"_s << QVariant(QStringList { u"__root__"_s, u"a/b"_s })
            << QVariant(QVariantList { u"__root__"_s, u"a/b"_s });
        // Elements are converted one by one, so the int inside the list becomes a qint64 as well.
        QTest::newRow("mixed array")
            << u"a"_s << QVariant(QVariantList { 1, u"x"_s, true, QByteArray("z") })
            << QVariant(QVariantList { qint64(1), u"x"_s, true, QByteArray("z") });
        QTest::newRow("dictionary of bytes, keys with / and :")
            << u"VaultBookmarks"_s << QVariant(bookmarks) << QVariant(bookmarks);
        QTest::newRow("nested") << u"manualVaultEntries"_s
                                << QVariant(QVariantList { QVariantMap {
                                       { u"id"_s, u"manual-1"_s }, { u"path"_s, u"/v"_s } } })
                                << QVariant(QVariantList { QVariantMap {
                                       { u"id"_s, u"manual-1"_s }, { u"path"_s, u"/v"_s } } });
        QTest::newRow("key with slashes") << u"qrl.vault.a/b/c.qrlDailyNoteFolder"_s
                                          << QVariant(u"Daily"_s) << QVariant(u"Daily"_s);
        // The _s literal knows its length, so the key goes on past the NUL and "end" is part of
        // it.
        QTest::newRow("key with every odd character")
            << u"k/\\\"{}[]:, \n\t✅\u0000end"_s << QVariant(u"v"_s) << QVariant(u"v"_s);
        QTest::newRow("empty key") << QString() << QVariant(1.5) << QVariant(1.5);
    }
    void roundTripsEveryType()
    {
        QFETCH(QString, key);
        QFETCH(QVariant, value);
        QFETCH(QVariant, expected);
        {
            // The inner scope destroys this store before the file is read again.
            SettingsStore defaults(m_file);
            QVERIFY(defaults.setValue(key, value));
            QCOMPARE(defaults.value(key), expected);
        }
        // A fresh store reads the file: types come back as stored, not as JSON's.
        SettingsStore reread(m_file);
        const QVariant stored = reread.value(key);
        // QVariant compares numbers by value across types, so a qint64 2 would equal a double 2.0.
        // The type needs a check of its own.
        QCOMPARE(stored.typeId(), expected.typeId());
        QCOMPARE(stored, expected);
        QCOMPARE(reread.keys(), QStringList { key });
    }

    // The typed readers do not convert: the text "true" is no boolean and a boolean is no integer.
    // The one widening is number(), which accepts a stored integer.
    void typedReadsOfTheWrongTypeAreAbsent()
    {
        SettingsStore defaults(m_file);
        defaults.setString(u"s"_s, u"true"_s);
        defaults.setBoolean(u"b"_s, true);
        defaults.setInteger(u"i"_s, 3);
        defaults.setDouble(u"d"_s, 3.5);
        defaults.setBytes(u"data"_s, QByteArray("x"));
        defaults.setValue(u"mixed"_s, QVariantList { u"a"_s, 1 });
        defaults.setValue(u"dict"_s, QVariantMap { { u"a"_s, 1 } });

        QCOMPARE(defaults.string(u"s"_s), std::optional<QString>(u"true"_s));
        QCOMPARE(defaults.boolean(u"s"_s), std::nullopt);
        QCOMPARE(defaults.string(u"b"_s), std::nullopt);
        QCOMPARE(defaults.integer(u"b"_s), std::nullopt);
        QCOMPARE(defaults.integer(u"i"_s), std::optional<qint64>(3));
        QCOMPARE(defaults.integer(u"d"_s), std::nullopt);
        // An integer reads as a number, 3 as 3.0, but integer() above refuses the double 3.5
        // rather than cut it to 3.
        QCOMPARE(defaults.number(u"i"_s), std::optional<double>(3.0));
        QCOMPARE(defaults.number(u"d"_s), std::optional<double>(3.5));
        QCOMPARE(defaults.bytes(u"s"_s), std::nullopt);
        QCOMPARE(defaults.string(u"data"_s), std::nullopt);
        QCOMPARE(defaults.array(u"mixed"_s)->size(), 2);
        // All or nothing: the list holds "a" and 1, and the one element that is no string makes
        // the whole read absent.
        QCOMPARE(defaults.stringArray(u"mixed"_s), std::nullopt);
        QCOMPARE(defaults.dictionary(u"mixed"_s), std::nullopt);
        QCOMPARE(defaults.array(u"dict"_s), std::nullopt);
        // Values inside a dictionary are normalised too, so the int 1 comes back as a qint64.
        QCOMPARE(defaults.dictionary(u"dict"_s)->value(u"a"_s), QVariant(qint64(1)));
        QCOMPARE(defaults.string(u"missing"_s), std::nullopt);
        QVERIFY(!defaults.contains(u"missing"_s));
    }

    // A refused value returns false and leaves the earlier one in place, which is why "kept" is
    // still there after three attempts.
    void unsupportedValuesStoreNothing()
    {
        SettingsStore defaults(m_file);
        defaults.setString(u"k"_s, u"kept"_s);
        QVERIFY(!defaults.setValue(u"k"_s, QVariant(QDate(2024, 1, 1))));
        // One unsupported element refuses the whole list; storing just the 1 would lose data
        // silently.
        QVERIFY(!defaults.setValue(u"k"_s, QVariantList { 1, QVariant(QDate(2024, 1, 1)) }));
        // 18446744073709551615 is beyond the largest qint64, so it has no integer form to be
        // stored in.
        QVERIFY(!defaults.setValue(u"k"_s, QVariant(std::numeric_limits<quint64>::max())));
        QCOMPARE(defaults.string(u"k"_s), std::optional<QString>(u"kept"_s));
        // An invalid value removes the key.
        QVERIFY(defaults.setValue(u"k"_s, QVariant()));
        QVERIFY(!defaults.contains(u"k"_s));
    }

    void removeAndClear()
    {
        SettingsStore defaults(m_file);
        defaults.setString(u"a"_s, u"1"_s);
        defaults.setString(u"b"_s, u"2"_s);
        defaults.remove(u"a"_s);
        // Read through a new store, so the removal must have reached the file and not just the
        // memory of the first one.
        QCOMPARE(SettingsStore(m_file).keys(), QStringList { u"b"_s });
        defaults.clear();
        QVERIFY(SettingsStore(m_file).keys().isEmpty());
    }

    void changesByAnotherWriterAreSeen()
    {
        // Two stores on one file behave like two processes: each keeps its own copy.
        SettingsStore ours(m_file);
        SettingsStore theirs(m_file);
        ours.setString(u"theme"_s, u"coral"_s);
        // This store was made before the file existed, so it must notice that the file has since
        // appeared.
        QCOMPARE(theirs.string(u"theme"_s), std::optional<QString>(u"coral"_s));

        theirs.setString(u"theme"_s, u"obsidian"_s);
        QCOMPARE(ours.string(u"theme"_s), std::optional<QString>(u"obsidian"_s));

        // A write merges with what the other writer stored, rather than reverting it.
        theirs.setBoolean(u"flag"_s, true);
        // At this point ours has not read the flag that theirs just stored. Writing out its own
        // copy as it stood would erase the flag, so a write has to take in the current file first.
        ours.setInteger(u"count"_s, 2);
        QCOMPARE(theirs.boolean(u"flag"_s), std::optional<bool>(true));
        QCOMPARE(theirs.integer(u"count"_s), std::optional<qint64>(2));

        // The file vanishing means nothing is stored any more.
        QVERIFY(QFile::remove(m_file));
        QVERIFY(!ours.contains(u"theme"_s));
    }

    void sameSizeRewriteWithinOneClockTickIsSeen()
    {
        SettingsStore ours(m_file);
        ours.setString(u"theme"_s, u"aaaa"_s);
        // Makes sure ours holds a loaded copy, without which the last read would load the file
        // anyway and prove nothing.
        QVERIFY(ours.contains(u"theme"_s)); // loaded
        const FileStamp before = *FileStamp::of(m_file);
        // Another writer replaces the file with one of the same size, and the clock did not
        // tick in between (pinned here): only the inode tells the versions apart.
        SettingsStore theirs(m_file);
        theirs.setString(u"theme"_s, u"bbbb"_s);
        // The first entry is the access time, which is left alone. The second puts the old
        // modification time back, split into seconds and nanoseconds: 1'700'000'000'250'000'000
        // becomes 1'700'000'000 and 250'000'000.
        const struct timespec times[2] = { { 0, UTIME_OMIT },
            { time_t(before.mtimeNs / 1'000'000'000), long(before.mtimeNs % 1'000'000'000) } };
        QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(m_file).constData(), times, 0), 0);
        const FileStamp after = *FileStamp::of(m_file);
        // These two checks confirm the setup: time and size really are the same, so neither can
        // give the change away.
        QCOMPARE(after.mtimeNs, before.mtimeNs);
        QCOMPARE(after.size, before.size);
        QCOMPARE(ours.string(u"theme"_s), std::optional<QString>(u"bbbb"_s));
    }

    // The user's settings are not lost without a word: the file is kept aside under a name
    // of its own, and the next change starts a new one.
    void unreadableFileReadsAsEmpty_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("oversized");
        QTest::newRow("not JSON") << QByteArray("{ broken") << false;
        QTest::newRow("not an object") << QByteArray("[1, 2]") << false;
        // The content is valid here, so only the size makes the file unreadable.
        QTest::newRow("over the cap") << QByteArray(R"({"a": {"string": "x"}})") << true;
    }
    void unreadableFileReadsAsEmpty()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, oversized);
        const QDir folder = QFileInfo(m_file).dir();
        QDir().mkpath(folder.path());
        QVERIFY(AtomicWriter::write(m_file, content));
        // Sparse: it takes no room on disk.
        if (oversized)
            QVERIFY(QFile::resize(m_file, PosixFile::ownFileLimit + 1));
        // Started before the store exists, so that it catches the line whether it is logged on
        // construction or on the first read.
        Log::Capture capture;
        SettingsStore defaults(m_file);
        QVERIFY(defaults.keys().isEmpty());
        // The write has to succeed although the old file could not be read, and the new file must
        // not take the place of the one set aside.
        defaults.setString(u"a"_s, u"b"_s);
        QCOMPARE(SettingsStore(m_file).string(u"a"_s), std::optional<QString>(u"b"_s));

        const QStringList aside = folder.entryList({ u"defaults.json.unreadable-*"_s });
        QCOMPARE(aside.size(), 1);
        QFile kept(folder.filePath(aside.first()));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        // Only the length of the original content is compared, because the oversized file goes on
        // with zero bytes after it.
        QVERIFY(kept.read(content.size()) == content);
        QVERIFY(
            capture.texts(u"UserDefaults").filter(u"Moved unreadable settings file"_s).size() == 1);
    }

    // An entry is an object with exactly one type tag. The others fail in turn: no tag, two tags,
    // characters outside base64, a number with a letter after it, and an array with an untagged
    // element. Each costs only itself, so "good" is still read.
    void malformedEntriesAreSkipped()
    {
        QDir().mkpath(QFileInfo(m_file).path());
        const QByteArray content = R"({
            "good": {"string": "yes"},
            "untagged": "plain",
            "two tags": {"string": "a", "bool": true},
            "bad base64": {"data": "***"},
            "bad integer": {"integer": "12x"},
            "bad element": {"array": [{"string": "a"}, "b"]}
        })";
        QVERIFY(AtomicWriter::write(m_file, content));
        QCOMPARE(SettingsStore(m_file).keys(), QStringList { u"good"_s });
    }

    void signalsRealChangesOnly()
    {
        SettingsStore defaults(m_file);
        QSignalSpy spy(&defaults, &SettingsStore::valueChanged);
        defaults.setString(u"k"_s, u"v"_s);
        defaults.setString(u"k"_s, u"v"_s); // same value
        defaults.setInteger(u"n"_s, 5);
        defaults.setDouble(u"n"_s, 5.0); // same number, other type: a change
        defaults.remove(u"absent"_s);
        defaults.remove(u"k"_s);
        QStringList keys;
        // The first argument of the signal is the key. as_const keeps the loop from detaching the
        // spy's list.
        for (const QList<QVariant> &arguments : std::as_const(spy))
            keys.append(arguments.at(0).toString());
        // Seven calls give four signals: k set, n set, n changed from integer to double, k
        // removed. Setting the same value again and removing an absent key are silent.
        QCOMPARE(keys, (QStringList { u"k"_s, u"n"_s, u"n"_s, u"k"_s }));
        QCOMPARE(defaults.value(u"n"_s).typeId(), QMetaType::Double);
    }

    void fileIsWrittenAtomically()
    {
        SettingsStore defaults(m_file);
        for (int i = 0; i < 5; ++i)
            defaults.setInteger(u"n"_s, i);
        // Hidden files are listed too, since a temporary file left behind may have a name that
        // starts with a dot.
        const QStringList left = QDir(QFileInfo(m_file).path())
                                     .entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, QStringList { u"defaults.json"_s });
        QFile file(m_file);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QVERIFY(QJsonDocument::fromJson(file.readAll()).isObject());
    }

    void fileIsPrivateToItsOwner()
    {
        // The file holds vault paths and task text.
        SettingsStore defaults(m_file);
        defaults.setString(u"k"_s, u"v"_s);
        // Qt reports the same rights twice, for the owner and for the current user, so mode 0600
        // shows as four flags and the folder's 0700 below as six. Any flag for the group or others
        // would fail the comparison.
        QCOMPARE(QFile::permissions(m_file),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
        QCOMPARE(QFile::permissions(QFileInfo(m_file).path()),
            QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadUser
                | QFile::WriteUser | QFile::ExeUser);
    }

    // A settings folder that cannot be written fails every change alike: one line, with the
    // reason of the write itself. A file where the folder should be stands in for a folder of
    // another owner, which does not stop root.
    void unwritableFolderIsLoggedOnce()
    {
        // cleanPath drops the trailing slash that a test without a data tag can have in its folder
        // path; a plain file cannot be opened under a name that ends in one.
        QFile blocker(QDir::cleanPath(QFileInfo(m_file).path()));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        Log::Capture capture;
        SettingsStore defaults(m_file);
        defaults.setString(u"k"_s, u"v"_s);
        defaults.setString(u"k"_s, u"w"_s);
        // The store keeps the latest value in memory although neither write reached the disk.
        QCOMPARE(defaults.string(u"k"_s), std::optional<QString>(u"w"_s));
        const QStringList lines = capture.texts(u"UserDefaults"_s);
        QCOMPARE(lines.size(), 1);
        // ENOTDIR is what the system reports when a part of the path is a plain file. Only the end
        // of the line is compared, so the wording before the reason is free to change.
        QVERIFY2(lines[0].endsWith(FileError::fromErrno(ENOTDIR, QString()).description()),
            qPrintable(lines[0]));
    }

    void concurrentWritersLoseNothing()
    {
        SettingsStore defaults(m_file);
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&defaults, t] {
                for (int i = 0; i < 25; ++i) {
                    // Each thread has its own keys, such as t3.k7, so four times 25 distinct keys
                    // must be in the file. A write that saved a stale copy would leave fewer than
                    // 100.
                    const QString key = u"t%1.k%2"_s.arg(t).arg(i);
                    defaults.setInteger(key, i);
                    (void)defaults.integer(key);
                }
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QCOMPARE(SettingsStore(m_file).keys().size(), 100);
    }

    // The hook stops the writer thread in the middle of its write, and the main thread reads in
    // the meantime. The read must return at once and already see the new value, though the write
    // has not finished.
    void readsDoNotWaitForAWriteUnderWay()
    {
        SettingsStore defaults(m_file);
        defaults.setString(u"kept"_s, u"old"_s);
        std::binary_semaphore writing(0);
        std::binary_semaphore readDone(0);
        defaults.setWriteHookForTesting([&] {
            writing.release();
            // Bounded, so a read that waits for the write fails the test instead of hanging it.
            (void)readDone.try_acquire_for(std::chrono::seconds(30));
        });
        std::thread writer([&defaults] { defaults.setString(u"k"_s, u"new"_s); });
        // Waits until the write is really under way, or the reads could come before it began.
        writing.acquire();
        // Shorter than the 30 seconds the hook waits at most, so a read held up until the hook
        // gives in ends after the bound and fails.
        const QDeadlineTimer bound(std::chrono::seconds(20));
        QCOMPARE(defaults.string(u"k"_s), std::optional<QString>(u"new"_s));
        QCOMPARE(defaults.string(u"kept"_s), std::optional<QString>(u"old"_s));
        QVERIFY(!bound.hasExpired());
        readDone.release();
        writer.join();
        // The hook refers to the two semaphores, which are destroyed before the store.
        defaults.setWriteHookForTesting({});
        QCOMPARE(SettingsStore(m_file).string(u"k"_s), std::optional<QString>(u"new"_s));
    }

    void aPipeAtThePathReadsAsEmptyWithoutBlocking()
    {
        QDir().mkpath(QFileInfo(m_file).path());
        // Opening a pipe for reading normally blocks until someone opens it for writing, and
        // nobody does here. A store that opened it that way would hang.
        QCOMPARE(::mkfifo(QFile::encodeName(m_file).constData(), 0600), 0);
        SettingsStore defaults(m_file);
        QVERIFY(defaults.keys().isEmpty());
    }

    void standardStoreLivesInTheConfigFolder()
    {
        const QString expected
            = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
            + u"/com.pellwick.quorrel/defaults.json"_s;
        QCOMPARE(SettingsStore::standardFilePath(), expected);
        QCOMPARE(SettingsStore(SettingsStore::standardFilePath()).filePath(), expected);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SettingsStoreTest)
#include "settingsstoretest.moc"
