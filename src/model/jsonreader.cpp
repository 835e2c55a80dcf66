/*
 * Reads one JSON object's keys through a chain of checks: a lookup finds the value, checkType()
 * tests its type, and checkInteger() or checkDate() tests its content. Each step hands an empty
 * optional on, and the readers of required keys turn it into a default value. They share m_ok:
 * once it is false, lookups give nothing and fail() records no more.
 */
#include "model/jsonreader.h"

#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

namespace Quorrel {

JsonReader::JsonReader(const QJsonValue &value, const QString &path, JsonDecodeError *error)
    : m_object(value.toObject())
    , m_path(path)
    , m_error(error)
{
    if (!value.isObject()) {
        m_ok = false;
        // Written here rather than through fail(), which would add a key to the path: the value
        // itself is wrong, not one of its keys.
        if (m_error)
            *m_error = { JsonDecodeError::Kind::typeMismatch, m_path, u"expected an object"_s };
    }
}

QString JsonReader::pathOf(QStringView key) const
{
    if (m_path.isEmpty())
        return key.toString();
    // Path "subtasks[1]" and key "priority" give "subtasks[1].priority"; a top-level key gets no
    // leading dot.
    return m_path + u'.' + key;
}

void JsonReader::fail(JsonDecodeError::Kind kind, QStringView key, const QString &message)
{
    // Later failures are dropped, so the error reported is the earliest one in reading order.
    if (!m_ok)
        return;
    m_ok = false;
    if (m_error)
        *m_error = { kind, pathOf(key), message };
}

std::optional<QJsonValue> JsonReader::value(QStringView key)
{
    if (!m_ok)
        return std::nullopt;
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd()) {
        fail(JsonDecodeError::Kind::keyNotFound, key, u"missing key"_s);
        return std::nullopt;
    }
    // A JSON null counts as found here, so the typed readers reject it in checkType() as a
    // mismatch, not as a missing key.
    return it.value();
}

std::optional<QJsonValue> JsonReader::optionalValue(QStringView key)
{
    if (!m_ok)
        return std::nullopt;
    const auto it = m_object.constFind(key);
    if (it == m_object.constEnd() || it.value().isNull())
        return std::nullopt;
    return it.value();
}

QString JsonReader::expectation(QJsonValue::Type type)
{
    switch (type) {
    case QJsonValue::Bool:
        return u"expected a boolean"_s;
    case QJsonValue::Double:
        // Numbers in the program's files are always whole.
        return u"expected an integer"_s;
    case QJsonValue::String:
        return u"expected a string"_s;
    case QJsonValue::Array:
        return u"expected an array"_s;
    case QJsonValue::Object:
        return u"expected an object"_s;
    default:
        break;
    }
    return u"unexpected type"_s;
}

std::optional<QJsonValue> JsonReader::checkType(
    QStringView key, const std::optional<QJsonValue> &found, QJsonValue::Type type)
{
    // An empty `found` is either an absent optional key or a failure already recorded, so it
    // passes without a new error.
    if (!found || found->type() == type)
        return found;
    fail(JsonDecodeError::Kind::typeMismatch, key, expectation(type));
    return std::nullopt;
}

std::optional<int> JsonReader::checkInteger(QStringView key, const std::optional<QJsonValue> &found)
{
    const std::optional<QJsonValue> number = checkType(key, found, QJsonValue::Double);
    if (!number)
        return std::nullopt;
    const std::optional<int> integer = toInteger(*number);
    if (!integer)
        fail(JsonDecodeError::Kind::dataCorrupted, key, u"number is not an integer in range"_s);
    return integer;
}

std::optional<QDateTime> JsonReader::checkDate(QStringView key, const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    const std::optional<QDateTime> parsed = parseDate(*text);
    if (!parsed)
        fail(JsonDecodeError::Kind::dataCorrupted, key, u"expected an ISO 8601 date-time"_s);
    return parsed;
}

std::optional<int> JsonReader::toInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    return toInteger(value.toDouble());
}

std::optional<int> JsonReader::toInteger(double number)
{
    // The tests must come before the cast, since converting a double outside int's range is
    // undefined. 3.0 gives 3, while 3.5, 2147483648 and NaN give nothing.
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

QString JsonReader::string(QStringView key)
{
    const std::optional<QJsonValue> found = checkType(key, value(key), QJsonValue::String);
    return found ? found->toString() : QString();
}

bool JsonReader::boolean(QStringView key)
{
    const std::optional<QJsonValue> found = checkType(key, value(key), QJsonValue::Bool);
    return found && found->toBool();
}

int JsonReader::integer(QStringView key)
{
    // 0 may also be a value that was read, so only ok() tells a failure apart.
    return checkInteger(key, value(key)).value_or(0);
}

QJsonArray JsonReader::array(QStringView key)
{
    const std::optional<QJsonValue> found = checkType(key, value(key), QJsonValue::Array);
    return found ? found->toArray() : QJsonArray();
}

QJsonObject JsonReader::object(QStringView key)
{
    const std::optional<QJsonValue> found = checkType(key, value(key), QJsonValue::Object);
    return found ? found->toObject() : QJsonObject();
}

QStringList JsonReader::stringList(QStringView key)
{
    const QJsonArray items = array(key);
    QStringList result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size() && m_ok; ++i) {
        const QJsonValue item = items.at(i);
        if (!item.isString()) {
            // The index becomes part of the key, so a bad third item of "tags" is reported at
            // "tags[2]".
            fail(JsonDecodeError::Kind::typeMismatch,
                QString(key.toString() + u'[' + QString::number(i) + u']'), u"expected a string"_s);
            // The items read so far are dropped: a failed list is empty, not partial.
            return {};
        }
        result.append(item.toString());
    }
    return result;
}

QString JsonReader::dateText(const QDateTime &date)
{
    // The 'Z' is literal text in the pattern, so the date must be in UTC before it is written.
    // Milliseconds are lost.
    return date.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}

std::optional<QDateTime> JsonReader::parseDate(const QString &text)
{
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A date-time without a zone designator would be read in the local zone: not an
    // instant we wrote, so it is refused rather than guessed.
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    // An offset is accepted and converted: "2024-05-03T09:00:00+02:00" becomes 07:00 UTC.
    return date.toUTC();
}

QDateTime JsonReader::date(QStringView key)
{
    const QString text = string(key);
    // After a failure the text is only a default, not worth parsing. An empty text really in the
    // file goes on and fails as dataCorrupted.
    if (!m_ok)
        return {};
    return checkDate(key, text).value_or(QDateTime());
}

std::optional<QString> JsonReader::optionalString(QStringView key)
{
    const std::optional<QJsonValue> found = checkType(key, optionalValue(key), QJsonValue::String);
    if (!found)
        return std::nullopt;
    return found->toString();
}

std::optional<QDateTime> JsonReader::optionalDate(QStringView key)
{
    // A missing or null key stays empty without an error, but a text that is present must parse.
    return checkDate(key, optionalString(key));
}

} // namespace Quorrel
