/*
 * Tests how the daily note of a vault is located, named and created: which settings win, how
 * Moment patterns turn into names, how templates are rendered and which paths are refused. A slot
 * ending in _data supplies the rows for the slot of the same name, which runs once for each row.
 * Tests that touch files build a Fixture, a real vault with a folder beside it in a temporary
 * tree, and pass in a pinned date, so the results do not depend on today. Refusals are checked by
 * the missing result, the number of logged texts and the untouched folders around the vault.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>

#include <sys/stat.h>

#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "platform/logging/log.h"
#include "testlib/fakeclock.h"
#include "testlib/obsidianhome.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/obsidian/dailynoteresolver.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

using Origin = DailyNoteResolver::Source::Origin;

// Both are relative to the root of the TempVault. The vault lies three levels down, so a path
// climbing one to three levels still lands in the temporary tree, where a test can see what was
// made.
const QString vaultFolder = u"home/user/vault"_s;
const QString outsideFolder = u"home/user/outside"_s;

// The zone decides which calendar day the instant falls on, so one instant can give two different
// notes.
DateContext at(const QDateTime &instant, const QByteArray &zone = "UTC")
{
    return DateContext::at(instant, QTimeZone(zone));
}

QDateTime utc(int year, int month, int day, int hour = 10, int minute = 0)
{
    return QDateTime(QDate(year, month, day), QTime(hour, minute), QTimeZone::utc());
}

// Friday 3 May 2024, 10:00 UTC.
const DateContext friday = at(utc(2024, 5, 3));

// A QVariant without a value becomes nullopt, while one holding an empty string stays an empty
// string. The rows need both, since an empty folder means the vault root and not a missing
// setting.
std::optional<QString> optionalString(const QVariant &value)
{
    return value.isNull() ? std::nullopt : std::optional<QString>(value.toString());
}

// A vault at <tmp>/home/user/vault with a sibling folder outside it, the program's settings
// store and a vault manager to read Obsidian's Daily Notes settings through.
struct Fixture {
    // Members are built from top to bottom, and later ones are made from earlier ones: the access
    // manager from settings and grants, the manager from both and the clock, the vault from the
    // disk. Keep that order.
    Test::ObsidianHome home;
    SettingsStore defaults { home.defaultsPath() };
    FolderGrants grants;
    FolderAccessManager access { defaults, grants, home.configCandidates() };
    Test::FakeClock clock;
    VaultManager manager { access, defaults, clock, home.root() + u"/DemoVault"_s,
        home.tracePath() };
    // No marker at the temporary root: ".obsidian" belongs in the vault folder three levels below,
    // where the constructor puts it.
    TempVault disk { {}, TempVault::Marker::None };
    Vault vault { u"v1"_s, u"Notes"_s, QUrl::fromLocalFile(disk.path(vaultFolder)) };

    Fixture()
    {
        disk.makeFolder(vaultFolder + u"/.obsidian"_s);
        // Exists from the start, so a path that climbs out or a link that points there would find
        // a real folder.
        disk.makeFolder(outsideFolder);
    }

    QString relative(const QString &path) const { return vaultFolder + u'/' + path; }
    void write(const QString &path, const QByteArray &bytes) const
    {
        disk.write(relative(path), bytes);
    }
    // Writes the file Obsidian keeps its Daily Notes settings in. The bytes go out unchecked, so a
    // test can also store broken JSON.
    void writeSettings(const QByteArray &json) const
    {
        write(u".obsidian/daily-notes.json"_s, json);
    }
    // The path of a URL below the vault folder, or "<none>" / "<outside>".
    QString inVault(const std::optional<QUrl> &url) const
    {
        if (!url)
            return u"<none>"_s;
        // The final slash keeps a sibling such as "vault.md" from passing as inside. The
        // comparison is on text alone and resolves no symlinks, so a note below a linked folder is
        // shown under the link's name.
        const QString prefix = disk.path(vaultFolder) + u'/';
        const QString path = url->toLocalFile();
        return path.startsWith(prefix) ? path.mid(prefix.size()) : u"<outside>"_s;
    }
};

// The same text inVault() gives for a missing URL, so missing strings and missing URLs are checked
// alike.
const QString none = u"<none>"_s;

// Makes a missing value visible in a failed comparison and keeps it apart from an empty string.
QString orNone(const std::optional<QString> &value)
{
    return value.value_or(none);
}

} // namespace

} // namespace Quorrel

// The test columns carry these types as metatypes. The macro has to stand outside any namespace,
// which is why Quorrel is closed before it and opened again after it.
Q_DECLARE_METATYPE(Quorrel::DateContext)
Q_DECLARE_METATYPE(Quorrel::DailyNoteResolver::Source::Origin)

namespace Quorrel {

// Each slot that needs files or settings makes its own Fixture, so no test or row sees what
// another left behind.
class DailyNoteResolverTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The rows show the order of choice. The program's override counts only when a folder and a
    // non-empty format are both set; otherwise Obsidian's settings are used, and without readable
    // ones the vault root with yyyy-MM-dd. An override changes folder and format only, so the
    // template still comes from Obsidian.
    void source_data()
    {
        QTest::addColumn<QVariant>("folderOverride"); // null: no key
        QTest::addColumn<QVariant>("formatOverride");
        QTest::addColumn<QByteArray>("settings"); // empty: no daily-notes.json
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QVariant>("templatePath");
        QTest::addColumn<Origin>("origin");

        // The template has a space in front and a newline behind (the \n is a JSON escape), and
        // the rows expect it trimmed to "Templates/Daily".
        const QByteArray settings
            = R"({"folder":"Journal","format":"YYYY/MM/YYYY-MM-DD","template":" Templates/Daily\n"})";
        const QVariant absent;
        // The empty folder is a real value here and picks the vault root over Obsidian's
        // "Journal".
        QTest::newRow("override pair at the root, template from Obsidian")
            << QVariant(u""_s) << QVariant(u"YYYY-MM-DD"_s) << settings << u""_s << u"YYYY-MM-DD"_s
            << QVariant(u"Templates/Daily"_s) << Origin::AppOverride;
        QTest::newRow("override pair without Obsidian settings")
            << QVariant(u"Log"_s) << QVariant(u"yyyy"_s) << QByteArray() << u"Log"_s << u"yyyy"_s
            << absent << Origin::AppOverride;
        QTest::newRow("folder override alone")
            << QVariant(u"Daily"_s) << absent << settings << u"Journal"_s << u"YYYY/MM/YYYY-MM-DD"_s
            << QVariant(u"Templates/Daily"_s) << Origin::ObsidianConfig;
        // An empty format makes the pair incomplete, so the folder override is dropped with it
        // instead of being mixed with Obsidian's format.
        QTest::newRow("folder override with an empty format")
            << QVariant(u"Daily"_s) << QVariant(u""_s) << settings << u"Journal"_s
            << u"YYYY/MM/YYYY-MM-DD"_s << QVariant(u"Templates/Daily"_s) << Origin::ObsidianConfig;
        QTest::newRow("folder override alone, no Obsidian settings")
            << QVariant(u"Daily"_s) << absent << QByteArray() << u""_s << u"yyyy-MM-dd"_s << absent
            << Origin::Fallback;
        QTest::newRow("format override alone")
            << absent << QVariant(u"YYYY"_s) << settings << u"Journal"_s << u"YYYY/MM/YYYY-MM-DD"_s
            << QVariant(u"Templates/Daily"_s) << Origin::ObsidianConfig;
        QTest::newRow("no override")
            << absent << absent << settings << u"Journal"_s << u"YYYY/MM/YYYY-MM-DD"_s
            << QVariant(u"Templates/Daily"_s) << Origin::ObsidianConfig;
        // The empty format is handed on as it stands and the origin stays Obsidian's. Only
        // dailyNoteURL() turns it into the default name, as its "empty format" row shows.
        QTest::newRow("Obsidian settings with an empty format")
            << absent << absent << QByteArray(R"({"folder":"","format":""})") << u""_s << u""_s
            << absent << Origin::ObsidianConfig;
        // Broken JSON has the same result as no file at all.
        QTest::newRow("unreadable Obsidian settings")
            << absent << absent << QByteArray("{not json") << u""_s << u"yyyy-MM-dd"_s << absent
            << Origin::Fallback;
        QTest::newRow("nothing at all") << absent << absent << QByteArray() << u""_s
                                        << u"yyyy-MM-dd"_s << absent << Origin::Fallback;
    }

    void source()
    {
        QFETCH(QVariant, folderOverride);
        QFETCH(QVariant, formatOverride);
        QFETCH(QByteArray, settings);
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(QVariant, templatePath);
        QFETCH(Origin, origin);

        Fixture f;
        if (!settings.isEmpty())
            f.writeSettings(settings);
        // A nullopt leaves that key unset, so the rows without an override start from an empty
        // store.
        DailyNoteResolver::setOverride(
            f.vault, optionalString(folderOverride), optionalString(formatOverride), f.defaults);
        // Another vault's override must not leak into this one.
        f.defaults.setString(DailyNoteResolver::folderOverrideKey(u"other"_s), u"Elsewhere"_s);
        // With both keys set, the other vault has a complete override, which would win in every
        // row if the vault id were ignored.
        f.defaults.setString(DailyNoteResolver::formatOverrideKey(u"other"_s), u"YYYY"_s);

        const DailyNoteResolver::Source expected { folder, format, optionalString(templatePath),
            origin };
        QCOMPARE(DailyNoteResolver::source(f.vault, f.manager, f.defaults), expected);
    }

    // Pins the exact spelling of the stored keys. The id goes in unchanged, slash and dots
    // included, so a different spelling would lose the overrides users have already saved.
    void overrideKeys()
    {
        Fixture f;
        const Vault odd { u"id/with.dots"_s, u"Odd"_s, f.vault.path };
        DailyNoteResolver::setOverride(odd, u""_s, u"YYYY"_s, f.defaults);
        QCOMPARE(orNone(f.defaults.string(u"qrl.vault.id/with.dots.qrlDailyNoteFolder"_s)), u""_s);
        QCOMPARE(
            orNone(f.defaults.string(u"qrl.vault.id/with.dots.qrlDailyNoteFormat"_s)), u"YYYY"_s);

        // Clearing both returns the vault to Obsidian's settings.
        DailyNoteResolver::setOverride(odd, std::nullopt, std::nullopt, f.defaults);
        QVERIFY(!f.defaults.contains(u"qrl.vault.id/with.dots.qrlDailyNoteFolder"_s));
        QVERIFY(!f.defaults.contains(u"qrl.vault.id/with.dots.qrlDailyNoteFormat"_s));
    }

    // Each origin has to survive the way to its name and back. The names are also pinned one by
    // one, since a round trip alone would pass with any distinct names.
    void originNames()
    {
        for (const Origin origin :
            { Origin::AppOverride, Origin::ObsidianConfig, Origin::Fallback })
            QCOMPARE(DailyNoteResolver::Source::originFromName(
                         DailyNoteResolver::Source::originName(origin)),
                origin);
        QCOMPARE(DailyNoteResolver::Source::originName(Origin::AppOverride), u"appOverride"_s);
        QCOMPARE(
            DailyNoteResolver::Source::originName(Origin::ObsidianConfig), u"obsidianConfig"_s);
        QCOMPARE(DailyNoteResolver::Source::originName(Origin::Fallback), u"fallback"_s);
        // Names are matched by case, and an unknown or empty one gives nullopt instead of a
        // default origin.
        QCOMPARE(DailyNoteResolver::Source::originFromName(u"AppOverride"), std::nullopt);
        QCOMPARE(DailyNoteResolver::Source::originFromName(u""), std::nullopt);
    }

    // Each row holds a Moment pattern, the LDML pattern it becomes and the final name. Ordinals,
    // ISO weeks and the lower-case meridiem are worked out for the row's date and put in as quoted
    // text, which is why the conversion needs a date and its result holds for that date only.
    void momentToDateFormat_data()
    {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QDateTime>("instant");
        QTest::addColumn<QString>("ldml");
        QTest::addColumn<QString>("name");

        const QDateTime may3 = utc(2024, 5, 3);
        QTest::newRow("Obsidian's default")
            << u"YYYY-MM-DD"_s << may3 << u"yyyy-MM-dd"_s << u"2024-05-03"_s;
        QTest::newRow("LDML passes through")
            << u"yyyy-MM-dd"_s << may3 << u"yyyy-MM-dd"_s << u"2024-05-03"_s;
        QTest::newRow("nested folders") << u"YYYY/MM/YYYY-MM-DD"_s << may3
                                        << u"yyyy/MM/yyyy-MM-dd"_s << u"2024/05/2024-05-03"_s;
        // In LDML a D is the day of the year, so one passed through unchanged would give 124 in
        // place of 3.
        QTest::newRow("single D is the day of the month")
            << u"MMMM D, YYYY"_s << may3 << u"MMMM d, yyyy"_s << u"May 3, 2024"_s;
        QTest::newRow("weekday and ordinal day")
            << u"dddd, MMMM Do YYYY"_s << may3 << u"EEEE, MMMM '3rd' yyyy"_s
            << u"Friday, May 3rd 2024"_s;
        // Lower-case ddd is the short weekday in Moment and becomes EEE, since d in LDML is a day
        // of the month.
        QTest::newRow("short names")
            << u"ddd D MMM YY"_s << may3 << u"EEE d MMM yy"_s << u"Fri 3 May 24"_s;
        QTest::newRow("bracketed text") << u"[Week] ww"_s << may3 << u"'Week' ww"_s << u"Week 18"_s;
        // Inside LDML quotes an apostrophe is written twice, so it's becomes 'it''s'.
        QTest::newRow("bracket holding an apostrophe")
            << u"[it's] YYYY"_s << may3 << u"'it''s' yyyy"_s << u"it's 2024"_s;
        QTest::newRow("unmatched bracket is text") << u"[[x]"_s << may3 << u"'[x'"_s << u"[x"_s;
        QTest::newRow("LDML quotes pass through")
            << u"YYYY 'Notes' MM"_s << may3 << u"yyyy 'Notes' MM"_s << u"2024 Notes 05"_s;
        // LDML reserves every ASCII letter, so the T has to be quoted to come out as itself.
        QTest::newRow("letter that is no field stays text")
            << u"YYYY-MM-DDTHH:mm"_s << may3 << u"yyyy-MM-dd'T'HH:mm"_s << u"2024-05-03T10:00"_s;
        // The C++ literal holds one backslash. It protects the whole field after it, so the first
        // YYYY stays text and the second becomes the year.
        QTest::newRow("backslash escape")
            << u"\\YYYY YYYY"_s << may3 << u"'YYYY' yyyy"_s << u"YYYY 2024"_s;
        // 3 May 2024 is day 31 + 29 + 31 + 30 + 3 = 124, with February counted for a leap year.
        QTest::newRow("day of the year")
            << u"DDD DDDD DDDo"_s << may3 << u"D DDD '124th'"_s << u"124 124 124th"_s;
        QTest::newRow("upper-case meridiem") << u"h:mm A"_s << may3 << u"h:mm a"_s << u"10:00 AM"_s;
        // LDML's a gives capitals, as the row above shows, so the small "pm" for 15:00 is put in
        // as text.
        QTest::newRow("lower-case meridiem")
            << u"h:mm a"_s << utc(2024, 5, 3, 15) << u"h:mm 'pm'"_s << u"3:00 pm"_s;
        QTest::newRow("ISO week") << u"GGGG-[W]WW"_s << may3 << u"'2024'-'W18'"_s << u"2024-W18"_s;
        // 1 January 2021 is a Friday. Its ISO week holds Thursday 31 December 2020 and so is week
        // 53 of 2020; the calendar year would give a wrong 2021.
        QTest::newRow("ISO week of a January day")
            << u"GGGG-[W]WW"_s << utc(2021, 1, 1) << u"'2020'-'W53'"_s << u"2020-W53"_s;
        // Friday is weekday 5, May is month 5, and May lies in quarter 2.
        QTest::newRow("weekday ordinal and month ordinal")
            << u"do Mo Qo"_s << may3 << u"'5th' '5th' '2nd'"_s << u"5th 5th 2nd"_s;
        // D becomes d, and the dd after it would join it to a single ddd field. The second field
        // is therefore put in as finished text, so 3 and 03 give "303".
        QTest::newRow("fields of one letter never merge")
            << u"Ddd"_s << may3 << u"d'03'"_s << u"303"_s;
        // The ending follows the last digit (1st, 2nd, 3rd, otherwise th), except that 11, 12 and
        // 13 take th.
        QTest::newRow("1st") << u"Do"_s << utc(2024, 1, 1) << u"'1st'"_s << u"1st"_s;
        QTest::newRow("2nd") << u"Do"_s << utc(2024, 1, 2) << u"'2nd'"_s << u"2nd"_s;
        QTest::newRow("4th") << u"Do"_s << utc(2024, 1, 4) << u"'4th'"_s << u"4th"_s;
        QTest::newRow("11th") << u"Do"_s << utc(2024, 1, 11) << u"'11th'"_s << u"11th"_s;
        QTest::newRow("12th") << u"Do"_s << utc(2024, 1, 12) << u"'12th'"_s << u"12th"_s;
        QTest::newRow("13th") << u"Do"_s << utc(2024, 1, 13) << u"'13th'"_s << u"13th"_s;
        QTest::newRow("21st") << u"Do"_s << utc(2024, 1, 21) << u"'21st'"_s << u"21st"_s;
        QTest::newRow("22nd") << u"Do"_s << utc(2024, 1, 22) << u"'22nd'"_s << u"22nd"_s;
        QTest::newRow("23rd") << u"Do"_s << utc(2024, 1, 23) << u"'23rd'"_s << u"23rd"_s;
        QTest::newRow("31st") << u"Do"_s << utc(2024, 1, 31) << u"'31st'"_s << u"31st"_s;
        // 21 April is day 31 + 29 + 31 + 21 = 112. It shows that the last two digits decide the
        // exception, as a test for 12 alone would give "112nd".
        QTest::newRow("112th") << u"DDDo"_s << utc(2024, 4, 21) << u"'112th'"_s << u"112th"_s;
    }

    void momentToDateFormat()
    {
        QFETCH(QString, pattern);
        QFETCH(QDateTime, instant);
        QFETCH(QString, ldml);
        QFETCH(QString, name);

        const DateContext date = at(instant);
        QCOMPARE(DailyNoteResolver::momentToDateFormat(pattern, date), ldml);
        // formatDate() gets the Moment pattern and not the converted one, so a row checks the
        // conversion and the whole way to the name separately.
        QCOMPARE(orNone(DailyNoteResolver::formatDate(pattern, date)), name);
    }

    // The expected path is the trimmed folder, the formatted name and ".md", joined below the
    // vault with extra slashes and inner dot-dots removed. An empty or blank format gives the
    // default date name.
    void dailyNoteURL_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("format");
        QTest::addColumn<DateContext>("date");
        QTest::addColumn<QString>("path");

        QTest::newRow("fallback") << u""_s << u"yyyy-MM-dd"_s << friday << u"2024-05-03.md"_s;
        QTest::newRow("Obsidian's default")
            << u""_s << u"YYYY-MM-DD"_s << friday << u"2024-05-03.md"_s;
        QTest::newRow("empty format") << u""_s << u""_s << friday << u"2024-05-03.md"_s;
        QTest::newRow("blank format")
            << u"Daily"_s << u" \t "_s << friday << u"Daily/2024-05-03.md"_s;
        // Slashes in the pattern make folders, so the note can lie deeper than the configured
        // folder.
        QTest::newRow("sub-folders from the pattern")
            << u"Journal"_s << u"YYYY/MM/YYYY-MM-DD"_s << friday
            << u"Journal/2024/05/2024-05-03.md"_s;
        QTest::newRow("long name") << u"Daily"_s << u"dddd, MMMM Do YYYY"_s << friday
                                   << u"Daily/Friday, May 3rd 2024.md"_s;
        QTest::newRow("day of the month")
            << u""_s << u"MMMM D, YYYY"_s << friday << u"May 3, 2024.md"_s;
        QTest::newRow("week") << u""_s << u"[Week] ww"_s << friday << u"Week 18.md"_s;
        QTest::newRow("folder trimmed")
            << u" \tDaily \n"_s << u"YYYY-MM-DD"_s << friday << u"Daily/2024-05-03.md"_s;
        QTest::newRow("nested folder with a final slash")
            << u"Notes/Daily/"_s << u"YYYY-MM-DD"_s << friday << u"Notes/Daily/2024-05-03.md"_s;
        // A slash in front, here or in the folder, counts from the vault root and not from the
        // root of the file system.
        QTest::newRow("pattern starting with a slash")
            << u""_s << u"/YYYY/MM-DD"_s << friday << u"2024/05-03.md"_s;
        QTest::newRow("folder written from the root")
            << u"/Daily"_s << u"YYYY-MM-DD"_s << friday << u"Daily/2024-05-03.md"_s;
        QTest::newRow("dot-dot that stays inside")
            << u"Daily/../Journal"_s << u"YYYY-MM-DD"_s << friday << u"Journal/2024-05-03.md"_s;
        // 23:30 UTC is 01:30 the next day in Berlin, two hours ahead in summer, so weekday and
        // date both move on.
        QTest::newRow("late evening in Berlin is the next day")
            << u""_s << u"dddd YYYY-MM-DD"_s << at(utc(2024, 5, 3, 23, 30), "Europe/Berlin")
            << u"Saturday 2024-05-04.md"_s;
        // The same moment is 19:30 in New York, four hours behind, and still Friday.
        QTest::newRow("same instant in New York")
            << u""_s << u"dddd YYYY-MM-DD"_s << at(utc(2024, 5, 3, 23, 30), "America/New_York")
            << u"Friday 2024-05-03.md"_s;
    }

    void dailyNoteURL()
    {
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(DateContext, date);
        QFETCH(QString, path);

        Fixture f;
        // The Source is made by hand, so only the building of the path is tested and no settings
        // are read.
        const DailyNoteResolver::Source source { folder, format, std::nullopt, Origin::Fallback };
        QCOMPARE(f.inVault(DailyNoteResolver::dailyNoteURL(f.vault, source, date)), path);
    }

    void symlinksThatStayInside()
    {
        Fixture f;
        f.disk.makeFolder(f.relative(u"Journal"_s));
        // The target is relative and is resolved from the link's own folder, so it means Journal
        // inside the vault.
        f.disk.symlink(f.relative(u"Daily"_s), u"Journal"_s);
        const DailyNoteResolver::Source source { u"Daily"_s, u"YYYY-MM-DD"_s, std::nullopt,
            Origin::Fallback };
        // The note keeps the name it was configured with: Daily, not the Journal behind the link.
        QCOMPARE(f.inVault(DailyNoteResolver::dailyNoteURL(f.vault, source, friday)),
            u"Daily/2024-05-03.md"_s);

        // The vault itself reached through a symlink.
        f.disk.symlink(u"home/user/link"_s, u"vault"_s);
        const Vault linked { u"v1"_s, u"Notes"_s,
            QUrl::fromLocalFile(f.disk.path(u"home/user/link"_s)) };
        const std::optional<QUrl> url = DailyNoteResolver::dailyNoteURL(linked, source, friday);
        QVERIFY(url);
        // The URL starts with the path the vault was opened by. A check that compared resolved
        // note paths with the unresolved root would refuse this vault altogether.
        QCOMPARE(url->toLocalFile(), f.disk.path(u"home/user/link/Daily/2024-05-03.md"_s));
    }

    // Settings come from a file inside the vault that may be synced or shared: they may not
    // make the program create or read anything outside the vault folder.
    void refusesNotesOutsideTheVault_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("format");
        QTest::addColumn<QString>("link"); // "name -> target" made inside the vault first

        QTest::newRow("folder climbing out") << u"../outside"_s << u"YYYY-MM-DD"_s << QString();
        QTest::newRow("folder into the home's autostart")
            << u"../../.config/autostart"_s << u"YYYY-MM-DD"_s << QString();
        // The slash means the vault root, so "/.." is the folder above the vault.
        QTest::newRow("folder climbing from the root") << u"/.."_s << u"YYYY-MM-DD"_s << QString();
        QTest::newRow("pattern climbing out") << u""_s << u"../YYYY-MM-DD"_s << QString();
        // Bracketed text is copied into the name letter for letter, so the dots and slashes in it
        // act as path parts. The check has to look at the finished path and not at the pattern.
        QTest::newRow("bracketed climb in the pattern")
            << u"Daily"_s << u"[../../outside]/YYYY"_s << QString();
        // This leads to "vault.md" next to the vault. Its path begins with the same characters as
        // the vault's, so a prefix comparison without the final slash would accept it.
        QTest::newRow("a file beside the vault folder") << u""_s << u"[../vault]"_s << QString();
        QTest::newRow("folder symlinked outside")
            << u"Daily"_s << u"YYYY-MM-DD"_s << u"Daily -> ../outside"_s;
        // "@" is replaced by the absolute path of the outside folder, which is known only once the
        // Fixture exists. Deeper does not exist there, so the link has to be found among the
        // parents of a missing folder.
        QTest::newRow("folder symlinked to an absolute path outside")
            << u"Daily/Deeper"_s << u"YYYY-MM-DD"_s << u"Daily -> @outside"_s;
        QTest::newRow("note symlinked outside")
            << u""_s << u"YYYY-MM-DD"_s << u"2024-05-03.md -> ../outside/secret.md"_s;
        // The target is missing, so creating the note through this link would make absent.md
        // outside the vault.
        QTest::newRow("dangling note symlink")
            << u""_s << u"YYYY-MM-DD"_s << u"2024-05-03.md -> ../outside/absent.md"_s;
        // The file opened would be the name up to the NUL, not the one checked.
        QTest::newRow("NUL in the folder") << u"Inbox.md\u0000"_s << u"YYYY-MM-DD"_s << QString();
        QTest::newRow("NUL in the pattern") << u""_s << u"[Inbox.md\u0000]YYYY"_s << QString();
    }

    void refusesNotesOutsideTheVault()
    {
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(QString, link);

        Fixture f;
        f.disk.write(outsideFolder + u"/secret.md"_s, QByteArray("keep"));
        if (!link.isEmpty()) {
            // Splits the row's "name -> target". A target without "@" is used as written, so the
            // system resolves it from the folder the link lies in.
            const QStringList parts = link.split(u" -> "_s);
            const QString target
                = parts.at(1).startsWith(u'@') ? f.disk.path(outsideFolder) : parts.at(1);
            f.disk.symlink(f.relative(parts.at(0)), target);
        }
        // Both listings are taken after the link is made and before the first call, so a
        // difference later can only come from the code under test.
        const QStringList outsideBefore = f.disk.entries(outsideFolder);
        const QStringList homeBefore = f.disk.entries(u"home"_s);

        Log::Capture capture;
        const DailyNoteResolver::Source source { folder, format, std::nullopt, Origin::Fallback };
        QCOMPARE(f.inVault(DailyNoteResolver::dailyNoteURL(f.vault, source, friday)), none);
        // One refusal gives one logged text; the clear() below lets the second half count from
        // zero again.
        QCOMPARE(capture.texts(u"DailyNoteResolver").size(), 1);

        // The program's own override is held to the same rule, and nothing is created.
        capture.clear();
        // The same folder and format now arrive through the stored override. ensureDailyNote()
        // chooses its source by itself and must refuse them as well.
        DailyNoteResolver::setOverride(f.vault, folder, format, f.defaults);
        QCOMPARE(
            f.inVault(DailyNoteResolver::ensureDailyNote(f.vault, f.manager, friday, f.defaults)),
            none);
        QCOMPARE(capture.texts(u"DailyNoteResolver").size(), 1);
        QCOMPARE(f.disk.entries(outsideFolder), outsideBefore);
        // Listing "home" catches the autostart row, whose path would leave a ".config" folder
        // beside "user".
        QCOMPARE(f.disk.entries(u"home"_s), homeBefore);
        // The listings compare names only, so the content is read as well to show that the note
        // symlink was not written through.
        QCOMPARE(f.disk.read(outsideFolder + u"/secret.md"_s), QByteArray("keep"));
    }

    // Placeholder names match in capitals or small letters. Without a pattern, date gives the
    // YYYY-MM-DD form and time the HH:mm form; whatever does not match exactly stays in the text
    // as it is.
    void renderTemplate_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("rendered");

        QTest::newRow("date") << u"{{date}}"_s << u"2024-05-03"_s;
        QTest::newRow("name in capitals") << u"{{DATE}}"_s << u"2024-05-03"_s;
        QTest::newRow("time") << u"{{time}}"_s << u"10:07"_s;
        QTest::newRow("time with a pattern") << u"{{time:HH}}"_s << u"10"_s;
        QTest::newRow("date with a Moment pattern")
            << u"{{date:dddd, MMMM Do}}"_s << u"Friday, May 3rd"_s;
        // Everything behind the colon belongs to the pattern, so the space comes out in the
        // result.
        QTest::newRow("pattern keeps its space") << u"{{date: YYYY}}"_s << u" 2024"_s;
        QTest::newRow("time with a date pattern") << u"{{Time:YYYY}}"_s << u"2024"_s;
        QTest::newRow("two placeholders")
            << u"# {{date}}\nstarted {{time}} — ok"_s << u"# 2024-05-03\nstarted 10:07 — ok"_s;
        // The calendar emoji takes two UTF-16 units in a QString, so a position counted in
        // characters would cut the text in the wrong place.
        QTest::newRow("after an emoji") << u"📅 {{date}} ✅"_s << u"📅 2024-05-03 ✅"_s;
        QTest::newRow("empty pattern left alone") << u"{{date:}}"_s << u"{{date:}}"_s;
        QTest::newRow("other names left alone")
            << u"{{datetime}} {{title}}"_s << u"{{datetime}} {{title}}"_s;
        QTest::newRow("spaces inside left alone") << u"{{ date }}"_s << u"{{ date }}"_s;
        QTest::newRow("no placeholder") << u"plain\n"_s << u"plain\n"_s;
    }

    void renderTemplate()
    {
        QFETCH(QString, text);
        QFETCH(QString, rendered);
        // 10:07 has a minute below ten, so a lost leading zero would show.
        QCOMPARE(DailyNoteResolver::renderTemplate(text, at(utc(2024, 5, 3, 10, 7))), rendered);
    }

    // Each file's content names the file itself, so the expected text shows which candidate was
    // read and also that its placeholder was rendered.
    void loadTemplate_data()
    {
        QTest::addColumn<QVariant>("templatePath"); // null: none
        QTest::addColumn<QStringList>("files"); // each holds "from <name> {{date}}"
        QTest::addColumn<QString>("content");

        // Daily.md is there, but without a template path no file may be picked up by its name.
        QTest::newRow("no template") << QVariant() << QStringList { u"Daily.md"_s } << none;
        // Both candidates exist here, and the one with ".md" added wins over the name as written.
        QTest::newRow(".md added") << QVariant(u"Templates/Daily"_s)
                                   << QStringList { u"Templates/Daily.md"_s, u"Templates/Daily"_s }
                                   << u"from Templates/Daily.md 2024-05-03"_s;
        QTest::newRow(".md kept") << QVariant(u"Templates/Daily.md"_s)
                                  << QStringList { u"Templates/Daily.md"_s }
                                  << u"from Templates/Daily.md 2024-05-03"_s;
        // Only a small ".md" counts as the extension, so Daily.MD first becomes Daily.MD.md. The
        // next row leaves that file out and shows the fall back to the plain name.
        QTest::newRow("upper-case extension tried with .md first")
            << QVariant(u"Templates/Daily.MD"_s)
            << QStringList { u"Templates/Daily.MD.md"_s, u"Templates/Daily.MD"_s }
            << u"from Templates/Daily.MD.md 2024-05-03"_s;
        QTest::newRow("then as written")
            << QVariant(u"Templates/Daily.MD"_s) << QStringList { u"Templates/Daily.MD"_s }
            << u"from Templates/Daily.MD 2024-05-03"_s;
        QTest::newRow("missing") << QVariant(u"Templates/Daily"_s) << QStringList() << none;
        QTest::newRow("a leading slash stays in the vault")
            << QVariant(u"/Templates/Daily"_s) << QStringList { u"Templates/Daily.md"_s }
            << u"from Templates/Daily.md 2024-05-03"_s;
    }

    void loadTemplate()
    {
        QFETCH(QVariant, templatePath);
        QFETCH(QStringList, files);
        QFETCH(QString, content);

        Fixture f;
        for (const QString &file : std::as_const(files))
            f.write(file, (u"from "_s + file + u" {{date}}"_s).toUtf8());
        const DailyNoteResolver::Source source { QString(), u"YYYY-MM-DD"_s,
            optionalString(templatePath), Origin::ObsidianConfig };
        QCOMPARE(orNone(DailyNoteResolver::loadTemplate(f.vault, source, friday)), content);
    }

    // The rows are short names that the test turns into files, since a pipe or a huge file cannot
    // be given as column data.
    void unreadableTemplatesGiveNothing_data()
    {
        QTest::addColumn<QString>("setup");
        QTest::newRow("invalid UTF-8") << u"bytes"_s;
        QTest::newRow("a folder") << u"folder"_s;
        QTest::newRow("a pipe") << u"pipe"_s;
        QTest::newRow("larger than any template") << u"huge"_s;
    }

    void unreadableTemplatesGiveNothing()
    {
        QFETCH(QString, setup);
        Fixture f;
        const QString file = f.disk.path(f.relative(u"Templates/Daily.md"_s));
        if (setup == u"bytes"_s) {
            // The byte E9 is an accented e in Latin-1. In UTF-8 it opens a sequence of three
            // bytes, which the space after it breaks.
            f.write(u"Templates/Daily.md"_s, QByteArray("caf\xe9 {{date}}"));
        } else if (setup == u"folder"_s) {
            // The folder carries the name without ".md". Daily.md is missing, so the second
            // candidate is tried and turns out not to be a file.
            f.disk.makeFolder(f.relative(u"Templates/Daily"_s));
        } else if (setup == u"pipe"_s) {
            f.disk.makeFolder(f.relative(u"Templates"_s));
            // Opening a pipe for reading in the ordinary way waits for a writer. None ever comes,
            // so a loader that did so would hang this row.
            QCOMPARE(::mkfifo(QFile::encodeName(file).constData(), 0600), 0);
        } else {
            f.write(u"Templates/Daily.md"_s, QByteArray("{{date}}"));
            QFile sparse(file);
            // Stretches the file to 64 MiB, normally without filling the disk. Its first bytes are
            // still a valid placeholder, so a loader that read only the start would return text
            // and fail the row.
            QVERIFY(sparse.resize(64 * 1024 * 1024));
        }
        const DailyNoteResolver::Source source { QString(), u"YYYY-MM-DD"_s, u"Templates/Daily"_s,
            Origin::ObsidianConfig };
        QCOMPARE(orNone(DailyNoteResolver::loadTemplate(f.vault, source, friday)), none);

        // The note is still made, empty.
        f.writeSettings(R"({"folder":"","format":"YYYY-MM-DD","template":"Templates/Daily"})");
        // A template that cannot be used must not stop the user from getting today's note.
        QVERIFY(DailyNoteResolver::ensureDailyNote(f.vault, f.manager, friday, f.defaults));
        QCOMPARE(f.disk.read(f.relative(u"2024-05-03.md"_s)), QByteArray());
    }

    void refusesTemplatesOutsideTheVault_data()
    {
        QTest::addColumn<QString>("templatePath");
        QTest::addColumn<QString>("link");

        // Four levels up from the vault is already above the temporary root.
        QTest::newRow("climbing to the system") << u"../../../../etc/passwd"_s << QString();
        QTest::newRow("climbing to a sibling") << u"../outside/secret"_s << QString();
        QTest::newRow("template symlinked outside")
            << u"Templates/Daily"_s << u"Templates/Daily.md -> ../../outside/secret.md"_s;
        // Here the folder is the link and the file behind it is an ordinary one, so looking at the
        // last path part alone would miss it.
        QTest::newRow("template folder symlinked outside")
            << u"Templates/secret"_s << u"Templates -> ../outside"_s;
        QTest::newRow("NUL in the path") << u"Templates/Daily.md\u0000"_s << QString();
    }

    void refusesTemplatesOutsideTheVault()
    {
        QFETCH(QString, templatePath);
        QFETCH(QString, link);

        Fixture f;
        // The placeholder makes this a usable template, so if it were read its text would appear
        // in the result.
        f.disk.write(outsideFolder + u"/secret.md"_s, QByteArray("private {{date}}"));
        if (!link.isEmpty()) {
            const QStringList parts = link.split(u" -> "_s);
            if (parts.at(0).contains(u'/'))
                f.disk.makeFolder(f.relative(QFileInfo(parts.at(0)).path()));
            // The target is resolved from the link's folder: from Templates, "../../outside"
            // climbs to the vault and then to its parent.
            f.disk.symlink(f.relative(parts.at(0)), parts.at(1));
        }
        const DailyNoteResolver::Source source { QString(), u"YYYY-MM-DD"_s, templatePath,
            Origin::ObsidianConfig };

        Log::Capture capture;
        QCOMPARE(orNone(DailyNoteResolver::loadTemplate(f.vault, source, friday)), none);
        QCOMPARE(capture.texts(u"DailyNoteResolver").size(), 1);

        // Today's note is still made, without the outside file's text.
        capture.clear();
        // Built with QJsonDocument because the NUL in one of the paths has to be escaped to be
        // valid JSON.
        f.writeSettings(
            QJsonDocument(QJsonObject { { u"folder"_s, QString() },
                              { u"format"_s, u"YYYY-MM-DD"_s }, { u"template"_s, templatePath } })
                .toJson());
        const std::optional<QUrl> url
            = DailyNoteResolver::ensureDailyNote(f.vault, f.manager, friday, f.defaults);
        // Only the template is refused; folder and format are fine, so the note gets its usual
        // place.
        QCOMPARE(f.inVault(url), u"2024-05-03.md"_s);
        QCOMPARE(f.disk.read(f.relative(u"2024-05-03.md"_s)), QByteArray());
        QCOMPARE(capture.texts(u"DailyNoteResolver").size(), 2); // refused, then created
    }

    void ensureDailyNoteCreatesFromTheTemplate()
    {
        Fixture f;
        f.writeSettings(
            R"({"folder":"Journal","format":"YYYY/MM/YYYY-MM-DD","template":"Templates/Daily"})");
        // The text ends in "- [ ] " without a newline, and the comparison below expects exactly
        // that, with nothing trimmed or added.
        f.write(u"Templates/Daily.md"_s, "# {{date:dddd, MMMM Do}}\n\nStarted {{time}}\n- [ ] ");

        Log::Capture capture;
        // 07:30 UTC is 09:30 in Berlin in May. The expected "Started 09:30" shows that the
        // template uses the zone of the given date.
        const std::optional<QUrl> url = DailyNoteResolver::ensureDailyNote(
            f.vault, f.manager, at(utc(2024, 5, 3, 7, 30), "Europe/Berlin"), f.defaults);
        QCOMPARE(f.inVault(url), u"Journal/2024/05/2024-05-03.md"_s);
        QCOMPARE(f.disk.readText(f.relative(u"Journal/2024/05/2024-05-03.md"_s)),
            u"# Friday, May 3rd\n\nStarted 09:30\n- [ ] "_s);
        QCOMPARE(capture.texts(u"DailyNoteResolver"),
            QStringList { u"Created daily note at "_s + url->toLocalFile() });
        // Nothing temporary is left behind.
        QCOMPARE(
            f.disk.entries(f.relative(u"Journal/2024/05"_s)), QStringList { u"2024-05-03.md"_s });
    }

    // The empty file matters: a note without content is still the user's and must not be filled
    // from the template.
    void ensureDailyNoteLeavesAnExistingNote_data()
    {
        QTest::addColumn<QByteArray>("existing");
        QTest::newRow("empty file") << QByteArray();
        QTest::newRow("written note") << QByteArray("- [ ] mine\n");
    }

    void ensureDailyNoteLeavesAnExistingNote()
    {
        QFETCH(QByteArray, existing);
        Fixture f;
        f.writeSettings(R"({"folder":"Daily","format":"YYYY-MM-DD","template":"T"})");
        f.write(u"T.md"_s, "template {{date}}");
        f.write(u"Daily/2024-05-03.md"_s, existing);
        // Content alone would not show a rewrite with the same bytes. An unchanged inode shows
        // that no new file was moved into place.
        const quint64 inode = f.disk.inode(f.relative(u"Daily/2024-05-03.md"_s));

        Log::Capture capture;
        const std::optional<QUrl> url
            = DailyNoteResolver::ensureDailyNote(f.vault, f.manager, friday, f.defaults);
        QCOMPARE(f.inVault(url), u"Daily/2024-05-03.md"_s);
        QCOMPARE(f.disk.read(f.relative(u"Daily/2024-05-03.md"_s)), existing);
        QCOMPARE(f.disk.inode(f.relative(u"Daily/2024-05-03.md"_s)), inode);
        // Nothing was created, so nothing is logged.
        QVERIFY(capture.texts(u"DailyNoteResolver").isEmpty());
    }

    void ensureDailyNoteIgnoresAFailedWrite()
    {
        // A file where the note's folder should be: neither folder nor note can be made (a
        // test that holds for root too, unlike a read-only folder).
        Fixture f;
        f.writeSettings(R"({"folder":"Daily","format":"YYYY-MM-DD"})");
        // With a file named Daily in the way, mkpath() and open() fail for any user.
        f.write(u"Daily"_s, "not a folder");

        Log::Capture capture;
        const std::optional<QUrl> url
            = DailyNoteResolver::ensureDailyNote(f.vault, f.manager, friday, f.defaults);
        // The URL comes back although no note exists, so a caller cannot take it as proof that the
        // file is there.
        QCOMPARE(f.inVault(url), u"Daily/2024-05-03.md"_s);
        QVERIFY(capture.texts(u"DailyNoteResolver").isEmpty());
        QCOMPARE(f.disk.read(f.relative(u"Daily"_s)), QByteArray("not a folder"));
    }

    void ensureDailyNoteUsesTheOverride()
    {
        Fixture f;
        f.writeSettings(R"({"folder":"Journal","format":"YYYY-MM-DD","template":"T"})");
        f.write(u"T.md"_s, "from the template");
        // The empty folder moves the note to the vault root, while the template T is still the one
        // from Obsidian's settings.
        DailyNoteResolver::setOverride(f.vault, u""_s, u"MMMM D, YYYY"_s, f.defaults);

        const std::optional<QUrl> url
            = DailyNoteResolver::ensureDailyNote(f.vault, f.manager, friday, f.defaults);
        QCOMPARE(f.inVault(url), u"May 3, 2024.md"_s);
        QCOMPARE(f.disk.read(f.relative(u"May 3, 2024.md"_s)), QByteArray("from the template"));
    }
};

} // namespace Quorrel

// Runs on a QCoreApplication, as no widgets are needed. The include after it brings in moc's
// output, which a Q_OBJECT class defined in a .cpp file needs to link.
QRL_TEST_MAIN(Quorrel::DailyNoteResolverTest)
#include "dailynoteresolvertest.moc"
