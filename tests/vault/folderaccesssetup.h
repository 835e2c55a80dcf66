#pragma once
// Everything one sandbox-access test needs: a home, its user defaults, the grants with a
// scripted readability test, the manager, its scripted prompts and the log from then on.
// Main thread.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSet>
#include <QTest>

#include "platform/files/settingsstore.h"
#include "platform/logging/log.h"
#include "testlib/obsidianhome.h"
#include "testlib/scriptedaccessprompts.h"
#include "vault/access/folderaccessmanager.h"

namespace Quorrel::Test {

struct FolderAccessSetup {
    ObsidianHome home;
    SettingsStore defaults { home.defaultsPath() };
    FolderGrants grants;
    QSet<QString> unreadable;
    // Paths whose next starts are refused this many times.
    QHash<QString, int> refusals;
    FolderAccessManager manager { defaults, grants, home.configCandidates() };
    ScriptedAccessPrompts prompts;
    Log::Capture log;

    FolderAccessSetup()
    {
        grants.setReadableCheck([this](const QString &path) {
            if (int &left = refusals[path]; left > 0) {
                --left;
                return false;
            }
            return !unreadable.contains(path) && FolderGrants::isReadableOnDisk(path);
        });
        manager.setPrompts(&prompts);
    }

    // A stored grant for a folder below the home.
    QString grantedFolder(const QString &id, const QString &relativePath)
    {
        const QString folder = home.makeFolder(relativePath);
        manager.saveVaultBookmark(QUrl::fromLocalFile(folder), id);
        return folder;
    }

    void replaceFolder(const QString &folder)
    {
        QVERIFY(QDir().rename(folder, folder + QStringLiteral(".old")));
        QVERIFY(QDir().mkpath(folder));
    }

    // A configuration reachable only through its grant: obsidian.json lies outside the usual
    // places, whose files are unreadable.
    QString configBehindGrant()
    {
        const QString folder = home.makeFolder(QStringLiteral("elsewhere/obsidian"), false);
        QFile file(folder + QStringLiteral("/obsidian.json"));
        if (!file.open(QIODevice::WriteOnly))
            return {};
        file.write(R"({"vaults":{}})");
        file.close();
        defaults.setBytes(
            QStringLiteral("ObsidianConfigBookmark"), *grants.create(file.fileName()));
        return file.fileName();
    }

    // What the manager logged.
    QStringList lines() const { return log.texts(u"SandboxAccessManager"); }

    void expectBalanced() const
    {
        QCOMPARE(grants.outstandingCount(), 0);
        QCOMPARE(grants.startCount(), grants.stopCount());
    }
};

} // namespace Quorrel::Test
