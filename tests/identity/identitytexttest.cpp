/*
 * Checks the text rules and helpers used to recognise a task again: normalised texts, digests,
 * vault-relative paths, bigram profiles and their similarity, and the pairing of lines by
 * distance. Most checks come in twos: Qt Test runs the slot ending in _data to fill a table, then
 * runs its partner once per row, which fetches the columns by name. Names and types of the columns
 * must therefore agree between the two. The rows share no state but a folder tree on disk, to
 * which the path test adds symlinks.
 */
#include <QTest>

#include "identity/taskidentitystore.h"
#include "testlib/tempvault.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;

namespace {

using Bigrams = IdentityText::Bigrams;

// A profile whose Dice coefficient with profileSharing(sharedPercent, u"r") is exactly
// sharedPercent / 100: both have 100 bigrams, sharedPercent of them in common.
Bigrams profileSharing(int sharedPercent, const QString &ownKey)
{
    // The coefficient is twice the shared count over the sum of both totals: at 85 the counts are
    // 85 and 15, and two such profiles give 2 * 85 / (100 + 100) = 0.85.
    Bigrams profile;
    profile.counts.insert(u"sh"_s, sharedPercent);
    // At 100 nothing is left for the own key, which would otherwise stand in the profile with a
    // count of 0.
    if (sharedPercent < 100)
        profile.counts.insert(ownKey, 100 - sharedPercent);
    profile.total = 100;
    return profile;
}

// Keeps the pairs in the order given, so comparing the texts also checks which pair was chosen
// first: (1, 0) then (0, 1) gives "1:0 0:1", and no pairs give an empty text.
QString pairsText(const QList<std::pair<int, int>> &pairs)
{
    QStringList parts;
    for (const auto &[candidate, record] : pairs)
        parts.append(QString::number(candidate) + u':' + QString::number(record));
    return parts.join(u' ');
}

TaskItem task(const QString &text, int line, const QList<TaskItem> &subtasks = {})
{
    TaskItem item;
    item.text = text;
    item.rawText = text;
    item.lineIndex = line;
    item.subtasks = subtasks;
    return item;
}

} // namespace

class IdentityTextTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void verificationText_data();
    void verificationText();
    void identityNormalizedText_data();
    void identityNormalizedText();
    void completingChangesOnlyTheVerificationText();
    void digest_data();
    void digest();
    void relativePath_data();
    void relativePath();
    void makeBigrams_data();
    void makeBigrams();
    void diceSimilarity_data();
    void diceSimilarity();
    void isFuzzyMatch_data();
    void isFuzzyMatch();
    void pairByClosestLine_data();
    void pairByClosestLine();
    void flattenTasksPutsParentsBeforeSubtasks();

private:
    // One test object serves every row, so the tree is made once and links added for one row are
    // still there for the next. Vault2 and Other lie beside Vault, not in it, for the rows that
    // must be refused.
    Test::TempVault m_tree { {
                                 { u"Vault/Projects/A.md"_s, u"- [ ] a"_s },
                                 { u"Vault/B.md"_s, u"- [ ] b"_s },
                                 { u"Vault2/A.md"_s, u"- [ ] c"_s },
                                 { u"Other/x.md"_s, u"- [ ] d"_s },
                                 // The folder name is stored decomposed, as after a sync.
                                 { u"Vault/Cafe\u0301/A.md"_s, u"- [ ] e"_s },
                                 { u"Vaulte\u0301/A.md"_s, u"- [ ] f"_s },
                             },
        Test::TempVault::Marker::None };
};

void IdentityTextTest::verificationText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("runs of spaces, ends trimmed")
        << u"  Buy   milk 📅 2024-05-01  "_s << u"Buy milk 📅 2024-05-01"_s;
    QTest::newRow("tab") << u"Buy\tmilk"_s << u"Buy milk"_s;
    QTest::newRow("line feed") << u"Buy\nmilk"_s << u"Buy milk"_s;
    QTest::newRow("no-break space") << u"Buy\u00A0milk"_s << u"Buy milk"_s;
    QTest::newRow("ideographic spaces at the ends") << u"\u3000Buy milk\u3000"_s << u"Buy milk"_s;
    QTest::newRow("carriage return at the end") << u"Buy milk\r"_s << u"Buy milk"_s;
    QTest::newRow("case, emoji, dates and tags stay")
        << u"Call MOM ⏫ #home ✅ 2024-05-02"_s << u"Call MOM ⏫ #home ✅ 2024-05-02"_s;
    // QString compares null and empty as equal, so this row asks only that nothing is left, not
    // which of the two comes back.
    QTest::newRow("only white space") << u" \t "_s << QString();
    QTest::newRow("empty") << QString() << QString();
}

