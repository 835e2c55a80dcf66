/*
 * Table-driven tests for the TaskWriter operations that insert, replace or move whole lines of a
 * note, plus its indent and heading detection. A _data slot fills rows with a small note, the
 * arguments and the expected text, and Qt runs the slot of the same name once per row. Most notes
 * are lists of lines, joined before the call and split again afterwards, so a CR stays visible at
 * the end of its line. The description tests also read the result back through TaskParser, because
 * writer and parser must agree on which lines belong to a task. Line indices are zero-based
 * throughout.
 */
#include <QObject>
#include <QTest>

#include "model/taskparser.h"
#include "model/taskwriter.h"
#include "model/text.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

// A fixed moment in UTC keeps parsing independent of the clock and time zone of the machine.
const DateContext context = DateContext::at(
    QDateTime(QDate(2024, 5, 3), QTime(10, 0), QTimeZone::utc()), QTimeZone::utc());

// A last element of "" gives the text a final line feed, and elements ending in \r give a CRLF
// note.
QString lines(const QStringList &list)
{
    return Text::joinLines(list);
}

// Searches depth first, a task before its subtasks. The result is empty when the parser shows no
// task on that line.
std::optional<TaskItem> taskOn(const QList<TaskItem> &tasks, int lineIndex)
{
    for (const TaskItem &task : tasks) {
        if (task.lineIndex == lineIndex)
            return task;
        // Subtasks hang below their parent and are missing from the top-level list, so the search
        // has to descend.
        if (std::optional<TaskItem> found = taskOn(task.subtasks, lineIndex))
            return found;
    }
    return std::nullopt;
}

// The description lines the parser gives the task on `lineIndex`, trimmed.
QStringList shownNotes(const QString &text, int lineIndex, const ParserSettings &settings)
{
    const std::optional<TaskItem> task
        = taskOn(TaskParser::parse(text, QUrl(), settings, context), lineIndex);
    QStringList notes;
    // Both branches need one type, so a missing task yields an empty list here, the same result as
    // a task without notes.
    for (const QString &line : task ? task->descriptionLines : CompactList<QString>())
        notes.append(Text::trimmed(line.endsWith(u'\r') ? line.chopped(1) : line));
    return notes;
}

} // namespace

class TaskWriterBlocksTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void setDescriptionLines_data();
    void setDescriptionLines();
    void descriptionLineIndicesFollowTheParser();
    void notesLinesReadBackAsTyped_data();
    void notesLinesReadBackAsTyped();
    void notesNeedATaskTheParserShows_data();
    void notesNeedATaskTheParserShows();
    void detectListIndentWidth_data();
    void detectListIndentWidth();
    void addTask_data();
    void addTask();
    void moveBlock_data();
    void moveBlock();
    void moveBlockUnderHeading_data();
    void moveBlockUnderHeading();
    void isHeading_data();
    void isHeading();
};

