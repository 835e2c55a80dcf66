/*
 * Pins down the text helpers: splitting into lines, trimming, stepping by grapheme cluster,
 * searching, normalizing, lowering case, regular expressions and the order of file names. Most
 * tests take their cases from a table, and several compare a helper with a second source, such as
 * Qt's own search, ICU's normalizer or the same search run backwards. Positions and lengths are in
 * UTF-16 code units throughout, also where the helper works by whole clusters. The CR at the end
 * of a line recurs in many tables, because splitting leaves it in the line and the other helpers
 * have to cope with it.
 */
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>

#include "model/text.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

// Slots with a _data partner run once for each row of its table; the ones without, such as part
// and canonicalEquality, run once.
class TextTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void splitLines_data();
    void splitLines();
    void trimmed_data();
    void trimmed();
    void trimmedWithLineBreaks();
    void part();
    void graphemes_data();
    void graphemes();
    void indexOfGrapheme_data();
    void indexOfGrapheme();
    void indexOfUnitFindsWhatQtFinds_data();
    void indexOfUnitFindsWhatQtFinds();
    void canonicalEquality();
    void nfcAgreesWithTheNormalizer_data();
    void nfcAgreesWithTheNormalizer();
    void lowerDefault_data();
    void lowerDefault();
    void compareFileNames_data();
    void compareFileNames();
    void regexUsesIcuSemantics_data();
    void regexUsesIcuSemantics();
    void regexGroupsAndReplace();
};

// Only a line feed splits, so a text with n of them has n + 1 lines, and even empty text has one.
// A CR stays with its line, which keeps a note with mixed line endings intact.
void TextTest::splitLines_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("empty is one empty line") << QString() << QStringList { QString() };
    QTest::newRow("no newline") << u"a"_s << QStringList { u"a"_s };
    QTest::newRow("final LF gives empty last line")
        << u"a\n"_s << QStringList { u"a"_s, QString() };
    QTest::newRow("CR stays in the line")
        << u"a\r\nb\r\n"_s << QStringList { u"a\r"_s, u"b\r"_s, QString() };
    QTest::newRow("lone CR does not split") << u"a\rb"_s << QStringList { u"a\rb"_s };
    QTest::newRow("U+2028 does not split") << u"a\u2028b"_s << QStringList { u"a\u2028b"_s };
}

void TextTest::splitLines()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(Text::splitLines(text), lines);
    // Joining must give back the exact text, so a note can be split, changed in one line and
    // joined without touching the rest.
    QCOMPARE(Text::joinLines(lines), text);
}

// The columns hold the text trimmed at both ends, at the start only and at the end only. The
// Unicode spaces count as white space here, but CR and LF do not.
void TextTest::trimmed_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("both");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QString>("end");
    QTest::newRow("spaces and tabs") << u" \t a b \t"_s << u"a b"_s << u"a b \t"_s << u" \t a b"_s;
    QTest::newRow("no-break and ideographic spaces")
        << u"\u00a0\u3000x\u2003"_s << u"x"_s << u"x\u2003"_s << u"\u00a0\u3000x"_s;
    // The CR and the line feed shield the spaces next to them, so nothing is removed at either
    // end. Code that wants the spaces before a CR gone has to take the CR off first.
    QTest::newRow("CR and LF are not white space")
        << u"\r x \n"_s << u"\r x \n"_s << u"\r x \n"_s << u"\r x \n"_s;
    QTest::newRow("trailing CR kept") << u"---\r"_s << u"---\r"_s << u"---\r"_s << u"---\r"_s;
    QTest::newRow("all blank") << u" \t "_s << QString() << QString() << QString();
}

void TextTest::trimmed()
{
    QFETCH(QString, text);
    QFETCH(QString, both);
    QFETCH(QString, start);
    QFETCH(QString, end);
    QCOMPARE(Text::trimmed(text), both);
    QCOMPARE(Text::trimmedStart(text), start);
    QCOMPARE(Text::trimmedEnd(text), end);
    // A text is blank exactly when trimming leaves nothing, so one that holds only a CR would not
    // be blank.
    QCOMPARE(Text::isBlank(text), both.isEmpty());
}

