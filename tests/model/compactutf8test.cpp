// A text held as UTF-8 comes back letter for letter, whatever its script or length; copies share
// one block and outlive the original.
#include "model/compactutf8.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

class CompactUtf8Test final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void comesBackLetterForLetter_data();
    void comesBackLetterForLetter();
    void copiesShareAndOutliveTheOriginal();
};

void CompactUtf8Test::comesBackLetterForLetter_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("ASCII") << u"invoice garden"_s;
    QTest::newRow("Latin letters") << u"größe für café"_s;
    QTest::newRow("decomposed") << u"cafe\u0301"_s;
    QTest::newRow("CJK") << u"買い物リスト"_s;
    QTest::newRow("beyond the BMP") << u"𝄞 clef 😀"_s;
    QTest::newRow("NUL inside") << QStringView(u"a\0b", 3).toString();
    QTest::newRow("long line") << QString(100000, u'ß') + u"end"_s;
}

void CompactUtf8Test::comesBackLetterForLetter()
{
    QFETCH(QString, text);
    const CompactUtf8 held(text);
    QCOMPARE(held.toString(), text);
    QCOMPARE(held.toString().size(), text.size());
    QCOMPARE(held.bytes(), QByteArrayView(text.toUtf8()));
    QVERIFY(!held.isEmpty());
}

void CompactUtf8Test::copiesShareAndOutliveTheOriginal()
{
    auto original = std::make_unique<CompactUtf8>(u"geteilt ✓"_s);
    const CompactUtf8 copy = *original;
    QCOMPARE(copy.bytes().data(), original->bytes().data());
    CompactUtf8 assigned;
    assigned = copy;
    original.reset();
    QCOMPARE(copy.toString(), u"geteilt ✓"_s);
    QCOMPARE(assigned.toString(), u"geteilt ✓"_s);
    QVERIFY(assigned == copy);
    QVERIFY(!(CompactUtf8(u"a"_s) == CompactUtf8(u"b"_s)));
    QVERIFY(CompactUtf8(u"same"_s) == CompactUtf8(u"same"_s));

    // Empty and null texts hold nothing and come back null.
    QVERIFY(CompactUtf8(QString()).isEmpty());
    QVERIFY(CompactUtf8(u""_s).toString().isNull());
    QVERIFY(CompactUtf8(u""_s) == CompactUtf8());
    // A lone surrogate comes back as UTF-8 carries it.
    const QString lone(QChar(0xD800));
    QCOMPARE(CompactUtf8(lone).toString(), QString::fromUtf8(lone.toUtf8()));
    CompactUtf8 moved = std::move(assigned);
    QCOMPARE(moved.toString(), u"geteilt ✓"_s);
}

QRL_TEST_MAIN(CompactUtf8Test)
#include "compactutf8test.moc"
