/*
 * Checks how TaskParser turns the text of a note into a tree of tasks, and that its reading agrees
 * with TaskLine, which handles single lines. The structure slots print the tree as short outline
 * lines and compare them with the table, while other slots look at fields, headings, ids and the
 * URL shared by a note's tasks. The last two pairs run over fixture notes: every checkbox task
 * found must be readable by TaskLine with the same fields, and every task line must survive
 * rendering unchanged in meaning.
 */
#include <QObject>
#include <QTest>

#include "model/fileurl.h"
#include "model/taskline.h"
#include "model/taskparser.h"
#include "model/text.h"
#include "testlib/fixtures.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Test::Fixtures;

namespace {

// The space in the name matters: the encoded text used in ids has %20 there and differs from the
// plain path.
const QUrl noteUrl = QUrl::fromLocalFile(u"/vault/Projects/My Note.md"_s);

using Quorrel::Test::contextIn;

// CR and LF shown, so that a table row can state them.
QString visible(QString text)
{
    return text.replace(u'\r', u"\\r"_s);
}

// One line per task, subtasks indented by two spaces: the title, then "L" line index,
// "n" line count, "i" indent, the status when not open, the group heading and the
// description lines.
void outline(const QList<TaskItem> &tasks, int depth, QStringList &out)
{
    for (const TaskItem &task : tasks) {
        QString line = QString(depth * 2, u' ') + visible(task.text) + u" L"_s
            + QString::number(task.lineIndex) + u" n"_s + QString::number(task.lineCount) + u" i"_s
            + QString::number(task.indentLevel);
        // Parts with their default value are left out, so a row names only what is special about a
        // task: a status other than open, a heading, description lines.
        if (task.status != TaskStatus())
            line += u" s="_s + task.status.character();
        if (task.groupHeading)
            line += u" g="_s + visible(*task.groupHeading);
        if (!task.descriptionLines.isEmpty())
            line += u" d="_s + visible(task.descriptionLines.join(u'|'));
        out.append(line);
        // The depth here is the nesting found by the parser, while "i" is the indent in the
        // source. They can differ: a task indented by two under no parent prints at depth 0 with
        // i2.
        outline(task.subtasks, depth + 1, out);
    }
}

QStringList outline(const QList<TaskItem> &tasks)
{
    QStringList out;
    outline(tasks, 0, out);
    return out;
}

// Puts each task directly before its subtasks, so checks in a loop reach all levels and not just
// the top one.
QList<TaskItem> flattened(const QList<TaskItem> &tasks)
{
    QList<TaskItem> all;
    for (const TaskItem &task : tasks) {
        all.append(task);
        all.append(flattened(task.subtasks));
    }
    return all;
}

QString day(const std::optional<QDateTime> &date, const DateContext &context)
{
    return date ? TaskLine::dayString(*date, context.zone) : u"-"_s;
}

} // namespace

class TaskParserTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void structure_data();
    void structure();
    void taskFields_data();
    void taskFields();
    void parseHeading_data();
    void parseHeading();
    void ids();
    void aNotesTasksHoldOneUrl_data();
    void aNotesTasksHoldOneUrl();
    void crlfNote();
    void datesInTheZone();
    void everyTaskIsATaskLine_data();
    void everyTaskIsATaskLine();
    void renderingIsStable_data();
    void renderingIsStable();
};

