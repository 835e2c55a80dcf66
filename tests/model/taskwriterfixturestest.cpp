/*
 * Runs the TaskWriter operations on the lines of the Markdown notes in the tasknotes fixtures and
 * checks rules that hold for any note, instead of stored results. Each test splits the original
 * text into lines, works out with the small helpers below which lines an operation may touch, and
 * compares the rest with the output. Calls on lines that are no tasks are expected to throw a
 * WriteError naming that line. New fixture files are picked up by name pattern, so they have to
 * meet the assumptions of the helpers.
 */
#include <algorithm>

#include <QObject>
#include <QSet>
#include <QTest>

#include "model/taskparser.h"
#include "model/taskwriter.h"
#include "model/text.h"
#include "testlib/fixtures.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using Quorrel::Test::Fixtures;

// Every rewrite, applied to every line of real-looking notes, leaves every line outside its
// own range byte for byte as it was.

namespace {

// Has to stand before `context`, which is built from it: globals of one file are initialised in
// the order they are written.
const QTimeZone berlin("Europe/Berlin");
const DateContext context
    = DateContext::at(QDateTime(QDate(2024, 5, 3), QTime(10, 0), berlin), berlin);

// Text is split at line feeds, so the lines of a CRLF note still carry their CR.
QString withoutCr(const QString &line)
{
    return line.endsWith(u'\r') ? line.chopped(1) : line;
}

// Judges the line alone. One inside a code fence passes too, although the parser shows no task
// there.
bool isTaskLine(const QString &line)
{
    return TaskLine::parse(withoutCr(line), context).has_value();
}

// `indices` must be ascending. Removal runs from the back, because with {1, 3} taking out 1 first
// would shift the other line to 2.
QStringList without(QStringList lines, const QList<int> &indices)
{
    for (auto it = indices.crbegin(); it != indices.crend(); ++it)
        lines.removeAt(*it);
    return lines;
}

QList<int> range(int from, int count)
{
    QList<int> indices;
    for (int i = 0; i < count; ++i)
        indices.append(from + i);
    return indices;
}

// Counts characters, not columns, so a tab is as deep as one space.
int indentOf(const QString &line)
{
    return TaskParser::leadingWhitespaceCount(line);
}

// The task line and the lines under it: not blank, indented further than the task.
int blockLength(const QStringList &lines, int index)
{
    // Works out the block without the writer, so that the two can be compared. The result is at
    // least 1, for the task itself. Code fences are not looked at, so a fixture must not have a
    // blank line in a fenced block below a task: the writer would carry on past it, while this
    // stops.
    const int width = indentOf(lines[index]);
    int end = index + 1;
    while (
        end < lines.size() && !Text::isBlank(withoutCr(lines[end])) && indentOf(lines[end]) > width)
        ++end;
    return end - index;
}

// Reads the lines from the text itself, so any escapes the writer added are still in them. A line
// without a task gives an empty list.
QStringList shownNotes(const QString &text, int index, const ParserSettings &settings)
{
    const QStringList lines = Text::splitLines(text);
    QStringList notes;
    const QList<int> indices
        = TaskParser::descriptionLineIndices(text, index, settings, context).value_or(QList<int>());
    for (const int at : indices)
        notes.append(Text::trimmed(withoutCr(lines[at])));
    return notes;
}

// The edits that rewrite a task's own line, brought to one signature so that each can run on every
// line. An entry added here is covered by the test with no further code.
const QList<std::pair<const char *, std::function<QString(const QString &, int)>>> lineEdits {
    { "toggleDone", [](const QString &t, int i) { return TaskWriter::toggleDone(t, i, context); } },
    { "setStatus",
        [](const QString &t, int i) {
            return TaskWriter::setStatus(t, i, TaskStatus(TaskStatus::inProgress), context);
        } },
    { "update",
        [](const QString &t, int i) {
            // An edit that changes nothing still goes through the writer and must leave the other
            // lines alone.
            return TaskWriter::update(
                t, i, [](TaskLine &) {}, context);
        } },
    { "update due",
        [](const QString &t, int i) {
            // On this date the clocks in Berlin go forward, so the start of day is taken from the
            // context and not computed with fixed offsets.
            return TaskWriter::update(
                t, i, [](TaskLine &line) { line.setDue(context.startOfDay(QDate(2024, 3, 31))); },
                context);
        } },
    { "setPriority",
        [](const QString &t, int i) {
            return TaskWriter::setPriority(t, i, Priority::high, context);
        } },
    { "setText",
        [](const QString &t, int i) {
            // The line break in the new text must not split the task into two lines.
            return TaskWriter::setText(t, i, u"Renamed\nline"_s, context);
        } },
    { "completeRecurring",
        [](const QString &t, int i) { return TaskWriter::completeRecurring(t, i, context); } },
};

} // namespace

class TaskWriterFixturesTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineEditsTouchOnlyTheirLine_data() { fixtures(); }
    void lineEditsTouchOnlyTheirLine();
    void notesReplaceWhatTheParserShows_data();
    void notesReplaceWhatTheParserShows();
    void movesKeepEverythingElse_data() { fixtures(); }
    void movesKeepEverythingElse();
    void addTaskKeepsEveryLine_data() { fixtures(); }
    void addTaskKeepsEveryLine();

private:
    // Static and shared by three _data slots. The notes test needs a second column and builds its
    // own table.
    static void fixtures();
};

void TaskWriterFixturesTest::fixtures()
{
    QTest::addColumn<QString>("fixture");
    const QStringList names = Fixtures::fileNames(u"tasknotes"_s, u"*.md"_s);
    // An empty listing must fail here, as otherwise there would be no note to check.
    QVERIFY(!names.isEmpty());
    for (const QString &name : names)
        QTest::newRow(qPrintable(name)) << name;
}

void TaskWriterFixturesTest::lineEditsTouchOnlyTheirLine()
{
    QFETCH(QString, fixture);
    const QString text = Fixtures::text(u"tasknotes/"_s + fixture);
    QVERIFY(!text.isEmpty());
    const QStringList before = Text::splitLines(text);
    for (int i = 0; i < before.size(); ++i) {
        const QString where = fixture + u" line "_s + QString::number(i);
        // A line that is no task must be refused by each edit, with an error that carries its
        // index.
        if (!isTaskLine(before[i])) {
            for (const auto &[name, edit] : lineEdits) {
                try {
                    edit(text, i);
                    QFAIL(qPrintable(where + u": "_s + QLatin1String(name) + u" wrote"_s));
                } catch (const TaskWriter::WriteError &error) {
                    QCOMPARE(
                        error, TaskWriter::WriteError(TaskWriter::WriteError::notATaskLine, i));
                }
            }
            continue;
        }
        for (const auto &[name, edit] : lineEdits) {
            const QStringList after = Text::splitLines(edit(text, i));
            // The number of lines that now stand in place of line i: an unchanged total gives 1,
            // one line more gives 2.
            const auto written = int(after.size() - before.size() + 1);
            // Completing a recurring task may leave two lines, and the other edits exactly one.
            // QByteArray compares the characters; comparing the bare pointers would not.
            QVERIFY2(written == 1 || (written == 2 && QByteArray(name) == "completeRecurring"),
                qPrintable(where));
            QCOMPARE(after.mid(0, i), before.mid(0, i));
            // The rest is compared from behind the written lines, so a second line does not shift
            // the comparison.
            QCOMPARE(after.mid(i + written), before.mid(i + 1));
            // A block ID may occur once among the written lines, so the second line of a recurring
            // task must not repeat that of the first. Lines without an ID are exempt.
            QSet<QString> blockIds;
            for (int w = i; w < i + written; ++w) {
                QVERIFY2(isTaskLine(after[w]), qPrintable(where + u" "_s + QLatin1String(name)));
                QCOMPARE(after[w].endsWith(u'\r'), before[i].endsWith(u'\r'));
                // With the one permitted CR at the end taken off, none may be left inside the line
                // or doubled.
                QVERIFY(!withoutCr(after[w]).contains(u'\r'));
                // The result can be used without a check, as the line was just found to be a task.
                const QString id = TaskLine::parse(withoutCr(after[w]), context)->blockId();
                QVERIFY2(id.isEmpty() || !blockIds.contains(id), qPrintable(where));
                blockIds.insert(id);
            }
        }
    }
}

