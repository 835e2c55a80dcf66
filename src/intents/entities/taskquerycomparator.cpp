/*
 * Builds query conditions, tests them against tasks and turns them to and from JSON. A condition
 * is a kind plus the payload fields that kind reads; the factories and the JSON reader both start
 * from make() and fill in only those. Both matches() overloads end in one template that switches
 * on the kind, so an entity and a query subject are judged by the same rules. The JSON side rests
 * on properties(), which ties names to kinds, and payloadOf(), which gives the form of the value.
 * A new kind therefore needs a place in both and a case in the matching switch.
 */
#include "intents/entities/taskquerycomparator.h"

#include <QJsonArray>
#include <QTimeZone>

#include "intents/entities/taskentity.h"
#include "intents/entities/taskquerysubject.h"
#include "model/text.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

using Kind = TaskQueryComparator::Kind;

// What a user types is looked for whatever its letter case; an empty text is in nothing.
bool containsText(const QString &haystack, const QString &needle)
{
    return !needle.isEmpty() && haystack.contains(needle, Qt::CaseInsensitive);
}

// An empty prefix fits every title, whereas containsText finds an empty text nowhere. Both sides
// go through the same lowering, so neither may be compared raw.
bool hasPrefix(const QString &title, const QString &prefix)
{
    return prefix.isEmpty() || Text::lowerDefault(title).startsWith(Text::lowerDefault(prefix));
}

bool hasSuffix(const QString &title, const QString &suffix)
{
    return suffix.isEmpty() || Text::lowerDefault(title).endsWith(Text::lowerDefault(suffix));
}

bool exactly(const QString &a, const QString &b)
{
    return Text::canonicalEquals(a, b);
}

// Runs from 1 for lowest to 5 for highest, so a greater number is a higher priority. The at-least
// and at-most conditions depend on that order of the enum's values.
int rank(TaskPriorityAppEnum priority)
{
    return static_cast<int>(priority);
}

// Fields the kind does not use keep their defaults, which lets the defaulted equality treat two
// conditions built from the same input as equal.
TaskQueryComparator make(Kind kind)
{
    TaskQueryComparator comparator;
    comparator.kind = kind;
    return comparator;
}

// Held in NFC, like the entity texts a query compares, so that text written in another
// normal form matches once without normalising anything per comparison.
std::optional<QString> normalised(const std::optional<QString> &text)
{
    return text ? std::optional(Text::nfc(*text)) : std::nullopt;
}

// No text stays none instead of becoming an empty one, because a heading-equal condition tells "no
// heading" from a heading with empty text.
TaskQueryComparator withText(Kind kind, const std::optional<QString> &text)
{
    TaskQueryComparator comparator = make(kind);
    comparator.text = normalised(text);
    return comparator;
}

TaskQueryComparator withDate(Kind kind, const std::optional<QDateTime> &date)
{
    TaskQueryComparator comparator = make(kind);
    comparator.date = date;
    return comparator;
}

TaskQueryComparator withPriority(Kind kind, const std::optional<TaskPriorityAppEnum> &priority)
{
    TaskQueryComparator comparator = make(kind);
    comparator.priority = priority;
    return comparator;
}

// An entity's properties read as a query's subject reads them.
struct EntityProperties {
    const TaskEntity &entity;

    const QString &title() const { return entity.title; }
    const QStringList &tags() const { return entity.tags; }
    const QString *heading() const { return entity.heading ? &*entity.heading : nullptr; }
    const ListEntity *list() const { return entity.list ? &*entity.list : nullptr; }
    const QDateTime *dueDate() const { return entity.dueDate ? &*entity.dueDate : nullptr; }
    bool isCompleted() const { return entity.isCompleted; }
    bool isFlagged() const { return entity.isFlagged; }
    std::optional<TaskPriorityAppEnum> priorityLevel() const { return entity.priorityLevel; }
    const QString &statusLabel() const { return entity.statusLabel; }
};

// The payload a kind takes, for reading and writing JSON.
enum class Payload {
    text,
    optionalText,
    flag,
    optionalDate,
    date,
    twoDates,
    list,
    optionalPriority,
    priority
};

