/*
 * Checks how notes in a vault are offered as lists, from a single path up to the whole sorted
 * choice. The path tests build throwaway vaults with real files and symlinks, then ask ListEntity
 * to turn a relative path into a URL or refuse it, or to describe a file. The query tests share a
 * Fixture that writes notes, registers them as task files and pins the date, so the loader's two
 * extras, today's daily note and the inbox, have known names. Filtering, lookup by id and
 * suggestions are then compared with that loaded list.
 */
#include "intentfixture.h"
#include "intents/entities/listentity.h"
#include "intents/entities/listentityquery.h"
#include "offmainthread.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::offMainThread;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

// Keeps order and duplicates, so one comparison checks sorting and removal of repeats as well as
// membership.
QStringList ids(const QList<ListEntity> &lists)
{
    QStringList result;
    for (const ListEntity &list : lists)
        result.append(list.id);
    return result;
}

// A selected vault whose notes with tasks the test names, today 2 May 2024, and a scan
// already finished unless the test says otherwise.
struct Fixture : Test::IntentFixture {
    // Built from the base fixture's context, which exists by now because a base is constructed
    // before the members of the derived struct.
    ListEntityQuery query { context };

    explicit Fixture(const QStringList &taskNotes = {})
    {
        // The daily note's name comes from this date, so the expected lists contain 2024-05-02.md,
        // or Daily/2024-05-02.md when a folder is configured.
        clock.setNow(QDateTime(QDate(2024, 5, 2), QTime(9, 0), QTimeZone::utc()));
        select();
        // Without this the loader would first wait for the scan, as loaderGoesOnAfterATimedOutWait
        // shows by clearing it again.
        app.setInitialScanComplete();
        // Entries are registered in the order given, not sorted, so any order seen in the results
        // is the loader's own work.
        for (const QString &note : taskNotes) {
            disk.write(note, u"- [ ] task\n"_s);
            app.taskFiles.append(QUrl::fromLocalFile(disk.path(note)));
        }
    }
};

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name plus _data, so both names
// must change together.
class ListEntityTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows that name links only make sense with the files and symlinks that pathGuard()
    // creates; change the two together.
    void pathGuard_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("accepted");

        QTest::newRow("nested note") << u"Projects/Plan.md"_s << true;
        QTest::newRow("upper-case extension") << u"Notes/x.MD"_s << true;
        // Neither the note nor its folders exist. A missing target is fine as long as it would
        // land inside the vault.
        QTest::newRow("missing note inside") << u"New/Folder/idea.md"_s << true;
        QTest::newRow("symlinked note inside") << u"alias.md"_s << true;
        QTest::newRow("empty") << QString() << false;
        QTest::newRow("absolute") << u"/abs.md"_s << false;
        QTest::newRow("doubled slash") << u"a//b.md"_s << false;
        QTest::newRow("folder") << u"folder/"_s << false;
        QTest::newRow("parent") << u"../x.md"_s << false;
        QTest::newRow("dot") << u"./x.md"_s << false;
        QTest::newRow("parent inside") << u"a/../b.md"_s << false;
        QTest::newRow("hidden folder") << u".trash/x.md"_s << false;
        QTest::newRow("hidden note") << u".x.md"_s << false;
        QTest::newRow("other extension") << u"x.txt"_s << false;
        QTest::newRow("no extension") << u"x"_s << false;
        QTest::newRow("newline") << u"a\nb.md"_s << false;
        // The _s literal carries its length, so the string really holds six characters with the
        // NUL second, instead of ending after "a".
        QTest::newRow("NUL") << u"a\0b.md"_s << false;
        QTest::newRow("tab") << u"a\tb.md"_s << false;
        // The four link rows fail for different reasons. This one points to a real note, but
        // outside the vault; script.md stays inside but ends at tool.sh.
        QTest::newRow("symlink to a note outside") << u"escape.md"_s << false;
        QTest::newRow("symlink to a file that is no note") << u"script.md"_s << false;
        // The note itself can't be resolved as it doesn't exist, so the refusal has to come from
        // its parent folder, which is a link to the other directory.
        QTest::newRow("missing note under a symlink out of the vault") << u"out/new.md"_s << false;
        // The target gone.md would lie inside the vault, yet a link to nothing is refused, unlike
        // a plain missing path.
        QTest::newRow("dangling symlink") << u"dangling.md"_s << false;
    }

    void pathGuard()
    {
        QFETCH(QString, path);
        QFETCH(bool, accepted);

        // Gives the links that leave the vault something real to reach, so a refusal can't be put
        // down to a missing target.
        TempVault outside { { { u"secret.md"_s, u"x"_s } }, TempVault::Marker::None };
        TempVault vault { { { u"Projects/Plan.md"_s, u"- [ ] a"_s }, { u"Notes/x.MD"_s, u""_s },
            { u"tool.sh"_s, u"echo"_s } } };
        vault.symlink(u"alias.md"_s, vault.path(u"Projects/Plan.md"_s));
        vault.symlink(u"escape.md"_s, outside.path(u"secret.md"_s));
        vault.symlink(u"script.md"_s, vault.path(u"tool.sh"_s));
        vault.symlink(u"out"_s, outside.root());
        vault.symlink(u"dangling.md"_s, vault.path(u"gone.md"_s));

        const std::optional<QUrl> url
            = ListEntity::fileURL(path, QUrl::fromLocalFile(vault.root()));
        QCOMPARE(url.has_value(), accepted);
        // The URL keeps the path as asked: alias.md comes back as alias.md below the root, not as
        // the Projects/Plan.md it points to.
        if (accepted)
            QCOMPARE(*url, QUrl::fromLocalFile(vault.root() + u'/' + path));
    }

    void guardTakesTheSpellingOnDisk_data()
    {
        QTest::addColumn<QString>("onDisk");
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("expected");

        // The two look alike but differ as strings: é is one code unit here (seven in all), while
        // below it is an e followed by a combining accent (eight in all).
        const QString composed = u"Caf\u00e9.md"_s;
        const QString decomposed = u"Cafe\u0301.md"_s;
        QTest::newRow("decomposed note named composed") << decomposed << composed << decomposed;
        QTest::newRow("composed note named decomposed") << composed << decomposed << composed;
        // Only the folder is on disk, so its spelling is taken from there, while the new b.md is
        // appended as given.
        QTest::newRow("new note in a decomposed folder")
            << u"U\u0308ber/a.md"_s << u"\u00dcber/b.md"_s << u"U\u0308ber/b.md"_s;
        // With nothing on disk to match, the spelling that was asked for is kept.
        QTest::newRow("no such note") << u"a.md"_s << composed << composed;
    }

    void guardTakesTheSpellingOnDisk()
    {
        QFETCH(QString, onDisk);
        QFETCH(QString, path);
        QFETCH(QString, expected);
        TempVault vault { { { onDisk, u"- [ ] a\n"_s } } };

        QCOMPARE(ListEntity::fileURL(path, QUrl::fromLocalFile(vault.root())),
            QUrl::fromLocalFile(vault.root() + u'/' + expected));
    }

    void guardAcceptsAVaultReachedThroughASymlink()
    {
        TempVault vault { { { u"a.md"_s, u""_s } } };
        TempVault links { {}, TempVault::Marker::None };
        links.symlink(u"vault"_s, vault.root());
        const QUrl root = QUrl::fromLocalFile(links.path(u"vault"_s));
        // The root is itself a link, so a resolved note has to be compared with the resolved root
        // or each note would seem to lie outside. The result still uses the link's path, not the
        // real one.
        QCOMPARE(
            ListEntity::fileURL(u"a.md"_s, root), QUrl::fromLocalFile(links.path(u"vault/a.md"_s)));
    }

    void entityFromFileAndDisplay_data()
    {
        QTest::addColumn<QString>("file"); // relative to the vault, or absolute
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("subtitle"); // "-": none

        QTest::newRow("nested") << u"Projects/Plan.md"_s << u"Projects/Plan.md"_s << u"Plan"_s
                                << u"Projects"_s;
        QTest::newRow("root") << u"A.md"_s << u"A.md"_s << u"A"_s << u"-"_s;
        QTest::newRow("dots in the name")
            << u"a/b/v1.2.md"_s << u"a/b/v1.2.md"_s << u"v1.2"_s << u"a/b"_s;
        // There is no relative path for such a file, so the bare file name serves as id and no
        // folder is shown.
        QTest::newRow("outside the vault")
            << u"/elsewhere/Far.md"_s << u"Far.md"_s << u"Far"_s << u"-"_s;
    }

    void entityFromFileAndDisplay()
    {
        QFETCH(QString, file);
        QFETCH(QString, id);
        QFETCH(QString, name);
        QFETCH(QString, subtitle);
        TempVault vault;
        const QString path = file.startsWith(u'/') ? file : vault.path(file);
        const ListEntity entity
            = ListEntity::fromFile(QUrl::fromLocalFile(path), QUrl::fromLocalFile(vault.root()));
        QCOMPARE(entity.id, id);
        QCOMPARE(entity.path, id);
        QCOMPARE(entity.name, name);
        const DisplayRepresentation display = entity.displayRepresentation();
        QCOMPARE(display.title, name);
        // The dash tells a missing subtitle from an empty one, which a plain empty string here
        // would hide.
        QCOMPARE(display.subtitle.value_or(u"-"_s), subtitle);
        QCOMPARE(display.iconName, u"text-x-generic"_s);
        // Equality is by id alone.
        QCOMPARE(entity, (ListEntity { id, u"other"_s, u"other"_s }));
    }

    void loaderOrderAndExtras()
    {
        Fixture f { { u"b.md"_s, u"A.md"_s, u"Projects/Plan.md"_s, u"Daily/2024-05-01.md"_s } };
        // Moves today's note into Daily. Daily/2024-05-01.md is there only because it was
        // registered as a task note.
        f.disk.write(u".obsidian/daily-notes.json"_s, QByteArray(R"({"folder": "Daily"})"));
        const QStringList expected { u"A.md"_s, u"b.md"_s, u"Daily/2024-05-01.md"_s,
            u"Daily/2024-05-02.md"_s, u"Inbox.md"_s, u"Projects/Plan.md"_s };
        // The order ignores case: b.md comes before Daily, although a plain code unit comparison
        // would put the capital D first.
        QCOMPARE(ids(offMainThread([&] { return f.query.allEntities(); })), expected);
        // Listing never creates the daily note nor the inbox.
        QVERIFY(!f.disk.exists(u"Daily/2024-05-02.md"_s));
        QVERIFY(!f.disk.exists(u"Inbox.md"_s));
    }

    void loaderSortsNumericallyAndDropsDuplicatesAndRefusedNotes()
    {
        Fixture f { { u"note10.md"_s, u"Inbox.md"_s, u"note2.md"_s, u"Note1.md"_s,
            u".hidden/x.md"_s } };
        // Makes note10.md appear twice. Inbox.md is doubled too, being both a task note and an
        // extra, and .hidden/x.md is refused by the guard, which leaves five ids.
        f.app.taskFiles.append(f.app.taskFiles.first());
        QCOMPARE(ids(f.query.allEntities()),
            (QStringList {
                u"2024-05-02.md"_s, u"Inbox.md"_s, u"Note1.md"_s, u"note2.md"_s, u"note10.md"_s }));
    }

    void loaderGoesOnAfterATimedOutWait()
    {
        Fixture f { { u"A.md"_s } };
        f.app.clearInitialScanComplete();
        const QDateTime start = f.clock.now();
        QCOMPARE(ids(f.query.allEntities()),
            (QStringList { u"2024-05-02.md"_s, u"A.md"_s, u"Inbox.md"_s }));
        // The wait is measured on the fixture's clock: ten seconds pass there, and the lists are
        // then returned anyway instead of an error.
        QCOMPARE(start.msecsTo(f.clock.now()), 10'000);
    }

    void queries()
    {
        Fixture f { { u"b.md"_s, u"A.md"_s, u"Projects/Plan.md"_s } };
        QCOMPARE(ids(f.query.entitiesMatching(QString())), ids(f.query.allEntities()));
        QCOMPARE(ids(f.query.entitiesMatching(u"PLAN"_s)), QStringList { u"Projects/Plan.md"_s });
        // Matches the folder, not the name, and without regard to case.
        QCOMPARE(
            ids(f.query.entitiesMatching(u"projects"_s)), QStringList { u"Projects/Plan.md"_s });
        // The text isn't trimmed before matching, so the leading space makes it miss "Plan".
        QCOMPARE(ids(f.query.entitiesMatching(u" plan"_s)), QStringList());
        // An id that matches no list is dropped without an error.
        QCOMPARE(ids(f.query.entities({ u"x.md"_s, u"A.md"_s })), QStringList { u"A.md"_s });
        // Lookup by id answers in the order asked for, not in the sorted order.
        QCOMPARE(ids(f.query.entities({ u"b.md"_s, u"A.md"_s })),
            (QStringList { u"b.md"_s, u"A.md"_s }));
    }

    void suggestionsAreTheFirstTen()
    {
        QStringList notes;
        for (int i = 1; i <= 10; ++i)
            notes.append(u"n%1.md"_s.arg(i));
        Fixture f { notes }; // 10 notes, the inbox and today's daily note: 12 lists
        const QList<ListEntity> all = f.query.allEntities();
        QCOMPARE(all.size(), 12);
        // By the loader's order the first ten are the daily note, the inbox and n1 to n8, so n9
        // and n10 fall away.
        QCOMPARE(ids(f.query.suggestedEntities()), ids(all.mid(0, 10)));
    }

    void noVaultMeansNoLists()
    {
        Fixture f { { u"A.md"_s } };
        // The task files stay registered, so the empty answers come from the missing vault alone.
        f.app.vault.reset();
        QVERIFY(f.query.allEntities().isEmpty());
        QVERIFY(f.query.entities({ u"A.md"_s }).isEmpty());
        QVERIFY(f.query.entitiesMatching(QString()).isEmpty());
        QVERIFY(f.query.suggestedEntities().isEmpty());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::ListEntityTest)
#include "listentitytest.moc"
