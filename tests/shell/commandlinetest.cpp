/*
 * Runs argument lists through the command-line parser and checks both what it decides and what it
 * prints. parse() gives each row to CommandLine::parse and to asksForTextOnly, and works out the
 * expected flags from the row itself. texts() matches the text left by the same parser against a
 * pattern that covers it from start to end. The rows leave out the program's own path, which the
 * test functions put in front before parsing.
 */
#include <QRegularExpression>

#include "shell/commandline.h"
#include "shell/quorrelapp.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class CommandLineTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this once, before the first row, so all rows parse under the same application
    // description.
    void initTestCase() { QuorrelApp::describeApplication(); }

    // textOnly is true in just the rows that expect ShowHelp or ShowVersion. A rejected command
    // line also ends in a message, but it does not count as asking for text.
    void parse_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<CommandLine::Action>("action");
        QTest::addColumn<bool>("textOnly");

        using A = CommandLine::Action;
        QTest::newRow("nothing") << QStringList {} << A::Run << false;
        QTest::newRow("--quick-add") << QStringList { u"--quick-add"_s } << A::Run << false;
        QTest::newRow("--background") << QStringList { u"--background"_s } << A::Run << false;
        QTest::newRow("--shortcut")
            << QStringList { u"--shortcut"_s, u"SetFlagIntent"_s } << A::Run << false;
        // The option needs a value, so standing last in the list is an error, not a run with an
        // empty action.
        QTest::newRow("--shortcut without action")
            << QStringList { u"--shortcut"_s } << A::Fail << false;
        // Help wins over a command that could have run, and parse() then expects quickAdd to be
        // false although the option is in the list.
        QTest::newRow("help beside --quick-add")
            << QStringList { u"--quick-add"_s, u"-h"_s } << A::ShowHelp << true;
        QTest::newRow("--quick-add takes no value")
            << QStringList { u"--quick-add=yes"_s } << A::Fail << false;
        QTest::newRow("--help") << QStringList { u"--help"_s } << A::ShowHelp << true;
        QTest::newRow("-h") << QStringList { u"-h"_s } << A::ShowHelp << true;
        QTest::newRow("--version") << QStringList { u"--version"_s } << A::ShowVersion << true;
        QTest::newRow("-v") << QStringList { u"-v"_s } << A::ShowVersion << true;
        // Help and version are answered even beside what the GUI would reject or consume.
        QTest::newRow("help beside unknown")
            << QStringList { u"-platform"_s, u"offscreen"_s, u"--help"_s } << A::ShowHelp << true;
        QTest::newRow("help before version")
            << QStringList { u"--version"_s, u"--help"_s } << A::ShowHelp << true;
        QTest::newRow("version beside argument")
            << QStringList { u"notes.md"_s, u"-v"_s } << A::ShowVersion << true;
        QTest::newRow("unknown option") << QStringList { u"--bogus"_s } << A::Fail << false;
        QTest::newRow("argument") << QStringList { u"notes.md"_s } << A::Fail << false;
        // Qt's help-all is not offered: its Qt options can only be printed by a parser
        // that ends the process.
        QTest::newRow("--help-all") << QStringList { u"--help-all"_s } << A::Fail << false;
    }

    void parse()
    {
        QFETCH(QStringList, arguments);
        QFETCH(CommandLine::Action, action);
        QFETCH(bool, textOnly);
        // The first entry of an argument list is the program, so the "nothing" row reaches the
        // parser as a list of one.
        arguments.prepend(u"/usr/bin/quorrel"_s);

        const CommandLine line = CommandLine::parse(arguments);
        QCOMPARE(line.action, action);
        QCOMPARE(CommandLine::asksForTextOnly(arguments), textOnly);
        // The flags are expected only beside Action::Run. For "--quick-add -h" the action is
        // ShowHelp, so the right side is false although the list contains the option.
        QCOMPARE(line.quickAdd,
            action == CommandLine::Action::Run && arguments.contains(u"--quick-add"_s));
        QCOMPARE(line.background,
            action == CommandLine::Action::Run && arguments.contains(u"--background"_s));
        // The literal is enough because the one row that runs with --shortcut names SetFlagIntent.
        // A row with another action needs this expectation changed too.
        QCOMPARE(line.shortcut,
            action == CommandLine::Action::Run && arguments.contains(u"--shortcut"_s)
                ? u"SetFlagIntent"_s
                : QString());
    }

    void texts_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QString>("pattern");

        // Without the multiline option, "^" and "$" hold for the whole text and not for each line,
        // so an extra line fails the match. The " +" leaves the column widths free.
        QTest::newRow("help") << QStringList { u"--help"_s } << uR"(^Usage: \S+ \[options\]
A to-do list over the tasks in the Markdown notes of your Obsidian vaults\.

Options:
  -h, --help +Displays help on commandline options\.
  -v, --version +Displays version information\.
  --quick-add +Shows the quick-add panel of the running Quorrel,
 +starting it if needed\.
  --background +Starts without a window, to answer scripts and launchers
 +on the session bus\.
  --shortcut <action> +Runs a shortcut, such as CreateTaskIntent, in the
 +running Quorrel, starting it if needed\.
$)"_s;
        QTest::newRow("version") << QStringList { u"--version"_s } << uR"(^Quorrel \d+\.\d+\.\d+
$)"_s;
        QTest::newRow("unknown option")
            << QStringList { u"--bogus"_s } << uR"(^quorrel: Unknown option 'bogus'\.
Try 'quorrel --help' for more information\.
$)"_s;
        QTest::newRow("argument") << QStringList { u"a b.md"_s }
                                  << uR"(^quorrel: Unexpected argument 'a b\.md'\.
Try 'quorrel --help' for more information\.
$)"_s;
        QTest::newRow("empty list") << QStringList {} << u"^$"_s;
    }

    void texts()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QString, pattern);
        // The empty list stays empty, so the parser also meets a list that lacks even the
        // program's path.
        if (!arguments.isEmpty())
            arguments.prepend(u"/opt/q/bin/quorrel"_s);

        const QString text = CommandLine::parse(arguments).text;
        QVERIFY2(QRegularExpression(pattern).match(text).hasMatch(), qPrintable(text));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::CommandLineTest)
#include "commandlinetest.moc"