void TaskWriterBlocksTest::setDescriptionLines_data()
{
    QTest::addColumn<QStringList>("note");
    QTest::addColumn<int>("index");
    QTest::addColumn<QStringList>("notes");
    QTest::addColumn<bool>("alternateBullets");
    QTest::addColumn<QStringList>("expected");

    const QString F = u"```"_s;
    // Takes `alternate` last so that it can have a default. The values must still be streamed in
    // the order of the columns above, where it comes before `expected`.
    const auto row
        = [](const char *name, const QStringList &note, int index, const QStringList &notes,
              const QStringList &expected, bool alternate = false) {
              QTest::newRow(name) << note << index << notes << alternate << expected;
          };

    // The indent of a new line follows the note's own list items: B is indented by two spaces, so
    // the note is too.
    row("directly above a subtask", { u"- [ ] A"_s, u"  - [ ] B"_s }, 0, { u"note"_s },
        { u"- [ ] A"_s, u"  note"_s, u"  - [ ] B"_s });
    // The smallest list indent is four spaces, so that is the step. The entries "" and " \t"
    // vanish, and "  second  " loses its own spaces before the indent is put in front.
    row("trimmed, blank lines dropped, four-space unit",
        { u"- [ ] A"_s, u"    - [ ] B"_s, u"- [ ] C"_s }, 0,
        { u"first"_s, u""_s, u"  second  "_s, u" \t"_s },
        { u"- [ ] A"_s, u"    first"_s, u"    second"_s, u"    - [ ] B"_s, u"- [ ] C"_s });
    // The task's own four spaces plus one step of four give eight.
    row("indented task gets one more step", { u"- [ ] A"_s, u"    - [ ] B"_s, u"- [ ] C"_s }, 1,
        { u"first"_s }, { u"- [ ] A"_s, u"    - [ ] B"_s, u"        first"_s, u"- [ ] C"_s });
    row("tab without indented list items", { u"- [ ] A"_s, u"- [ ] B"_s }, 0, { u"x"_s },
        { u"- [ ] A"_s, u"\tx"_s, u"- [ ] B"_s });
    // A blank line ends the description, so the indented line behind it is not a note of A and
    // survives the removal.
    row("empty list removes the notes, text after a blank line stays",
        { u"- [ ] A"_s, u"\tone"_s, u"\ttwo"_s, u""_s, u"\tafter blank"_s }, 0, {},
        { u"- [ ] A"_s, u""_s, u"\tafter blank"_s });
    // The old note was indented by two spaces, but the new ones get a tab: the step is taken from
    // indented list items, of which there are none, and not from earlier notes. B's note looks
    // alike and must stay.
    row("replaced in place", { u"# N"_s, u"- [ ] A"_s, u"  old"_s, u"- [ ] B"_s, u"  b's"_s }, 1,
        { u"new"_s, u"newer"_s },
        { u"# N"_s, u"- [ ] A"_s, u"\tnew"_s, u"\tnewer"_s, u"- [ ] B"_s, u"  b's"_s });
    row("notes after a subtask are replaced, not kept",
        { u"- [ ] A"_s, u"  first"_s, u"  - [ ] B"_s, u"    about B"_s, u"  second"_s }, 0,
        { u"one"_s, u"two"_s },
        { u"- [ ] A"_s, u"  one"_s, u"  two"_s, u"  - [ ] B"_s, u"    about B"_s });
    row("notes only after a subtask stay where they stood",
        { u"- [ ] A"_s, u"  - [ ] B"_s, u"    about B"_s, u"  about A"_s, u"- [ ] C"_s }, 0,
        { u"x"_s }, { u"- [ ] A"_s, u"  - [ ] B"_s, u"    about B"_s, u"  x"_s, u"- [ ] C"_s });
    // Depth counts white-space characters, so B's tab is a depth of 1. Two space-indented items
    // against one with a tab make the step four spaces, and at the old place "    new" would be
    // deeper than B and become B's note. Directly below A there is no subtask above it to claim
    // it.
    row("notes that would fall under a shallower subtask go below the task",
        { u"- [ ] A"_s, u"\t- [ ] B"_s, u"\tabout A"_s, u"- [ ] C"_s, u"    - [ ] D"_s,
            u"    - [ ] E"_s },
        0, { u"new"_s },
        { u"- [ ] A"_s, u"    new"_s, u"\t- [ ] B"_s, u"- [ ] C"_s, u"    - [ ] D"_s,
            u"    - [ ] E"_s });
    // The fence lines and their content are not notes and stay, while "  more" behind them is a
    // note and goes. The item inside the fence is no task, yet it counts for the indent step,
    // which is why "new" gets two spaces.
    row("a code block under the task is kept",
        { u"- [ ] A"_s, u"  note"_s, u"  " + F, u"  - [ ] not a task"_s, u"  " + F, u"  more"_s },
        0, { u"new"_s },
        { u"- [ ] A"_s, u"  new"_s, u"  " + F, u"  - [ ] not a task"_s, u"  " + F });
    row("notes after a code block",
        { u"- [ ] A"_s, u"  " + F, u"  code"_s, u"  " + F, u"  note"_s, u"  - [ ] B"_s }, 0,
        { u"new"_s },
        { u"- [ ] A"_s, u"  " + F, u"  code"_s, u"  " + F, u"  new"_s, u"  - [ ] B"_s });
    // Unlike the row above, there is no indented list item, so the step is a tab. A tab-indented
    // line is not put at the old place behind the fence but right below the task.
    row("notes that would read as code after a code block go below the task",
        { u"- [ ] A"_s, u"  " + F, u"  code"_s, u"  " + F, u"  note"_s }, 0, { u"new"_s },
        { u"- [ ] A"_s, u"\tnew"_s, u"  " + F, u"  code"_s, u"  " + F });
    // With alternate bullets off, both lines are notes of A and both are replaced. The starred
    // item still sets the step to two spaces.
    row("alternate bullet off: the line is a note", { u"- [ ] A"_s, u"  * [ ] B"_s, u"  note"_s },
        0, { u"x"_s }, { u"- [ ] A"_s, u"  x"_s });
    // The same note with the setting on: B is now a subtask, and "  note", no deeper than B,
    // belongs to A and is replaced where it stands.
    row("alternate bullet on: the line is a subtask", { u"- [ ] A"_s, u"  * [ ] B"_s, u"  note"_s },
        0, { u"x"_s }, { u"- [ ] A"_s, u"  * [ ] B"_s, u"  x"_s }, true);
    // Notes are compared trimmed, so " after" equals the stored "\tafter" and the irregular
    // indents and trailing spaces are left alone.
    row("the same notes again change nothing",
        { u"- [ ] A"_s, u"   messy  "_s, u"  - [ ] B"_s, u"\tafter"_s }, 0,
        { u"messy"_s, u" after"_s },
        { u"- [ ] A"_s, u"   messy  "_s, u"  - [ ] B"_s, u"\tafter"_s });
    // LF, CRLF and the Unicode line separator U+2028 each split the string, so one entry becomes
    // four note lines.
    row("a line break inside a line starts another", { u"- [ ] A"_s }, 0,
        { u"one\ntwo\r\nthree\u2028four"_s },
        { u"- [ ] A"_s, u"\tone"_s, u"\ttwo"_s, u"\tthree"_s, u"\tfour"_s });
    // The CR that comes with the typed note must not be doubled when the note's own line end is
    // added.
    row("CRLF note", { u"- [ ] A\r"_s, u"  - [ ] B\r"_s, u"  old\r"_s, u""_s }, 0, { u"new\r"_s },
        { u"- [ ] A\r"_s, u"  - [ ] B\r"_s, u"  new\r"_s, u""_s });
    // The task line has no line feed after it, so the one that separates it from the new line has
    // to be added, and the new last line gets the CR as well.
    row("CRLF note, the task line is the last", { u"# T\r"_s, u"- [ ] A\r"_s }, 1, { u"new"_s },
        { u"# T\r"_s, u"- [ ] A\r"_s, u"\tnew\r"_s });
    // Double spaces, the priority sign and trailing white space would be lost if the task line
    // were parsed and written out again.
    row("the task line is not re-rendered", { u"- [ ]  A  ⏫ \t"_s }, 0, { u"n"_s },
        { u"- [ ]  A  ⏫ \t"_s, u"\tn"_s });
}