void TaskParserTest::structure_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<bool>("alternateBullets");
    QTest::addColumn<bool>("todoLines");
    QTest::addColumn<QString>("filterTag"); // "" for none
    QTest::addColumn<QStringList>("expected");

    const QString F = u"```"_s;
    // Takes the expected outline third, so that plain rows can leave out the switches, and puts it
    // last in the table to match the columns. The defaults are both switches off and no filter.
    const auto row = [](const char *name, const QStringList &lines, const QStringList &expected,
                         bool alternate = false, bool todo = false, const QString &filter = {}) {
        QTest::newRow(name) << lines << alternate << todo << filter << expected;
    };

    // Nesting.
    row("nested with line counts",
        { u"- [ ] A"_s, u"  - [ ] B"_s, u"    - [ ] C"_s, u"  - [ ] D"_s },
        { u"A L0 n4 i0"_s, u"  B L1 n2 i2"_s, u"    C L2 n1 i4"_s, u"  D L3 n1 i2"_s });
    // The count covers the task's own line, its descriptions and everything nested. For C it is 1
    // + 1 = 2, for B 1 + 2 = 3, and for A 1 + 2 notes + 3 + 1 = 7.
    row("nested with line count 7",
        { u"- [ ] A"_s, u"  note one"_s, u"  - [ ] B"_s, u"    - [ ] C"_s, u"      about C"_s,
            u"  note two"_s, u"  - [ ] D"_s },
        { u"A L0 n7 i0 d=note one|note two"_s, u"  B L2 n3 i2"_s, u"    C L3 n2 i4 d=about C"_s,
            u"  D L6 n1 i2"_s });
    row("tab nests under no indent", { u"- [ ] A"_s, u"\t- [ ] B"_s },
        { u"A L0 n2 i0"_s, u"  B L1 n1 i1"_s });
    // A tab counts as one character of indent, whatever its width on screen. C with indent 1 is
    // therefore not below B with 2, but it is still below A with 0.
    row("tab counts one against two spaces", { u"- [ ] A"_s, u"  - [ ] B"_s, u"\t- [ ] C"_s },
        { u"A L0 n3 i0"_s, u"  B L1 n1 i2"_s, u"  C L2 n1 i1"_s });
    // After the blank line no task is open, so B becomes a top-level task although it keeps its
    // indent of 2, and A's count stays at 1.
    row("blank line ends nesting", { u"- [ ] A"_s, u""_s, u"  - [ ] B"_s },
        { u"A L0 n1 i0"_s, u"B L2 n1 i2"_s });
    row("white-space line ends nesting", { u"- [ ] A"_s, u" \u00A0\t"_s, u"  - [ ] B"_s },
        { u"A L0 n1 i0"_s, u"B L2 n1 i2"_s });

    // Description lines.
    row("descriptions attach to an ancestor",
        { u"- [ ] A"_s, u"  note one"_s, u"  - [ ] B"_s, u"  note two"_s },
        { u"A L0 n4 i0 d=note one|note two"_s, u"  B L2 n1 i2"_s });
    // The note's indent of 4 is deeper than B's 2, so it goes to B. In the row above, "note two"
    // has an indent of 2, the same as B, and goes to A.
    row("continuation indented four spaces belongs to the subtask",
        { u"- [ ] A"_s, u"  - [ ] B"_s, u"    note"_s },
        { u"A L0 n3 i0"_s, u"  B L1 n2 i2 d=note"_s });
    // Only the indentation is taken off a description; the two spaces at its end are kept.
    row("tab-indented notes under a task", { u"- [ ] A"_s, u"\tfirst note"_s, u"\t\tdeeper  "_s },
        { u"A L0 n3 i0 d=first note|deeper  "_s });
    // The blank line has closed A, so the indented text has no task to describe and is dropped
    // rather than attached to A.
    row("indented code after a paragraph is skipped",
        { u"- [ ] A"_s, u""_s, u"    code"_s, u"  - [ ] B"_s },
        { u"A L0 n1 i0"_s, u"B L3 n1 i2"_s });
    // Text without indent closes A. The deeper line after it then belongs to no task, and A's
    // count stays at 1.
    row("plain text pops the task", { u"- [ ] A"_s, u"plain text"_s, u"  more"_s },
        { u"A L0 n1 i0"_s });
    row("plain bullet is a description", { u"- [ ] A"_s, u"  - plain bullet"_s },
        { u"A L0 n2 i0 d=- plain bullet"_s });
    row("fenced lines are skipped", { u"- [ ] A"_s, F, u"x"_s, F, u"  - [ ] B"_s },
        { u"A L0 n2 i0"_s, u"  B L4 n1 i2"_s });
    // The skipped blocks still count as lines, which is why the one real task has index 9.
    row("tasks in front matter, comments and fences are none",
        { u"---"_s, u"- [ ] fm"_s, u"---"_s, u"<!--"_s, u"- [ ] comment"_s, u"-->"_s, F,
            u"- [ ] code"_s, F, u"- [ ] real"_s },
        { u"real L9 n1 i0"_s });

    // Headings.
    row("group heading kept by lower levels",
        { u"## Home"_s, u"- [ ] A"_s, u"### Sub"_s, u"  - [ ] B"_s, u"# Top"_s, u"- [ ] C"_s },
        { u"A L1 n1 i0 g=Home"_s, u"B L3 n1 i2 g=Home"_s, u"C L5 n1 i0"_s });
    // A heading of any level closes the open tasks, so B, C and D are top-level despite their
    // indent. Levels four to six leave the group heading alone, whereas "# Top" in the row above
    // removes it.
    row("levels four to six end nesting only",
        { u"## Work"_s, u"- [ ] A"_s, u"#### four"_s, u"  - [ ] B"_s, u"##### five"_s,
            u"  - [ ] C"_s, u"###### six"_s, u"  - [ ] D"_s },
        { u"A L1 n1 i0 g=Work"_s, u"B L3 n1 i2 g=Work"_s, u"C L5 n1 i2 g=Work"_s,
            u"D L7 n1 i2 g=Work"_s });
    row("indented and trimmed heading", { u"  ##  Far  Away  "_s, u"- [ ] A"_s },
        { u"A L1 n1 i0 g=Far  Away"_s });
    // Seven hashes are ordinary text without indent. They close A like any such line, but Home
    // remains the group.
    row("seven hashes are no heading",
        { u"## Home"_s, u"- [ ] A"_s, u"####### x"_s, u"  - [ ] B"_s },
        { u"A L1 n1 i0 g=Home"_s, u"B L3 n1 i2 g=Home"_s });
    // A heading needs a space after its hashes and then a title. The three lines lack one or both,
    // so they stay descriptions of A.
    row("hash words are no heading", { u"- [ ] A"_s, u"  #Home"_s, u"  #todo buy"_s, u"  ##"_s },
        { u"A L0 n4 i0 d=#Home|#todo buy|##"_s });
    row("heading in a code block is ignored",
        { u"## Home"_s, F, u"# not a heading"_s, F, u"- [ ] A"_s }, { u"A L4 n1 i0 g=Home"_s });

    // Checkbox shapes.
    row("checkbox shapes",
        { u"- [ ]"_s, u"- [ ] "_s, u"- [ ]x"_s, u"- [X] Done"_s, u"- [~] x"_s, u"- [👍🏽] ok"_s,
            u"- []] odd"_s },
        { u" L1 n1 i0"_s, u"x L2 n1 i0"_s, u"Done L3 n1 i0 s=x"_s, u"x L4 n1 i0 s=~"_s,
            u"ok L5 n1 i0 s=👍🏽"_s, u"odd L6 n1 i0 s=]"_s });
    row("alternate bullet off", { u"* [ ] A"_s, u"+ [ ] B"_s }, {});
    row("alternate bullet on", { u"* [ ] A"_s, u"+ [ ] B"_s }, { u"A L0 n1 i0"_s, u"B L1 n1 i0"_s },
        true);
    // A bullet switched off does not make the line vanish: below an open task it is kept as a
    // description, box included.
    row("alternate bullet off makes a description", { u"- [ ] A"_s, u"  * [ ] B"_s },
        { u"A L0 n2 i0 d=* [ ] B"_s });

    // Global filter.
    row("global filter",
        { u"- [ ] Call #Work"_s, u"- [ ] Plan #workshop"_s, u"- [ ] Call"_s,
            u"- [ ] Move #work/home"_s, u"- [ ] Just work"_s },
        { u"Call #Work L0 n1 i0"_s, u"Plan #workshop L1 n1 i0"_s, u"Move #work/home L3 n1 i0"_s },
        false, false, u"work"_s);
    // The filter is compared without the white space around it. As the row above shows, it matches
    // the beginning of a tag: "work" lets #workshop and #work/home through, but not the bare word.
    row("global filter trimmed", { u"- [ ] Call #work"_s }, { u"Call #work L0 n1 i0"_s }, false,
        false, u"  work\t"_s);
    // A filter of white space alone, the no-break space included, must act as no filter. Matched
    // literally it would hide each task.
    row("blank global filter filters nothing", { u"- [ ] Call"_s }, { u"Call L0 n1 i0"_s }, false,
        false, u" \u00A0 "_s);
    // B lacks the tag and is no task of its own, but it is not lost: it becomes description text
    // of A and still counts as one of A's lines.
    row("filtered-out subtask becomes a description", { u"- [ ] A #work"_s, u"  - [ ] B"_s },
        { u"A #work L0 n2 i0 d=- [ ] B"_s }, false, false, u"work"_s);
    // Ü and ü have to match, which a comparison that folds only the letters A to Z would miss.
    row("global filter matches case-insensitively beyond ASCII", { u"- [ ] Plan #ÜBERSICHT"_s },
        { u"Plan #ÜBERSICHT L0 n1 i0"_s }, false, false, u"übersicht"_s);

    // Lines tagged #todo.
    row("todo lines", { u"Buy milk #todo"_s, u"- Pay #todo 📅 2024-05-01"_s, u"#todo first"_s },
        { u"Buy milk #todo L0 n1 i0"_s, u"- Pay #todo L1 n1 i0"_s, u"#todo first L2 n1 i0"_s },
        false, true);
    // Only the exact lower-case tag at the start of a word turns a plain line into a task.
    row("not todo lines", { u"#todos"_s, u"x#todo"_s, u"#TODO"_s, u"a_#todo"_s }, {}, false, true);
    row("todo line is never a parent", { u"Buy #todo"_s, u"  - [ ] sub"_s },
        { u"Buy #todo L0 n1 i0"_s, u"sub L1 n1 i2"_s }, false, true);
    row("todo line under a task", { u"- [ ] A"_s, u"  call #todo"_s, u"  note"_s },
        { u"A L0 n3 i0 d=note"_s, u"  call #todo L1 n1 i2"_s }, false, true);
    row("todo setting off", { u"Buy milk #todo"_s }, {});
    // The line has the shape of a checkbox but its bullet is switched off. The tag must not bring
    // it back by the other way, or the bullet setting would have no effect on such lines.
    row("checkbox line rejected by a setting is no todo line", { u"* [ ] A #todo"_s }, {}, false,
        true);

    // Mended lines.
    row("block id kept out of the rule", { u"- [ ] Water 🔁 every week ^abc-1"_s },
        { u"Water ^abc-1 L0 n1 i0"_s });
}

