/*
 * Checks that TaskCacheCodec writes and reads the task cache exactly as the tasks' own JSON form
 * does, and that its reading by ranges agrees with its reading as a stream. The helpers at the top
 * build sample notes, encode or decode them through QJsonDocument as a reference, and supply byte
 * sources that deliver in small pieces or fail on purpose. Most tests change the bytes of a
 * well-formed cache by text replacement or by rearranging its lines, so they rely on the exact
 * text of the sample constants and on the encoder putting the head, a note and the end on lines of
 * their own. Data-driven tests take their rows from the slot of the same name ending in _data,
 * which Qt Test runs first. The one state the tests share is a thread pool that is lent to the
 * decoder.
 */
#include <algorithm>
#include <limits>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThreadPool>
#include <QTimeZone>

#include "model/fileurl.h"
#include "testlib/testmain.h"
#include "vault/cache/taskcachecodec.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The space here and the non-ASCII letters in noteB make the file names go through URL encoding on
// the way out and back.
const QUrl noteA = QUrl::fromLocalFile(u"/vault/Home/Plan A.md"_s);
const QUrl noteB = QUrl::fromLocalFile(u"/vault/Ünïcode/b.md"_s);
// Whole seconds in UTC, because several tests spell this moment out as 2024-05-03T10:00:00Z.
// Another value would fail those comparisons and turn the replacement in the "head in another
// order" row into one that matches nothing.
const QDateTime savedAt(QDate(2024, 5, 3), QTime(10, 0, 0), QTimeZone::utc());

// Fills the optional fields as well as the required ones, so that a field the codec drops or
// garbles shows up when tasks are compared. The id is built from the file, so tasks made for
// different notes never compare equal.
TaskItem fullTask(const QUrl &file)
{
    TaskItem child;
    child.id = FileUrl::toText(file) + u"#4#7"_s;
    child.sourceFile = file;
    child.lineIndex = 4;
    child.indentLevel = 4;
    child.status = TaskStatus(TaskStatus::done);
    child.text = u"sub"_s;
    child.rawText = u"sub ✅ 2024-05-02"_s;
    child.done = QDateTime(QDate(2024, 5, 2), QTime(0, 0), QTimeZone::utc());

    TaskItem task;
    task.id = FileUrl::toText(file) + u"#2#-9"_s;
    task.sourceFile = file;
    task.lineIndex = 2;
    task.indentLevel = 0;
    task.status = TaskStatus::makeCustom(u"~"_s);
    // Covers what a JSON string has to escape (quote, backslash, tab, U+0001), beside a character
    // outside the 16-bit range, which QString holds as two units, and U+2028, which JSON allows
    // unescaped.
    task.text = u"Call \"Anna\" \\ café 🎉\tnow\u0001\u2028"_s;
    task.rawText = u"Call \"Anna\" 🔼 📅 2024-05-03 🔁 every week #work"_s;
    // Brackets and escapes inside strings, and a string that ends in a backslash.
    task.descriptionLines = { u"first line"_s, QString(), u"  indented\r"_s,
        u"brackets ]}[{ and \"quotes\""_s, u"a lone \"]} quote"_s, u"backslash then quote \\\"]}"_s,
        u"ends in a backslash \\"_s };
    task.subtasks = { child };
    // Computed from the description lines and the subtasks, so it has to follow both assignments.
    task.lineCount = TaskItem::lineCountFor(task.descriptionLines, task.subtasks);
    const QTimeZone berlin("Europe/Berlin");
    task.due = QDateTime(QDate(2024, 5, 3), QTime(0, 0), berlin);
    // Clocks in Berlin go back from 03:00 to 02:00 on this day, so 02:30 happens twice, once at
    // +02:00 and once at +01:00. The text must carry the offset for the moment to survive.
    task.scheduled = QDateTime(QDate(2024, 10, 27), QTime(2, 30), berlin);
    // One second before the epoch, so its count of seconds is -1 and a reader that takes negative
    // times for errors would fail.
    task.start = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    task.priority = Priority(Priority::high);
    task.recurrence = RecurrenceRule { u"every week"_s };
    task.tags = { u"work"_s, u"home/errands"_s };
    task.groupHeading = u"Errands"_s;
    return task;
}

// Pairs a task that has every kind of field with one whose optional fields stay unset, so both the
// presence and the absence of a field are compared.
TasksByFile sampleTasks()
{
    TaskItem plain;
    plain.id = u"plain"_s;
    plain.sourceFile = noteB;
    plain.text = u"plain"_s;
    plain.rawText = u"plain"_s;
    return { { noteA, { fullTask(noteA) } }, { noteB, { plain } } };
}

// The cache as the tasks' own JSON form writes it.
QByteArray referenceEncoding(const TasksByFile &tasksByFile, int version = 1)
{
    // QJsonObject keeps its keys sorted, so the output has savedAt first, then tasksByFile, and
    // version last. A decoder fed with this must not count on knowing the version before it meets
    // the tasks.
    QJsonObject files;
    for (auto it = tasksByFile.cbegin(); it != tasksByFile.cend(); ++it) {
        QJsonArray tasks;
        for (const TaskItem &task : it.value())
            tasks.append(task.toJson());
        files.insert(FileUrl::toText(it.key()), tasks);
    }
    return QJsonDocument(
        QJsonObject { { u"version"_s, version }, { u"savedAt"_s, JsonReader::dateText(savedAt) },
            { u"tasksByFile"_s, files } })
        .toJson(QJsonDocument::Indented);
}

