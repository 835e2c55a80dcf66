// The sidebar's folder tree: lists at the root, nested folders, folder-name order, folders
// whose names share a prefix, and notes outside the vault folder.
#include "app/appstate.h"
#include "app/foldernode.h"
#include "app/foldertreebuilder.h"
#include "app/listqueries.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The folder the cases build on. Paths here are only text turned into URLs: these tests write no
// notes to disk.
const QUrl vaultPath = QUrl::fromLocalFile(u"/v/Vault"_s);

TaskList noteList(const QString &path)
{
    const QUrl url = QUrl::fromLocalFile(path);
    QString name = url.fileName();
    // Drops the ".md" without checking for it, so "A.md" is listed as "A" and a path with any
    // other ending would lose its last three characters. Paths given to this helper must end in
    // ".md".
    name.chop(3);
    return TaskList::makeFile(url, name);
}

QList<TaskList> noteLists(const QStringList &paths)
{
    // The three lists that belong to no note go in ahead of the notes. No expected tree shows
    // them, so each case also checks that they are left out of the folders.
    QList<TaskList> lists { TaskList::today, TaskList::inbox, TaskList::completed };
    for (const QString &path : paths)
        lists.append(noteList(path));
    return lists;
}

// One line per node, indented by depth: "path (displayName): list names".
void describe(const FolderNode &node, int depth, QStringList &lines)
{
    QStringList names;
    for (const TaskList &list : node.lists)
        names.append(list.displayName());
    // The names keep the order the node stores them in, so comparing lines checks sorting too. A
    // node without lists still ends in a colon and a space, and the root has an empty display
    // name, which gives "__root__ (): ".
    lines.append(QString(depth * 2, u' ') + node.id() + u" ("_s + node.displayName + u"): "_s
        + names.join(u", "_s));
    // A parent's line comes before its children's, in stored order, so the flat list of lines pins
    // down both the nesting and the order of folders.
    for (const FolderNode &child : node.children)
        describe(child, depth + 1, lines);
}

