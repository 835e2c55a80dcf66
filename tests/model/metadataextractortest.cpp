/*
 * Checks how a task line is split into clean text, priority, recurrence rule, four dates and tags.
 * Most rows go through MetadataExtractor::extract() with a DateContext for a named zone, and the
 * dates that come back are turned into plain day strings by day() before they are compared.
 * readDate() and recurrenceText() are also tested alone, to fix where a date or a rule ends. Two
 * further tests compare extract() with something independent of its rows: dates are written back
 * with the same context, and tags are held against a regular expression.
 */
#include <QObject>
#include <QTest>

#include "model/capturesyntax.h"
#include "model/metadataextractor.h"
#include "model/text.h"
#include "testlib/testmain.h"
#include "testlib/testzones.h"

using namespace Qt::StringLiterals;
using Quorrel::DateContext;
using Quorrel::MetadataExtractor;

namespace {

using Quorrel::Test::zones;

// Fixes the current moment to 15:00 on 10 May 2024, so that no result depends on the day the tests
// run.
DateContext contextIn(const QByteArray &zone)
{
    return Quorrel::Test::contextIn(zone, QDate(2024, 5, 10), QTime(15, 0));
}

// "" for no date; otherwise the day, checked to be read as the start of that day.
QString day(const std::optional<QDateTime> &date, const DateContext &context)
{
    if (!date)
        return {};
    // The day is taken in the context's zone. Midnight of 2024-05-01 in Berlin is 22:00 UTC on 30
    // April, so taking the day in UTC would give the wrong date.
    const QDate d = context.dayOf(*date);
    // A date at another time of day returns a text that no row expects, so the caller's comparison
    // fails and shows the instant.
    if (*date != context.startOfDay(d))
        return u"not at start of day: "_s + date->toString(Qt::ISODateWithMs);
    return d.toString(u"yyyy-MM-dd"_s);
}

// The tags as the tag pattern alone finds them, with a "#" that starts a longer character left
// out: what the extractor's quicker walk must agree with.
QStringList patternTags(const QString &text)
{
    // Static, so that the pattern is compiled once. Group 1 starts at the "#" and leaves out the
    // white space before it, which the match also consumes. That white space is required except at
    // the start of the text, so "a#b" holds no tag.
    static const Quorrel::Text::IcuRegex pattern(u"(?:^|\\s)(#[\\w\\-/]+)"_s);
    QStringList tags;
    for (const auto &match : pattern.findAll(text)) {
        if (Quorrel::Text::graphemeLength(text, match.groupStarts[1]) == 1)
            tags.append(
                text.mid(match.groupStarts[1] + 1, match.groupEnds[1] - match.groupStarts[1] - 1));
    }
    return tags;
}

} // namespace

class MetadataExtractorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void extract_data();
    void extract();
    void readDate_data();
    void readDate();
    void recurrenceText_data();
    void recurrenceText();
    void datesRoundTripInTheirZone_data();
    void datesRoundTripInTheirZone();
    void tagsAgreeWithThePattern_data();
    void tagsAgreeWithThePattern();
};