void TextTest::trimmedWithLineBreaks()
{
    // This variant also strips line breaks, among them U+2028 and U+0085, but only at the ends:
    // the line feed between a and b stays with its spaces.
    QCOMPARE(
        Text::trimmedWithLineBreaks(u" \r\nJournal/Daily\u2028\u0085\t"_s), u"Journal/Daily"_s);
    QCOMPARE(Text::trimmedWithLineBreaks(u"a \n b"_s), u"a \n b"_s);
    QCOMPARE(Text::trimmedWithLineBreaks(u"\n\u00a0"_s), QString());
}

// Each row lists the clusters a text must fall into, where one cluster is what a reader sees as
// one character. It may span several code points and even more code units.
void TextTest::graphemes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("clusters");
    QTest::newRow("ascii") << u"ab"_s << QStringList { u"a"_s, u"b"_s };
    QTest::newRow("CR LF is one") << u"a\r\n"_s << QStringList { u"a"_s, u"\r\n"_s };
    QTest::newRow("thumbs up with skin tone")
        << u"👍🏽x"_s << QStringList { u"👍🏽"_s, u"x"_s };
    QTest::newRow("emoji with variation selector")
        << u"📅\uFE0F 1"_s << QStringList { u"📅\uFE0F"_s, u" "_s, u"1"_s };
    QTest::newRow("combining acute")
        << u"cafe\u0301"_s << QStringList { u"c"_s, u"a"_s, u"f"_s, u"e\u0301"_s };
    QTest::newRow("ZWJ family") << u"👨‍👩‍👧"_s
                                << QStringList { u"👨‍👩‍👧"_s };
    // Regional indicators pair up from the left, so these four code points make two flags, not one
    // cluster or four.
    QTest::newRow("flag") << u"🇩🇪🇫🇷"_s << QStringList { u"🇩🇪"_s, u"🇫🇷"_s };
    QTest::newRow("signifier between a digit and a space")
        << u"5📅 2"_s << QStringList { u"5"_s, u"📅"_s, u" "_s, u"2"_s };
    QTest::newRow("keycap") << u"#\uFE0F\u20E3a"_s << QStringList { u"#\uFE0F\u20E3"_s, u"a"_s };
    QTest::newRow("mark after a signifier")
        << u"📅\u0301 "_s << QStringList { u"📅\u0301"_s, u" "_s };
    QTest::newRow("hangul jamo") << u"\u1100\u1161\u11a8x"_s
                                 << QStringList { u"\u1100\u1161\u11a8"_s, u"x"_s };
    QTest::newRow("spacing mark") << u"\u0915\u093F "_s
                                  << QStringList { u"\u0915\u093F"_s, u" "_s };
    QTest::newRow("CR before an emoji") << u"\r📅"_s << QStringList { u"\r"_s, u"📅"_s };
    // A control character never joins with what follows, so the mark after the tab becomes a
    // cluster of its own. After a letter or an emoji the same mark would join.
    QTest::newRow("tab before a mark")
        << u"\t\u0301x"_s << QStringList { u"\t"_s, u"\u0301"_s, u"x"_s };
    // Half a surrogate pair must come back as a cluster of its own and not be dropped or replaced.
    // The space after it also ends the hex escape, which would otherwise take in the b.
    QTest::newRow("lone surrogate")
        << u"a\xd83d b"_s << QStringList { u"a"_s, u"\xd83d"_s, u" "_s, u"b"_s };
    QTest::newRow("empty") << QString() << QStringList();
}

void TextTest::graphemes()
{
    QFETCH(QString, text);
    QFETCH(QStringList, clusters);
    QCOMPARE(Text::graphemes(text), clusters);
    QCOMPARE(Text::graphemeCount(text), clusters.size());
    // Empty text has no first cluster to ask for.
    if (!clusters.isEmpty())
        QCOMPARE(Text::graphemeAt(text, 0), clusters.first());
    // Every cluster's length, whether its neighbours tell it or the break iterator must.
    qsizetype at = 0;
    // The position grows by whole clusters, so graphemeLength is only asked at the start of one.
    for (const QString &cluster : clusters) {
        QCOMPARE(Text::graphemeLength(text, at), cluster.size());
        at += cluster.size();
    }
}