void TaskParserTest::structure()
{
    QFETCH(QStringList, lines);
    QFETCH(bool, alternateBullets);
    QFETCH(bool, todoLines);
    QFETCH(QString, filterTag);

    ParserSettings settings;
    settings.allowAlternateBullets = alternateBullets;
    settings.includeTodoTaggedLines = todoLines;
    // The empty string leaves the setting at its default. A blank but non-empty filter is passed
    // on, so that the parser's own handling of it is tested.
    if (!filterTag.isEmpty())
        settings.globalFilterTag = filterTag;
    const QList<TaskItem> tasks
        = TaskParser::parse(Text::joinLines(lines), noteUrl, settings, contextIn("UTC"));
    QTEST(outline(tasks), "expected");
    for (const TaskItem &task : flattened(tasks)) {
        QCOMPARE(task.sourceFile, noteUrl);
        // The stored count has to agree with one worked out anew from the parts, on every level of
        // the tree. Code that changes descriptions or subtasks can thus use lineCountFor to get it
        // right.
        QCOMPARE(task.lineCount, TaskItem::lineCountFor(task.descriptionLines, task.subtasks));
    }
}

void TaskParserTest::taskFields_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<bool>("todoLines");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rawText");
    QTest::addColumn<QStringList>("tags");
    QTest::addColumn<QString>("dates"); // start scheduled due done
    QTest::addColumn<int>("priority"); // 0: none
    QTest::addColumn<QString>("rule"); // "-": none

    // The title loses the metadata and the raw text keeps it. The tag is in both and is also
    // listed without its hash.
    QTest::newRow("metadata") << u"- [ ] Pay rent #home ⏫ 🔁 every month 📅 2024-05-01"_s << false
                              << u"Pay rent #home"_s
                              << u"Pay rent #home ⏫ 🔁 every month 📅 2024-05-01"_s
                              << QStringList { u"home"_s } << u"- - 2024-05-01 -"_s << 4
                              << u"every month"_s;
    QTest::newRow("spaces only trimmed from raw text")
        << u"- [ ]  Two spaces  "_s << false << u"Two spaces"_s << u"Two spaces"_s << QStringList()
        << u"- - - -"_s << 0 << u"-"_s;
    // The title is trimmed of tabs too, whereas the raw text only loses plain spaces at its ends,
    // so both tabs are still there.
    QTest::newRow("tabs stay in raw text") << u"- [x]\tTab\t"_s << false << u"Tab"_s << u"\tTab\t"_s
                                           << QStringList() << u"- - - -"_s << 0 << u"-"_s;
    QTest::newRow("empty title") << u"- [ ] "_s << false << u""_s << u""_s << QStringList()
                                 << u"- - - -"_s << 0 << u"-"_s;
    // The raw text starts behind the first "]", even though that one is the status, so the closing
    // bracket is part of it. The title starts behind the second one.
    QTest::newRow("bracket status keeps it in raw text")
        << u"- []] odd"_s << false << u"odd"_s << u"] odd"_s << QStringList() << u"- - - -"_s << 0
        << u"-"_s;
    QTest::newRow("todo line") << u"  Buy milk #todo ⏳ 2024-05-02  "_s << true
                               << u"Buy milk #todo"_s << u"Buy milk #todo ⏳ 2024-05-02  "_s
                               << QStringList { u"todo"_s } << u"- 2024-05-02 - -"_s << 0 << u"-"_s;
    // Without a checkbox the bullet is just text, so it stays in the title.
    QTest::newRow("todo line keeps its bullet")
        << u"- Pay #todo 📅 2024-05-01"_s << true << u"- Pay #todo"_s
        << u"- Pay #todo 📅 2024-05-01"_s << QStringList { u"todo"_s } << u"- - 2024-05-01 -"_s << 0
        << u"-"_s;
}

