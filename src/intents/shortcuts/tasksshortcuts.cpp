/*
 * Holds the table of ready-made shortcuts and finds the phrase that a given text stands for. Three
 * small helpers build the phrases: plain, asking for a parameter, or carrying a preset value.
 * match() builds the table, joins each phrase with the application's name and compares it with the
 * input, both sides passed through normalized(). The table is made afresh on each call, so no
 * state is shared between callers.
 */
#include "intents/shortcuts/tasksshortcuts.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// For phrases that neither name a value nor ask for one, leaving the action to its own defaults:
// "Flag a task in" flags because SetFlagIntent takes a missing isFlagged as true. The texts carry
// their own spaces next to the name, since DesktopActionPhrase::text() joins the parts without
// adding any.
DesktopActionPhrase phrase(const QString &before, const QString &after = {})
{
    return { before, after, {}, false, {} };
}

// Lists the parameter in asks, so it is to be requested before the run. Needed where a missing
// value would itself mean a change, as with priority and dueDate.
DesktopActionPhrase asking(const QString &before, const QString &parameter)
{
    return { before, {}, {}, false, { parameter } };
}

// The value travels with the phrase and comes out of DesktopActionPhrase::values() under the
// parameter's name, which must be spelled as the action reads it.
DesktopActionPhrase presetting(
    const QString &before, const QString &parameter, const IntentValue &value)
{
    return { before, {}, { { parameter, value } }, false, {} };
}

} // namespace

QList<DesktopAction> TasksShortcuts::desktopActions()
{
    // Left unset, the priority and the due date would be cleared: every phrase of those two
    // actions names the value or has it asked for. "Unflag" names the flag's off value.
    const QString priority = u"priority"_s;
    const QString dueDate = u"dueDate"_s;
    // Built apart from the table because none of the helpers sets dueToday. The date itself is not
    // stored here; values() works it out from the time it is given, so a phrase kept past midnight
    // does not hold an old day.
    DesktopActionPhrase dueToday = phrase(u"Make a task due today in "_s);
    dueToday.dueToday = true;
    return {
        { u"CreateTaskIntent"_s, u"New Task"_s, u"list-add-symbolic"_s,
            { phrase(u"Add a task to "_s), phrase(u"Add a new task in "_s),
                phrase(u"New task in "_s), phrase(u"Create a task in "_s),
                phrase(u"Capture a task in "_s), phrase(u"Remind me with "_s),
                phrase(u"Jot down a task in "_s), phrase(u"Add to my "_s, u" tasks"_s),
                phrase(u"Note a task in "_s) } },
        { u"SearchTasksIntent"_s, u"Find Tasks"_s, u"edit-find-symbolic"_s,
            { phrase(u"Find tasks in "_s), phrase(u"Search my "_s, u" tasks"_s),
                phrase(u"Show my "_s, u" tasks"_s), phrase(u"What's on my "_s, u" list"_s),
                phrase(u"What do I have to do in "_s), phrase(u"Show open tasks in "_s),
                phrase(u"List my tasks in "_s) } },
        { u"TasksDueTodayIntent"_s, u"Due Today"_s, u"appointment-soon-symbolic"_s,
            { phrase(u"What's due in "_s), phrase(u"What's due today in "_s),
                phrase(u"What's on my "_s, u" agenda"_s) } },
        { u"OverdueTasksIntent"_s, u"Overdue Tasks"_s, u"dialog-warning-symbolic"_s,
            { phrase(u"What's overdue in "_s), phrase(u"Show overdue tasks in "_s),
                phrase(u"What did I miss in "_s) } },
        { u"CompleteTaskIntent"_s, u"Complete Task"_s, u"object-select-symbolic"_s,
            { phrase(u"Complete a task in "_s), phrase(u"Mark a task done in "_s),
                phrase(u"Mark a task as complete in "_s), phrase(u"Finish a task in "_s),
                phrase(u"Check off a task in "_s), phrase(u"Tick off a task in "_s),
                phrase(u"Mark something done in "_s) } },
        { u"SetPriorityIntent"_s, u"Set Priority"_s, u"view-sort-descending-symbolic"_s,
            { asking(u"Set task priority in "_s, priority),
                asking(u"Change a task's priority in "_s, priority),
                presetting(u"Make a task high priority in "_s, priority,
                    IntentValue::priority(Priority::high)),
                asking(u"Prioritize a task in "_s, priority),
                asking(u"Set the priority of a task in "_s, priority) } },
        { u"SetFlagIntent"_s, u"Flag Task"_s, u"starred-symbolic"_s,
            { phrase(u"Flag a task in "_s),
                presetting(u"Unflag a task in "_s, u"isFlagged"_s, IntentValue::flag(false)),
                phrase(u"Star a task in "_s), phrase(u"Mark a task urgent in "_s),
                phrase(u"Mark a task as important in "_s) } },
        { u"SetDueDateIntent"_s, u"Set Due Date"_s, u"x-office-calendar-symbolic"_s,
            { asking(u"Set a task's due date in "_s, dueDate),
                asking(u"Reschedule a task in "_s, dueDate),
                asking(u"Change when a task is due in "_s, dueDate), dueToday,
                asking(u"Push back a task in "_s, dueDate) } },
        { u"OpenTaskIntent"_s, u"Open Task"_s, u"document-open-symbolic"_s,
            { phrase(u"Open a task in "_s), phrase(u"Show me a task in "_s),
                phrase(u"Open "_s, u" to a task"_s), phrase(u"Go to a task in "_s),
                phrase(u"View a task in "_s) } },
    };
}

// For example, "  What’s  DUE in Quorrel? " becomes "what's due in quorrel".
QString TasksShortcuts::normalized(const QString &text)
{
    QString result = text.toCaseFolded();
    // Phones and word processors often put in the curly apostrophe, while the table's phrases use
    // the straight one.
    result.replace(u'\u2019', u'\'');
    result = result.simplified();
    if (result.endsWith(u'?') || result.endsWith(u'.')) {
        result.chop(1);
        // Removes a space that stood before the mark, as in "quorrel ?".
        result = result.trimmed();
    }
    return result;
}

// The whole text has to equal a phrase; a part of one is not enough. "unflag a task in quorrel."
// finds the SetFlagIntent entry together with its phrase that presets isFlagged to false. Empty
// text finds nothing, because each phrase contains the application's name.
std::optional<TasksShortcuts::Match> TasksShortcuts::match(const QString &text)
{
    const QString wanted = normalized(text);
    for (const DesktopAction &shortcut : desktopActions()) {
        for (const DesktopActionPhrase &candidate : shortcut.phrases) {
            // The table's phrase is normalized too, as it holds capitals that the folded input no
            // longer has. The first equal phrase wins, so table order would decide between
            // duplicates.
            if (normalized(candidate.text(applicationName)) == wanted)
                return Match { shortcut, candidate };
        }
    }
    return std::nullopt;
}

Log TasksShortcuts::logger()
{
    return Log(u"Intents.Shortcuts");
}

} // namespace Quorrel
