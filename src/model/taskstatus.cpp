#include "model/taskstatus.h"

#include <algorithm>
#include <array>
#include <deque>

#include <QHash>
#include <QHashFunctions>
#include <QReadWriteLock>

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

// The custom characters too long to be held in a status, each kept once for the life of the
// process; a vault uses a handful. Entries never move or go, so a text found under the
// lock stays valid after it.
class LongCustomCharacters {
public:
    static LongCustomCharacters &instance()
    {
        static LongCustomCharacters table;
        return table;
    }

    quint32 intern(const QString &character)
    {
        {
            QReadLocker lock(&m_lock);
            if (const auto found = m_indexes.constFind(character); found != m_indexes.cend())
                return *found;
        }
        QWriteLocker lock(&m_lock);
        if (const auto found = m_indexes.constFind(character); found != m_indexes.cend())
            return *found;
        const auto index = quint32(m_texts.size());
        // A copy of its own: the text may be a part of a whole note, which the table would
        // otherwise keep for as long as the process runs.
        const QString own(character.constData(), character.size());
        m_texts.push_back(own);
        m_indexes.insert(own, index);
        return index;
    }

    const QString &at(quint32 index) const
    {
        QReadLocker lock(&m_lock);
        return m_texts[index];
    }

private:
    mutable QReadWriteLock m_lock;
    QHash<QString, quint32> m_indexes;
    std::deque<QString> m_texts;
};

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
    if (character.size() <= qsizetype(status.m_units.size())) {
        status.m_size = quint8(character.size());
        std::copy_n(character.utf16(), character.size(), status.m_units.begin());
    } else {
        const quint32 index = LongCustomCharacters::instance().intern(character);
        status.m_size = interned;
        status.m_units[0] = char16_t(index & 0xFFFF);
        status.m_units[1] = char16_t(index >> 16);
    }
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
        break;
    }
    if (m_size == interned)
        return LongCustomCharacters::instance().at(internedIndex());
    return QString(reinterpret_cast<const QChar *>(m_units.data()), m_size);
}

bool operator==(const TaskStatus &a, const TaskStatus &b)
{
    if (a.m_kind != b.m_kind)
        return false;
    if (a.m_kind != TaskStatus::custom)
        return true;
    // The same units in place, or the same table entry.
    if (a.m_size == b.m_size && a.m_units == b.m_units)
        return true;
    return Text::canonicalEquals(a.character(), b.character());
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
