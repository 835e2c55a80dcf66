#pragma once
// One condition of a task query: a property of the task entity, a comparison and the value
// it compares with, the rule that decides whether an entity meets it, and its JSON form
// ({"property", "comparison", "value"}) for callers from outside. Plain value; any thread.

#include <optional>

#include <QDateTime>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QString>

#include "intents/entities/listentity.h"
#include "intents/entities/taskpriorityappenum.h"

namespace Quorrel {

struct TaskEntity;
class TaskQuerySubject;

struct TaskQueryComparator {
    enum class Kind {
        titleEquals,
        isCompleted,
        isFlagged,
        dueEquals,
        headingEquals,
        listEquals,
        priorityEquals,
        statusEquals,
        titleContains,
        titleHasPrefix,
        titleHasSuffix,
        tagsContain,
        headingContains,
        dueBefore,
        dueAfter,
        dueBetween,
        priorityAtLeast,
        priorityAtMost,
    };

    // A property offered to queries and the comparisons it takes, each with the kind of
    // condition it makes.
    struct Comparison {
        QString name;
        Kind kind;
    };
    struct Property {
        QString name;
        QList<Comparison> comparisons;
    };

    Kind kind = Kind::titleEquals;
    // The text of the title, status, tag and heading conditions; none for a heading-equal
    // condition that asks for tasks without a heading.
    std::optional<QString> text;
    bool flag = false;
    // The date of the due conditions (none: a due-equal condition for tasks without a due
    // date), and the second bound of due-between, in the order given.
    std::optional<QDateTime> date;
    std::optional<QDateTime> secondDate;
    // The list of list-equal (none: no task matches).
    std::optional<ListEntity> list;
    // The priority of the priority conditions (none: priority-equal for tasks without one).
    std::optional<TaskPriorityAppEnum> priority;

    static TaskQueryComparator titleEquals(const QString &text);
    static TaskQueryComparator isCompletedEquals(bool flag);
    static TaskQueryComparator isFlaggedEquals(bool flag);
    static TaskQueryComparator dueEquals(const std::optional<QDateTime> &date);
    static TaskQueryComparator headingEquals(const std::optional<QString> &heading);
    static TaskQueryComparator listEquals(const std::optional<ListEntity> &list);
    static TaskQueryComparator priorityEquals(const std::optional<TaskPriorityAppEnum> &priority);
    static TaskQueryComparator statusEquals(const QString &label);
    static TaskQueryComparator titleContains(const QString &text);
    static TaskQueryComparator titleHasPrefix(const QString &text);
    static TaskQueryComparator titleHasSuffix(const QString &text);
    static TaskQueryComparator tagsContain(const QString &text);
    static TaskQueryComparator headingContains(const QString &text);
    static TaskQueryComparator dueBefore(const QDateTime &date);
    static TaskQueryComparator dueAfter(const QDateTime &date);
    static TaskQueryComparator dueBetween(const QDateTime &first, const QDateTime &second);
    static TaskQueryComparator priorityAtLeast(TaskPriorityAppEnum priority);
    static TaskQueryComparator priorityAtMost(TaskPriorityAppEnum priority);

    // Texts compare canonically: the condition holds its text in NFC, and `entity` holds its
    // title, tags and heading in NFC as TaskEntity::queryProperties makes them.
    bool matches(const TaskEntity &entity) const;
    // The same for a task of a query's pass, whose texts are made only if this reads them.
    bool matches(const TaskQuerySubject &subject) const;
    // True for no conditions; stops at the first that fails.
    static bool allMatch(const QList<TaskQueryComparator> &comparators, const TaskEntity &entity);
    // Stops at the first that holds.
    static bool anyMatch(const QList<TaskQueryComparator> &comparators, const TaskEntity &entity);

    // The properties queries may use, in order, each with its comparisons in order.
    static const QList<Property> &properties();

    // {"property": "dueDate", "comparison": "isBetween", "value": [date, date]}: texts as
    // strings, flags as booleans, dates as ISO 8601 strings, a list as its id, a priority as
    // its case name ("medium"); null for "none". None, with `problem` set, for anything
    // else.
    static std::optional<TaskQueryComparator> fromJson(
        const QJsonValue &json, QString *problem = nullptr);
    QJsonObject toJson() const;

    bool operator==(const TaskQueryComparator &) const = default;

private:
    template <typename P> bool matchesProperties(const P &properties) const;
};

} // namespace Quorrel
