#pragma once
// The state written between the brackets of a task's checkbox ("- [x]"): eight named
// statuses plus any other single character. Immutable value; any thread.

#include <array>
#include <optional>

#include <QJsonValue>
#include <QString>

#include "model/jsonreader.h"

namespace Quorrel {

class TaskStatus {
public:
    enum class Kind : quint8 {
        open,
        done,
        inProgress,
        cancelled,
        forwarded,
        scheduled,
        question,
        important,
        custom,
    };
    using enum Kind;

    // The open status.
    TaskStatus() = default;
    // One of the eight named statuses; `custom` needs a character, see makeCustom().
    TaskStatus(Kind kind);
    // A custom status holding `character` as given, even when it is a named status's
    // character: such a value still differs from the named status.
    static TaskStatus makeCustom(const QString &character);

    // The status a checkbox character stands for. The character is one user-perceived
    // character; "X" also gives done, any unknown character gives custom. Never fails.
    static TaskStatus fromCharacter(const QString &character);
    // Whether `character` can stand between the brackets and read back as that status:
    // exactly one user-perceived character, not white space (apart from the open status's
    // space), not "]" and not a line break. Writers refuse any other.
    static bool isValidCharacter(const QString &character);

    Kind kind() const { return m_kind; }
    // The character written back between the brackets ("x" for done, even if read as "X").
    QString character() const;
    // Done and cancelled; the only meaning the model gives the statuses.
    bool isFinished() const { return m_kind == done || m_kind == cancelled; }

    friend bool operator==(const TaskStatus &a, const TaskStatus &b);

    // A one-character JSON string.
    QJsonValue toJson() const;
    // Takes the first character of a string ("" gives open); any other JSON type fails.
    static std::optional<TaskStatus> fromJson(
        const QJsonValue &value, JsonDecodeError *error = nullptr, const QString &path = {});

private:
    // A custom character of more units than fit here (a cluster with combining marks, an
    // emoji with a modifier) is kept once per process in a table, and m_units holds its
    // index. Any single code point fits.
    static constexpr quint8 interned = 0xFF;
    quint32 internedIndex() const { return m_units[0] | quint32(m_units[1]) << 16; }

    Kind m_kind = open;
    // The number of a custom character's units held in m_units, or `interned`.
    quint8 m_size = 0;
    // Unused units stay zero, so that equal held texts compare equal unit by unit.
    std::array<char16_t, 2> m_units {};
};

// Every task holds one status: a status holds no pointer, so it costs 6 bytes and no
// allocation.
static_assert(sizeof(TaskStatus) == 6);

size_t qHash(const TaskStatus &status, size_t seed = 0);

} // namespace Quorrel