// Each row gives one line and everything that extract() should read from it. Expected values that
// are left out mean "not found", so a row with only a name, text and clean text also checks that
// nothing is read by mistake.
void MetadataExtractorTest::extract_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("cleanText");
    QTest::addColumn<int>("priority"); // 0: none
    QTest::addColumn<QString>("recurrence"); // "-": none
    QTest::addColumn<QString>("due");
    QTest::addColumn<QString>("scheduled");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("done");
    QTest::addColumn<QStringList>("tags");

    // An aggregate with defaults, so a row can stop after its last interesting value. The values
    // go by position: to name a later one, a row must fill in those before it, often with {}.
    struct Row {
        const char *name;
        // The parts may interleave. In "Pay 📅 🔼 2024-05-01 nowhere" the priority sign does not
        // separate the date from its sign: both are read, and "Pay nowhere" remains.
        QString text;
        // Cutting a part leaves the spaces on both sides of it, then each pair of spaces becomes
        // one in a single pass, and the ends are trimmed. Two neighbouring dates leave three
        // spaces, which become two; five become three. Runs are therefore not reduced to one
        // space. An escaped comment opening loses its backslash, and tags stay in the text.
        QString cleanText;
        // From 5 for 🔺 through ⏫, 🔼 and 🔽 down to 1 for ⏬. Among different signs the later one in
        // the line wins and all of them are cut, but a second copy of the same sign stays in the
        // text: "A ⏫ B ⏫" gives 4 and "A B ⏫".
        int priority = 0;
        // "-" stands for no rule, so that a rule with empty text would not pass as none.
        QString recurrence = u"-"_s;
        // For each date sign the last occurrence with a readable date counts. Of two due dates the
        // first stays in the clean text together with its sign; if the last one is unreadable, the
        // search falls back to the one before it. A date that does not exist, such as 2024-02-30,
        // leaves the sign and its text in place.
        QString due = {};
        QString scheduled = {};
        QString start = {};
        QString done = {};
        // In the order of the line, without the "#" and with duplicates kept.
        QStringList tags = {};
    };
    // This selector joins the character before it into one grapheme, so a sign followed by it is a
    // different character: it neither starts a date or rule nor ends one.
    const QString fe0f = u"\uFE0F"_s;
    // Several rows put a pair of spaces or an escaped opening across or directly after the first
    // eight UTF-16 units, where the result must be the same as elsewhere in the line. Others place
    // cuts side by side, at the start and at the end, where the spaces left behind are easiest to
    // get wrong.
    const QList<Row> rows {
        { "priority and due", u"Buy milk ⏫ 📅 2024-05-01"_s, u"Buy milk"_s, 4, u"-"_s,
            u"2024-05-01"_s },
        { "last priority in order wins", u"A 🔺 B ⏬"_s, u"A B"_s, 1 },
        { "signs far into a line of words and other emoji",
            u"Call the garden team 👍🏽 about café plans 🔽 then ⏫ 📅 2024-05-01"_s,
            u"Call the garden team 👍🏽 about café plans then"_s, 4, u"-"_s, u"2024-05-01"_s },
        { "every priority sign goes, the last wins", u"A ⏫ B 🔽"_s, u"A B"_s, 2 },
        { "the last in the line wins, not in the list", u"A ⏬ B 🔺 C"_s, u"A B C"_s, 5 },
        { "second high sign stays", u"A ⏫ B ⏫"_s, u"A B ⏫"_s, 4 },
        { "second highest sign stays", u"A 🔺 B 🔺"_s, u"A B 🔺"_s, 5 },
        { "second medium sign stays", u"🔼 A 🔼"_s, u"A 🔼"_s, 3 },
        { "second low sign stays", u"A 🔽🔽 B"_s, u"A 🔽 B"_s, 2 },
        { "second lowest sign stays", u"A ⏬ B ⏬ C ⏫"_s, u"A B ⏬ C"_s, 4 },
        { "gaps of removed dates keep their spaces",
            u"Wobble ✅ 2022-07-01 📅 2022-07-02 ⏳ 2022-07-03 🛫 2022-07-04 ➕ 2022-07-05 🔁 every day"_s,
            u"Wobble   ➕ 2022-07-05"_s, 0, u"every day"_s, u"2022-07-02"_s, u"2022-07-03"_s,
            u"2022-07-04"_s, u"2022-07-01"_s },
        { "two gaps halve to two spaces", u"check 📅 2022-12-29 ✅ 2023-01-09 > appointment 19.1."_s,
            u"check  > appointment 19.1."_s, 0, u"-"_s, u"2022-12-29"_s, {}, {}, u"2023-01-09"_s },
        { "gap of a priority sign keeps its spaces", u"A  ⏫ B"_s, u"A  B"_s, 4 },
        // The clean text keeps the spaces each cut narrowed for the line.
        { "priority between a date sign and its date", u"Pay 📅 🔼 2024-05-01 nowhere"_s,
            u"Pay nowhere"_s, 3, u"-"_s, u"2024-05-01"_s },
        { "date before a priority sign", u"Do ✅ 2024-08-11 🔽 👍🏽 now"_s,
            u"Do  👍🏽 now"_s, 2, u"-"_s, {}, {}, {}, u"2024-08-11"_s },
        { "pairs of spaces around a priority and a date", u"A  ⏫  📅 2024-05-01  B"_s, u"A   B"_s, 4,
            u"-"_s, u"2024-05-01"_s },
        { "gaps at the start", u"⏫ 📅 2024-05-01 A"_s, u"A"_s, 4, u"-"_s, u"2024-05-01"_s },
        { "gaps at the end", u"A 📅 2024-05-01 ⏫  "_s, u"A"_s, 4, u"-"_s, u"2024-05-01"_s },
        { "dates side by side", u"A 📅 2024-05-01 ⏳ 2024-05-02  B  ✅ 2024-05-03 C"_s, u"A  B  C"_s,
            0, u"-"_s, u"2024-05-01"_s, u"2024-05-02"_s, {}, u"2024-05-03"_s },
        { "signs side by side and apart", u"A ⏫ 🔽 B 🔺 📅 2024-05-01   C"_s, u"A  B   C"_s, 5, u"-"_s,
            u"2024-05-01"_s },
        { "rule between two signs", u"Water 🔼 🔁 every week 🔽 #home"_s, u"Water  #home"_s, 2,
            u"every week"_s, {}, {}, {}, {}, { u"home"_s } },
        { "space taken right before what ends a rule", u"Do 🔁 every week  🔼 📅 2024-05-01 now"_s,
            u"Do now"_s, 3, u"every week"_s, u"2024-05-01"_s },
        { "space taken right before the tag that ends a rule", u"Do 🔁 every week 🔼 #home now"_s,
            u"Do #home now"_s, 3, u"every week"_s, {}, {}, {}, {}, { u"home"_s } },
        { "rule against a tag stays", u"T 🔁#home"_s, u"T 🔁#home"_s },
        { "all four dates", u"T 🛫 2024-05-01 ⏳ 2024-05-02 📅 2024-05-03 ✅ 2024-05-04"_s,
            u"T"_s, 0, u"-"_s, u"2024-05-03"_s, u"2024-05-02"_s, u"2024-05-01"_s, u"2024-05-04"_s },
        { "invalid month keeps signifier", u"Pay 📅 2024-13-01"_s, u"Pay 📅 2024-13-01"_s },
        { "invalid day keeps signifier", u"Pay 📅 2024-02-30"_s, u"Pay 📅 2024-02-30"_s },
        { "short year keeps signifier", u"Pay 📅 24-05-01"_s, u"Pay 📅 24-05-01"_s },
        { "word keeps signifier", u"Pay 📅 tbd"_s, u"Pay 📅 tbd"_s },
        { "signifier at the end stays", u"Pay 📅"_s, u"Pay 📅"_s },
        { "tab before date", u"Pay 📅\t2024-05-01"_s, u"Pay 📅\t2024-05-01"_s },
        { "other-script digits", u"Pay 📅 \u0662\u0660\u0662\u0664-\u0660\u0665-\u0660\u0661"_s,
            u"Pay 📅 \u0662\u0660\u0662\u0664-\u0660\u0665-\u0660\u0661"_s },
        { "combining mark on the last digit", u"Pay 📅 2024-05-01\u0301"_s,
            u"Pay 📅 2024-05-01\u0301"_s },
        { "no space", u"Pay 📅2024-05-01"_s, u"Pay"_s, 0, u"-"_s, u"2024-05-01"_s },
        { "three spaces", u"Pay 📅   2024-05-01"_s, u"Pay"_s, 0, u"-"_s, u"2024-05-01"_s },
        { "text glued after date", u"Pay 📅 2024-05-01x"_s, u"Pay x"_s, 0, u"-"_s, u"2024-05-01"_s },
        { "last readable due wins", u"X 📅 2024-05-01 📅 2024-06-01"_s, u"X 📅 2024-05-01"_s, 0,
            u"-"_s, u"2024-06-01"_s },
        { "unreadable last occurrence skipped", u"X 📅 2024-05-01 📅 soon"_s, u"X 📅 soon"_s, 0,
            u"-"_s, u"2024-05-01"_s },
        { "done word in title", u"Check ✅ box ✅ 2024-05-02"_s, u"Check ✅ box"_s, 0, u"-"_s, {}, {},
            {}, u"2024-05-02"_s },
        { "rule, date and tag", u"Water 🔁 every week on monday 📅 2024-05-06 #home"_s,
            u"Water #home"_s, 0, u"every week on monday"_s, u"2024-05-06"_s, {}, {}, {},
            { u"home"_s } },
        { "tag ends the rule", u"Water 🔁 every week #home"_s, u"Water #home"_s, 0, u"every week"_s,
            {}, {}, {}, {}, { u"home"_s } },
        { "two tags after the rule", u"Task 🔁 every day #home #garden"_s, u"Task #home #garden"_s,
            0, u"every day"_s, {}, {}, {}, {}, { u"home"_s, u"garden"_s } },
        { "tag right after the signifier", u"Task 🔁 #home"_s, u"Task #home"_s, 0, u"-"_s, {}, {},
            {}, {}, { u"home"_s } },
        { "hash without white space stays in rule", u"Task 🔁 every day#home"_s, u"Task"_s, 0,
            u"every day#home"_s },
        { "lone hash stays in rule", u"Task 🔁 every day # later"_s, u"Task"_s, 0,
            u"every day # later"_s },
        { "blank rule", u"Task 🔁 ⏫"_s, u"Task"_s, 4 },
        { "rule after done date", u"Done ✅ 2024-05-02 🔁 every day"_s, u"Done"_s, 0, u"every day"_s,
            {}, {}, {}, u"2024-05-02"_s },
        { "the last rule wins, the others stay", u"A 🔁 every day 🔁 every week"_s,
            u"A 🔁 every day"_s, 0, u"every week"_s },
        { "a rule against a block id is no rule", u"A 🔁^id-1 🔁 every week"_s, u"A 🔁^id-1"_s, 0,
            u"every week"_s },
        { "rule keeps CR", u"Water 🔁 every day\r"_s, u"Water"_s, 0, u"every day\r"_s },
        { "tags", u"Call #work/urgent, #home-office and #x_y"_s,
            u"Call #work/urgent, #home-office and #x_y"_s, 0, u"-"_s, {}, {}, {}, {},
            { u"work/urgent"_s, u"home-office"_s, u"x_y"_s } },
        { "no tags", u"a#b (#b) # end"_s, u"a#b (#b) # end"_s },
        { "duplicate tags kept", u"#a #a"_s, u"#a #a"_s, 0, u"-"_s, {}, {}, {}, {},
            { u"a"_s, u"a"_s } },
        { "tag with combining mark", u"Visit #cafe\u0301 today"_s, u"Visit #cafe\u0301 today"_s, 0,
            u"-"_s, {}, {}, {}, {}, { u"cafe\u0301"_s } },
        { "tags in other scripts", u"#日本語\u3000#über"_s, u"#日本語\u3000#über"_s, 0, u"-"_s, {},
            {}, {}, {}, { u"日本語"_s, u"über"_s } },
        { "keycap is no tag", u"Press #\uFE0F\u20E3 twice"_s, u"Press #\uFE0F\u20E3 twice"_s },
        { "spaces collapse in one pass", u"  two  spaces   here  "_s, u"two spaces  here"_s },
        { "runs of four and five spaces halve", u"a    b     c"_s, u"a  b   c"_s },
        { "pair of spaces across eight units", u"1234567  9"_s, u"1234567 9"_s },
        { "pair of spaces after eight units", u"12345678  x"_s, u"12345678 x"_s },
        { "escaped opening after eight units", u"12345678\\<!-- x"_s, u"12345678<!-- x"_s },
        { "escaped comment opening shows plain", u"a \\<!-- b \\<!--"_s, u"a <!-- b <!--"_s },
        { "backslashes beside an escaped opening and spaces", u"x\\\\<!--  y \\z \\<!"_s,
            u"x\\<!-- y \\z \\<!"_s },
        { "empty", QString(), QString() },
        { "emoji variants are not signifiers",
            u"A ⏫"_s + fe0f + u" 📅"_s + fe0f + u" 2024-05-01 🔁"_s + fe0f + u" every day"_s,
            u"A ⏫"_s + fe0f + u" 📅"_s + fe0f + u" 2024-05-01 🔁"_s + fe0f + u" every day"_s },
        { "variant beside a signifier", u"A 📅"_s + fe0f + u" 2024-05-01 📅 2024-06-01"_s,
            u"A 📅"_s + fe0f + u" 2024-05-01"_s, 0, u"-"_s, u"2024-06-01"_s },
        { "variant ends no rule", u"T 🔁 every day ✅"_s + fe0f + u" 📅 2024-06-01"_s, u"T"_s, 0,
            u"every day ✅"_s + fe0f, u"2024-06-01"_s },
    };
    // The same rows run in each zone, because only the instants may differ between zones, never
    // the days or texts. The zone is part of the row name, so a failure shows which one it was.
    for (const QByteArray &zone : zones()) {
        for (const Row &row : rows)
            QTest::addRow("%s | %s", zone.constData(), row.name)
                << zone << row.text << row.cleanText << row.priority << row.recurrence << row.due
                << row.scheduled << row.start << row.done << row.tags;
    }
}

