/*
 * Turns the argument list into a CommandLine value: a run with its options, or a text to print.
 * parse() itself prints nothing and doesn't end the process, so asksForTextOnly() can call it just
 * to learn the action. print() then writes the text and supplies the exit status.
 */
#include "shell/commandline.h"

#include <cstdio>

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFileInfo>

#include "shell/quorrelapp.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

void describe(QCommandLineParser &parser)
{
    parser.setApplicationDescription(QuorrelApp::description());
    // Our own help option: Qt's adds --help-all, whose list of Qt's options only
    // QCommandLineParser::process() can print, and it ends the process itself.
    parser.addOption({ { u"h"_s, u"help"_s }, u"Displays help on commandline options."_s });
    parser.addVersionOption();
    parser.addOption({ u"quick-add"_s,
        u"Shows the quick-add panel of the running Quorrel, starting it if needed."_s });
    parser.addOption({ u"background"_s,
        u"Starts without a window, to answer scripts and launchers on the session bus."_s });
    parser.addOption({ u"shortcut"_s,
        u"Runs a shortcut, such as CreateTaskIntent, in the running Quorrel, starting it if "
        u"needed."_s,
        u"action"_s });
}

QString programName(const QStringList &arguments)
{
    // "/usr/bin/quorrel" gives "quorrel"; the fixed name covers an empty argument list.
    return arguments.isEmpty() ? u"quorrel"_s : QFileInfo(arguments.first()).fileName();
}

} // namespace

CommandLine CommandLine::parse(const QStringList &arguments)
{
    QCommandLineParser parser;
    describe(parser);
    // The result is only looked at after help and version, so an unknown option beside --help
    // still shows the help. Unlike process(), parse() doesn't act on the version option either,
    // hence the check below.
    const bool parsed = parser.parse(arguments);
    // Help wins over everything else on the line, then the version, as with other programs.
    if (parser.isSet(u"help"_s))
        return { Action::ShowHelp, parser.helpText() };
    if (parser.isSet(u"version"_s))
        return { Action::ShowVersion,
            u"Quorrel "_s + QCoreApplication::applicationVersion() + u'\n' };
    QString problem;
    // One problem is reported, with a parse error ahead of a stray argument.
    if (!parsed)
        problem = parser.errorText();
    else if (!parser.positionalArguments().isEmpty())
        problem = u"Unexpected argument '"_s + parser.positionalArguments().first() + u"'."_s;
    if (problem.isEmpty()) {
        CommandLine line;
        line.quickAdd = parser.isSet(u"quick-add"_s);
        line.background = parser.isSet(u"background"_s);
        // Empty when the option is absent, so "--shortcut" with an empty action reads the same as
        // no shortcut.
        line.shortcut = parser.value(u"shortcut"_s);
        return line;
    }
    const QString program = programName(arguments);
    return { Action::Fail,
        program + u": "_s + problem + u"\nTry '"_s + program
            + u" --help' for more information.\n"_s };
}

bool CommandLine::asksForTextOnly(const QStringList &arguments)
{
    // A faulty line gives false, just like a normal run.
    const Action action = parse(arguments).action;
    return action == Action::ShowHelp || action == Action::ShowVersion;
}

int CommandLine::print() const
{
    // Encoded for the system's locale, as a terminal expects.
    const QByteArray bytes = text.toLocal8Bit();
    std::FILE *stream = action == Action::Fail ? stderr : stdout;
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    // Output to a pipe or file is buffered; flushing hands it over before the caller goes on to
    // end the process.
    std::fflush(stream);
    return action == Action::Fail ? 1 : 0;
}

} // namespace Quorrel
