/*
 * Checks how a task tree is written to JSON, read back and compared. The tests start from two
 * fixtures: minimalItem(), with its optional values absent, and fullItem(), three levels deep. The
 * rejecting and accepting tests change the JSON of fullItem() and expect either an error with its
 * kind and path or a matching change to the item. The equality test changes a copy of the item
 * itself and also holds the hash to the result of the comparison.
 */
#include <functional>

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>

#include "model/taskitem.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

// Lets the error kind be a column of the test data, which is stored in a QVariant.
Q_DECLARE_METATYPE(Quorrel::JsonDecodeError::Kind)

namespace {

// Midnight in UTC, so the expected values do not depend on the zone of the machine.
QDateTime day(int year, int month, int dayOfMonth)
{
    return QDateTime(QDate(year, month, dayOfMonth), QTime(0, 0), QTimeZone::utc());
}

TaskItem minimalItem()
{
    TaskItem item;
    item.id = u"task-1"_s;
    item.sourceFile = QUrl::fromLocalFile(u"/vault/Inbox.md"_s);
    item.lineIndex = 3;
    item.text = u"Buy milk"_s;
    item.rawText = u"Buy milk"_s;
    return item;
}

// A parent with one description line and two subtasks; the first subtask has two
// description lines and one subtask of its own.
TaskItem fullItem()
{
    // The space, the accented letter, the # and the % all need encoding in a URL;
    // sourceFileIsPercentEncoded() relies on them.
    const QUrl note = QUrl::fromLocalFile(u"/vault/My Notes/caf\u00e9 #1 100%.md"_s);

    TaskItem grandchild;
    grandchild.id = u"g"_s;
    grandchild.sourceFile = note;
    // The line numbers follow the layout of the note: parent 8, its description 9, first subtask
    // 10, its description 11 and 12, this one 13, second subtask 14.
    grandchild.lineIndex = 13;
    grandchild.indentLevel = 4;
    // Two code points, four UTF-16 units: a status is not limited to one QChar.
    grandchild.status = TaskStatus::fromCharacter(u"\U0001F44D\U0001F3FD"_s);
    grandchild.text = grandchild.rawText = u"deep"_s;

    TaskItem first;
    first.id = u"c1"_s;
    first.sourceFile = note;
    first.lineIndex = 10;
    first.indentLevel = 2;
    first.status = TaskStatus::done;
    first.text = u"child"_s;
    first.rawText = u"child \u2705 2024-05-02"_s;
    first.descriptionLines = { u"one"_s, u"two"_s };
    first.subtasks = { grandchild };
    first.done = day(2024, 5, 2);
    // Needs the description and the subtasks filled in, and must come before first is copied into
    // the parent below, since the copy would not see a later change. Here it gives 1 + 2 + 1 = 4.
    first.lineCount = TaskItem::lineCountFor(first.descriptionLines, first.subtasks);

    TaskItem second;
    second.id = u"c2"_s;
    second.sourceFile = note;
    second.lineIndex = 14;
    second.indentLevel = 2;
    second.status = TaskStatus::cancelled;
    second.text = second.rawText = u"other"_s;

    TaskItem item;
    item.id = u"p"_s;
    item.sourceFile = note;
    item.lineIndex = 8;
    item.status = TaskStatus::inProgress;
    item.text = u"Plan trip"_s;
    item.rawText = u"Plan trip \u23EB \U0001F501 every week \U0001F4C5 2024-05-10 #travel"_s;
    item.descriptionLines = { u"see notes"_s };
    item.subtasks = { first, second };
    // Midnight in Berlin, unlike the other dates, so that writing has to convert it: in May the
    // zone is two hours ahead, which makes it 22:00 UTC on the day before.
    item.due = QDateTime(QDate(2024, 5, 10), QTime(0, 0), QTimeZone("Europe/Berlin"));
    item.scheduled = day(2024, 5, 8);
    item.start = day(2024, 5, 1);
    item.priority = Priority::high;
    item.recurrence = RecurrenceRule { u"every week"_s };
    item.tags = { u"travel"_s, u"caf\u00e9"_s };
    item.groupHeading = u"Holidays"_s;
    item.lineCount = TaskItem::lineCountFor(item.descriptionLines, item.subtasks);
    return item;
}

using Mutation = std::function<void(QJsonObject &)>;

} // namespace

class TaskItemTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lineCountCoversDescriptionAndSubtrees();
    void minimalItemLeavesOptionalKeysOut();
    void fullItemRoundTrips();
    void emptyHeadingAndRuleRoundTrip();
    void sourceFileIsPercentEncoded();
    void rejectsJson_data();
    void rejectsJson();
    void acceptsJson_data();
    void acceptsJson();
    void equality_data();
    void equality();
};

void TaskItemTest::lineCountCoversDescriptionAndSubtrees()
{
    // The parent's own line, one description line, four lines for the first subtask and one for
    // the second: 1 + 1 + 4 + 1. An item with neither description nor subtasks still takes its own
    // line.
    QCOMPARE(fullItem().lineCount, 7);
    QCOMPARE(TaskItem::lineCountFor({}, {}), 1);
}

void TaskItemTest::minimalItemLeavesOptionalKeysOut()
{
    const QJsonObject json = minimalItem().toJson();
    // An absent optional value leaves no key at all, not even a null. The lists differ: they are
    // written even when empty, because reading treats their keys as required.
    for (const auto key :
        { "due", "scheduled", "start", "done", "priority", "recurrence", "groupHeading" })
        QVERIFY2(!json.contains(QLatin1String(key)), key);
    for (const auto key : { "descriptionLines", "subtasks", "tags" })
        QCOMPARE(json.value(QLatin1String(key)), QJsonValue(QJsonArray()));
    // The status of an item that was given none is written as one space.
    QCOMPARE(json.value(u"status"_s), QJsonValue(u" "_s));
    QCOMPARE(json.value(u"lineIndex"_s), QJsonValue(3));
    QCOMPARE(TaskItem::fromJson(json), std::optional(minimalItem()));
}

void TaskItemTest::fullItemRoundTrips()
{
    const TaskItem item = fullItem();
    const QJsonObject json = item.toJson();
    QCOMPARE(json.value(u"due"_s), QJsonValue(u"2024-05-09T22:00:00Z"_s));
    QCOMPARE(json.value(u"priority"_s), QJsonValue(4));
    QCOMPARE(
        json.value(u"recurrence"_s), QJsonValue(QJsonObject { { u"raw"_s, u"every week"_s } }));
    QCOMPARE(json.value(u"subtasks"_s).toArray().size(), 2);

    // Through text, as the task cache stores it.
    const QByteArray text = QJsonDocument(json).toJson(QJsonDocument::Compact);
    const auto decoded = TaskItem::fromJson(QJsonDocument::fromJson(text).object());
    QVERIFY(decoded);
    QCOMPARE(*decoded, item);
    // Equal items must hash alike even though the due date comes back from JSON as an instant in
    // UTC and was Berlin time before.
    QCOMPARE(qHash(*decoded), qHash(item));
    QCOMPARE(decoded->subtasks[0].subtasks[0].status.character(), u"\U0001F44D\U0001F3FD"_s);
}

void TaskItemTest::emptyHeadingAndRuleRoundTrip()
{
    // Empty texts are values, never "absent": they are written and read back as such.
    TaskItem item = minimalItem();
    // A null QString still counts as a heading. It is written as an empty text, and the comparison
    // at the end holds because Qt treats null and empty strings as equal.
    item.groupHeading = QString();
    item.recurrence = RecurrenceRule {};
    const QJsonObject json = item.toJson();
    QCOMPARE(json.value(u"groupHeading"_s), QJsonValue(u""_s));
    QCOMPARE(json.value(u"recurrence"_s), QJsonValue(QJsonObject { { u"raw"_s, u""_s } }));
    const auto decoded = TaskItem::fromJson(json);
    QVERIFY(decoded);
    QVERIFY(decoded->groupHeading);
    QVERIFY(decoded->recurrence);
    QCOMPARE(*decoded, item);
}

