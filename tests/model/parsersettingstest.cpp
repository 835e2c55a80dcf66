/*
 * Checks how parser settings start out, clean their filter tag, compare, hash and pass through
 * JSON. The tag is cleaned at two points: typed text is normalized into the form to store, and the
 * stored tag is trimmed again when asked for as the effective filter, so a blank one means no
 * filter. Equality and qHash are tested together because the settings serve as keys of a QSet. The
 * JSON test goes from round trips to failures, where the error's kind is checked too.
 */
#include <QSet>

#include "model/parsersettings.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

class ParserSettingsTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void defaultIsAllOff();
    void normalizedFilterTag_data();
    void normalizedFilterTag();
    void effectiveFilterTag_data();
    void effectiveFilterTag();
    void equality();
    void json();
};

void ParserSettingsTest::defaultIsAllOff()
{
    const ParserSettings settings;
    QVERIFY(!settings.allowAlternateBullets);
    QVERIFY(!settings.includeTodoTaggedLines);
    QCOMPARE(settings.globalFilterTag, std::nullopt);
}

void ParserSettingsTest::normalizedFilterTag_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<std::optional<QString>>("stored");

    QTest::newRow("leading # and trailing spaces") << u"#work  "_s << std::optional(u"work"_s);
    QTest::newRow("plain") << u"work"_s << std::optional(u"work"_s);
    QTest::newRow("# inside the tag is removed too") << u"my#tag"_s << std::optional(u"mytag"_s);
    // Taking out the # leaves a space in front, so trimming has to come after the removal: "#
    // work" becomes " work" and then "work".
    QTest::newRow("space after #") << u"# work"_s << std::optional(u"work"_s);
    // The white space to trim goes beyond ASCII: U+00A0 and U+3000 count as well as the tab.
    QTest::newRow("tabs and no-break spaces")
        << u"\t\u00a0#work\u3000"_s << std::optional(u"work"_s);
    QTest::newRow("inner space kept") << u"a b"_s << std::optional(u"a b"_s);
    // Nothing but spaces remains once each # is gone, and that gives no tag rather than an empty
    // one.
    QTest::newRow("only # and spaces") << u" # # "_s << std::optional<QString>();
    QTest::newRow("only #") << u"##"_s << std::optional<QString>();
    QTest::newRow("empty") << QString() << std::optional<QString>();
}

void ParserSettingsTest::normalizedFilterTag()
{
    QFETCH(QString, typed);
    QFETCH(std::optional<QString>, stored);
    QCOMPARE(ParserSettings::normalizedFilterTag(typed), stored);
}

void ParserSettingsTest::effectiveFilterTag_data()
{
    QTest::addColumn<std::optional<QString>>("stored");
    QTest::addColumn<std::optional<QString>>("effective");
    QTest::newRow("absent") << std::optional<QString>() << std::optional<QString>();
    QTest::newRow("blank is no filter") << std::optional(u" \t"_s) << std::optional<QString>();
    QTest::newRow("trimmed again") << std::optional(u" work "_s) << std::optional(u"work"_s);
}

void ParserSettingsTest::effectiveFilterTag()
{
    QFETCH(std::optional<QString>, stored);
    QFETCH(std::optional<QString>, effective);
    ParserSettings settings;
    // Set directly, without normalizedFilterTag(), so effectiveFilterTag() has to cope with spaces
    // and blank text by itself.
    settings.globalFilterTag = stored;
    QCOMPARE(settings.effectiveFilterTag(), effective);
}

void ParserSettingsTest::equality()
{
    ParserSettings a;
    ParserSettings b;
    QCOMPARE(a, b);
    // A null string inside the optional is still a stored value and differs from no tag at all,
    // even though neither would filter anything.
    b.globalFilterTag = QString();
    QVERIFY(a != b);
    // The same word with a composed and a decomposed accent. The two must be equal and so must
    // hash alike, or a QSet could hold both.
    a.globalFilterTag = u"caf\u00e9"_s;
    b.globalFilterTag = u"cafe\u0301"_s;
    QCOMPARE(a, b);
    QCOMPARE(qHash(a), qHash(b));
    b.includeTodoTaggedLines = true;
    QVERIFY(a != b);
    a.includeTodoTaggedLines = true;
    a.allowAlternateBullets = true;
    QVERIFY(a != b);
    // Here a and b differ in allowAlternateBullets alone, so a size of 3 shows that one flag is
    // enough to keep two entries apart.
    QCOMPARE((QSet<ParserSettings> { a, b, ParserSettings() }).size(), 3);
}

void ParserSettingsTest::json()
{
    ParserSettings settings;
    settings.includeTodoTaggedLines = true;
    // An absent tag writes no key, not a null; the next check reads that form back.
    QCOMPARE(settings.toJson(),
        (QJsonObject {
            { u"allowAlternateBullets"_s, false }, { u"includeTodoTaggedLines"_s, true } }));
    QCOMPARE(ParserSettings::fromJson(settings.toJson()), std::optional(settings));
    settings.globalFilterTag = u"work"_s;
    QCOMPARE(ParserSettings::fromJson(settings.toJson()), std::optional(settings));

    // An explicit null is read as an absent tag, just like a missing key.
    const auto nullTag
        = ParserSettings::fromJson(QJsonObject { { u"allowAlternateBullets"_s, true },
            { u"includeTodoTaggedLines"_s, false }, { u"globalFilterTag"_s, QJsonValue() } });
    QVERIFY(nullTag);
    QCOMPARE(nullTag->globalFilterTag, std::nullopt);

    JsonDecodeError error;
    // Both flags are required: leaving one out fails the decoding instead of falling back to
    // false, and the error's path names the missing key.
    QCOMPARE(ParserSettings::fromJson(QJsonObject { { u"allowAlternateBullets"_s, true } }, &error),
        std::nullopt);
    QCOMPARE(error.kind, JsonDecodeError::Kind::keyNotFound);
    QCOMPARE(error.path, u"includeTodoTaggedLines"_s);
    // The number 1 is not taken for true.
    QCOMPARE(ParserSettings::fromJson(QJsonObject { { u"allowAlternateBullets"_s, 1 },
                                          { u"includeTodoTaggedLines"_s, false } },
                 &error),
        std::nullopt);
    QCOMPARE(error.kind, JsonDecodeError::Kind::typeMismatch);
}

QRL_TEST_MAIN(ParserSettingsTest)
#include "parsersettingstest.moc"
