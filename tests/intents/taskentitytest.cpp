// The task entity: its conversion from a parsed task line, the title without tags, unique
// tags, the links of a line, the status words, the subtitle, and the priority enumeration.
#include "intentfixture.h"
#include "intents/entities/taskentity.h"
#include "model/taskparser.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Each test that needs a store builds its own, so rows that reuse the path Home/Chores.md do not
// meet the ids of an earlier row.
struct Fixture : Test::IntentFixture {
    // The note's top-level tasks, after the store has given its lines ids.
    QList<TaskItem> tasks(const QString &note, const QString &text)
    {
        // Has to run for any task that is to become an entity: fromTask gives nothing for a line
        // the store has not seen, as noIdNoEntity shows. The store and the parser get the same
        // text, so the lines agree.
        track(note, text);
        const QUrl url = QUrl::fromLocalFile(disk.path(note));
        return TaskParser::parse(text, url, app.settings, clock.context());
    }
    QUrl root() const { return QUrl::fromLocalFile(disk.root()); }
};

// Keeps order and duplicates, so comparing the result with a list of strings checks both.
QStringList texts(const QList<QUrl> &urls)
{
    QStringList result;
    for (const QUrl &url : urls)
        result.append(url.toString());
    return result;
}

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the table for the slot
// named before the suffix, which then runs once per row. The cells of a new row must follow the
// order and types of the addColumn calls.
class TaskEntityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void titleWithoutTags_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("title");
        QTest::newRow("trailing tags") << u"Buy milk #home #errand"_s << u"Buy milk"_s;
        QTest::newRow("leading tag") << u"#urgent fix the sink"_s << u"fix the sink"_s;
        // The slash and the hyphen belong to the tag, so #area/home-lab goes whole, and the two
        // spaces before it and three after it become one.
        QTest::newRow("nested tag and spaces")
            << u"Plan  #area/home-lab   trip"_s << u"Plan trip"_s;
        // A # straight after a letter does not start a tag.
        QTest::newRow("# inside a word") << u"mail foo#bar"_s << u"mail foo#bar"_s;
        // QString treats null and empty as equal, so either result passes.
        QTest::newRow("only tags") << u"#a #b"_s << QString();
        QTest::newRow("plain") << u"Buy milk"_s << u"Buy milk"_s;
        // Digits alone make a tag, so #1 goes. #x-y/z_w goes but leaves its full stop, #a ends at
        // the exclamation mark and leaves !b, and a # followed by a space stays.
        QTest::newRow("a tag ends at a character it cannot hold")
            << u"Fix #1 and #x-y/z_w. #a!b # c"_s << u"Fix and . !b # c"_s;
        QTest::newRow("tags beyond ASCII") << u"Café #tâche   fini"_s << u"Café fini"_s;
        // The emoji takes two UTF-16 units in a QString, so a position counted in characters would
        // be off by one for the tag after it.
        QTest::newRow("a tag after a word beyond ASCII")
            << u"#x Café  #work 🎉 #été"_s << u"Café 🎉"_s;
        QTest::newRow("ends trimmed") << u" Buy milk\t"_s << u"Buy milk"_s;
        // There is no tag here: the no-break space, the line feed and the em space are each
        // replaced, so white space is tidied even when nothing is removed.
        QTest::newRow("other white space made one space")
            << u"Buy\u00a0milk\nnow\u2003then"_s << u"Buy milk now then"_s;
        QTest::newRow("a line read with its return") << u"Buy milk #home\r"_s << u"Buy milk"_s;
        // A tag may start after a tab, a return or a form feed as well as after a space. What
        // surrounds the two tags between Buy and milk closes up to one space.
        QTest::newRow("tags after tabs, returns and feeds")
            << u"\tBuy\t#home\r#work\nmilk\f#x \r"_s << u"Buy milk"_s;
        QTest::newRow("a return before a tag beyond ASCII")
            << u"Café\r#été done\r"_s << u"Café done"_s;
        QTest::newRow("a vertical tab") << u"Buy\u000b#home milk"_s << u"Buy milk"_s;
    }

    void titleWithoutTags()
    {
        QFETCH(QString, text);
        QFETCH(QString, title);
        QCOMPARE(TaskEntity::titleWithoutTags(text), title);
    }

    void uniqueTags()
    {
        // The first of equal tags keeps its place and case counts, so #A stays beside #a. Sorting
        // by code unit would have put #A first.
        QCOMPARE(TaskEntity::uniqueTags({ u"#a"_s, u"#b"_s, u"#a"_s, u"#A"_s }),
            (QStringList { u"#a"_s, u"#b"_s, u"#A"_s }));
        QCOMPARE(TaskEntity::uniqueTags({ u"#a"_s, u"#a"_s, u"#b"_s, u"#b"_s, u"#c"_s }),
            (QStringList { u"#a"_s, u"#b"_s, u"#c"_s }));
    }

    void extractURLs_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("urls");
        QTest::newRow("sentence punctuation left out")
            << u"see https://example.com/a?b=1, then"_s
            << QStringList { u"https://example.com/a?b=1"_s };
        QTest::newRow("in parentheses")
            << u"(https://a.example/c)"_s << QStringList { u"https://a.example/c"_s };
        // The Markdown target and the bare address are the same URL, so the second adds nothing.
        // The ftp address follows in text order.
        QTest::newRow("found twice, listed once at its first place")
            << u"[plan](https://x.example/p) or https://x.example/p and ftp://files.example/f"_s
            << QStringList { u"https://x.example/p"_s, u"ftp://files.example/f"_s };
        // A Markdown target needs no scheme; it comes back as a relative URL.
        QTest::newRow("relative Markdown target")
            << u"[plan](note-1)"_s << QStringList { u"note-1"_s };
        // The space rules out the whole target: neither its first word nor an encoded form is
        // returned.
        QTest::newRow("target with a space") << u"[x](has space)"_s << QStringList();
        QTest::newRow("mail address")
            << u"write mailto:sam@example.com."_s << QStringList { u"mailto:sam@example.com"_s };
        QTest::newRow("www host") << u"at www.example.org/path!"_s
                                  << QStringList { u"http://www.example.org/path"_s };
        QTest::newRow("no links") << u"Buy milk 📅 2024-05-01"_s << QStringList();
        // The www prefix is found in any case, and QUrl holds host names in lower case, hence the
        // expected text.
        QTest::newRow("host in capitals")
            << u"WWW.EXAMPLE.ORG"_s << QStringList { u"http://www.example.org"_s };
    }

    void extractURLs()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, urls);
        QCOMPARE(texts(TaskEntity::extractURLs(text)), urls);
    }

    void convertsARichTask()
    {
        Fixture f;
        // The indented lines belong to the task above them: two lines of note, then Child, and
        // Grandchild one level deeper. Only Call Sam is top-level, so one task is expected.
        const QString text = u"# Chores\n## Errands\n"
                             u"- [/] Call Sam #home #home [site](https://sam.example) 🔺 🔁 every "
                             u"week ⏳ 2024-05-04 📅 2024-05-06\n"
                             u"    first note\n"
                             u"    second note\n"
                             u"    - [ ] Child\n"
                             u"        - [ ] Grandchild\n"_s;
        const QList<TaskItem> tasks = f.tasks(u"Home/Chores.md"_s, text);
        QCOMPARE(tasks.size(), 1);
        const std::optional<TaskEntity> entity
            = TaskEntity::fromTask(tasks.first(), f.root(), f.store);
        // A failed QVERIFY leaves the test function, so the lines below never read through an
        // empty optional.
        QVERIFY(entity);
        QCOMPARE(entity->id, f.store.identity(tasks.first()).value_or(QString()));
        // Tags, priority, recurrence and dates are taken out, while the link keeps its Markdown
        // form even though its target is also listed in urls.
        QCOMPARE(entity->title, u"Call Sam [site](https://sam.example)"_s);
        QCOMPARE(entity->tags, QStringList { u"#home"_s });
        QCOMPARE(texts(entity->urls), QStringList { u"https://sam.example"_s });
        // The note lines lose their indent and are joined by a line feed; the subtasks are not
        // part of the note.
        QCOMPARE(entity->note, std::optional(u"first note\nsecond note"_s));
        // Only the day is compared, not the time or the zone.
        QCOMPARE(entity->dueDate->date(), QDate(2024, 5, 6));
        QCOMPARE(entity->scheduledDate->date(), QDate(2024, 5, 4));
        QVERIFY(!entity->startDate);
        QVERIFY(!entity->creationDate);
        QVERIFY(!entity->completionDate);
        QVERIFY(!entity->isCompleted);
        // The flag goes with the highest priority, 🔺. The row "open, high" below shows that ⏫ does
        // not set it.
        QVERIFY(entity->isFlagged);
        QCOMPARE(entity->priorityLevel, std::optional(TaskPriorityAppEnum::highest));
        // The rule stops before the next mark, ⏳, and leaves out its own sign.
        QCOMPARE(entity->recurrenceText, std::optional(u"every week"_s));
        QCOMPARE(entity->statusLabel, u"In Progress"_s);
        // The nearest heading above the task wins, so Errands and not Chores.
        QCOMPARE(entity->heading, std::optional(u"Errands"_s));
        QCOMPARE(entity->filePath, u"Home/Chores.md"_s);
        QCOMPARE(entity->list->id, u"Home/Chores.md"_s);
        // Only direct subtasks, themselves without subtasks.
        QCOMPARE(entity->subtasks.size(), 1);
        QCOMPARE(entity->subtasks.first().title, u"Child"_s);
        // Grandchild is in the note so that this check has something to drop.
        QVERIFY(entity->subtasks.first().subtasks.isEmpty());

        const DisplayRepresentation display = entity->displayRepresentation();
        QCOMPARE(display.title, entity->title);
        QCOMPARE(display.subtitle, std::optional(u"Errands"_s));
        QCOMPARE(display.iconName, u"checkbox-symbolic"_s);
    }

    void statusesAndSubtitles_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("label");
        QTest::addColumn<bool>("completed");
        QTest::addColumn<bool>("flagged");
        QTest::newRow("open, high") << u"- [ ] a ⏫"_s << u"Open"_s << false << false;
        QTest::newRow("done") << u"- [x] a ✅ 2024-05-01"_s << u"Done"_s << true << false;
        // Cancelled counts as completed too, so isCompleted means closed rather than done, and the
        // checked icon follows from it.
        QTest::newRow("cancelled") << u"- [-] a"_s << u"Cancelled"_s << true << false;
        // A status character without a word of its own serves as its own label, whereas the ? of
        // the next row has the word Question.
        QTest::newRow("custom") << u"- [~] a"_s << u"~"_s << false << false;
        QTest::newRow("question") << u"- [?] a"_s << u"Question"_s << false << false;
    }

    void statusesAndSubtitles()
    {
        QFETCH(QString, line);
        QFETCH(QString, label);
        QFETCH(bool, completed);
        QFETCH(bool, flagged);
        Fixture f;
        const QList<TaskItem> tasks = f.tasks(u"Home/Chores.md"_s, line + u'\n');
        const std::optional<TaskEntity> entity
            = TaskEntity::fromTask(tasks.first(), f.root(), f.store);
        QVERIFY(entity);
        QCOMPARE(entity->statusLabel, label);
        QCOMPARE(entity->isCompleted, completed);
        QCOMPARE(entity->isFlagged, flagged);
        // Above any heading the subtitle is the list's name.
        QCOMPARE(entity->displayRepresentation().subtitle, std::optional(u"Chores"_s));
        QCOMPARE(entity->displayRepresentation().iconName,
            completed ? u"checkbox-checked-symbolic"_s : u"checkbox-symbolic"_s);
    }

    void noIdNoEntity()
    {
        Fixture f;
        // The result is not needed. The call gives the store one known note, so the miss below
        // concerns b.md and not an empty store.
        f.tasks(u"a.md"_s, u"- [ ] tracked\n"_s);
        const QUrl url = QUrl::fromLocalFile(f.disk.path(u"b.md"_s));
        // Parsed directly instead of through f.tasks, so this line never reaches the store.
        const QList<TaskItem> untracked = TaskParser::parse(
            u"- [ ] never reconciled\n"_s, url, ParserSettings(), f.clock.context());
        QVERIFY(!TaskEntity::fromTask(untracked.first(), f.root(), f.store));
    }

    void aNoteOutsideTheVault()
    {
        Fixture f;
        const QList<TaskItem> tasks = f.tasks(u"Inbox.md"_s, u"- [ ] a\n"_s);
        // A second vault with its own root, which does not contain the Inbox.md tracked above.
        Test::TempVault other;
        const std::optional<TaskEntity> entity
            = TaskEntity::fromTask(tasks.first(), QUrl::fromLocalFile(other.root()), f.store);
        QVERIFY(entity);
        // For a note not below the given root the path is the bare file name, neither absolute nor
        // climbing out of the root, and the list takes the same id.
        QCOMPARE(entity->filePath, u"Inbox.md"_s);
        QCOMPARE(entity->list->id, u"Inbox.md"_s);
    }

    void priorityEnumeration()
    {
        QCOMPARE(
            TaskPriorityAppEnumInfo::fromRawValue(3), std::optional(TaskPriorityAppEnum::medium));
        // With five values and 3 as medium, 6 lies outside the range and gives an empty optional
        // instead of the nearest value.
        QVERIFY(!TaskPriorityAppEnumInfo::fromRawValue(6));
        QCOMPARE(TaskPriorityAppEnumInfo::priority(TaskPriorityAppEnum::highest),
            Priority(Priority::highest));
        // Going to the enumeration and back must return the same level, which also proves that no
        // two levels share a value.
        for (const Priority::Level level : Priority::allCases()) {
            const TaskPriorityAppEnum value = TaskPriorityAppEnumInfo::fromPriority(level);
            QCOMPARE(TaskPriorityAppEnumInfo::priority(value), Priority(level));
        }
        QCOMPARE(TaskPriorityAppEnumInfo::title(TaskPriorityAppEnum::low), u"Low"_s);
        QVERIFY(TaskPriorityAppEnum::lowest < TaskPriorityAppEnum::highest);
        QCOMPARE(TaskPriorityAppEnumInfo::allCases.size(), size_t(5));
    }
};

} // namespace Quorrel

// The .moc file included next holds the meta-object code for the Q_OBJECT class above. It must
// come after the class, and the test does not link without it.
QRL_TEST_MAIN(Quorrel::TaskEntityTest)
#include "taskentitytest.moc"