void TaskParserTest::taskFields()
{
    QFETCH(QString, line);
    QFETCH(bool, todoLines);
    ParserSettings settings;
    settings.includeTodoTaggedLines = todoLines;
    const DateContext context = contextIn("Europe/Berlin");
    const QList<TaskItem> tasks = TaskParser::parse(line, noteUrl, settings, context);
    // Each row is a note of one line, and the reference to the first task below needs the list not
    // to be empty.
    QCOMPARE(tasks.size(), 1);
    const TaskItem &task = tasks.first();
    QTEST(task.text, "text");
    QTEST(task.rawText, "rawText");
    QTEST(task.tags.toList(), "tags");
    // Wrapped in QString so that QTEST compares two values of the same type, even where + yields a
    // string builder expression.
    QTEST(QString(day(task.start, context) + u' ' + day(task.scheduled, context) + u' '
              + day(task.due, context) + u' ' + day(task.done, context)),
        "dates");
    QTEST(task.priority ? task.priority->rawValue() : 0, "priority");
    QTEST(task.recurrence ? task.recurrence->raw : u"-"_s, "rule");
    // Such a line has no box to read a status from, so it has to come out open.
    if (todoLines)
        QCOMPARE(task.status, TaskStatus());
}

void TaskParserTest::parseHeading_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("level"); // 0: no heading
    QTest::addColumn<QString>("title");

    QTest::newRow("level 2") << u"## Home"_s << 2 << u"Home"_s;
    QTest::newRow("indented, trailing spaces") << u"  ## Home  "_s << 2 << u"Home"_s;
    QTest::newRow("level 1") << u"# A"_s << 1 << u"A"_s;
    QTest::newRow("level 6") << u"###### Six"_s << 6 << u"Six"_s;
    // All three spaces after the hashes are dropped, while the two inside the title stay.
    QTest::newRow("inner spaces kept") << u"###   a  b"_s << 3 << u"a  b"_s;
    QTest::newRow("no space") << u"#Home"_s << 0 << QString();
    QTest::newRow("tag") << u"#todo buy milk"_s << 0 << QString();
    QTest::newRow("seven") << u"####### x"_s << 0 << QString();
    QTest::newRow("only hashes") << u"##"_s << 0 << QString();
    QTest::newRow("hashes and spaces") << u"##   "_s << 0 << QString();
    // A tab does not stand in for the space after the hashes, though white space such as the
    // no-break space in the next row is accepted in front of them.
    QTest::newRow("tab after hashes") << u"##\tx"_s << 0 << QString();
    QTest::newRow("no-break space before") << u"\u00A0# x"_s << 1 << u"x"_s;
    // The CR is kept in the title, so callers that show a heading from a CRLF note have to expect
    // it there.
    QTest::newRow("CR stays in the title") << u"## Home\r"_s << 2 << u"Home\r"_s;
    QTest::newRow("text") << u"Home"_s << 0 << QString();
}

