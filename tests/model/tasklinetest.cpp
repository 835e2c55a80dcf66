/*
 * Checks how TaskLine reads one Markdown checkbox line into fields, writes it back in a fixed
 * order, and changes it through its setters. Most slots are table-driven: a _data function lists
 * source lines and expected strings, and the slot of the same name parses, changes or renders each
 * one. Dates are held as instants and become days only through a DateContext, so several slots
 * repeat their rows in three time zones. The rendering slots also read their own output again,
 * which catches a rewrite that would keep changing the line.
 */
#include <QObject>
#include <QTest>

#include "model/taskline.h"
#include "model/text.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

using Quorrel::Test::contextIn;

// Checks the date as well as printing it: an instant that is not the first of its day in the
// context's zone gives a text that no row expects, so a wrong time of day fails even when the day
// is right.
QString day(const std::optional<QDateTime> &date, const DateContext &context)
{
    if (!date)
        return u"-"_s;
    // For 2024-05-01 in Berlin the start of day is 22:00 UTC on 30 April. Midnight UTC would be
    // 02:00 there, still the right day, but it differs from startOfDay and is reported.
    if (*date != context.startOfDay(context.dayOf(*date)))
        return u"not at start of day"_s;
    return TaskLine::dayString(*date, context.zone);
}

// Every field in one line, so that a table row states the whole expected value.
QString describe(const std::optional<TaskLine> &line, const DateContext &context)
{
    if (!line)
        return u"none"_s;
    // A star behind the status character marks the custom kind, so "~" prints as [~*] and "/" as
    // [/]. The square brackets make white space at the ends of a text visible in a failed row.
    return u"leading=["_s + line->leading + u"] marker=["_s + line->marker + u"] status=["_s
        + line->status.character() + (line->status.kind() == TaskStatus::custom ? u"*"_s : u""_s)
        + u"] text=["_s + line->text + u"] priority="_s
        + (line->priority ? QString::number(line->priority->rawValue()) : u"-"_s) + u" rule=["_s
        + (line->recurrence ? line->recurrence->raw : u"-"_s) + u"] start="_s
        + day(line->start, context) + u" scheduled="_s + day(line->scheduled, context) + u" due="_s
        + day(line->due, context) + u" done="_s + day(line->done, context);
}

// One zone at UTC, one ahead and one behind. A day worked out in UTC by mistake then shifts in at
// least one of them: midnight in Berlin is the evening before in UTC, and midnight UTC is the
// evening before in New York.
const QList<QByteArray> zones { "UTC", "Europe/Berlin", "America/New_York" };

} // namespace

// Qt Test does not run the slots ending in _data as tests; it calls each one to fill the table
// before it runs the slot of the same name once per row.
class TaskLineTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void render_data();
    void render();
    void renderBuiltLine_data();
    void renderBuiltLine();
    void setStatus_data();
    void setStatus();
    void dateSettersRender();
    void repeatedSignifiersKeepTheirMeaning_data();
    void repeatedSignifiersKeepTheirMeaning();
    void dayStringUsesTheZone();
    void equality();
};