// Decides which field fromValue fills and toJson writes, so both directions agree on the form of a
// kind's value. The optional payloads accept a JSON null, and so does a list.
Payload payloadOf(Kind kind)
{
    switch (kind) {
    case Kind::titleEquals:
    case Kind::statusEquals:
    case Kind::titleContains:
    case Kind::titleHasPrefix:
    case Kind::titleHasSuffix:
    case Kind::tagsContain:
    case Kind::headingContains:
        return Payload::text;
    case Kind::headingEquals:
        return Payload::optionalText;
    case Kind::isCompleted:
    case Kind::isFlagged:
        return Payload::flag;
    case Kind::dueEquals:
        return Payload::optionalDate;
    case Kind::dueBefore:
    case Kind::dueAfter:
        return Payload::date;
    case Kind::dueBetween:
        return Payload::twoDates;
    case Kind::listEquals:
        return Payload::list;
    case Kind::priorityEquals:
        return Payload::optionalPriority;
    case Kind::priorityAtLeast:
    case Kind::priorityAtMost:
        return Payload::priority;
    }
    // Reached only by a value outside the enum. The switch has no default, so a compiler can warn
    // when a new kind has no case.
    return Payload::text;
}

std::optional<QDateTime> dateFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    QDateTime date = QDateTime::fromString(value.toString(), Qt::ISODateWithMs);
    if (!date.isValid())
        return std::nullopt;
    // A time without an offset is one of the system's zone. Held as local time it would go
    // through the C library's time-zone lookup at every comparison, once per task; a zone
    // object works its offset out once.
    if (date.timeSpec() == Qt::LocalTime)
        date = QDateTime(date.date(), date.time(), QTimeZone::systemTimeZone());
    // A time given with its own offset or as UTC arrives here unchanged; only one without an
    // offset was tied to the system's zone.
    return date;
}

// A date tied to a zone is written with its offset. Where the system is two hours ahead of UTC,
// "2025-03-01T09:00" is read as that local time and written back as
// "2025-03-01T09:00:00.000+02:00".
QJsonValue dateToJson(const std::optional<QDateTime> &date)
{
    return date ? QJsonValue(date->toString(Qt::ISODateWithMs)) : QJsonValue(QJsonValue::Null);
}

std::optional<TaskPriorityAppEnum> priorityFromJson(const QJsonValue &value)
{
    if (!value.isString())
        return std::nullopt;
    for (const TaskPriorityAppEnum priority : TaskPriorityAppEnumInfo::allCases) {
        // Only the title is lowered, so the caller's spelling must already be lower case: "medium"
        // is found, "Medium" gives none.
        if (TaskPriorityAppEnumInfo::title(priority).toLower() == value.toString())
            return priority;
    }
    return std::nullopt;
}

QJsonValue priorityToJson(const std::optional<TaskPriorityAppEnum> &priority)
{
    return priority ? QJsonValue(TaskPriorityAppEnumInfo::title(*priority).toLower())
                    : QJsonValue(QJsonValue::Null);
}

// The comparator of `kind` from its JSON value, or none when the value is not of its form.
std::optional<TaskQueryComparator> fromValue(Kind kind, const QJsonValue &value)
{
    TaskQueryComparator comparator = make(kind);
    switch (payloadOf(kind)) {
    case Payload::text:
        if (!value.isString())
            return std::nullopt;
        comparator.text = Text::nfc(value.toString());
        break;
    case Payload::optionalText:
        // A missing "value" member arrives as undefined, which is neither null nor a string.
        // Asking for tasks without a heading therefore takes an explicit null; the other optional
        // payloads draw the same line.
        if (!value.isNull() && !value.isString())
            return std::nullopt;
        if (value.isString())
            comparator.text = Text::nfc(value.toString());
        break;
    case Payload::flag:
        if (!value.isBool())
            return std::nullopt;
        comparator.flag = value.toBool();
        break;
    case Payload::optionalDate:
        // The assignment inside the condition stores the date and tests it at once. Null skips it
        // and leaves the date none, while text that cannot be read as a date fails instead of
        // passing for "no due date".
        if (!value.isNull() && !(comparator.date = dateFromJson(value)))
            return std::nullopt;
        break;
    case Payload::date:
        if (!(comparator.date = dateFromJson(value)))
            return std::nullopt;
        break;
    case Payload::twoDates: {
        const QJsonArray dates = value.toArray();
        // toArray() gives an empty array for any other type, so taking it before this check does
        // no harm. Exactly two entries are required, and both must be readable dates; an
        // open-ended range is refused.
        if (!value.isArray() || dates.size() != 2)
            return std::nullopt;
        comparator.date = dateFromJson(dates.at(0));
        comparator.secondDate = dateFromJson(dates.at(1));
        if (!comparator.date || !comparator.secondDate)
            return std::nullopt;
        break;
    }
    case Payload::list:
        if (!value.isNull() && !value.isString())
            return std::nullopt;
        if (value.isString()) {
            const QString id = value.toString();
            // The name is derived from the last part of the id, cut at its last dot:
            // "Work/Plan.v2.md" gives "Plan.v2". A dot in first place is not a cut, so ".md" stays
            // whole, as does a name without a dot. Matching looks at the id alone, so the name has
            // no influence on the answer.
            const QString fileName = id.section(u'/', -1);
            const qsizetype dot = fileName.lastIndexOf(u'.');
            comparator.list = ListEntity { id, dot > 0 ? fileName.left(dot) : fileName, id };
        }
        break;
    case Payload::optionalPriority:
        if (!value.isNull() && !(comparator.priority = priorityFromJson(value)))
            return std::nullopt;
        break;
    case Payload::priority:
        if (!(comparator.priority = priorityFromJson(value)))
            return std::nullopt;
        break;
    }
    return comparator;
}

} // namespace