// A part shares the memory of a text that owns some, and a write to it copies it first; a
// literal's part is a copy, which outlives the literal's scope.
void TextTest::part()
{
    // Built with fromUtf8 so that the string owns its memory; a _s literal points to static data
    // and would take the copying path tested below.
    const QString owned = QString::fromUtf8("Buy milk today");
    QString view = Text::part(owned, 4, 4);
    QCOMPARE(view, u"milk"_s);
    // The same address, four code units in, proves that nothing was copied.
    QCOMPARE(view.constData(), owned.constData() + 4);
    // Writing through the part must detach it first, or the M would show up in the owned text as
    // well.
    view[0] = u'M';
    QCOMPARE(view, u"Milk"_s);
    QCOMPARE(owned, u"Buy milk today"_s);

    const QString literal = u"Buy milk"_s;
    const QString copy = Text::part(literal, 4, 4);
    QCOMPARE(copy, u"milk"_s);
    QVERIFY(copy.constData() != literal.constData() + 4);

    // A part of length zero is empty but not null, so code that tells the two apart sees a value
    // that is present.
    const QString empty = Text::part(owned, 3, 0);
    QVERIFY(!empty.isNull());
    QVERIFY(empty.isEmpty());
    // No part may still hold on to the memory at this point: the first one let go when it was
    // written to, and the empty one must not have taken a share. Without the write above, this
    // check would fail.
    QVERIFY(owned.isDetached());
}

// A hit counts only if the needle stands as whole clusters. The calendar emoji followed by a
// variation selector is another character and gives -1, and so is the e with a combining accent.
void TextTest::indexOfGrapheme_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("needle");
    QTest::addColumn<qsizetype>("first");
    QTest::addColumn<qsizetype>("last");
    QTest::newRow("plain") << u"Pay 📅 2024"_s << u"📅"_s << qsizetype(4) << qsizetype(4);
    QTest::newRow("variation selector makes another character")
        << u"Pay 📅\uFE0F 2024"_s << u"📅"_s << qsizetype(-1) << qsizetype(-1);
    // The joined emoji fills units 0 to 2, then come a space, the a and a space, so the bare one
    // starts at 6.
    QTest::newRow("skips the joined one, finds the bare one")
        << u"📅\uFE0F a 📅 b"_s << u"📅"_s << qsizetype(6) << qsizetype(6);
    QTest::newRow("two bare ones") << u"✅ a ✅"_s << u"✅"_s << qsizetype(0) << qsizetype(4);
    QTest::newRow("base letter of a combined character")
        << u"cafe\u0301 e"_s << u"e"_s << qsizetype(6) << qsizetype(6);
    QTest::newRow("absent") << u"abc"_s << u"x"_s << qsizetype(-1) << qsizetype(-1);
    // These emoji all begin with the high surrogate D83D, so a match on the first unit alone would
    // stop too early, at 0 or 3.
    QTest::newRow("other emoji share the first code unit")
        << u"👍 🔁 📅"_s << u"📅"_s << qsizetype(6) << qsizetype(6);
    QTest::newRow("needle at the very end") << u"a 📅"_s << u"📅"_s << qsizetype(2) << qsizetype(2);
    // Only the first half of the needle is left at the end of the text, and the search must not
    // read past it.
    QTest::newRow("text ends inside the needle")
        << u"a \xD83D"_s << u"📅"_s << qsizetype(-1) << qsizetype(-1);
    QTest::newRow("needle longer than the text")
        << u"#to"_s << u"#todo"_s << qsizetype(-1) << qsizetype(-1);
    QTest::newRow("a joined one between bare ones")
        << u"📅 a 📅\uFE0F b 📅 c"_s << u"📅"_s << qsizetype(0) << qsizetype(11);
}

