#pragma once
// A task's priority, one of five ordered levels, each written as its own signifier emoji.
// "No priority" is an absent std::optional<Priority>, never a sixth level. Any thread.

#include <array>
#include <compare>
#include <optional>

#include <QJsonValue>
#include <QString>

#include "model/jsonreader.h"

namespace Quorrel {

class Priority {
public:
    enum class Level : quint8 { lowest = 1, low, medium, high, highest };
    using enum Level;

    constexpr Priority(Level level)
        : m_level(level)
    {
    }

    // 1 to 5 give the five levels; every other number gives none.
    static std::optional<Priority> fromRawValue(int rawValue);
    static constexpr std::array<Level, 5> allCases()
    {
        return { lowest, low, medium, high, highest };
    }

    constexpr Level level() const { return m_level; }
    constexpr int rawValue() const { return static_cast<int>(m_level); }
    // ⏬ 🔽 🔼 ⏫ 🔺, single code points without a variation selector.
    QString emoji() const;

    constexpr auto operator<=>(const Priority &) const = default;

    QJsonValue toJson() const { return rawValue(); }
    // An integer from 1 to 5; another number fails as corrupt data, another type as a
    // type mismatch (never "no priority").
    static std::optional<Priority> fromJson(
        const QJsonValue &value, JsonDecodeError *error = nullptr, const QString &path = {});

private:
    Level m_level;
};

inline size_t qHash(Priority priority, size_t seed = 0)
{
    return ::qHash(priority.rawValue(), seed);
}

} // namespace Quorrel