void TaskParserTest::parseHeading()
{
    QFETCH(QString, line);
    QFETCH(int, level);
    QFETCH(QString, title);
    const std::optional<TaskParser::Heading> heading = TaskParser::parseHeading(line);
    // Level 0 in the table stands for no heading at all, so the presence of a value is checked
    // first and its content only when there is one.
    QCOMPARE(heading.has_value(), level > 0);
    if (heading)
        QCOMPARE(*heading, (TaskParser::Heading { level, title }));
}

void TaskParserTest::aNotesTasksHoldOneUrl_data()
{
    QTest::addColumn<QUrl>("url");
    // Whether the tasks' URL is made from the ids' text, its path a part of it, rather than the
    // one given (a copy of the ids' text with its escapes undone would cost a text more).
    QTest::addColumn<bool>("fromIdText");

    // Nothing in this path needs escaping, so the ids' text contains the path letter for letter
    // and the tasks' URL can use it.
    QTest::newRow("plain path") << QUrl::fromLocalFile(u"/vault/Projects/Plan-2.md"_s) << true;
    // The ids' text has %20 where the path has a space. The path is then no part of that text, and
    // the tasks hold the URL that was passed in.
    QTest::newRow("escaped space") << QUrl::fromLocalFile(u"/vault/Projects/My Note.md"_s) << false;
    QTest::newRow("escaped non-ASCII") << QUrl::fromLocalFile(u"/vault/Übersicht.md"_s) << false;
}