// The tasks as the tasks' own JSON form reads `bytes`; none when any task fails.
std::optional<TasksByFile> referenceDecoding(const QByteArray &bytes)
{
    // Bytes that are no valid JSON give an empty document here and so an empty map, not nullopt.
    // Callers therefore pass well-formed JSON or check the parse themselves.
    const QJsonObject files
        = QJsonDocument::fromJson(bytes).object().value(u"tasksByFile").toObject();
    TasksByFile result;
    for (auto it = files.constBegin(); it != files.constEnd(); ++it) {
        QList<TaskItem> tasks;
        const QJsonArray array = it.value().toArray();
        for (const QJsonValue &value : array) {
            std::optional<TaskItem> task = TaskItem::fromJson(value);
            if (!task)
                return std::nullopt;
            tasks.append(*task);
        }
        // Every member name has to be a file URL, since the optional that fromText returns is
        // dereferenced unconditionally.
        result.insert(*FileUrl::fromText(it.key()), tasks);
    }
    return result;
}

// Puts one task into an otherwise valid cache on a single line. Callers count on the closing
// "]}}": they chop it, or replace it to break the document right after the note.
QByteArray cacheWithTask(const QByteArray &task)
{
    return "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{\"file:///v/"
           "a.md\":["
        + task + "]}}";
}

// Holds the eleven required keys and nothing else. Rows replace pieces such as "tags":[] by their
// exact text, so a change in spacing or spelling here would quietly leave those rows with an
// unchanged task.
const QByteArray minimalTask
    = "{\"id\":\"x\",\"sourceFile\":\"file:///v/a.md\",\"lineIndex\":0,"
      "\"lineCount\":1,\"indentLevel\":0,\"status\":\" \",\"text\":\"t\","
      "\"rawText\":\"t\",\"descriptionLines\":[],\"subtasks\":[],\"tags\":[]}";

// An undefined value removes the key, while a null QJsonValue is stored as null, so "absent" and
// "null" can be tested apart. The result comes back with its keys sorted, not in the order of the
// input.
QByteArray withMember(const QByteArray &task, const QString &key, const QJsonValue &value)
{
    QJsonObject object = QJsonDocument::fromJson(task).object();
    if (value.isUndefined())
        object.remove(key);
    else
        object.insert(key, value);
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// Hands out the bytes a few at a time, so every value crosses the reader's refills.
TaskCacheCodec::Source trickle(const QByteArray &bytes, qsizetype &offset)
{
    // Starting from offset 0 the sizes run 1, 2, 4 and then repeat: offset 0 gives 1, offset 1
    // gives 2, offset 3 gives 4, and offset 7 gives 1 again. At the end the remaining length, 0,
    // is the smallest and signals that nothing is left. Both arguments are held by reference and
    // must outlive the source.
    return [&bytes, &offset](char *buffer, qsizetype capacity) {
        const qsizetype count = std::min({ capacity, bytes.size() - offset, 1 + offset % 7 });
        std::memcpy(buffer, bytes.constData() + offset, size_t(count));
        offset += count;
        return count;
    };
}

// The bytes as a file, read at any offset; `failAfter` makes every read past it fail.
TaskCacheCodec::PositionedSource positioned(
    const QByteArray &bytes, qint64 failAfter = std::numeric_limits<qint64>::max())
{
    return [&bytes, failAfter](qint64 offset, char *buffer, qsizetype capacity) -> qsizetype {
        // The start of a read decides: one that begins at or before the limit succeeds even if it
        // reaches beyond it.
        if (offset > failAfter)
            return -1;
        // With 10 bytes, a read of 5 at offset 8 gives 2, and one at offset 12 gives 0 because the
        // negative remainder is clamped. Past the end is thus an empty read, distinct from the -1
        // of a failure.
        const auto count = qsizetype(std::clamp<qint64>(bytes.size() - offset, 0, capacity));
        if (count > 0)
            std::memcpy(buffer, bytes.constData() + offset, size_t(count));
        return count;
    };
}

// The stream reader's verdict, which the reading by ranges must always come to as well.
TaskCacheCodec::Result streamed(const QByteArray &bytes)
{
    qsizetype offset = 0;
    return TaskCacheCodec::decode(trickle(bytes, offset));
}

// Notes of every size: one spanning many ranges, one without tasks, many small ones.
TasksByFile notesOfEverySize()
{
    // Makes 33 notes in all: these two, the big one and 30 small ones. Tests that compare the
    // number of notes read the size from here, so it can change freely.
    TasksByFile tasks { { noteA, { fullTask(noteA) } }, { noteB, {} } };
    const QUrl big = QUrl::fromLocalFile(u"/vault/big.md"_s);
    QList<TaskItem> many;
    for (int i = 0; i < 60; ++i) {
        TaskItem task = fullTask(big);
        // The 60 tasks are alike but for this index, so a task lost or put in the wrong place by a
        // range boundary still makes the comparison fail.
        task.lineIndex = i;
        many.append(task);
    }
    tasks.insert(big, many);
    for (int i = 0; i < 30; ++i) {
        const QUrl url = QUrl::fromLocalFile(u"/vault/small %1.md"_s.arg(i));
        TaskItem task = fullTask(url);
        task.subtasks.clear();
        task.descriptionLines.clear();
        tasks.insert(url, { task });
    }
    return tasks;
}

// The lines of the cache `notesOfEverySize` makes, for rows that change one of them.
QByteArrayList linesOfEverySize()
{
    return TaskCacheCodec::encode(notesOfEverySize(), savedAt).split('\n');
}

// The cache `notesOfEverySize` makes with one more note, which fails to decode, as the
// `position`-th (the last when -1).
QByteArray withBadNoteAt(qsizetype position)
{
    QByteArrayList lines = linesOfEverySize();
    QByteArray bad = "\"file:///vault/bad.md\":[" + minimalTask + "]";
    // A number as status is well-formed JSON but no valid task, so the fault lies in decoding the
    // note and not in finding where it ends.
    bad.replace("\"status\":\" \"", "\"status\":1");
    if (position < 0) {
        // The former last note has no comma yet and needs one before another note can follow. The
        // bad line then goes in without a comma, as the new last.
        lines[lines.size() - 2].append(',');
        lines.insert(lines.size() - 1, bad);
    } else {
        lines.insert(1 + position, bad + ',');
    }
    return lines.join('\n');
}

} // namespace

