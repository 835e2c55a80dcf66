// quorrel-cli's command lines: what each asks, and the lines refused as wrong usage.
#include <QJsonArray>
#include <QJsonDocument>

#include "cli/clicommand.h"
#include "cli/clisession.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

// The argument lists hold what follows the program's name. Both functions under test,
// CliCommand::parse and CliSession::taskQuery, are called without an object, so no client or
// session has to be built.
class CliCommandTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void parsesCommands()
    {
        using Kind = CliCommand::Kind;
        // A refused line logs its problem and yields a default CliCommand, so the comparisons
        // below fail with a reason in the log instead of reading an empty optional.
        const auto parsed = [](const QStringList &arguments) {
            const ParsedCommandLine result = CliCommand::parse(arguments);
            if (!result.command)
                qWarning() << result.problem;
            return result.command.value_or(CliCommand {});
        };

        // Only the first "=" of --set separates name from value: "task=a=b" gives the name "task"
        // and the value "a=b".
        CliCommand run = parsed({ u"run"_s, u"CompleteTaskIntent"_s, u"--set"_s, u"task=a=b"_s,
            u"--set"_s, u"isCompleted=false"_s, u"--no"_s, u"--json"_s });
        QCOMPARE(run.kind, Kind::run);
        QCOMPARE(run.intent, u"CompleteTaskIntent"_s);
        // Values stay text at this stage, "false" included, and keep the order of the command
        // line.
        QCOMPARE(run.values,
            (QList<QPair<QString, QString>> {
                { u"task"_s, u"a=b"_s }, { u"isCompleted"_s, u"false"_s } }));
        // The answer is an optional bool, so a given --no, which holds false, differs from an
        // empty optional.
        QCOMPARE(run.answer, std::optional<bool>(false));
        QVERIFY(run.json);

        // Unquoted words make one phrase.
        const CliCommand say = parsed(
            { u"say"_s, u"What's"_s, u"due"_s, u"today"_s, u"in"_s, u"Quorrel"_s, u"--yes"_s });
        QCOMPARE(say.kind, Kind::say);
        QCOMPARE(say.phrase, u"What's due today in Quorrel"_s);
        QCOMPARE(say.answer, std::optional<bool>(true));

        // Two conditions joined by --any give the mode "or". isBetween takes two words after it,
        // which become a two-element array, and "dueDate:desc" splits at the colon into property
        // and order.
        const CliCommand where = parsed({ u"tasks"_s, u"--where"_s, u"title contains milk"_s,
            u"--where"_s, u"dueDate isBetween 2024-05-01 2024-05-31"_s, u"--any"_s, u"--sort"_s,
            u"dueDate:desc"_s, u"--limit"_s, u"3"_s });
        QCOMPARE(where.taskQuery, CliCommand::TaskQuery::where);
        QString problem;
        const QJsonObject query = CliSession::taskQuery(where, problem);
        QCOMPARE(problem, QString());
        // QJsonObject writes its keys in sorted order, so the text can be compared whole, whatever
        // order the query was filled in.
        QCOMPARE(QJsonDocument(query).toJson(QJsonDocument::Compact),
            QByteArray(
                R"({"conditions":[{"comparison":"contains","property":"title","value":"milk"},)"
                R"({"comparison":"isBetween","property":"dueDate","value":["2024-05-01","2024-05-31"]}],)"
                R"("limit":3,"mode":"or","sort":[{"order":"descending","property":"dueDate"}]})"));

        // The words "false" and "none" have to reach the query as JSON false and null; as strings
        // they would fail the two comparisons below.
        const CliCommand flags = parsed({ u"tasks"_s, u"--where"_s, u"isCompleted equalTo false"_s,
            u"--where"_s, u"heading equalTo none"_s });
        const QJsonArray conditions
            = CliSession::taskQuery(flags, problem).value(u"conditions"_s).toArray();
        QCOMPARE(conditions.at(0).toObject().value(u"value"_s), QJsonValue(false));
        QCOMPARE(conditions.at(1).toObject().value(u"value"_s), QJsonValue(QJsonValue::Null));

        // With no option at all, tasks asks for the suggested ones.
        QCOMPARE(parsed({ u"tasks"_s }).taskQuery, CliCommand::TaskQuery::suggested);
        QCOMPARE(parsed({ u"tasks"_s, u"--id"_s, u"a"_s, u"--id"_s, u"b"_s }).ids,
            (QStringList { u"a"_s, u"b"_s }));
        QCOMPARE(parsed({ u"lists"_s, u"--search"_s, u"plan"_s }).search,
            std::optional<QString>(u"plan"_s));
        QCOMPARE(parsed({ u"shortcuts"_s, u"--help"_s }).kind, Kind::help);

        // Help after an action describes the action; without one it is the general help.
        for (const QStringList &arguments :
            { QStringList { u"run"_s, u"CompleteTaskIntent"_s, u"--help"_s },
                QStringList { u"run"_s, u"-h"_s, u"CompleteTaskIntent"_s } }) {
            // The option may stand before or after the action's name. The kind stays run, and
            // describeAction tells this apart from really running the action.
            const CliCommand described = parsed(arguments);
            QCOMPARE(described.kind, Kind::run);
            QVERIFY(described.describeAction);
            QCOMPARE(described.intent, u"CompleteTaskIntent"_s);
        }
        QCOMPARE(parsed({ u"run"_s, u"--help"_s }).kind, Kind::help);
        QVERIFY(!parsed({ u"run"_s, u"CompleteTaskIntent"_s }).describeAction);
    }

    void refusesWrongUsage_data()
    {
        // Qt Test pairs this function with refusesWrongUsage by the _data suffix and runs that
        // test once for each row.
        QTest::addColumn<QStringList>("arguments");
        QTest::newRow("nothing") << QStringList {};
        QTest::newRow("unknown command") << QStringList { u"fly"_s };
        QTest::newRow("unknown option") << QStringList { u"lists"_s, u"--colour"_s };
        QTest::newRow("say without phrase") << QStringList { u"say"_s };
        QTest::newRow("run without action") << QStringList { u"run"_s };
        // Unlike say, which joins its words into one phrase, run takes a single action.
        QTest::newRow("run two actions") << QStringList { u"run"_s, u"A"_s, u"B"_s };
        QTest::newRow("set without =") << QStringList { u"run"_s, u"A"_s, u"--set"_s, u"task"_s };
        // Here the line ends where the option's argument should follow; in the row above the
        // argument is there but has no "=".
        QTest::newRow("set without value") << QStringList { u"run"_s, u"A"_s, u"--set"_s };
        QTest::newRow("yes and no") << QStringList { u"run"_s, u"A"_s, u"--yes"_s, u"--no"_s };
        QTest::newRow("two task queries")
            << QStringList { u"tasks"_s, u"--search"_s, u"a"_s, u"--suggested"_s };
        // --sort belongs to a --where query, so it is refused beside --search.
        QTest::newRow("sort without where")
            << QStringList { u"tasks"_s, u"--search"_s, u"a"_s, u"--sort"_s, u"title"_s };
        // The condition has its full three words, which leaves the limit "x" as the one thing
        // wrong.
        QTest::newRow("limit not a number")
            << QStringList { u"tasks"_s, u"--where"_s, u"a b c"_s, u"--limit"_s, u"x"_s };
        QTest::newRow("set outside run") << QStringList { u"lists"_s, u"--set"_s, u"a=b"_s };
        QTest::newRow("argument of lists") << QStringList { u"lists"_s, u"Plan.md"_s };
    }

    void refusesWrongUsage()
    {
        QFETCH(QStringList, arguments);
        const ParsedCommandLine parsed = CliCommand::parse(arguments);
        // A refusal has two halves: no command to run, and a text that says why.
        QVERIFY(!parsed.command);
        QVERIFY(!parsed.problem.isEmpty());
    }

    void refusesShortConditions()
    {
        // parse keeps a condition as plain text and accepts this one. Its two words come up short
        // only when taskQuery splits them into property, comparison and value, and the problem
        // then quotes the condition.
        const ParsedCommandLine parsed
            = CliCommand::parse({ u"tasks"_s, u"--where"_s, u"title milk"_s });
        QVERIFY(parsed.command);
        QString problem;
        CliSession::taskQuery(*parsed.command, problem);
        QVERIFY(problem.contains(u"title milk"_s));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::CliCommandTest)
#include "clicommandtest.moc"