QStringList describe(const FolderNode &node)
{
    QStringList lines;
    describe(node, 0, lines);
    return lines;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus "_data". The column
// names and types there must match what QFETCH asks for.
class FolderTreeTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void tree_data()
    {
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("expected");

        QTest::newRow("no notes") << QStringList() << QStringList({ u"__root__ (): "_s });
        QTest::newRow("notes at the root, by name")
            << QStringList({ u"/v/Vault/b.md"_s, u"/v/Vault/A.md"_s, u"/v/Vault/c.md"_s })
            << QStringList({ u"__root__ (): A, b, c"_s });
        QTest::newRow("many notes at the root, by name")
            << QStringList({ u"/v/Vault/j.md"_s, u"/v/Vault/I.md"_s, u"/v/Vault/h.md"_s,
                   u"/v/Vault/G.md"_s, u"/v/Vault/f.md"_s, u"/v/Vault/E.md"_s, u"/v/Vault/d.md"_s,
                   u"/v/Vault/C.md"_s, u"/v/Vault/b.md"_s, u"/v/Vault/A.md"_s })
            << QStringList({ u"__root__ (): A, b, C, d, E, f, G, h, I, j"_s });
        // Projects and Clients hold no notes of their own but still get nodes, as they lead to
        // Acme. A node's id is its path from the vault, while its display name is only the last
        // part.
        QTest::newRow("one deep note")
            << QStringList({ u"/v/Vault/Projects/Clients/Acme/Plan.md"_s })
            << QStringList({ u"__root__ (): "_s, u"  Projects (Projects): "_s,
                   u"    Projects/Clients (Clients): "_s,
                   u"      Projects/Clients/Acme (Acme): Plan"_s });
        QTest::newRow("folders by name, any case")
            << QStringList({ u"/v/Vault/beta/x.md"_s, u"/v/Vault/Alpha/y.md"_s })
            << QStringList({ u"__root__ (): "_s, u"  Alpha (Alpha): y"_s, u"  beta (beta): x"_s });
        // "Area" is the beginning of "Areas" as text, yet the two must come out as siblings.
        QTest::newRow("Area next to Areas")
            << QStringList({ u"/v/Vault/Area/x.md"_s, u"/v/Vault/Areas/y.md"_s })
            << QStringList({ u"__root__ (): "_s, u"  Area (Area): x"_s, u"  Areas (Areas): y"_s });
        QTest::newRow("a note outside the vault is in no node")
            << QStringList({ u"/elsewhere/Other/z.md"_s, u"/v/Vault/a.md"_s })
            << QStringList({ u"__root__ (): a"_s });
        // "/v/VaultArchive" begins with the text "/v/Vault", so a bare prefix test without the
        // separator would let old.md in.
        QTest::newRow("a sibling folder sharing the vault's name is outside it")
            << QStringList({ u"/v/VaultArchive/old.md"_s, u"/v/Vault/a.md"_s })
            << QStringList({ u"__root__ (): a"_s });
        // Q is reached before P has a note of its own, and again after b.md. Both later notes must
        // join the existing nodes instead of making a second P or Q.
        QTest::newRow("a folder's own note after a deeper one")
            << QStringList({ u"/v/Vault/P/Q/c.md"_s, u"/v/Vault/P/b.md"_s, u"/v/Vault/P/Q/d.md"_s,
                   u"/v/Vault/P/R/e.md"_s })
            << QStringList({ u"__root__ (): "_s, u"  P (P): b"_s, u"    P/Q (Q): c, d"_s,
                   u"    P/R (R): e"_s });
    }

    void tree()
    {
        QFETCH(QStringList, notes);
        QFETCH(QStringList, expected);
        const FolderNode root = ListQueries::folderTree(noteLists(notes), vaultPath);
        QCOMPARE(describe(root), expected);
    }

    // Each note folder is placed against the vault folder the same way wherever the vault lies
    // and however the notes' paths are spelled.
    void vaultFolders_data()
    {
        QTest::addColumn<QString>("vault");
        QTest::addColumn<QStringList>("notes");
        QTest::addColumn<QStringList>("expected");

        // This path already ends in a slash. Adding another to form a prefix would give "//",
        // which "/a/b.md" does not begin with.
        QTest::newRow("the vault at the file system's root")
            << u"/"_s << QStringList({ u"/a/b.md"_s, u"/c.md"_s })
            << QStringList({ u"__root__ (): c"_s, u"  a (a): b"_s });
        QTest::newRow("the vault named with a trailing slash")
            << u"/v/Vault/"_s << QStringList({ u"/v/Vault/P/x.md"_s, u"/v/Vault/y.md"_s })
            << QStringList({ u"__root__ (): y"_s, u"  P (P): x"_s });
        QTest::newRow("a note's path climbing back into the vault")
            << u"/v/Vault"_s << QStringList({ u"/v/Vault/P/../Q/x.md"_s })
            << QStringList({ u"__root__ (): "_s, u"  Q (Q): x"_s });
        // As text the path begins with the vault's, but it resolves to /v/Other/x.md, which lies
        // outside.
        QTest::newRow("a note's path climbing out of the vault")
            << u"/v/Vault"_s << QStringList({ u"/v/Vault/../Other/x.md"_s, u"/v/Vault/y.md"_s })
            << QStringList({ u"__root__ (): y"_s });
        // Only a whole ".." component climbs. Testing whether the relative path merely starts with
        // two dots would lose this folder.
        QTest::newRow("a folder named like a climb")
            << u"/v/Vault"_s << QStringList({ u"/v/Vault/..P/x.md"_s })
            << QStringList({ u"__root__ (): "_s, u"  ..P (..P): x"_s });
    }

    void vaultFolders()
    {
        QFETCH(QString, vault);
        QFETCH(QStringList, notes);
        QFETCH(QStringList, expected);
        const FolderNode root
            = ListQueries::folderTree(noteLists(notes), QUrl::fromLocalFile(vault));
        QCOMPARE(describe(root), expected);
    }

    // Many notes in few folders: each folder is placed against the vault folder once.
    void eachFolderIsPlacedOnce()
    {
        FolderTreeBuilder builder(vaultPath);
        for (int note = 0; note < 50; ++note) {
            // Notes of the two folders alternate, so remembering only the last folder would place
            // one again at every note.
            builder.add(noteList(u"/v/Vault/Area/%1.md"_s.arg(note)));
            builder.add(noteList(u"/elsewhere/%1.md"_s.arg(note)));
        }
        // A hundred notes lie in two distinct folders, and the one outside the vault counts as
        // placed too.
        QCOMPARE(builder.foldersPlaced(), 2);
        QCOMPARE(builder.build().listCount(), 50);
    }

    void noVault()
    {
        // Without a vault there is nothing to place notes against, so the note is dropped and a
        // bare root comes back.
        const FolderNode root
            = ListQueries::folderTree(noteLists({ u"/v/Vault/a.md"_s }), std::nullopt);
        QCOMPARE(root.id(), u"__root__"_s);
        QVERIFY(root.lists.isEmpty());
        QVERIFY(root.children.isEmpty());
        QCOMPARE(root.listCount(), 0);
    }

    void listCountsAndEquality()
    {
        const QList<TaskList> lists = noteLists({ u"/v/Vault/a.md"_s, u"/v/Vault/P/b.md"_s,
            u"/v/Vault/P/Q/c.md"_s, u"/v/Vault/P/Q/d.md"_s });
        const FolderNode root = ListQueries::folderTree(lists, vaultPath);
        // The count takes in all folders below: a.md plus the three under P, where P has b.md plus
        // the two in Q.
        QCOMPARE(root.listCount(), 4);
        QCOMPARE(root.children.first().listCount(), 3);
        QCOMPARE(root.children.first().children.first().listCount(), 2);

        const FolderNode again = ListQueries::folderTree(lists, vaultPath);
        QCOMPARE(again, root);
        QCOMPARE(qHash(again), qHash(root));

        QList<TaskList> renamed = lists;
        // Only the name changes, on d.md, two folders down. Equality must therefore compare list
        // names as well as files, at every depth.
        renamed.last() = TaskList::makeFile(renamed.last().fileURL(), u"renamed"_s);
        QVERIFY(ListQueries::folderTree(renamed, vaultPath) != root);
    }

    // Lists handed over in name order make the same tree without being sorted again; any other
    // order is sorted.
    void listsInNameOrderAreNotSortedAgain()
    {
        QList<TaskList> lists = noteLists({ u"/v/Vault/P/beta.md"_s, u"/v/Vault/P/Alpha.md"_s,
            u"/v/Vault/gamma.md"_s, u"/v/Vault/P/alpha.md"_s, u"/v/Vault/Q/delta.md"_s,
            u"/v/Vault/éclair.md"_s, u"/v/Vault/P/Zeta.md"_s });
        FolderTreeBuilder any(vaultPath);
        for (const TaskList &list : std::as_const(lists))
            any.add(list);
        const FolderNode sorted = any.build();
        // Four lists in P, two at the root and one in Q. The three lists without a note are not
        // counted.
        QCOMPARE(any.listsSorted(), 7);

        // One sort over all folders is enough, since the lists of any one folder keep their
        // relative order within it.
        std::stable_sort(lists.begin(), lists.end(), ListQueries::compareListsByName);
        FolderTreeBuilder byName(vaultPath, FolderTreeBuilder::ListOrder::byName);
        for (const TaskList &list : std::as_const(lists))
            byName.add(list);
        QCOMPARE(byName.build(), sorted);
        QCOMPARE(byName.listsSorted(), 0);
    }

    // Each folder is linked into the tree once, however many folders and notes there are.
    void eachFolderIsLinkedOnce()
    {
        FolderTreeBuilder builder(vaultPath);
        for (int area = 0; area < 20; ++area) {
            for (int project = 0; project < 10; ++project) {
                for (const QString &note : { u"a"_s, u"b"_s })
                    builder.add(noteList(
                        u"/v/Vault/Area %1/Project %2/%3.md"_s.arg(area).arg(project).arg(note)));
            }
        }
        builder.add(noteList(u"/v/Vault/top.md"_s));
        // 20 areas and 200 projects make 220. The areas count though they hold no notes directly,
        // while the root, where top.md lies, does not.
        QCOMPARE(builder.foldersWalked(), 20 + 20 * 10);
        const FolderNode root = builder.build();
        QCOMPARE(root.children.size(), 20);
        QCOMPARE(root.children.first().children.size(), 10);
        // Two notes in each of 200 projects, plus top.md, make 401.
        QCOMPARE(root.listCount(), 20 * 10 * 2 + 1);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::FolderTreeTest)
#include "foldertreetest.moc"
