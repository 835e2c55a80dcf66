/*
 * Holds a value as a type tag beside a QVariant, which the factories keep in step. Accessors look
 * at the tag first and give an empty or neutral result on a mismatch, so a caller that must tell a
 * mismatch from an empty value has to ask type(). validationProblem() is a separate step to take
 * for values from outside, since the factories themselves refuse nothing.
 */
#include "intents/runtime/intentvalue.h"

#include <QLocale>

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

bool hasControlCharacter(const QString &text)
{
    for (const QChar c : text) {
        // Covers the range below 0x20, which includes tab and line breaks, and DEL.
        if (c.unicode() < 0x20 || c.unicode() == 0x7F)
            return true;
    }
    return false;
}

} // namespace

IntentValue::IntentValue(Type type, const QVariant &value)
    : m_type(type)
    , m_value(value)
{
}

IntentValue IntentValue::text(const QString &value)
{
    return { Type::text, value };
}

IntentValue IntentValue::flag(bool value)
{
    return { Type::flag, value };
}

IntentValue IntentValue::dateTime(const QDateTime &value)
{
    return { Type::dateTime, value };
}

IntentValue IntentValue::priority(Priority value)
{
    // Stored as its raw number, which toPriority() and validationProblem() turn back into a level.
    return { Type::priority, value.rawValue() };
}

IntentValue IntentValue::textList(const QStringList &value)
{
    return { Type::textList, value };
}

IntentValue IntentValue::taskEntity(const QString &id)
{
    return { Type::taskEntity, id };
}

IntentValue IntentValue::listEntity(const QString &id)
{
    return { Type::listEntity, id };
}

QString IntentValue::toText() const
{
    // Without the test of the type, QVariant would convert: a flag would come out as the text
    // "true".
    return m_type == Type::text ? m_value.toString() : QString();
}

bool IntentValue::toFlag() const
{
    return m_type == Type::flag && m_value.toBool();
}

QDateTime IntentValue::toDateTime() const
{
    return m_type == Type::dateTime ? m_value.toDateTime() : QDateTime();
}

Priority IntentValue::toPriority() const
{
    const std::optional<Priority> value
        = m_type == Type::priority ? Priority::fromRawValue(m_value.toInt()) : std::nullopt;
    // Medium is the answer both for a value of another type and for a raw number that names no
    // level.
    return value.value_or(Priority::medium);
}

QStringList IntentValue::toTextList() const
{
    return m_type == Type::textList ? m_value.toStringList() : QStringList();
}

QString IntentValue::entityId() const
{
    return isEntity() ? m_value.toString() : QString();
}

std::optional<QString> IntentValue::validationProblem() const
{
    switch (m_type) {
    case Type::text:
        if (m_value.toString().size() > maxTextLength)
            return u"the text is too long"_s;
        return std::nullopt;
    case Type::textList:
        for (const QString &item : m_value.toStringList()) {
            // The limit holds for each item by itself, and one item over it refuses the whole
            // list.
            if (item.size() > maxTextLength)
                return u"a text of the list is too long"_s;
        }
        return std::nullopt;
    case Type::taskEntity:
    case Type::listEntity: {
        // The length is limited before the id is scanned: 1024 units pass, 1025 do not.
        const QString id = m_value.toString();
        if (id.isEmpty() || id.size() > maxEntityIdLength)
            return u"the id is empty or too long"_s;
        if (hasControlCharacter(id))
            return u"the id holds a control character"_s;
        if (id.startsWith(u'/'))
            return u"the id is an absolute path"_s;
        // Whole pieces are compared: "a/../b" is refused, while "a..b/c" passes.
        if (id.split(u'/').contains(u".."_s))
            return u"the id leads out of its folder"_s;
        return std::nullopt;
    }
    case Type::flag:
    case Type::dateTime:
        return std::nullopt;
    case Type::priority:
        if (!Priority::fromRawValue(m_value.toInt()))
            return u"the priority is not one of the five levels"_s;
        return std::nullopt;
    }
    return std::nullopt;
}

QString IntentValue::displayText() const
{
    switch (m_type) {
    case Type::text:
        return m_value.toString();
    case Type::flag:
        return m_value.toBool() ? u"true"_s : u"false"_s;
    case Type::dateTime:
        return QLocale().toString(m_value.toDateTime(), QLocale::ShortFormat);
    case Type::priority: {
        static const QStringList names { u"Lowest"_s, u"Low"_s, u"Medium"_s, u"High"_s,
            u"Highest"_s };
        // Raw values count from 1 and the list from 0, so 1 gives Lowest and 5 gives Highest.
        return names.value(toPriority().rawValue() - 1);
    }
    case Type::textList:
        return m_value.toStringList().join(u", "_s);
    case Type::taskEntity:
    case Type::listEntity:
        // An entity is shown by its id even after it has been resolved.
        return m_value.toString();
    }
    return {};
}

QString IntentValue::typeName(Type type)
{
    switch (type) {
    case Type::text:
        return u"text"_s;
    case Type::flag:
        return u"flag"_s;
    case Type::dateTime:
        return u"date-time"_s;
    case Type::priority:
        return u"priority"_s;
    case Type::textList:
        return u"text list"_s;
    case Type::taskEntity:
        return u"task"_s;
    case Type::listEntity:
        return u"list"_s;
    }
    return {};
}

} // namespace Quorrel
