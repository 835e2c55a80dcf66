// Shortcuts started from the desktop: one desktop action per shortcut, a run with its first
// phrase's values and questions, and the app's dialogs answering the prompts.
#include <atomic>
#include <thread>

#include <QApplication>
#include <QFile>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QThreadPool>
#include <QTimer>

#include "intents/runtime/intentcatalogue.h"
#include "intents/runtime/intentsession.h"
#include "intents/shortcuts/tasksshortcuts.h"
#include "shell/dialogintenthost.h"
#include "shell/shortcutlauncher.h"
#include "testlib/fakeclock.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Checks that the desktop file's actions match TasksShortcuts, that ShortcutLauncher runs an
// intent and reports it through its finished signal, and that DialogIntentHost turns prompts into
// dialogs. EchoIntent returns the values it was given as text, so a test can read what reached it,
// and ValueHost takes the user's place where no dialog is wanted. The dialog tests call the host
// from a second thread while the main thread runs the event loop, where a timer answers the
// dialog. They wait for an atomic flag and join the thread before they read its result.
class EchoIntent final : public Intent {
public:
    IntentResult perform(IntentSession &session) override
    {
        QStringList parts;
        for (auto it = session.values().cbegin(); it != session.values().cend(); ++it)
            parts.append(it.key() + u'=' + it.value().displayText());
        return { parts.join(u' '), {}, std::nullopt };
    }
};

// Answers every prompt with the next scripted value.
class ValueHost final : public IntentHost {
public:
    // Parameter names in the order they were asked for, so a test can see which prompts came and
    // how often.
    QList<QString> asked;
    bool confirm(const IntentConfirmation &) override { return false; }
    bool continueInForeground(const QString &) override { return false; }
    std::optional<IntentValue> requestValue(
        const IntentParameter &parameter, const QString &) override
    {
        asked.append(parameter.name);
        // The answer is low whatever the parameter; runsWithTheFirstPhrase sees it again as
        // "priority=Low".
        return IntentValue::priority(Priority::low);
    }
};

// The groups of a desktop file by their header, each as its key=value lines.
QMap<QString, QMap<QString, QString>> desktopGroups(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QMap<QString, QMap<QString, QString>> groups;
    QString group;
    for (const QString &line : QString::fromUtf8(file.readAll()).split(u'\n')) {
        // "[Desktop Entry]" becomes the group "Desktop Entry": the length less two drops both
        // brackets.
        if (line.startsWith(u'[') && line.endsWith(u']'))
            group = line.mid(1, line.size() - 2);
        else if (const qsizetype equals = line.indexOf(u'='); equals > 0)
            groups[group].insert(line.left(equals), line.mid(equals + 1));
    }
    return groups;
}

} // namespace

class ShortcutLauncherTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void everyShortcutIsADesktopAction()
    {
        const QString source = qEnvironmentVariable("QRL_TEST_DATA") + u"/../../data/"_s;
        const auto groups = desktopGroups(source + u"com.pellwick.quorrel.desktop"_s);
        // The list is separated by semicolons and may end with one, which would otherwise give an
        // empty action name.
        const QStringList actions
            = groups.value(u"Desktop Entry"_s).value(u"Actions"_s).split(u';', Qt::SkipEmptyParts);
        QStringList ran;
        for (const QString &action : actions) {
            const QMap<QString, QString> entry = groups.value(u"Desktop Action "_s + action);
            const QString exec = entry.value(u"Exec"_s);
            // Actions that start something other than a shortcut are allowed and left out of the
            // comparison.
            if (!exec.startsWith(u"quorrel --shortcut "_s))
                continue;
            // 19 is the length of "quorrel --shortcut " with its trailing space, so what remains
            // is the intent id.
            const QString intentId = exec.mid(19);
            ran.append(intentId);
            bool found = false;
            for (const DesktopAction &shortcut : TasksShortcuts::desktopActions()) {
                if (shortcut.intentId != intentId)
                    continue;
                found = true;
                QCOMPARE(entry.value(u"Name"_s), shortcut.shortTitle);
                QCOMPARE(entry.value(u"Icon"_s), shortcut.iconName);
            }
            // Catches an action whose id no shortcut has, and prints that id.
            QVERIFY2(found, qPrintable(intentId));
        }
        QStringList shortcuts;
        for (const DesktopAction &shortcut : TasksShortcuts::desktopActions())
            shortcuts.append(shortcut.intentId);
        // Comparing whole lists also catches a shortcut without an action, an action listed twice,
        // and a different order.
        QCOMPARE(ran, shortcuts);
    }

    void runsWithTheFirstPhrase()
    {
        Test::FakeClock clock;
        IntentCatalogue catalogue;
        // Both intents get the same priority parameter and the same echoing body; only their ids
        // differ.
        for (const QString &id : { u"SetPriorityIntent"_s, u"SetDueDateIntent"_s }) {
            IntentDescriptor descriptor;
            descriptor.id = id;
            descriptor.parameters = {
                { u"priority"_s, IntentValue::Type::priority, u"Priority"_s, std::nullopt,
                    QString(), true },
            };
            descriptor.make = [] { return std::make_unique<EchoIntent>(); };
            catalogue.add(descriptor);
        }
        // Locals are destroyed in reverse order, so the launcher and runner go before the pool,
        // catalogue, clock and host they were given.
        QThreadPool pool;
        IntentRunner runner(catalogue, pool);
        ValueHost host;
        ShortcutLauncher launcher(runner, clock, host);
        QSignalSpy finished(&launcher, &ShortcutLauncher::finished);

        // "Set task priority in Quorrel" asks for the priority rather than clearing it.
        QVERIFY(launcher.run(u"SetPriorityIntent"_s));
        QTRY_COMPARE_WITH_TIMEOUT(finished.size(), 1, 30000);
        QCOMPARE(finished.first().at(0).toString(), u"Set Priority"_s);
        const auto outcome = finished.first().at(1).value<IntentOutcome>();
        QCOMPARE(outcome.status, IntentOutcome::Status::succeeded);
        // The low priority from ValueHost reached the intent under the key "priority", and
        // EchoIntent joined key and display text with an equals sign.
        QCOMPARE(outcome.result.dialog, u"priority=Low"_s);
        QCOMPARE(host.asked, QStringList { u"priority"_s });

        // Ids missing from the catalogue are refused at once. "EchoIntent" is the name of the C++
        // class, not an id added above.
        QVERIFY(!launcher.run(u"NoSuchIntent"_s));
        QVERIFY(!launcher.run(u"EchoIntent"_s));
    }

    void dialogsAnswerThePrompts()
    {
        Test::FakeClock clock;
        DialogIntentHost host(clock, {});
        // Each dialog runs its own event loop: the script answers from a timer inside it.
        QList<std::function<bool(QWidget *)>> script;
        QTimer timer;
        connect(&timer, &QTimer::timeout, this, [&] {
            // Null while no modal dialog is open, in which case the tick does nothing.
            QWidget *dialog = QApplication::activeModalWidget();
            if (dialog && !script.isEmpty() && script.first()(dialog))
                script.removeFirst();
        });
        timer.start(10);

        QString question;
        script.append([&](QWidget *dialog) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            if (!box)
                return false;
            question = box->text();
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == u"Confirm"_s)
                    button->click();
            }
            return true;
        });
        // Written by the second thread and polled by this one, so it is atomic. The plain bool
        // below needs no such care because it is read only after the join.
        std::atomic<bool> done = false;
        bool accepted = false;
        std::thread confirming([&] {
            accepted = host.confirm(
                { u"Complete “Buy milk”?"_s, u"Confirm"_s, {}, u"Cancel"_s, {}, false });
            done = true;
        });
        // The wait keeps this thread's event loop turning, which the dialog and the timer need.
        // Joining straight away would block both, and confirm would not return.
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        confirming.join();
        QCOMPARE(question, u"Complete “Buy milk”?"_s);
        QVERIFY(accepted);

        // A date that does not read is asked for again, with the reason.
        QStringList labels;
        const auto type = [&](const QString &text, const QString &labelPart) {
            // The text and label part are copied because the arguments are temporaries, gone by
            // the time the timer runs the step. The labels list outlives the steps and is captured
            // by reference.
            return [&, text, labelPart](QWidget *dialog) {
                auto *input = qobject_cast<QInputDialog *>(dialog);
                // Matching the label keeps the second answer from being typed into the first
                // dialog, whose label lacks "cannot be used".
                if (!input || !input->labelText().contains(labelPart))
                    return false;
                labels.append(input->labelText());
                input->setTextValue(text);
                input->accept();
                return true;
            };
        };
        script.append(type(u"soon"_s, u"When is it due?"_s));
        script.append(type(u"2024-05-03"_s, u"cannot be used"_s));
        // Still true from the confirmation above; without the reset the next wait would pass at
        // once.
        done = false;
        std::optional<IntentValue> value;
        std::thread asking([&] {
            value = host.requestValue({ u"dueDate"_s, IntentValue::Type::dateTime, u"Due Date"_s,
                                          std::nullopt, QString(), true },
                u"When is it due?"_s);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        asking.join();
        QCOMPARE(labels.size(), 2);
        // The second label gives the reason first, then repeats the whole question with a date in
        // the form that is accepted.
        QVERIFY2(
            labels.at(1).endsWith(u"When is it due? (2024-05-01)"_s), qPrintable(labels.at(1)));
        QVERIFY(value);
        QCOMPARE(value->toDateTime().date(), QDate(2024, 5, 3));
    }

    // Titles repeat from note to note: the task chosen is the row picked, not the first task
    // with its title.
    void taskChooserAnswersThePickedTask()
    {
        Test::FakeClock clock;
        // Both choices have the same title, so only the id and the path tell them apart.
        DialogIntentHost host(clock, [](IntentValue::Type) {
            return QList<ChoiceListModel::Choice> {
                { u"id-1"_s, u"Standup"_s, u"Daily/2024-05-02.md"_s },
                { u"id-2"_s, u"Standup"_s, u"Daily/2024-05-03.md"_s },
            };
        });
        QTimer timer;
        bool answered = false;
        connect(&timer, &QTimer::timeout, this, [&] {
            QWidget *dialog = QApplication::activeModalWidget();
            auto *search = dialog ? dialog->findChild<QLineEdit *>(u"choiceSearch"_s) : nullptr;
            if (!search || answered)
                return;
            // Set before the keys are sent, so that a later tick does not type into the dialog
            // again.
            answered = true;
            // The search text fits both titles and cannot decide between them. Down moves from the
            // first row to the second, and Return picks it.
            QTest::keyClicks(search, u"standup"_s);
            QTest::keyClick(search, Qt::Key_Down);
            QTest::keyClick(search, Qt::Key_Return);
        });
        timer.start(10);
        std::atomic<bool> done = false;
        std::optional<IntentValue> value;
        std::thread asking([&] {
            value = host.requestValue({ u"task"_s, IntentValue::Type::taskEntity, u"Task"_s,
                                          std::nullopt, QString(), true },
                u"Which task?"_s);
            done = true;
        });
        QTRY_VERIFY_WITH_TIMEOUT(done, 30000);
        asking.join();
        QVERIFY(value);
        // "id-1" here would mean that the title, not the picked row, had decided.
        QCOMPARE(value->entityId(), u"id-2"_s);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::ShortcutLauncherTest)
#include "shortcutlaunchertest.moc"
