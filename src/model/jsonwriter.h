#pragma once
// The program's one way of writing JSON text by hand, for files too large for a document
// tree: strings escaped as QJsonDocument escapes them, dates in JsonReader::dateText's form.
// Stateless; any thread.

#include <QByteArray>
#include <QDateTime>
#include <QStringView>

namespace Quorrel {

class JsonWriter final {
public:
    JsonWriter() = delete;

    // The text quoted, as UTF-8: '"', '\\' and the control characters escaped (the short
    // forms where JSON has one, else \u00XX), everything else as it is.
    static void appendString(QByteArray &out, QStringView text);
    // The date quoted, in JsonReader::dateText's form.
    static void appendDate(QByteArray &out, const QDateTime &date);
};

} // namespace Quorrel