void MetadataExtractorTest::extract()
{
    QFETCH(QByteArray, zone);
    QFETCH(QString, text);
    const DateContext context = contextIn(zone);
    const MetadataExtractor::Result result = MetadataExtractor::extract(text, context);

    // QTEST compares with the column of the given name and returns at the first mismatch, so the
    // later values of a failing row are not checked.
    QTEST(result.cleanText, "cleanText");
    // The fallback 0 matches the column's int type and lies outside the priorities, which start at
    // 1.
    QTEST(result.priority ? result.priority->rawValue() : 0, "priority");
    QTEST(result.recurrence ? result.recurrence->raw : u"-"_s, "recurrence");
    QTEST(day(result.due, context), "due");
    QTEST(day(result.scheduled, context), "scheduled");
    QTEST(day(result.start, context), "start");
    QTEST(day(result.done, context), "done");
    QTEST(result.tags, "tags");
}

void MetadataExtractorTest::readDate_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("date");
    // How much of the text was used: the leading spaces plus the ten characters of the date, or 0
    // if nothing was read. QTEST needs equal types, hence the qsizetype(...) in the rows.
    QTest::addColumn<qsizetype>("length");

    QTest::newRow("plain") << u"2024-05-01"_s << u"2024-05-01"_s << qsizetype(10);
    // 3 spaces + 10 characters = 13; the text behind the date is not counted.
    QTest::newRow("spaces counted") << u"   2024-05-01 rest"_s << u"2024-05-01"_s << qsizetype(13);
    QTest::newRow("leap day") << u" 2024-02-29"_s << u"2024-02-29"_s << qsizetype(11);
    QTest::newRow("not a leap year") << u" 2023-02-29"_s << QString() << qsizetype(0);
    QTest::newRow("too short") << u" 2024-05-1"_s << QString() << qsizetype(0);
    QTest::newRow("slashes") << u"2024/05/01"_s << QString() << qsizetype(0);
    // Only the plain space may be skipped before a date.
    QTest::newRow("no-break space") << u"\u00A02024-05-01"_s << QString() << qsizetype(0);
    // The space and its combining mark form one character, which is not a plain space, so reading
    // stops there.
    QTest::newRow("space with combining mark")
        << u" \u0301 2024-05-01"_s << QString() << qsizetype(0);
    // A general number parser would take "+024" as 24; each place of the year has to be a digit.
    QTest::newRow("sign") << u"+024-05-01"_s << QString() << qsizetype(0);
    // Digits of other scripts are refused even where they stand for the same numbers.
    QTest::newRow("fullwidth digits")
        << u"\uFF12\uFF10\uFF12\uFF14-05-01"_s << QString() << qsizetype(0);
    QTest::newRow("empty") << QString() << QString() << qsizetype(0);
}

