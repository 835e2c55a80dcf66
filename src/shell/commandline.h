#pragma once
// What the command line asks of one run of the program: start it, or print the help or the
// version and leave. Parsed on the main thread before and after the GUI starts.

#include <QString>
#include <QStringList>

namespace Quorrel {

struct CommandLine {
    enum class Action { Run, ShowHelp, ShowVersion, Fail };

    Action action = Action::Run;
    // What to print for ShowHelp, ShowVersion (standard output) and Fail (standard error).
    QString text;
    // --quick-add: show the quick-add panel of the running instance (started if none runs).
    bool quickAdd = false;
    // --background: start without a window, to serve scripts and launchers over the bus.
    bool background = false;
    // --shortcut <action>: run that shortcut in the running instance (started if none runs).
    QString shortcut {};

    // `arguments` starts with the program's path, as QCoreApplication::arguments() does.
    // Qt's own GUI options must already be taken out (QGuiApplication does that): any option
    // left that this program does not know is a failure.
    static CommandLine parse(const QStringList &arguments);

    // True when `arguments` ask for help or the version, whatever else they hold; those
    // are answered without a display, before the GUI starts.
    static bool asksForTextOnly(const QStringList &arguments);

    // Writes `text` where it belongs and returns the process's exit status.
    int print() const;

    bool operator==(const CommandLine &) const = default;
};

} // namespace Quorrel
