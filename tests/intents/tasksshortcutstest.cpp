// The ready-made shortcuts: their order, titles, icons and 49 phrases, the matching of what
// a user types, and the values a phrase names or has asked for.
#include "intents/shortcuts/tasksshortcuts.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

// The tests take the catalogue from two sides: catalogue() walks through the whole list, while the
// others start from typed text and look at the shortcut or the phrase that match() returns.
class TasksShortcutsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void catalogue()
    {
        const QList<DesktopAction> shortcuts = TasksShortcuts::desktopActions();
        QStringList intents;
        QStringList titles;
        QStringList phrases;
        // Collects intents, titles and phrases over all shortcuts, so that one comparison for each
        // covers content and order. A shortcut's position in intents is also its position in
        // titles.
        for (const DesktopAction &shortcut : shortcuts) {
            intents.append(shortcut.intentId);
            titles.append(shortcut.shortTitle);
            QVERIFY(!shortcut.iconName.isEmpty());
            for (const DesktopActionPhrase &phrase : shortcut.phrases) {
                const QString text = phrase.text(TasksShortcuts::applicationName);
                // The phrase is given the application's name and must use it exactly once; a
                // phrase without it, or with the name written in a second time, fails.
                QCOMPARE(text.count(u"Quorrel"_s), 1);
                phrases.append(text);
            }
        }
        QCOMPARE(intents,
            (QStringList { u"CreateTaskIntent"_s, u"SearchTasksIntent"_s, u"TasksDueTodayIntent"_s,
                u"OverdueTasksIntent"_s, u"CompleteTaskIntent"_s, u"SetPriorityIntent"_s,
                u"SetFlagIntent"_s, u"SetDueDateIntent"_s, u"OpenTaskIntent"_s }));
        QCOMPARE(titles,
            (QStringList { u"New Task"_s, u"Find Tasks"_s, u"Due Today"_s, u"Overdue Tasks"_s,
                u"Complete Task"_s, u"Set Priority"_s, u"Flag Task"_s, u"Set Due Date"_s,
                u"Open Task"_s }));
        // Follows the order of the shortcuts, then the order of the phrases within each. A phrase
        // added to the catalogue goes in at the same place here and raises the count below.
        const QStringList expected { u"Add a task to Quorrel"_s, u"Add a new task in Quorrel"_s,
            u"New task in Quorrel"_s, u"Create a task in Quorrel"_s, u"Capture a task in Quorrel"_s,
            u"Remind me with Quorrel"_s, u"Jot down a task in Quorrel"_s,
            u"Add to my Quorrel tasks"_s, u"Note a task in Quorrel"_s, u"Find tasks in Quorrel"_s,
            u"Search my Quorrel tasks"_s, u"Show my Quorrel tasks"_s,
            u"What's on my Quorrel list"_s, u"What do I have to do in Quorrel"_s,
            u"Show open tasks in Quorrel"_s, u"List my tasks in Quorrel"_s,
            u"What's due in Quorrel"_s, u"What's due today in Quorrel"_s,
            u"What's on my Quorrel agenda"_s, u"What's overdue in Quorrel"_s,
            u"Show overdue tasks in Quorrel"_s, u"What did I miss in Quorrel"_s,
            u"Complete a task in Quorrel"_s, u"Mark a task done in Quorrel"_s,
            u"Mark a task as complete in Quorrel"_s, u"Finish a task in Quorrel"_s,
            u"Check off a task in Quorrel"_s, u"Tick off a task in Quorrel"_s,
            u"Mark something done in Quorrel"_s, u"Set task priority in Quorrel"_s,
            u"Change a task's priority in Quorrel"_s, u"Make a task high priority in Quorrel"_s,
            u"Prioritize a task in Quorrel"_s, u"Set the priority of a task in Quorrel"_s,
            u"Flag a task in Quorrel"_s, u"Unflag a task in Quorrel"_s, u"Star a task in Quorrel"_s,
            u"Mark a task urgent in Quorrel"_s, u"Mark a task as important in Quorrel"_s,
            u"Set a task's due date in Quorrel"_s, u"Reschedule a task in Quorrel"_s,
            u"Change when a task is due in Quorrel"_s, u"Make a task due today in Quorrel"_s,
            u"Push back a task in Quorrel"_s, u"Open a task in Quorrel"_s,
            u"Show me a task in Quorrel"_s, u"Open Quorrel to a task"_s,
            u"Go to a task in Quorrel"_s, u"View a task in Quorrel"_s };
        QCOMPARE(phrases.size(), 49);
        QCOMPARE(phrases, expected);
        QCOMPARE(TasksShortcuts::tileColor, u"navy");
    }

    void matching_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("intent"); // empty: no match

        QTest::newRow("exact") << u"Add a task to Quorrel"_s << u"CreateTaskIntent"_s;
        QTest::newRow("any case") << u"add A TASK to quorrel"_s << u"CreateTaskIntent"_s;
        // White space at the ends is dropped and each run inside, tabs included, counts as one
        // space, which leaves "Open Quorrel to a task".
        QTest::newRow("spaces") << u"  Open \t Quorrel   to a task "_s << u"OpenTaskIntent"_s;
        // The curly apostrophe matches the straight one in the phrase, and the final question mark
        // is ignored.
        QTest::newRow("curly apostrophe, question mark")
            << u"What’s on my Quorrel list?"_s << u"SearchTasksIntent"_s;
        // Differs from the list phrase only in its last word, so the intent depends on the whole
        // phrase and not on how it begins.
        QTest::newRow("same start, other end")
            << u"What's on my Quorrel agenda."_s << u"TasksDueTodayIntent"_s;
        // Dropping one mark leaves "What's due in Quorrel?", which is no phrase.
        QTest::newRow("only one final mark dropped") << u"What's due in Quorrel??"_s << QString();
        // A phrase must match up to its end; a phrase followed by other words is not enough.
        QTest::newRow("more words") << u"Add a task to Quorrel now"_s << QString();
        QTest::newRow("no name") << u"Add a task"_s << QString();
        QTest::newRow("empty") << QString() << QString();
    }

    void matching()
    {
        QFETCH(QString, typed);
        QFETCH(QString, intent);
        const std::optional<TasksShortcuts::Match> found = TasksShortcuts::match(typed);
        // No match becomes an empty string, the same as the empty cells of the table, so hits and
        // misses share one comparison.
        QCOMPARE(found ? found->shortcut.intentId : QString(), intent);
    }

    // In these rows a phrase either brings a value, or names a parameter to ask for, or does
    // neither and leaves the intent as it is. No row does both.
    void phrasesNameOrAskForWhatTheyWouldClear_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<IntentValues>("values");
        QTest::addColumn<QStringList>("asks");

        const QTimeZone berlin("Europe/Berlin");
        QTest::newRow("high priority")
            << u"Make a task high priority in Quorrel"_s
            << IntentValues { { u"priority"_s, IntentValue::priority(Priority::high) } }
            << QStringList();
        QTest::newRow("priority asked")
            << u"Set task priority in Quorrel"_s << IntentValues() << QStringList { u"priority"_s };
        // Unflagging has to pass false explicitly, while the flag phrase in the next row passes
        // nothing and relies on the default.
        QTest::newRow("unflag") << u"Unflag a task in Quorrel"_s
                                << IntentValues { { u"isFlagged"_s, IntentValue::flag(false) } }
                                << QStringList();
        QTest::newRow("flag keeps the default")
            << u"Flag a task in Quorrel"_s << IntentValues() << QStringList();
        // The expected value is midnight at the start of 2 May in Berlin, although the clock set
        // in the test still reads 1 May in UTC.
        QTest::newRow("due today, the day in the user's zone")
            << u"Make a task due today in Quorrel"_s
            << IntentValues { { u"dueDate"_s,
                   IntentValue::dateTime(QDateTime(QDate(2024, 5, 2), QTime(0, 0), berlin)) } }
            << QStringList();
        QTest::newRow("reschedule asks")
            << u"Reschedule a task in Quorrel"_s << IntentValues() << QStringList { u"dueDate"_s };
        QTest::newRow("push back asks")
            << u"Push back a task in Quorrel"_s << IntentValues() << QStringList { u"dueDate"_s };
        QTest::newRow("complete presets nothing")
            << u"Complete a task in Quorrel"_s << IntentValues() << QStringList();
    }

    void phrasesNameOrAskForWhatTheyWouldClear()
    {
        QFETCH(QString, typed);
        QFETCH(IntentValues, values);
        QFETCH(QStringList, asks);
        const std::optional<TasksShortcuts::Match> found = TasksShortcuts::match(typed);
        // Stops the test here when nothing matches, since found is read through below.
        QVERIFY(found);
        // 23:30 UTC on 1 May is 01:30 on 2 May in Berlin, which is two hours ahead in summer. A
        // day taken from UTC would give 1 May and fail the row for today.
        const DateContext now
            = DateContext::at(QDateTime(QDate(2024, 5, 1), QTime(23, 30), QTimeZone::utc()),
                QTimeZone("Europe/Berlin"));
        // The moment is passed in when the values are asked for, so "today" is worked out then and
        // is not fixed in the catalogue.
        QCOMPARE(found->phrase.values(now), values);
        QCOMPARE(found->phrase.asks, asks);
    }
};

} // namespace Quorrel

// The .moc include that follows needs the complete class above it, so both stay at the end.
QRL_TEST_MAIN(Quorrel::TasksShortcutsTest)
#include "tasksshortcutstest.moc"
