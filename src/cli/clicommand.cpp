/*
 * Turns the words of a command line into a CliCommand, or into a sentence saying why they are
 * none. parse() takes the words from left to right: the first one that is no option names the
 * command, and most options are recognised only after that name because they belong to one
 * command. The first problem ends the walk; the rules that need the whole line, such as how many
 * plain words a command takes, are checked afterwards per command. A result carries either a
 * command or a problem.
 */
#include "cli/clicommand.h"

#include <utility>

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Walks the arguments, handing out option values.
class Arguments {
public:
    // The copy shares the list's data, so walking it costs no copying of the strings.
    explicit Arguments(const QStringList &arguments)
        : m_arguments(arguments)
    {
    }

    bool atEnd() const { return m_next >= m_arguments.size(); }
    // Requires that atEnd() is false, since at() does not accept an index past the end; parse()
    // tests it in its loop and valueOf() before calling.
    QString take() { return m_arguments.at(m_next++); }
    // The value after `option`, or none when the line ends.
    std::optional<QString> valueOf(const QString &option, QString &problem)
    {
        // Only the end of the line counts as a missing value. A following word is taken even when
        // it starts with a dash, so "--limit -1" gives "-1".
        if (atEnd()) {
            problem = u"the option "_s + option + u" needs a value"_s;
            return std::nullopt;
        }
        return take();
    }

private:
    QStringList m_arguments;
    // Index of the next word to hand out; it only grows, so each word is read once, as an option,
    // a value or a plain word.
    qsizetype m_next = 0;
};

std::optional<CliCommand::Kind> kindOf(const QString &name)
{
    using Kind = CliCommand::Kind;
    // Each name here needs its Kind, a case in parse()'s switch and a line in helpText().
    static constexpr std::pair<QStringView, Kind> kinds[] { { u"shortcuts", Kind::shortcuts },
        { u"say", Kind::say }, { u"run", Kind::run }, { u"tasks", Kind::tasks },
        { u"lists", Kind::lists }, { u"help", Kind::help } };
    for (const auto &[word, kind] : kinds) {
        // The comparison is exact and case-sensitive: "tasks" is a command, "Tasks" is not.
        if (name == word)
            return kind;
    }
    return std::nullopt;
}

} // namespace