void TaskWriterFixturesTest::notesReplaceWhatTheParserShows_data()
{
    QTest::addColumn<QString>("fixture");
    QTest::addColumn<bool>("alternateBullets");
    const QStringList names = Fixtures::fileNames(u"tasknotes"_s, u"*.md"_s);
    for (const QString &name : names) {
        // Both settings run on each fixture, as a starred task line is a subtask with one and a
        // note with the other.
        QTest::addRow("%s", qPrintable(name)) << name << false;
        QTest::addRow("%s, alternate bullets", qPrintable(name)) << name << true;
    }
}

void TaskWriterFixturesTest::notesReplaceWhatTheParserShows()
{
    QFETCH(QString, fixture);
    QFETCH(bool, alternateBullets);
    ParserSettings settings;
    settings.allowAlternateBullets = alternateBullets;
    const QString text = Fixtures::text(u"tasknotes/"_s + fixture);
    const QStringList before = Text::splitLines(text);
    const QStringList fresh { u"Fresh note"_s };
    for (int i = 0; i < before.size(); ++i) {
        if (!isTaskLine(before[i]))
            continue;
        const QString where = fixture + u" line "_s + QString::number(i);
        // No value means that the line looks like a task, but the parser does not show it under
        // these settings, for example inside code.
        const std::optional<QList<int>> shown
            = TaskParser::descriptionLineIndices(text, i, settings, context);
        if (!shown) {
            // No task to the parser: no notes to replace, nothing written into code.
            try {
                TaskWriter::setDescriptionLines(text, i, fresh, settings);
                QFAIL(qPrintable(where + u" wrote notes"_s));
            } catch (const TaskWriter::WriteError &error) {
                QCOMPARE(error, TaskWriter::WriteError(TaskWriter::WriteError::notATaskLine, i));
            }
            continue;
        }
        const QList<int> &old = *shown;
        const QString after = TaskWriter::setDescriptionLines(text, i, fresh, settings);
        const std::optional<QList<int>> now
            = TaskParser::descriptionLineIndices(after, i, settings, context);
        QVERIFY2(now, qPrintable(where));
        QCOMPARE(shownNotes(after, i, settings), fresh);
        // With the notes taken out of both versions the remaining lines must be equal, wherever
        // the new note was placed.
        QCOMPARE(without(Text::splitLines(after), *now), without(before, old));
        QCOMPARE(TaskWriter::setDescriptionLines(after, i, fresh, settings), after);
        // Writing back the notes already there must return the original text, irregular indents
        // included.
        QCOMPARE(TaskWriter::setDescriptionLines(text, i, shownNotes(text, i, settings), settings),
            text);

        const QStringList cleared
            = Text::splitLines(TaskWriter::setDescriptionLines(text, i, {}, settings));
        // An empty list of notes removes the old note lines and nothing else.
        QCOMPARE(cleared, without(before, old));
    }
}

