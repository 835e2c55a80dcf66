#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>

#include "model/fileurl.h"
#include "testlib/testmain.h"
#include "vault/taskcachecodec.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QUrl noteA = QUrl::fromLocalFile(u"/vault/Home/Plan A.md"_s);
const QUrl noteB = QUrl::fromLocalFile(u"/vault/Ünïcode/b.md"_s);
const QDateTime savedAt(QDate(2024, 5, 3), QTime(10, 0, 0), QTimeZone::utc());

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
    task.text = u"Call \"Anna\" \\ café 🎉\tnow\u0001\u2028"_s;
    task.rawText = u"Call \"Anna\" 🔼 📅 2024-05-03 🔁 every week #work"_s;
    // Brackets and escapes inside strings, and a string that ends in a backslash.
    task.descriptionLines = { u"first line"_s, QString(), u"  indented\r"_s,
        u"brackets ]}[{ and \"quotes\""_s, u"a lone \"]} quote"_s, u"backslash then quote \\\"]}"_s,
        u"ends in a backslash \\"_s };
    task.subtasks = { child };
    task.lineCount = TaskItem::lineCountFor(task.descriptionLines, task.subtasks);
    const QTimeZone berlin("Europe/Berlin");
    task.due = QDateTime(QDate(2024, 5, 3), QTime(0, 0), berlin);
    task.scheduled = QDateTime(QDate(2024, 10, 27), QTime(2, 30), berlin);
    task.start = QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59), QTimeZone::utc());
    task.priority = Priority(Priority::high);
    task.recurrence = RecurrenceRule { u"every week"_s };
    task.tags = { u"work"_s, u"home/errands"_s };
    task.groupHeading = u"Errands"_s;
    return task;
}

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
        result.insert(*FileUrl::fromText(it.key()), tasks);
    }
    return result;
}

QByteArray cacheWithTask(const QByteArray &task)
{
    return "{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{\"file:///v/"
           "a.md\":["
        + task + "]}}";
}

const QByteArray minimalTask
    = "{\"id\":\"x\",\"sourceFile\":\"file:///v/a.md\",\"lineIndex\":0,"
      "\"lineCount\":1,\"indentLevel\":0,\"status\":\" \",\"text\":\"t\","
      "\"rawText\":\"t\",\"descriptionLines\":[],\"subtasks\":[],\"tags\":[]}";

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
    return [&bytes, &offset](char *buffer, qsizetype capacity) {
        const qsizetype count = std::min({ capacity, bytes.size() - offset, 1 + offset % 7 });
        std::memcpy(buffer, bytes.constData() + offset, size_t(count));
        offset += count;
        return count;
    };
}

} // namespace

class TaskCacheCodecTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsWhatTheTasksOwnJsonWrites()
    {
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
        QCOMPARE(referenceDecoding(bytes), std::optional(tasks));
        // Same keys and values as the tasks' own form.
        const QJsonObject written = root.value(u"tasksByFile")
                                        .toObject()
                                        .value(FileUrl::toText(noteA))
                                        .toArray()[0]
                                        .toObject();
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
        QTest::newRow("before the epoch")
            << QDateTime(QDate(1969, 12, 31), QTime(23, 59, 59, 500), utc);
        QTest::newRow("leap day") << QDateTime(QDate(2024, 2, 29), QTime(12, 0), utc);
        QTest::newRow("other zone")
            << QDateTime(QDate(2024, 10, 27), QTime(2, 30), QTimeZone("Europe/Berlin"));
        QTest::newRow("first year") << QDateTime(QDate(1, 1, 1), QTime(0, 0), utc);
        QTest::newRow("last four-digit year")
            << QDateTime(QDate(9999, 12, 31), QTime(23, 59, 59), utc);
        QTest::newRow("five-digit year") << QDateTime(QDate(10000, 1, 1), QTime(0, 0), utc);
    }

    void datesMatchTheTasksOwnForm()
    {
        QFETCH(QDateTime, date);
        TaskItem task = fullTask(noteA);
        task.due = date;
        const QByteArray bytes = TaskCacheCodec::encode({ { noteA, { task } } }, date);
        const QJsonObject root = QJsonDocument::fromJson(bytes).object();
        QCOMPARE(root.value(u"savedAt").toString(), JsonReader::dateText(date));
        const std::optional<TasksByFile> reference = referenceDecoding(bytes);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QCOMPARE(result.snapshot.has_value(), reference.has_value());
        if (reference)
            QCOMPARE(result.snapshot->tasksByFile, *reference);
    }

    void strictLikeTheTasksOwnForm_data()
    {
        QTest::addColumn<QByteArray>("task");
        QTest::addColumn<bool>("valid");
        QTest::newRow("minimal") << minimalTask << true;
        QTest::newRow("optional nulls") << QByteArray(minimalTask)
                                               .replace("\"tags\":[]",
                                                   "\"tags\":[],\"due\":null,\"priority\":null,"
                                                   "\"recurrence\":null,\"groupHeading\":null")
                                        << true;
        QTest::newRow("unknown key") << withMember(minimalTask, u"colour"_s, u"red"_s) << true;
        QTest::newRow("whole number as a fraction")
            << QByteArray(minimalTask).replace("\"lineIndex\":0", "\"lineIndex\":3.0") << true;
        QTest::newRow("empty status") << withMember(minimalTask, u"status"_s, u""_s) << true;
        QTest::newRow("long status") << withMember(minimalTask, u"status"_s, u"x̄y"_s) << true;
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
        QTest::newRow("line index beyond int")
            << withMember(minimalTask, u"lineIndex"_s, 3e10) << false;
        QTest::newRow("line index text")
            << withMember(minimalTask, u"lineIndex"_s, u"3"_s) << false;
        QTest::newRow("id null") << withMember(minimalTask, u"id"_s, QJsonValue()) << false;
        QTest::newRow("status number") << withMember(minimalTask, u"status"_s, 1) << false;
        QTest::newRow("description line number")
            << withMember(minimalTask, u"descriptionLines"_s, QJsonArray { u"a"_s, 2 }) << false;
        QTest::newRow("tags not a list") << withMember(minimalTask, u"tags"_s, u"a"_s) << false;
        QTest::newRow("subtask not an object")
            << withMember(minimalTask, u"subtasks"_s, QJsonArray { 1 }) << false;
        QTest::newRow("subtask without text") << withMember(minimalTask, u"subtasks"_s,
            QJsonArray { QJsonDocument::fromJson(withMember(minimalTask, u"text"_s, {})).object() })
                                              << false;
        QTest::newRow("due not a date") << withMember(minimalTask, u"due"_s, u"friday"_s) << false;
        QTest::newRow("due without zone")
            << withMember(minimalTask, u"due"_s, u"2024-05-03T10:00:00"_s) << false;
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
        QCOMPARE(reference.has_value(), valid);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QCOMPARE(result.snapshot.has_value(), valid);
        if (valid) {
            QCOMPARE(result.snapshot->tasksByFile, *reference);
        } else {
            QCOMPARE(result.failure, TaskCacheCodec::Failure::Decode);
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
        QTest::newRow("member not a list")
            << cacheWithTask(minimalTask).replace(":[{", ":{\"a\":[{").replace("]}}", "]}}}");
        QTest::newRow("unknown member broken")
            << QByteArray("{\"version\":1,\"extra\":[1,,2],\"savedAt\":\"2024-05-03T10:00:00Z\","
                          "\"tasksByFile\":{}}");
        QTest::newRow("unterminated name")
            << QByteArray("{\"version\":1,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{"
                          "\"file:///v/a.md");
        QTest::newRow("control character in a string") << cacheWithTask(
            QByteArray(minimalTask).replace("\"text\":\"t\"", "\"text\":\"a\x01\""));
        QTest::newRow("invalid utf-8 in a string") << cacheWithTask(
            QByteArray(minimalTask).replace("\"text\":\"t\"", "\"text\":\"\xff\""));
        QTest::newRow("brackets crossed")
            << cacheWithTask(QByteArray(minimalTask).replace("\"tags\":[]", "\"tags\":[}"));
    }

    void documentErrors()
    {
        QFETCH(QByteArray, bytes);
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY(!result.snapshot);
        QCOMPARE(result.failure, TaskCacheCodec::Failure::Decode);
        QVERIFY(!result.error.isEmpty());
    }

    void memberNameThatIsNoUrlIsSkipped()
    {
        const QByteArray bytes
            = "{\"version\":2,\"savedAt\":\"2024-05-03T10:00:00Z\",\"tasksByFile\":{\"no url\":["
            + minimalTask + "],\"file:///v/a.md\":[" + minimalTask + "]}}";
        const TaskCacheCodec::Result result = TaskCacheCodec::decode(bytes);
        QVERIFY2(result.snapshot, qPrintable(result.error));
        QCOMPARE(result.snapshot->version, 2);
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
            task.text += QString::number(i);
            big.append(task);
        }
        tasks.insert(noteA, big);
        for (int i = 0; i < 200; ++i) {
            const QUrl url = QUrl::fromLocalFile(u"/vault/small %1.md"_s.arg(i));
            tasks.insert(url, { fullTask(url) });
        }
        const QByteArray bytes = TaskCacheCodec::encode(tasks, savedAt);
        QVERIFY(bytes.size() > 3 * 1024 * 1024);

        const TaskCacheCodec::Result whole = TaskCacheCodec::decode(bytes);
        QVERIFY2(whole.snapshot, qPrintable(whole.error));
        QCOMPARE(whole.snapshot->tasksByFile, tasks);

        const QByteArray small = TaskCacheCodec::encode(
            { { noteA, big.mid(0, 40) }, { noteB, { fullTask(noteB) } } }, savedAt);
        qsizetype offset = 0;
        const TaskCacheCodec::Result pieces = TaskCacheCodec::decode(trickle(small, offset));
        QVERIFY2(pieces.snapshot, qPrintable(pieces.error));
        QCOMPARE(pieces.snapshot->tasksByFile,
            TasksByFile({ { noteA, big.mid(0, 40) }, { noteB, { fullTask(noteB) } } }));
    }

    void readFailureIsNotADecodeFailure()
    {
        const QByteArray bytes = TaskCacheCodec::encode(sampleTasks(), savedAt);
        qsizetype offset = 0;
        const TaskCacheCodec::Result result
            = TaskCacheCodec::decode([&](char *buffer, qsizetype capacity) -> qsizetype {
                  if (offset > bytes.size() / 2)
                      return -1;
                  const qsizetype count = std::min<qsizetype>(capacity, 100);
                  std::memcpy(buffer, bytes.constData() + offset, size_t(count));
                  offset += count;
                  return count;
              });
        QVERIFY(!result.snapshot);
        QCOMPARE(result.failure, TaskCacheCodec::Failure::Read);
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
        if (!cached)
            tasks.remove(noteA);
        QCOMPARE(result.snapshot->tasksByFile, tasks);
    }

    void tasksNestedDeeperThanTheLimitAreRefused()
    {
        QByteArray task = minimalTask;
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
        QList<TaskItem> many(5000, fullTask(noteA));
        QVERIFY(!TaskCacheCodec::encode({ { noteA, many } }, savedAt, [&pieces](QByteArrayView) {
            ++pieces;
            return false;
        }));
        QCOMPARE(pieces, 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::TaskCacheCodecTest)
#include "taskcachecodectest.moc"
