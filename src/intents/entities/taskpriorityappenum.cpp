/*
 * Gives priority cases their English titles and checks raw numbers before they become cases; the
 * titles, lowercased, also name priorities in the JSON of query conditions.
 */
#include "intents/entities/taskpriorityappenum.h"

namespace Quorrel::TaskPriorityAppEnumInfo {

using namespace Qt::StringLiterals;

QString title(TaskPriorityAppEnum value)
{
    switch (value) {
    case TaskPriorityAppEnum::lowest:
        return u"Lowest"_s;
    case TaskPriorityAppEnum::low:
        return u"Low"_s;
    case TaskPriorityAppEnum::medium:
        return u"Medium"_s;
    case TaskPriorityAppEnum::high:
        return u"High"_s;
    case TaskPriorityAppEnum::highest:
        return u"Highest"_s;
    }
    return {};
}

std::optional<TaskPriorityAppEnum> fromRawValue(int rawValue)
{
    if (rawValue < 1 || rawValue > 5)
        return std::nullopt;
    // The cast checks nothing itself, so 0 or 6 must be turned away before it.
    return static_cast<TaskPriorityAppEnum>(rawValue);
}

} // namespace Quorrel::TaskPriorityAppEnumInfo
