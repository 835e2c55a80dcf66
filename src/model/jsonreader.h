#pragma once
// Strict reading of the program's own JSON objects (task cache entries and other model
// values): required keys, optional keys that may be null, and the first error with its path.

#include <optional>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>
#include <QString>
#include <QStringList>

namespace Quorrel {

struct JsonDecodeError {
    enum class Kind { keyNotFound, typeMismatch, dataCorrupted };
    Kind kind = Kind::dataCorrupted;
    // Where decoding stopped, e.g. "subtasks[1].priority"; empty for the top value.
    QString path;
    QString message;

    bool operator==(const JsonDecodeError &) const = default;
};

// Reads the keys of one object. A failed read records the first error, returns a
// default value and leaves ok() false; callers read all keys and then test ok() once.
class JsonReader final {
public:
    JsonReader(const QJsonValue &value, const QString &path, JsonDecodeError *error);

    bool ok() const { return m_ok; }
    const QString &path() const { return m_path; }
    JsonDecodeError *errorSink() const { return m_error; }
    QString pathOf(QStringView key) const;

    // Records an error found by the caller's own check of a value read here.
    void fail(JsonDecodeError::Kind kind, QStringView key, const QString &message);

    // Required keys: missing or of another type fails.
    QString string(QStringView key);
    bool boolean(QStringView key);
    int integer(QStringView key);
    QJsonArray array(QStringView key);
    QStringList stringList(QStringView key);
    QDateTime date(QStringView key);
    QJsonObject object(QStringView key);

    // The raw value of a required key, for types the caller decodes itself.
    std::optional<QJsonValue> value(QStringView key);

    // Optional keys: missing or null gives nothing; another type fails.
    std::optional<QString> optionalString(QStringView key);
    std::optional<QDateTime> optionalDate(QStringView key);
    // The raw value when present and not null, for types the caller decodes itself.
    std::optional<QJsonValue> optionalValue(QStringView key);

    // Dates in the program's JSON files: ISO 8601 in UTC with whole seconds.
    static QString dateText(const QDateTime &date);
    static std::optional<QDateTime> parseDate(const QString &text);
    // A JSON number that is a whole number in the range of int.
    static std::optional<int> toInteger(const QJsonValue &value);
    // The same rule for a number read by other means (the hand-written readers).
    static std::optional<int> toInteger(double number);

private:
    // The checks that a required key and an optional one of the same type share: a value
    // found (none when missing, null or after an earlier error) of another type, or a text
    // that is no date, records its error against `key` and gives none.
    static QString expectation(QJsonValue::Type type);
    std::optional<QJsonValue> checkType(
        QStringView key, const std::optional<QJsonValue> &found, QJsonValue::Type type);
    std::optional<int> checkInteger(QStringView key, const std::optional<QJsonValue> &found);
    std::optional<QDateTime> checkDate(QStringView key, const std::optional<QString> &text);

    QJsonObject m_object;
    QString m_path;
    JsonDecodeError *m_error = nullptr;
    bool m_ok = true;
};

} // namespace Quorrel
