/*
 * Checks how a task's checkbox character becomes a TaskStatus and is written back, how statuses
 * compare and hash, and how they travel through JSON. Rows from the _data methods feed the test of
 * the same name, one run for each row. Much of the work is on custom statuses: equality follows
 * canonical Unicode equivalence while the text itself is kept as written, whether it is short
 * enough to sit in the status or goes to a shared table. Two tests look at that table directly,
 * one filling it from several threads and one checking how much memory an entry keeps.
 */
#include <thread>
#include <vector>

#include <QJsonValue>
#include <QSet>

#include "model/taskstatus.h"
#include "model/text.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

// TaskStatus is a column type in the JSON tables below, so QTest has to carry it as a metatype.
Q_DECLARE_METATYPE(Quorrel::TaskStatus)
Q_DECLARE_METATYPE(Quorrel::JsonDecodeError::Kind)

class TaskStatusTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromCharacter_data();
    void fromCharacter();
    void customEquality();
    void canonicallyEquivalentCustomsAreOne();
    void customsCompareWhateverTheirLength_data();
    void customsCompareWhateverTheirLength();
    void longCustomsFromManyThreadsAtOnce();
    void longCustomKeepsNoneOfTheTextItWasTakenFrom();
    void decodesJson_data();
    void decodesJson();
    void rejectsNonStringJson_data();
    void rejectsNonStringJson();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
};

// Of the named kinds here, done and cancelled count as finished; a custom character does not.
void TaskStatusTest::fromCharacter_data()
{
    QTest::addColumn<QString>("character");
    QTest::addColumn<TaskStatus::Kind>("kind");
    QTest::addColumn<QString>("written");
    QTest::addColumn<bool>("finished");

    QTest::newRow("space") << u" "_s << TaskStatus::open << u" "_s << false;
    QTest::newRow("x") << u"x"_s << TaskStatus::done << u"x"_s << true;
    QTest::newRow("X is done, written back as x") << u"X"_s << TaskStatus::done << u"x"_s << true;
    QTest::newRow("slash") << u"/"_s << TaskStatus::inProgress << u"/"_s << false;
    QTest::newRow("dash") << u"-"_s << TaskStatus::cancelled << u"-"_s << true;
    QTest::newRow("greater") << u">"_s << TaskStatus::forwarded << u">"_s << false;
    QTest::newRow("less") << u"<"_s << TaskStatus::scheduled << u"<"_s << false;
    QTest::newRow("question") << u"?"_s << TaskStatus::question << u"?"_s << false;
    QTest::newRow("bang") << u"!"_s << TaskStatus::important << u"!"_s << false;
    QTest::newRow("letter a") << u"a"_s << TaskStatus::custom << u"a"_s << false;
    // Two code points, four UTF-16 units: reading one unit or one code point would cut the
    // character apart.
    QTest::newRow("emoji with skin tone is one custom character")
        << u"\U0001F44D\U0001F3FD"_s << TaskStatus::custom << u"\U0001F44D\U0001F3FD"_s << false;
    // The mark U+0338 joins the "<" into one character, canonically the same as U+226E, so
    // matching on the first unit alone would wrongly give scheduled.
    QTest::newRow("less with combining slash is not scheduled")
        << u"<\u0338"_s << TaskStatus::custom << u"<\u0338"_s << false;
}

void TaskStatusTest::fromCharacter()
{
    QFETCH(QString, character);
    QFETCH(TaskStatus::Kind, kind);
    QFETCH(QString, written);
    QFETCH(bool, finished);

    const TaskStatus status = TaskStatus::fromCharacter(character);
    QCOMPARE(status.kind(), kind);
    QCOMPARE(status.character(), written);
    QCOMPARE(status.isFinished(), finished);
    // What is written back reads as the same status.
    QCOMPARE(TaskStatus::fromCharacter(status.character()), status);
}

void TaskStatusTest::customEquality()
{
    QCOMPARE(TaskStatus::fromCharacter(u"a"_s), TaskStatus::fromCharacter(u"a"_s));
    QVERIFY(TaskStatus::fromCharacter(u"a"_s) != TaskStatus::fromCharacter(u"b"_s));
    QVERIFY(TaskStatus::fromCharacter(u"A"_s) != TaskStatus::fromCharacter(u"a"_s));
    // A custom status never equals a named one, even when it holds that one's character.
    QVERIFY(TaskStatus::makeCustom(u"x"_s) != TaskStatus(TaskStatus::done));
    // A default status is open, which also writes a space, so here the kind alone makes the
    // difference.
    QVERIFY(TaskStatus::makeCustom(u" "_s) != TaskStatus());
    QCOMPARE(TaskStatus(), TaskStatus(TaskStatus::open));

    const QSet<TaskStatus> statuses { TaskStatus::fromCharacter(u"a"_s),
        TaskStatus::fromCharacter(u"a"_s), TaskStatus::fromCharacter(u"b"_s), TaskStatus::done,
        TaskStatus::fromCharacter(u"X"_s), TaskStatus::makeCustom(u"x"_s) };
    // Six entries leave four: the two "a" merge, "b" stands alone, "X" merges with done, and the
    // custom "x" stays apart from done.
    QCOMPARE(statuses.size(), 4);
}