void IdentityTextTest::verificationText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TaskIdentityStore::verificationText(text), expected);
}

void IdentityTextTest::identityNormalizedText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("date and priority go, tag stays")
        << u"Buy Milk 📅 2024-05-01 ⏫ #shop"_s << u"buy milk #shop"_s;
    // The date has to go before the recurrence is cut. Cut first, the recurrence would stop at the
    // date marker, as in the "soon" row below, and "#home" would be left behind.
    QTest::newRow("recurrence takes the rest, tag included")
        << u"Water plants 🔁 every week 📅 2024-05-01 #home"_s << u"water plants"_s;
    QTest::newRow("marker without a well-formed date stays")
        << u"Call 📅 tomorrow"_s << u"call 📅 tomorrow"_s;
    QTest::newRow("recurrence stops at a surviving date marker")
        << u"Pay rent 🔁 every month 📅 soon"_s << u"pay rent 📅 soon"_s;
    QTest::newRow("only metadata") << u"📅 2024-05-01 ⏫"_s << QString();
    QTest::newRow("every date marker, tab before the date")
        << u"Plan ⏳\t2024-06-01 trip 🛫 2024-05-20 ✅ 2024-05-21"_s << u"plan trip"_s;
    // The date also follows its marker directly here: no white space is needed between them.
    QTest::newRow("digits of any script") << u"File taxes 📅٢٠٢٤-٠٤-١٥"_s << u"file taxes"_s;
    // An emoji is taken out without a space in its place, so the letters around it close up.
    QTest::newRow("every priority emoji") << u"a 🔺b⏫c🔼d🔽e⏬f"_s << u"a bcdef"_s;
    QTest::newRow("default lower-casing, no locale")
        << u"\u00C9COLE I\u0130"_s << u"\u00E9cole ii\u0307"_s;
    // Removing the markers leaves gaps of its own, so collapsing and trimming white space must
    // come after it.
    QTest::newRow("white space collapsed after removal")
        << u"  Read\u00A0 book ⏫  📅 2024-05-01 "_s << u"read book"_s;
}

void IdentityTextTest::identityNormalizedText()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(IdentityText::identityNormalizedText(text), expected);
}

// Ticking a task off appends a done date. The identity text drops it, so the task still reads as
// the same one, while the verification text keeps it and shows that the line has changed.
void IdentityTextTest::completingChangesOnlyTheVerificationText()
{
    const QString open = u"Buy milk 📅 2024-05-01 #shop"_s;
    const QString done = open + u" ✅ 2024-05-02"_s;
    QCOMPARE(
        IdentityText::identityNormalizedText(done), IdentityText::identityNormalizedText(open));
    QVERIFY(TaskIdentityStore::verificationText(done) != TaskIdentityStore::verificationText(open));
}

// The expected digests are written out rather than computed, so a change in how they are made
// fails here even if it is consistent with itself.
void IdentityTextTest::digest_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("task line") << u"Buy milk 📅 2024-05-01"_s << u"225d99087c0d7ac7"_s;
    QTest::newRow("empty") << QString() << u"e3b0c44298fc1c14"_s;
    // Not normalised: canonically equal texts have different digests.
    QTest::newRow("precomposed") << u"caf\u00E9"_s << u"850f7dc43910ff89"_s;
    QTest::newRow("decomposed") << u"cafe\u0301"_s << u"81ef060bcd98adc7"_s;
}

void IdentityTextTest::digest()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TaskIdentityStore::digest(text), expected);
}

