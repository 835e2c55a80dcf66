#include "model/taskstatus.h"

#include <array>

#include <QHashFunctions>

#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

struct NamedCharacter {
    char16_t character;
    TaskStatus::Kind kind;
};

// In the order the characters are tried when reading a checkbox.
constexpr std::array<NamedCharacter, 9> namedCharacters { {
    { u' ', TaskStatus::open },
    { u'x', TaskStatus::done },
    { u'X', TaskStatus::done },
    { u'/', TaskStatus::inProgress },
    { u'-', TaskStatus::cancelled },
    { u'>', TaskStatus::forwarded },
    { u'<', TaskStatus::scheduled },
    { u'?', TaskStatus::question },
    { u'!', TaskStatus::important },
} };

} // namespace

TaskStatus::TaskStatus(Kind kind)
    : m_kind(kind)
{
    Q_ASSERT_X(kind != custom, "TaskStatus", "a custom status needs its character");
}

TaskStatus TaskStatus::makeCustom(const QString &character)
{
    TaskStatus status;
    status.m_kind = custom;
    status.m_custom = character;
    return status;
}

TaskStatus TaskStatus::fromCharacter(const QString &character)
{
    // Every named character is ASCII and so its own normal form: one normalisation of the
    // given character decides canonical equality with all of them.
    const QString form = Text::nfc(character);
    if (form.size() == 1) {
        for (const NamedCharacter &named : namedCharacters) {
            if (form.front() == named.character)
                return TaskStatus(named.kind);
        }
    }
    return makeCustom(character);
}

bool TaskStatus::isValidCharacter(const QString &character)
{
    if (character == u" "_s)
        return true;
    if (character.isEmpty() || Text::graphemeLength(character, 0) != character.size())
        return false;
    for (const QChar c : character) {
        if (c.isSpace() || c == u']' || c.category() == QChar::Other_Control)
            return false;
    }
    return true;
}

QString TaskStatus::character() const
{
    switch (m_kind) {
    case open:
        return u" "_s;
    case done:
        return u"x"_s;
    case inProgress:
        return u"/"_s;
    case cancelled:
        return u"-"_s;
    case forwarded:
        return u">"_s;
    case scheduled:
        return u"<"_s;
    case question:
        return u"?"_s;
    case important:
        return u"!"_s;
    case custom:
        return m_custom;
    }
    return m_custom;
}

bool operator==(const TaskStatus &a, const TaskStatus &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    return a.m_kind != TaskStatus::custom || Text::canonicalEquals(a.m_custom, b.m_custom);
}

size_t qHash(const TaskStatus &status, size_t seed)
{
    seed = qHashMulti(seed, static_cast<quint8>(status.kind()));
    if (status.kind() == TaskStatus::custom)
        seed = Text::canonicalHash(status.character(), seed);
    return seed;
}

QJsonValue TaskStatus::toJson() const
{
    return character();
}

std::optional<TaskStatus> TaskStatus::fromJson(
    const QJsonValue &value, JsonDecodeError *error, const QString &path)
{
    if (!value.isString()) {
        if (error)
            *error = { JsonDecodeError::Kind::typeMismatch, path, u"expected a string"_s };
        return std::nullopt;
    }
    const QString text = value.toString();
    if (text.isEmpty())
        return TaskStatus(open);
    return fromCharacter(Text::graphemeAt(text, 0));
}

} // namespace Quorrel