void TaskStatusTest::canonicallyEquivalentCustomsAreOne()
{
    const TaskStatus composed = TaskStatus::fromCharacter(u"\u00e9"_s);
    const TaskStatus decomposed = TaskStatus::fromCharacter(u"e\u0301"_s);
    QCOMPARE(composed.kind(), TaskStatus::custom);
    QCOMPARE(composed, decomposed);
    // Equal statuses must hash alike under the same seed, or a QSet could hold both forms.
    QCOMPARE(qHash(composed, 7), qHash(decomposed, 7));
    // The character is kept as written, not normalised.
    QCOMPARE(decomposed.character(), u"e\u0301"_s);
}

// A custom character of up to two UTF-16 units is held in the status, a longer one in a
// shared table: the two must compare and hash as one kind of value.
void TaskStatusTest::customsCompareWhateverTheirLength_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("same short") << u"a"_s << u"a"_s << true;
    QTest::newRow("same long") << u"\U0001F44D\U0001F3FD"_s << u"\U0001F44D\U0001F3FD"_s << true;
    // Two units against three, so a status holding its own text is compared with one whose text is
    // in the table.
    QTest::newRow("short composed, long decomposed")
        << u"\u00e9\u0301"_s << u"e\u0301\u0301"_s << true;
    QTest::newRow("one astral code point") << u"\U0001F44D"_s << u"\U0001F44D"_s << true;
    // Four units against five: both are in the table under different spellings, so comparing table
    // entries by identity would not be enough.
    QTest::newRow("two long forms of one cluster")
        << u"\u00e9\u0301\u0301\u0301"_s << u"e\u0301\u0301\u0301\u0301"_s << true;
    // The two texts differ only in their last UTF-16 unit.
    QTest::newRow("long, other skin tone")
        << u"\U0001F44D\U0001F3FD"_s << u"\U0001F44D\U0001F3FE"_s << false;
    QTest::newRow("long and its own start")
        << u"e\u0301\u0301\u0301"_s << u"e\u0301\u0301"_s << false;
    QTest::newRow("three units and two") << u"abc"_s << u"ab"_s << false;
    QTest::newRow("two units and one") << u"ab"_s << u"a"_s << false;
    QTest::newRow("empty and a space") << u""_s << u" "_s << false;
}

void TaskStatusTest::customsCompareWhateverTheirLength()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);

    // makeCustom takes the text whole, even "abc" or an empty one, whereas fromJson keeps just the
    // first character.
    const TaskStatus first = TaskStatus::makeCustom(a);
    const TaskStatus second = TaskStatus::makeCustom(b);
    QCOMPARE(first.character(), a);
    QCOMPARE(second.character(), b);
    QCOMPARE(first == second, equal);
    // Both orders are checked because the two sides may store their text differently.
    QCOMPARE(second == first, equal);
    // Hashes are compared for equal pairs only; unequal ones are allowed to collide.
    if (equal)
        QCOMPARE(qHash(first, 5), qHash(second, 5));
    QVERIFY(first != TaskStatus(TaskStatus::open));
}

void TaskStatusTest::longCustomsFromManyThreadsAtOnce()
{
    // Distinct texts too long to be held in a status, so that every one goes to the table.
    QStringList characters;
    // Two units for the emoji, one for the joiner and one to three digits make four to six units,
    // above the two a status can hold.
    for (int i = 0; i < 200; ++i)
        characters.append(u"\U0001F9D1\u200D"_s + QString::number(i));

    constexpr int threadCount = 8;
    // Sized before any thread starts, so the reference each thread takes to its own list stays
    // valid.
    std::vector<QList<TaskStatus>> made(threadCount);
    std::vector<std::thread> threads;
    for (int t = 0; t < threadCount; ++t) {
        threads.emplace_back([&characters, &out = made[t], t] {
            // Each thread walks the texts from another place, so that first uses collide.
            out.resize(characters.size());
            for (qsizetype k = 0; k < characters.size(); ++k) {
                // Starts are 25 apart, spreading 8 threads over the 200 texts: thread 7 begins at
                // 175 and at k = 30 has wrapped round to 5.
                const qsizetype i = (k + t * 25) % characters.size();
                // Stored under the text's index, not the step k, so that made[t][i] means the same
                // text for every t.
                out[i] = TaskStatus::makeCustom(characters[i]);
            }
        });
    }
    // The lists may be read only after all the joins, which also make the threads' writes visible
    // here.
    for (std::thread &thread : threads)
        thread.join();

    for (qsizetype i = 0; i < characters.size(); ++i) {
        for (int t = 0; t < threadCount; ++t) {
            QCOMPARE(made[t][i].character(), characters[i]);
            QCOMPARE(made[t][i], made[0][i]);
        }
        // Neighbouring texts must stay different, which catches a table that hands out one entry
        // for two texts.
        if (i > 0)
            QVERIFY(made[0][i] != made[0][i - 1]);
    }
}