void TextTest::indexOfGrapheme()
{
    QFETCH(QString, text);
    QFETCH(QString, needle);
    QFETCH(qsizetype, first);
    QFETCH(qsizetype, last);
    QCOMPARE(Text::indexOfGrapheme(text, needle), first);
    QCOMPARE(Text::lastIndexOfGrapheme(text, needle), last);

    // Walking back from each occurrence finds the ones walking forward finds.
    QList<qsizetype> forward;
    // The next search starts behind the whole needle. For "✅ a ✅" this finds 0, then searches from
    // 1 and finds 4, then finds nothing from 5.
    for (qsizetype at = Text::indexOfGrapheme(text, needle); at >= 0;
         at = Text::indexOfGrapheme(text, needle, at + needle.size()))
        forward.append(at);
    QList<qsizetype> backward;
    // Each step back starts one unit before the last hit, and a hit at 0 ends the walk because no
    // place is left before it. Prepending puts the hits in ascending order, ready to compare with
    // the forward list.
    for (qsizetype at = Text::lastIndexOfGrapheme(text, needle); at >= 0;
         at = at > 0 ? Text::lastIndexOfGrapheme(text, needle, at - 1) : -1)
        backward.prepend(at);
    QCOMPARE(backward, forward);
}

// The lengths and places of the hits matter more than the words: they fall on the first and last
// unit of groups of eight and sixteen, and in the rest after them. Keep such borders covered when
// the search changes.
void TextTest::indexOfUnitFindsWhatQtFinds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QChar>("unit");
    QTest::newRow("empty") << QString() << QChar(u'#');
    QTest::newRow("absent, short") << u"abc"_s << QChar(u'#');
    QTest::newRow("absent, many blocks")
        << u"a task line with no sign in it at all"_s << QChar(u'#');
    QTest::newRow("first unit") << u"#tag and #more"_s << QChar(u'#');
    QTest::newRow("last of a block") << u"1234567#9 #"_s << QChar(u'#');
    QTest::newRow("first of the tail") << u"12345678#"_s << QChar(u'#');
    QTest::newRow("in rounds of sixteen")
        << u"123456789#123456789#123456789#12345#78"_s << QChar(u'#');
    QTest::newRow("line breaks") << u"one\ntwo\r\nthree four five six\n"_s << QChar(u'\n');
    QTest::newRow("high unit") << u"\U0001F4C5 2024 \U0001F4C5 x \U0001F4C5"_s << QChar(u'\xdcc5');
    // U+233C and U+013C share the low byte 3C with the sign <, so a search that compares bytes or
    // narrows the units would report a hit at 0 instead of 1.
    QTest::newRow("unit that differs in its high byte only") << u"\u233c<\u013c<"_s << QChar(u'<');
    QTest::newRow("nine to fifteen units") << u"abcdefghij#k#"_s << QChar(u'#');
    QTest::newRow("one round exactly") << u"0123456789abcde#"_s << QChar(u'#');
    QTest::newRow("a round and a tail") << u"0123456789abcdef0123#56#"_s << QChar(u'#');
    QTest::newRow("two rounds and one unit")
        << u"0123456789abcdef0123456789abcdef#"_s << QChar(u'#');
    QTest::newRow("hits in every round and tail")
        << u"#a#b#c#d#e#f#g#h#i#j#k#l#m#"_s << QChar(u'#');
    QTest::newRow("high unit near the end") << u"abcdefghijklmnopqr\u23eb"_s << QChar(u'\u23eb');
}

// At every starting place, and so across the blocks tested at once and the tail after them.
void TextTest::indexOfUnitFindsWhatQtFinds()
{
    QFETCH(QString, text);
    QFETCH(QChar, unit);
    // The range goes one past the length on purpose, as a start behind the end must give -1 just
    // as it does in Qt.
    for (qsizetype from = 0; from <= text.size() + 1; ++from)
        QCOMPARE(
            Text::indexOfUnit(text, unit.unicode(), from), QStringView(text).indexOf(unit, from));
}