void TaskWriterBlocksTest::setDescriptionLines()
{
    QFETCH(QStringList, note);
    QFETCH(int, index);
    QFETCH(QStringList, notes);
    QFETCH(bool, alternateBullets);
    QFETCH(QStringList, expected);

    ParserSettings settings;
    settings.allowAlternateBullets = alternateBullets;
    const QString result = TaskWriter::setDescriptionLines(lines(note), index, notes, settings);
    QCOMPARE(Text::splitLines(result), expected);

    // What was written is what the parser now shows, and writing it again is no change.
    QStringList written;
    // Taken by value because the replacements below change the string in place.
    for (QString line : notes) {
        // "\r\n" turns into two line feeds here. The empty piece between them is dropped by the
        // blank check, so CRLF does not count as two notes.
        line.replace(u'\r', u'\n').replace(QChar(0x2028), u'\n');
        for (const QString &piece : line.split(u'\n')) {
            if (!Text::isBlank(piece))
                written.append(Text::trimmed(piece));
        }
    }
    QCOMPARE(shownNotes(result, index, settings), written);
    QCOMPARE(TaskWriter::setDescriptionLines(result, index, notes, settings), result);
    QCOMPARE(TaskWriter::setDescriptionLines(
                 result, index, shownNotes(result, index, settings), settings),
        result);
}

// `written` is the stored line without its indent. It differs from `typed` by one backslash before
// each part that the parser would otherwise read as structure.
void TaskWriterBlocksTest::notesLinesReadBackAsTyped_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("written");

    QTest::newRow("task") << u"- [ ] call Bob"_s << u"\\- [ ] call Bob"_s;
    QTest::newRow("done task, other bullet") << u"* [x] done"_s << u"\\* [x] done"_s;
    QTest::newRow("heading") << u"# Agenda"_s << u"\\# Agenda"_s;
    QTest::newRow("fence") << u"```"_s << u"\\```"_s;
    QTest::newRow("tilde fence with a language") << u"~~~ cpp"_s << u"\\~~~ cpp"_s;
    // An opener takes effect anywhere in a line, so the backslash goes right before it and not at
    // the start.
    QTest::newRow("comment opener") << u"see <!-- here"_s << u"see \\<!-- here"_s;
    // Two separate reasons in one line, hence two backslashes: one for the task marker, one for
    // the opener.
    QTest::newRow("task holding a comment opener")
        << u"- [ ] a <!-- b"_s << u"\\- [ ] a \\<!-- b"_s;
    // Without a checkbox this is no task, so an escape would only clutter the note.
    QTest::newRow("plain bullet as typed") << u"- item"_s << u"- item"_s;
    // A checkbox with no text after it does not read as a task and needs no escape.
    QTest::newRow("empty checkbox as typed") << u"- [ ]"_s << u"- [ ]"_s;
    // A heading needs a space after the hash, which a tag does not have.
    QTest::newRow("tag as typed") << u"#tag text"_s << u"#tag text"_s;
    QTest::newRow("typed escape kept") << u"\\*not emphasis*"_s << u"\\*not emphasis*"_s;
    // Stored as typed, the backslash would be taken for the writer's own escape and vanish on
    // reading. A second one makes the line read back with the one that was typed.
    QTest::newRow("typed escape before a task kept") << u"\\- [ ] x"_s << u"\\\\- [ ] x"_s;
    QTest::newRow("typed escaped comment opener kept") << u"\\<!--"_s << u"\\\\<!--"_s;
}

// A notes line that would read back as a subtask, a heading, code or a comment is escaped:
// the task keeps exactly the notes typed, the next task stays visible, and saving the
// same notes again writes nothing.
void TaskWriterBlocksTest::notesLinesReadBackAsTyped()
{
    QFETCH(QString, typed);
    QFETCH(QString, written);

    const ParserSettings settings;
    const QString note = u"- [ ] A\n- [ ] B\n"_s;
    const QString result = TaskWriter::setDescriptionLines(note, 0, { typed }, settings);
    // value(1) gives an empty string when the line is missing, so the comparison fails instead of
    // an index running past the end. The tab comes from the note having no indented list item.
    QCOMPARE(Text::splitLines(result).value(1), u"\t"_s + written);

    const QList<TaskItem> tasks = TaskParser::parse(result, QUrl(), settings, context);
    // An unescaped fence or comment opener would swallow B, and an unescaped task would show up
    // below A. The check also guards the indexing that follows.
    QCOMPARE(tasks.size(), 2);
    // The parser takes the escapes off again, so the text equals what was typed and not what is
    // stored.
    QCOMPARE(tasks[0].descriptionLines, QStringList { typed });
    QVERIFY(tasks[0].subtasks.isEmpty());
    QCOMPARE(tasks[1].text, u"B"_s);
    // Saving the text as read back must add the same escapes again, without piling up further
    // backslashes.
    QCOMPARE(
        TaskWriter::setDescriptionLines(result, 0, tasks[0].descriptionLines, settings), result);
}

