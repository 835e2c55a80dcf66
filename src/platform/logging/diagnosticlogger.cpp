/*
 * Puts the component in front of the message and passes the line to the shared log.
 */
#include "platform/logging/diagnosticlogger.h"

namespace Quorrel {

DiagnosticLogger::DiagnosticLogger()
    : m_logger(u"diagnostics")
{
}

void DiagnosticLogger::log(const QString &component, Level level, const QString &message) const
{
    const QString line = u'[' + component + u"] " + message;
    switch (level) {
    case Level::Debug:
        // Passed as a value, not as the format, so a "%1" inside a message prints unchanged.
        m_logger.write(Log::Level::Debug, u"%1", { line });
        break;
    case Level::Info:
        m_logger.write(Log::Level::Info, u"%1", { line });
        break;
    case Level::Warning:
    case Level::Error:
        m_logger.write(Log::Level::Error, u"%1", { line });
        break;
    }
}

} // namespace Quorrel
