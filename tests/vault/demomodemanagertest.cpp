/*
 * Checks that the demo vault appears only while the stored demoModeEnabled key is true, and that
 * its sample notes carry dates counted from the clock's local day. Each test case starts from a
 * fresh Fixture, sets the clock and the key, has a DemoModeManager produce the vault, then looks
 * at the folder on disk and at the stored grants. Expected note text is built from template files
 * by filling in a table of dates. The order matters: the clock and the key must be set before the
 * first call to demoVaults(), since that call writes the notes.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>

#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "testlib/fakeclock.h"
#include "testlib/fixtures.h"
#include "testlib/obsidianhome.h"
#include "testlib/testmain.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/obsidian/dailynoteresolver.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

QDateTime utc(int year, int month, int day, int hour, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// The dates a sample note holds, by the placeholders of the fixtures in tests/data/demovault.
using Dates = QMap<QString, QString>;

// Only keys inside braces are replaced, so with D+2 mapped to 2024-05-05 the text {D+2} turns into
// that date while a plain D stays. A missing fixture yields a marker text, which makes the
// comparison fail with the file's name in the output.
QString fixture(const QString &name, const Dates &dates)
{
    const std::optional<QByteArray> bytes = Test::Fixtures::read(u"demovault/"_s + name);
    if (!bytes)
        return u"<missing fixture "_s + name + u'>';
    QString text = QString::fromUtf8(*bytes);
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        text.replace(u'{' + it.key() + u'}', it.value());
    return text;
}

// The marker keeps a file that cannot be opened apart from an empty one in a failed comparison.
QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
}

// Replaces the whole content. The file is closed on return, so a read that follows sees the new
// bytes. A failing QVERIFY leaves only this helper, not the test that called it.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(bytes);
}

// Members are built in the order they are declared and later ones take earlier ones as arguments,
// so the order must stay: demo comes last because it needs the store, the clock, the access
// manager and the folder path.
struct Fixture {
    Test::ObsidianHome home;
    SettingsStore defaults { home.defaultsPath() };
    FolderGrants grants;
    FolderAccessManager access { defaults, grants, home.configCandidates() };
    Test::FakeClock clock { utc(2024, 5, 3, 10) };
    QString folder = home.root() + u"/.local/share/com.pellwick.quorrel/DemoVault"_s;
    DemoModeManager demo { defaults, clock, access, folder };

    QString note(const QString &name) const { return folder + u'/' + name + u".md"_s; }
    // Hidden is needed for .obsidian to be listed, and sorting by name gives a fixed order to
    // compare with.
    QStringList entries() const
    {
        return QDir(folder).entryList(
            QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    }
};

} // namespace

class DemoModeManagerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void offMeansNoVaultAndNoFile()
    {
        Fixture f;
        // The published flag does not count: the stored key decides.
        f.demo.setActivePublished(true);
        QCOMPARE(f.demo.demoVaults(), QList<Vault>());
        QVERIFY(!QFileInfo::exists(f.folder));

        // A stored false must act just like the absent key above.
        f.defaults.setBoolean(u"demoModeEnabled"_s, false);
        QCOMPARE(f.demo.demoVaults(), QList<Vault>());
        QVERIFY(!QFileInfo::exists(f.folder));
        QVERIFY(!f.access.hasBookmark(u"demo-vault"_s));
    }

    void activeFlagStartsFromTheStore()
    {
        Fixture f;
        QVERIFY(!f.demo.isActivePublished());
        f.defaults.setBoolean(u"demoModeEnabled"_s, true);
        // f.demo was built before the key was set, so a second manager is needed to see the start
        // value read from the store.
        DemoModeManager later(f.defaults, f.clock, f.access, f.folder);
        QVERIFY(later.isActivePublished());

        QSignalSpy changed(&later, &DemoModeManager::isActivePublishedChanged);
        later.setActivePublished(false);
        // Repeating the same value must not emit the signal again, hence the count of one.
        later.setActivePublished(false);
        QCOMPARE(changed.size(), 1);
        QCOMPARE(changed.at(0).at(0).toBool(), false);
    }

    // Qt Test runs the slot of the same name without _data once for each row. The column now is an
    // instant in UTC, zone is where the user is, and dates holds what the notes must then show.
    void firstSwitchOnWritesTheSampleNotes_data()
    {
        QTest::addColumn<QDateTime>("now");
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<Dates>("dates");

        QTest::newRow("a Friday in May")
            << utc(2024, 5, 3, 10) << QByteArray("UTC")
            << Dates { { u"T"_s, u"2024-05-03"_s }, { u"D-3"_s, u"2024-04-30"_s },
                   { u"D-1"_s, u"2024-05-02"_s }, { u"D0"_s, u"2024-05-03"_s },
                   { u"D+2"_s, u"2024-05-05"_s }, { u"D+5"_s, u"2024-05-08"_s },
                   { u"D+7"_s, u"2024-05-10"_s }, { u"D+14"_s, u"2024-05-17"_s } };
        // 23:30 in Berlin on the eve of the change to summer time: dates step by calendar
        // days, not by 24 hours (which would land a day late after the change).
        QTest::newRow("Berlin before the clocks go forward")
            << utc(2024, 3, 30, 22, 30) << QByteArray("Europe/Berlin")
            << Dates { { u"T"_s, u"2024-03-30"_s }, { u"D-3"_s, u"2024-03-27"_s },
                   { u"D-1"_s, u"2024-03-29"_s }, { u"D0"_s, u"2024-03-30"_s },
                   { u"D+2"_s, u"2024-04-01"_s }, { u"D+5"_s, u"2024-04-04"_s },
                   { u"D+7"_s, u"2024-04-06"_s }, { u"D+14"_s, u"2024-04-13"_s } };
        // 04:30 UTC on 1 January is 23:30 on 31 December in New York, so today is 2024-12-31 and
        // D+2 crosses into 2025-01-02.
        QTest::newRow("New York evening, already the next day in UTC")
            << utc(2025, 1, 1, 4, 30) << QByteArray("America/New_York")
            << Dates { { u"T"_s, u"2024-12-31"_s }, { u"D-3"_s, u"2024-12-28"_s },
                   { u"D-1"_s, u"2024-12-30"_s }, { u"D0"_s, u"2024-12-31"_s },
                   { u"D+2"_s, u"2025-01-02"_s }, { u"D+5"_s, u"2025-01-05"_s },
                   { u"D+7"_s, u"2025-01-07"_s }, { u"D+14"_s, u"2025-01-14"_s } };
    }

    void firstSwitchOnWritesTheSampleNotes()
    {
        QFETCH(QDateTime, now);
        QFETCH(QByteArray, zone);
        // The alias is required here: the comma in QMap<QString, QString> would split the macro's
        // arguments.
        QFETCH(Dates, dates);

        Fixture f;
        f.clock.setNow(now);
        f.clock.setZone(QTimeZone(zone));
        f.defaults.setBoolean(u"demoModeEnabled"_s, true);

        const QList<Vault> vaults = f.demo.demoVaults();
        QCOMPARE(vaults.size(), 1);
        const Vault &vault = vaults.first();
        QCOMPARE(vault.id, u"demo-vault"_s);
        QCOMPARE(vault.name, u"Demo Vault"_s);
        QCOMPARE(vault.folderPath(), f.folder);
        QVERIFY(vault.isDefault);
        QVERIFY(!vault.isManual);
        QVERIFY(vault.isValid());

        const QString daily = dates.value(u"T"_s);
        // The full listing is compared, so an extra file fails the test as well as a missing one.
        QCOMPARE(f.entries(),
            (QStringList { u".obsidian"_s, daily + u".md"_s, u"Errands.md"_s, u"Inbox.md"_s,
                u"Project Alpha.md"_s, u"Welcome.md"_s }));
        QCOMPARE(readFile(f.folder + u"/.obsidian/app.json"_s), QByteArray("{}"));
        // Byte for byte, with no line break after the last line.
        for (const QString &name : { u"Welcome"_s, u"Errands"_s, u"Project Alpha"_s, u"Inbox"_s }) {
            QCOMPARE(QString::fromUtf8(readFile(f.note(name))), fixture(name + u".md"_s, dates));
        }
        QCOMPARE(QString::fromUtf8(readFile(f.note(daily))), fixture(u"daily.md"_s, dates));
    }

    // Quick add in the demo vault must find the sample daily note, and selecting the vault
    // must find a grant for it.
    void demoVaultWorksWithTheRestOfTheProgram()
    {
        Fixture f;
        // 23:30 UTC is already 01:30 on 4 May in Berlin. The note's writer and the resolver must
        // both use the local day, or they would disagree on the file name.
        f.clock.setNow(utc(2024, 5, 3, 23, 30));
        f.clock.setZone(QTimeZone("Europe/Berlin"));
        f.defaults.setBoolean(u"demoModeEnabled"_s, true);
        // With an empty list, value(0) gives a default Vault where first() would be invalid, so
        // the checks below fail in an orderly way.
        const Vault vault = f.demo.demoVaults().value(0);

        VaultManager manager(f.access, f.defaults, f.clock, f.folder, f.home.tracePath());
        const std::optional<QUrl> url = DailyNoteResolver::dailyNoteURL(
            vault, DailyNoteResolver::source(vault, manager, f.defaults), f.clock.context());
        QVERIFY(url);
        QCOMPARE(url->toLocalFile(), f.note(u"2024-05-04"_s));
        QVERIFY(QFileInfo::exists(url->toLocalFile()));

        QVERIFY(f.access.hasBookmark(u"demo-vault"_s));
        QCOMPARE(f.access.beginLongLivedAccess(u"demo-vault"_s), std::optional(vault.path));
        QVERIFY(f.access.vaultsWithBrokenBookmarks().isEmpty());
    }

    void aGrantIsStoredForAnExistingFolder()
    {
        Fixture f;
        // Creates the folder while the key is still unset. With the stored bookmarks then removed,
        // the one found at the end must come from demoVaults().
        f.demo.createDemoVault();
        f.defaults.remove(u"VaultBookmarks"_s);
        f.defaults.setBoolean(u"demoModeEnabled"_s, true);
        QCOMPARE(f.demo.demoVaults().size(), 1);
        QVERIFY(f.access.hasBookmark(u"demo-vault"_s));
    }

    void refreshOnALaterDay()
    {
        Fixture f;
        f.demo.createDemoVault();
        writeFile(f.note(u"Welcome"_s), "edited by the user\n");
        writeFile(f.folder + u"/.obsidian/app.json"_s, R"({"theme":"dark"})");
        QVERIFY(QFile::remove(f.note(u"Errands"_s)));

        f.clock.setNow(utc(2024, 5, 10, 8));
        // The second run rewrites app.json, leaves the edited note and the old daily note alone,
        // and adds a daily note for the new day.
        f.demo.createDemoVault();

        QCOMPARE(readFile(f.folder + u"/.obsidian/app.json"_s), QByteArray("{}"));
        QCOMPARE(readFile(f.note(u"Welcome"_s)), QByteArray("edited by the user\n"));
        QVERIFY(QFileInfo::exists(f.note(u"2024-05-03"_s)));
        QVERIFY(QFileInfo::exists(f.note(u"2024-05-10"_s)));
        // The deleted note comes back with dates from the new day.
        const QString errands = QString::fromUtf8(readFile(f.note(u"Errands"_s)));
        // Eggs carries the new day and the passport falls seven days later. Dates kept from the
        // first run would read 2024-05-03 and 2024-05-10.
        QVERIFY(errands.contains(u"- [x] Eggs ✅ 2024-05-10\n"_s));
        QVERIFY(errands.contains(u"- [ ] Renew passport 🔺 📅 2024-05-17\n"_s));
    }

    void noProgramFolderMeansNoDemoVault()
    {
        Fixture f;
        DemoModeManager homeless(f.defaults, f.clock, f.access, QString());
        // With the key on, the empty list can only be due to the empty folder path.
        f.defaults.setBoolean(u"demoModeEnabled"_s, true);
        homeless.createDemoVault();
        QCOMPARE(homeless.demoVaults(), QList<Vault>());
        QVERIFY(!f.access.hasBookmark(u"demo-vault"_s));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::DemoModeManagerTest)
#include "demomodemanagertest.moc"