// The indices name exactly the lines whose text the parser gives the task.
void TaskWriterBlocksTest::descriptionLineIndicesFollowTheParser()
{
    const QString text = lines({ u"- [ ] A"_s, u"  one"_s, u"  - [ ] B"_s, u"    about B"_s,
        u"  two"_s, u"  ```"_s, u"  hidden"_s, u"  ```"_s, u"  three"_s, u""_s, u"  four"_s });
    using Indices = std::optional<QList<int>>;
    QCOMPARE(
        TaskParser::descriptionLineIndices(text, 0, {}, context), Indices(QList<int> { 1, 4, 8 }));
    QCOMPARE(TaskParser::descriptionLineIndices(text, 2, {}, context), Indices(QList<int> { 3 }));
    // A note line and an index past the end both give nullopt, which means that there is no task
    // on that line.
    QCOMPARE(TaskParser::descriptionLineIndices(text, 1, {}, context), std::nullopt);
    QCOMPARE(TaskParser::descriptionLineIndices(text, 99, {}, context), std::nullopt);
    const QList<TaskItem> tasks = TaskParser::parse(text, {}, {}, context);
    QCOMPARE(tasks[0].descriptionLines, (QStringList { u"one"_s, u"two"_s, u"three"_s }));

    const QString other = lines({ u"- [ ] A"_s, u"* [ ] B"_s, u"  b"_s, u"Buy #todo"_s });
    // An empty list, unlike nullopt, says that the line is a task which has no notes.
    QCOMPARE(TaskParser::descriptionLineIndices(other, 0, {}, context), Indices(QList<int>()));
    // B has a starred bullet, so the default settings do not show it as a task. With alternate
    // bullets on, the same line has one note.
    QCOMPARE(TaskParser::descriptionLineIndices(other, 1, {}, context), std::nullopt);
    ParserSettings settings;
    settings.allowAlternateBullets = true;
    settings.includeTodoTaggedLines = true;
    QCOMPARE(
        TaskParser::descriptionLineIndices(other, 1, settings, context), Indices(QList<int> { 2 }));
    QCOMPARE(
        TaskParser::descriptionLineIndices(other, 3, settings, context), Indices(QList<int>()));
}

// An empty filterTag leaves the filter setting at its default.
void TaskWriterBlocksTest::notesNeedATaskTheParserShows_data()
{
    QTest::addColumn<QStringList>("note");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("filterTag");

    QTest::newRow("in a fence") << QStringList { u"```"_s, u"- [ ] code"_s, u"```"_s } << 1
                                << u""_s;
    QTest::newRow("in a comment") << QStringList { u"<!--"_s, u"- [ ] x"_s, u"-->"_s } << 1
                                  << u""_s;
    QTest::newRow("in front matter")
        << QStringList { u"---"_s, u"- [ ] x"_s, u"---"_s } << 1 << u""_s;
    QTest::newRow("alternate bullet off") << QStringList { u"* [ ] x"_s } << 0 << u""_s;
    QTest::newRow("without the filter tag") << QStringList { u"- [ ] x"_s } << 0 << u"work"_s;
}

// Notes written below a line that is no task to the parser would land in code or under
// another task, and would be written again at every save.
void TaskWriterBlocksTest::notesNeedATaskTheParserShows()
{
    QFETCH(QStringList, note);
    QFETCH(int, index);
    QFETCH(QString, filterTag);
    ParserSettings settings;
    if (!filterTag.isEmpty())
        settings.globalFilterTag = filterTag;
    // The line on its own reads as a task. The error expected below must therefore come from its
    // surroundings or the settings, not from its syntax.
    QVERIFY(TaskLine::parse(note[index], context));
    try {
        TaskWriter::setDescriptionLines(lines(note), index, { u"n"_s }, settings);
        // Without this a call that throws nothing would pass the test.
        QFAIL("wrote notes");
    } catch (const TaskWriter::WriteError &error) {
        // Compares the line index along with the kind of error, as the error has to name the line
        // that was asked for.
        QCOMPARE(error, TaskWriter::WriteError(TaskWriter::WriteError::notATaskLine, index));
    }
}

