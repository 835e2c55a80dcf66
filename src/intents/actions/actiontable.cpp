/*
 * Each row pairs the wording of an action with the functions that do its work, so one generic
 * intent class can run every row of its table. For a task change, the edit function takes the
 * whole note text and a line index and returns the new text through TaskWriter, while the answers
 * function supplies one sentence for a change and one for no change. For a question, the row's
 * function picks tasks from a snapshot. descriptors() walks both tables, and each descriptor's
 * factory carries its own copy of the row and the services.
 */
#include "intents/actions/actiontable.h"

#include "app/listqueries.h"
#include "intents/actions/smartlistintent.h"
#include "intents/actions/taskchangingintent.h"
#include "intents/entities/taskpriorityappenum.h"
#include "model/ldmldateformatter.h"
#include "model/priority.h"
#include "model/taskline.h"
#include "model/taskwriter.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

QString quoted(const QString &title)
{
    return u"“"_s + title + u"”"_s;
}

// The value is not optional and starts as true. completeOrReopen, completeAnswers, setFlag and
// flagAnswers dereference it without a check, so a row using them needs a parameter that always
// yields a value.
IntentParameter toggle(const QString &name, const QString &title)
{
    return { name, IntentValue::Type::flag, title, IntentValue::flag(true), QString(), false };
}

// There is no default, because leaving the value out has a meaning of its own: the edits of these
// rows take an absent value as a request to clear the field.
IntentParameter optionalValue(const QString &name, IntentValue::Type type, const QString &title)
{
    return { name, type, title, std::nullopt, QString(), true };
}

// Completing an open recurring task adds its next occurrence; everything else only sets the
// status.
QString completeOrReopen(const QString &text, int lineIndex,
    const std::optional<IntentValue> &value, const QString &, const DateContext &now)
{
    const bool isCompleted = value->toFlag();
    if (isCompleted) {
        const QStringList lines = text.split(u'\n');
        // An index outside the note skips the recurrence check and leaves the decision to
        // setStatus, since lines.at() must not be called with it.
        if (lineIndex >= 0 && lineIndex < lines.size()) {
            const std::optional<TaskLine> line = TaskLine::parse(lines.at(lineIndex), now);
            // The line must still be unfinished. Without that test, completing the same recurring
            // task twice would add a second next occurrence.
            if (line && !line->status.isFinished() && line->recurrence)
                return TaskWriter::completeRecurring(text, lineIndex, now);
        }
    }
    // Reached for reopening, for tasks without a recurrence, for tasks already finished and for
    // lines that do not parse as a task.
    return TaskWriter::setStatus(
        text, lineIndex, TaskStatus(isCompleted ? TaskStatus::done : TaskStatus::open), now);
}

// The first text is for an edit that changed the note, the second for one that found the task
// already in the wanted state. The other answers functions keep the same order.
TaskChange::Answers completeAnswers(
    const std::optional<IntentValue> &value, const QString &title, const DateContext &)
{
    if (value->toFlag())
        return { u"Completed "_s + quoted(title) + u'.', quoted(title) + u" was already done."_s };
    return { u"Marked "_s + quoted(title) + u" as not done."_s,
        quoted(title) + u" was already open."_s };
}

// The note holds a day: the time of day is dropped, the day taken in the user's zone.
QString setDueDay(const QString &text, int lineIndex, const std::optional<IntentValue> &value,
    const QString &, const DateContext &now)
{
    // Stays unset when no value was given, which makes setDue below clear the date.
    std::optional<QDateTime> day;
    if (value) {
        const QDateTime due = value->toDateTime();
        // The zone conversion comes before the date is taken, as the day can differ. With a user
        // zone of UTC+2, 22:30 UTC on the 1st is 00:30 on the 2nd, so the note gets the 2nd at
        // midnight.
        day = QDateTime(due.toTimeZone(now.zone).date(), QTime(0, 0), now.zone);
    }
    return TaskWriter::update(
        text, lineIndex, [day](TaskLine &line) { line.setDue(day); }, now);
}

