/*
 * Exercises the two forms of a task id: one text, or a note's text with a line and a hash behind
 * "#" marks. Text is split into parts only if writing the parts gives the very same text back, and
 * an id built either way must compare and hash alike.
 */
#include "model/taskid.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

class TaskIdTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void readsBackAsWritten_data();
    void readsBackAsWritten();
    void partsAndWholeTextAreOneId();
};

void TaskIdTest::readsBackAsWritten_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("hasParts");

    const QString note = u"file:///vault/My%20Note.md"_s;
    QTest::newRow("line and negative hash") << note + u"#3#-4611686018427387904"_s << true;
    QTest::newRow("largest hash") << note + u"#0#9223372036854775807"_s << true;
    // The number 03 would be written back as 3, giving another text than the one read, so it is
    // refused. The plus sign below fails for the same reason.
    QTest::newRow("leading zero") << note + u"#03#5"_s << false;
    QTest::newRow("plus sign") << note + u"#3#+5"_s << false;
    QTest::newRow("negative line") << note + u"#-3#5"_s << false;
    // One more than the largest signed 64-bit value, which the row "largest hash" accepts.
    QTest::newRow("hash out of range") << note + u"#3#9223372036854775808"_s << false;
    QTest::newRow("no hash") << note + u"#3"_s << false;
    QTest::newRow("third mark") << note + u"#3#5#6"_s << false;
    QTest::newRow("empty hash") << note + u"#3#"_s << false;
    QTest::newRow("non-ASCII digits") << note + u"#\u0663#5"_s << false;
}

void TaskIdTest::readsBackAsWritten()
{
    QFETCH(QString, text);
    QFETCH(bool, hasParts);

    // As the cache decoder reads an id: the part after the note's own text, as bytes.
    const QString note = u"file:///vault/My%20Note.md"_s;
    // For a text ending in "#3#5" the decoder gets "3#5": the first mark is skipped, the second
    // one is left to split on.
    const std::optional<TaskId> parts = text.startsWith(note + u'#')
        ? TaskId::withParts(note, text.mid(note.size() + 1).toStdString())
        : std::nullopt;
    QCOMPARE(parts.has_value(), hasParts);
    if (parts) {
        QCOMPARE(parts->toString(), text);
        QVERIFY(*parts == TaskId(text));
    }
}

void TaskIdTest::partsAndWholeTextAreOneId()
{
    const QString note = u"file:///vault/caf\u00E9.md"_s;
    const TaskId parts(note, 7, -12);
    const TaskId whole(note + u"#7#-12"_s);
    QVERIFY(parts == whole);
    QVERIFY(TaskId::canonicalEquals(parts, whole));
    QCOMPARE(canonicalHash(parts, 3), canonicalHash(whole, 3));

    // Canonically equivalent note texts make equivalent ids, but not letter-equal ones.
    const TaskId decomposed(u"file:///vault/cafe\u0301.md"_s, 7, -12);
    // The operator == compares letter by letter, while canonicalEquals() and canonicalHash() treat
    // e followed by U+0301 as the single letter U+00E9.
    QVERIFY(!(decomposed == parts));
    QVERIFY(TaskId::canonicalEquals(decomposed, parts));
    QVERIFY(TaskId::canonicalEquals(decomposed, whole));
    QCOMPARE(canonicalHash(decomposed, 3), canonicalHash(parts, 3));

    QVERIFY(!(TaskId(note, 7, -13) == parts));
    QVERIFY(!(TaskId(note, 8, -12) == parts));
    QVERIFY(TaskId().isEmpty());
    QVERIFY(!TaskId(note, 0, 0).isEmpty());
}

QRL_TEST_MAIN(TaskIdTest)
#include "taskidtest.moc"