void TaskLineTest::parse_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("expected");

    // The tail for lines without metadata. It repeats the order and spelling used in describe, so
    // a change there has to be made here and in the long rows below as well.
    const QString plain = u" priority=- rule=[-] start=- scheduled=- due=- done=-"_s;
    // The return type is written out so that the lambda gives back a finished QString. A deduced
    // type could be a string builder expression that refers to temporaries already gone.
    const auto open = [&](const QString &text) -> QString {
        return u"leading=[] marker=[- ] status=[ ] text=["_s + text + u"]"_s + plain;
    };

    // A title may be empty, but some character has to follow the closing bracket. This row and the
    // next two mark that border; the CR left from a CRLF line end does not count as such a
    // character.
    QTest::newRow("empty title") << u"- [ ] "_s << open(QString());
    QTest::newRow("no character after the bracket") << u"- [ ]"_s << u"none"_s;
    QTest::newRow("only the CR of a CRLF line after the bracket") << u"- [ ]\r"_s << u"none"_s;
    QTest::newRow("no space before bracket") << u"-[ ] x"_s << u"none"_s;
    QTest::newRow("numbered") << u"1. [ ] x"_s << u"none"_s;
    QTest::newRow("round brackets") << u"- ( ) x"_s << u"none"_s;
    QTest::newRow("tab after bullet") << u"-\t[ ] x"_s << u"none"_s;
    QTest::newRow("no-break space before bullet") << u"\u00A0- [ ] x"_s << u"none"_s;
    // U+0301 joins the character before it to form one visible character, so neither the bullet
    // nor the bracket is the plain one any more. A reader that compared single UTF-16 units would
    // wrongly accept both rows.
    QTest::newRow("combining mark on bullet") << u"-\u0301 [ ] x"_s << u"none"_s;
    QTest::newRow("combining mark on closing bracket") << u"- [ ]\u0301 x"_s << u"none"_s;
    QTest::newRow("glued title") << u"- [ ]x"_s << open(u"x"_s);
    // The expected title has lost the second leading space and both trailing ones, while the space
    // between the words stays.
    QTest::newRow("only one space skipped") << u"- [ ]  Two spaces  "_s << open(u"Two spaces"_s);
    QTest::newRow("star bullet") << u"* [ ] x"_s
                                 << u"leading=[] marker=[* ] status=[ ] text=[x]"_s + plain;
    QTest::newRow("plus bullet") << u"+ [ ] x"_s
                                 << u"leading=[] marker=[+ ] status=[ ] text=[x]"_s + plain;
    QTest::newRow("two tabs kept")
        << u"\t\t- [ ] x"_s << u"leading=[\t\t] marker=[- ] status=[ ] text=[x]"_s + plain;
    QTest::newRow("in progress, two spaces")
        << u"  - [/] x"_s << u"leading=[  ] marker=[- ] status=[/] text=[x]"_s + plain;
    // Upper-case X is read as the lower-case status, so a rewritten line comes out with [x].
    QTest::newRow("upper-case done")
        << u"- [X] x"_s << u"leading=[] marker=[- ] status=[x] text=[x]"_s + plain;
    QTest::newRow("custom status")
        << u"- [~] x"_s << u"leading=[] marker=[- ] status=[~*] text=[x]"_s + plain;
    // The thumb and its skin tone are two code points and four UTF-16 units, yet they count as one
    // status character. Two letters, as in the next row, are refused.
    QTest::newRow("custom status of one emoji with modifier")
        << u"- [👍🏽] x"_s << u"leading=[] marker=[- ] status=[👍🏽*] text=[x]"_s + plain;
    QTest::newRow("status of two characters") << u"- [ab] x"_s << u"none"_s;
    // The first "]" is the status and the second closes the box, so the reader cannot simply stop
    // at the first closing bracket it meets.
    QTest::newRow("bracket as status")
        << u"- []] x"_s << u"leading=[] marker=[- ] status=[]*] text=[x]"_s + plain;
    // The expected priority is the raw value, 4 for ⏫. The tag stays in the title, since it is no
    // field of its own here.
    QTest::newRow("all metadata")
        << u"- [ ] Pay rent #home ⏫ 🔁 every month 🛫 2024-04-28 ⏳ 2024-04-30 📅 2024-05-01 ✅ 2024-05-02"_s
        << u"leading=[] marker=[- ] status=[ ] text=[Pay rent #home] priority=4 rule=[every month] "
           "start=2024-04-28 scheduled=2024-04-30 due=2024-05-01 done=2024-05-02"_s;
    // The last date fills the field and the earlier one stays in the title as typed, so reading
    // drops nothing the user wrote.
    QTest::newRow("later readable due wins")
        << u"- [ ] X 📅 2024-05-01 📅 2024-06-01"_s
        << u"leading=[] marker=[- ] status=[ ] text=[X 📅 2024-05-01] priority=- rule=[-] "
           "start=- scheduled=- due=2024-06-01 done=-"_s;
    // The date must be readable although a CR follows it directly, and the CR must survive in the
    // title so that the line end can be written back.
    QTest::newRow("CR stays at the end of the title")
        << u"- [ ] Pay 📅 2024-05-01\r"_s
        << u"leading=[] marker=[- ] status=[ ] text=[Pay\r] priority=- rule=[-] start=- "
           "scheduled=- due=2024-05-01 done=-"_s;
    // A rule is free text with no closing sign, so the block id has to be told apart from it.
    // Otherwise the rule would read "every week ^abc-1".
    QTest::newRow("block id is no part of the rule")
        << u"- [ ] Water 🔁 every week ^abc-1"_s
        << u"leading=[] marker=[- ] status=[ ] text=[Water ^abc-1] priority=- rule=[every week] "
           "start=- scheduled=- due=- done=-"_s;
    QTest::newRow("block id and CR kept out of the rule")
        << u"- [ ] Water 🔁 every week ^abc-1\r"_s
        << u"leading=[] marker=[- ] status=[ ] text=[Water ^abc-1\r] priority=- rule=[every week] "
           "start=- scheduled=- due=- done=-"_s;
}