void MetadataExtractorTest::readDate()
{
    QFETCH(QString, text);
    const DateContext context = contextIn("Europe/Berlin");
    const MetadataExtractor::DateRead read = MetadataExtractor::readDate(text, context);
    QTEST(day(read.date, context), "date");
    QTEST(read.length, "length");
}

// recurrenceText() gets the text behind the rule's sign and returns it untrimmed up to the next
// sign or tag. The outer spaces are still there in these rows, while the rules that extract()
// returns have lost them.
void MetadataExtractorTest::recurrenceText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("rule");

    QTest::newRow("to the end") << u" every day "_s << u" every day "_s;
    QTest::newRow("before a date") << u" every day 📅 2024-05-01"_s << u" every day "_s;
    // The sign nearest to the start of the text ends the rule, whatever kind it is.
    QTest::newRow("earliest signifier") << u" every day ⏬ x ✅ 2024-05-01"_s << u" every day "_s;
    QTest::newRow("before another rule") << u" a 🔁 b"_s << u" a "_s;
    // The white space before a tag belongs to the tag, so the space is gone here, whereas it stays
    // in front of a sign.
    QTest::newRow("before a tag") << u" every day #home more"_s << u" every day"_s;
    QTest::newRow("tag before a signifier")
        << u" every day #home 📅 2024-05-01"_s << u" every day"_s;
    QTest::newRow("ideographic space before a tag")
        << u" every day\u3000#home"_s << u" every day"_s;
    // The leading space belongs to the tag, so nothing is left for the rule.
    QTest::newRow("tag first") << u" #home every day"_s << QString();
    // The first "#" has no white space before it and is part of the rule; only " #x" ends it.
    QTest::newRow("hash glued to signifier") << u"#home every day #x"_s << u"#home every day"_s;
    QTest::newRow("hash without tag character") << u" every day #"_s << u" every day #"_s;
}

