#pragma once
// What one quorrel-cli command line asks: the command, its arguments and the options that
// answer prompts and shape the output, or why the line is no command. Plain value; any thread.

#include <optional>

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

namespace Quorrel {

struct ParsedCommandLine;

struct CliCommand {
    enum class Kind { help, shortcuts, say, run, tasks, lists };
    enum class TaskQuery { ids, search, suggested, where };

    Kind kind = Kind::help;
    // --json: print the app's answers as JSON.
    bool json = false;
    // --yes / --no: the answer to every yes-or-no prompt; none asks on the terminal.
    std::optional<bool> answer;

    // say: the phrase.
    QString phrase;
    // run: the action and its --set name=value pairs, in order.
    QString intent;
    QList<QPair<QString, QString>> values;
    // run <Action> --help: describe the action's parameters instead of running it.
    bool describeAction = false;

    // tasks.
    TaskQuery taskQuery = TaskQuery::suggested;
    QStringList ids;
    // tasks --search, lists --search.
    std::optional<QString> search;
    // tasks --where: "<property> <comparison> <value>" each.
    QStringList conditions;
    // tasks --any: a task matches when any condition does.
    bool any = false;
    // tasks --sort: "<property>" or "<property>:desc".
    QStringList sorts;
    std::optional<int> limit;

    bool operator==(const CliCommand &) const = default;

    // The command of `arguments` (without the program's name), or the problem with them.
    static ParsedCommandLine parse(const QStringList &arguments);
    static QString helpText();
};

struct ParsedCommandLine {
    std::optional<CliCommand> command;
    QString problem;
};

} // namespace Quorrel
