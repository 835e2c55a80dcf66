/*
 * Drives FileEntityIndex through its public calls and checks both its answers and the bytes it
 * leaves on disk. The usual path is to build records with record(), hand them to indexEntities()
 * and get them back through records() or search(), often from a second index opened on the same
 * folder, which can know no more than what reached the file. Tests of matching and ranking pass no
 * folder path, while tests of the file make a TempVault folder and look at the result through
 * fileState(). A slot ending in _data fills a table, and the slot of the same name without the
 * ending runs once for each row. Every test builds its own index, so none depends on another
 * having run.
 */
#include <future>

#include <QFile>
#include <QTimeZone>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/desktopsearch/fileentityindex.h"
#include "platform/files/posixfile.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

// Lets the data tables hold whole records: addColumn() and QFETCH refuse a type that is not
// declared to the meta-type system. The macro specialises a Qt template, so it stands outside the
// namespace and ahead of the first use.
Q_DECLARE_METATYPE(Quorrel::EntityIndexRecord)

using namespace Qt::StringLiterals;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// The type name most tests index under. It is also the base name of the type's file, and the paths
// below spell out TaskEntity.jsonl, so the two must change together.
const QString tasks = u"TaskEntity"_s;

// The due day becomes midnight in UTC, so that no result depends on the time zone of the machine.
// Passing {} for the description or the due date means nullopt, not an empty string or an invalid
// date. The difference matters, since a name without a value is left out of the written line while
// an empty text is written.
EntityIndexRecord record(const QString &id, const QString &title,
    std::optional<QString> description = std::nullopt, std::optional<QDate> due = std::nullopt,
    const QStringList &keywords = {})
{
    EntityIndexRecord result { id, title, std::move(description), std::nullopt, keywords };
    if (due)
        result.dueDate = QDateTime(*due, QTime(0, 0), QTimeZone::utc());
    return result;
}

// The bytes tell what was written, the inode whether it was written into the same file: a new file
// renamed over the old one has another inode even when its bytes are equal.
struct FileState {
    ino_t inode = 0;
    QByteArray bytes;
};

// Either call failing gives the default state, inode 0 and no bytes, and reports nothing itself.
// The inode and the bytes come from two separate steps, so the file must not be changing
// meanwhile.
FileState fileState(const QString &path)
{
    // The struct keyword is needed because stat is also the name of the function.
    struct stat info = {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return {};
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return { info.st_ino, file.readAll() };
}

// Keeps the order of the records, so comparing the result checks ranking or lookup order as well
// as which records are there.
QStringList ids(const QList<EntityIndexRecord> &records)
{
    QStringList result;
    for (const EntityIndexRecord &each : records)
        result.append(each.id);
    return result;
}

} // namespace