// A scan keeps a URL per note with tasks for the whole run: the note's tasks, subtasks
// included, hold one, equal to the one given.
void TaskParserTest::aNotesTasksHoldOneUrl()
{
    QFETCH(QUrl, url);
    QFETCH(bool, fromIdText);

    const QList<TaskItem> tasks
        = TaskParser::parse(u"- [ ] A\n\t- [ ] B\n- [ ] C\n"_s, url, {}, contextIn("UTC"));
    QCOMPARE(tasks.size(), 2);
    QCOMPARE(tasks[0].subtasks.size(), 1);
    // A copy is enough for looking at the pointer: QUrl is implicitly shared, so the copy refers
    // to the same data as the task's URL.
    QUrl held = tasks[0].sourceFile;
    QCOMPARE(held, url);
    QCOMPARE(qHash(held), qHash(url));
    // Equal URLs could still be separate allocations, so the pointers are compared. One check
    // covers another top-level task and one a subtask.
    for (QUrl other : { tasks[1].sourceFile, tasks[0].subtasks.begin()->sourceFile })
        QCOMPARE(other.data_ptr(), held.data_ptr());
    // In the plain case the data must differ from the URL passed in, and in the escaped cases it
    // must be the very same. The test fails if either choice changes.
    QCOMPARE(held.data_ptr() != url.data_ptr(), fromIdText);
    QVERIFY(tasks[0].id.toString().startsWith(FileUrl::toText(url) + u'#'));
}