void TaskLineTest::parse()
{
    QFETCH(QString, line);
    // The expected string is the same for each zone: a day written in the line has to come back as
    // that day wherever it is read.
    for (const QByteArray &zone : zones) {
        const DateContext context = contextIn(zone);
        QTEST(describe(TaskLine::parse(line, context), context), "expected");
    }
}

void TaskLineTest::render_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("rendered");

    QTest::newRow("metadata in canonical order") << u"- [X] 📅 2024-05-01 Pay rent ✅ 2024-05-02 ⏫"_s
                                                 << u"- [x] Pay rent ⏫ 📅 2024-05-01 ✅ 2024-05-02"_s;
    // Gives the whole written order: title, priority, rule, start, scheduled, due, done. The
    // source line has them nearly reversed, so a writer that kept the order found would fail.
    QTest::newRow("every field in order")
        << u"- [ ] ✅ 2024-05-02 📅 2024-05-01 ⏳ 2024-04-30 🛫 2024-04-28 A 🔺 🔁 every month"_s
        << u"- [ ] A 🔺 🔁 every month 🛫 2024-04-28 ⏳ 2024-04-30 📅 2024-05-01 ✅ 2024-05-02"_s;
    // The space behind the bracket is written even without a title. Since parse refuses "- [ ]", a
    // trimmed line would stop being a task at the next read.
    QTest::newRow("empty title stays a task line") << u"- [ ] "_s << u"- [ ] "_s;
    QTest::newRow("white-space title stays a task line") << u"- [ ]  \t "_s << u"- [ ] "_s;
    QTest::newRow("empty title with metadata")
        << u"- [ ] 📅 2024-05-01"_s << u"- [ ] 📅 2024-05-01"_s;
    QTest::newRow("glued title") << u"- [ ]x"_s << u"- [ ] x"_s;
    QTest::newRow("two spaces after bracket") << u"- [ ]  x"_s << u"- [ ] x"_s;
    QTest::newRow("runs of spaces in the title kept")
        << u"- [ ] a   b    c"_s << u"- [ ] a   b    c"_s;
    // Two spaces stand before the date and two after it, and three remain: one goes with the
    // metadata. The run of three between b and c is untouched.
    QTest::newRow("one gap where metadata was")
        << u"- [ ] a  📅 2024-05-01  b   c"_s << u"- [ ] a   b   c 📅 2024-05-01"_s;
    QTest::newRow("tabs inside the title kept") << u"- [ ] a\tb\t"_s << u"- [ ] a\tb"_s;
    QTest::newRow("bullet and indentation kept") << u"\t  * [/] x"_s << u"\t  * [/] x"_s;
    QTest::newRow("custom status kept") << u"- [👍🏽] x"_s << u"- [👍🏽] x"_s;
    QTest::newRow("tags and unknown emoji stay in place")
        << u"- [ ] 📅 2024-05-01 Call #work 🆗 today"_s << u"- [ ] Call #work 🆗 today 📅 2024-05-01"_s;
    // With U+FE0F behind it the calendar is not read as a due sign. Were it read as one, the date
    // would move behind ⏫.
    QTest::newRow("emoji variants stay in the title")
        << u"- [ ] A 📅\uFE0F 2024-05-01 ⏫"_s << u"- [ ] A 📅\uFE0F 2024-05-01 ⏫"_s;
    QTest::newRow("second due date")
        << u"- [ ] X 📅 2024-05-01 📅 2024-06-01"_s << u"- [ ] X 📅 2024-05-01 📅 2024-06-01"_s;
    // Metadata is put in front of the block id, not appended to the line, so the id remains the
    // last word.
    QTest::newRow("block id stays last")
        << u"- [ ] Pay rent 📅 2024-05-01 ⏫ ^abc-1"_s << u"- [ ] Pay rent ⏫ 📅 2024-05-01 ^abc-1"_s;
    QTest::newRow("block id after trailing white space")
        << u"- [ ] Pay ^Rent-2024 \t"_s << u"- [ ] Pay ^Rent-2024"_s;
    QTest::newRow("block id after a rule")
        << u"- [ ] Water 🔁 every week ^abc-1"_s << u"- [ ] Water 🔁 every week ^abc-1"_s;
    QTest::newRow("block id as the whole title") << u"- [ ] ^abc"_s << u"- [ ] ^abc"_s;
    // In this row and the next the metadata is written behind the caret text. A real block id
    // would have moved to the end: it starts a word and has only id characters up to the end of
    // the title.
    QTest::newRow("caret inside a word is no block id")
        << u"- [ ] x^2 📅 2024-05-01"_s << u"- [ ] x^2 📅 2024-05-01"_s;
    QTest::newRow("caret before other characters is no block id")
        << u"- [ ] see ^note! ⏫"_s << u"- [ ] see ^note! ⏫"_s;
    // The CR is part of the line end, so it goes behind the metadata. Left in the title it would
    // stand in the middle of the rewritten line.
    QTest::newRow("CR written last")
        << u"- [ ] Pay 📅 2024-05-01 ⏫\r"_s << u"- [ ] Pay ⏫ 📅 2024-05-01\r"_s;
    QTest::newRow("empty title on a CRLF line") << u"- [ ] \r"_s << u"- [ ] \r"_s;
    QTest::newRow("block id then CR")
        << u"- [ ] Pay ^abc 📅 2024-05-01\r"_s << u"- [ ] Pay 📅 2024-05-01 ^abc\r"_s;
}