// Both paths are given relative to the root of the test tree. Where inside is false no path at all
// is wanted, and the expected column is not read.
void IdentityTextTest::relativePath_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("root");
    QTest::addColumn<bool>("inside");
    QTest::addColumn<QString>("expected");

    QTest::newRow("note in a folder")
        << u"Vault/Projects/A.md"_s << u"Vault"_s << true << u"Projects/A.md"_s;
    QTest::newRow("root given with a slash") << u"Vault/B.md"_s << u"Vault/"_s << true << u"B.md"_s;
    // A path must come out even when there is no file to resolve, so the existing folders have to
    // be enough.
    QTest::newRow("note that does not exist")
        << u"Vault/Projects/Gone.md"_s << u"Vault"_s << true << u"Projects/Gone.md"_s;
    QTest::newRow("dot-dot standardised")
        << u"Vault/Projects/../B.md"_s << u"Vault"_s << true << u"B.md"_s;
    QTest::newRow("decomposed folder name gives NFC")
        << u"Vault/Cafe\u0301/A.md"_s << u"Vault"_s << true << u"Caf\u00E9/A.md"_s;
    // The tree makes this folder only under its decomposed name, so the two spellings must be
    // compared in one normal form.
    QTest::newRow("precomposed spelling of a decomposed root")
        << u"Vaulte\u0301/A.md"_s << u"Vault\u00E9"_s << true << u"A.md"_s;
    // The link's target is Vault, so the root has to be resolved before the two paths are
    // compared.
    QTest::newRow("through a symlinked root") << u"Vault/B.md"_s << u"Link"_s << true << u"B.md"_s;
    // The folder part is resolved, from Link to Vault, but the last name is not followed: its
    // target, Missing.md, lies beside Vault and would put the note outside.
    QTest::newRow("dangling link reached through a symlinked root keeps its name")
        << u"Link/Dangling.md"_s << u"Vault"_s << true << u"Dangling.md"_s;
    QTest::newRow("the root itself") << u"Vault"_s << u"Vault"_s << false << QString();
    // A bare comparison of beginnings would accept this one; the match has to end at a folder
    // boundary.
    QTest::newRow("name that only begins with the root's")
        << u"Vault2/A.md"_s << u"Vault"_s << false << QString();
    QTest::newRow("elsewhere") << u"Other/x.md"_s << u"Vault"_s << false << QString();
    // As text this path lies under the root, but Out leads to Other, so only the resolved path
    // shows that the note is outside.
    QTest::newRow("symlinked folder leading outside")
        << u"Vault/Out/x.md"_s << u"Vault"_s << false << QString();
    QTest::newRow("dot-dot leading outside")
        << u"Vault/../Other/x.md"_s << u"Vault"_s << false << QString();
}

void IdentityTextTest::relativePath()
{
    QFETCH(QString, file);
    QFETCH(QString, root);
    QFETCH(bool, inside);
    QFETCH(QString, expected);

    // The links are made by whichever row runs first, so a row can also be run alone. Later rows
    // find Link and don't make them again.
    if (!m_tree.exists(u"Link"_s)) {
        m_tree.symlink(u"Link"_s, m_tree.path(u"Vault"_s));
        m_tree.symlink(u"Vault/Out"_s, m_tree.path(u"Other"_s));
        m_tree.symlink(u"Vault/Dangling.md"_s, m_tree.path(u"Missing.md"_s));
    }
    // The paths are joined as plain text, so that dot-dots and a closing slash reach the function
    // just as the row spells them.
    const auto result
        = TaskIdentityStore::relativePath(QUrl::fromLocalFile(m_tree.root() + u'/' + file),
            QUrl::fromLocalFile(m_tree.root() + u'/' + root));
    // A failed QCOMPARE returns from the slot, so the result holds a value by the time it is read
    // below.
    QCOMPARE(result.has_value(), inside);
    if (inside)
        QCOMPARE(*result, expected);
}

// The total is the sum of the counts: one less than the number of characters, except that a single
// character counts as one entry, keyed by itself.
void IdentityTextTest::makeBigrams_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QVariantMap>("counts");
    QTest::addColumn<int>("total");

    QTest::newRow("empty") << QString() << QVariantMap() << 0;
    QTest::newRow("one character") << u"a"_s << QVariantMap { { u"a"_s, 1 } } << 1;
    QTest::newRow("repeated bigram counted twice")
        << u"aaa"_s << QVariantMap { { u"aa"_s, 2 } } << 2;
    // The thumb and its skin tone are two code points and four UTF-16 units, yet they must stay
    // together: three characters give two bigrams.
    QTest::newRow("emoji with skin tone is one character")
        << u"👍🏽ok"_s << QVariantMap { { u"👍🏽o"_s, 1 }, { u"ok"_s, 1 } } << 2;
    QTest::newRow("decomposed accent is one character, keyed in NFC")
        << u"e\u0301x"_s << QVariantMap { { u"\u00E9x"_s, 1 } } << 1;
    QTest::newRow("one decomposed character")
        << u"e\u0301"_s << QVariantMap { { u"\u00E9"_s, 1 } } << 1;
}

void IdentityTextTest::makeBigrams()
{
    QFETCH(QString, text);
    QFETCH(QVariantMap, counts);
    QFETCH(int, total);

    Bigrams expected;
    for (auto it = counts.cbegin(); it != counts.cend(); ++it)
        expected.counts.insert(it.key(), it.value().toInt());
    expected.total = total;
    QCOMPARE(IdentityText::makeBigrams(text), expected);
}