void TaskParserTest::ids()
{
    // The third task has extra spaces around its A. They are trimmed from the raw text, so it
    // equals that of the first task although the line differs.
    const QString text = u"# Tasks\n\n- [ ] A\n- [ ] B\n- [ ]  A  \n"_s;
    const DateContext context = contextIn("UTC");
    const QList<TaskItem> first = TaskParser::parse(text, noteUrl, {}, context);
    const QList<TaskItem> second = TaskParser::parse(text, noteUrl, {}, context);
    QCOMPARE(first.size(), 3);
    QCOMPARE(first, second);

    const QString prefix = FileUrl::toText(noteUrl);
    QCOMPARE(prefix, u"file:///vault/Projects/My%20Note.md"_s);
    QVERIFY2(
        first[0].id.toString().startsWith(prefix + u"#2#"_s), qPrintable(first[0].id.toString()));
    QVERIFY(first[1].id.toString().startsWith(prefix + u"#3#"_s));
    // The hash is of the raw text: equal raw texts on other lines hash alike.
    const QString hashA = first[0].id.toString().section(u'#', -1);
    QVERIFY(!hashA.isEmpty());
    bool isNumber = false;
    // The last part must read as a decimal number that fits a signed 64-bit integer.
    hashA.toLongLong(&isNumber);
    QVERIFY(isNumber);
    QCOMPARE(first[2].id.toString().section(u'#', -1), hashA);
    QVERIFY(first[1].id.toString().section(u'#', -1) != hashA);
    // Canonically equivalent raw texts are one text.
    const QList<TaskItem> nfd = TaskParser::parse(u"- [ ] cafe\u0301"_s, noteUrl, {}, context);
    // One note spells é as a letter with a combining mark, the other as one code point. The ids
    // must agree, so the hash cannot be taken over the code units as they stand.
    const QList<TaskItem> nfc = TaskParser::parse(u"- [ ] caf\u00E9"_s, noteUrl, {}, context);
    QCOMPARE(nfd[0].id.toString(), nfc[0].id.toString());
    // The next run (another process's hash seed) reads the note's tasks the same: the task
    // cache hands them over.
    QHashSeed::resetRandomGlobalSeed();
    const QList<TaskItem> nextRun = TaskParser::parse(text, noteUrl, {}, context);
    // Comes before the comparison on purpose: QCOMPARE returns on a mismatch, and the random seed
    // would then stay in force for the slots that follow.
    QHashSeed::setDeterministicGlobalSeed();
    QCOMPARE(nextRun, first);
}

void TaskParserTest::crlfNote()
{
    const QString text = u"## Home\r\n- [ ] Pay 📅 2024-05-01\r\n  - [ ] Sub\r\n\tnote\r\n\r\n"
                         "  - [ ] After CR line\r\n- [ ] Water 🔁 every day\r\n"_s;
    const DateContext context = contextIn("UTC");
    const QList<TaskItem> tasks = TaskParser::parse(text, noteUrl, {}, context);
    QCOMPARE(outline(tasks),
        (QStringList { u"Pay\\r L1 n3 i0 g=Home\\r d=note\\r"_s, u"  Sub\\r L2 n1 i2 g=Home\\r"_s,
            u"After CR line\\r L5 n1 i2 g=Home\\r"_s, u"Water\\r L6 n1 i0 g=Home\\r"_s }));
    QCOMPARE(tasks[0].rawText, u"Pay 📅 2024-05-01\r"_s);
    QCOMPARE(day(tasks[0].due, context), u"2024-05-01"_s);
    QCOMPARE(tasks[2].rawText, u"Water 🔁 every day\r"_s);
    // The CR that ends the raw text must not get into the rule, or "every day" would not compare
    // equal.
    QCOMPARE(tasks[2].recurrence, RecurrenceRule { u"every day"_s });
}

void TaskParserTest::datesInTheZone()
{
    for (const char *zone : { "UTC", "Europe/Berlin", "America/New_York" }) {
        const DateContext context = contextIn(zone);
        // Summer time begins in Berlin on this day, at 02:00. Its midnight is therefore still at
        // UTC+1, and an offset taken from later in the day would be an hour off.
        const QList<TaskItem> tasks
            = TaskParser::parse(u"- [ ] a 📅 2024-03-31"_s, noteUrl, {}, context);
        QCOMPARE(tasks.size(), 1);
        QCOMPARE(tasks[0].due, context.startOfDay(QDate(2024, 3, 31)));
    }
}

