/*
 * Converts action values between their bus form and IntentValue, and describes actions, shortcuts
 * and results as JSON. read() first checks texts for control characters, then branches on the
 * parameter's type; the read helpers return none for what they can't read, and read() turns that
 * into an IntentRuntimeError naming the parameter. text() goes the other way and also supplies the
 * defaults and entity ids within the JSON.
 */
#include "shell/busvalues.h"

#include <QTimeZone>

#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intentresult.h"
#include "intents/runtime/intentruntimeerror.h"
#include "intents/shortcuts/tasksshortcuts.h"
#include "model/text.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// The order carries meaning: the position plus 1 is the priority's raw value, both in
// readPriority() and in text(). "high" at position 3 stands for 4.
const QStringList priorityNames { u"lowest"_s, u"low"_s, u"medium"_s, u"high"_s, u"highest"_s };

// Being noreturn, it lets read() dereference an optional right after the check that calls it.
[[noreturn]] void refuse(const IntentParameter &parameter, const QString &problem)
{
    throw IntentRuntimeError(IntentRuntimeError::Kind::invalidValue, parameter.name, problem);
}

// Blanks around the word and its case don't count: " YES " reads as true. Other texts give none,
// not false.
std::optional<bool> readFlag(const QString &text)
{
    const QString folded = text.trimmed().toCaseFolded();
    if (folded == u"true"_s || folded == u"yes"_s || folded == u"1"_s)
        return true;
    if (folded == u"false"_s || folded == u"no"_s || folded == u"0"_s)
        return false;
    return std::nullopt;
}

std::optional<Priority> readPriority(const QVariant &sent)
{
    // A number is tried first, so the text "4" and the integer 4 take the same path. Otherwise the
    // name is looked up: " High " folds to "high", position 3, raw value 4.
    bool isNumber = false;
    const int number = sent.toString().trimmed().toInt(&isNumber);
    if (isNumber)
        return Priority::fromRawValue(number);
    const qsizetype index = priorityNames.indexOf(sent.toString().trimmed().toCaseFolded());
    return index < 0 ? std::nullopt : Priority::fromRawValue(int(index) + 1);
}

std::optional<QDateTime> readDateTime(const QString &text, const DateContext &now)
{
    const QString trimmed = text.trimmed();
    // The length check keeps a date and time such as 2024-05-01T09:30 from being taken for its
    // date alone. startOfDay() rather than 00:00, because a zone's clock change can skip midnight.
    const QDate date = QDate::fromString(trimmed, Qt::ISODate);
    if (date.isValid() && trimmed.size() == 10)
        return date.startOfDay(now.zone);
    // The rebuild below keeps the clock reading and replaces the zone: 09:30 stays 09:30 instead
    // of being converted from the system's zone. A text with "Z" or "+02:00" keeps its own offset.
    QDateTime dateTime = QDateTime::fromString(trimmed, Qt::ISODateWithMs);
    if (!dateTime.isValid())
        return std::nullopt;
    // A time without an offset is a time of the program's zone.
    if (dateTime.timeSpec() == Qt::LocalTime)
        dateTime = QDateTime(dateTime.date(), dateTime.time(), now.zone);
    return dateTime;
}

// Drops blank items: "a, ,b," gives "a" and "b", and a text of commas gives an empty list. A comma
// always separates here, so an item that contains one has to come in a native list.
QStringList splitList(const QString &text)
{
    QStringList items;
    for (const QString &item : text.split(u',')) {
        const QString trimmed = item.trimmed();
        if (!trimmed.isEmpty())
            items.append(trimmed);
    }
    return items;
}

} // namespace

std::optional<QString> BusValues::textProblem(const QString &text)
{
    for (const QChar c : text) {
        // Covers the ranges below 0x20 and from 0x7F to 0x9F, so tabs and line breaks are refused
        // too.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F
            || (c.unicode() >= 0x80 && c.unicode() < 0xA0))
            return u"it holds a control character"_s;
    }
    return std::nullopt;
}

QString BusValues::echo(const QString &text)
{
    constexpr qsizetype shown = 60;
    if (text.size() <= shown)
        return text;
    // The last whole character within the prefix; a few units more let the break iterator
    // see the character that straddles it.
    const QList<qsizetype> boundaries = Text::graphemeBoundaries(text.left(shown + 16));
    // With a two-unit emoji at units 59 and 60 the boundaries around it are 59 and 61: end becomes
    // 59 and the emoji is dropped whole. If the first character alone is longer than the limit,
    // only the "…" remains.
    qsizetype end = 0;
    for (const qsizetype boundary : boundaries) {
        if (boundary <= shown)
            end = boundary;
    }
    return text.left(end) + u'…';
}