void TaskWriterBlocksTest::detectListIndentWidth_data()
{
    QTest::addColumn<QStringList>("note");
    QTest::addColumn<int>("expected"); // -1: none

    // The indents are 4, 2 and 6 spaces; the smallest is the step, and the item without an indent
    // has no say.
    QTest::newRow("smallest space indent")
        << QStringList { u"- a"_s, u"    - b"_s, u"  - c"_s, u"      - d"_s } << 2;
    // Three items use tabs and two use spaces, so there is no space width to report. The writer
    // then indents with a tab.
    QTest::newRow("tabs outnumber spaces")
        << QStringList { u"\t- a"_s, u"\t- b"_s, u"\t\t- c"_s, u"  - d"_s, u"  - e"_s } << -1;
    // Three against two the other way round. All three bullet signs count.
    QTest::newRow("spaces outnumber tabs")
        << QStringList { u"    - a"_s, u"    * b"_s, u"    + c"_s, u"\t- d"_s, u"\t- e"_s } << 4;
    // A tie goes to tabs.
    QTest::newRow("as many tabs as spaces") << QStringList { u"\t- a"_s, u"  - b"_s } << -1;
    // Two spaces followed by a tab count as a tab indent. That makes it one against one, which is
    // the tie of the row above.
    QTest::newRow("a tab anywhere in the indent")
        << QStringList { u"  \t- a"_s, u"   - b"_s } << -1;
    QTest::newRow("only top-level items") << QStringList { u"- a"_s, u"- [ ] b"_s } << -1;
    // None of these is a bullet item: plain text, a number, a dash without a space, and a dash
    // with nothing behind it.
    QTest::newRow("no list items")
        << QStringList { u"  text"_s, u"  1. numbered"_s, u"  -no space"_s, u"   -"_s } << -1;
    // The widths 3 and 5 come from front matter and code. The detection looks at lines alone and
    // does not track what surrounds them.
    QTest::newRow("code and front matter count") << QStringList { u"---"_s, u"   - fm"_s, u"---"_s,
        u"```"_s, u"     - code"_s, u"```"_s } << 3;
    QTest::newRow("CRLF") << QStringList { u"- a\r"_s, u"  - b\r"_s } << 2;
}

void TaskWriterBlocksTest::detectListIndentWidth()
{
    QFETCH(QStringList, note);
    QFETCH(int, expected);
    // -1 stands for no width in the table, as a real width is at least 1.
    QCOMPARE(TaskWriter::detectListIndentWidth(lines(note)).value_or(-1), expected);
}

// `index` is the line of the new task in the resulting text, not in the original.
void TaskWriterBlocksTest::addTask_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("heading"); // "-": none
    QTest::addColumn<QString>("expected");
    QTest::addColumn<int>("index");

    const QString none = u"-"_s;
    QTest::newRow("empty note") << u""_s << u"title"_s << none << u"- [ ] title\n"_s << 0;
    // The last line is ended first; otherwise the task would be glued to "abc".
    QTest::newRow("no final line feed")
        << u"abc"_s << u"title"_s << none << u"abc\n- [ ] title\n"_s << 1;
    QTest::newRow("blank lines at the end stay before it")
        << u"abc\n\n"_s << u"title"_s << none << u"abc\n\n- [ ] title\n"_s << 2;
    QTest::newRow("title trimmed, metadata kept in it")
        << u"x\n"_s << u"  Pay 📅 2024-05-01 "_s << none << u"x\n- [ ] Pay 📅 2024-05-01\n"_s << 1;
    QTest::newRow("blank title") << u""_s << u" \t"_s << none << u"- [ ] \n"_s << 0;
    // Each line break becomes one space, CRLF included, so the title stays on one line and cannot
    // start a heading of its own.
    QTest::newRow("line breaks in the title") << u"x\n"_s << u"Pay\n## Heading\r\nmore"_s << none
                                              << u"x\n- [ ] Pay ## Heading more\n"_s << 1;
    QTest::newRow("under a heading") << u"## Work\n- [ ] a\n\n## Later\n"_s << u"b"_s << u"Work"_s
                                     << u"## Work\n- [ ] a\n- [ ] b\n\n## Later\n"_s << 2;
    // The note does not end in a line feed, and neither does the result.
    QTest::newRow("heading with extra spaces") << u"##  Work  \n- [ ] a"_s << u"b"_s << u"Work"_s
                                               << u"##  Work  \n- [ ] a\n- [ ] b"_s << 2;
    QTest::newRow("heading in another case is no match")
        << u"## work\n- [ ] a\n"_s << u"b"_s << u"Work"_s << u"## work\n- [ ] a\n- [ ] b\n"_s << 2;
    QTest::newRow("level 3 is no match")
        << u"### Work\n\nend"_s << u"b"_s << u"Work"_s << u"### Work\n\nend\n- [ ] b\n"_s << 3;
    QTest::newRow("level 1 is no match")
        << u"# Work\n"_s << u"b"_s << u"Work"_s << u"# Work\n- [ ] b\n"_s << 1;
    QTest::newRow("the given heading is not trimmed")
        << u"## Work\n"_s << u"b"_s << u" Work"_s << u"## Work\n- [ ] b\n"_s << 1;
    QTest::newRow("after a sub-section, before the next level-2 heading")
        << u"## Work\n- [ ] a\n### Sub\ntext\n\n\n# Next\n"_s << u"b"_s << u"Work"_s
        << u"## Work\n- [ ] a\n### Sub\ntext\n- [ ] b\n\n\n# Next\n"_s << 4;
    QTest::newRow("empty section") << u"## Work\n\n\n## Later"_s << u"b"_s << u"Work"_s
                                   << u"## Work\n- [ ] b\n\n\n## Later"_s << 1;
    QTest::newRow("heading on the last line")
        << u"## Work"_s << u"b"_s << u"Work"_s << u"## Work\n- [ ] b"_s << 1;
    QTest::newRow("first matching heading")
        << u"## Work\n## Work\n"_s << u"b"_s << u"Work"_s << u"## Work\n- [ ] b\n## Work\n"_s << 1;
    QTest::newRow("heading inside a code block counts")
        << u"```\n## Work\n```\n"_s << u"b"_s << u"Work"_s << u"```\n## Work\n```\n- [ ] b\n"_s
        << 3;
    QTest::newRow("CRLF note") << u"abc\r\n"_s << u"t"_s << none << u"abc\r\n- [ ] t\r\n"_s << 1;
    // The last line already ends in a CR, so a line feed alone completes it.
    QTest::newRow("CRLF note without final line feed")
        << u"a\r\nb\r"_s << u"t"_s << none << u"a\r\nb\r\n- [ ] t\r\n"_s << 2;
    QTest::newRow("CRLF note under a heading")
        << u"## Work\r\n- [ ] a\r\n\r\n## Later\r\n"_s << u"b"_s << u"Work"_s
        << u"## Work\r\n- [ ] a\r\n- [ ] b\r\n\r\n## Later\r\n"_s << 2;
    // Here the CR is missing as well, and the last line gets the full CRLF that the note uses.
    QTest::newRow("CRLF note whose last line has no line break")
        << u"a\r\nb"_s << u"t"_s << none << u"a\r\nb\r\n- [ ] t\r\n"_s << 2;
    QTest::newRow("comment opener in the title is escaped")
        << u"x\n"_s << u"see <!-- draft"_s << none << u"x\n- [ ] see \\<!-- draft\n"_s << 1;
    // Everything after an open fence reads as code up to the end, so the task is put before the
    // fence instead of last.
    QTest::newRow("a note ending in a fence never closed")
        << u"x\n```\ncode\n"_s << u"b"_s << none << u"x\n- [ ] b\n```\ncode\n"_s << 1;
    QTest::newRow("a section ending in a fence never closed")
        << u"## Work\n- [ ] a\n```\ncode\n## Later\n"_s << u"b"_s << u"Work"_s
        << u"## Work\n- [ ] a\n- [ ] b\n```\ncode\n## Later\n"_s << 2;
    // One CRLF against two plain line feeds: the more frequent line end is used, and the existing
    // ones are not unified.
    QTest::newRow("mostly LF note")
        << u"a\r\nb\nc\n"_s << u"t"_s << none << u"a\r\nb\nc\n- [ ] t\n"_s << 3;
}