TaskQueryComparator TaskQueryComparator::titleEquals(const QString &text)
{
    return withText(Kind::titleEquals, text);
}

TaskQueryComparator TaskQueryComparator::isCompletedEquals(bool flag)
{
    TaskQueryComparator comparator = make(Kind::isCompleted);
    comparator.flag = flag;
    return comparator;
}

TaskQueryComparator TaskQueryComparator::isFlaggedEquals(bool flag)
{
    TaskQueryComparator comparator = make(Kind::isFlagged);
    comparator.flag = flag;
    return comparator;
}

TaskQueryComparator TaskQueryComparator::dueEquals(const std::optional<QDateTime> &date)
{
    return withDate(Kind::dueEquals, date);
}

TaskQueryComparator TaskQueryComparator::headingEquals(const std::optional<QString> &heading)
{
    return withText(Kind::headingEquals, heading);
}

// The whole list is kept, but only its id is matched and written to JSON. A condition that has
// been through JSON may thus carry another list name and compare unequal to this one while
// matching the same tasks.
TaskQueryComparator TaskQueryComparator::listEquals(const std::optional<ListEntity> &list)
{
    TaskQueryComparator comparator = make(Kind::listEquals);
    comparator.list = list;
    return comparator;
}

TaskQueryComparator TaskQueryComparator::priorityEquals(
    const std::optional<TaskPriorityAppEnum> &priority)
{
    return withPriority(Kind::priorityEquals, priority);
}

TaskQueryComparator TaskQueryComparator::statusEquals(const QString &label)
{
    return withText(Kind::statusEquals, label);
}

TaskQueryComparator TaskQueryComparator::titleContains(const QString &text)
{
    return withText(Kind::titleContains, text);
}

TaskQueryComparator TaskQueryComparator::titleHasPrefix(const QString &text)
{
    return withText(Kind::titleHasPrefix, text);
}

TaskQueryComparator TaskQueryComparator::titleHasSuffix(const QString &text)
{
    return withText(Kind::titleHasSuffix, text);
}

TaskQueryComparator TaskQueryComparator::tagsContain(const QString &text)
{
    return withText(Kind::tagsContain, text);
}

TaskQueryComparator TaskQueryComparator::headingContains(const QString &text)
{
    return withText(Kind::headingContains, text);
}

TaskQueryComparator TaskQueryComparator::dueBefore(const QDateTime &date)
{
    return withDate(Kind::dueBefore, date);
}

TaskQueryComparator TaskQueryComparator::dueAfter(const QDateTime &date)
{
    return withDate(Kind::dueAfter, date);
}

// The bounds are stored as given, even when the second is the earlier; putting them in order is
// left to the matching, so toJson returns them in the caller's order.
TaskQueryComparator TaskQueryComparator::dueBetween(const QDateTime &first, const QDateTime &second)
{
    TaskQueryComparator comparator = withDate(Kind::dueBetween, first);
    comparator.secondDate = second;
    return comparator;
}

TaskQueryComparator TaskQueryComparator::priorityAtLeast(TaskPriorityAppEnum priority)
{
    return withPriority(Kind::priorityAtLeast, priority);
}

TaskQueryComparator TaskQueryComparator::priorityAtMost(TaskPriorityAppEnum priority)
{
    return withPriority(Kind::priorityAtMost, priority);
}

// The wrapper only holds a reference, so no property of the entity is copied to be tested.
bool TaskQueryComparator::matches(const TaskEntity &entity) const
{
    return matchesProperties(EntityProperties { entity });
}

bool TaskQueryComparator::matches(const TaskQuerySubject &subject) const
{
    return matchesProperties(subject);
}

