#pragma once
// A recurrence rule as written after 🔁 ("every week on monday"): the text itself, kept
// verbatim, and the date of the next occurrence it gives. Immutable value; any thread.

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>

#include "model/datecontext.h"

namespace Quorrel {

struct RecurrenceRule {
    // The rule text, trimmed by the extractor; written back unchanged.
    QString raw;

    // Canonically equivalent texts are the same rule; letter case matters.
    bool operator==(const RecurrenceRule &other) const;

    // {"raw": "<text>"}
    QJsonObject toJson() const;
    // Requires the key "raw" with a string value; anything else gives no rule, which
    // fails the decoding of the enclosing value.
    static std::optional<RecurrenceRule> fromJson(const QJsonValue &value);

    // The next occurrence after `anchor`, reckoned in the Gregorian calendar of
    // `context.zone`; none when the rule is not understood or the date cannot be formed.
    std::optional<QDateTime> nextDate(const QDateTime &anchor, const DateContext &context) const;

    // Helpers of nextDate, exposed for their own tests.
    static std::optional<QDateTime> nextWeekday(
        const QDateTime &anchor, const DateContext &context);
    // 1 = Sunday ... 7 = Saturday.
    static std::optional<int> parseWeekday(const QString &text);
    static std::optional<qint64> parseDayOfMonth(const QString &text);
};

size_t qHash(const RecurrenceRule &rule, size_t seed = 0);

} // namespace Quorrel