void TaskWriterBlocksTest::addTask()
{
    QFETCH(QString, text);
    QFETCH(QString, title);
    QFETCH(QString, heading);
    // The column is a plain string, so "-" stands for an absent heading.
    const std::optional<QString> section
        = heading == u"-" ? std::nullopt : std::optional<QString>(heading);
    const TaskWriter::AddedTask added = TaskWriter::addTask(text, title, section);
    QTEST(added.text, "expected");
    QTEST(added.lineIndex, "index");
}

void TaskWriterBlocksTest::moveBlock_data()
{
    QTest::addColumn<QStringList>("note");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("target"); // "": none
    QTest::addColumn<QStringList>("expected");

    const QStringList six { u"- [ ] A"_s, u"  a1"_s, u"\t- [ ] a2"_s, u"- [ ] B"_s, u"- [ ] C"_s,
        u"- [ ] D"_s };
    // Targets count lines of the original note. Target 5 is the line of D, and with the three
    // lines of the block taken out it lies at 5 - 3 = 2.
    const QStringList aAfterC { u"- [ ] B"_s, u"- [ ] C"_s, u"- [ ] A"_s, u"  a1"_s,
        u"\t- [ ] a2"_s, u"- [ ] D"_s };
    const QStringList aLast { u"- [ ] B"_s, u"- [ ] C"_s, u"- [ ] D"_s, u"- [ ] A"_s, u"  a1"_s,
        u"\t- [ ] a2"_s };
    QTest::newRow("forward") << six << 0 << u"5"_s << aAfterC;
    // Targets 0 to 2 lie in the block itself, and 3 is the line right behind it, where the block
    // already ends.
    for (const char *target : { "0", "1", "2", "3" })
        QTest::addRow("target %s changes nothing", target)
            << six << 0 << QString::fromLatin1(target) << six;
    QTest::newRow("past the end") << six << 0 << u"99"_s << aLast;
    QTest::newRow("to the end") << six << 0 << u"6"_s << aLast;
    QTest::newRow("no target") << six << 0 << u""_s << aLast;
    QTest::newRow("backward") << six << 4 << u"0"_s
                              << QStringList { u"- [ ] C"_s, u"- [ ] A"_s, u"  a1"_s,
                                     u"\t- [ ] a2"_s, u"- [ ] B"_s, u"- [ ] D"_s };
    // Any target below 0 is treated as 0, just as one past the end is treated as the end.
    QTest::newRow("negative target goes first")
        << six << 3 << u"-4"_s
        << QStringList { u"- [ ] B"_s, u"- [ ] A"_s, u"  a1"_s, u"\t- [ ] a2"_s, u"- [ ] C"_s,
               u"- [ ] D"_s };
    QTest::newRow("a blank line ends the block") << QStringList { u"- [ ] A"_s, u""_s, u"  later"_s,
        u"x"_s } << 0 << u""_s << QStringList { u""_s, u"  later"_s, u"x"_s, u"- [ ] A"_s };
    // A non-breaking space counts as white space, so this line is blank although it is not empty.
    QTest::newRow("a white-space line ends the block")
        << QStringList { u"- [ ] A"_s, u"  a"_s, u" \u00A0"_s, u"  later"_s } << 0 << u""_s
        << QStringList { u" \u00A0"_s, u"  later"_s, u"- [ ] A"_s, u"  a"_s };
    // A has an indent of 2. The line with 4 goes along, and the one with 2 stays. Inside one note
    // the moved lines keep their indent.
    QTest::newRow("a line as deep as the task ends the block")
        << QStringList { u"x"_s, u"  - [ ] A"_s, u"    a"_s, u"  b"_s, u"c"_s } << 1 << u"0"_s
        << QStringList { u"  - [ ] A"_s, u"    a"_s, u"x"_s, u"  b"_s, u"c"_s };
    // The empty last element is the note's final line feed. The block goes behind it, so the
    // result has a blank line in the middle and no line feed at its end.
    QTest::newRow("final line feed: the block lands after the empty line")
        << QStringList { u"- [ ] A"_s, u"- [ ] B"_s, u""_s } << 0 << u""_s
        << QStringList { u"- [ ] B"_s, u""_s, u"- [ ] A"_s };
    // Target 3 is the empty last element, so the block goes before it and the final line feed
    // stays last.
    QTest::newRow("CRLF lines move as they are")
        << QStringList { u"- [ ]  A \r"_s, u"  a\r"_s, u"- [ ] B\r"_s, u""_s } << 0 << u"3"_s
        << QStringList { u"- [ ] B\r"_s, u"- [ ]  A \r"_s, u"  a\r"_s, u""_s };
    const QStringList fenced { u"- [ ] A"_s, u"  ```"_s, u"  code"_s, u""_s, u"  more"_s,
        u"  ```"_s, u"  a"_s, u""_s, u"- [ ] B"_s };
    QTest::newRow("a blank line inside fenced code does not end the block")
        << fenced << 0 << u""_s
        << QStringList { u""_s, u"- [ ] B"_s, u"- [ ] A"_s, u"  ```"_s, u"  code"_s, u""_s,
               u"  more"_s, u"  ```"_s, u"  a"_s };
    // An open fence reaches to the end of the note. Taking it along would turn whatever follows
    // the new place into code, so the block is cut off before it.
    QTest::newRow("a fence never closed stays behind")
        << QStringList { u"x"_s, u"- [ ] A"_s, u"  a"_s, u"  ```"_s, u"  code"_s } << 1 << u"0"_s
        << QStringList { u"- [ ] A"_s, u"  a"_s, u"x"_s, u"  ```"_s, u"  code"_s };
    // At the real end the task would be code, so the end is taken to be the line before the open
    // fence.
    QTest::newRow("the end of a note in a fence never closed")
        << QStringList { u"- [ ] A"_s, u"- [ ] B"_s, u"```"_s, u"code"_s } << 0 << u""_s
        << QStringList { u"- [ ] B"_s, u"- [ ] A"_s, u"```"_s, u"code"_s };
    QTest::newRow("a target inside fenced code goes after it")
        << QStringList { u"- [ ] A"_s, u"```"_s, u"code"_s, u"```"_s, u"- [ ] B"_s } << 0 << u"3"_s
        << QStringList { u"```"_s, u"code"_s, u"```"_s, u"- [ ] A"_s, u"- [ ] B"_s };
    QTest::newRow("CRLF blank line ends the block") << QStringList { u"- [ ] A\r"_s, u"  \r"_s,
        u"  later\r"_s } << 0 << u""_s << QStringList { u"  \r"_s, u"  later\r"_s, u"- [ ] A\r"_s };
}

