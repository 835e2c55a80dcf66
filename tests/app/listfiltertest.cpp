// A long list filtered and counted in chunks on several threads: it keeps and counts exactly
// what a walk over every task on one thread does, in the list's order, whatever the chunk
// boundaries cut (a task with subtasks on either side of one).
#include <QThreadPool>

#include "app/listfilter.h"
#include "app/listqueries.h"
#include "app/listsearchindex.h"
#include "app/listtally.h"
#include "app/searchtexts.h"
#include "model/taskparser.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::contextIn;

namespace Quorrel {

namespace {

const QUrl noteURL = QUrl::fromLocalFile(u"/v/long.md"_s);

// Several chunks of tasks; every seventh has subtasks, one of them finished, so that chunk
// boundaries fall beside trees of every shape.
QString longNote()
{
    QString text;
    for (int i = 0; i < 3 * ListFilter::chunkSize + 123; ++i) {
        text += u"- [%1] task %2 #t%3\n"_s.arg(i % 5 == 0 ? u"x"_s : u" "_s).arg(i).arg(i % 11);
        if (i % 7 == 0) {
            text += u"  - [x] sub %1 #s\n"_s.arg(i);
            text += u"    - [ ] leaf %1 #t%2\n"_s.arg(i).arg(i % 3);
        }
    }
    return text;
}

// Each task as its text with its subtasks', to compare kept copies and shared tasks alike.
QStringList described(const QList<SharedTask> &tasks)
{
    QStringList out;
    const std::function<void(const TaskItem &, int)> add = [&](const TaskItem &task, int depth) {
        out.append(QString(depth * 2, u' ') + task.text);
        for (const TaskItem &subtask : task.subtasks)
            add(subtask, depth + 1);
    };
    for (const SharedTask &task : tasks)
        add(*task, 0);
    return out;
}

} // namespace

class ListFilterTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void aLongListFilteredInChunksKeepsWhatOneThreadKeeps_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<QString>>("tag");
        QTest::newRow("most tasks") << u"task"_s << std::optional<QString>();
        QTest::newRow("subtasks only") << u"leaf"_s << std::optional<QString>();
        QTest::newRow("a few") << u"77"_s << std::optional<QString>();
        QTest::newRow("a tag") << QString() << std::optional(u"t3"_s);
        QTest::newRow("a tag and text") << u"1"_s << std::optional(u"s"_s);
        QTest::newRow("none") << u"nothing like it"_s << std::optional<QString>();
    }

    void aLongListFilteredInChunksKeepsWhatOneThreadKeeps()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, tag);
        TasksByFile tasksByFile;
        tasksByFile.insert(
            noteURL, TaskParser::parse(longNote(), noteURL, ParserSettings(), contextIn("UTC")));
        const QList<SharedTask> tasks = sharedTasks(tasksByFile.value(noteURL));
        QVERIFY(tasks.size() > 3 * ListFilter::chunkSize);
        const SearchTexts texts = SearchTexts::build(tasksByFile);
        const ListSearchIndex index(nullptr, TaskList::inbox, tasks, texts);
        const QString folded = ListQueries::searchable(query);
        const std::optional<QString> foldedTag
            = tag ? std::optional(ListQueries::searchable(*tag)) : std::nullopt;
        QThreadPool pool;
        pool.setMaxThreadCount(3);

        // The one-thread walk: every task looked at in turn, no index, no chunks.
        QList<qsizetype> expectedKept;
        const QList<SharedTask> expected
            = ListFilter(folded, foldedTag, &texts, nullptr).apply(tasks, &expectedKept, nullptr);
        QList<qsizetype> kept;
        const QList<SharedTask> chunked
            = ListFilter(folded, foldedTag, &texts, &index).apply(tasks, &kept, &pool);
        QCOMPARE(described(chunked), described(expected));
        QCOMPARE(kept, expectedKept);
        // A task kept whole is the very task of the list, not a copy.
        for (qsizetype i = 0; i < kept.size(); ++i) {
            if (described({ chunked.at(i) }) == described({ tasks.at(kept.at(i)) }))
                QVERIFY(chunked.at(i).isSameAs(tasks.at(kept.at(i))));
        }

        // Told by place, the same tasks; only the filtered copies are made, no task kept whole
        // is shared.
        const std::optional<KeptPlaces> places
            = ListFilter(folded, foldedTag, &texts, &index).places(tasks, &pool);
        QVERIFY(places);
        QCOMPARE(places->places, expectedKept);
        QCOMPARE(described(places->tasksOf(tasks)), described(expected));
        QList<qsizetype> copiedAt;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            if (!expected.at(i).isSameAs(tasks.at(expectedKept.at(i))))
                copiedAt.append(i);
        }
        QCOMPARE(places->copiedAt, copiedAt);
        QCOMPARE(places->copies.size(), copiedAt.size());

        ListTally walked;
        for (const SharedTask &task : expected)
            walked.add(*task, 1);
        QCOMPARE(ListTally::of(chunked, &pool), walked);
        QCOMPARE(ListTally::of(chunked, &pool).topTags(3), walked.topTags(3));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ListFilterTest)
#include "listfiltertest.moc"
