/*
 * Checks the rewrites that take a note's text and a line index and give back the new text. A table
 * row names its rewrite as a string; apply turns that name and one string argument into the real
 * call, and outcome turns a thrown error into a string as well, so one table can hold both results
 * and refusals. The error test calls apply directly instead, since it needs the exception itself.
 * The date context comes from contextIn, whose fixed moment is why the rows expect 2024-05-03 as
 * the new done date.
 */
#include <stdexcept>

#include <QObject>
#include <QTest>

#include "model/taskwriter.h"
#include "model/text.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

// 2024-05-03 10:00 in the zone.
using Quorrel::Test::contextIn;

// The rewrites that take a line index, by name; `arg` is the argument the name needs
// ("due 2024-06-01" for update, "3" for a priority or a move target, "" for none).
QString apply(const QString &op, const QString &arg, const QString &text, int index,
    const DateContext &context)
{
    // A new rewrite needs a branch in this chain and an entry in indexedOperations. A name without
    // a branch ends the whole test program at qFatal, so a typing error in a row can't pass
    // unnoticed.
    if (op == u"toggleDone")
        return TaskWriter::toggleDone(text, index, context);
    // The status is built from its character before the writer is called, as an argument of that
    // call.
    if (op == u"setStatus")
        return TaskWriter::setStatus(text, index, TaskStatus::fromCharacter(arg), context);
    if (op == u"update") {
        return TaskWriter::update(
            text, index,
            [&](TaskLine &line) {
                // Only an argument that begins with "due " changes the line: the first four
                // characters are cut off, so "due 2024-06-01" is parsed as 2024-06-01. With
                // another argument the callback does nothing, which the canonical form row and the
                // error test rely on.
                if (arg.startsWith(u"due "))
                    line.setDue(context.startOfDay(QDate::fromString(arg.mid(4), Qt::ISODate)));
            },
            context);
    }
    if (op == u"setPriority") {
        // An empty argument means no priority and so removes the one on the line; "5" becomes the
        // raw value 5.
        const std::optional<Priority> priority
            = arg.isEmpty() ? std::nullopt : Priority::fromRawValue(arg.toInt());
        return TaskWriter::setPriority(text, index, priority, context);
    }
    if (op == u"setText")
        return TaskWriter::setText(text, index, arg, context);
    if (op == u"completeRecurring")
        return TaskWriter::completeRecurring(text, index, context);
    // One string carries several description lines, parted by a bar: "a|b" gives two lines, and an
    // empty argument gives one empty line, not none.
    if (op == u"setDescriptionLines")
        return TaskWriter::setDescriptionLines(text, index, arg.split(u'|'), {});
    if (op == u"moveBlock") {
        // An empty argument passes no target at all, which is different from target 0.
        const std::optional<int> target = arg.isEmpty() ? std::nullopt : std::optional(arg.toInt());
        return TaskWriter::moveBlock(text, index, target);
    }
    // The target note and its heading are fixed here, so the argument is ignored. This rewrite
    // returns two texts, which are joined with an arrow to fit the single string that apply
    // returns.
    if (op == u"moveBlockUnderHeading") {
        const TaskWriter::MovedBlock moved
            = TaskWriter::moveBlockUnderHeading(text, index, u"## In\n"_s, u"In"_s);
        return moved.source + u" => "_s + moved.target;
    }
    qFatal("unknown operation %s", qPrintable(op));
}

// The result, or "error <kind>(<index>)".
QString outcome(const QString &op, const QString &arg, const QString &text, int index,
    const DateContext &context)
{
    // Only these two kinds of exception become text. Another kind leaves this function, so it
    // can't be mistaken for an expected refusal.
    try {
        return apply(op, arg, text, index, context);
    } catch (const TaskWriter::WriteError &error) {
        return u"error "_s + QString::fromUtf8(error.what());
    } catch (const std::invalid_argument &) {
        return u"error invalid status"_s;
    }
}

// The error test runs each of its rows against this whole list, so a rewrite left out here goes
// without any check of its line index.
const QStringList indexedOperations { u"toggleDone"_s, u"setStatus"_s, u"update"_s,
    u"setPriority"_s, u"setText"_s, u"completeRecurring"_s, u"setDescriptionLines"_s,
    u"moveBlock"_s, u"moveBlockUnderHeading"_s };

} // namespace

// Qt Test calls the private slots as tests and runs a slot named with the suffix _data first, to
// fill the table for its partner. The two names of a pair must therefore stay in step.
class TaskWriterTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void errors_data();
    void errors();
    void errorValue();
    void lineEdits_data();
    void lineEdits();
};