void IdentityTextTest::diceSimilarity_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    QTest::addColumn<double>("expected");

    // "aaa" holds "aa" twice and "aa" holds it once, so one is shared: 2 * 1 / (2 + 1).
    QTest::newRow("aaa and aa") << u"aaa"_s << u"aa"_s << 2.0 / 3.0;
    QTest::newRow("identical") << u"buy milk"_s << u"buy milk"_s << 1.0;
    QTest::newRow("nothing shared") << u"abc"_s << u"xyz"_s << 0.0;
    QTest::newRow("empty text") << QString() << u"ab"_s << 0.0;
    // This works because a single character has an entry of its own; with no entries the
    // coefficient would be 0, as for the empty text.
    QTest::newRow("one equal character") << u"a"_s << u"a"_s << 1.0;
    QTest::newRow("canonically equal spellings") << u"caf\u00E9s"_s << u"cafe\u0301s"_s << 1.0;
    // Each word has four bigrams and only "ht" is in both: 2 * 1 / (4 + 4) = 0.25.
    QTest::newRow("one word changed") << u"night"_s << u"nacht"_s << 0.25;
}

// The coefficient must not depend on which text comes first, so both orders are checked.
void IdentityTextTest::diceSimilarity()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(double, expected);

    const Bigrams a = IdentityText::makeBigrams(first);
    const Bigrams b = IdentityText::makeBigrams(second);
    QCOMPARE(IdentityText::diceSimilarity(a, b), expected);
    QCOMPARE(IdentityText::diceSimilarity(b, a), expected);
}

void IdentityTextTest::isFuzzyMatch_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("second");
    // The coefficient the profiles give, in hundredths.
    QTest::addColumn<int>("similarity");
    QTest::addColumn<bool>("expected");

    // Up to three characters only equality counts, whatever the profiles say.
    QTest::newRow("3 characters, one differs") << u"abc"_s << u"abd"_s << 100 << false;
    QTest::newRow("3 characters, equal") << u"abc"_s << u"abc"_s << 0 << true;
    // Judged by the longer text, four characters at 1.00 would match; the shorter has three, so
    // equality is asked for and fails.
    QTest::newRow("3 against 4: the shorter decides") << u"abc"_s << u"abcd"_s << 100 << false;
    QTest::newRow("canonically equal single character") << u"\u00E9"_s << u"e\u0301"_s << 0 << true;
    QTest::newRow("4 characters at 0.85") << u"abcd"_s << u"abce"_s << 85 << true;
    QTest::newRow("4 characters at 0.84") << u"abcd"_s << u"abce"_s << 84 << false;
    QTest::newRow("11 characters at 0.85") << u"abcdefghijk"_s << u"abcdefghijx"_s << 85 << true;
    QTest::newRow("11 characters at 0.84") << u"abcdefghijk"_s << u"abcdefghijx"_s << 84 << false;
    QTest::newRow("11 characters at 0.6") << u"abcdefghijk"_s << u"abcdefghijx"_s << 60 << false;
    QTest::newRow("12 characters at 0.6") << u"abcdefghijkl"_s << u"abcdefghijkx"_s << 60 << true;
    QTest::newRow("12 characters at 0.59") << u"abcdefghijkl"_s << u"abcdefghijkx"_s << 59 << false;
    QTest::newRow("11 against 20 at 0.6: the shorter decides")
        << u"abcdefghijk"_s << u"abcdefghijklmnopqrst"_s << 60 << false;
    QTest::newRow("12 emoji count as 12 characters")
        << u"👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽"_s
        << u"👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽👍🏽x"_s
        << 60 << true;
}

void IdentityTextTest::isFuzzyMatch()
{
    QFETCH(QString, first);
    QFETCH(QString, second);
    QFETCH(int, similarity);
    QFETCH(bool, expected);

    // The profiles are not made from the two texts, which here supply only length and equality;
    // that lets a row hit a limit exactly. The own keys must differ: with the same key in both,
    // all 100 bigrams would be shared.
    const Bigrams a = profileSharing(similarity, u"p"_s);
    const Bigrams b = profileSharing(similarity, u"q"_s);
    QCOMPARE(IdentityText::diceSimilarity(a, b), similarity / 100.0);
    QCOMPARE(IdentityText::isFuzzyMatch(first, second, a, b), expected);
}