void TextTest::canonicalEquality()
{
    const QString composed = u"caf\u00e9"_s;
    const QString decomposed = u"cafe\u0301"_s;
    // QString compares code units, so the two spellings differ for it; this makes sure the test
    // really starts from unequal strings.
    QVERIFY(composed != decomposed);
    QVERIFY(Text::canonicalEquals(composed, decomposed));
    // Texts that are equal must hash alike for the same seed, or a hash table would miss a key
    // spelled the other way.
    QCOMPARE(Text::canonicalHash(composed, 7), Text::canonicalHash(decomposed, 7));
    QCOMPARE(Text::nfc(decomposed), composed);
    QVERIFY(!Text::canonicalEquals(composed, u"cafe"_s));
}

void TextTest::nfcAgreesWithTheNormalizer_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << u"- [ ] Call Anna\r"_s;
    QTest::newRow("latin-1 and extended")
        << u"\u00dcbersicht caf\u00e9 \u0141\u00f3d\u017a \u02ff"_s;
    QTest::newRow("decomposed accent") << u"cafe\u0301"_s;
    // The dot below sorts before the circumflex, so both spellings must end as the same single
    // character. This takes reordering and not just composing.
    QTest::newRow("marks out of order") << u"a\u0323\u0302 a\u0302\u0323"_s;
    // Singletons change although no mark follows them: the angstrom sign becomes U+00C5 and the
    // ohm sign U+03A9. Looking for combining marks alone would miss them.
    QTest::newRow("singletons") << u"\u212b \u2126 \u0340"_s;
    QTest::newRow("hangul jamo") << u"\u1100\u1161\u11a8"_s;
    QTest::newRow("emoji and skin tone") << u"\U0001F44D\U0001F3FD \U0001F4C5 2024-05-06"_s;
    QTest::newRow("lone surrogates") << u"a\xd83d b\xdc05"_s;
    QTest::newRow("signifiers beside latin text")
        << u"caf\u00e9 \u23eb \U0001F53A \u23f3 2024-05-06 \u2705 \U0001F501 every week"_s;
    QTest::newRow("mark after an emoji") << u"\U0001F4C5\u0301 e\U0001F44D\u0301"_s;
    QTest::newRow("symbols that compose or decompose")
        << u"\u2190\u0338 =\u0338 \u2329x\u232a \U0001F4C5\u2126 \u2000"_s;
    // A finished syllable can still take a trailing consonant: U+AC00 with U+11A8 becomes U+AC01.
    QTest::newRow("hangul syllable and trailing jamo") << u"\U0001F44D\uac00\u11a8"_s;
}

// The quick answer for text below U+0300 or of inert code points must be the normalizer's; the
// table mixes both with code points that compose, decompose or reorder, the loop checks that
// every code point below U+0300 is one the normalizer leaves alone.
void TextTest::nfcAgreesWithTheNormalizer()
{
    QFETCH(QString, text);
    UErrorCode status = U_ZERO_ERROR;
    // The instance belongs to ICU and must not be deleted. ICU calls return at once if the status
    // already holds an error, so it is checked after each use.
    const icu::Normalizer2 *normalizer = icu::Normalizer2::getNFCInstance(status);
    QVERIFY(U_SUCCESS(status));
    const icu::UnicodeString source(
        reinterpret_cast<const UChar *>(text.utf16()), int32_t(text.size()));
    const icu::UnicodeString expected = normalizer->normalize(source, status);
    QVERIFY(U_SUCCESS(status));
    QCOMPARE(Text::nfc(text),
        QString(reinterpret_cast<const QChar *>(expected.getBuffer()), expected.length()));
    // The loop doesn't depend on the row. A quick check of yes means the code point may stand in
    // normalized text, and class 0 means it is never reordered; together they allow text below
    // U+0300 to be returned unchanged.
    for (UChar32 c = 0; c < 0x300; ++c) {
        QCOMPARE(u_getIntPropertyValue(c, UCHAR_NFC_QUICK_CHECK), int(UNORM_YES));
        QCOMPARE(u_getCombiningClass(c), uint8_t(0));
    }
}

void TextTest::lowerDefault_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("lower");
    QTest::newRow("ascii") << u"#ToDo"_s << u"#todo"_s;
    QTest::newRow("capital I is not dotless") << u"I"_s << u"i"_s;
    // One unit becomes two here, so positions in the lowered text can't be used in the original.
    QTest::newRow("dotted capital I expands") << u"\u0130"_s << u"i\u0307"_s;
    // The last sigma takes its final form, so the result depends on the neighbours and the text
    // can't be lowered letter by letter.
    QTest::newRow("greek final sigma") << u"ΟΔΟΣ"_s << u"οδος"_s;
}