void TaskLineTest::render()
{
    QFETCH(QString, line);
    QFETCH(QString, rendered);
    for (const QByteArray &zone : zones) {
        const DateContext context = contextIn(zone);
        const std::optional<TaskLine> parsed = TaskLine::parse(line, context);
        // Stops the slot before the optional is dereferenced, as QVERIFY returns on failure.
        QVERIFY(parsed);
        QCOMPARE(parsed->render(context), rendered);
        // The expected text is read and rendered too and must give itself. So "- [ ]  x" becomes
        // "- [ ] x" in the first pass and stays so in the second.
        const std::optional<TaskLine> again = TaskLine::parse(rendered, context);
        QVERIFY2(again, "the rendered line must stay a task line");
        QCOMPARE(again->render(context), rendered);
    }
}

void TaskLineTest::renderBuiltLine_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rendered");

    QTest::newRow("empty") << QString() << u"- [ ] "_s;
    // The no-break space counts as white space for the trimming, just like the space and the tab.
    QTest::newRow("only white space") << u" \u00A0\t"_s << u"- [ ] "_s;
    QTest::newRow("trimmed") << u"  Call Anna  "_s << u"- [ ] Call Anna ⏫ 📅 2024-05-10"_s;
    // The typed date stays plain title text and the field is written behind it. As the last date
    // wins on reading, the due day is still 10 May afterwards.
    QTest::newRow("typed emoji stay in the title")
        << u"Call 📅 2024-06-01"_s << u"- [ ] Call 📅 2024-06-01 ⏫ 📅 2024-05-10"_s;
    QTest::newRow("block id moves behind the metadata")
        << u"Call ^abc"_s << u"- [ ] Call ⏫ 📅 2024-05-10 ^abc"_s;
}

