// "Add Task": composing the line from the title's shorthand and the parameters, choosing the
// note, creating a missing one, the answer and the donation.
#include <QFileInfo>
#include <QScopeGuard>

#include <unistd.h>

#include "intentrunnerfixture.h"
#include "intents/actions/createtaskintent.h"
#include "offmainthread.h"
#include "testlib/testmain.h"
#include "vault/obsidian/dailynoteresolver.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;
using Quorrel::Test::ScriptedIntentHost;
using Quorrel::Test::TempVault;
using Quorrel::Test::utc;

namespace Quorrel {

namespace {

// Wednesday 1 May 2024, 09:00 UTC.
const QDateTime wednesday(QDate(2024, 5, 1), QTime(9, 0), QTimeZone::utc());

struct Fixture : Test::IntentRunnerFixture {

    Fixture()
    {
        clock.setNow(wednesday);
        select();
        catalogue.add(CreateTaskIntent::descriptor(services));
        runner.setEntityResolver(IntentValue::Type::listEntity,
            [](const QString &id) -> std::optional<QVariant> { return QVariant(id); });
    }

    IntentOutcome add(const QString &title, IntentValues values = {})
    {
        values.insert(u"taskTitle"_s, IntentValue::text(title));
        const IntentOutcome outcome
            = offMainThread([&] { return runner.run(u"CreateTaskIntent"_s, values, host); });
        QCoreApplication::processEvents(); // the donation is posted to the main thread
        return outcome;
    }
};

} // namespace

class CreateTaskIntentTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

private Q_SLOTS:
    void composeLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QVariant>("due"); // QDateTime or nothing
        QTest::addColumn<int>("priority"); // 0: none
        QTest::addColumn<QStringList>("tags");
        QTest::addColumn<QString>("body");