void TaskWriterBlocksTest::moveBlock()
{
    QFETCH(QStringList, note);
    QFETCH(int, index);
    QFETCH(QString, target);
    // An empty target means none given, which moves the block to the end.
    const std::optional<int> to = target.isEmpty() ? std::nullopt : std::optional(target.toInt());
    QTEST(Text::splitLines(TaskWriter::moveBlock(lines(note), index, to)), "expected");
}

void TaskWriterBlocksTest::moveBlockUnderHeading_data()
{
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("target");
    QTest::addColumn<QString>("heading"); // "-": none
    QTest::addColumn<QString>("expectedSource");
    QTest::addColumn<QString>("expectedTarget");

    // A's two characters of indent are removed from each line of its block. "    - [ ] B" keeps
    // two spaces, and " \t\tdeep" loses a space and a tab, which leaves one tab. C is as deep as A
    // and ends the block.
    const QString source = u"# S\n  - [ ] A\n    - [ ] B\n \t\tdeep\n  - [ ] C\n"_s;
    const QString sourceAfter = u"# S\n  - [ ] C\n"_s;
    const QString block = u"- [ ] A\n  - [ ] B\n\tdeep"_s;
    QTest::newRow("de-indented to the end")
        << source << 1 << u"x"_s << u"-"_s << sourceAfter << u"x\n"_s + block;
    // The target's last line is the empty one after its line feed. The block goes behind it, which
    // leaves a blank line between.
    QTest::newRow("target ending in a line feed")
        << source << 1 << u"x\n"_s << u"-"_s << sourceAfter << u"x\n\n"_s + block;
    // An empty text still has one empty line, so the block starts on the second.
    QTest::newRow("empty target") << source << 1 << u""_s << u"-"_s << sourceAfter
                                  << u"\n"_s + block;
    QTest::newRow("missing heading") << source << 1 << u"## Home\n- [ ] h"_s << u"Work"_s
                                     << sourceAfter << u"## Home\n- [ ] h\n"_s + block;
    QTest::newRow("under a heading")
        << source << 1 << u"## Work\n- [ ] w\n\n## Home\n"_s << u"Work"_s << sourceAfter
        << u"## Work\n- [ ] w\n"_s + block + u"\n\n## Home\n"_s;
    // The blank line inside the source's fence moves along. In the target, the section ends in an
    // open fence, and the block has to stay above it.
    QTest::newRow("fenced code moves whole, never into a fence")
        << u"- [ ] A\n  ~~~\n  x\n\n  ~~~\n- [ ] B\n"_s << 0 << u"## W\n- [ ] w\n~~~\nlog\n"_s
        << u"W"_s << u"- [ ] B\n"_s << u"## W\n- [ ] w\n- [ ] A\n  ~~~\n  x\n\n  ~~~\n~~~\nlog\n"_s;
    // Two characters are to be removed, but only white space may go: "    ```" keeps two spaces,
    // "code" has nothing to lose, and " ```" gives up its one space.
    QTest::newRow("fenced code indented less than the task keeps its text")
        << u"- [ ] P\n  - [ ] A\n    ```\ncode\n ```\n- [ ] Q\n"_s << 1 << u"x"_s << u"-"_s
        << u"- [ ] P\n- [ ] Q\n"_s << u"x\n- [ ] A\n  ```\ncode\n```"_s;
    // The task has no indent, so nothing is cut, and double and trailing spaces and the CRs arrive
    // unchanged. The blank line of the target ends up below the block.
    QTest::newRow("top-level task, lines byte for byte")
        << u"- [ ]  A  \r\n\tnote \r\n- [ ] B"_s << 0 << u"## W\r\n\r\n"_s << u"W"_s << u"- [ ] B"_s
        << u"## W\r\n- [ ]  A  \r\n\tnote \r\n\r\n"_s;
}