// The table lives as long as the process: a custom taken as a part of a note's text must not
// keep the whole note there.
void TaskStatusTest::longCustomKeepsNoneOfTheTextItWasTakenFrom()
{
    // One letter and four marks are five units, long enough for the table.
    const QString character = u"q\u0301\u0302\u0303\u0304"_s;
    const QString note = u"- ["_s + character + u"] "_s + QString(100000, u'a');
    // Offset 3 skips "- [", the three units before the character.
    const QString part = Text::part(note, 3, character.size());
    // Makes sure the part really sits in the note's large buffer; otherwise the capacity check
    // below would prove nothing.
    QVERIFY(part.data_ptr().constAllocatedCapacity() >= note.size());

    const TaskStatus status = TaskStatus::fromCharacter(part);
    QCOMPARE(status.character(), character);
    // 64 is a loose bound, well above the five units needed and far below the note's 100,010.
    QVERIFY2(status.character().data_ptr().constAllocatedCapacity() < 64,
        qPrintable(QString::number(status.character().data_ptr().constAllocatedCapacity())));
}

void TaskStatusTest::decodesJson_data()
{
    QTest::addColumn<QString>("json");
    QTest::addColumn<TaskStatus>("status");

    QTest::newRow("empty string is open") << u""_s << TaskStatus(TaskStatus::open);
    QTest::newRow("space") << u" "_s << TaskStatus(TaskStatus::open);
    QTest::newRow("x") << u"x"_s << TaskStatus(TaskStatus::done);
    QTest::newRow("X") << u"X"_s << TaskStatus(TaskStatus::done);
    QTest::newRow("only the first character counts") << u"xa"_s << TaskStatus(TaskStatus::done);
    QTest::newRow("two letters give the first as custom")
        << u"ab"_s << TaskStatus::makeCustom(u"a"_s);
    QTest::newRow("first character is a whole grapheme")
        << u"\U0001F44D\U0001F3FDx"_s << TaskStatus::makeCustom(u"\U0001F44D\U0001F3FD"_s);
    // The decoded text is the decomposed form and the expected one is composed; they match because
    // custom equality is canonical.
    QTest::newRow("combining mark stays with its letter")
        << u"e\u0301x"_s << TaskStatus::makeCustom(u"\u00e9"_s);
}

void TaskStatusTest::decodesJson()
{
    QFETCH(QString, json);
    QFETCH(TaskStatus, status);
    const auto decoded = TaskStatus::fromJson(QJsonValue(json));
    // A failed decode stops the test here, before the optional is dereferenced.
    QVERIFY(decoded);
    QCOMPARE(*decoded, status);
}

void TaskStatusTest::rejectsNonStringJson_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::newRow("number") << QJsonValue(1);
    // A default QJsonValue is null, which is an error, unlike the empty string, which decodes to
    // open.
    QTest::newRow("null") << QJsonValue();
    QTest::newRow("bool") << QJsonValue(true);
    QTest::newRow("array") << QJsonValue(QJsonArray { u"x"_s });
}

void TaskStatusTest::rejectsNonStringJson()
{
    QFETCH(QJsonValue, json);
    JsonDecodeError error;
    // The path handed in must come back in the error, so that a caller can tell which field
    // failed.
    QVERIFY(!TaskStatus::fromJson(json, &error, u"status"_s));
    QCOMPARE(error.kind, JsonDecodeError::Kind::typeMismatch);
    QCOMPARE(error.path, u"status"_s);
}

void TaskStatusTest::jsonRoundTrip_data()
{
    QTest::addColumn<TaskStatus>("status");
    QTest::addColumn<QString>("json");
    QTest::newRow("open is one space") << TaskStatus(TaskStatus::open) << u" "_s;
    QTest::newRow("done") << TaskStatus::fromCharacter(u"X"_s) << u"x"_s;
    QTest::newRow("important") << TaskStatus(TaskStatus::important) << u"!"_s;
    QTest::newRow("custom emoji") << TaskStatus::fromCharacter(u"\U0001F44D\U0001F3FD"_s)
                                  << u"\U0001F44D\U0001F3FD"_s;
}

void TaskStatusTest::jsonRoundTrip()
{
    QFETCH(TaskStatus, status);
    QFETCH(QString, json);
    // Compares the exact string, so "X" has to come out as "x".
    QCOMPARE(status.toJson(), QJsonValue(json));
    // Comparing optionals makes a failed decode an ordinary mismatch instead of a dereference of
    // nothing.
    QCOMPARE(TaskStatus::fromJson(status.toJson()), std::optional(status));
}

QRL_TEST_MAIN(TaskStatusTest)
#include "taskstatustest.moc"