void MetadataExtractorTest::recurrenceText()
{
    QFETCH(QString, text);
    QTEST(MetadataExtractor::recurrenceText(text), "rule");
}

// Reading a line and writing its dates back with the same context gives the same text,
// whatever the zone; a day whose midnight does not exist included.
void MetadataExtractorTest::datesRoundTripInTheirZone_data()
{
    QTest::addColumn<QByteArray>("zone");
    QTest::addColumn<QString>("day");

    // Two zones are added for their edges. In Santiago the clocks skip midnight on 2024-09-08, so
    // that day starts at 01:00. Kiritimati is 14 hours ahead of UTC, so its days start at 10:00
    // UTC on the day before.
    for (const QByteArray &zone :
        zones() + QList<QByteArray> { "America/Santiago", "Pacific/Kiritimati" }) {
        for (const QString &d :
            { u"2024-01-01"_s, u"2024-03-31"_s, u"2024-09-08"_s, u"2024-11-03"_s })
            QTest::addRow("%s | %s", zone.constData(), qPrintable(d)) << zone << d;
    }
}

void MetadataExtractorTest::datesRoundTripInTheirZone()
{
    QFETCH(QByteArray, zone);
    // This local hides the day() helper for the rest of the function.
    QFETCH(QString, day);
    // An id that the system's zone database lacks gives an invalid zone; stopping here names the
    // cause instead of a wrong date later.
    QVERIFY(QTimeZone(zone).isValid());
    const DateContext context = contextIn(zone);
    const MetadataExtractor::Result result = MetadataExtractor::extract(u"T 📅 "_s + day, context);
    // Needed before the optional is dereferenced on the next line.
    QVERIFY(result.due);
    QCOMPARE(Quorrel::CaptureSyntax::isoDayString(*result.due, context), day);
}