ParsedCommandLine CliCommand::parse(const QStringList &list)
{
    Arguments arguments(list);
    CliCommand command;
    std::optional<Kind> kind;
    QStringList positional;
    // Stays empty until an option chooses a query, which tells an explicit choice from the default
    // set further down.
    std::optional<TaskQuery> query;
    QString problem;
    const auto chooseQuery = [&](TaskQuery wanted) {
        // Repeating the same choice is fine, so "--id a --id b" collects two ids, while "--id a
        // --search b" is refused.
        if (query && *query != wanted)
            problem = u"choose one of --id, --search, --suggested and --where"_s;
        query = wanted;
    };

    while (!arguments.atEnd() && problem.isEmpty()) {
        const QString argument = arguments.take();
        if (argument == u"-h"_s || argument == u"--help"_s) {
            // Before a command name `kind` is empty and so differs from run: "--help run" shows
            // the general help, as does "tasks --help". Only after "run" does the option ask about
            // an action. The words that follow are not checked in the first case.
            if (kind != Kind::run)
                return { CliCommand {}, {} };
            command.describeAction = true;
            continue;
        }
        if (argument == u"--json"_s) {
            command.json = true;
        } else if (argument == u"--yes"_s || argument == u"--no"_s) {
            const bool yes = argument == u"--yes"_s;
            // Giving the same answer twice is accepted; only opposite ones conflict.
            if (command.answer && *command.answer != yes)
                problem = u"--yes and --no exclude each other"_s;
            command.answer = yes;
        } else if (argument == u"--set"_s && kind == Kind::run) {
            if (const std::optional<QString> pair = arguments.valueOf(argument, problem)) {
                const qsizetype equals = pair->indexOf(u'=');
                // The first equals sign separates, so "title=a=b" sets title to "a=b". A position
                // of -1 (no sign) or 0 (no name) is refused, while "title=" sets an empty value.
                if (equals <= 0)
                    problem = u"--set takes name=value, not \""_s + *pair + u'"';
                else
                    command.values.append({ pair->left(equals), pair->mid(equals + 1) });
            }
        } else if (argument == u"--id"_s && kind == Kind::tasks) {
            chooseQuery(TaskQuery::ids);
            if (const std::optional<QString> id = arguments.valueOf(argument, problem))
                command.ids.append(*id);
        } else if (argument == u"--search"_s && (kind == Kind::tasks || kind == Kind::lists)) {
            // For lists the text is just a filter; only tasks have several kinds of query that
            // must not be mixed.
            if (kind == Kind::tasks)
                chooseQuery(TaskQuery::search);
            // A repeated --search replaces the earlier text, unlike --id and --where, which add
            // up.
            command.search = arguments.valueOf(argument, problem);
        } else if (argument == u"--suggested"_s && kind == Kind::tasks) {
            chooseQuery(TaskQuery::suggested);
        } else if (argument == u"--where"_s && kind == Kind::tasks) {
            chooseQuery(TaskQuery::where);
            if (const std::optional<QString> condition = arguments.valueOf(argument, problem))
                command.conditions.append(*condition);
        } else if (argument == u"--any"_s && kind == Kind::tasks) {
            command.any = true;
        } else if (argument == u"--sort"_s && kind == Kind::tasks) {
            if (const std::optional<QString> sort = arguments.valueOf(argument, problem))
                command.sorts.append(*sort);
        } else if (argument == u"--limit"_s && kind == Kind::tasks) {
            if (const std::optional<QString> limit = arguments.valueOf(argument, problem)) {
                bool isNumber = false;
                // toInt() yields 0 for text that is no int, including a number too large for one,
                // so the flag decides and not the value. Negative numbers pass.
                command.limit = limit->toInt(&isNumber);
                if (!isNumber)
                    problem = u"--limit takes a number, not \""_s + *limit + u'"';
            }
        } else if (argument.startsWith(u'-') && argument.size() > 1) {
            // Options of another command end here too, such as --id after "lists" or before
            // "tasks". A lone "-" is a plain word.
            problem = u"unknown option "_s + argument;
        } else if (!kind) {
            kind = kindOf(argument);
            if (!kind)
                problem = u"unknown command \""_s + argument + u'"';
        } else {
            positional.append(argument);
        }
    }
    // An earlier problem is kept, being more precise than the missing command it may have led to.
    if (problem.isEmpty() && !kind)
        problem = u"no command given"_s;
    if (!problem.isEmpty())
        return { std::nullopt, problem };

    command.kind = *kind;
    switch (command.kind) {
    case Kind::say:
        // Unquoted words are one phrase.
        command.phrase = positional.join(u' ');
        if (command.phrase.isEmpty())
            return { std::nullopt, u"say needs a phrase"_s };
        return { command, {} };
    case Kind::run:
        // "run --help" names no action to describe, so it shows the general help.
        if (command.describeAction && positional.isEmpty())
            return { CliCommand {}, {} };
        if (positional.size() != 1)
            return { std::nullopt, u"run needs exactly one action, such as CreateTaskIntent"_s };
        command.intent = positional.first();
        return { command, {} };
    case Kind::tasks:
        // Plain "tasks" means the suggested ones, which also makes "tasks --limit 5" an error
        // below.
        command.taskQuery = query.value_or(TaskQuery::suggested);
        // The limit is tested for being given and not for its value, so "--limit 0" counts as
        // well.
        if (command.taskQuery != TaskQuery::where
            && (command.any || !command.sorts.isEmpty() || command.limit))
            return { std::nullopt, u"--any, --sort and --limit go with --where"_s };
        break;
    case Kind::help:
    case Kind::shortcuts:
    case Kind::lists:
        break;
    }
    // Reached by the commands that take no plain words; say and run have returned above.
    if (!positional.isEmpty())
        return { std::nullopt, u"unexpected argument \""_s + positional.first() + u'"' };
    return { command, {} };
}

QString CliCommand::helpText()
{
    // Written by hand: the options parse() accepts and the statuses CliSession returns must be
    // kept in step with this text.
    return uR"(Usage: quorrel-cli <command> [options]
Runs Quorrel's actions and shortcuts and reads its tasks and lists, through the running
Quorrel (started if needed).

Commands:
  shortcuts                     Lists the shortcuts and the phrases that start them.
  say "<phrase>"                Runs the shortcut a phrase names, such as
                                "What's due today in Quorrel".
  run <Action> [--set name=value]...
                                Runs an action, such as CompleteTaskIntent
                                --set task=<task id>.
  run <Action> --help           Lists the action's parameters.
  tasks --id <id>...            The tasks of these ids.
  tasks --search <text>         Tasks whose title contains the text (at most 50).
  tasks --suggested             A few open tasks (the default).
  tasks --where "<property> <comparison> <value>"... [--any] [--sort <property>[:desc]]...
        [--limit <n>]           Tasks matching every condition (with --any, one of them),
                                e.g. --where "title contains milk",
                                "dueDate isBetween 2024-05-01 2024-05-31",
                                "isCompleted equalTo false".
  lists [--search <text>]       The lists (notes) of the selected vault.

Options:
  --yes, --no                   Answer every yes-or-no question so; otherwise each is
                                asked on the terminal.
  --json                        Print Quorrel's answers as JSON.
  -h, --help                    Show this help.

Exit status: 0 done, 1 the action failed, 2 wrong usage, 3 declined or cancelled,
4 Quorrel could not be reached.
)"_s;
}

} // namespace Quorrel