// Defined in this source and instantiated only by the two matches() overloads above; any type with
// the same accessors would do. Each case fetches only the property its kind needs, which is what
// spares a query subject from making texts nobody reads.
template <typename P> bool TaskQueryComparator::matchesProperties(const P &entity) const
{
    // Not a copy: threads matching side by side would all count references to one text.
    static const QString noText;
    // Without a text the needle is empty: title-equal then holds only for an empty title, contains
    // for none, and prefix and suffix for every title. The heading-equal case tests the optional
    // itself, since there "none" has a meaning of its own.
    const QString &needle = text ? *text : noText;
    switch (kind) {
    case Kind::titleEquals:
        return exactly(entity.title(), needle);
    case Kind::isCompleted:
        return entity.isCompleted() == flag;
    case Kind::isFlagged:
        return entity.isFlagged() == flag;
    case Kind::dueEquals: {
        const QDateTime *due = entity.dueDate();
        // With either side missing, the condition holds only if both are: no date asked for and no
        // due date on the task.
        if (!date || !due)
            return !date && !due;
        // Compares moments, not their written form, so 09:00+02:00 equals 07:00Z. The time of day
        // counts too: a condition for midnight does not match a task due at nine that day.
        return *due == *date;
    }
    case Kind::headingEquals: {
        const QString *heading = entity.heading();
        if (!text || !heading)
            return !text && !heading;
        return exactly(*heading, *text);
    }
    case Kind::listEquals: {
        const ListEntity *taskList = entity.list();
        // Unlike the due and heading conditions, none on both sides is no match here, so this
        // condition cannot ask for tasks without a list.
        return list && taskList && taskList->id == list->id;
    }
    case Kind::priorityEquals:
        // Compares two optionals: none equals none, and none differs from every level.
        return priority == entity.priorityLevel();
    case Kind::statusEquals:
        return exactly(entity.statusLabel(), needle);
    case Kind::titleContains:
        return containsText(entity.title(), needle);
    case Kind::titleHasPrefix:
        return hasPrefix(entity.title(), needle);
    case Kind::titleHasSuffix:
        return hasSuffix(entity.title(), needle);
    case Kind::tagsContain:
        for (const QString &tag : entity.tags()) {
            // One tag holding the text is enough, and it may hold it anywhere: "work" matches the
            // tag "homework".
            if (containsText(tag, needle))
                return true;
        }
        return false;
    case Kind::headingContains: {
        const QString *heading = entity.heading();
        return heading && containsText(*heading, needle);
    }
    case Kind::dueBefore: {
        const QDateTime *due = entity.dueDate();
        // A task without a due date is neither before nor after any date. Both comparisons are
        // strict, so a task due exactly at the date meets neither.
        return due && date && *due < *date;
    }
    case Kind::dueAfter: {
        const QDateTime *due = entity.dueDate();
        return due && date && *due > *date;
    }
    case Kind::dueBetween: {
        const QDateTime *due = entity.dueDate();
        if (!due || !date || !secondDate)
            return false;
        // Puts the bounds in order, so 10 March and 3 March given in that order still match a task
        // due on 5 March. Both ends count as inside. The references point into this condition's
        // own optionals, which outlive them.
        const QDateTime &low = std::min(*date, *secondDate);
        const QDateTime &high = std::max(*date, *secondDate);
        return *due >= low && *due <= high;
    }
    case Kind::priorityAtLeast: {
        const std::optional<TaskPriorityAppEnum> level = entity.priorityLevel();
        // A task without a priority meets neither bound, not even at-least lowest. With high (4)
        // asked for, medium (3) fails and highest (5) holds.
        return level && priority && rank(*level) >= rank(*priority);
    }
    case Kind::priorityAtMost: {
        const std::optional<TaskPriorityAppEnum> level = entity.priorityLevel();
        return level && priority && rank(*level) <= rank(*priority);
    }
    }
    return false;
}

bool TaskQueryComparator::allMatch(
    const QList<TaskQueryComparator> &comparators, const TaskEntity &entity)
{
    for (const TaskQueryComparator &comparator : comparators) {
        if (!comparator.matches(entity))
            return false;
    }
    return true;
}

// No conditions give false here but true in allMatch, so a caller joining conditions by "or" has
// to handle an empty list itself if that should mean every task.
bool TaskQueryComparator::anyMatch(
    const QList<TaskQueryComparator> &comparators, const TaskEntity &entity)
{
    for (const TaskQueryComparator &comparator : comparators) {
        if (comparator.matches(entity))
            return true;
    }
    return false;
}

