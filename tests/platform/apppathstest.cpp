/*
 * Compares the program's own folders, its per-vault file names and the places it looks for
 * Obsidian's configuration with paths spelled out in full. The base folders are asked of
 * QStandardPaths and QDir at run time, so the expectations follow whatever home the test run is
 * given.
 */
#include <QDir>
#include <QStandardPaths>

#include "platform/files/apppaths.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class AppPathsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void ownFoldersLieBelowTheDataLocation()
    {
        // The generic location carries no application name, so the expected folder does not depend
        // on what the test program is called.
        const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
        QVERIFY(data.startsWith(QDir::homePath())); // the test home, never the real one
        const QString own = data + u"/com.pellwick.quorrel"_s;
        QCOMPARE(AppPaths::appSupportDirectory(), own);
        QCOMPARE(AppPaths::cacheDirectory(), own + u"/Cache"_s);
        QCOMPARE(AppPaths::identityDirectory(), own + u"/Identity"_s);
        QCOMPARE(AppPaths::demoVaultDirectory(), own + u"/DemoVault"_s);
        QCOMPARE(AppPaths::notificationsDirectory(), own + u"/Notifications"_s);
        QCOMPARE(AppPaths::configDirectory(),
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + u"/com.pellwick.quorrel"_s);
    }

    // Each slash becomes one underscore and nothing else changes: the four slashes of "/x//y/"
    // give the four underscores of "_x__y_".
    void perVaultFileName_data()
    {
        QTest::addColumn<QString>("vaultId");
        QTest::addColumn<QString>("expected");
        QTest::newRow("hex id") << u"8f3a2c"_s << u"8f3a2c.tasks.json"_s;
        QTest::newRow("one slash") << u"a/b"_s << u"a_b.tasks.json"_s;
        QTest::newRow("every slash") << u"/x//y/"_s << u"_x__y_.tasks.json"_s;
        // With its slash gone, "../.." is the plain text ".._..", and the suffix's own dot follows
        // it. The dots are then part of one file name and no step up to a parent folder.
        QTest::newRow("dots stay inside the folder") << u"../.."_s << u".._...tasks.json"_s;
        QTest::newRow("backslash and colon kept") << u"a\\b:c"_s << u"a\\b:c.tasks.json"_s;
        QTest::newRow("non-ASCII kept") << u"Zürich ✅"_s << u"Zürich ✅.tasks.json"_s;
        QTest::newRow("empty") << QString() << u".tasks.json"_s;
    }
    void perVaultFileName()
    {
        QFETCH(QString, vaultId);
        QFETCH(QString, expected);
        const QString name = AppPaths::perVaultFileName(vaultId, u".tasks.json"_s);
        QCOMPARE(name, expected);
        QVERIFY(!name.contains(u'/'));
    }

    void obsidianConfigCandidatesInOrder()
    {
        // The lists are compared whole, so a candidate added, dropped or moved fails here.
        // Flatpak's and snap's folders come after the usual configuration folder.
        const QStringList expected {
            QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation)
                + u"/obsidian/obsidian.json"_s,
            QDir::homePath() + u"/.var/app/md.obsidian.Obsidian/config/obsidian/obsidian.json"_s,
            QDir::homePath() + u"/snap/obsidian/current/.config/obsidian/obsidian.json"_s,
        };
        QCOMPARE(AppPaths::obsidianConfigCandidates(), expected);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AppPathsTest)
#include "apppathstest.moc"
