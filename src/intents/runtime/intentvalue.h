#pragma once
// One value of an action's parameter: text, a flag, a date and time, a priority, a list of
// texts, or a task or list entity named by its id (and, once resolved, carrying the entity).
// Plain value; any thread.

#include <optional>

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QVariant>

#include "model/priority.h"

namespace Quorrel {

class IntentValue {
public:
    enum class Type { text, flag, dateTime, priority, textList, taskEntity, listEntity };

    // Longest text (and text-list item) an action accepts from outside, in UTF-16 units.
    static constexpr qsizetype maxTextLength = 4096;
    // Longest entity id an action accepts from outside.
    static constexpr qsizetype maxEntityIdLength = 1024;

    static IntentValue text(const QString &value);
    static IntentValue flag(bool value);
    static IntentValue dateTime(const QDateTime &value);
    static IntentValue priority(Priority value);
    static IntentValue textList(const QStringList &value);
    static IntentValue taskEntity(const QString &id);
    static IntentValue listEntity(const QString &id);

    Type type() const { return m_type; }
    bool isEntity() const { return m_type == Type::taskEntity || m_type == Type::listEntity; }

    QString toText() const;
    bool toFlag() const;
    QDateTime toDateTime() const;
    Priority toPriority() const;
    QStringList toTextList() const;
    QString entityId() const;

    // The resolved entity (a ListEntity, a TaskEntity), or an invalid variant before the
    // runner resolved it.
    QVariant entity() const { return m_entity; }
    void setEntity(const QVariant &entity) { m_entity = entity; }

    // Why the value may not come from outside (too long, a control character in an id, an
    // id that is absolute or holds a ".." piece), or none when it may.
    std::optional<QString> validationProblem() const;

    // The value as a parameter summary shows it.
    QString displayText() const;

    static QString typeName(Type type);

    // Entities compare by id only.
    friend bool operator==(const IntentValue &a, const IntentValue &b)
    {
        return a.m_type == b.m_type && a.m_value == b.m_value;
    }

private:
    IntentValue(Type type, const QVariant &value);

    Type m_type;
    QVariant m_value;
    QVariant m_entity;
};

// An action's parameter values by parameter name; an unset parameter has no entry.
using IntentValues = QMap<QString, IntentValue>;

} // namespace Quorrel
