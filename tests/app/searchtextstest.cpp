// The folded search forms of a publication's tasks: they find exactly what folding at every
// keystroke finds, a note changed since the last fold is folded again, and a task no fold
// holds is folded on demand. Laid end to end for a long list, they find the same, and no hit
// reaches from one form into the next.
#include "app/listqueries.h"
#include "app/listsearchindex.h"
#include "app/searchtexts.h"
#include "model/taskparser.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::contextIn;

namespace Quorrel {

namespace {

const QUrl noteURL = QUrl::fromLocalFile(u"/v/a.md"_s);

QList<TaskItem> parse(const QString &text)
{
    return TaskParser::parse(text, noteURL, ParserSettings(), contextIn("UTC"));
}

// Every task of the list, subtasks after their parent.
QList<const TaskItem *> everyTask(const QList<TaskItem> &tasks)
{
    QList<const TaskItem *> all;
    for (const TaskItem &task : tasks) {
        all.append(&task);
        all.append(everyTask(task.subtasks));
    }
    return all;
}

const QString fixture = u"- [ ] Buy MILK #Shop\n"
                        "  - [ ] Whole #SHOP\n"
                        "  - [ ] Skim\n"
                        "- [ ] Call #Work\n"
                        "- [ ] Cafe\u0301 au lait #Cre\u0300me\n"
                        "- [ ] Cr\u00e8me br\u00fbl\u00e9e\n"
                        "- [ ] STRASSE Stra\u00dfe\n"
                        "- [ ] \u212a units\n"
                        "- [ ] already lower #lower\n"_s;

} // namespace

class SearchTextsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void matchesAsFoldingEachTime_data()
    {
        QTest::addColumn<QString>("query");
        QTest::addColumn<std::optional<QString>>("tag");
        const std::optional<QString> none;
        QTest::newRow("upper case text") << u"milk"_s << none;
        QTest::newRow("composed query, decomposed text") << u"caf\u00e9"_s << none;
        QTest::newRow("decomposed query, composed text") << u"cre\u0300me"_s << none;
        QTest::newRow("query in a tag") << u"wor"_s << none;
        QTest::newRow("query in a subtask") << u"skim"_s << none;
        QTest::newRow("German sharp s") << u"stra\u00dfe"_s << none;
        QTest::newRow("Kelvin sign lowered") << u"k"_s << none;
        QTest::newRow("tag any case") << QString() << std::optional(u"shop"_s);
        QTest::newRow("decomposed tag") << QString() << std::optional(u"cr\u00e8me"_s);
        QTest::newRow("tag is exact") << QString() << std::optional(u"sho"_s);
        QTest::newRow("search and tag") << u"whole"_s << std::optional(u"shop"_s);
        QTest::newRow("nothing") << u"zzz"_s << none;
    }