void TaskWriterFixturesTest::movesKeepEverythingElse()
{
    QFETCH(QString, fixture);
    const QString text = Fixtures::text(u"tasknotes/"_s + fixture);
    const QStringList before = Text::splitLines(text);
    // Splits into three lines: the heading, a task and the empty one after the final line feed.
    const QString inbox = u"## Inbox\n- [ ] existing\n"_s;
    for (int i = 0; i < before.size(); ++i) {
        if (!isTaskLine(before[i]))
            continue;
        const int length = blockLength(before, i);
        const QStringList block = before.mid(i, length);
        const QStringList rest = without(before, range(i, length));

        // The end is behind the last split line, so for a note ending in a line feed the block
        // follows the empty element.
        QCOMPARE(Text::splitLines(TaskWriter::moveBlock(text, i, std::nullopt)), rest + block);
        QCOMPARE(Text::splitLines(TaskWriter::moveBlock(text, i, 0)), block + rest);
        // The line right behind the block is where it already ends, so nothing may change.
        QCOMPARE(TaskWriter::moveBlock(text, i, i + length), text);

        const TaskWriter::MovedBlock moved
            = TaskWriter::moveBlockUnderHeading(text, i, inbox, u"Inbox"_s);
        QCOMPARE(Text::splitLines(moved.source), rest);
        const QStringList target = Text::splitLines(moved.target);
        // The three lines of the inbox plus the block, which goes between the existing task and
        // the empty last line.
        QCOMPARE(target.size(), 3 + length);
        QCOMPARE(target.mid(0, 2), (QStringList { u"## Inbox"_s, u"- [ ] existing"_s }));
        QCOMPARE(target.last(), QString());
        const int width = indentOf(before[i]);
        for (int k = 0; k < length; ++k) {
            // The moved lines lose as many characters as the task had indent, so the task ends up
            // without any.
            QCOMPARE(target[2 + k], block[k].mid(width));
            // What was cut off must be white space alone, or text would have been lost.
            QCOMPARE(indentOf(block[k].left(width)), width);
        }
    }
}

void TaskWriterFixturesTest::addTaskKeepsEveryLine()
{
    QFETCH(QString, fixture);
    const QString text = Fixtures::text(u"tasknotes/"_s + fixture);
    const QStringList before = Text::splitLines(text);
    // The last element has no line feed behind it and says nothing about the line end in use. With
    // no other element both flags below would be true and neither form of the new line accepted,
    // so a fixture needs at least one line feed.
    const QStringList ended = before.mid(0, before.size() - 1);
    const bool allCrlf = std::all_of(
        ended.cbegin(), ended.cend(), [](const QString &line) { return line.endsWith(u'\r'); });
    const bool noCrlf = std::none_of(
        ended.cbegin(), ended.cend(), [](const QString &line) { return line.endsWith(u'\r'); });
    // The new line takes the note's line end; a note mixing both may give either.
    const auto isNewLine = [&](const QString &line) {
        return (line == u"- [ ] Fresh" && !allCrlf) || (line == u"- [ ] Fresh\r" && !noCrlf);
    };

    const TaskWriter::AddedTask atEnd = TaskWriter::addTask(text, u"Fresh"_s, std::nullopt);
    // A note without a final line feed gets one before the task is added.
    const QString terminated = text.endsWith(u'\n') ? text : text + u'\n';
    QVERIFY(atEnd.text.startsWith(terminated));
    QVERIFY(atEnd.text.endsWith(u'\n'));
    QVERIFY(isNewLine(atEnd.text.mid(terminated.size()).chopped(1)));
    QCOMPARE(atEnd.lineIndex, int(terminated.count(u'\n')));

    for (const QString &heading : { u"Work"_s, u"Home"_s, u"Later"_s }) {
        const TaskWriter::AddedTask added = TaskWriter::addTask(text, u"Fresh"_s, heading);
        // A missing heading gives the same result as adding at the end, which was checked above. A
        // section that runs to the end of the note may be skipped here as well.
        if (added == atEnd)
            continue; // no such section
        const QStringList after = Text::splitLines(added.text);
        QVERIFY(isNewLine(after[added.lineIndex]));
        QCOMPARE(without(after, { added.lineIndex }), before);
        // The task follows the last line with text, so no blank line may stand right above it.
        // There is a line above, since at least the heading comes before it.
        QVERIFY(!Text::isBlank(withoutCr(before[added.lineIndex - 1])));
    }
}

QRL_TEST_MAIN(TaskWriterFixturesTest)
#include "taskwriterfixturestest.moc"