void TaskLineTest::renderBuiltLine()
{
    QFETCH(QString, text);
    QFETCH(QString, rendered);
    const DateContext context = contextIn("Europe/Berlin");
    // Fields are assigned directly, with no source line behind them. The default marker and status
    // must already give "- [ ] ", which each row expects at the start.
    TaskLine line;
    line.text = text;
    // The two blank rows get no metadata, so they show the bare line; the others expect ⏫ and 10
    // May.
    if (!text.isEmpty() && !Text::isBlank(text)) {
        line.priority = Priority::high;
        line.due = context.startOfDay(QDate(2024, 5, 10));
    }
    QCOMPARE(line.render(context), rendered);
}

void TaskLineTest::setStatus_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("rendered");

    // Today is 2024-05-03 in every zone of the test.
    QTest::newRow("done adds today") << u"- [ ] a"_s << u"x"_s << u"- [x] a ✅ 2024-05-03"_s;
    // A done date is only filled in when it is missing; finishing the task again does not
    // overwrite the older day.
    QTest::newRow("done keeps an existing date")
        << u"- [ ] a ✅ 2024-01-02"_s << u"x"_s << u"- [x] a ✅ 2024-01-02"_s;
    QTest::newRow("cancelled adds today") << u"- [ ] a"_s << u"-"_s << u"- [-] a ✅ 2024-05-03"_s;
    QTest::newRow("done to cancelled keeps the date")
        << u"- [x] a ✅ 2024-01-02"_s << u"-"_s << u"- [-] a ✅ 2024-01-02"_s;
    // Today's date is added on the step from unfinished to finished. This line was finished
    // before, on a day it does not state, so moving it to cancelled adds nothing.
    QTest::newRow("done without date to cancelled adds none")
        << u"- [x] a"_s << u"-"_s << u"- [-] a"_s;
    // Each status that is not done or cancelled drops the date: open here, in progress and custom
    // in the rows below.
    QTest::newRow("open removes the date") << u"- [x] a ✅ 2024-01-02"_s << u" "_s << u"- [ ] a"_s;
    QTest::newRow("in progress removes the date")
        << u"- [x] a ✅ 2024-01-02"_s << u"/"_s << u"- [/] a"_s;
    QTest::newRow("custom removes the date") << u"- [x] a ✅ 2024-01-02"_s << u"~"_s << u"- [~] a"_s;
    QTest::newRow("in progress to done adds today")
        << u"- [/] a 📅 2024-05-01"_s << u"X"_s << u"- [x] a 📅 2024-05-01 ✅ 2024-05-03"_s;
}

void TaskLineTest::setStatus()
{
    QFETCH(QString, line);
    QFETCH(QString, status);
    for (const QByteArray &zone : zones) {
        const DateContext context = contextIn(zone);
        std::optional<TaskLine> parsed = TaskLine::parse(line, context);
        QVERIFY(parsed);
        // The context supplies both today's date and the zone that turns it into a start of day,
        // so the same one has to be used for rendering.
        parsed->setStatus(TaskStatus::fromCharacter(status), context);
        QTEST(parsed->render(context), "rendered");
    }
}

void TaskLineTest::dateSettersRender()
{
    const DateContext context = contextIn("America/New_York");
    std::optional<TaskLine> line = TaskLine::parse(u"  - [ ] Plan 📅 2024-05-01 ^x1"_s, context);
    QVERIFY(line);
    // The setters work on one parsed line in turn, and the indentation and the block id must come
    // through both rounds unchanged.
    line->setDue(std::nullopt);
    line->setStart(context.startOfDay(QDate(2024, 4, 1)));
    line->setScheduled(context.startOfDay(QDate(2024, 4, 2)));
    QCOMPARE(line->render(context), u"  - [ ] Plan 🛫 2024-04-01 ⏳ 2024-04-02 ^x1"_s);
    line->setStart(std::nullopt);
    line->setScheduled(std::nullopt);
    // New York is at UTC-4 for the April dates and at UTC-5 for this one, so code with one fixed
    // offset could not give the right day for all of them.
    line->setDue(context.startOfDay(QDate(2024, 12, 31)));
    QCOMPARE(line->render(context), u"  - [ ] Plan 📅 2024-12-31 ^x1"_s);
}