void TaskItemTest::sourceFileIsPercentEncoded()
{
    const QJsonObject json = fullItem().toJson();
    // The accented letter becomes its two UTF-8 bytes, C3 A9. A bare # would start the fragment
    // and cut the path short, and a bare % would read as the start of an escape.
    QCOMPARE(json.value(u"sourceFile"_s).toString(),
        u"file:///vault/My%20Notes/caf%C3%A9%20%231%20100%25.md"_s);
}

void TaskItemTest::rejectsJson_data()
{
    QTest::addColumn<Mutation>("mutate");
    QTest::addColumn<JsonDecodeError::Kind>("kind");
    QTest::addColumn<QString>("path");

    using Kind = JsonDecodeError::Kind;
    // The key and value are captured by copy because the mutation runs later, in rejectsJson(),
    // when this function has long returned.
    const auto remove
        = [](const QString &key) { return Mutation([key](QJsonObject &o) { o.remove(key); }); };
    const auto set = [](const QString &key, const QJsonValue &value) {
        return Mutation([key, value](QJsonObject &o) { o.insert(key, value); });
    };

    // The required keys. Leaving one out is keyNotFound, whereas a null in its place is
    // typeMismatch, as the row "null tags" shows.
    for (const auto key : { "id", "sourceFile", "lineIndex", "lineCount", "indentLevel", "status",
             "text", "rawText", "descriptionLines", "subtasks", "tags" }) {
        QTest::addRow("missing %s", key)
            << remove(QLatin1String(key)) << Kind::keyNotFound << QString::fromLatin1(key);
    }
    QTest::newRow("null tags") << set(u"tags"_s, QJsonValue()) << Kind::typeMismatch << u"tags"_s;
    QTest::newRow("numeric id") << set(u"id"_s, 5) << Kind::typeMismatch << u"id"_s;
    QTest::newRow("lineIndex as string")
        << set(u"lineIndex"_s, u"3"_s) << Kind::typeMismatch << u"lineIndex"_s;
    // A JSON number is the right type, so a fraction counts as bad data and not as a wrong type.
    // The same split runs through the rows below: 20240501 as a due date is a wrong type,
    // "tomorrow" is a text that cannot be read.
    QTest::newRow("fractional lineCount")
        << set(u"lineCount"_s, 1.5) << Kind::dataCorrupted << u"lineCount"_s;
    QTest::newRow("numeric status") << set(u"status"_s, 1) << Kind::typeMismatch << u"status"_s;
    // The path names the element at fault, counted from zero, and not just the list.
    QTest::newRow("number among tags")
        << set(u"tags"_s, QJsonArray { u"a"_s, 2 }) << Kind::typeMismatch << u"tags[1]"_s;
    QTest::newRow("subtasks not an array")
        << set(u"subtasks"_s, QJsonObject()) << Kind::typeMismatch << u"subtasks"_s;
    QTest::newRow("sourceFile not a URL")
        << set(u"sourceFile"_s, u"::"_s) << Kind::dataCorrupted << u"sourceFile"_s;
    QTest::newRow("priority 7") << set(u"priority"_s, 7) << Kind::dataCorrupted << u"priority"_s;
    QTest::newRow("priority 0") << set(u"priority"_s, 0) << Kind::dataCorrupted << u"priority"_s;
    QTest::newRow("priority as string")
        << set(u"priority"_s, u"3"_s) << Kind::typeMismatch << u"priority"_s;
    QTest::newRow("due as number") << set(u"due"_s, 20240501) << Kind::typeMismatch << u"due"_s;
    QTest::newRow("due not a date")
        << set(u"due"_s, u"tomorrow"_s) << Kind::dataCorrupted << u"due"_s;
    // Without a zone or offset the text does not name one instant, so it is refused and not taken
    // as local time.
    QTest::newRow("done without zone")
        << set(u"done"_s, u"2024-05-01T00:00:00"_s) << Kind::dataCorrupted << u"done"_s;
    // Unlike the other optional keys, a recurrence of the wrong JSON type is reported as
    // dataCorrupted, just like an object without its raw text.
    QTest::newRow("recurrence as bare text")
        << set(u"recurrence"_s, u"every day"_s) << Kind::dataCorrupted << u"recurrence"_s;
    QTest::newRow("recurrence without raw")
        << set(u"recurrence"_s, QJsonObject { { u"rule"_s, u"every day"_s } })
        << Kind::dataCorrupted << u"recurrence"_s;
    QTest::newRow("numeric groupHeading")
        << set(u"groupHeading"_s, 3) << Kind::typeMismatch << u"groupHeading"_s;
    // Arrays and objects taken out of a QJsonObject are copies, so after the change each level has
    // to be put back into the one above it, from the inside out. Skipping one would leave the JSON
    // valid and the row would fail.
    QTest::newRow("bad priority deep in a subtask") << Mutation([](QJsonObject &o) {
        QJsonArray subtasks = o.value(u"subtasks"_s).toArray();
        QJsonObject first = subtasks[0].toObject();
        QJsonArray nested = first.value(u"subtasks"_s).toArray();
        QJsonObject deep = nested[0].toObject();
        deep.insert(u"priority"_s, 7);
        nested[0] = deep;
        first.insert(u"subtasks"_s, nested);
        subtasks[0] = first;
        o.insert(u"subtasks"_s, subtasks);
    }) << Kind::dataCorrupted << u"subtasks[0].subtasks[0].priority"_s;
    QTest::newRow("subtask missing tags") << Mutation([](QJsonObject &o) {
        QJsonArray subtasks = o.value(u"subtasks"_s).toArray();
        QJsonObject second = subtasks[1].toObject();
        second.remove(u"tags"_s);
        subtasks[1] = second;
        o.insert(u"subtasks"_s, subtasks);
    }) << Kind::keyNotFound << u"subtasks[1].tags"_s;
}