// Lines are looked up by position, and an expected pair names the candidate's position, then the
// record's. Pairs are taken by rising distance, and each position is used at most once.
void IdentityTextTest::pairByClosestLine_data()
{
    QTest::addColumn<QList<int>>("candidateLines");
    QTest::addColumn<QList<int>>("recordLines");
    QTest::addColumn<QList<int>>("candidatePositions");
    QTest::addColumn<QList<int>>("recordPositions");
    QTest::addColumn<QString>("expected");

    // Both pairs are one line apart, 10 with 11 and 20 with 19, so the candidate's position
    // settles the order.
    QTest::newRow("equal distances: smaller candidate first")
        << QList<int> { 10, 20 } << QList<int> { 11, 19 } << QList<int> { 0, 1 }
        << QList<int> { 0, 1 } << u"0:0 1:1"_s;
    QTest::newRow("equal distances: smaller record for one candidate")
        << QList<int> { 5 } << QList<int> { 3, 7 } << QList<int> { 0 } << QList<int> { 0, 1 }
        << u"0:0"_s;
    QTest::newRow("one with one pairs however far")
        << QList<int> { 0 } << QList<int> { 100 } << QList<int> { 0 } << QList<int> { 0 }
        << u"0:0"_s;
    QTest::newRow("two candidates, one record: the nearer wins")
        << QList<int> { 9, 6 } << QList<int> { 5 } << QList<int> { 0, 1 } << QList<int> { 0 }
        << u"1:0"_s;
    // Candidate 1 and record 0 are closest, at distance 1, which leaves 0 with 5. The sum is 6,
    // though pairing in order would give 2 + 2 = 4: the nearest pair counts, not the smallest sum.
    QTest::newRow("greedy, in the order chosen")
        << QList<int> { 0, 3 } << QList<int> { 2, 5 } << QList<int> { 0, 1 } << QList<int> { 0, 1 }
        << u"1:0 0:1"_s;
    QTest::newRow("positions index the full lists")
        << QList<int> { 0, 10, 20, 30 } << QList<int> { 29, 5, 9 } << QList<int> { 1, 3 }
        << QList<int> { 0, 2 } << u"1:2 3:0"_s;
    QTest::newRow("more records than candidates")
        << QList<int> { 10 } << QList<int> { 0, 10, 20 } << QList<int> { 0 }
        << QList<int> { 0, 1, 2 } << u"0:1"_s;
    QTest::newRow("no records") << QList<int> { 1, 2 } << QList<int> {} << QList<int> { 0, 1 }
                                << QList<int> {} << QString();
}

void IdentityTextTest::pairByClosestLine()
{
    QFETCH(QList<int>, candidateLines);
    QFETCH(QList<int>, recordLines);
    QFETCH(QList<int>, candidatePositions);
    QFETCH(QList<int>, recordPositions);
    QFETCH(QString, expected);

    QList<TaskIdentityStore::Record> records;
    for (const int line : recordLines) {
        // Only the line is set, as the distance is all that these rows vary.
        TaskIdentityStore::Record record;
        record.lineIndex = line;
        records.append(record);
    }
    QCOMPARE(pairsText(FileReconciler::pairByClosestLine(
                 candidatePositions, recordPositions, candidateLines, records)),
        expected);
}

void IdentityTextTest::flattenTasksPutsParentsBeforeSubtasks()
{
    const QList<TaskItem> tree {
        task(u"A"_s, 0, { task(u"A1"_s, 1), task(u"A2"_s, 2, { task(u"A2a"_s, 3) }) }),
        task(u"B"_s, 5),
    };
    // The list starts with an item of its own to show that flattening appends and leaves what was
    // there.
    QList<TaskItem> result { task(u"earlier"_s, 0) };
    flattenTasks(tree, result);

    QStringList texts;
    QList<int> lines;
    for (const TaskItem &item : result) {
        texts.append(item.text);
        lines.append(item.lineIndex);
    }
    // Each task is followed by its whole subtree before its next sibling, so A2a comes before B.
    // Counting the earlier item, A2 is at index 3, which is the parent looked at below.
    QCOMPARE(texts, (QStringList { u"earlier"_s, u"A"_s, u"A1"_s, u"A2"_s, u"A2a"_s, u"B"_s }));
    QCOMPARE(lines, (QList<int> { 0, 0, 1, 2, 3, 5 }));
    // The flattened parents keep their subtasks.
    QCOMPARE(result.at(3).subtasks.size(), 1);
}

QRL_TEST_MAIN(IdentityTextTest)
#include "identitytexttest.moc"
