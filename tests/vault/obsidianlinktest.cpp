#include <QUrlQuery>

#include "testlib/recordingurlopener.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/obsidian/obsidianlink.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::RecordingUrlOpener;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// Stands for an absent result in the data tables, so that one string column can hold both
// outcomes. No row may use it as a real path.
const QString none = u"<none>"_s;
// Relative to the vault root. Its presence alone selects the link that carries a line; the content
// is not looked at.
const QString pluginScript = u".obsidian/plugins/obsidian-advanced-uri/main.js"_s;

Vault vaultAt(const QString &name, const QString &folder)
{
    return { u"id-1"_s, name, QUrl::fromLocalFile(folder) };
}

// lineIndex counts from 0, while the link counts from 1: index 4 gives line=5.
TaskItem taskIn(const QString &path, int lineIndex)
{
    TaskItem task;
    task.sourceFile = QUrl::fromLocalFile(path);
    task.lineIndex = lineIndex;
    return task;
}

} // namespace

class ObsidianLinkTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void vaultRelativePath_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("note");
        QTest::addColumn<QString>("relative");

        QTest::newRow("in a folder") << u"/home/a/Notes"_s << u"/home/a/Notes/Projects/Q3 plan.md"_s
                                     << u"Projects/Q3 plan.md"_s;
        QTest::newRow("at the root") << u"/home/a/Notes"_s << u"/home/a/Notes/x.md"_s << u"x.md"_s;
        // The final slash must not change the result, neither leaving a slash in front of Projects
        // nor failing to match.
        QTest::newRow("vault folder with a final slash")
            << u"/home/a/Notes/"_s << u"/home/a/Notes/Projects/x.md"_s << u"Projects/x.md"_s;
        // /home/a/Notes2 begins with the text /home/a/Notes, so a prefix test without the
        // separating slash would take this note as inside.
        QTest::newRow("sibling folder sharing the prefix")
            << u"/home/a/Notes"_s << u"/home/a/Notes2/x.md"_s << none;
        QTest::newRow("outside") << u"/home/a/Notes"_s << u"/home/a/Other/x.md"_s << none;
        QTest::newRow("the folder itself") << u"/home/a/Notes"_s << u"/home/a/Notes"_s << none;
        // The path starts with the vault folder as text, but resolves to /home/a/Other/x.md, so it
        // must be resolved before it is compared.
        QTest::newRow("dot-dot climbing out")
            << u"/home/a/Notes"_s << u"/home/a/Notes/../Other/x.md"_s << none;
        // Both sides need resolving: the folder loses its "." and the note its "Daily/..", which
        // leaves x.md.
        QTest::newRow("dots that stay inside")
            << u"/home/a/./Notes"_s << u"/home/a/Notes/Daily/../x.md"_s << u"x.md"_s;
        // This folder already ends in its slash. Adding another would give "//", with which /x.md
        // does not begin.
        QTest::newRow("vault at the file-system root") << u"/"_s << u"/x.md"_s << u"x.md"_s;
    }

    void vaultRelativePath()
    {
        QFETCH(QString, folder);
        QFETCH(QString, note);
        QFETCH(QString, relative);
        // The comparison works on the paths as text, so none of these folders has to exist.
        QCOMPARE(ObsidianLink::vaultRelativePath(QUrl::fromLocalFile(note), vaultAt(u"V"_s, folder))
                     .value_or(none),
            relative);
    }

    void openInObsidian_data()
    {
        QTest::addColumn<QString>("vaultName");
        QTest::addColumn<QString>("note");
        QTest::addColumn<int>("lineIndex");
        QTest::addColumn<QString>("pluginFile"); // created in the vault when not empty
        QTest::addColumn<QString>("url");

        QTest::newRow("line link") << u"Notes"_s << u"Projects/Q3 plan.md"_s << 4 << pluginScript
                                   << u"obsidian://advanced-uri?vault=Notes&filepath=Projects/"
                                      "Q3%20plan.md&line=5"_s;
        // The same task as above, but without the script: the line is lost and the path moves from
        // filepath to file.
        QTest::newRow("note link") << u"Notes"_s << u"Projects/Q3 plan.md"_s << 4 << QString()
                                   << u"obsidian://open?vault=Notes&file=Projects/Q3%20plan.md"_s;
        QTest::newRow("note at the root, first line")
            << u"Notes"_s << u"x.md"_s << 0 << pluginScript
            << u"obsidian://advanced-uri?vault=Notes&filepath=x.md&line=1"_s;
        // A raw & would start a new query item and a raw # would end the query, cutting the name
        // to "A". Slashes between folders stay as they are.
        QTest::newRow("query delimiters in the names")
            << u"Work & Life"_s << u"A&B #1.md"_s << 0 << QString()
            << u"obsidian://open?vault=Work%20%26%20Life&file=A%26B%20%231.md"_s;
        // A plus is encoded because many readers of a query take it for a space, and a percent
        // sign because it would begin an escape.
        QTest::newRow("plus, percent and equals")
            << u"C++ notes"_s << u"a+b=100%.md"_s << 2 << pluginScript
            << u"obsidian://advanced-uri?vault=C%2B%2B%20notes&filepath=a%2Bb%3D100%25.md"
               "&line=3"_s;
        // Characters beyond ASCII are encoded byte by byte from UTF-8: ä becomes two escapes, the
        // calendar sign four.
        QTest::newRow("non-ASCII names")
            << u"Zettelkästen"_s << u"Ideen/Übersicht 📅.md"_s << 0 << QString()
            << u"obsidian://open?vault=Zettelk%C3%A4sten&file=Ideen/%C3%9Cbersicht%20%F0%9F%93%85.md"_s;
        // The final slash makes the test create only the folder. Without main.js in it, the plugin
        // does not count as present.
        QTest::newRow("plugin folder without its script")
            << u"Notes"_s << u"x.md"_s << 0 << u".obsidian/plugins/obsidian-advanced-uri/"_s
            << u"obsidian://open?vault=Notes&file=x.md"_s;
    }

    void openInObsidian()
    {
        QFETCH(QString, vaultName);
        QFETCH(QString, note);
        QFETCH(int, lineIndex);
        QFETCH(QString, pluginFile);
        QFETCH(QString, url);

        TempVault disk;
        if (!pluginFile.isEmpty()) {
            if (pluginFile.endsWith(u'/'))
                disk.makeFolder(pluginFile);
            else
                disk.write(pluginFile, QByteArray("// stale or not, it counts"));
        }
        const Vault vault = vaultAt(vaultName, disk.root());
        RecordingUrlOpener opener;

        // The note is never written to the disk: the link is built from its path, and success
        // means that the opener accepted it.
        QVERIFY(ObsidianLink::openInObsidian(taskIn(disk.path(note), lineIndex), vault, opener));
        QCOMPARE(opener.opened().size(), 1);
        const QUrl opened = opener.opened().first();
        // Compared fully encoded, since QUrl's default text form may decode some escapes and hide
        // a difference.
        QCOMPARE(opened.toString(QUrl::FullyEncoded), url);

        // What Obsidian decodes is exactly the vault's name and the note's path.
        const QUrlQuery query(opened);
        QCOMPARE(query.queryItemValue(u"vault"_s, QUrl::FullyDecoded), vaultName);
        // Only the rows with the script expect the line link, whose key for the path is filepath.
        // The row with the bare folder ends in a slash and falls to file.
        const QString pathKey = pluginFile.endsWith(u".js"_s) ? u"filepath"_s : u"file"_s;
        QCOMPARE(query.queryItemValue(pathKey, QUrl::FullyDecoded), note);
    }

    void noLinkOutsideTheVault()
    {
        TempVault disk;
        // With the script present both kinds of link would be possible, so only the note's place
        // can be the reason for refusal.
        disk.write(pluginScript, QByteArray());
        const Vault vault = vaultAt(u"Notes"_s, disk.root());
        RecordingUrlOpener opener;
        // Adding "2/x.md" to the root gives a sibling folder that shares the prefix: for a root
        // /tmp/v it is /tmp/v2/x.md.
        const TaskItem task = taskIn(disk.root() + u"2/x.md"_s, 3);

        QCOMPARE(ObsidianLink::taskURL(task, vault), std::nullopt);
        QCOMPARE(ObsidianLink::obsidianOpenURL(vault, task.sourceFile), std::nullopt);
        QVERIFY(!ObsidianLink::openInObsidian(task, vault, opener));
        // The refusal must come before the opener is asked, not from its answer.
        QVERIFY(opener.opened().isEmpty());
    }

    void refusedByTheDesktop()
    {
        TempVault disk;
        RecordingUrlOpener opener(false);
        QVERIFY(!ObsidianLink::openInObsidian(
            taskIn(disk.path(u"x.md"_s), 0), vaultAt(u"Notes"_s, disk.root()), opener));
        // One recorded URL shows that a link was built and handed over, so the false result is the
        // desktop's. It also shows that no second link is tried.
        QCOMPARE(opener.opened().size(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ObsidianLinkTest)
#include "obsidianlinktest.moc"