void TextTest::lowerDefault()
{
    QFETCH(QString, text);
    QFETCH(QString, lower);
    QCOMPARE(Text::lowerDefault(text), lower);
}

void TextTest::regexUsesIcuSemantics_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QString>("subject");
    QTest::addColumn<bool>("matches");
    QTest::newRow("\\s matches no-break space") << u"a\\sb"_s << u"a\u00a0b"_s << true;
    QTest::newRow("\\w matches combining mark") << u"^\\w+$"_s << u"cafe\u0301"_s << true;
    QTest::newRow("\\d matches Arabic-Indic digit") << u"\\d"_s << u"\u0663"_s << true;
    QTest::newRow("find, not whole match") << u"b"_s << u"abc"_s << true;
    // ICU takes a CR as a line terminator, so a pattern ending in $ still matches a line that kept
    // its CR.
    QTest::newRow("$ matches before a final CR") << u"x$"_s << u"x\r"_s << true;
}

void TextTest::regexUsesIcuSemantics()
{
    QFETCH(QString, pattern);
    QFETCH(QString, subject);
    QFETCH(bool, matches);
    const Text::IcuRegex regex(pattern);
    QVERIFY(regex.isValid());
    QCOMPARE(regex.contains(subject), matches);
}

void TextTest::regexGroupsAndReplace()
{
    const Text::IcuRegex regex(u"(\\d{4})-(\\d{2})(x)?"_s);
    const QString subject = u"on 2024-05 and 2025-06x"_s;
    const auto first = regex.find(subject);
    QVERIFY(first.hasMatch());
    QCOMPARE(first.captured(subject, 1), u"2024"_s);
    // The optional third group takes no part in the first match: its start is -1 and its captured
    // text is empty. The match works with positions, which is why captured needs the same subject
    // again.
    QCOMPARE(first.groupStarts.at(3), qsizetype(-1));
    QCOMPARE(first.captured(subject, 3), QString());
    QCOMPARE(regex.findAll(subject).size(), 2);
    // The replacement goes in literally: $1 stays as those two characters and is not filled with
    // the year. The second match includes the x, so that is replaced too.
    QCOMPARE(regex.replaceAll(subject, u"$1"_s), u"on $1 and $1"_s);
    QVERIFY(!Text::IcuRegex(u"(unclosed"_s).isValid());
    // An empty match counts, here before a, before b and at the end. The search has to move on
    // after each one, or it would never finish.
    QCOMPARE(Text::IcuRegex(u"x*"_s).findAll(u"ab"_s).size(), 3);
}

// Runs of digits compare by value, so 2 comes before 10 although the character 1 sorts before 2.
void TextTest::compareFileNames_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");
    QTest::newRow("digits as numbers") << u"note2.md"_s << u"note10.md"_s << -1;
    QTest::newRow("case ignored") << u"A.md"_s << u"b.md"_s << -1;
    QTest::newRow("case ignored, other way") << u"B.md"_s << u"a.md"_s << 1;
    // A result of 0 means equal but for case, not the same name, so it can't be used to tell
    // whether two paths are identical.
    QTest::newRow("equal but for case") << u"Plan.md"_s << u"plan.md"_s << 0;
    QTest::newRow("folder before its sibling") << u"Daily/x.md"_s << u"Inbox.md"_s << -1;
    QTest::newRow("numbers inside paths")
        << u"Daily/2024-05-01.md"_s << u"Daily/2024-05-02.md"_s << -1;
}

void TextTest::compareFileNames()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);
    QCOMPARE(Text::compareFileNames(a, b), order);
    // Swapping the names must flip the sign, which sorting depends on. The results are compared
    // exactly, so they have to be -1, 0 or 1 and not just negative or positive.
    QCOMPARE(Text::compareFileNames(b, a), -order);
}

QRL_TEST_MAIN(TextTest)
#include "texttest.moc"