void TaskLineTest::repeatedSignifiersKeepTheirMeaning_data()
{
    QTest::addColumn<QString>("line");
    // A word that the chain of comparisons in the slot looks for. "-" matches no branch and leaves
    // the line alone, and so would a misspelled word.
    QTest::addColumn<QString>("change");
    QTest::addColumn<QString>("rendered");
    // The first date lies in the title, not in the field. If setDue emptied the field alone,
    // 2024-01-01 would be written again and become the due day at the next read.
    QTest::newRow("cleared due does not come back")
        << u"- [ ] a 📅 2024-01-01 b 📅 2024-02-02"_s << u"no due"_s << u"- [ ] a b"_s;
    QTest::newRow("replaced due leaves no older one")
        << u"- [ ] a 📅 2024-01-01 b 📅 2024-02-02"_s << u"due"_s << u"- [ ] a b 📅 2024-03-03"_s;
    QTest::newRow("untouched second due stays")
        << u"- [ ] a 📅 2024-01-01 b 📅 2024-02-02"_s << u"-"_s
        << u"- [ ] a 📅 2024-01-01 b 📅 2024-02-02"_s;
    QTest::newRow("two rules keep their places")
        << u"- [ ] a 🔁 every week 🔁 every day"_s << u"-"_s << u"- [ ] a 🔁 every week 🔁 every day"_s;
    QTest::newRow("cleared rule removes both")
        << u"- [ ] a 🔁 every week 🔁 every day"_s << u"no rule"_s << u"- [ ] a"_s;
    QTest::newRow("cleared priority sticks")
        << u"- [ ] a ⏫ b ⏫"_s << u"no priority"_s << u"- [ ] a b"_s;
    // Unlike dates, the first sign fills the field here. The second stays in the title, giving "a
    // b ⏫", and the field is written behind it.
    QTest::newRow("a second priority sign stays in the title")
        << u"- [ ] a ⏫ b ⏫"_s << u"-"_s << u"- [ ] a b ⏫ ⏫"_s;
    QTest::newRow("reopened task loses every done date")
        << u"- [x] a ✅ 2024-01-01 ✅ 2024-01-02"_s << u"open"_s << u"- [ ] a"_s;
    // No rule text stands between the sign and the tag, so the sign remains title text, and no
    // space may be pushed in between.
    QTest::newRow("rule against a tag") << u"- [ ] a 🔁#home"_s << u"-"_s << u"- [ ] a 🔁#home"_s;
    QTest::newRow("rule against a block id")
        << u"- [ ] a 🔁^id-1 ⏫"_s << u"-"_s << u"- [ ] a 🔁^id-1 ⏫"_s;
    // Only a CR at the very end belongs to the line end. This one is title text, and the date is
    // written behind it after a space.
    QTest::newRow("CR inside the line stays inside")
        << u"- [ ] a\r📅 2024-01-01"_s << u"-"_s << u"- [ ] a\r 📅 2024-01-01"_s;
}

