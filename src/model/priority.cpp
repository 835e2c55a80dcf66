/*
 * Maps the five levels to emoji and checks numbers from outside before they become a level.
 * fromJson relies on fromRawValue for the range.
 */
#include "model/priority.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

std::optional<Priority> Priority::fromRawValue(int rawValue)
{
    // The range is checked before the cast because Level is a quint8: 257 would otherwise wrap to
    // 1 and pass as lowest.
    if (rawValue < static_cast<int>(lowest) || rawValue > static_cast<int>(highest))
        return std::nullopt;
    return Priority(static_cast<Level>(rawValue));
}

QString Priority::emoji() const
{
    switch (m_level) {
    case lowest:
        return u"\u23EC"_s;
    case low:
        return u"\U0001F53D"_s;
    case medium:
        return u"\U0001F53C"_s;
    case high:
        return u"\u23EB"_s;
    case highest:
        return u"\U0001F53A"_s;
    }
    return {};
}

std::optional<Priority> Priority::fromJson(
    const QJsonValue &value, JsonDecodeError *error, const QString &path)
{
    if (!value.isDouble()) {
        if (error)
            *error = { JsonDecodeError::Kind::typeMismatch, path, u"expected an integer"_s };
        return std::nullopt;
    }
    // A number without an integer result and one out of range, such as 6, both end as
    // dataCorrupted.
    const auto number = JsonReader::toInteger(value);
    const auto priority = number ? fromRawValue(*number) : std::nullopt;
    if (!priority && error)
        *error = { JsonDecodeError::Kind::dataCorrupted, path, u"priority must be 1 to 5"_s };
    return priority;
}

} // namespace Quorrel