void TaskParserTest::everyTaskIsATaskLine_data()
{
    QTest::addColumn<QString>("fixture");
    const QStringList names = Fixtures::fileNames(u"tasknotes"_s, u"*.md"_s);
    // A missing or renamed fixture folder has to fail here, not leave the slot with no rows to
    // run.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

// The line reader of the rewrites accepts every line the parser shows as a checkbox task,
// and reads the same status and metadata from it.
void TaskParserTest::everyTaskIsATaskLine()
{
    QFETCH(QString, fixture);
    const QString text = Fixtures::text(u"tasknotes/"_s + fixture);
    QVERIFY(!text.isEmpty());
    const QStringList lines = Text::splitLines(text);
    ParserSettings settings;
    // TaskLine accepts the bullets * and + as well, so the parser has to show those lines too for
    // the two readers to be compared on them.
    settings.allowAlternateBullets = true;
    const DateContext context = contextIn("Europe/Berlin");
    const QList<TaskItem> tasks = flattened(TaskParser::parse(text, noteUrl, settings, context));
    // Makes sure the loop has something to check; a parser that found next to nothing would
    // otherwise pass.
    QVERIFY(tasks.size() > 5);
    for (const TaskItem &task : tasks) {
        // The index is only valid against the same text split by Text::splitLines, and it counts
        // from zero.
        const QString &line = lines.at(task.lineIndex);
        const std::optional<TaskLine> parsed = TaskLine::parse(line, context);
        QVERIFY2(parsed, qPrintable(line));
        QCOMPARE(parsed->status, task.status);
        // A row shows runs of spaces halved, those where metadata was taken out too; the line
        // keeps one space there and its own runs as written. The words are the same.
        const auto words = [](const QString &written) {
            return written.split(u' ', Qt::SkipEmptyParts).join(u' ');
        };
        QCOMPARE(words(parsed->text), words(task.text));
        QCOMPARE(parsed->due, task.due);
        QCOMPARE(parsed->scheduled, task.scheduled);
        QCOMPARE(parsed->start, task.start);
        QCOMPARE(parsed->done, task.done);
        QCOMPARE(parsed->priority, task.priority);
        QCOMPARE(parsed->recurrence, task.recurrence);
    }
}

void TaskParserTest::renderingIsStable_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<QByteArray>("zone");
    const QStringList names = Fixtures::fileNames(u"tasknotes"_s, u"*.md"_s);
    QVERIFY(!names.isEmpty());
    for (const QString &name : names) {
        // Each fixture gets a row for each zone, with both in the row name, so a failure tells
        // which pair broke.
        for (const QByteArray zone : { "UTC", "Europe/Berlin", "America/New_York" })
            QTest::addRow("%s %s", qPrintable(name), zone.constData()) << name << zone;
    }
}

// For every task line of real-looking notes: rendering the parsed line twice gives what
// rendering it once gave, the rendering is still a task line, and it keeps every field, the
// spacing inside the title included.
void TaskParserTest::renderingIsStable()
{
    QFETCH(QString, fixture);
    QFETCH(QByteArray, zone);
    const DateContext context = contextIn(zone);
    const QString text = Fixtures::text(u"tasknotes/"_s + fixture);
    QVERIFY(!text.isEmpty());
    int taskLines = 0;
    for (const QString &line : Text::splitLines(text)) {
        // Judges each line by itself, without the parser's view of the whole note, so a checkbox
        // inside a fence would be rendered as well.
        const std::optional<TaskLine> parsed = TaskLine::parse(line, context);
        if (!parsed)
            continue;
        ++taskLines;
        const QString once = parsed->render(context);
        const std::optional<TaskLine> reparsed = TaskLine::parse(once, context);
        QVERIFY2(reparsed, qPrintable(visible(once)));
        // The CR is made visible on both sides, since two strings that differ only in it would
        // look alike in the failure message.
        QCOMPARE(visible(reparsed->render(context)), visible(once));

        QCOMPARE(reparsed->text, parsed->text);
        QCOMPARE(*reparsed, *parsed);
        // Rewriting a line must neither lose nor add a CR, or a note with CRLF line ends would end
        // up with mixed ones.
        QCOMPARE(once.endsWith(u'\r'), line.endsWith(u'\r'));
    }
    QVERIFY(taskLines > 5);
}

QRL_TEST_MAIN(TaskParserTest)
#include "taskparsertest.moc"
