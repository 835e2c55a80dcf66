/*
 * Resolves fixture names against the folder in QRL_TEST_DATA, read afresh on each call through
 * path(); text() builds on read() but turns a file that can't be read into an empty string.
 */
#include "testlib/fixtures.h"

#include <QDir>
#include <QFile>

namespace Quorrel::Test {

QString Fixtures::path(const QString &relativePath)
{
    return qEnvironmentVariable("QRL_TEST_DATA") + u'/' + relativePath;
}

QStringList Fixtures::fileNames(const QString &folder, const QString &pattern)
{
    return QDir(path(folder)).entryList({ pattern }, QDir::Files);
}

std::optional<QByteArray> Fixtures::read(const QString &relativePath)
{
    QFile file(path(relativePath));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QString Fixtures::text(const QString &relativePath)
{
    return QString::fromUtf8(read(relativePath).value_or(QByteArray()));
}

} // namespace Quorrel::Test