// No expected tags are listed: the column holds only texts, and patternTags() supplies the answer
// for each.
void MetadataExtractorTest::tagsAgreeWithThePattern_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii tags") << u"#a b #c-d/e_f, #g.h (#i) x#j #"_s;
    QTest::newRow("tabs and line breaks") << u"a\t#b\r#c\n#d\f#e"_s;
    QTest::newRow("vertical tab and separators") << u"a\v#b \u001c#c \u0085#d \u00a0#e"_s;
    QTest::newRow("wide spaces") << u"a\u3000#b\u2003#c\u2028#d"_s;
    QTest::newRow("letters past ascii") << u"#caf\u00e9 #\u00fcber #\u65e5\u672c x\u00e9#y"_s;
    QTest::newRow("combining marks") << u"#cafe\u0301 #\u0301x # \u0301 #a\u0301b"_s;
    // Only "b" is a tag. The keycaps are dropped by the grapheme check, and the "#a" glued to one
    // has no white space before it.
    QTest::newRow("keycaps") << u"#\uFE0F\u20E3 #\u20E3 #\uFE0F\u20E3#a #\uFE0F\u20E3 #b"_s;
    QTest::newRow("surrogates") << u"#a\U0001F4C5 \U0001F4C5#b #\U0001D400x #x\U0001D400"_s;
    // The literal is split because a \x escape takes in every hex digit that follows, and the "b"
    // would become part of the number.
    QTest::newRow("lone surrogates") << u"#a\xd83d #\xdc05"
                                        u"b \xd83d#c"_s;
    // Gives "b", "d" and "-/": a "#" directly after another character starts no tag, and hyphens
    // and slashes suffice as tag characters.
    QTest::newRow("hashes in a row") << u"##a #b#c # #d## #-/"_s;
    // The _s literal knows its length, so the embedded U+0000 does not cut the text short.
    QTest::newRow("controls") << u"#a\u0001 \u0000#b #c\u007f #d"_s;
}

void MetadataExtractorTest::tagsAgreeWithThePattern()
{
    QFETCH(QString, text);
    const auto result = MetadataExtractor::extract(text, contextIn("UTC"));
    QCOMPARE(result.tags, patternTags(text));
    // Each tag alone, after text that leaves no doubt, is read the same way.
    for (const QString &piece : text.split(u' ')) {
        // "Task " guarantees a space before the piece, so a leading "#" can start a tag even if it
        // could not in the full text.
        const QString line = u"Task "_s + piece;
        QCOMPARE(MetadataExtractor::extract(line, contextIn("UTC")).tags, patternTags(line));
    }
}

QRL_TEST_MAIN(MetadataExtractorTest)
#include "metadataextractortest.moc"