const QList<TaskQueryComparator::Property> &TaskQueryComparator::properties()
{
    // Built once, on first use, and only read afterwards, so the returned reference stays valid
    // and threads can share it. The names are the JSON vocabulary, so renaming one breaks stored
    // or sent queries. Every kind stands here exactly once; toJson relies on that to find its
    // names.
    static const QList<Property> list {
        { u"title"_s,
            { { u"equalTo"_s, Kind::titleEquals }, { u"contains"_s, Kind::titleContains },
                { u"hasPrefix"_s, Kind::titleHasPrefix },
                { u"hasSuffix"_s, Kind::titleHasSuffix } } },
        { u"isCompleted"_s, { { u"equalTo"_s, Kind::isCompleted } } },
        { u"isFlagged"_s, { { u"equalTo"_s, Kind::isFlagged } } },
        { u"dueDate"_s,
            { { u"equalTo"_s, Kind::dueEquals }, { u"lessThan"_s, Kind::dueBefore },
                { u"greaterThan"_s, Kind::dueAfter }, { u"isBetween"_s, Kind::dueBetween } } },
        { u"tags"_s, { { u"contains"_s, Kind::tagsContain } } },
        { u"heading"_s,
            { { u"equalTo"_s, Kind::headingEquals }, { u"contains"_s, Kind::headingContains } } },
        { u"list"_s, { { u"equalTo"_s, Kind::listEquals } } },
        { u"priorityLevel"_s,
            { { u"equalTo"_s, Kind::priorityEquals },
                { u"greaterThanOrEqualTo"_s, Kind::priorityAtLeast },
                { u"lessThanOrEqualTo"_s, Kind::priorityAtMost } } },
        { u"statusLabel"_s, { { u"equalTo"_s, Kind::statusEquals } } },
    };
    return list;
}

// Resolves the property first, then the comparison within it, then the value, and reports the
// first that fails. On success `problem` is left as it was, so callers must go by the returned
// optional and not by an old message.
std::optional<TaskQueryComparator> TaskQueryComparator::fromJson(
    const QJsonValue &json, QString *problem)
{
    const auto fail = [&](const QString &why) -> std::optional<TaskQueryComparator> {
        if (problem)
            *problem = why;
        return std::nullopt;
    };
    if (!json.isObject())
        return fail(u"a condition must be an object"_s);
    const QJsonObject object = json.toObject();
    // A missing or non-string name becomes an empty string, which no table entry has, so it ends
    // in one of the failures below.
    const QString propertyName = object.value(u"property"_s).toString();
    const QString comparisonName = object.value(u"comparison"_s).toString();
    for (const Property &property : properties()) {
        if (property.name != propertyName)
            continue;
        for (const Comparison &comparison : property.comparisons) {
            if (comparison.name != comparisonName)
                continue;
            if (std::optional<TaskQueryComparator> result
                = fromValue(comparison.kind, object.value(u"value"_s)))
                return result;
            return fail(u"the value does not fit "_s + propertyName + u' ' + comparisonName);
        }
        return fail(u"the property "_s + propertyName + u" cannot be compared by \""_s
            + comparisonName + u'"');
    }
    return fail(u"the property \""_s + propertyName + u"\" cannot be queried"_s);
}

QJsonObject TaskQueryComparator::toJson() const
{
    QJsonObject object;
    // Searches the table backwards, from kind to names. The loops run on after the hit, which
    // changes nothing because no other entry has the same kind.
    for (const Property &property : properties()) {
        for (const Comparison &comparison : property.comparisons) {
            if (comparison.kind == kind) {
                object.insert(u"property"_s, property.name);
                object.insert(u"comparison"_s, comparison.name);
            }
        }
    }
    QJsonValue value;
    switch (payloadOf(kind)) {
    case Payload::text:
    case Payload::optionalText:
        value = text ? QJsonValue(*text) : QJsonValue(QJsonValue::Null);
        break;
    case Payload::flag:
        value = flag;
        break;
    case Payload::optionalDate:
    case Payload::date:
        value = dateToJson(date);
        break;
    case Payload::twoDates:
        value = QJsonArray { dateToJson(date), dateToJson(secondDate) };
        break;
    case Payload::list:
        // Writes the id alone, the one part fromValue needs to build a list that matches the same
        // tasks.
        value = list ? QJsonValue(list->id) : QJsonValue(QJsonValue::Null);
        break;
    case Payload::optionalPriority:
    case Payload::priority:
        value = priorityToJson(priority);
        break;
    }
    object.insert(u"value"_s, value);
    return object;
}

} // namespace Quorrel
