#pragma once
// A task's priority as scripts see it: five cases, lowest to highest, raw values 1 to 5,
// converting case for case to and from Priority. Any thread.

#include <array>
#include <optional>

#include <QString>

#include "model/priority.h"

namespace Quorrel {

enum class TaskPriorityAppEnum { lowest = 1, low, medium, high, highest };

namespace TaskPriorityAppEnumInfo {

inline constexpr QStringView typeDisplayName = u"Priority";

inline constexpr std::array<TaskPriorityAppEnum, 5> allCases { TaskPriorityAppEnum::lowest,
    TaskPriorityAppEnum::low, TaskPriorityAppEnum::medium, TaskPriorityAppEnum::high,
    TaskPriorityAppEnum::highest };

// "Lowest" … "Highest".
QString title(TaskPriorityAppEnum value);
std::optional<TaskPriorityAppEnum> fromRawValue(int rawValue);
inline Priority priority(TaskPriorityAppEnum value)
{
    return *Priority::fromRawValue(static_cast<int>(value));
}
inline TaskPriorityAppEnum fromPriority(Priority priority)
{
    return static_cast<TaskPriorityAppEnum>(priority.rawValue());
}

} // namespace TaskPriorityAppEnumInfo

} // namespace Quorrel
