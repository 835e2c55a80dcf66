#pragma once
// The identity store's lower-case hex texts (UUID ids, 16-digit digests) as numbers and back:
// what is kept per task line costs 8 or 16 bytes this way instead of a text. Stateless; any
// thread.

#include <QString>
#include <QStringView>

namespace Quorrel {

class HexText final {
public:
    HexText() = delete;

    // Exactly 16 lower-case hex digits; any other text (upper case too) gives false, so that
    // a value always comes back as the text it was read from.
    static bool parseDigest(QStringView text, quint64 &value);
    // Written into `text`'s own buffer, reused when it has room.
    static void writeDigest(QString &text, quint64 value);

    // A lower-case UUID text, 8-4-4-4-12 hex digits; nothing else.
    static bool parseUuid(QStringView text, quint64 &high, quint64 &low);
    static void writeUuid(QString &text, quint64 high, quint64 low);
    static QString uuidText(quint64 high, quint64 low);
};

} // namespace Quorrel