void TaskWriterBlocksTest::moveBlockUnderHeading()
{
    QFETCH(QString, source);
    QFETCH(int, index);
    QFETCH(QString, target);
    QFETCH(QString, heading);
    const std::optional<QString> section
        = heading == u"-" ? std::nullopt : std::optional<QString>(heading);
    const TaskWriter::MovedBlock moved
        = TaskWriter::moveBlockUnderHeading(source, index, target, section);
    QTEST(moved.source, "expectedSource");
    QTEST(moved.target, "expectedTarget");
}

// maxLevel is inclusive. A heading needs one to maxLevel hashes, then a space and some text; white
// space before the hashes is allowed.
void TaskWriterBlocksTest::isHeading_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<int>("maxLevel");
    QTest::addColumn<bool>("expected");

    QTest::newRow("level 1") << u"# A"_s << 2 << true;
    QTest::newRow("level 2, indented") << u"  ## A  "_s << 2 << true;
    QTest::newRow("level 3 above the maximum") << u"### A"_s << 2 << false;
    QTest::newRow("level 3 within the maximum") << u"### A"_s << 3 << true;
    QTest::newRow("hashes alone") << u"##"_s << 2 << false;
    QTest::newRow("no space") << u"##Title"_s << 2 << false;
    // Only a space may follow the hashes here, so a tab does not make a heading.
    QTest::newRow("tab after the hash") << u"#\tA"_s << 2 << false;
    QTest::newRow("hash and a space only") << u"# "_s << 2 << false;
    // Lines of a CRLF note come with their CR, which must not affect the answer.
    QTest::newRow("CRLF heading") << u"## A\r"_s << 2 << true;
    QTest::newRow("text") << u"A # B"_s << 2 << false;
    QTest::newRow("maximum 0") << u"# A"_s << 0 << false;
}

void TaskWriterBlocksTest::isHeading()
{
    QFETCH(QString, line);
    QFETCH(int, maxLevel);
    QTEST(TaskWriter::isHeading(line, maxLevel), "expected");
}

// The Q_OBJECT class lives in this .cpp file, so the .moc file has to be included here for the
// test to link.
QRL_TEST_MAIN(TaskWriterBlocksTest)
#include "taskwriterblockstest.moc"