// Qt Test runs each private slot as a test, once per row where a _data slot exists. The tests
// share nothing but the pool, so they can run alone or in any order.
class TaskCacheCodecTest : public QObject {
    Q_OBJECT

private:
    // Whose idle threads decode ranges beside the test's own.
    QThreadPool m_helpers;

private Q_SLOTS:
    void readsWhatTheTasksOwnJsonWrites()
    {
        // The reference output is indented and has the version after the tasks, so this also
        // covers a layout and a key order that the encoder does not produce.
        const TasksByFile tasks = sampleTasks();
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(referenceEncoding(tasks));
        QVERIFY2(result.snapshot, qPrintable(result.error));
        QCOMPARE(result.snapshot->version, 1);
        QCOMPARE(result.snapshot->savedAt, savedAt);
        QCOMPARE(result.snapshot->tasksByFile, tasks);
    }

    void writesWhatTheTasksOwnJsonReads()
    {
        const TasksByFile tasks = sampleTasks();
        const QByteArray bytes = TaskCacheCodec::encode(tasks, savedAt);
        QJsonParseError error;
        const QJsonObject root = QJsonDocument::fromJson(bytes, &error).object();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(root.value(u"version"), QJsonValue(1));
        QCOMPARE(root.value(u"savedAt"), QJsonValue(u"2024-05-03T10:00:00Z"_s));
        // Compared as an optional, so a task that the reference refuses fails the comparison
        // instead of being dereferenced.
        QCOMPARE(referenceDecoding(bytes), std::optional(tasks));
        // Same keys and values as the tasks' own form.
        const QJsonObject written = root.value(u"tasksByFile")
                                        .toObject()
                                        .value(FileUrl::toText(noteA))
                                        .toArray()[0]
                                        .toObject();
        // Comparing the objects ignores the order of keys but notices an extra one. Decoding alone
        // would not, as unknown keys are skipped by the reader.
        QCOMPARE(written, fullTask(noteA).toJson());
        QCOMPARE(TaskCacheCodec::decode(bytes).snapshot->tasksByFile, tasks);
    }