// Qt Test finds the cases through the meta-object: each private slot is a test, apart from those
// ending in _data. A helper added as a private slot would be run as a test too.
class FileEntityIndexTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The lookup at the end asks for b"1, missing and a, and expects the first and the last.
    // Results follow the order of the ids asked for, not the order they were indexed in, and an
    // unknown id is passed over without leaving a gap.
    void keepsItsEntitiesInAPrivateFileAcrossLaunches()
    {
        TempVault folder;
        const QString path = folder.path(u"Search"_s);
        const EntityIndexRecord milk = record(u"a"_s, u"Buy milk"_s, u"Errands — Chores"_s,
            QDate(2024, 5, 3), { u"#home"_s, u"#errand"_s });
        // Text that must be escaped in the file comes back as it went in.
        const EntityIndexRecord bare
            = record(u"b\"1"_s, u"Call \"Ann\" \\ back\ttoday\u0001 ✓"_s, u"line\nbreak"_s);
        {
            // This index is gone before the file is looked at and opened again, so nothing it held
            // in memory can help the second one.
            FileEntityIndex index(path);
            QCOMPARE(index.indexEntities(tasks, { milk, bare }), std::nullopt);
            // The id a is used under both types. The last check shows that neither record took the
            // other's place.
            QCOMPARE(
                index.indexEntities(u"Other"_s, { record(u"a"_s, u"Other a"_s) }), std::nullopt);
        }
        // Owner access alone: 0600 for the file and 0700 for the folder around it.
        QCOMPARE(folder.mode(u"Search/TaskEntity.jsonl"_s), 0600u);
        QCOMPARE(folder.mode(u"Search"_s), 0700u);

        FileEntityIndex reopened(path);
        QCOMPARE(reopened.records(tasks, { u"b\"1"_s, u"missing"_s, u"a"_s }),
            QList<EntityIndexRecord>({ bare, milk }));
        QCOMPARE(ids(reopened.records(u"Other"_s, { u"a"_s })), QStringList({ u"a"_s }));
    }

    // The id a is present under both types, so a deletion that reached past the type it was given
    // would show in the checks on Other.
    void deletesByIdAndByTypeOnly()
    {
        TempVault folder;
        FileEntityIndex index(folder.path(u"Search"_s));
        index.indexEntities(tasks,
            { record(u"a"_s, u"one"_s), record(u"b"_s, u"two"_s), record(u"c"_s, u"three"_s) });
        index.indexEntities(u"Other"_s, { record(u"a"_s, u"one"_s) });

        // An id that is not indexed is no error: the call still returns nullopt, its sign of
        // success, and a is deleted all the same.
        QCOMPARE(index.deleteEntities(tasks, { u"a"_s, u"unknown"_s }), std::nullopt);
        QCOMPARE(
            ids(index.records(tasks, { u"a"_s, u"b"_s, u"c"_s })), QStringList({ u"b"_s, u"c"_s }));
        QCOMPARE(ids(index.records(u"Other"_s, { u"a"_s })), QStringList({ u"a"_s }));
        // Indexing an id again replaces its record.
        index.indexEntities(tasks, { record(u"b"_s, u"two again"_s) });
        // value(0) gives a default record when the list is empty, so a lost record fails the
        // comparison instead of reading past the end.
        QCOMPARE(index.records(tasks, { u"b"_s }).value(0).title, u"two again"_s);

        QCOMPARE(index.deleteAllEntities(tasks), std::nullopt);
        QVERIFY(index.records(tasks, { u"b"_s, u"c"_s }).isEmpty());
        QCOMPARE(ids(index.records(u"Other"_s, { u"a"_s })), QStringList({ u"a"_s }));
        // A second index shows that the deletion reached the file and not just the memory of the
        // first.
        FileEntityIndex reopened(folder.path(u"Search"_s));
        QVERIFY(reopened.records(tasks, { u"b"_s, u"c"_s }).isEmpty());
        QCOMPARE(ids(reopened.records(u"Other"_s, { u"a"_s })), QStringList({ u"a"_s }));
    }

    // Each row is a search and the ids it must give, in order, from the records built in
    // searchMatchesAndRanks(). A term may be found anywhere inside a title, a description or a
    // keyword.
    void searchMatchesAndRanks_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("expected");
        QTest::newRow("title, any case") << QStringList { u"MILK"_s } << QStringList { u"milk"_s };
        // The terms need not share a text: milk is in the title, errands in the description and
        // home inside the keyword #home.
        QTest::newRow("every term somewhere")
            << QStringList { u"milk"_s, u"errands"_s, u"home"_s } << QStringList { u"milk"_s };
        // The term milk alone would find a record; garden is in none of its texts, and one missing
        // term is enough to rule it out.
        QTest::newRow("a term nowhere") << QStringList { u"milk"_s, u"garden"_s } << QStringList {};
        QTest::newRow("keyword") << QStringList { u"#work"_s } << QStringList { u"report"_s };
        // Neither title starts with chores, so the due dates decide: 1 May comes before 2 May.
        QTest::newRow("description")
            << QStringList { u"chores"_s } << QStringList { u"milk"_s, u"bins"_s };
        // An empty list of terms finds nothing, rather than everything.
        QTest::newRow("no terms") << QStringList {} << QStringList {};
        // Text written in either normal form finds the other.
        QTest::newRow("title, canonically")
            << QStringList { u"CAF\u00c9"_s } << QStringList { u"cafe"_s };
        QTest::newRow("description, canonically")
            << QStringList { u"p\u00e2tis"_s } << QStringList { u"cafe"_s };
        // The reverse of the two rows above: here the term is decomposed and the indexed text
        // composed.
        QTest::newRow("keyword, canonically")
            << QStringList { u"#cre\u0300me"_s } << QStringList { u"cafe"_s };
        // Title prefix first; then the earlier due date, then no due date; then the title.
        QTest::newRow("ranking") << QStringList { u"b"_s }
                                 << QStringList { u"milk"_s, u"bins"_s, u"bake"_s, u"buy bread"_s,
                                        u"call bob"_s, u"report"_s };
    }
    // The ranking row, traced for the term b: titles starting with it come first, so milk, bins
    // and bake, due on 1, 2 and 9 May, then buy bread without a due date. Call Bob merely contains
    // it but is due on 20 May, which puts it before report, found through the b of Job and not due
    // at all.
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
        // The limit of 20 is above the seven records, so it never cuts a result short here.
        QCOMPARE(ids(index.search(tasks, terms, 20)), expected);
        // The same terms under a type with no records find nothing: a search stays within its
        // type.
        QVERIFY(index.search(u"Other"_s, terms, 20).isEmpty());
    }

    // Texts whose folded form is only their ASCII letters made small are matched and ranked
    // exactly like those that fold otherwise, and the due date's text is never matched.
    void searchTreatsPlainAndFoldedTextsAlike_data()
    {
        QTest::addColumn<QStringList>("terms");
        QTest::addColumn<QStringList>("expected");
        // The one due first, then by the folded title: "apple", "zeal ü", "zebra", "zeá",
        // "äpfel".
        QTest::newRow("title order across both") << QStringList { u"fruit"_s }
                                                 << QStringList { u"quote"_s, u"apple"_s, u"zeal"_s,
                                                        u"zebra"_s, u"decomposed"_s, u"apfel"_s };
        // None of these is due, so the folded titles decide: zea, zeb, zeá. The expected order is
        // that of code values and not of a language's alphabet, so á (U+00E1) comes after b.
        QTest::newRow("title prefix of a plain title")
            << QStringList { u"ZE"_s } << QStringList { u"zeal"_s, u"zebra"_s, u"decomposed"_s };
        QTest::newRow("title prefix of a folded title")
            << QStringList { u"äp"_s } << QStringList { u"apfel"_s };
        QTest::newRow("plain description")
            << QStringList { u"orchard"_s } << QStringList { u"apple"_s };
        QTest::newRow("plain keyword") << QStringList { u"#RED"_s } << QStringList { u"apple"_s };
        // The title ends in apple and the description starts with Orchard. The term would be found
        // if the texts were searched as one run, but it has to lie within a single text.
        QTest::newRow("a term across two texts")
            << QStringList { u"appleorchard"_s } << QStringList {};
        // The record quote is due in 2024 and would turn up here if dates were searched.
        QTest::newRow("the due date's text") << QStringList { u"2024"_s } << QStringList {};
        // JSON writes these quotes with backslashes before them, yet the term has to match the
        // text as it was handed in.
        QTest::newRow("escaped text")
            << QStringList { u"say \"hi\""_s } << QStringList { u"quote"_s };
    }
    void searchTreatsPlainAndFoldedTextsAlike()
    {
        QFETCH(QStringList, terms);
        QFETCH(QStringList, expected);
        FileEntityIndex index({});
        // Each of the six records carries #fruit, so the term fruit finds them all and leaves
        // their order as the thing to check.
        const QStringList fruit { u"#fruit"_s };
        index.indexEntities(tasks,
            {
                record(u"zebra"_s, u"ZEBRA"_s, {}, {}, fruit),
                record(u"apfel"_s, u"Äpfel"_s, {}, {}, fruit),
                record(
                    u"apple"_s, u"apple"_s, u"Orchard — Garden"_s, {}, { u"#fruit"_s, u"#red"_s }),
                record(u"zeal"_s, u"Zeal ü"_s, {}, {}, fruit),
                record(u"decomposed"_s, u"ZEA\u0301"_s, {}, {}, fruit),
                record(u"quote"_s, u"Say \"hi\""_s, u"x"_s, QDate(2024, 5, 3), fruit),
            });
        QCOMPARE(ids(index.search(tasks, terms, 20)), expected);
    }

    // An entry keeps a folded block only where folding each code point of its stored texts
    // would not give it: composed text of any script costs its bytes once, while what a
    // search could not make again (decomposed, escaped) keeps its block.
    void anEntryKeepsAFoldedBlockOnlyWhereSearchesCouldNotMakeIt_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("keepsBlock");
        QTest::newRow("ASCII") << u"Buy Milk"_s << false;
        QTest::newRow("Latin-1") << u"Übersicht café"_s << false;
        // Capital ẞ takes three bytes in UTF-8 and its small form ß two. Folding may change the
        // length and still be left to the search.
        QTest::newRow("sharp s") << u"STRAẞE Straße"_s << false;
        QTest::newRow("Greek") << u"ΟΔΟΣ"_s << false;
        // In a QString 𐐀 is a surrogate pair, so it folds when taken as one code point and not
        // unit by unit.
        QTest::newRow("beyond the BMP") << u"𐐀 deseret 👍🏽"_s << false;
        // Composing joins e and U+0301 into one letter, which folding code points one at a time
        // cannot do.
        QTest::newRow("decomposed") << u"Cafe\u0301"_s << true;
        // The stored quotes have backslashes before them, and no folding of single code points
        // takes those away.
        QTest::newRow("escaped") << u"Say \"hi\""_s << true;
    }
    // Tells whether a block is kept from sizes alone: the count for the text is compared with the
    // count for a twin of the same stored length that surely needs no block. A higher count means
    // that something was kept besides the texts.
    void anEntryKeepsAFoldedBlockOnlyWhereSearchesCouldNotMakeIt()
    {
        QFETCH(QString, text);
        QFETCH(bool, keepsBlock);
        // As many bytes as the text takes stored, with its escapes, in letters that fold alone.
        const qsizetype storedSize = text.toUtf8().size() + text.count(u'"') + text.count(u'\\');
        // For Say "hi" the text is 8 bytes and its two quotes add one each, so the twin is ten
        // letters x.
        const QString twin(storedSize, u'x');
        // Measures in a new index each time, so nothing is left over from the last text. The text
        // fills the title, the description and both keywords, while the id and the due date stay
        // the same and cancel out in the comparison.
        const auto bytesOf = [](const QString &each) {
            FileEntityIndex index({});
            index.indexEntities(
                tasks, { record(u"id"_s, each, each, QDate(2024, 5, 3), { each, each }) });
            return index.textBytes(tasks);
        };
        QCOMPARE(bytesOf(text) > bytesOf(twin), keepsBlock);
        // The check above would also pass if the text took fewer bytes than its twin; here the two
        // must be equal.
        if (!keepsBlock)
            QCOMPARE(bytesOf(text), bytesOf(twin));
        // Found by its own text either way.
        FileEntityIndex index({});
        index.indexEntities(tasks, { record(u"id"_s, text) });
        QCOMPARE(ids(index.search(tasks, { text }, 5)), QStringList { u"id"_s });
    }

    // All thirty titles start with the term and none has a due date, so the titles decide the
    // order and the limit of 20 leaves id00 to id19.
    void searchStopsAtTheLimit()
    {
        FileEntityIndex index({});
        QList<EntityIndexRecord> many;
        // The padding to two digits matters: without it Task 10 would sort before Task 2.
        for (int i = 0; i < 30; ++i)
            many.append(record(
                u"id%1"_s.arg(i, 2, 10, QChar(u'0')), u"Task %1"_s.arg(i, 2, 10, QChar(u'0'))));
        index.indexEntities(tasks, many);
        const QStringList found = ids(index.search(tasks, { u"task"_s }, 20));
        QCOMPARE(found.size(), 20);
        QCOMPARE(found.first(), u"id00"_s);
        QCOMPARE(found.last(), u"id19"_s);
    }

    // What the desktop's search provider reads: each record as exactly these bytes, whatever
    // its text holds and whichever way its due date was made.
    void aRecordIsWrittenAsTheseBytes_data()
    {
        QTest::addColumn<EntityIndexRecord>("written");
        QTest::addColumn<QByteArray>("line");
        const QDate day(2024, 5, 3);
        // A date made with the UTC zone object is written with +00:00, while the later row made
        // with Qt::UTC ends in Z. The same moment can therefore have two spellings in the file.
        QTest::newRow("plain, due in UTC")
            << EntityIndexRecord { u"a"_s, u"Buy milk"_s, u"Inbox"_s,
                   QDateTime(day, QTime(0, 0), QTimeZone::utc()), { u"#home"_s } }
            << QByteArray(
                   "{\"id\":\"a\",\"title\":\"Buy milk\",\"description\":\"Inbox\","
                   "\"dueDate\":\"2024-05-03T00:00:00.000+00:00\",\"keywords\":[\"#home\"]}");
        QTest::newRow("escapes and wide text")
            << EntityIndexRecord { u"b\"c"_s,
                   u"Say \"hi\" \\ then\ttab\u0001\u001f é 日本 👍🏽"_s, std::nullopt,
                   std::nullopt, { u"#Übung"_s, u"#a\"b"_s } }
            << QByteArray("{\"id\":\"b\\\"c\",\"title\":\"Say \\\"hi\\\" \\\\ "
                          "then\\u0009tab\\u0001\\u001f "
                          "\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac \xf0\x9f\x91\x8d\xf0\x9f\x8f\xbd"
                          "\",\"keywords\":[\"#\xc3\x9c"
                          "bung\",\"#a\\\"b\"]}");
        // UTF-8 has no form for half a surrogate pair, so each one is written as U+FFFD, the bytes
        // ef bf bd. Such a record does not read back as it was handed in.
        QTest::newRow("lone surrogates")
            << EntityIndexRecord { u"c"_s,
                   u"high "_s + QChar(0xD83D) + u" low "_s + QChar(0xDC4D) + u" end "_s
                       + QChar(0xD83D),
                   std::nullopt, std::nullopt, {} }
            << QByteArray("{\"id\":\"c\",\"title\":\"high \xef\xbf\xbd low \xef\xbf\xbd end "
                          "\xef\xbf\xbd\"}");
        // The local time is kept and its offset written behind it; the date is not converted to
        // UTC.
        QTest::newRow("due with an offset, a time and milliseconds")
            << EntityIndexRecord { u"d"_s, u"x"_s, std::nullopt,
                   QDateTime(day, QTime(13, 45, 30, 123), QTimeZone("Asia/Kolkata")), {} }
            << QByteArray(
                   "{\"id\":\"d\",\"title\":\"x\",\"dueDate\":\"2024-05-03T13:45:30.123+05:30\"}");
        QTest::newRow("due in UTC, no zone object") << EntityIndexRecord {
            u"e"_s, u"x"_s, std::nullopt, QDateTime(day, QTime(23, 59, 59, 999), Qt::UTC), {}
        } << QByteArray("{\"id\":\"e\",\"title\":\"x\",\"dueDate\":\"2024-05-03T23:59:59.999Z\"}");
        // The offset is -(18000 + 2700) = -20700 seconds, which is written as -05:45. Milliseconds
        // are written even when they are zero.
        QTest::newRow("due at an offset, no zone object")
            << EntityIndexRecord { u"f"_s, u"x"_s, std::nullopt,
                   QDateTime(day, QTime(1, 2, 3), Qt::OffsetFromUTC, -3600 * 5 - 60 * 45), {} }
            << QByteArray(
                   "{\"id\":\"f\",\"title\":\"x\",\"dueDate\":\"2024-05-03T01:02:03.000-05:45\"}");
        // A due date that is set but not valid is written as an empty text, unlike nullopt, which
        // leaves the name out.
        QTest::newRow("due date not valid") << EntityIndexRecord { u"g"_s, u"x"_s, std::nullopt,
            QDateTime(), {} } << QByteArray("{\"id\":\"g\",\"title\":\"x\",\"dueDate\":\"\"}");
    }
    void aRecordIsWrittenAsTheseBytes()
    {
        QFETCH(EntityIndexRecord, written);
        QFETCH(QByteArray, line);
        TempVault folder;
        FileEntityIndex index(folder.path(u"Search"_s));
        // The type is cleared first here, while the test that reuses these rows hands its record
        // to a fresh index. Either way the file must hold the version line and one index line.
        QCOMPARE(index.deleteAllEntities(tasks), std::nullopt);
        QCOMPARE(index.indexEntities(tasks, { written }), std::nullopt);
        const QByteArray bytes = fileState(folder.path(u"Search/TaskEntity.jsonl"_s)).bytes;
        // Compares the whole file, so a stray line or a missing newline at the end fails as well.
        QCOMPARE(bytes,
            QByteArray("{\"version\":2}"
                       "\n"
                       "{\"index\":["
                + line + "]}\n"));
    }

    // An entry keeps its record's texts apart from the names around them: a file written whole
    // from what the entries keep holds the same bytes as the line the record was handed in
    // with, and a lookup gives what the file reads back as, kept beside other records,
    // replaced and after others are dropped.
    void aRecordWrittenWholeIsTheseBytesAndReadsBackAsTheFileDoes_data()
    {
        // Brings the two columns along with the rows, so it has to come first: a row cannot be
        // added before its columns exist.
        aRecordIsWrittenAsTheseBytes_data();
        // A text that is present but empty is written as "" even when the QString is null, and
        // empty keywords keep their places in the list.
        QTest::newRow("empty title, description and keywords")
            << EntityIndexRecord { u"h"_s, QString(), QString(), std::nullopt,
                   { QString(), u"#k"_s, QString() } }
            << QByteArray("{\"id\":\"h\",\"title\":\"\",\"description\":\"\","
                          "\"keywords\":[\"\",\"#k\",\"\"]}");
        QTest::newRow("NUL and non-ASCII in every text")
            << EntityIndexRecord { u"ид\u0000"_s, u"a\u0000b Ærø"_s, u"Küche — Einkäufe"_s,
                   QDateTime(QDate(2024, 5, 3), QTime(0, 0), QTimeZone::utc()), { u"#ü\u0000"_s } }
            << QByteArray("{\"id\":\"\xd0\xb8\xd0\xb4\\u0000\",\"title\":\"a\\u0000b "
                          "\xc3\x86r\xc3\xb8\",\"description\":\"K\xc3\xbc"
                          "che \xe2\x80\x94 Eink\xc3\xa4ufe\",\"dueDate\":\"2024-05-03T00:00:"
                          "00.000+00:00\",\"keywords\":[\"#\xc3\xbc\\u0000\"]}");
    }
    void aRecordWrittenWholeIsTheseBytesAndReadsBackAsTheFileDoes()
    {
        QFETCH(EntityIndexRecord, written);
        QFETCH(QByteArray, line);
        TempVault folder;
        const QString path = folder.path(u"Search"_s);
        const EntityIndexRecord other = record(u"z"_s, u"Other"_s, u"Inbox"_s);
        const EntityIndexRecord gone = record(u"y"_s, u"Gone"_s);
        FileEntityIndex index(path);
        // A fresh index writes its file whole.
        QCOMPARE(index.indexEntities(tasks, { written }), std::nullopt);
        QCOMPARE(fileState(folder.path(u"Search/TaskEntity.jsonl"_s)).bytes,
            QByteArray("{\"version\":2}\n{\"index\":[" + line + "]}\n"));
        // Some texts change on their way to the file, such as lone surrogates, so what a new index
        // reads there becomes the measure for the rest of the test, not the record handed in.
        const QList<EntityIndexRecord> asRead
            = FileEntityIndex(path).records(tasks, { written.id });
        // Must hold before first() is called further down, which needs a list that is not empty. A
        // failed QCOMPARE leaves the test at once.
        QCOMPARE(asRead.size(), 1);
        QCOMPARE(index.records(tasks, { written.id }), asRead);

        // Moves the entry through what can happen to it: neighbours join it, another title
        // replaces its own, the first record comes back and a neighbour is dropped. Text mixed up
        // on the way would show in the lookup that follows.
        index.indexEntities(tasks, { other, gone });
        index.indexEntities(tasks, { record(written.id, u"Replaced"_s) });
        index.indexEntities(tasks, { written });
        index.deleteEntities(tasks, { gone.id });
        const QStringList both { written.id, other.id, gone.id };
        // The id of gone is asked for as well and must give nothing. The parentheses around the
        // list keep the macro from splitting its arguments at the commas inside the braces.
        QCOMPARE(index.records(tasks, both), (QList<EntityIndexRecord> { asRead.first(), other }));
        // Written whole again from what the entries keep.
        QCOMPARE(index.deleteAllEntities(u"Unrelated"_s), std::nullopt);
        // With the file gone, writing a line for other alone would lose the rest. The next two
        // checks show that the index puts back everything it holds.
        QFile::remove(folder.path(u"Search/TaskEntity.jsonl"_s));
        QCOMPARE(index.indexEntities(tasks, { other }), std::nullopt);
        QCOMPARE(FileEntityIndex(path).records(tasks, both), index.records(tasks, both));
    }

    // Searches fold case letter by letter (a letter never becomes two) and compose what is
    // decomposed: a term matches a title, a description or a keyword of any case and either
    // normal form.
    void searchFoldsCaseAndNormalForm_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("term");
        QTest::addColumn<bool>("found");
        QTest::newRow("ASCII") << u"Buy Milk"_s << u"MILK"_s << true;
        QTest::newRow("Latin-1") << u"Übersicht"_s << u"übersICHT"_s << true;
        QTest::newRow("sharp s") << u"Straße"_s << u"STRAßE"_s << true;
        QTest::newRow("capital sharp s") << u"STRAẞE"_s << u"straße"_s << true;
        // Full case folding would turn ß into ss and find this. Folding letter by letter keeps ß
        // as it is.
        QTest::newRow("sharp s is not ss") << u"Straße"_s << u"STRASSE"_s << false;
        QTest::newRow("ligature") << u"ﬁle"_s << u"ﬁLE"_s << true;
        // A compatibility normal form would split the ligature into f and i; composing does not.
        QTest::newRow("ligature is not its letters") << u"ﬁle"_s << u"FILE"_s << false;
        // The full lower case of İ is two code points, i and U+0307, which a folding that keeps
        // one letter for one cannot give.
        QTest::newRow("dotted I") << u"İstanbul"_s << u"İSTANBUL"_s << true;
        // The term ends in ς, but the small form of Σ taken by itself is σ. Folding has to bring
        // both to the same letter.
        QTest::newRow("final sigma") << u"ΟΔΟΣ"_s << u"οδος"_s << true;
        QTest::newRow("decomposed text, composed term") << u"Cafe\u0301"_s << u"CAFÉ"_s << true;
        QTest::newRow("composed text, decomposed term") << u"Café"_s << u"cafe\u0301"_s << true;
        QTest::newRow("fullwidth") << u"Ｔａｓｋ"_s << u"ｔａｓｋ"_s << true;
        QTest::newRow("beyond the BMP") << u"𐐀 deseret"_s << u"𐐨"_s << true;
        QTest::newRow("emoji") << u"👍🏽 done"_s << u"👍🏽"_s << true;
        QTest::newRow("not there") << u"Straße"_s << u"strasze"_s << false;
    }
    // The text is the title of one record, the description of the second and the keyword of the
    // third, so each row expects all three ids or none. That catches a kind of text that is folded
    // differently from the others.
    void searchFoldsCaseAndNormalForm()
    {
        QFETCH(QString, title);
        QFETCH(QString, term);
        QFETCH(bool, found);
        // Braces are needed: index(QString()) would declare a function.
        FileEntityIndex index { QString() };
        index.indexEntities(tasks,
            { record(u"title"_s, title), record(u"description"_s, u"x"_s, title),
                record(u"keyword"_s, u"y"_s, std::nullopt, std::nullopt, { title }) });
        QStringList matched = ids(index.search(tasks, { term }, 10));
        // How the three rank depends on whether the term starts the title, so sorting by id leaves
        // just the question of which were found.
        matched.sort();
        const QStringList all { u"description"_s, u"keyword"_s, u"title"_s };
        QCOMPARE(matched, found ? all : QStringList());
    }

    // A change turns only the records it hands in into text: a file written whole takes the
    // others from the text kept for them, and reads them back whole.
    void aChangeSerialisesOnlyItsOwnRecords()
    {
        TempVault folder;
        const QString path = folder.path(u"Search"_s);
        const QList<EntityIndexRecord> first { record(u"a"_s, u"Alpha"_s, u"Inbox"_s,
                                                   QDate(2024, 5, 3), { u"#x"_s }),
            record(u"b"_s, u"Beta"_s), record(u"c"_s, u"Gamma"_s) };
        FileEntityIndex index(path);
        index.indexEntities(tasks, first);
        // The count already includes the first three records, so the difference is what matters.
        const quint64 before = index.serializedRecords();

        const EntityIndexRecord changed = record(u"b"_s, u"Beta, renamed"_s);
        QCOMPARE(index.indexEntities(tasks, { changed }), std::nullopt);
        QCOMPARE(index.deleteEntities(tasks, { u"c"_s }), std::nullopt);
        // One record is handed in and one id deleted. The deletion turns no record into text, and
        // neither do the two entries left alone, so the count rises by exactly one.
        QCOMPARE(index.serializedRecords() - before, 1u);

        FileEntityIndex reopened(path);
        QCOMPARE(reopened.records(tasks, { u"a"_s, u"b"_s, u"c"_s }),
            (QList<EntityIndexRecord> { first[0], changed }));
        QCOMPARE(ids(reopened.search(tasks, { u"renamed"_s }, 20)), QStringList { u"b"_s });
    }

    // One note's change costs the file its own line: the file is neither written anew nor
    // changed before its end.
    void aChangeAppendsOnlyItsOwnLine()
    {
        TempVault folder;
        const QString file = folder.path(u"Search/TaskEntity.jsonl"_s);
        FileEntityIndex index(folder.path(u"Search"_s));
        QList<EntityIndexRecord> many;
        // Two hundred records make the file large enough that two short lines come nowhere near
        // outgrowing it, which would bring on a whole write and a new file.
        for (int i = 0; i < 200; ++i)
            many.append(record(u"id%1"_s.arg(i), u"Task number %1 of many"_s.arg(i), u"Inbox"_s));
        QCOMPARE(index.indexEntities(tasks, many), std::nullopt);
        const FileState before = fileState(file);

        const EntityIndexRecord changed = record(u"id7"_s, u"Task seven, renamed"_s);
        QCOMPARE(index.indexEntities(tasks, { changed }), std::nullopt);
        QCOMPARE(index.deleteEntities(tasks, { u"id9"_s }), std::nullopt);
        const FileState after = fileState(file);
        QCOMPARE(after.inode, before.inode);
        // With the inode unchanged, equal leading bytes show that the two changes were added
        // behind what was there and altered nothing before it.
        QCOMPARE(after.bytes.first(before.bytes.size()), before.bytes);
        const QByteArray appended = after.bytes.sliced(before.bytes.size());
        // The index line for id7 takes 55 bytes, which leaves some sixty for the deletion. Writing
        // even a few other records again would go over.
        QVERIFY2(appended.size() < 120, appended.constData());
        QVERIFY(appended.contains("Task seven, renamed"));

        FileEntityIndex reopened(folder.path(u"Search"_s));
        QCOMPARE(reopened.records(tasks, { u"id7"_s, u"id8"_s, u"id9"_s }),
            (QList<EntityIndexRecord> { changed, many.at(8) }));
    }

    // Appended lines never leave the file much larger than what it holds written whole: past
    // that it is written whole again, with the last of each record.
    void anOutgrownFileIsWrittenWholeAgain()
    {
        TempVault folder;
        const QString file = folder.path(u"Search/TaskEntity.jsonl"_s);
        FileEntityIndex index(folder.path(u"Search"_s));
        // Ten titles of about 2000 bytes make some 20 KB a round. Two hundred rounds of appending
        // without a whole write would reach about 4 MB, far above the 512 KB allowed at the end.
        const QString words = QString(2000, u'w');
        QList<EntityIndexRecord> all;
        for (int round = 0; round < 200; ++round) {
            // The ids repeat in each round, so ten records are current at any time. After the loop
            // the list holds the last round, which is what the reopened index must give.
            all.clear();
            for (int i = 0; i < 10; ++i)
                all.append(record(u"id%1"_s.arg(i), words + QString::number(round)));
            QCOMPARE(index.indexEntities(tasks, all), std::nullopt);
        }
        QVERIFY2(fileState(file).bytes.size() < 512 * 1024,
            QByteArray::number(fileState(file).bytes.size()).constData());
        FileEntityIndex reopened(folder.path(u"Search"_s));
        QCOMPARE(reopened.records(tasks, ids(all)), all);
    }

    // A large index reaches the most a file is read back at long before its appends double
    // it: near that cap the file is written whole, so it never grows past what can be read.
    void aFileNearItsCapIsWrittenWholeRatherThanAppendedTo()
    {
        TempVault folder;
        const QString file = folder.path(u"Search/TaskEntity.jsonl"_s);
        // Passed to the constructor in place of the usual limit, so that a few hundred short
        // changes are enough to reach it.
        constexpr qint64 cap = 8 * 1024;
        FileEntityIndex index(folder.path(u"Search"_s), cap);
        QList<EntityIndexRecord> all;
        for (int i = 0; i < 20; ++i)
            all.append(record(u"id%1"_s.arg(i), u"Task number %1"_s.arg(i), u"Inbox"_s));
        QCOMPARE(index.indexEntities(tasks, all), std::nullopt);
        const qsizetype whole = fileState(file).bytes.size();
        // Leaves room for appends below the cap; otherwise the check after the loop could not
        // hold.
        QVERIFY(whole < cap / 2);

        bool appended = false;
        // Each change makes a line of about 85 bytes, so 200 of them come to some 17 KB, twice the
        // cap. At least one whole write has to happen on the way.
        for (int round = 0; round < 200; ++round) {
            all[3] = record(u"id3"_s, u"Task three, renamed %1 times"_s.arg(round), u"Inbox"_s);
            QCOMPARE(index.indexEntities(tasks, { all.at(3) }), std::nullopt);
            const qsizetype size = fileState(file).bytes.size();
            // A whole write holds the same twenty records and grows by no more than the longer
            // title, 16 bytes at most. Being over by more than 50 therefore means an appended
            // line. Once seen, the flag stays set.
            appended = appended || size > whole + 50;
            QVERIFY2(size <= cap, QByteArray::number(size).constData());
        }
        // Changes were still appended below the cap.
        QVERIFY(appended);
        FileEntityIndex reopened(folder.path(u"Search"_s));
        QCOMPARE(reopened.records(tasks, ids(all)), all);
    }

    // A line cut short (the program stopped while appending) is left out, and the next change
    // writes the file whole rather than gluing its own line to the cut one.
    void aLineCutShortIsLeftOutAndNotAppendedTo()
    {
        TempVault folder;
        const QString path = folder.path(u"Search"_s);
        const EntityIndexRecord alpha = record(u"a"_s, u"Alpha"_s);
        const EntityIndexRecord gamma = record(u"c"_s, u"Gamma"_s);
        {
            FileEntityIndex index(path);
            QCOMPARE(index.indexEntities(tasks, { alpha }), std::nullopt);
        }
        // Plays the part of the stopped program: half a line, without its closing brackets or
        // newline, goes behind the good ones.
        QFile file(folder.path(u"Search/TaskEntity.jsonl"_s));
        QVERIFY(file.open(QIODevice::Append));
        file.write("{\"index\":[{\"id\":\"b\",\"title\":\"Be");
        file.close();

        FileEntityIndex reopened(path);
        QCOMPARE(ids(reopened.records(tasks, { u"a"_s, u"b"_s })), QStringList({ u"a"_s }));
        // Appended as usual, the line for gamma would join the cut one into a single line that is
        // not JSON, and the third index would find alpha alone.
        QCOMPARE(reopened.indexEntities(tasks, { gamma }), std::nullopt);
        FileEntityIndex third(path);
        QCOMPARE(third.records(tasks, { u"a"_s, u"b"_s, u"c"_s }),
            (QList<EntityIndexRecord> { alpha, gamma }));
    }

    // At launch the index is cleared before anything is searched: the file of the type is
    // emptied without being read, however large, and the single file of earlier versions goes.
    void aClearReadsNothingAndTheEarlierVersionsFileGoes()
    {
        TempVault folder({ { u"Search/entities.json"_s,
            u"{\"version\":1,\"entities\":{\"TaskEntity\":[{\"id\":\"old\",\"title\":\"Old\"}]}}"_s } });
        // A lone brace is no readable index, and the file is then stretched to one byte past the
        // limit, so a clear that needed its contents would have nothing to go on.
        folder.write(u"Search/TaskEntity.jsonl"_s, u"{"_s);
        // Sparse: it takes no room on disk.
        QCOMPARE(
            ::truncate(QFile::encodeName(folder.path(u"Search/TaskEntity.jsonl"_s)).constData(),
                PosixFile::ownFileLimit + 1),
            0);
        FileEntityIndex index(folder.path(u"Search"_s));
        QCOMPARE(index.deleteAllEntities(tasks), std::nullopt);
        // The exact list says three things: the earlier file is gone, the type's own file is
        // there, and no .unreadable- copy was set aside, as happens when an oversized file is
        // loaded.
        QCOMPARE(folder.entries(u"Search"_s), QStringList({ u"TaskEntity.jsonl"_s }));
        // The version line takes 14 bytes with its newline, so the file has been cut down to next
        // to nothing.
        QVERIFY(fileState(folder.path(u"Search/TaskEntity.jsonl"_s)).bytes.size() < 64);
        // The earlier file held a record titled Old; finding it here would mean it had been taken
        // over.
        QVERIFY(index.search(tasks, { u"old"_s }, 20).isEmpty());

        QCOMPARE(index.indexEntities(tasks, { record(u"a"_s, u"Alpha"_s) }), std::nullopt);
        FileEntityIndex reopened(folder.path(u"Search"_s));
        QCOMPARE(ids(reopened.search(tasks, { u"alpha"_s }, 20)), QStringList({ u"a"_s }));
    }

    void aFailedWriteIsReportedAndTheNextWriteCatchesUp()
    {
        // A plain file stands where the index needs its folder, so the folder cannot be made and
        // the write has to fail.
        TempVault folder({ { u"blocked"_s, u"a file where the folder should be"_s } });
        FileEntityIndex index(folder.path(u"blocked"_s));
        const std::optional<QString> error
            = index.indexEntities(tasks, { record(u"a"_s, u"Alpha"_s) });
        QVERIFY(error.has_value());
        QVERIFY(!error->isEmpty());
        // Searches still answer from what was handed in.
        QCOMPARE(ids(index.search(tasks, { u"alpha"_s }, 20)), QStringList({ u"a"_s }));

        folder.remove(u"blocked"_s);
        // Just b is handed in, yet a must reach the file too: after a failed write the index has
        // to know that its file is behind and write more than the new record.
        QCOMPARE(index.indexEntities(tasks, { record(u"b"_s, u"Beta"_s) }), std::nullopt);
        FileEntityIndex reopened(folder.path(u"blocked"_s));
        QCOMPARE(ids(reopened.records(tasks, { u"a"_s, u"b"_s })), QStringList({ u"a"_s, u"b"_s }));
    }

    void anUnreadableFileStartsAfresh()
    {
        TempVault folder({ { u"Search/TaskEntity.jsonl"_s, u"{ not json"_s } });
        FileEntityIndex index(folder.path(u"Search"_s));
        // Text that is not JSON counts as no records. By the time the change below is handed in,
        // the index has had to deal with the bad file, which must not stop the write.
        QVERIFY(index.search(tasks, { u"a"_s }, 20).isEmpty());
        QCOMPARE(index.indexEntities(tasks, { record(u"a"_s, u"Alpha"_s) }), std::nullopt);
        FileEntityIndex reopened(folder.path(u"Search"_s));
        QCOMPARE(ids(reopened.records(tasks, { u"a"_s })), QStringList({ u"a"_s }));
    }

    // Whatever is at the path, a search answers at once; an oversized file is set aside.
    void aPipeOrAnOversizedFileIsNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        // Opening a pipe for reading normally waits until someone opens it for writing, so a plain
        // open would hang the search for good.
        QTest::newRow("pipe") << u"pipe"_s;
        QTest::newRow("over the cap") << u"oversized"_s;
    }
    void aPipeOrAnOversizedFileIsNotRead()
    {
        QFETCH(QString, kind);
        // The folder has to be there already, since mkfifo() makes no parent folders.
        TempVault folder({ { u"Search/"_s, QString() } });
        const QString path = folder.path(u"Search/TaskEntity.jsonl"_s);
        const QByteArray encoded = QFile::encodeName(path);
        if (kind == u"pipe") {
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        } else {
            // Sparse: it takes no room on disk.
            folder.write(u"Search/TaskEntity.jsonl"_s, u"{"_s);
            QCOMPARE(::truncate(encoded.constData(), PosixFile::ownFileLimit + 1), 0);
        }
        FileEntityIndex index(folder.path(u"Search"_s));
        // The search runs on its own thread so that the test can give up waiting for it. The
        // lambda refers to index, which must outlive that thread: a future from std::async waits
        // in its destructor, and found, declared later, is destroyed before index.
        std::future<qsizetype> found = std::async(
            std::launch::async, [&index] { return index.search(tasks, { u"a"_s }, 20).size(); });
        const bool answered = found.wait_for(std::chrono::seconds(30)) == std::future_status::ready;
        // The failing check below leaves the function, and the destructor of found would then wait
        // for the search. Opening the other end of the pipe releases it first.
        if (!answered) {
            // Lets a load blocked in open() go on, so that the failure is reported.
            const int writer = ::open(encoded.constData(), O_WRONLY | O_CLOEXEC);
            if (writer >= 0)
                ::close(writer);
        }
        // Comes before get(), which would wait without a time limit.
        QVERIFY(answered);
        QCOMPARE(found.get(), 0);
        const QStringList aside = folder.entries(u"Search"_s).filter(u".unreadable-"_s);
        // The pipe stays where it is; the oversized file is moved to a name containing
        // .unreadable-.
        QCOMPARE(aside.size(), kind == u"oversized" ? 1 : 0);
    }
};

} // namespace Quorrel

// The class has Q_OBJECT in a source file, so the .moc include below has to bring in its generated
// meta-object code; without it the program does not link.
QRL_TEST_MAIN(Quorrel::FileEntityIndexTest)
#include "fileentityindextest.moc"