// The rows draw the border between the two kinds of error: lineNotFound for an index outside 0 to
// count - 1, notATaskLine for a line that exists but holds no task. Empty text still counts as one
// empty line, so index 0 gives notATaskLine and index 1 gives lineNotFound.
void TaskWriterTest::errors_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<TaskWriter::WriteError::Kind>("kind");

    using E = TaskWriter::WriteError;
    QTest::newRow("empty text, index 0") << u""_s << 0 << E::notATaskLine;
    QTest::newRow("empty text, index 1") << u""_s << 1 << E::lineNotFound;
    QTest::newRow("empty text, index -1") << u""_s << -1 << E::lineNotFound;
    QTest::newRow("index of the count") << u"- [ ] a\n- [ ] b"_s << 2 << E::lineNotFound;
    // The final line feed opens a second, empty line, so index 1 is in range here.
    QTest::newRow("empty last line") << u"- [ ] a\n"_s << 1 << E::notATaskLine;
    QTest::newRow("heading before a task") << u"## Work\n- [ ] a"_s << 0 << E::notATaskLine;
    QTest::newRow("plain bullet") << u"- plain\n- [ ] a"_s << 0 << E::notATaskLine;
    QTest::newRow("checkbox without a title") << u"- [ ]"_s << 0 << E::notATaskLine;
    QTest::newRow("todo line") << u"Buy milk #todo"_s << 0 << E::notATaskLine;
    // The CR belongs to the line ending and doesn't count as a title, so this line is refused like
    // the bare checkbox above.
    QTest::newRow("CR alone") << u"- [ ]\r\n- [ ] a"_s << 0 << E::notATaskLine;
}

// Every rewrite that names a line checks it the same way, and changes nothing then.
void TaskWriterTest::errors()
{
    QFETCH(QString, text);
    QFETCH(int, index);
    QFETCH(TaskWriter::WriteError::Kind, kind);
    const DateContext context = contextIn("UTC");
    for (const QString &op : indexedOperations) {
        try {
            // "1" suits every operation in the list: a status character, a raw priority, a title,
            // a description line or a move target. The line index is then the only thing left to
            // refuse, and update and completeRecurring simply make no use of the argument.
            apply(op, u"1"_s, text, index, context);
            QFAIL(qPrintable(op + u" did not throw"_s));
        } catch (const TaskWriter::WriteError &error) {
            // The exception must carry the index as it was passed, also when it is -1 or past the
            // end.
            QCOMPARE(error, TaskWriter::WriteError(kind, index));
            QCOMPARE(error.lineIndex(), index);
        }
    }
}

void TaskWriterTest::errorValue()
{
    // Equality needs both the kind and the index to match, so each of the two comparisons below
    // changes just one of them. The text from what() matters too, because outcome builds its
    // result from it.
    const TaskWriter::WriteError line(TaskWriter::WriteError::lineNotFound, 7);
    QCOMPARE(line.kind(), TaskWriter::WriteError::lineNotFound);
    QCOMPARE(QByteArray(line.what()), "lineNotFound(7)");
    QVERIFY(line != TaskWriter::WriteError(TaskWriter::WriteError::notATaskLine, 7));
    QVERIFY(line != TaskWriter::WriteError(TaskWriter::WriteError::lineNotFound, 8));
    const TaskWriter::WriteError heading(u"Work"_s);
    QCOMPARE(heading.kind(), TaskWriter::WriteError::headingNotFound);
    QCOMPARE(heading.heading(), u"Work"_s);
    QCOMPARE(QByteArray(heading.what()), "headingNotFound(Work)");
}

