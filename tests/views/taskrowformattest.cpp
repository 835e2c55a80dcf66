/*
 * Checks how a task becomes what its list row shows: badges with their help texts, the status
 * symbol and its colour, the next status, the title and the notes preview. The badge and status
 * checks are data-driven, so a _data function fills a table and its namesake runs once for each
 * row. Badge dates are judged against one fixed moment and zone held by the test class, so neither
 * the clock nor the zone of the machine affects them.
 */
#include <QApplication>

#include "testlib/testmain.h"
#include "views/tasklist/taskrowformat.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// A named zone rather than the local one, so that the expected day numbers hold on any machine.
const QTimeZone berlin("Europe/Berlin");

// A moment in March 2025 in Berlin time. With the hour left out it is midnight, the first moment
// of that day, which the start date cases below rely on.
QDateTime at(int day, int hour = 0)
{
    return QDateTime(QDate(2025, 3, day), QTime(hour, 0), berlin);
}

} // namespace

class TaskRowFormatTest : public QObject {
    Q_OBJECT

    // Noon of 5 March in Berlin.
    const DateContext m_context = DateContext::at(at(5, 12), berlin);

private Q_SLOTS:
    void badgesInOrder_data()
    {
        QTest::addColumn<TaskItem>("task");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("helps");

        TaskItem all;
        all.due = at(7);
        all.scheduled = at(6);
        all.start = at(9);
        all.done = at(4);
        all.priority = Priority::medium;
        all.recurrence = RecurrenceRule { u"every week"_s };
        all.tags = { u"home"_s, u"errand"_s, u"later"_s };
        // The expected lists give the display order: due, scheduled, start, priority, recurrence,
        // tags. Of three tags the first two remain, and the done date of 4 March leaves no trace.
        QTest::newRow("every kind, third tag dropped, done date never")
            << all
            << QStringList { u"📅 Mar 7"_s, u"⏳ Mar 6"_s, u"starts Mar 9"_s, u"🔼"_s,
                   u"🔁 every week"_s, u"#home"_s, u"#errand"_s }
            << QStringList { u"Due date"_s, u"Scheduled"_s, u"Starts on"_s, u"Medium priority"_s,
                   u"Recurring"_s, u"Tag"_s, u"Tag"_s };

        // A start date is compared as a moment, not as a day. With the context at noon on 5 March,
        // midnight of that day has passed and gives no badge, while 13:00 of the same day is still
        // ahead and gives one.
        TaskItem started;
        started.start = at(5, 0); // midnight of today: already begun
        QTest::newRow("start earlier today") << started << QStringList {} << QStringList {};
        started.start = at(1);
        QTest::newRow("start in the past") << started << QStringList {} << QStringList {};
        started.start = at(5, 13);
        QTest::newRow("start later today")
            << started << QStringList { u"starts Mar 5"_s } << QStringList { u"Starts on"_s };

        // Medium is missing here because the first row already covers it. The help text doubles as
        // the row name, so it has to differ between entries.
        const QList<std::tuple<Priority::Level, QString, QString>> priorities {
            { Priority::lowest, u"⏬"_s, u"Lowest priority"_s },
            { Priority::low, u"🔽"_s, u"Low priority"_s },
            { Priority::high, u"⏫"_s, u"High priority"_s },
        };
        for (const auto &[level, emoji, help] : priorities) {
            TaskItem task;
            task.priority = Priority(level);
            QTest::newRow(qPrintable(help))
                << task << QStringList { emoji } << QStringList { help };
        }
        // The highest priority yields no badge at all, unlike the other levels tested.
        TaskItem highest;
        highest.priority = Priority::highest;
        QTest::newRow("highest shows as the star") << highest << QStringList {} << QStringList {};

        // 23:30 UTC on 7 March is 00:30 on 8 March in Berlin, one hour ahead. The badge must take
        // its day from the context's zone, not from the zone stored in the date.
        TaskItem lateEvening;
        lateEvening.due = QDateTime(QDate(2025, 3, 7), QTime(23, 30), QTimeZone::utc());
        QTest::newRow("dates in the shown zone")
            << lateEvening << QStringList { u"📅 Mar 8"_s } << QStringList { u"Due date"_s };
    }
    void badgesInOrder()
    {
        QFETCH(TaskItem, task);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, helps);
        QStringList gotTexts;
        QStringList gotHelps;
        // Texts and helps are gathered in step, so comparing both lists checks the order as well
        // as the pairing of each text with its help.
        for (const TaskRowFormat::Badge &badge : TaskRowFormat::badges(task, m_context)) {
            gotTexts.append(badge.text);
            gotHelps.append(badge.help);
        }
        QCOMPARE(gotTexts, texts);
        QCOMPARE(gotHelps, helps);
    }

    void monthsAreEnglishInAnyLanguage()
    {
        // The default locale is shared by the whole process, so it is set to C at the end;
        // otherwise later tests would run in French.
        QLocale::setDefault(QLocale(QLocale::French, QLocale::France));
        TaskItem task;
        task.due = at(7);
        QCOMPARE(TaskRowFormat::badges(task, m_context).first().text, u"📅 Mar 7"_s);
        QLocale::setDefault(QLocale::c());
    }

    void statusSymbolsAndCycle_data()
    {
        QTest::addColumn<TaskStatus>("status");
        QTest::addColumn<QString>("symbol");
        QTest::addColumn<TaskStatus>("next");
        // Open, in progress, done and cancelled form the cycle. Each status outside it goes to
        // open, from where the cycle can be entered.
        QTest::newRow("open") << TaskStatus(TaskStatus::open) << u"circle"_s
                              << TaskStatus(TaskStatus::inProgress);
        QTest::newRow("in progress") << TaskStatus(TaskStatus::inProgress)
                                     << u"circle.lefthalf.filled"_s << TaskStatus(TaskStatus::done);
        QTest::newRow("done") << TaskStatus(TaskStatus::done) << u"checkmark.circle.fill"_s
                              << TaskStatus(TaskStatus::cancelled);
        QTest::newRow("cancelled") << TaskStatus(TaskStatus::cancelled) << u"minus.circle.fill"_s
                                   << TaskStatus(TaskStatus::open);
        QTest::newRow("forwarded") << TaskStatus(TaskStatus::forwarded)
                                   << u"arrow.right.circle.fill"_s << TaskStatus(TaskStatus::open);
        QTest::newRow("scheduled")
            << TaskStatus(TaskStatus::scheduled) << u"clock.fill"_s << TaskStatus(TaskStatus::open);
        QTest::newRow("question") << TaskStatus(TaskStatus::question)
                                  << u"questionmark.circle.fill"_s << TaskStatus(TaskStatus::open);
        QTest::newRow("important")
            << TaskStatus(TaskStatus::important) << u"exclamationmark.circle.fill"_s
            << TaskStatus(TaskStatus::open);
        // A custom status gets the plain square whatever its character, here a tilde.
        QTest::newRow("custom") << TaskStatus::makeCustom(u"~"_s) << u"square"_s
                                << TaskStatus(TaskStatus::open);
    }
    void statusSymbolsAndCycle()
    {
        QFETCH(TaskStatus, status);
        QFETCH(QString, symbol);
        QFETCH(TaskStatus, next);
        QCOMPARE(TaskRowFormat::statusSymbol(status), symbol);
        QCOMPARE(TaskRowFormat::nextStatus(status), next);
    }

    void fourCyclesComeBackToOpen()
    {
        // Starts from a default-constructed status. Four steps run through in progress, done and
        // cancelled to open, so this also needs the default to be open: from forwarded, for
        // example, four steps would end at cancelled.
        TaskStatus status;
        for (int i = 0; i < 4; ++i)
            status = TaskRowFormat::nextStatus(status);
        QCOMPARE(status, TaskStatus(TaskStatus::open));
    }

    void statusColours()
    {
        // Fixed colours keep the results independent of the desktop's palette.
        QPalette palette;
        palette.setColor(QPalette::Window, Qt::white);
        palette.setColor(QPalette::WindowText, Qt::black);
        // Done takes the theme's accent, the same channel values that the theme test expects for
        // Obsidian.
        QCOMPARE(TaskRowFormat::statusColor(TaskStatus::done, AppTheme::Obsidian, palette),
            QColor::fromRgbF(0.537f, 0.337f, 0.859f));
        const QColor cancelled
            = TaskRowFormat::statusColor(TaskStatus::cancelled, AppTheme::Coral, palette);
        // Alpha is stored as an integer inside QColor, so 0.7 does not come back exactly and needs
        // a tolerance.
        QVERIFY(qAbs(cancelled.alphaF() - 0.7f) < 0.01f);
        QVERIFY(
            TaskRowFormat::statusColor(TaskStatus::open, AppTheme::Coral, palette).alphaF() < 1);
    }

    void titleAndNotes()
    {
        TaskItem task;
        // A task without text still gets a title of one space rather than an empty string.
        QCOMPARE(TaskRowFormat::title(task), u" "_s);
        // Markup characters stay in the title as typed.
        task.text = u"Call *Bob*"_s;
        QCOMPARE(TaskRowFormat::title(task), u"Call *Bob*"_s);
        task.descriptionLines = { u"first"_s, u"second"_s, u"third"_s };
        QCOMPARE(TaskRowFormat::notesPreview(task), u"first\nsecond\nthird"_s);
    }
};

} // namespace Quorrel

// The test class is declared in a .cpp, so its moc output has to be included here, after the
// class.
QRL_TEST_GUI_MAIN(Quorrel::TaskRowFormatTest)
#include "taskrowformattest.moc"
