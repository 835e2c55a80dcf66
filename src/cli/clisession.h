#pragma once
// Carries out one quorrel-cli command against the running Quorrel: prints the answers, asks
// the user each prompt of a run on the terminal (or answers it from --yes/--no) and gives the
// exit status. Main thread.

#include <QJsonObject>
#include <QStringList>
#include <QTextStream>
#include <QVariantMap>

#include "cli/clicommand.h"
#include "cli/quorrelclient.h"

namespace Quorrel {

class CliSession final {
public:
    enum ExitStatus : int { done = 0, failed = 1, usage = 2, declined = 3, unreachable = 4 };

    // How `tasks --where` reads its answer: pages growing from the first size, each twice the
    // one before, up to the largest.
    struct Paging {
        int first = 200;
        int largest = 25'000;
    };

    CliSession(QuorrelClient &client, QTextStream &in, QTextStream &out, QTextStream &err);
    CliSession(
        QuorrelClient &client, QTextStream &in, QTextStream &out, QTextStream &err, Paging paging);
    Q_DISABLE_COPY_MOVE(CliSession)

    int execute(const CliCommand &command);

    // The JSON query of `tasks --where`; an empty problem when the conditions can be read.
    static QJsonObject taskQuery(const CliCommand &command, QString &problem);

private:
    int shortcuts(const CliCommand &command);
    int say(const CliCommand &command);
    int run(const CliCommand &command, const QString &intent, const QVariantMap &values,
        const QStringList &ask);
    int entities(const CliCommand &command);
    // `tasks --where`: the answer read and printed page by page.
    int queryTasks(const CliCommand &command, QJsonObject query);
    int describeAction(const CliCommand &command);
    // Prints an error answer and gives its exit status.
    int failure(const QuorrelClient::Answer &answer, const CliCommand &command);
    // The answer to a yes-or-no prompt.
    bool askYesNo(
        const CliCommand &command, const QString &dialog, const QJsonObject &details, bool confirm);
    // The value typed for a needsValue prompt; "" gives none.
    QString askValue(const CliCommand &command, const QString &dialog, const QJsonObject &details);
    QTextStream &prompts(const CliCommand &command) { return command.json ? m_err : m_out; }

    QuorrelClient &m_client;
    QTextStream &m_in;
    QTextStream &m_out;
    QTextStream &m_err;
    const Paging m_paging;
};

} // namespace Quorrel
