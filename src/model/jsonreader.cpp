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
        if (m_error)
            *m_error = { JsonDecodeError::Kind::typeMismatch, m_path, u"expected an object"_s };
    }
}

QString JsonReader::pathOf(QStringView key) const
{
    if (m_path.isEmpty())
        return key.toString();
    return m_path + u'.' + key;
}

void JsonReader::fail(JsonDecodeError::Kind kind, QStringView key, const QString &message)
{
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

QString JsonReader::string(QStringView key)
{
    const auto found = value(key);
    if (!found)
        return {};
    if (!found->isString()) {
        fail(JsonDecodeError::Kind::typeMismatch, key, u"expected a string"_s);
        return {};
    }
    return found->toString();
}

bool JsonReader::boolean(QStringView key)
{
    const auto found = value(key);
    if (!found)
        return false;
    if (!found->isBool()) {
        fail(JsonDecodeError::Kind::typeMismatch, key, u"expected a boolean"_s);
        return false;
    }
    return found->toBool();
}

std::optional<int> JsonReader::toInteger(const QJsonValue &value)
{
    if (!value.isDouble())
        return std::nullopt;
    const double number = value.toDouble();
    if (!std::isfinite(number) || std::trunc(number) != number
        || number < double(std::numeric_limits<int>::min())
        || number > double(std::numeric_limits<int>::max()))
        return std::nullopt;
    return int(number);
}

int JsonReader::integer(QStringView key)
{
    const auto found = value(key);
    if (!found)
        return 0;
    if (!found->isDouble()) {
        fail(JsonDecodeError::Kind::typeMismatch, key, u"expected an integer"_s);
        return 0;
    }
    const auto number = toInteger(*found);
    if (!number) {
        fail(JsonDecodeError::Kind::dataCorrupted, key, u"number is not an integer in range"_s);
        return 0;
    }
    return *number;
}

std::optional<int> JsonReader::optionalInteger(QStringView key)
{
    const auto found = optionalValue(key);
    if (!found)
        return std::nullopt;
    if (!found->isDouble()) {
        fail(JsonDecodeError::Kind::typeMismatch, key, u"expected an integer"_s);
        return std::nullopt;
    }
    const auto number = toInteger(*found);
    if (!number)
        fail(JsonDecodeError::Kind::dataCorrupted, key, u"number is not an integer in range"_s);
    return number;
}

QJsonArray JsonReader::array(QStringView key)
{
    const auto found = value(key);
    if (!found)
        return {};
    if (!found->isArray()) {
        fail(JsonDecodeError::Kind::typeMismatch, key, u"expected an array"_s);
        return {};
    }
    return found->toArray();
}

QJsonObject JsonReader::object(QStringView key)
{
    const auto found = value(key);
    if (!found)
        return {};
    if (!found->isObject()) {
        fail(JsonDecodeError::Kind::typeMismatch, key, u"expected an object"_s);
        return {};
    }
    return found->toObject();
}

QStringList JsonReader::stringList(QStringView key)
{
    const QJsonArray items = array(key);
    QStringList result;
    result.reserve(items.size());
    for (qsizetype i = 0; i < items.size() && m_ok; ++i) {
        const QJsonValue item = items.at(i);
        if (!item.isString()) {
            fail(JsonDecodeError::Kind::typeMismatch,
                QString(key.toString() + u'[' + QString::number(i) + u']'), u"expected a string"_s);
            return {};
        }
        result.append(item.toString());
    }
    return result;
}

QString JsonReader::dateText(const QDateTime &date)
{
    return date.toUTC().toString(u"yyyy-MM-dd'T'HH:mm:ss'Z'"_s);
}

std::optional<QDateTime> JsonReader::parseDate(const QString &text)
{
    const QDateTime date = QDateTime::fromString(text, Qt::ISODateWithMs);
    // A date-time without a zone designator would be read in the local zone: not an
    // instant we wrote, so it is refused rather than guessed.
    if (!date.isValid() || date.timeSpec() == Qt::LocalTime)
        return std::nullopt;
    return date.toUTC();
}

QDateTime JsonReader::date(QStringView key)
{
    const QString text = string(key);
    if (!m_ok)
        return {};
    const auto parsed = parseDate(text);
    if (!parsed) {
        fail(JsonDecodeError::Kind::dataCorrupted, key, u"expected an ISO 8601 date-time"_s);
        return {};
    }
    return *parsed;
}

std::optional<QString> JsonReader::optionalString(QStringView key)
{
    const auto found = optionalValue(key);
    if (!found)
        return std::nullopt;
    if (!found->isString()) {
        fail(JsonDecodeError::Kind::typeMismatch, key, u"expected a string"_s);
        return std::nullopt;
    }
    return found->toString();
}

std::optional<QDateTime> JsonReader::optionalDate(QStringView key)
{
    const auto text = optionalString(key);
    if (!text)
        return std::nullopt;
    const auto parsed = parseDate(*text);
    if (!parsed)
        fail(JsonDecodeError::Kind::dataCorrupted, key, u"expected an ISO 8601 date-time"_s);
    return parsed;
}

} // namespace Quorrel
