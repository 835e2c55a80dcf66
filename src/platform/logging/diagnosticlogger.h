#pragma once
// Writes one-line notes about folder-access events under the category "diagnostics" as
// "[<component>] <message>", apart from the senders' own detailed lines. Owned by each sender;
// any thread.

#include <QString>

#include "platform/logging/log.h"

namespace Quorrel {

class DiagnosticLogger final {
public:
    enum class Level { Debug = 0, Info = 1, Warning = 2, Error = 3 };

    DiagnosticLogger();
    Q_DISABLE_COPY_MOVE(DiagnosticLogger)

    // Never fails. Warning and Error both go out at the log's error level; Debug lines are
    // dropped unless debug output is enabled for the "diagnostics" category. The whole line
    // is public.
    void log(const QString &component, Level level, const QString &message) const;

private:
    Log m_logger;
};

} // namespace Quorrel
