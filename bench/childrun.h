#pragma once
// For benchmarks that measure each phase in a fresh process: the benchmark runs itself in
// another mode and reads the "name value" lines that child prints. The vault a child works on
// is the folder given, under the id "bench".

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QUrl>

#include "vault/discovery/vault.h"

namespace Quorrel::Bench {

inline QHash<QString, double> runChild(
    const QString &mode, const QString &folder, const QString &work)
{
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QCoreApplication::applicationFilePath(), { mode, folder, work });
    child.waitForFinished(-1);
    QHash<QString, double> figures;
    const QList<QByteArray> lines = child.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> parts = line.split(' ');
        if (parts.size() == 2)
            figures.insert(QString::fromLatin1(parts[0]), parts[1].toDouble());
    }
    return figures;
}

inline Vault benchVault(const QString &folder)
{
    Vault vault;
    vault.id = QStringLiteral("bench");
    vault.name = QFileInfo(folder).fileName();
    vault.path = QUrl::fromLocalFile(QFileInfo(folder).absoluteFilePath());
    return vault;
}

} // namespace Quorrel::Bench