IntentValue BusValues::read(
    const IntentParameter &parameter, const QVariant &sent, const DateContext &now)
{
    using Type = IntentValue::Type;
    const bool isText = sent.typeId() == QMetaType::QString;
    const bool isList = sent.typeId() == QMetaType::QStringList;
    // Only builds the exception; the callers throw it. Texts, lists and entities use it for a
    // wrong bus type, while flags, dates and priorities report any unusable value through
    // refuse(), so an integer sent for a flag is an invalidValue.
    const auto wrongType = [&] {
        return IntentRuntimeError(IntentRuntimeError::Kind::wrongType, parameter.name,
            IntentValue::typeName(parameter.type));
    };
    // Runs ahead of the switch so that no type's branch can skip it; a native list is checked item
    // by item.
    if (isText) {
        if (const std::optional<QString> problem = textProblem(sent.toString()))
            refuse(parameter, *problem);
    } else if (isList) {
        for (const QString &item : sent.toStringList()) {
            if (const std::optional<QString> problem = textProblem(item))
                refuse(parameter, *problem);
        }
    }

    switch (parameter.type) {
    case Type::text:
        if (!isText)
            throw wrongType();
        return IntentValue::text(sent.toString());
    case Type::flag: {
        if (sent.typeId() == QMetaType::Bool)
            return IntentValue::flag(sent.toBool());
        const std::optional<bool> flag = isText ? readFlag(sent.toString()) : std::nullopt;
        if (!flag)
            refuse(parameter, u"it is neither true nor false"_s);
        return IntentValue::flag(*flag);
    }
    case Type::dateTime: {
        const std::optional<QDateTime> date
            = isText ? readDateTime(sent.toString(), now) : std::nullopt;
        if (!date)
            refuse(parameter, u"it is no ISO 8601 date (2024-05-01) or date and time"_s);
        return IntentValue::dateTime(*date);
    }
    case Type::priority: {
        // Only these two integer types count as numbers; a double or a 64-bit integer is refused.
        const bool isNumber = sent.typeId() == QMetaType::Int || sent.typeId() == QMetaType::UInt;
        const std::optional<Priority> priority
            = isText || isNumber ? readPriority(sent) : std::nullopt;
        if (!priority)
            refuse(parameter, u"it is none of lowest, low, medium, high, highest or 1 to 5"_s);
        return IntentValue::priority(*priority);
    }
    case Type::textList:
        // A native list is passed on as sent, with its blanks, commas and empty items; only a text
        // is split and trimmed.
        if (isList)
            return IntentValue::textList(sent.toStringList());
        if (!isText)
            throw wrongType();
        return IntentValue::textList(splitList(sent.toString()));
    case Type::taskEntity:
    case Type::listEntity:
        if (!isText)
            throw wrongType();
        return parameter.type == Type::taskEntity ? IntentValue::taskEntity(sent.toString())
                                                  : IntentValue::listEntity(sent.toString());
    }
    // Reached only by a type outside the cases above, since each of them returns or throws.
    throw wrongType();
}

QString BusValues::text(const IntentValue &value)
{
    using Type = IntentValue::Type;
    switch (value.type()) {
    case Type::text:
        return value.toText();
    case Type::flag:
        return value.toFlag() ? u"true"_s : u"false"_s;
    case Type::dateTime:
        // This format has no milliseconds, though read() accepts them, so they are lost on the way
        // out and back.
        return value.toDateTime().toString(Qt::ISODate);
    case Type::priority:
        // Raw value 4 gives position 3, "high"; value() returns an empty string for a position
        // outside the list.
        return priorityNames.value(value.toPriority().rawValue() - 1);
    case Type::textList:
        return value.toTextList().join(u", "_s);
    case Type::taskEntity:
    case Type::listEntity:
        return value.entityId();
    }
    return {};
}

QJsonObject BusValues::describe(const IntentParameter &parameter)
{
    QJsonObject object { { u"name"_s, parameter.name },
        { u"type"_s, IntentValue::typeName(parameter.type) }, { u"title"_s, parameter.title },
        { u"optional"_s, parameter.optional } };
    // The key is left out when there is no default, so a caller can tell that from an empty
    // default.
    if (parameter.defaultValue)
        object.insert(u"default"_s, text(*parameter.defaultValue));
    return object;
}

QJsonArray BusValues::describe(const IntentCatalogue &catalogue)
{
    QJsonArray intents;
    for (const QString &id : catalogue.ids()) {
        // Relies on find() knowing each id that ids() lists: the descriptor is used without a null
        // check.
        const IntentDescriptor *descriptor = catalogue.find(id);
        QJsonArray parameters;
        for (const IntentParameter &parameter : descriptor->parameters)
            parameters.append(describe(parameter));
        intents.append(QJsonObject { { u"id"_s, descriptor->id }, { u"title"_s, descriptor->title },
            { u"summary"_s, descriptor->parameterSummary },
            { u"opensApp"_s, descriptor->openAppWhenRun }, { u"parameters"_s, parameters } });
    }
    return intents;
}

QJsonArray BusValues::describeShortcuts()
{
    QJsonArray shortcuts;
    for (const DesktopAction &shortcut : TasksShortcuts::desktopActions()) {
        QJsonArray phrases;
        for (const DesktopActionPhrase &phrase : shortcut.phrases)
            phrases.append(phrase.text(TasksShortcuts::applicationName));
        shortcuts.append(QJsonObject { { u"intent"_s, shortcut.intentId },
            { u"shortTitle"_s, shortcut.shortTitle }, { u"icon"_s, shortcut.iconName },
            { u"phrases"_s, phrases } });
    }
    return shortcuts;
}

QJsonObject BusValues::describe(const IntentResult &result)
{
    QJsonArray entities;
    for (const IntentValue &entity : result.entities)
        entities.append(text(entity));
    QJsonObject object { { u"dialog"_s, result.dialog }, { u"entities"_s, entities } };
    // As with a parameter's default, the key is present only when there is a snippet.
    if (result.snippet)
        object.insert(u"snippet"_s, *result.snippet);
    return object;
}

} // namespace Quorrel