    void datesMatchTheTasksOwnForm_data()
    {
        QTest::addColumn<QDateTime>("date");
        const QTimeZone utc = QTimeZone::utc();
        QTest::newRow("epoch") << QDateTime(QDate(1970, 1, 1), QTime(0, 0), utc);
        QTest::newRow("milliseconds cut")
            << QDateTime(QDate(2024, 5, 3), QTime(10, 0, 0, 999), utc);
        // This is -500 ms from the epoch. Division that rounds towards zero would give second 0,
        // on 1 January 1970, while rounding down gives -1, which is 23:59:59 the day before. The
        // codec has to come to the same second as JsonReader::dateText.
        QTest::newRow("before the epoch")
            << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), utc);
        QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(12, 0), utc);
        QTest::newRow("other zone")
            << QDateTime(QDate(2024, 10, 27), QTime(2, 30), QTimeZone("Europe/Berlin"));
        // Year 1 needs padding to four digits in ISO form.
        QTest::newRow("first year") << QDateTime(QDate(1, 1, 1), QTime(0, 0), utc);
        QTest::newRow("last four-digit year")
            << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), utc);
        // ISO text with four-digit years cannot hold this one. The row does not say what should
        // happen, just that the codec and the reference agree on it.
        QTest::newRow("five-digit year") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), utc);
    }

    void datesMatchTheTasksOwnForm()
    {
        QFETCH(QDateTime, date);
        TaskItem task = fullTask(noteA);
        task.due = date;
        // The date serves as the due date and as savedAt. The reference reads just the tasks, so a
        // date whose text cannot be read back must spoil a task too for the two verdicts to be
        // comparable.
        const QByteArray bytes = TaskCacheCodec::encode({ { noteA, { task } } }, date);
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(root.value(u"savedAt").toString(), JsonReader::dateText(date));
        const std::optional<TasksByFile> reference = referenceDecoding(bytes);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        // Checked before the contents, because a date refused by both sides leaves no snapshot to
        // compare.
        QCOMPARE(result.snapshot.has_value(), reference.has_value());
        if (reference)
            QCOMPARE(result.snapshot->tasksByFile, *reference);
    }

    void strictLikeTheTasksOwnForm_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<bool>("valid");
        QTest::newRow("minimal") << minimalTask << true;
        // The copy is needed because replace changes the array in place and minimalTask is shared
        // by the other rows.
        QTest::newRow("optional nulls") << QByteArray(minimalTask)
                                               .replace("\"tags\":[]",
                                                   "\"tags\":[],\"due\":null,\"priority\":null,"
                                                   "\"recurrence\":null,\"groupHeading\":null")
                                        << true;
        QTest::newRow("unknown key") << withMember(minimalTask, u"colour"_s, u"red"_s) << true;
        // Put in as text, because a QJsonValue of 3.0 would be written back as 3 and the fraction
        // form would never reach the decoder.
        QTest::newRow("whole number as a fraction")
            << QByteArray(minimalTask).replace("\"lineIndex\":0", "\"lineIndex\":3.0") << true;
        QTest::newRow("empty status") << withMember(minimalTask, u"status"_s, u""_s) << true;
        QTest::newRow("long status") << withMember(minimalTask, u"status"_s, u"x̄y"_s) << true;
        // Covers an offset other than Z and a fraction of a second, both of which must be
        // accepted.
        QTest::newRow("all dates") << QByteArray(minimalTask)
                                          .replace("\"tags\":[]",
                                              "\"tags\":[\"a\"],\"due\":\"2024-05-03T00:00:00+02:"
                                              "00\",\"done\":\"2024-05-03T10:00:00.250Z\"")
                                   << true;
        QTest::newRow("priority 5") << withMember(minimalTask, u"priority"_s, 5) << true;
        QTest::newRow("priority 7") << withMember(minimalTask, u"priority"_s, 7) << false;
        QTest::newRow("priority 0") << withMember(minimalTask, u"priority"_s, 0) << false;
        QTest::newRow("priority 2.5") << withMember(minimalTask, u"priority"_s, 2.5) << false;
        QTest::newRow("priority text")
            << withMember(minimalTask, u"priority"_s, u"high"_s) << false;
        QTest::newRow("line index 1.5") << withMember(minimalTask, u"lineIndex"_s, 1.5) << false;
        // A whole number, but above 2147483647, so it must be refused and not wrapped or cut to
        // fit an int.
        QTest::newRow("line index beyond int")
            << withMember(minimalTask, u"lineIndex"_s, 3e10) << false;
        QTest::newRow("line index text")
            << withMember(minimalTask, u"lineIndex"_s, u"3"_s) << false;
        // Null counts as a wrong type for a required key, unlike for the optional ones in the
        // "optional nulls" row.
        QTest::newRow("id null") << withMember(minimalTask, u"id"_s, QJsonValue()) << false;
        QTest::newRow("status number") << withMember(minimalTask, u"status"_s, 1) << false;
        QTest::newRow("description line number")
            << withMember(minimalTask, u"descriptionLines"_s, QJsonArray { u"a"_s, 2 }) << false;
        QTest::newRow("tags not a list") << withMember(minimalTask, u"tags"_s, u"a"_s) << false;
        QTest::newRow("subtask not an object")
            << withMember(minimalTask, u"subtasks"_s, QJsonArray { 1 }) << false;
        // The inner braces make a default QJsonValue, which is null, so the subtask has a text key
        // with no string in it. The fault sits one level down and must still refuse the whole
        // task.
        QTest::newRow("subtask without text") << withMember(minimalTask, u"subtasks"_s,
            QJsonArray { QJsonDocument::fromJson(withMember(minimalTask, u"text"_s, {})).object() })
                                              << false;
        QTest::newRow("due not a date") << withMember(minimalTask, u"due"_s, u"friday"_s) << false;
        // A time without an offset would depend on the zone of the machine that reads it, so it is
        // refused.
        QTest::newRow("due without zone")
            << withMember(minimalTask, u"due"_s, u"2024-05-03T10:00:00"_s) << false;
        // 2024 is a leap year, but February still ends on the 29th. The day must be checked
        // against its month and not carried over into March.
        QTest::newRow("due impossible day")
            << withMember(minimalTask, u"due"_s, u"2024-02-30T10:00:00Z"_s) << false;
        QTest::newRow("due number") << withMember(minimalTask, u"due"_s, 1) << false;
        QTest::newRow("recurrence without raw")
            << withMember(minimalTask, u"recurrence"_s, QJsonObject { { u"rule"_s, u"x"_s } })
            << false;
        QTest::newRow("recurrence as text")
            << withMember(minimalTask, u"recurrence"_s, u"every day"_s) << false;
        QTest::newRow("heading number") << withMember(minimalTask, u"groupHeading"_s, 1) << false;
        QTest::newRow("source not a url")
            << withMember(minimalTask, u"sourceFile"_s, u"::"_s) << false;
        QTest::newRow("task is a number") << QByteArray("42") << false;
        // The same eleven keys as in minimalTask. A new required key belongs in both, or the
        // "minimal" row fails and its absence goes untested.
        const QStringList required { u"id"_s, u"sourceFile"_s, u"lineIndex"_s, u"lineCount"_s,
            u"indentLevel"_s, u"status"_s, u"text"_s, u"rawText"_s, u"descriptionLines"_s,
            u"subtasks"_s, u"tags"_s };
        for (const QString &key : required)
            QTest::addRow("without %s", qPrintable(key))
                << withMember(minimalTask, key, QJsonValue(QJsonValue::Undefined)) << false;
    }

    void strictLikeTheTasksOwnForm()
    {
        QFETCH(QByteArray, task);
        QFETCH(bool, valid);
        const QByteArray bytes = cacheWithTask(task);
        const std::optional<TasksByFile> reference = referenceDecoding(bytes);
        // Holds the row against the reference first, so a wrong expectation shows up here and is
        // not blamed on the codec.
        QCOMPARE(reference.has_value(), valid);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QCOMPARE(result.snapshot.has_value(), valid);
        if (valid) {
            QCOMPARE(result.snapshot->tasksByFile, *reference);
        } else {
            QCOMPARE(result.failure, TaskCacheCodec::Failure::Decode);
            // The path names the note by its member name and the task by its index, even when the
            // task is not an object at all, as with 42.
            QVERIFY2(result.error.startsWith(u"tasksByFile.file:///v/a.md[0]"),
                qPrintable(result.error));
        }
    }

    void documentErrors_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("open brace") << QByteArray("{");
        QTest::newRow("array") << QByteArray("[]");
        QTest::newRow("trailing comma") << QByteArray(
            "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{},}");
        QTest::newRow("garbage after") << QByteArray(
            "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{}} x");
        QTest::newRow("no savedAt") << QByteArray("{\"version\":1,\"tasksByFile\":{}}");
        QTest::newRow("no version")
            << QByteArray("{\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{}}");
        QTest::newRow("no tasks") << QByteArray(
            "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\"}");
        QTest::newRow("version text") << QByteArray(
            "{\"version\":\"1\",\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{}}");
        QTest::newRow("bad savedAt")
            << QByteArray("{\"version\":1,\"savedAt\":\"yesterday\",\"tasksByFile\":{}}");
        QTest::newRow("tasks a list") << QByteArray(
            "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":[]}");
        // Both replacements match once, and together they wrap the list in an object with balanced
        // brackets. The JSON stays well-formed, so the refusal has to come from the type of the
        // member.
        QTest::newRow("member not a list")
            << cacheWithTask(minimalTask).replace(":[{", ":{\"a\":[{").replace("]}}", "]}}}");
        // An unknown member is ignored for its meaning but still has to be valid JSON, so skipping
        // it cannot be a mere count of brackets.
        QTest::newRow("unknown member broken")
            << QByteArray("{\"version\":1,\"extra\":[1,,2],\"savedAt\":\"2024-05-03T10:00:00Z\","
                          "\"tasksByFile\":{}}");
        QTest::newRow("unterminated name")
            << QByteArray("{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{"
                          "\"file:///v/a.md");
        // JSON forbids raw characters below U+0020 inside strings; they have to be written as
        // escapes.
        QTest::newRow("control character in a string") << cacheWithTask(
            QByteArray(minimalTask).replace("\"text\":\"t\"", "\"text\":\"a\x01\""));
        // The byte 0xFF occurs nowhere in valid UTF-8. Replacing it silently would change the
        // user's text.
        QTest::newRow("invalid utf-8 in a string") << cacheWithTask(
            QByteArray(minimalTask).replace("\"text\":\"t\"", "\"text\":\"\xff\""));
        // Names take the same checks as values, even if they are read by another path.
        QTest::newRow("control character in a name")
            << cacheWithTask(minimalTask).replace("a.md\":[", "a\x01.md\":[");
        QTest::newRow("invalid utf-8 in a name")
            << cacheWithTask(minimalTask).replace("a.md\":[", "a\xff.md\":[");
        // The bracket counts could still come out even for a reader that does not tell the two
        // kinds apart.
        QTest::newRow("brackets crossed")
            << cacheWithTask(QByteArray(minimalTask).replace("\"tags\":[]", "\"tags\":[}"));
    }

    void documentErrors()
    {
        QFETCH(QByteArray, bytes);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY(!result.snapshot);
        QCOMPARE(result.failure, TaskCacheCodec::Failure::Decode);
        // Asks for some message but not for a certain one; the wording and order of errors are
        // covered by the tests that follow.
        QVERIFY(!result.error.isEmpty());
    }

    // The error named is the first in the file, whether a note's or the document's.
    void firstFaultIsTheOneNamed_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("error");
        const QByteArray badTask = withMember(minimalTask, u"lineIndex"_s, u"3"_s);
        // Chopping two bytes removes the closing braces and leaves the note's own list complete.
        // The bad task comes before the cut and so must be the one reported.
        QTest::newRow("bad note, then the end cut off")
            << cacheWithTask(badTask).chopped(2) << u"tasksByFile.file:///v/a.md[0].lineIndex"_s;
        QTest::newRow("bad note, then broken JSON") << cacheWithTask(badTask).replace("]}}", "]x}}")
                                                    << u"tasksByFile.file:///v/a.md[0].lineIndex"_s;
        // With no fault in the note, the same cut must be reported as one of the document, by its
        // offset.
        QTest::newRow("good note, then the end cut off")
            << cacheWithTask(minimalTask).chopped(2) << u"at offset"_s;
    }

    void firstFaultIsTheOneNamed()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, error);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY(!result.snapshot);
        QVERIFY2(result.error.contains(error), qPrintable(result.error));
    }

    void memberNameThatIsNoUrlIsSkipped()
    {
        // Version 2 is passed on in the snapshot and not refused, so judging the version is up to
        // the caller of decode. The skipped member holds a valid task, which shows that its name
        // alone leaves it out.
        const QByteArray bytes
            = "{\"version\":2,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{\"no url\":["
            + minimalTask + "],\"file:///v/a.md\":[" + minimalTask + "]}}";
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY2(result.snapshot, qPrintable(result.error));
        QCOMPARE(result.snapshot->version, 2);
        QCOMPARE(result.snapshot->tasksByFile.keys(), QList<QUrl> { QUrl(u"file:///v/a.md"_s) });
    }

    void escapedMemberNameIsReadAsItsText()
    {
        const QByteArray bytes
            = cacheWithTask(minimalTask).replace("/v/a.md\":[", "/v/\\u0061.md\":[");
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY2(result.snapshot, qPrintable(result.error));
        QCOMPARE(result.snapshot->tasksByFile.keys(), QList<QUrl> { QUrl(u"file:///v/a.md"_s) });
    }

    void streamsLargeCachesInAnyPieces()
    {
        // One note larger than the reader's buffer, many small ones, escapes everywhere.
        TasksByFile tasks;
        QList<TaskItem> big;
        for (int i = 0; i < 6000; ++i) {
            TaskItem task = fullTask(noteA);
            task.lineIndex = i;
            // Makes each text different, so a piece repeated or skipped at a refill cannot go
            // unnoticed.
            task.text += QString::number(i);
            big.append(task);
        }
        tasks.insert(noteA, big);
        for (int i = 0; i < 200; ++i) {
            const QUrl url = QUrl::fromLocalFile(u"/vault/small %1.md"_s.arg(i));
            tasks.insert(url, { fullTask(url) });
        }
        const QByteArray bytes = TaskCacheCodec::encode(tasks, savedAt);
        // Guards the premise of the test: if the sample tasks shrink, this fails instead of the
        // cache quietly fitting into fewer refills.
        QVERIFY(bytes.size() > 3 * 1024 * 1024);

        const TaskCacheCodec::Result whole = TaskCacheCodec::decode(bytes);
        QVERIFY2(whole.snapshot, qPrintable(whole.error));
        QCOMPARE(whole.snapshot->tasksByFile, tasks);

        // A smaller cache, because the trickle gives 7 bytes in three calls, and 3 MiB would take
        // over a million of them.
        const QByteArray small = TaskCacheCodec::encode(
            { { noteA, big.mid(0, 40) }, { noteB, { fullTask(noteB) } } }, savedAt);
        qsizetype offset = 0;
        const TaskCacheCodec::Result pieces = TaskCacheCodec::decode(trickle(small, offset));
        QVERIFY2(pieces.snapshot, qPrintable(pieces.error));
        QCOMPARE(pieces.snapshot->tasksByFile,
            TasksByFile({ { noteA, big.mid(0, 40) }, { noteB, { fullTask(noteB) } } }));
    }

    // Whatever the layout or wherever a fault lies, reading by ranges of any size comes to what
    // the stream reader does; only the encoder's own layout is read by ranges.
    void anyLayoutReadsAsTheStreamReadsIt_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<bool>("valid");
        // False either for a layout that falls back to the stream or for any cache that is
        // refused, since the error then comes from the stream reader.
        QTest::addColumn<bool>("inRanges");
        const QByteArray written = TaskCacheCodec::encode(notesOfEverySize(), savedAt);
        const QByteArrayList lines = linesOfEverySize();
        // Takes lines from `from` up to but not including `to`, and puts no separator after the
        // last, so callers add the break that follows.
        const auto joined = [&lines](qsizetype from, qsizetype to, const QByteArray &separator) {
            return lines.mid(from, to - from).join(separator);
        };
        const qsizetype last = lines.size() - 1;

        QTest::newRow("as written") << written << true << true;
        QTest::newRow("no notes") << TaskCacheCodec::encode({}, savedAt) << true << true;
        QTest::newRow("one note") << TaskCacheCodec::encode({ { noteA, { fullTask(noteA) } } },
            savedAt) << true << true;
        // Trailing white space is allowed by JSON and must not push the reader off the ranges,
        // while the x in the "garbage after the end" row must be refused.
        QTest::newRow("white space after the end") << written + "\n \n" << true << true;
        QTest::newRow("head in another order")
            << QByteArray(written).replace("{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\"",
                   "{\"savedAt\":\"2024-05-03T10:00:00Z\",\"version\":1")
            << true << true;
        // The old last note gets a comma, and the copied line loses its own because it now stands
        // last.
        QTest::newRow("the same note twice, the later kept")
            << joined(0, last, "\n") + ",\n" + lines[1].chopped(1) + "\n" + lines[last] << true
            << true;
        // In the bytes the name reads x, an escaped backslash, an escaped quote, then a colon. A
        // scan that takes the first quote followed by a colon as the end of the name would stop
        // too soon; it has to count the backslashes before the quote.
        QTest::newRow("escaped quote in a name") << joined(0, 2, "\n")
                + "\n\"file:///v/x\\\\\\\":y.md\":[]," + "\n" + joined(2, last + 1, "\n")
                                                 << true << true;
        QTest::newRow("compact, as earlier versions wrote")
            << QByteArray(written).replace('\n', QByteArray()) << true << false;
        QTest::newRow("indented") << referenceEncoding(notesOfEverySize()) << true << false;
        QTest::newRow("CRLF line breaks")
            << QByteArray(written).replace("\n", "\r\n") << true << false;
        QTest::newRow("two notes on one line")
            << joined(0, 3, "\n") + joined(3, 5, QByteArray()) + "\n" + joined(5, last + 1, "\n")
            << true << false;
        QTest::newRow("blank line between notes")
            << joined(0, 4, "\n") + "\n\n" + joined(4, last + 1, "\n") << true << false;
        QTest::newRow("end not on a line of its own")
            << joined(0, last, "\n") + lines[last] << true << false;

        QTest::newRow("bad task in the first note") << withBadNoteAt(0) << false << false;
        QTest::newRow("bad task in a middle note") << withBadNoteAt(last / 2) << false << false;
        QTest::newRow("bad task in the last note") << withBadNoteAt(-1) << false << false;
        QTest::newRow("comma missing after a note")
            << QByteArray(written).replace("],\n", "]\n") << false << false;
        // The mirror image of the row before: each line looks like a proper note, and the fault
        // shows only when the closing line follows a comma.
        QTest::newRow("comma after the last note")
            << joined(0, last, "\n") + ",\n" + lines[last] << false << false;
        QTest::newRow("last note cut short")
            << joined(0, last - 1, "\n") + "\n" + lines[last - 1].chopped(3) + "\n" + lines[last]
            << false << false;
        QTest::newRow("head without a version")
            << QByteArray(written).replace("\"version\":1,", QByteArray()) << false << false;
        // Finding the text "tasksByFile":{ in the head is not enough, as it must open at the top
        // level. The replacement also adds a brace that nothing closes.
        QTest::newRow("tasks opened deeper in the head")
            << QByteArray(written).replace("\"tasksByFile\":{", "\"x\":{\"tasksByFile\":{") << false
            << false;
        QTest::newRow("garbage after the end") << written + "\nx" << false << false;
        QTest::newRow("cut short") << written.chopped(20) << false << false;
    }

    void anyLayoutReadsAsTheStreamReadsIt()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, valid);
        QFETCH(bool, inRanges);
        // The stream reader sets the expectation, and it gets its bytes in small pieces so that
        // the two ways of reading share as little as possible.
        const TaskCacheCodec::Result expected = streamed(bytes);
        QCOMPARE(expected.snapshot.has_value(), valid);
        // From a byte a range up to several notes, so that every note starts, ends or lies
        // wholly inside some range's bounds.
        for (const qint64 rangeBytes :
            { 1, 2, 7, 300, 4096, int(TaskCacheCodec::defaultRangeBytes) }) {
            const TaskCacheCodec::Result result
                = TaskCacheCodec::decode(bytes, rangeBytes, &m_helpers);
            QVERIFY2(result.snapshot.has_value() == valid,
                qPrintable(u"%1 in ranges of %2"_s.arg(result.error).arg(rangeBytes)));
            // Must hold for every size, so the layout alone decides, even for a small cache that
            // fits into a single range.
            QCOMPARE(result.readInRanges, inRanges);
            if (valid) {
                QCOMPARE(result.snapshot->savedAt, expected.snapshot->savedAt);
                QCOMPARE(result.snapshot->tasksByFile, expected.snapshot->tasksByFile);
            } else {
                QCOMPARE(result.failure, TaskCacheCodec::Failure::Decode);
                // The full text must match, including the path or offset, although ranges may meet
                // a later fault before the first one.
                QCOMPARE(result.error, expected.error);
            }
        }
    }

    // Notes are taken in the file's order, whichever range each lies in: the later of two equal
    // names wins, and a refused one drops the earlier too.
    void laterNoteOfTheSameNameWinsAcrossRanges_data()
    {
        QTest::addColumn<bool>("laterNamesItsNote");
        QTest::newRow("later kept") << true;
        QTest::newRow("later refused") << false;
    }

    void laterNoteOfTheSameNameWinsAcrossRanges()
    {
        QFETCH(bool, laterNamesItsNote);
        TaskItem earlier = fullTask(noteA);
        earlier.text = u"earlier"_s;
        TaskItem later = fullTask(noteA);
        later.text = u"later"_s;
        // The task then names noteB while listed under noteA, which makes the decoder pass false
        // to the callback below.
        if (!laterNamesItsNote)
            later.sourceFile = noteB;
        const auto noteLine = [](const TaskItem &task) {
            return TaskCacheCodec::encode({ { noteA, { task } } }, savedAt).split('\n').at(1);
        };
        QByteArrayList lines = linesOfEverySize();
        // notesOfEverySize already contains noteA, so the name now occurs three times: first here,
        // once in between and once at the very end, far enough apart to lie in different ranges.
        lines.insert(1, noteLine(earlier) + ',');
        lines[lines.size() - 2].append(',');
        lines.insert(lines.size() - 1, noteLine(later));
        const QByteArray bytes = lines.join('\n');
        for (const qint64 rangeBytes : { 64, 4096 }) {
            const TaskCacheCodec::Result result = TaskCacheCodec::decode(
                positioned(bytes), bytes.size(),
                [](const QUrl &, bool tasksNameIt) { return tasksNameIt; }, rangeBytes, &m_helpers);
            QVERIFY2(result.snapshot, qPrintable(result.error));
            QVERIFY(result.readInRanges);
            const TasksByFile &files = result.snapshot->tasksByFile;
            QCOMPARE(files.contains(noteA), laterNamesItsNote);
            if (laterNamesItsNote)
                QCOMPARE(files.value(noteA).value(0).text, u"later"_s);
            // 33 notes when the later one is kept and 32 when it is refused. For this to match,
            // noteB must be kept too, although it has no task that could name it.
            QCOMPARE(files.size(), notesOfEverySize().size() - (laterNamesItsNote ? 0 : 1));
        }
    }

    void readFailureIsNotADecodeFailure()
    {
        const QByteArray bytes = TaskCacheCodec::encode(sampleTasks(), savedAt);
        qsizetype offset = 0;
        const TaskCacheCodec::Result result
            = TaskCacheCodec::decode([&](char *buffer, qsizetype capacity) -> qsizetype {
                  // Reads begin at the half at the latest and take at most 100 bytes, so the copy
                  // stays inside any cache of at least 200 bytes while the failure still comes
                  // before the end.
                  if (offset > bytes.size() / 2)
                      return -1;
                  const qsizetype count = std::min<qsizetype>(capacity, 100);
                  std::memcpy(buffer, bytes.constData() + offset, size_t(count));
                  offset += count;
                  return count;
              });
        QVERIFY(!result.snapshot);
        QCOMPARE(result.failure, TaskCacheCodec::Failure::Read);

        const QByteArray lines = TaskCacheCodec::encode(notesOfEverySize(), savedAt);
        // The same for ranges, where the failing half is read beside a good one. It must not end
        // as a decode error of the stream reader.
        const TaskCacheCodec::Result ranged = TaskCacheCodec::decode(
            positioned(lines, lines.size() / 2), lines.size(), {}, 300, &m_helpers);
        QVERIFY(!ranged.snapshot);
        QCOMPARE(ranged.failure, TaskCacheCodec::Failure::Read);
    }

    // A cache the writer produced must always read back: a note nested deeper than the reader
    // takes is left out (the scan reads it), and the rest of the cache stays usable.
    void nestingLimitIsTheSameForWritingAndReading_data()
    {
        QTest::addColumn<int>("depth");
        QTest::addColumn<bool>("cached");
        QTest::newRow("at the limit") << TaskCacheCodec::maxTaskDepth << true;
        QTest::newRow("one deeper") << TaskCacheCodec::maxTaskDepth + 1 << false;
        QTest::newRow("far deeper than any parser takes") << 2000 << false;
    }

    void nestingLimitIsTheSameForWritingAndReading()
    {
        QFETCH(int, depth);
        QFETCH(bool, cached);
        TaskItem deepest;
        deepest.id = u"leaf"_s;
        deepest.sourceFile = noteA;
        // Wraps the leaf depth - 1 times, so a depth of 3 gives the leaf, level1 and level2.
        // Building from the inside out needs no recursion even at 2000 levels.
        for (int level = 1; level < depth; ++level) {
            TaskItem parent;
            parent.id = u"level"_s + QString::number(level);
            parent.sourceFile = noteA;
            parent.subtasks = { std::move(deepest) };
            deepest = std::move(parent);
        }
        TasksByFile tasks { { noteA, { deepest } }, { noteB, { fullTask(noteB) } } };
        const QByteArray bytes = TaskCacheCodec::encode(tasks, savedAt);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY2(result.snapshot, qPrintable(result.error));
        // The whole note is absent, not cut down to the levels that fit, and its neighbour noteB
        // must come through unharmed.
        if (!cached)
            tasks.remove(noteA);
        QCOMPARE(result.snapshot->tasksByFile, tasks);
    }

    void tasksNestedDeeperThanTheLimitAreRefused()
    {
        QByteArray task = minimalTask;
        // Just the innermost task has an empty subtasks list, so each round adds exactly one
        // level. After maxTaskDepth rounds there are maxTaskDepth + 1 levels, one more than
        // allowed. Built by hand, because encode would leave such a note out.
        for (int level = 1; level <= TaskCacheCodec::maxTaskDepth; ++level)
            task.replace("\"subtasks\":[]", QByteArray("\"subtasks\":[" + minimalTask + "]"));
        const QByteArray bytes = "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\","
                                 "\"tasksByFile\":{\"file:///v/a.md\":["
            + task + "]}}";
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY(!result.snapshot);
        QCOMPARE(result.failure, TaskCacheCodec::Failure::Decode);
        QVERIFY2(result.error.contains(u"nest too deeply"_s), qPrintable(result.error));
    }

    void stoppedSinkStopsTheWriting()
    {
        int pieces = 0;
        // Large enough to need more than one piece, or a sink that is called once would prove
        // nothing.
        QList<TaskItem> many(5000, fullTask(noteA));
        QVERIFY(!TaskCacheCodec::encode({ { noteA, many } }, savedAt, [&pieces](QByteArrayView) {
            ++pieces;
            return false;
        }));
        // After the sink returns false it must not be called again, not even for the closing
        // brackets.
        QCOMPARE(pieces, 1);
    }
};

} // namespace Quorrel

// The class is declared in a source file, so its moc output has to be included below, after the
// definition, for Qt to find the slots.
QRL_TEST_MAIN(Quorrel::TaskCacheCodecTest)
#include "taskcachecodectest.moc"
