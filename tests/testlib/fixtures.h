#pragma once
// The fixture files below tests/data, found through the QRL_TEST_DATA variable that CTest sets
// for every test. Stateless; any thread.

#include <optional>

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace Quorrel::Test {

class Fixtures final {
public:
    Fixtures() = delete;

    // `relativePath` below the fixture folder; it need not exist.
    static QString path(const QString &relativePath);
    // The names of the files directly in `folder` that match `pattern` ("*.md"), sorted
    // by name in any letter case.
    static QStringList fileNames(const QString &folder, const QString &pattern);
    // The file's bytes; none when it cannot be read.
    static std::optional<QByteArray> read(const QString &relativePath);
    // The file's text as UTF-8; empty when it cannot be read.
    static QString text(const QString &relativePath);
};

} // namespace Quorrel::Test