        const QVariant none;
        QTest::newRow("shorthand") << u"Buy   milk !high 📅 tomorrow"_s << none << 0 << QStringList()
                                   << u"Buy milk ⏫ 📅 2024-05-02"_s;
        QTest::newRow("priority parameter wins") << u"Buy milk !high 📅 tomorrow"_s << none << 2
                                                 << QStringList() << u"Buy milk 🔽 📅 2024-05-02"_s;
        QTest::newRow("due date parameter wins")
            << u"Buy milk !high 📅 tomorrow"_s << QVariant(utc(2024, 6, 10, 18)) << 2
            << QStringList() << u"Buy milk 🔽 📅 2024-06-10"_s;
        QTest::newRow("tags cleaned")
            << u"Buy milk"_s << none << 0
            << QStringList { u"home"_s, u"#errands"_s, u"weekly shop"_s, u"#"_s, u"  "_s }
            << u"Buy milk #home #errands #weekly-shop"_s;
        QTest::newRow("tags stay before the metadata")
            << u"Buy milk 📅 tomorrow"_s << none << 0 << QStringList { u"home"_s }
            << u"Buy milk #home 📅 2024-05-02"_s;
        QTest::newRow("a date word without a marker")
            << u"Call Sam tomorrow"_s << none << 0 << QStringList() << u"Call Sam tomorrow"_s;
        QTest::newRow("scheduled weekday")
            << u"Plan ⏳ fri"_s << none << 0 << QStringList() << u"Plan ⏳ 2024-05-03"_s;
        QTest::newRow("start today")
            << u"Plan 🛫 today"_s << none << 0 << QStringList() << u"Plan 🛫 2024-05-01"_s;
        QTest::newRow("line breaks inside the title")
            << u"Call\nSam\t now"_s << none << 5 << QStringList() << u"Call Sam now 🔺"_s;
    }

    void composeLine()
    {
        QFETCH(QString, title);
        QFETCH(QVariant, due);
        QFETCH(int, priority);
        QFETCH(QStringList, tags);
        QFETCH(QString, body);
        const std::optional<QDateTime> dueDate
            = due.isValid() ? std::optional(due.toDateTime()) : std::nullopt;
        QCOMPARE(CreateTaskIntent::composeLine(title, dueDate, Priority::fromRawValue(priority),
                     tags, DateContext::at(wednesday, QTimeZone::utc())),
            body);
    }

    void addsToTodaysDailyNote()
    {
        Fixture f;
        const IntentOutcome outcome = f.add(u"  Buy   milk !high 📅 tomorrow "_s);
        QCOMPARE(
            Fixture::answer(outcome), u"Added “Buy   milk !high 📅 tomorrow” to 2024-05-01.md."_s);
        QCOMPARE(f.disk.readText(u"2024-05-01.md"_s), u"- [ ] Buy milk ⏫ 📅 2024-05-02\n"_s);
        QCOMPARE(
            f.app.reparsed, QList<QUrl> { QUrl::fromLocalFile(f.disk.path(u"2024-05-01.md"_s)) });
        QCOMPARE(f.app.donations, 1);
    }

    void addsToAList_data()
    {
        QTest::addColumn<QString>("list");
        QTest::addColumn<QByteArray>("before"); // empty: no note
        QTest::addColumn<QString>("after");
        QTest::newRow("missing inbox is created")
            << u"Inbox.md"_s << QByteArray() << u"- [ ] Call Sam\n"_s;
        QTest::newRow("no final line break")
            << u"Projects/Plan.md"_s << QByteArray("# Plan\n- [ ] one")
            << u"# Plan\n- [ ] one\n- [ ] Call Sam\n"_s;
        QTest::newRow("a missing daily note as a list is made empty")
            << u"2024-05-01.md"_s << QByteArray() << u"- [ ] Call Sam\n"_s;
    }

    void addsToAList()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, before);
        QFETCH(QString, after);
        Fixture f;
        f.disk.write(u"Templates/Daily.md"_s, u"# {{date}}\n"_s);
        if (!before.isEmpty())
            f.disk.write(list, before);
        const IntentOutcome outcome
            = f.add(u"Call Sam"_s, { { u"list"_s, IntentValue::listEntity(list) } });
        QCOMPARE(Fixture::answer(outcome),
            u"Added “Call Sam” to "_s + QUrl::fromLocalFile(list).fileName() + u"."_s);
        QCOMPARE(f.disk.readText(list), after);
    }

    void addsToTheNoteSpeltOtherwiseOnDisk()
    {
        const QString listed = u"Caf\u00e9.md"_s;
        const QString onDisk = u"Cafe\u0301.md"_s;
        Fixture f;
        f.disk.write(onDisk, u"- [ ] one\n"_s);

        const IntentOutcome outcome
            = f.add(u"Call Sam"_s, { { u"list"_s, IntentValue::listEntity(listed) } });

        QCOMPARE(Fixture::answer(outcome), u"Added “Call Sam” to "_s + onDisk + u"."_s);
        QCOMPARE(f.disk.readText(onDisk), u"- [ ] one\n- [ ] Call Sam\n"_s);
        QVERIFY(!QFileInfo::exists(f.disk.path(listed)));
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("list"); // empty: none
        QTest::addColumn<QByteArray>("dailySettings"); // Obsidian's daily-notes.json
        QTest::addColumn<QString>("error");

        const QString prefix = u"Quorrel could not work out where to save this task: "_s;
        QTest::newRow("not a note")
            << u"notes.txt"_s << QByteArray()
            << prefix + u"“notes.txt” is not a Markdown file inside your vault"_s;
        QTest::newRow("hidden folder")
            << u".obsidian/x.md"_s << QByteArray()
            << prefix + u"“.obsidian/x.md” is not a Markdown file inside your vault"_s;
        QTest::newRow("daily notes outside the vault")
            << QString() << QByteArray(R"({"folder": "../outside"})")
            << prefix + u"the daily-note settings do not name a note inside the vault"_s;
    }

    void refusals()
    {
        QFETCH(QString, list);
        QFETCH(QByteArray, dailySettings);
        QFETCH(QString, error);
        Fixture f;
        if (!dailySettings.isEmpty())
            f.disk.write(u".obsidian/daily-notes.json"_s, dailySettings);
        const QStringList before = f.disk.entries();
        IntentValues values;
        if (!list.isEmpty())
            values.insert(u"list"_s, IntentValue::listEntity(list));
        QCOMPARE(Fixture::answer(f.add(u"Call Sam"_s, values)), error);
        QCOMPARE(f.disk.entries(), before);
        QCOMPARE(f.app.donations, 0);
    }

    // A note in a folder the user may not search may be there: it is not reported as one that
    // could not be made, and nothing is made in its place. Permission bits do not stop root,
    // so this runs only for another user.
    void unreachableNoteIsSaidToBeUnreadable()
    {
        if (::geteuid() == 0)
            QSKIP("permission bits do not refuse root");
        Fixture f;
        f.disk.write(u"Closed/Plan.md"_s, u"- [ ] one\n"_s);
        QFile::setPermissions(f.disk.path(u"Closed"_s), {});
        const auto reopen = qScopeGuard([&f] {
            QFile::setPermissions(
                f.disk.path(u"Closed"_s), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        });
        const IntentOutcome outcome
            = f.add(u"Call Sam"_s, { { u"list"_s, IntentValue::listEntity(u"Closed/Plan.md"_s) } });
        QCOMPARE(Fixture::answer(outcome),
            u"Quorrel could not work out where to save this task: Plan.md cannot be read: "
            u"Permission denied"_s);
    }

    void overrideNeverLeavesTheVault_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("note"); // empty: refused
        QTest::newRow("absolute folder") << u"/tmp"_s << u"YYYY-MM-DD"_s << QString();
        QTest::newRow("parent folder") << u"a/../../x"_s << u"YYYY-MM-DD"_s << QString();
        QTest::newRow("blank format means the default")
            << u"Daily"_s << u"  "_s << u"Daily/2024-05-01.md"_s;
        QTest::newRow("folder and format")
            << u"Daily"_s << u"YYYY/MM-DD"_s << u"Daily/2024/05-01.md"_s;
    }

    void overrideNeverLeavesTheVault()
    {
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(QString, note);
        Fixture f;
        DailyNoteResolver::setOverride(*f.app.vault, folder, format, f.defaults);
        const IntentOutcome outcome = f.add(u"Call Sam"_s);
        if (note.isEmpty()) {
            QCOMPARE(outcome.status, IntentOutcome::Status::failed);
            QCOMPARE(outcome.taskError->kind(), TaskIntentError::Kind::captureTargetUnavailable);
        } else {
            QCOMPARE(Fixture::answer(outcome),
                u"Added “Call Sam” to "_s + QUrl::fromLocalFile(note).fileName() + u"."_s);
            QVERIFY(f.disk.readText(note).endsWith(u"- [ ] Call Sam\n"_s));
        }
    }

    void blankTitleIsAskedFor()
    {
        Fixture f;
        f.host.valueAnswers = { IntentValue::text(u"Call Sam"_s) };
        const IntentOutcome outcome = f.add(u" \n\t "_s);
        QCOMPARE(f.host.valueRequests,
            (QList<QPair<QString, QString>> { { u"taskTitle"_s, u"What's the task?"_s } }));
        QCOMPARE(Fixture::answer(outcome), u"Added “Call Sam” to 2024-05-01.md."_s);
    }

    void noVaultAsksToContinueAndFails()
    {
        Fixture f;
        f.app.vault.reset();
        f.host.continueAnswers = { true };
        const IntentOutcome outcome = f.add(u"Call Sam"_s);
        QCOMPARE(outcome.taskError, TaskIntentError::noVaultSelected());
        QCOMPARE(f.app.activations, QList<bool> { true });
        QCOMPARE(f.app.donations, 0);
    }

    void descriptor()
    {
        const IntentDescriptor add = CreateTaskIntent::descriptor({});
        QCOMPARE(add.title, u"Add Task"_s);
        QCOMPARE(add.summary({}), u"Add Title to List"_s);
        QCOMPARE(add.summaryExtras, (QStringList { u"dueDate"_s, u"priority"_s, u"tags"_s }));
        QCOMPARE(add.parameter(u"taskTitle"_s)->requestDialog, u"What's the task?"_s);
        QVERIFY(!add.parameter(u"taskTitle"_s)->optional);
        QVERIFY(add.parameter(u"list"_s)->optional);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::CreateTaskIntentTest)
#include "createtaskintenttest.moc"
