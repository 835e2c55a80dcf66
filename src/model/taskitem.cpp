/*
 * Compares, hashes and serialises one parsed task together with its whole subtask tree. Equality,
 * hashing and the two JSON directions each go through the fields by hand and recurse into the
 * subtasks, so a new field has to be added to all four. Equality and hash must also treat a field
 * alike: texts that compare canonically are hashed canonically. When reading, the error pointer
 * and a growing path are handed down the tree, so a failure in a nested subtask fails the
 * outermost task.
 */
#include "model/taskitem.h"

#include <algorithm>

#include <QHashFunctions>
#include <QJsonArray>

#include "model/fileurl.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

bool textListsEqual(const CompactList<QString> &a, const CompactList<QString> &b)
{
    // With both end iterators given, lists of different length compare unequal instead of reading
    // past the shorter one.
    return std::equal(a.cbegin(), a.cend(), b.cbegin(), b.cend(), Text::canonicalEquals);
}

bool optionalTextsEqual(const SharedOptional<QString> &a, const SharedOptional<QString> &b)
{
    // Tasks under one heading share its text, so this often answers without comparing characters.
    if (a.sharesWith(b))
        return true;
    if (a.has_value() != b.has_value())
        return false;
    // Both are present or both absent by now, so testing `a` alone guards both dereferences.
    return !a || Text::canonicalEquals(*a, *b);
}

size_t hashTextList(const CompactList<QString> &list, size_t seed)
{
    // The length goes in first, so that where a list ends is part of the hash as well as its
    // texts.
    seed = qHashMulti(seed, list.size());
    for (const QString &text : list)
        seed = Text::canonicalHash(text, seed);
    return seed;
}

// Absent and present values must hash apart, or every absent field would collide
// with the default value of the present case.
template <typename Optional, typename Hasher>
size_t hashOptional(const Optional &value, size_t seed, Hasher hasher)
{
    seed = qHashMulti(seed, value.has_value());
    return value.has_value() ? hasher(*value, seed) : seed;
}

// These names are the stored format. Renaming a required key makes entries written earlier fail to
// decode; renaming an optional one silently reads its field as absent.
const QString idKey = u"id"_s;
const QString sourceFileKey = u"sourceFile"_s;
const QString lineIndexKey = u"lineIndex"_s;
const QString lineCountKey = u"lineCount"_s;
const QString indentLevelKey = u"indentLevel"_s;
const QString statusKey = u"status"_s;
const QString textKey = u"text"_s;
const QString rawTextKey = u"rawText"_s;
const QString descriptionLinesKey = u"descriptionLines"_s;
const QString subtasksKey = u"subtasks"_s;
const QString dueKey = u"due"_s;
const QString scheduledKey = u"scheduled"_s;
const QString startKey = u"start"_s;
const QString doneKey = u"done"_s;
const QString priorityKey = u"priority"_s;
const QString recurrenceKey = u"recurrence"_s;
const QString tagsKey = u"tags"_s;
const QString groupHeadingKey = u"groupHeading"_s;

} // namespace

int TaskItem::lineCountFor(
    const CompactList<QString> &descriptionLines, const CompactList<TaskItem> &subtasks)
{
    // Uses each subtask's stored count and does not descend further, so subtasks must have theirs
    // set before their parent is counted. Two description lines and subtasks of 1 and 3 lines give
    // 1 + 2 + 1 + 3 = 7.
    qsizetype count = 1 + descriptionLines.size();
    for (const TaskItem &subtask : subtasks)
        count += subtask.lineCount;
    return int(count);
}

bool operator==(const TaskItem &a, const TaskItem &b)
{
    // Evaluation stops at the first difference, so ids and plain numbers are settled before the
    // texts and the recursion into subtasks.
    return TaskId::canonicalEquals(a.id, b.id) && a.sourceFile == b.sourceFile
        && a.lineIndex == b.lineIndex && a.lineCount == b.lineCount
        && a.indentLevel == b.indentLevel && a.status == b.status
        && Text::canonicalEquals(a.text, b.text) && Text::canonicalEquals(a.rawText, b.rawText)
        && textListsEqual(a.descriptionLines, b.descriptionLines) && a.subtasks == b.subtasks
        && a.due == b.due && a.scheduled == b.scheduled && a.start == b.start && a.done == b.done
        && a.priority == b.priority && a.recurrence == b.recurrence
        && textListsEqual(a.tags, b.tags) && optionalTextsEqual(a.groupHeading, b.groupHeading);
}

size_t qHash(const TaskItem &item, size_t seed)
{
    // qHash is an overloaded name that a template parameter cannot deduce, hence the lambda around
    // it.
    const auto hashDate = [](const QDateTime &date, size_t s) { return qHash(date, s); };
    // Has to be the canonical hash, because equality compares ids with canonicalEquals.
    seed = canonicalHash(item.id, seed);
    seed = qHashMulti(
        seed, item.sourceFile, item.lineIndex, item.lineCount, item.indentLevel, item.status);
    seed = Text::canonicalHash(item.text, seed);
    seed = Text::canonicalHash(item.rawText, seed);
    seed = hashTextList(item.descriptionLines, seed);
    seed = qHashMulti(seed, item.subtasks.size());
    // Each subtask's hash seeds the next, so the same subtasks in another order give a different
    // chain, as equality is order-sensitive too.
    for (const TaskItem &subtask : item.subtasks)
        seed = qHash(subtask, seed);
    seed = hashOptional(item.due, seed, hashDate);
    seed = hashOptional(item.scheduled, seed, hashDate);
    seed = hashOptional(item.start, seed, hashDate);
    seed = hashOptional(item.done, seed, hashDate);
    seed = hashOptional(item.priority, seed, [](Priority p, size_t s) { return qHash(p, s); });
    seed = hashOptional(
        item.recurrence, seed, [](const RecurrenceRule &r, size_t s) { return qHash(r, s); });
    seed = hashTextList(item.tags, seed);
    seed = hashOptional(item.groupHeading, seed,
        [](const QString &t, size_t s) { return Text::canonicalHash(t, s); });
    return seed;
}