void TaskWriterTest::lineEdits_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("op");
    QTest::addColumn<QString>("arg");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("index");
    QTest::addColumn<QString>("expected");

    // Puts the zone last so that most rows can leave it out and run in UTC. The values must still
    // be streamed in the order of the columns above, with the zone first.
    const auto row
        = [](const char *name, const QString &op, const QString &arg, const QString &text,
              int index, const QString &expected, const QByteArray &zone = "UTC") {
              QTest::newRow(name) << zone << op << arg << text << index << expected;
          };
    const QString toggle = u"toggleDone"_s;
    const QString status = u"setStatus"_s;
    const QString complete = u"completeRecurring"_s;
    const QString title = u"setText"_s;

    // Done and open.
    row("toggle cancelled opens it", toggle, {}, u"- [-] Old ✅ 2024-01-02"_s, 0, u"- [ ] Old"_s);
    row("toggle done opens it", toggle, {}, u"- [x] Done ✅ 2024-05-01"_s, 0, u"- [ ] Done"_s);
    // Done and cancelled lines go back to open and lose their done date. Other statuses, here in
    // progress and the custom ~, become done and get today's date.
    row("toggle in progress completes it", toggle, {}, u"- [/] Outline"_s, 0,
        u"- [x] Outline ✅ 2024-05-03"_s);
    row("toggle custom completes it", toggle, {}, u"- [~] Odd"_s, 0, u"- [x] Odd ✅ 2024-05-03"_s);
    row("toggle keeps an existing done date", toggle, {}, u"- [ ] Kept ✅ 2024-04-01"_s, 0,
        u"- [x] Kept ✅ 2024-04-01"_s);
    // Toggling writes no next instance even when the line has a rule; completeRecurring is the
    // operation that does.
    row("toggle ignores the rule", toggle, {}, u"- [ ] Water 🔁 every day 📅 2024-05-03"_s, 0,
        u"- [x] Water 🔁 every day 📅 2024-05-03 ✅ 2024-05-03"_s);
    // Cancelled counts as closed and so gets a done date, just like done. Moving between the two
    // keeps the date already there, and going back to in progress removes it.
    row("set cancelled", status, u"-"_s, u"- [ ] Idea"_s, 0, u"- [-] Idea ✅ 2024-05-03"_s);
    row("set done from cancelled keeps the date", status, u"x"_s, u"- [-] Idea ✅ 2024-04-01"_s, 0,
        u"- [x] Idea ✅ 2024-04-01"_s);
    row("set in progress drops the date", status, u"/"_s, u"- [x] Idea ✅ 2024-04-01"_s, 0,
        u"- [/] Idea"_s);
    // A status is one character as the reader sees it, not one code unit: this emoji with its skin
    // tone takes four. Two separate letters such as "ab" are refused below.
    row("set a custom status", status, u"👍🏽"_s, u"- [ ] Idea"_s, 0, u"- [👍🏽] Idea"_s);
    // A status that would not read back as one: the line would split, or stop being a task.
    for (const QString &bad : { u"\n"_s, u"\r"_s, u""_s, u"]"_s, u"\t"_s, u"ab"_s, u"\u2028"_s })
        QTest::addRow("refused status U+%04X", bad.isEmpty() ? 0 : bad.front().unicode())
            << QByteArray("UTC") << status << bad << u"- [ ] a\n- [ ] b"_s << 0
            << u"error invalid status"_s;

    // Priority, dates, canonical form.
    row("remove the priority", u"setPriority"_s, {}, u"- [ ] x ⏫"_s, 0, u"- [ ] x"_s);
    row("priority goes before the dates", u"setPriority"_s, u"5"_s, u"- [ ] x 📅 2024-05-01"_s, 0,
        u"- [ ] x 🔺 📅 2024-05-01"_s);
    // The callback gets an argument it ignores, yet the line is written anew: the double space
    // goes and the priority moves in front of the date. Across the table the order is title,
    // priority, rule, start, scheduled, due, done, block id.
    row("a change that changes nothing still writes the canonical form", u"update"_s, {},
        u"- [ ]  x 📅 2024-05-01 ⏫"_s, 0, u"- [ ] x ⏫ 📅 2024-05-01"_s);
    row("update sets the due date", u"update"_s, u"due 2024-06-01"_s, u"* [ ] x ⏳ 2024-05-20"_s, 0,
        u"* [ ] x ⏳ 2024-05-20 📅 2024-06-01"_s);
    // Midnight in Berlin on this day is 23:00 UTC on the day before, so the date must be written
    // in the context's zone. Written in UTC it would come out as 2024-03-30.
    row("update in Berlin", u"update"_s, u"due 2024-03-31"_s, u"- [ ] x"_s, 0,
        u"- [ ] x 📅 2024-03-31"_s, "Europe/Berlin");

    // Titles.
    row("metadata typed into the title stays in it", title, u"New 📅 2024-01-01"_s,
        u"- [ ] Old ⏫ 📅 2024-05-01"_s, 0, u"- [ ] New 📅 2024-01-01 ⏫ 📅 2024-05-01"_s);
    row("empty title", title, {}, u"- [ ] x"_s, 0, u"- [ ] "_s);
    row("block id kept", title, u"Pay the rent"_s, u"- [ ] Pay rent ^abc-1"_s, 0,
        u"- [ ] Pay the rent ^abc-1"_s);
    // A block id at the end of the new title wins over the old one. Without one, as in the row
    // above, the old id is carried over, so links to the block keep working.
    row("a new block id replaces the old", title, u"Pay ^new-2"_s, u"- [ ] Pay ^abc-1"_s, 0,
        u"- [ ] Pay ^new-2"_s);
    // An unclosed comment opener would swallow the lines below it, here the task "later", so it
    // gets a backslash.
    row("comment opener escaped", title, u"a <!-- b"_s, u"- [ ] x\n- [ ] later"_s, 0,
        u"- [ ] a \\<!-- b\n- [ ] later"_s);
    // The opener gets its backslash even if the title closes the comment itself; the closing -->
    // stays as it is.
    row("closed comment written as typed", title, u"a <!-- b --> c"_s, u"- [ ] x"_s, 0,
        u"- [ ] a \\<!-- b --> c"_s);
    row("title keeps indent and bullet", title, u"  New  "_s, u"\t+ [/] x"_s, 0, u"\t+ [/] New"_s);
    // A title must stay on its line, or typed text could add tasks or headings to the note. Each
    // run of line breaks becomes one space, also a CR LF pair or the \r\r\n in the next row, and
    // breaks at the ends are trimmed away.
    row("line feed in the title", title, u"Pay\n- [ ] injected"_s, u"- [ ] x\n## After"_s, 0,
        u"- [ ] Pay - [ ] injected\n## After"_s);
    row("every kind of line break", title, u"a\r\nb\u000Bc\u000Cd\u0085e\u2028f\u2029g\r\r\nh"_s,
        u"- [ ] x"_s, 0, u"- [ ] a b c d e f g h"_s);
    row("line break at the ends", title, u"\n## Heading\n"_s, u"- [ ] x"_s, 0,
        u"- [ ] ## Heading"_s);

    // Recurring tasks.
    row("next instance moves the dates", complete, {},
        u"- [ ] Report ⏳ 2024-05-06 📅 2024-05-10 🔁 every month"_s, 0,
        u"- [x] Report 🔁 every month ⏳ 2024-05-06 📅 2024-05-10 ✅ 2024-05-03\n"
        "- [ ] Report 🔁 every month ⏳ 2024-06-06 📅 2024-06-10"_s);
    // All dates move by the same step: the scheduled date goes from 05-06 to 05-13, and the start
    // date follows from 05-01 to 05-08.
    row("scheduled is the anchor without a due date", complete, {},
        u"- [ ] x 🛫 2024-05-01 ⏳ 2024-05-06 🔁 every week"_s, 0,
        u"- [x] x 🔁 every week 🛫 2024-05-01 ⏳ 2024-05-06 ✅ 2024-05-03\n"
        "- [ ] x 🔁 every week 🛫 2024-05-08 ⏳ 2024-05-13"_s);
    row("no dates", complete, {}, u"- [ ] Stretch 🔁 every day"_s, 0,
        u"- [x] Stretch 🔁 every day ✅ 2024-05-03\n- [ ] Stretch 🔁 every day"_s);
    // A rule that can't be turned into a date still lets the task be completed, but no new line is
    // added.
    row("rule that gives no date", complete, {}, u"- [ ] x 🔁 now and then\n"_s, 0,
        u"- [x] x 🔁 now and then ✅ 2024-05-03\n"_s);
    row("no rule", complete, {}, u"- [ ] x 📅 2024-05-01"_s, 0,
        u"- [x] x 📅 2024-05-01 ✅ 2024-05-03"_s);
    // The old done date is replaced by today's. The next due date counts from the old due date,
    // 05-01 to 05-02, even though that is already past on 05-03.
    row("a done line is completed again", complete, {},
        u"- [x] x 🔁 every day 📅 2024-05-01 ✅ 2024-05-01"_s, 0,
        u"- [x] x 🔁 every day 📅 2024-05-01 ✅ 2024-05-03\n"
        "- [ ] x 🔁 every day 📅 2024-05-02"_s);
    // The new line goes between the completed one and its notes, so the note and the child now
    // follow the open instance. It also takes over the indent and the priority.
    row("next instance right below, above notes and subtasks", complete, {},
        u"# T\n  - [ ] P ⏫ 📅 2024-05-10 🔁 every week\n    note\n    - [ ] child\nafter\n"_s, 1,
        u"# T\n  - [x] P ⏫ 🔁 every week 📅 2024-05-10 ✅ 2024-05-03\n"
        "  - [ ] P ⏫ 🔁 every week 📅 2024-05-17\n    note\n    - [ ] child\nafter\n"_s);
    // A copied id would occur twice in the note, so the new instance starts without one.
    row("the block id stays on the completed line only", complete, {},
        u"- [ ] Water 🔁 every week 📅 2024-05-06 ^water-2"_s, 0,
        u"- [x] Water 🔁 every week 📅 2024-05-06 ✅ 2024-05-03 ^water-2\n"
        "- [ ] Water 🔁 every week 📅 2024-05-13"_s);
    // Dates move by calendar days, also across a change of the clocks.
    row("Berlin spring", complete, {}, u"- [ ] R ⏳ 2024-03-20 📅 2024-03-29 🔁 every week"_s, 0,
        u"- [x] R 🔁 every week ⏳ 2024-03-20 📅 2024-03-29 ✅ 2024-05-03\n"
        "- [ ] R 🔁 every week ⏳ 2024-03-27 📅 2024-04-05"_s,
        "Europe/Berlin");
    // The clocks go back on 2024-10-27, so the week from 10-25 to 11-01 has 169 hours. Adding 168
    // would end at 23:00 on 10-31 and write the wrong day.
    row("Berlin autumn", complete, {}, u"- [ ] R 🛫 2024-10-20 📅 2024-10-25 🔁 every week"_s,
        0,
        u"- [x] R 🔁 every week 🛫 2024-10-20 📅 2024-10-25 ✅ 2024-05-03\n"
        "- [ ] R 🔁 every week 🛫 2024-10-27 📅 2024-11-01"_s,
        "Europe/Berlin");
    // The due date's week holds the spring change and has only 167 hours. Using that length for
    // the start date as well would give 23:00 on 03-07 instead of 03-08.
    row("New York spring", complete, {},
        u"- [ ] R 🛫 2024-03-01 ⏳ 2024-03-05 📅 2024-03-08 🔁 every week"_s, 0,
        u"- [x] R 🔁 every week 🛫 2024-03-01 ⏳ 2024-03-05 📅 2024-03-08 ✅ 2024-05-03\n"
        "- [ ] R 🔁 every week 🛫 2024-03-08 ⏳ 2024-03-12 📅 2024-03-15"_s,
        "America/New_York");

    // CRLF notes: the CR stays at the end of every line written in the task's place.
    row("CRLF toggle", toggle, {}, u"# A\r\n- [ ] Pay\r\n- [ ] b\r\n"_s, 1,
        u"# A\r\n- [x] Pay ✅ 2024-05-03\r\n- [ ] b\r\n"_s);
    row("CRLF toggle with a block id", toggle, {}, u"- [x] Ref ✅ 2024-05-01 ^abc-1\r\n"_s, 0,
        u"- [ ] Ref ^abc-1\r\n"_s);
    row("CRLF title", title, u"New"_s, u"- [ ] Old ⏫\r"_s, 0, u"- [ ] New ⏫\r"_s);
    // A title that still has the CR of its line must neither double the CR nor gain a space from
    // it.
    row("CRLF title handed back with its CR", title, u"New\r"_s, u"- [ ] Old\r\n"_s, 0,
        u"- [ ] New\r\n"_s);
    row("CRLF when done rule", complete, {},
        u"- [ ] Water 🔁 every week when done 📅 2024-05-06\r\n  - [ ] sub\r\n"_s, 0,
        u"- [x] Water 🔁 every week when done 📅 2024-05-06 ✅ 2024-05-03\r\n"
        "- [ ] Water 🔁 every week when done 📅 2024-05-13\r\n  - [ ] sub\r\n"_s);
    // The text ends in a CR without a line feed. The rule must be read without that CR, and both
    // written lines get one, with a line feed between them.
    row("CRLF rule without dates", complete, {}, u"- [ ] Water 🔁 every week\r"_s, 0,
        u"- [x] Water 🔁 every week ✅ 2024-05-03\r\n- [ ] Water 🔁 every week\r"_s);

    // Neighbouring lines come back as they were.
    row("untouched neighbours", u"setPriority"_s, u"1"_s,
        u"a  \r\n- [ ] x\n\tb\r\n  \n- [ ]  y  \r\n"_s, 1,
        u"a  \r\n- [ ] x ⏬\n\tb\r\n  \n- [ ]  y  \r\n"_s);
}

void TaskWriterTest::lineEdits()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, op);
    QFETCH(QString, arg);
    QFETCH(QString, text);
    QFETCH(int, index);
    // QTEST compares with the "expected" column of the current row, so a refusal is checked as
    // plain text like any other result.
    QTEST(outcome(op, arg, text, index, contextIn(zone)), "expected");
}

// The class with Q_OBJECT is defined in this source file, so its moc code has to be included here,
// after the class.
QRL_TEST_MAIN(TaskWriterTest)
#include "taskwritertest.moc"
