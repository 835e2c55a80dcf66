// quorrel-cli: runs Quorrel's actions and shortcuts and reads its tasks and lists from a
// terminal or a script, through the running Quorrel on the session bus.
#include <cstdio>

#include <QCoreApplication>
#include <QDBusConnection>
#include <QTextStream>

#include "cli/clicommand.h"
#include "cli/clisession.h"
#include "cli/quorrelclient.h"

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorrel-cli"));
    QTextStream in(stdin);
    QTextStream out(stdout);
    QTextStream err(stderr);

    QStringList arguments = QCoreApplication::arguments();
    arguments.removeFirst();
    const Quorrel::ParsedCommandLine parsed = Quorrel::CliCommand::parse(arguments);
    if (!parsed.command) {
        err << "quorrel-cli: " << parsed.problem
            << "\nTry 'quorrel-cli --help' for more information." << Qt::endl;
        return Quorrel::CliSession::usage;
    }
    Quorrel::QuorrelClient client(QDBusConnection::sessionBus());
    Quorrel::CliSession session(client, in, out, err);
    return session.execute(*parsed.command);
}