void TaskItemTest::rejectsJson()
{
    QFETCH(Mutation, mutate);
    QFETCH(JsonDecodeError::Kind, kind);
    QFETCH(QString, path);

    // The JSON is valid before the mutation, so the reported kind and path can come only from that
    // one change.
    QJsonObject json = fullItem().toJson();
    mutate(json);
    JsonDecodeError error;
    QCOMPARE(TaskItem::fromJson(json, &error), std::nullopt);
    QCOMPARE(error.kind, kind);
    QCOMPARE(error.path, path);
}

void TaskItemTest::acceptsJson_data()
{
    QTest::addColumn<QJsonObject>("changes");
    QTest::addColumn<std::function<void(TaskItem &)>>("expect");

    // A null optional reads as if its key were missing. fullItem() has no done date to begin with;
    // its null has to be accepted all the same.
    QTest::newRow("null optionals are absent") << QJsonObject {
        { u"priority"_s, QJsonValue() }, { u"due"_s, QJsonValue() },
        { u"scheduled"_s, QJsonValue() }, { u"start"_s, QJsonValue() }, { u"done"_s, QJsonValue() },
        { u"recurrence"_s, QJsonValue() }, { u"groupHeading"_s, QJsonValue() }
    } << std::function<void(TaskItem &)>([](TaskItem &item) {
        item.priority.reset();
        item.due.reset();
        item.scheduled.reset();
        item.start.reset();
        item.done.reset();
        item.recurrence.reset();
        item.groupHeading.reset();
    });
    // The expected item is left unchanged, so keys the reader does not know must neither fail nor
    // alter anything.
    QTest::newRow("unknown keys are ignored") << QJsonObject { { u"colour"_s, u"red"_s },
        { u"lineCountV2"_s, QJsonArray() } } << std::function<void(TaskItem &)>([](TaskItem &) {});
    QTest::newRow("empty status is open")
        << QJsonObject { { u"status"_s, u""_s } }
        << std::function<void(TaskItem &)>([](TaskItem &item) { item.status = TaskStatus::open; });
    // Two in the morning at +02:00 is midnight UTC on 1 May, the start fullItem() already has, so
    // nothing is expected to change.
    QTest::newRow("dates with an offset are instants")
        << QJsonObject { { u"start"_s, u"2024-05-01T02:00:00+02:00"_s } }
        << std::function<void(TaskItem &)>([](TaskItem &) {});
}