TaskChange::Answers dueDateAnswers(
    const std::optional<IntentValue> &value, const QString &title, const DateContext &now)
{
    const QString unchanged = quoted(title) + u" already had that due date."_s;
    if (!value)
        return { u"Cleared the due date on "_s + quoted(title) + u'.', unchanged };
    // Formatted in the same zone that setDueDay uses to pick the day, so the answer names the day
    // that was written.
    const QString date = LdmlDateFormatter::formatLongDate({ value->toDateTime(), now.zone });
    return { u"Set "_s + quoted(title) + u" due "_s + date + u'.', unchanged };
}

QString setPriority(const QString &text, int lineIndex, const std::optional<IntentValue> &value,
    const QString &, const DateContext &now)
{
    // An absent value is passed on as no priority, which the answers below word as clearing it.
    return TaskWriter::setPriority(
        text, lineIndex, value ? std::optional<Priority>(value->toPriority()) : std::nullopt, now);
}

TaskChange::Answers priorityAnswers(
    const std::optional<IntentValue> &value, const QString &title, const DateContext &)
{
    const QString unchanged = quoted(title) + u" already had that priority."_s;
    if (!value)
        return { u"Cleared the priority on "_s + quoted(title) + u'.', unchanged };
    // The title is lower-cased because it stands in the middle of the sentence.
    return { u"Set "_s + quoted(title) + u" to "_s
            + TaskPriorityAppEnumInfo::title(
                TaskPriorityAppEnumInfo::fromPriority(value->toPriority()))
                  .toLower()
            + u" priority."_s,
        unchanged };
}

// A flag is the highest priority. Unflagging removes only the highest priority, judged on
// the line as read, and leaves any other as it was.
QString setFlag(const QString &text, int lineIndex, const std::optional<IntentValue> &value,
    const QString &lineAsRead, const DateContext &now)
{
    // Flagging overwrites whatever priority the task had, so a later unflag cannot bring the
    // earlier one back.
    std::optional<Priority> priority = Priority::highest;
    if (!value->toFlag()) {
        const std::optional<TaskLine> line = TaskLine::parse(lineAsRead, now);
        // Three cases follow. Highest becomes none, another priority is kept, and a line without a
        // priority or one that does not parse ends with none. Unflagging a medium task therefore
        // sets medium again.
        priority = std::nullopt;
        if (line && line->priority != Priority::highest)
            priority = line->priority;
    }
    return TaskWriter::setPriority(text, lineIndex, priority, now);
}

// The unchanged text for unflagging also fits a task with a lower priority, since only the highest
// one counts as a flag.
TaskChange::Answers flagAnswers(
    const std::optional<IntentValue> &value, const QString &title, const DateContext &)
{
    if (value->toFlag())
        return { u"Flagged "_s + quoted(title) + u'.', quoted(title) + u" was already flagged."_s };
    return { u"Unflagged "_s + quoted(title) + u'.', quoted(title) + u" wasn't flagged."_s };
}

// The descriptor of one row, whose runs are `Action`s made from the row.
template <typename Action, typename Row>
IntentDescriptor describe(const Row &row, const QList<IntentParameter> &parameters,
    const QString &parameterSummary, const IntentServices &services)
{
    // Row needs an id and a title, and Action a constructor taking the row and the services. Both
    // tables meet this, so the template serves them alike.
    IntentDescriptor result;
    result.id = row.id;
    result.title = row.title;
    result.parameters = parameters;
    result.parameterSummary = parameterSummary;
    // Row and services are captured by value, so the factory can be called after this function's
    // arguments are gone. Each call makes a new intent, and runs share no intent object.
    result.make = [row, services] { return std::make_unique<Action>(row, services); };
    return result;
}

} // namespace