    void matchesAsFoldingEachTime()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, tag);
        const QList<TaskItem> tasks = parse(fixture);
        const SearchTexts texts = SearchTexts::build({ { noteURL, tasks } });
        const QString folded = ListQueries::searchable(query);
        const std::optional<QString> foldedTag
            = tag ? std::optional(ListQueries::searchable(*tag)) : std::nullopt;
        const qsizetype before = SearchTexts::foldedOnDemand();
        for (const TaskItem *task : everyTask(tasks)) {
            QCOMPARE(texts.matches(*task, folded, foldedTag),
                ListQueries::matchesFilter(*task, folded, foldedTag));
        }
        QCOMPARE(SearchTexts::foldedOnDemand() - before, 0);
        QCOMPARE(ListQueries::filterTree(tasks, folded, foldedTag, &texts),
            ListQueries::filterTree(tasks, folded, foldedTag));
    }

    // A task keeps a folded text of its own only when folding does more than make its Latin
    // capitals small: nearly every task is read in place. Either way it is found by its fold.
    void onlyATextFoldedBeyondItsCapitalsKeepsACopy_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("copies");
        QTest::newRow("small letters") << u"already lower"_s << 0;
        QTest::newRow("capitals A-Z") << u"Buy MILK"_s << 0;
        QTest::newRow("Latin-1 capitals") << u"Übersicht À Þ"_s << 0;
        QTest::newRow("sharp s and times sign") << u"STRASSE Straße 2×3"_s << 0;
        QTest::newRow("emoji and composed letters") << u"Café 👍🏽"_s << 0;
        QTest::newRow("decomposed letter") << u"Café"_s << 1;
        QTest::newRow("Kelvin sign") << u"K units"_s << 1;
        QTest::newRow("capital beyond Latin-1") << u"Łódź"_s << 1;
        QTest::newRow("Greek capital") << u"Ωmega"_s << 1;
    }

    void onlyATextFoldedBeyondItsCapitalsKeepsACopy()
    {
        QFETCH(QString, text);
        QFETCH(int, copies);
        const QList<TaskItem> tasks = parse(u"- [ ] "_s + text + u"\n"_s);
        QCOMPARE(tasks.size(), 1);
        const SearchTexts texts = SearchTexts::build({ { noteURL, tasks } });
        QCOMPARE(texts.foldedCopies(), copies);
        const QString folded = ListQueries::searchable(text);
        QCOMPARE(texts.forms(tasks.first()).text, folded);
        QVERIFY(texts.matches(tasks.first(), folded, std::nullopt));
        QVERIFY(texts.matches(tasks.first(), folded.right(2), std::nullopt));
        QVERIFY(!texts.matches(tasks.first(), text.toUpper(), std::nullopt));
    }

    // The same filters and more over the forms laid end to end, every task numbered before
    // its subtasks.
    void laidOutFormsFindTheSame_data()
    {
        matchesAsFoldingEachTime_data();
        const std::optional<QString> none;
        QTest::newRow("query in the last subtask only") << u"semi"_s << none;
        QTest::newRow("query found twice in one task") << u"e"_s << none;
        QTest::newRow("two tasks end to end") << u"br\u00fbl\u00e9estrasse"_s << none;
        QTest::newRow("text into its tag") << u"#lowerlower"_s << none;
        QTest::newRow("tag is exact, not its end") << QString() << std::optional(u"hop"_s);
        QTest::newRow("search and tag on different tasks") << u"call"_s << std::optional(u"shop"_s);
    }

    void laidOutFormsFindTheSame()
    {
        QFETCH(QString, query);
        QFETCH(std::optional<QString>, tag);
        const QList<TaskItem> tasks = parse(fixture + u"    - [ ] Semi\n- [ ] shop #shophop\n"_s);
        const SearchTexts texts = SearchTexts::build({ { noteURL, tasks } });
        const ListSearchIndex index(nullptr, TaskList::today, sharedTasks(tasks), texts);
        const QList<const TaskItem *> all = everyTask(tasks);
        QCOMPARE(index.rootCount(), tasks.size());
        QCOMPARE(index.size(), all.size());
        QCOMPARE(index.treeSize(0), 3);
        QCOMPARE(index.treeSize(1), 1);

        const QString folded = ListQueries::searchable(query);
        const std::optional<QString> foldedTag
            = tag ? std::optional(ListQueries::searchable(*tag)) : std::nullopt;
        const std::optional<std::vector<char>> found = index.matches(folded, foldedTag);
        QVERIFY(found);
        for (qsizetype node = 0; node < all.size(); ++node) {
            QCOMPARE(bool((*found)[size_t(node)]),
                ListQueries::matchesFilter(*all.at(node), folded, foldedTag));
        }
    }

    // The marks that part the laid out forms cannot be told from a query or a text holding
    // them: the caller matches task by task.
    void marksInAQueryOrTextAreLeftToTheCaller()
    {
        const QList<TaskItem> plain = parse(u"- [ ] one\n- [ ] two\n"_s);
        const SearchTexts plainTexts = SearchTexts::build({ { noteURL, plain } });
        const ListSearchIndex index(nullptr, TaskList::inbox, sharedTasks(plain), plainTexts);
        QVERIFY(index.matches(u"one"_s, std::nullopt));
        QVERIFY(!index.matches(u"one\u0000two"_s, std::nullopt));
        QVERIFY(!index.matches(QString(), u"x\u0001"_s));

        QList<TaskItem> marked = plain;
        marked[0].text = u"one\u0001"_s;
        const SearchTexts markedTexts = SearchTexts::build({ { noteURL, marked } });
        const ListSearchIndex markedIndex(
            nullptr, TaskList::inbox, sharedTasks(marked), markedTexts);
        QVERIFY(!markedIndex.matches(u"two"_s, std::nullopt));
    }

    // A note read again has other tasks: they are folded anew, while an unchanged note's
    // forms carry over.
    void aChangedNoteIsFoldedAgain()
    {
        const QUrl other = QUrl::fromLocalFile(u"/v/b.md"_s);
        const QList<TaskItem> first = parse(u"- [ ] Apple\n"_s);
        const QList<TaskItem> kept
            = TaskParser::parse(u"- [ ] Kept Pear\n"_s, other, ParserSettings(), contextIn("UTC"));
        const SearchTexts before = SearchTexts::build({ { noteURL, first }, { other, kept } });
        const QList<TaskItem> second = parse(u"- [ ] Banana\n"_s);
        const SearchTexts after
            = SearchTexts::build({ { noteURL, second }, { other, kept } }, &before);
        QCOMPARE(after.size(), 2);
        const qsizetype folds = SearchTexts::foldedOnDemand();
        QVERIFY(after.matches(second.first(), u"banana"_s, std::nullopt));
        QVERIFY(!after.matches(second.first(), u"apple"_s, std::nullopt));
        QVERIFY(after.matches(kept.first(), u"kept pear"_s, std::nullopt));
        QCOMPARE(SearchTexts::foldedOnDemand() - folds, 0);
        // A task of no publication, such as a filtered copy, is folded when asked.
        const TaskItem copy = second.first();
        QVERIFY(after.matches(copy, u"banana"_s, std::nullopt));
        QCOMPARE(SearchTexts::foldedOnDemand() - folds, 1);
    }

    // The table of tasks takes what its fill needs, not up to twice that as a table of a power
    // of two did, and every task is still found by its own text.
    void theTableFitsTheTasks_data()
    {
        QTest::addColumn<int>("count");
        QTest::newRow("one") << 1;
        QTest::newRow("just past three quarters of a power of two") << 3073;
        QTest::newRow("many") << 20000;
    }

    void theTableFitsTheTasks()
    {
        QFETCH(int, count);
        QString text;
        for (int i = 0; i < count; ++i)
            text += u"- [ ] Task %1\n"_s.arg(i);
        const QList<TaskItem> tasks = parse(text);
        const SearchTexts texts = SearchTexts::build({ { noteURL, tasks } });
        QCOMPARE(texts.size(), count);
        constexpr qsizetype slotBytes = 16;
        QVERIFY2(texts.tableBytes() <= (count * 4 / 3 + 16) * slotBytes,
            QByteArray::number(texts.tableBytes()).constData());
        for (const TaskItem &task : tasks)
            QVERIFY(texts.matches(task, ListQueries::searchable(task.text), std::nullopt));
        QVERIFY(!texts.matches(tasks.first(), u"task -1"_s, std::nullopt));
    }

    // Thousands of tasks, subtasks among them, in several notes: each is found by its own text
    // and by no other's, whether folded now or carried over from the last fold.
    void everyTaskOfALargeVaultKeepsItsOwnForm()
    {
        TasksByFile tasks;
        const auto noteText = [](int note, int round) {
            QString text;
            for (int i = 0; i < 600; ++i) {
                const QString number
                    = u"%1-%2-%3"_s.arg(note).arg(round).arg(i, 4, 10, QChar(u'0'));
                text += u"- [ ] ITEM Ä"_s + number + u" #Tag\n"_s;
                if (i % 5 == 0)
                    text += u"  - [ ] Sub Ö"_s + number + u"\n"_s;
            }
            return text;
        };
        const auto urlOf = [](int note) { return QUrl::fromLocalFile(u"/v/%1.md"_s.arg(note)); };
        for (int note = 0; note < 4; ++note)
            tasks.insert(urlOf(note),
                TaskParser::parse(
                    noteText(note, 0), urlOf(note), ParserSettings(), contextIn("UTC")));
        const SearchTexts first = SearchTexts::build(tasks);
        TasksByFile changed = tasks;
        changed.insert(urlOf(2),
            TaskParser::parse(noteText(2, 1), urlOf(2), ParserSettings(), contextIn("UTC")));
        const SearchTexts second = SearchTexts::build(changed, &first);

        const qsizetype folds = SearchTexts::foldedOnDemand();
        for (const auto &[texts, vault] :
            { std::pair(&first, &tasks), std::pair(&second, &changed) }) {
            QList<const TaskItem *> all;
            for (const QList<TaskItem> &note : *vault)
                all.append(everyTask(note));
            QCOMPARE(texts->size(), all.size());
            for (qsizetype i = 0; i < all.size(); ++i) {
                const TaskItem &task = *all.at(i);
                const QString own = ListQueries::searchable(task.text);
                const QString other = ListQueries::searchable(all.at((i + 1) % all.size())->text);
                QVERIFY2(texts->matches(task, own, std::nullopt), qPrintable(task.text));
                QVERIFY2(!texts->matches(task, other, std::nullopt), qPrintable(task.text));
                QCOMPARE(texts->matches(task, QString(), u"tag"_s), !task.tags.isEmpty());
            }
        }
        QCOMPARE(SearchTexts::foldedOnDemand() - folds, 0);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SearchTextsTest)
#include "searchtextstest.moc"
