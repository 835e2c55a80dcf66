#include <future>

#include <QFile>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fileentityindex.h"
#include "platform/posixfile.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

const QString tasks = u"TaskEntity"_s;

EntityIndexRecord record(const QString &id, const QString &title,
    std::optional<QString> description = std::nullopt, std::optional<QDate> due = std::nullopt,
    const QStringList &keywords = {})
{
    EntityIndexRecord result { id, title, std::move(description), std::nullopt, keywords };
    if (due)
        result.dueDate = QDateTime(*due, QTime(0, 0), QTimeZone::utc());
    return result;
}

QStringList ids(const QList<EntityIndexRecord> &records)
{
    QStringList result;
    for (const EntityIndexRecord &each : records)
        result.append(each.id);
    return result;
}

} // namespace

class FileEntityIndexTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void keepsItsEntitiesInAPrivateFileAcrossLaunches()
    {
        TempVault folder;
        const QString path = folder.path(u"Search/entities.json"_s);
        const EntityIndexRecord milk = record(u"a"_s, u"Buy milk"_s, u"Errands — Chores"_s,
            QDate(2024, 5, 3), { u"#home"_s, u"#errand"_s });
        // Text that must be escaped in the file comes back as it went in.
        const EntityIndexRecord bare
            = record(u"b\"1"_s, u"Call \"Ann\" \\ back\ttoday\u0001 ✓"_s, u"line\nbreak"_s);
        {
            FileEntityIndex index(path);
            QCOMPARE(index.indexEntities(tasks, { milk, bare }), std::nullopt);
            QCOMPARE(
                index.indexEntities(u"Other"_s, { record(u"a"_s, u"Other a"_s) }), std::nullopt);
        }
        QCOMPARE(folder.mode(u"Search/entities.json"_s), 0600u);
        QCOMPARE(folder.mode(u"Search"_s), 0700u);

        FileEntityIndex reopened(path);
        QCOMPARE(reopened.records(tasks, { u"b\"1"_s, u"missing"_s, u"a"_s }),
            QList<EntityIndexRecord>({ bare, milk }));
        QCOMPARE(ids(reopened.records(u"Other"_s, { u"a"_s })), QStringList({ u"a"_s }));
    }

    void deletesByIdAndByTypeOnly()
    {
        TempVault folder;
        FileEntityIndex index(folder.path(u"entities.json"_s));
        index.indexEntities(tasks,
            { record(u"a"_s, u"one"_s), record(u"b"_s, u"two"_s), record(u"c"_s, u"three"_s) });
        index.indexEntities(u"Other"_s, { record(u"a"_s, u"one"_s) });

        QCOMPARE(index.deleteEntities(tasks, { u"a"_s, u"unknown"_s }), std::nullopt);
        QCOMPARE(
            ids(index.records(tasks, { u"a"_s, u"b"_s, u"c"_s })), QStringList({ u"b"_s, u"c"_s }));
        QCOMPARE(ids(index.records(u"Other"_s, { u"a"_s })), QStringList({ u"a"_s }));
        // Indexing an id again replaces its record.
        index.indexEntities(tasks, { record(u"b"_s, u"two again"_s) });
        QCOMPARE(index.records(tasks, { u"b"_s }).value(0).title, u"two again"_s);

        QCOMPARE(index.deleteAllEntities(tasks), std::nullopt);
        QVERIFY(index.records(tasks, { u"b"_s, u"c"_s }).isEmpty());
        QCOMPARE(ids(index.records(u"Other"_s, { u"a"_s })), QStringList({ u"a"_s }));
        FileEntityIndex reopened(folder.path(u"entities.json"_s));
        QVERIFY(reopened.records(tasks, { u"b"_s, u"c"_s }).isEmpty());
    }

    void searchMatchesAndRanks_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("title, any case") << QStringList { u"MILK"_s } << QStringList { u"milk"_s };
        QTest::newRow("every term somewhere")
            << QStringList { u"milk"_s, u"errands"_s, u"home"_s } << QStringList { u"milk"_s };
        QTest::newRow("a term nowhere") << QStringList { u"milk"_s, u"garden"_s } << QStringList {};
        QTest::newRow("keyword") << QStringList { u"#work"_s } << QStringList { u"report"_s };
        QTest::newRow("description")
            << QStringList { u"chores"_s } << QStringList { u"milk"_s, u"bins"_s };
        QTest::newRow("no terms") << QStringList {} << QStringList {};
        // Text written in either normal form finds the other.
        QTest::newRow("title, canonically")
            << QStringList { u"CAF\u00c9"_s } << QStringList { u"cafe"_s };
        QTest::newRow("description, canonically")
            << QStringList { u"p\u00e2tis"_s } << QStringList { u"cafe"_s };
        QTest::newRow("keyword, canonically")
            << QStringList { u"#cre\u0300me"_s } << QStringList { u"cafe"_s };
        // Title prefix first; then the earlier due date, then no due date; then the title.
        QTest::newRow("ranking") << QStringList { u"b"_s }
                                 << QStringList { u"milk"_s, u"bins"_s, u"bake"_s, u"buy bread"_s,
                                        u"call bob"_s, u"report"_s };
    }
    void searchMatchesAndRanks()
    {
        QFETCH(QStringList, terms);
        QFETCH(QStringList, expected);
        FileEntityIndex index({});
        index.indexEntities(tasks,
            {
                record(u"milk"_s, u"Buy milk"_s, u"Errands — Chores"_s, QDate(2024, 5, 1),
                    { u"#home"_s }),
                record(u"bins"_s, u"Bins out"_s, u"Chores"_s, QDate(2024, 5, 2)),
                record(u"bake"_s, u"Bake bread"_s, {}, QDate(2024, 5, 9)),
                record(u"buy bread"_s, u"buy bread"_s),
                record(u"call bob"_s, u"Call Bob"_s, {}, QDate(2024, 5, 20)),
                record(u"report"_s, u"Write report"_s, u"Job"_s, {}, { u"#work"_s }),
                record(u"cafe"_s, u"Cafe\u0301 au lait"_s, u"Pa\u0302tisserie"_s, {},
                    { u"#cr\u00e8me"_s }),
            });
        QCOMPARE(ids(index.search(tasks, terms, 20)), expected);
        QVERIFY(index.search(u"Other"_s, terms, 20).isEmpty());
    }

    void searchStopsAtTheLimit()
    {
        FileEntityIndex index({});
        QList<EntityIndexRecord> many;
        for (int i = 0; i < 30; ++i)
            many.append(record(
                u"id%1"_s.arg(i, 2, 10, QChar(u'0')), u"Task %1"_s.arg(i, 2, 10, QChar(u'0'))));
        index.indexEntities(tasks, many);
        const QStringList found = ids(index.search(tasks, { u"task"_s }, 20));
        QCOMPARE(found.size(), 20);
        QCOMPARE(found.first(), u"id00"_s);
        QCOMPARE(found.last(), u"id19"_s);
    }

    // Each change writes the whole file, but turns only the records it hands in into text: the
    // others are written from the text kept for them, and read back whole.
    void aChangeSerialisesOnlyItsOwnRecords()
    {
        TempVault folder;
        const QString path = folder.path(u"entities.json"_s);
        const QList<EntityIndexRecord> first { record(u"a"_s, u"Alpha"_s, u"Inbox"_s,
                                                   QDate(2024, 5, 3), { u"#x"_s }),
            record(u"b"_s, u"Beta"_s), record(u"c"_s, u"Gamma"_s) };
        FileEntityIndex index(path);
        index.indexEntities(tasks, first);
        const quint64 before = index.serializedRecords();

        const EntityIndexRecord changed = record(u"b"_s, u"Beta, renamed"_s);
        QCOMPARE(index.indexEntities(tasks, { changed }), std::nullopt);
        QCOMPARE(index.deleteEntities(tasks, { u"c"_s }), std::nullopt);
        QCOMPARE(index.serializedRecords() - before, 1u);

        FileEntityIndex reopened(path);
        QCOMPARE(reopened.records(tasks, { u"a"_s, u"b"_s, u"c"_s }),
            (QList<EntityIndexRecord> { first[0], changed }));
        QCOMPARE(ids(reopened.search(tasks, { u"renamed"_s }, 20)), QStringList { u"b"_s });
    }

    void aFailedWriteIsReportedAndTheNextWriteCatchesUp()
    {
        TempVault folder({ { u"blocked"_s, u"a file where the folder should be"_s } });
        FileEntityIndex index(folder.path(u"blocked/entities.json"_s));
        const std::optional<QString> error
            = index.indexEntities(tasks, { record(u"a"_s, u"Alpha"_s) });
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
        // Searches still answer from what was handed in.
        QCOMPARE(ids(index.search(tasks, { u"alpha"_s }, 20)), QStringList({ u"a"_s }));

        folder.remove(u"blocked"_s);
        QCOMPARE(index.indexEntities(tasks, { record(u"b"_s, u"Beta"_s) }), std::nullopt);
        FileEntityIndex reopened(folder.path(u"blocked/entities.json"_s));
        QCOMPARE(ids(reopened.records(tasks, { u"a"_s, u"b"_s })), QStringList({ u"a"_s, u"b"_s }));
    }

    void anUnreadableFileStartsAfresh()
    {
        TempVault folder({ { u"entities.json"_s, u"{ not json"_s } });
        FileEntityIndex index(folder.path(u"entities.json"_s));
        QVERIFY(index.search(tasks, { u"a"_s }, 20).isEmpty());
        QCOMPARE(index.indexEntities(tasks, { record(u"a"_s, u"Alpha"_s) }), std::nullopt);
        FileEntityIndex reopened(folder.path(u"entities.json"_s));
        QCOMPARE(ids(reopened.records(tasks, { u"a"_s })), QStringList({ u"a"_s }));
    }

    // Whatever is at the path, a search answers at once; an oversized file is set aside.
    void aPipeOrAnOversizedFileIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("pipe") << u"pipe"_s;
        QTest::newRow("over the cap") << u"oversized"_s;
    }
    void aPipeOrAnOversizedFileIsNotRead()
    {
        QFETCH(QString, kind);
        TempVault folder({ { u"Search/"_s, QString() } });
        const QString path = folder.path(u"Search/entities.json"_s);
        const QByteArray encoded = QFile::encodeName(path);
        if (kind == u"pipe") {
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        } else {
            // Sparse: it takes no room on disk.
            folder.write(u"Search/entities.json"_s, u"{"_s);
            QCOMPARE(::truncate(encoded.constData(), PosixFile::ownFileLimit + 1), 0);
        }
        FileEntityIndex index(path);
        std::future<qsizetype> found = std::async(
            std::launch::async, [&index] { return index.search(tasks, { u"a"_s }, 20).size(); });
        const bool answered = found.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        if (!answered) {
            // Lets a load blocked in open() go on, so that the failure is reported.
            const int writer = ::open(encoded.constData(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        QVERIFY(answered);
        QCOMPARE(found.get(), 0);
        const QStringList aside = folder.entries(u"Search"_s).filter(u".unreadable-"_s);
        QCOMPARE(aside.size(), kind == u"oversized" ? 1 : 0);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FileEntityIndexTest)
#include "fileentityindextest.moc"