QJsonObject TaskItem::toJson() const
{
    QJsonObject json;
    json.insert(idKey, id.toString());
    json.insert(sourceFileKey, FileUrl::toText(sourceFile));
    json.insert(lineIndexKey, lineIndex);
    json.insert(lineCountKey, lineCount);
    json.insert(indentLevelKey, indentLevel);
    json.insert(statusKey, status.toJson());
    json.insert(textKey, text);
    json.insert(rawTextKey, rawText);
    // Written even when empty, as are subtasks and tags: fromJson reads these keys as required.
    json.insert(descriptionLinesKey, QJsonArray::fromStringList(descriptionLines.toList()));
    QJsonArray subtaskArray;
    for (const TaskItem &subtask : subtasks)
        subtaskArray.append(subtask.toJson());
    json.insert(subtasksKey, subtaskArray);
    if (due)
        json.insert(dueKey, JsonReader::dateText(*due));
    if (scheduled)
        json.insert(scheduledKey, JsonReader::dateText(*scheduled));
    if (start)
        json.insert(startKey, JsonReader::dateText(*start));
    if (done)
        json.insert(doneKey, JsonReader::dateText(*done));
    if (priority)
        json.insert(priorityKey, priority->toJson());
    if (recurrence)
        json.insert(recurrenceKey, recurrence->toJson());
    json.insert(tagsKey, QJsonArray::fromStringList(tags.toList()));
    if (groupHeading)
        json.insert(groupHeadingKey, *groupHeading);
    return json;
}

std::optional<TaskItem> TaskItem::fromJson(
    const QJsonValue &value, JsonDecodeError *error, const QString &path)
{
    // Plain field reads do not return on failure; the reader remembers it and ok() is asked later.
    // Nested decoders that get `error` themselves report directly, so their failure returns at
    // once.
    JsonReader reader(value, path, error);
    TaskItem item;
    item.id = reader.string(idKey);
    const QString sourceText = reader.string(sourceFileKey);
    // After an earlier failure the text may mean nothing, and an "invalid URL" would be reported
    // on top of the real cause.
    if (reader.ok()) {
        const auto url = FileUrl::fromText(sourceText);
        if (url)
            item.sourceFile = *url;
        else
            reader.fail(JsonDecodeError::Kind::dataCorrupted, sourceFileKey, u"invalid URL"_s);
    }
    item.lineIndex = reader.integer(lineIndexKey);
    // Taken as stored; it is not recomputed from the description lines and subtasks read below.
    item.lineCount = reader.integer(lineCountKey);
    item.indentLevel = reader.integer(indentLevelKey);
    // Without a value the default status stays for the moment, and the ok() test at the end
    // decides.
    if (const auto statusValue = reader.value(statusKey)) {
        const auto status = TaskStatus::fromJson(*statusValue, error, reader.pathOf(statusKey));
        if (!status)
            return std::nullopt;
        item.status = *status;
    }
    item.text = reader.string(textKey);
    item.rawText = reader.string(rawTextKey);
    item.descriptionLines = reader.stringList(descriptionLinesKey);
    const QJsonArray subtaskArray = reader.array(subtasksKey);
    QList<TaskItem> subtasks;
    subtasks.reserve(subtaskArray.size());
    // An earlier failure skips the subtasks entirely, since the result is already lost.
    for (qsizetype i = 0; reader.ok() && i < subtaskArray.size(); ++i) {
        // The position becomes part of the path, so an error in the third subtask is reported
        // under "[2]".
        const QString subtaskPath = reader.pathOf(subtasksKey) + u'[' + QString::number(i) + u']';
        // Recursion goes as deep as the JSON nests, and one bad subtask discards the whole task.
        auto subtask = fromJson(subtaskArray.at(i), error, subtaskPath);
        if (!subtask)
            return std::nullopt;
        subtasks.append(std::move(*subtask));
    }
    item.subtasks = std::move(subtasks);
    item.due = reader.optionalDate(dueKey);
    item.scheduled = reader.optionalDate(scheduledKey);
    item.start = reader.optionalDate(startKey);
    item.done = reader.optionalDate(doneKey);
    // An absent or null key leaves the priority empty and is fine; the inner test catches a value
    // that is there but cannot be decoded.
    if (const auto priorityValue = reader.optionalValue(priorityKey)) {
        item.priority = Priority::fromJson(*priorityValue, error, reader.pathOf(priorityKey));
        if (!item.priority)
            return std::nullopt;
    }
    if (const auto recurrenceValue = reader.optionalValue(recurrenceKey)) {
        // This decoder takes neither error nor path, so the failure is recorded through the reader
        // and caught by the final test.
        item.recurrence = RecurrenceRule::fromJson(*recurrenceValue);
        if (!item.recurrence)
            reader.fail(JsonDecodeError::Kind::dataCorrupted, recurrenceKey,
                u"expected {\"raw\": string}"_s);
    }
    item.tags = reader.stringList(tagsKey);
    item.groupHeading = reader.optionalString(groupHeadingKey);
    if (!reader.ok())
        return std::nullopt;
    return item;
}

} // namespace Quorrel
