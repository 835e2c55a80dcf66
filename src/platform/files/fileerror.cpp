#include "platform/files/fileerror.h"

#include <cstring>

namespace Quorrel {

QString FileError::description() const
{
    switch (kind) {
    case Kind::System: {
        // strerror_r's GNU form returns a pointer that may or may not be the buffer.
        char buffer[256] = {};
        const char *text = strerror_r(systemError, buffer, sizeof buffer);
        return QString::fromLocal8Bit(text);
    }
    case Kind::InvalidEncoding:
        return QStringLiteral("The file is not valid UTF-8 text.");
    case Kind::Unstable:
        return QStringLiteral("The file kept changing while it was being read.");
    }
    return {};
}

} // namespace Quorrel