void TaskItemTest::acceptsJson()
{
    QFETCH(QJsonObject, changes);
    QFETCH(std::function<void(TaskItem &)>, expect);

    QJsonObject json = fullItem().toJson();
    // Inserting replaces the value of a key that exists and adds one that does not, so one loop
    // serves both the null and the unknown keys.
    for (auto it = changes.constBegin(); it != changes.constEnd(); ++it)
        json.insert(it.key(), it.value());
    TaskItem expected = fullItem();
    expect(expected);

    JsonDecodeError error;
    const auto decoded = TaskItem::fromJson(json, &error);
    QVERIFY2(decoded, qPrintable(error.path + u": "_s + error.message));
    QCOMPARE(*decoded, expected);
}

void TaskItemTest::equality_data()
{
    QTest::addColumn<std::function<void(TaskItem &)>>("change");
    QTest::addColumn<bool>("equal");

    using Change = std::function<void(TaskItem &)>;
    QTest::newRow("identical") << Change([](TaskItem &) {}) << true;
    QTest::newRow("only the id differs")
        << Change([](TaskItem &i) { i.id = i.id.toString() + u'x'; }) << false;
    QTest::newRow("a subtask's done date differs")
        << Change([](TaskItem &i) { i.subtasks[0].done = i.subtasks[0].done->addDays(1); })
        << false;
    QTest::newRow("a grandchild's status differs")
        << Change([](TaskItem &i) { i.subtasks[0].subtasks[0].status = TaskStatus::done; })
        << false;
    // Dates compare by instant: 22:00 UTC is 18:00 in New York on 9 May, with other clock digits
    // but the same moment.
    QTest::newRow("same instant in another zone")
        << Change([](TaskItem &i) { i.due = i.due->toTimeZone(QTimeZone("America/New_York")); })
        << true;
    QTest::newRow("medium is not absent")
        << Change([](TaskItem &i) { i.priority.reset(); }) << false;
    QTest::newRow("empty heading is not absent")
        << Change([](TaskItem &i) { i.groupHeading = QString(); }) << false;
    QTest::newRow("empty rule is not absent")
        << Change([](TaskItem &i) { i.recurrence = RecurrenceRule {}; }) << false;
    // The status was made by fromCharacter() in the fixture and is made by makeCustom() here; the
    // way it came about must not show in the comparison.
    QTest::newRow("a long custom status made again is the same") << Change([](TaskItem &i) {
        i.subtasks[0].subtasks[0].status = TaskStatus::makeCustom(u"\U0001F44D\U0001F3FD"_s);
    }) << true;
    QTest::newRow("recurrence text differs")
        << Change([](TaskItem &i) { i.recurrence = RecurrenceRule { u"every day"_s }; }) << false;
    QTest::newRow("tag order matters")
        << Change([](TaskItem &i) { std::swap(i.tags[0], i.tags[1]); }) << false;
    // The tag spells its last letter as e followed by U+0301, the fixture as the single U+00E9.
    // Items compare canonically equivalent texts as equal, so the hash must agree on them too.
    QTest::newRow("decomposed text is the same text") << Change([](TaskItem &i) {
        i.tags[1] = u"cafe\u0301"_s;
        i.text = u"Plan trip"_s;
    }) << true;
    QTest::newRow("other file") << Change([](TaskItem &i) {
        i.sourceFile = QUrl::fromLocalFile(u"/x.md"_s);
    }) << false;
    QTest::newRow("indent differs") << Change([](TaskItem &i) { i.indentLevel = 1; }) << false;
}

void TaskItemTest::equality()
{
    QFETCH(std::function<void(TaskItem &)>, change);
    QFETCH(bool, equal);

    const TaskItem original = fullItem();
    TaskItem changed = original;
    change(changed);
    QCOMPARE(changed == original, equal);
    // Checked for equal items alone, since different ones may happen to share a hash. The seed 11
    // has to be the same on both sides.
    if (equal)
        QCOMPARE(qHash(changed, 11), qHash(original, 11));
    // QSet uses the hash and the comparison together: equal items fall into one entry, different
    // ones stay two.
    const QSet<TaskItem> set { original, changed };
    QCOMPARE(set.size(), equal ? 1 : 2);
}

QRL_TEST_MAIN(TaskItemTest)
#include "taskitemtest.moc"
