#include <QJsonValue>
#include <QSet>

#include "model/taskstatus.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(Quorrel::TaskStatus)
Q_DECLARE_METATYPE(Quorrel::JsonDecodeError::Kind)

class TaskStatusTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void fromCharacter_data();
    void fromCharacter();
    void customEquality();
    void canonicallyEquivalentCustomsAreOne();
    void decodesJson_data();
    void decodesJson();
    void rejectsNonStringJson_data();
    void rejectsNonStringJson();
    void jsonRoundTrip_data();
    void jsonRoundTrip();
};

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
    QTest::newRow("emoji with skin tone is one custom character")
        << u"\U0001F44D\U0001F3FD"_s << TaskStatus::custom << u"\U0001F44D\U0001F3FD"_s << false;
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
    QVERIFY(TaskStatus::makeCustom(u" "_s) != TaskStatus());
    QCOMPARE(TaskStatus(), TaskStatus(TaskStatus::open));

    const QSet<TaskStatus> statuses { TaskStatus::fromCharacter(u"a"_s),
        TaskStatus::fromCharacter(u"a"_s), TaskStatus::fromCharacter(u"b"_s), TaskStatus::done,
        TaskStatus::fromCharacter(u"X"_s), TaskStatus::makeCustom(u"x"_s) };
    QCOMPARE(statuses.size(), 4);
}

void TaskStatusTest::canonicallyEquivalentCustomsAreOne()
{
    const TaskStatus composed = TaskStatus::fromCharacter(u"\u00e9"_s);
    const TaskStatus decomposed = TaskStatus::fromCharacter(u"e\u0301"_s);
    QCOMPARE(composed.kind(), TaskStatus::custom);
    QCOMPARE(composed, decomposed);
    QCOMPARE(qHash(composed, 7), qHash(decomposed, 7));
    // The character is kept as written, not normalised.
    QCOMPARE(decomposed.character(), u"e\u0301"_s);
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
    QTest::newRow("combining mark stays with its letter")
        << u"e\u0301x"_s << TaskStatus::makeCustom(u"\u00e9"_s);
}

void TaskStatusTest::decodesJson()
{
    QFETCH(QString, json);
    QFETCH(TaskStatus, status);
    const auto decoded = TaskStatus::fromJson(QJsonValue(json));
    QVERIFY(decoded);
    QCOMPARE(*decoded, status);
}

void TaskStatusTest::rejectsNonStringJson_data()
{
    QTest::addColumn<QJsonValue>("json");
    QTest::newRow("number") << QJsonValue(1);
    QTest::newRow("null") << QJsonValue();
    QTest::newRow("bool") << QJsonValue(true);
    QTest::newRow("array") << QJsonValue(QJsonArray { u"x"_s });
}

void TaskStatusTest::rejectsNonStringJson()
{
    QFETCH(QJsonValue, json);
    JsonDecodeError error;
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
    QCOMPARE(status.toJson(), QJsonValue(json));
    QCOMPARE(TaskStatus::fromJson(status.toJson()), std::optional(status));
}

QRL_TEST_MAIN(TaskStatusTest)
#include "taskstatustest.moc"