const QList<TaskChange> &ActionTable::taskChanges()
{
    // Built on the first call and kept until the program ends. The language makes that first
    // initialisation thread-safe, and returned references stay valid afterwards.
    static const QList<TaskChange> table {
        { u"CompleteTaskIntent"_s, u"Mark Task Complete"_s,
            toggle(u"isCompleted"_s, u"Completed"_s), u"Set <task> completed to <isCompleted>"_s,
            [](const std::optional<IntentValue> &value) {
                return value->toFlag() ? u"Complete"_s : u"Reopen"_s;
            },
            completeAnswers, completeOrReopen },
        { u"SetDueDateIntent"_s, u"Set Task Due Date"_s,
            optionalValue(u"dueDate"_s, IntentValue::Type::dateTime, u"Due Date"_s),
            u"Set due date of <task> to <dueDate>"_s,
            [](const std::optional<IntentValue> &) { return u"Change the due date of"_s; },
            dueDateAnswers, setDueDay },
        { u"SetPriorityIntent"_s, u"Set Task Priority"_s,
            optionalValue(u"priority"_s, IntentValue::Type::priority, u"Priority"_s),
            u"Set priority of <task> to <priority>"_s,
            [](const std::optional<IntentValue> &) { return u"Change the priority of"_s; },
            priorityAnswers, setPriority },
        { u"SetFlagIntent"_s, u"Flag Task"_s, toggle(u"isFlagged"_s, u"Flagged"_s),
            u"Set <task> flagged to <isFlagged>"_s,
            [](const std::optional<IntentValue> &value) {
                return value->toFlag() ? u"Flag"_s : u"Unflag"_s;
            },
            flagAnswers, setFlag },
    };
    return table;
}

const QList<SmartListQuery> &ActionTable::smartListQueries()
{
    // In the texts, %s stands for the searched text and %d for the number of tasks. Only the
    // search row has a text parameter, so the other rows use no %s and their functions ignore the
    // text argument.
    static const QList<SmartListQuery> table {
        { u"SearchTasksIntent"_s, u"Search Tasks"_s,
            IntentParameter { u"searchText"_s, IntentValue::Type::text, u"Search Text"_s,
                std::nullopt, u"What should I look for?"_s, false },
            [](const SmartListReader::Snapshot &snapshot, const DateContext &,
                const QString &text) {
                // The filter starts from the open tasks, so a finished task that mentions the text
                // is not found.
                return ListQueries::filterTasks(
                    SmartListReader::openTasks(snapshot), text, std::nullopt);
            },
            { { u"No tasks mention %s."_s, u"One task mentions %s"_s, u"%d tasks mention "_s,
                  u"%s"_s },
                u"Tasks matching “%s”"_s, u"No tasks mention “%s”."_s } },
        { u"TasksDueTodayIntent"_s, u"Get Tasks Due Today"_s, std::nullopt,
            [](const SmartListReader::Snapshot &snapshot, const DateContext &now, const QString &) {
                return SmartListReader::dueTodayTasks(snapshot, now);
            },
            { { u"Nothing is due today."_s, u"One task is due today"_s, u"%d tasks are due today"_s,
                  QString() },
                u"Due Today"_s, u"Nothing is due today."_s } },
        { u"OverdueTasksIntent"_s, u"Get Overdue Tasks"_s, std::nullopt,
            [](const SmartListReader::Snapshot &snapshot, const DateContext &now, const QString &) {
                return SmartListReader::overdueTasks(snapshot, now);
            },
            { { u"Nothing is overdue. You're all caught up."_s, u"One task is overdue"_s,
                  u"%d tasks are overdue"_s, QString() },
                u"Overdue"_s, u"Nothing is overdue."_s } },
    };
    return table;
}

// The reference points into the static table, so it may be kept. The search is linear and the id
// must match exactly, including case.
const SmartListQuery &ActionTable::smartListQuery(const QString &id)
{
    for (const SmartListQuery &query : smartListQueries()) {
        if (query.id == id)
            return query;
    }
    // Passing an id that is not in the table is undefined behaviour, not a reported error, so
    // callers must take ids from smartListQueries().
    Q_UNREACHABLE();
}

QList<IntentDescriptor> ActionTable::descriptors(const IntentServices &services)
{
    QList<IntentDescriptor> result;
    // The task always comes first and the row's own value second. A new row in either table gets
    // its descriptor here without further code.
    for (const TaskChange &change : taskChanges()) {
        result.append(describe<TaskChangingIntent>(change,
            { TaskChangingIntent::taskParameter(), change.valueParameter }, change.parameterSummary,
            services));
    }
    for (const SmartListQuery &query : smartListQueries()) {
        QList<IntentParameter> parameters;
        if (query.textParameter)
            parameters.append(*query.textParameter);
        // The parameter list is empty for questions that take no text, and no question has a
        // parameter summary.
        result.append(describe<SmartListIntent>(query, parameters, QString(), services));
    }
    return result;
}

} // namespace Quorrel