void TaskLineTest::repeatedSignifiersKeepTheirMeaning()
{
    QFETCH(QString, line);
    QFETCH(QString, change);
    QFETCH(QString, rendered);
    const DateContext context = contextIn("Europe/Berlin");
    std::optional<TaskLine> parsed = TaskLine::parse(line, context);
    QVERIFY(parsed);
    if (change == u"no due"_s)
        parsed->setDue(std::nullopt);
    else if (change == u"due"_s)
        parsed->setDue(context.startOfDay(QDate(2024, 3, 3)));
    else if (change == u"no rule"_s)
        parsed->setRecurrence(std::nullopt);
    else if (change == u"no priority"_s)
        parsed->setPriority(std::nullopt);
    else if (change == u"open"_s)
        parsed->setStatus(TaskStatus(TaskStatus::open), context);
    QCOMPARE(parsed->render(context), rendered);
    // A second rewrite changes nothing and reads the same fields.
    const std::optional<TaskLine> again = TaskLine::parse(rendered, context);
    QVERIFY(again);
    QCOMPARE(again->render(context), rendered);
    QCOMPARE(*again, *TaskLine::parse(again->render(context), context));
    // Compares what is read back with the changed object in memory. A copy of a cleared field left
    // in the title would show up here as a value again.
    QCOMPARE(again->due, parsed->due);
    QCOMPARE(again->recurrence, parsed->recurrence);
    QCOMPARE(again->priority, parsed->priority);
}

void TaskLineTest::dayStringUsesTheZone()
{
    // 23:30 UTC on 1 May is 01:30 on 2 May in Berlin and 19:30 on 1 May in New York, so only
    // Berlin gives another day.
    const QDateTime instant(QDate(2024, 5, 1), QTime(23, 30), QTimeZone::utc());
    QCOMPARE(TaskLine::dayString(instant, QTimeZone::utc()), u"2024-05-01"_s);
    QCOMPARE(TaskLine::dayString(instant, QTimeZone("Europe/Berlin")), u"2024-05-02"_s);
    QCOMPARE(TaskLine::dayString(instant, QTimeZone("America/New_York")), u"2024-05-01"_s);
    // The year is padded to four digits, which keeps the written form at a fixed width.
    QCOMPARE(TaskLine::dayString(
                 QDateTime(QDate(987, 1, 2), QTime(12, 0), QTimeZone::utc()), QTimeZone::utc()),
        u"0987-01-02"_s);
}

void TaskLineTest::equality()
{
    const DateContext context = contextIn("Europe/Berlin");
    // Dereferences without a check, so each line passed in has to be a valid task line.
    const auto parse = [&](const QString &line) { return *TaskLine::parse(line, context); };

    const TaskLine a = parse(u"- [ ] x 📅 2024-05-01"_s);
    // Spacing around the metadata and its place in the line are not part of the value. Equal lines
    // must also hash alike under the same seed, or a hash container would miss them.
    QCOMPARE(a, parse(u"- [ ]  x   📅 2024-05-01"_s));
    QCOMPARE(qHash(a, 7), qHash(parse(u"- [ ] 📅 2024-05-01 x"_s), 7));
    QVERIFY(a != parse(u"* [ ] x 📅 2024-05-01"_s));
    QVERIFY(a != parse(u"  - [ ] x 📅 2024-05-01"_s));
    QVERIFY(a != parse(u"- [ ] x 📅 2024-05-02"_s));
    QVERIFY(a != parse(u"- [ ] x"_s));
    QVERIFY(a != parse(u"- [ ] X 📅 2024-05-01"_s));
    QVERIFY(parse(u"- [x] x"_s) == parse(u"- [X] x"_s));
    QVERIFY(parse(u"- [ ] x ⏫"_s) != parse(u"- [ ] x 🔼"_s));
    QVERIFY(parse(u"- [ ] x 🔁 every day"_s) != parse(u"- [ ] x 🔁 every week"_s));

    // Dates compare as instants: the same day read in another zone is another instant.
    TaskLine other = a;
    // Midnight UTC is 02:00 in Berlin, two hours after the instant held by the first line,
    // although both stand for 1 May in their own zone.
    other.due = contextIn("UTC").startOfDay(QDate(2024, 5, 1));
    QVERIFY(a != other);
    // Changing the zone keeps the instant, 22:00 UTC on 30 April, so the two lines are equal
    // again.
    other.due = a.due->toTimeZone(QTimeZone::utc());
    QCOMPARE(a, other);
}

QRL_TEST_MAIN(TaskLineTest)
#include "tasklinetest.moc"
