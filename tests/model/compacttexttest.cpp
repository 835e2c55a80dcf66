/*
 * Checks that CompactText returns the text it was given, keeps the QString's own block when that
 * block fits the text exactly, and copies it otherwise. Equal letters can't tell a shared block
 * from a copy, so the tests compare data addresses as well. The other tests cover copies, moves
 * and assignments that outlive their source, and equality by code unit.
 */
#include <memory>

#include <QStringBuilder>

#include "model/compacttext.h"
#include "model/text.h"
#include "testlib/testmain.h"

using namespace Quorrel;
using namespace Qt::StringLiterals;

namespace {

// In memory of its own, exactly as long as the text.
QString exact(QStringView text)
{
    return QString(text.data(), text.size());
}

} // namespace

class CompactTextTest final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void holdsTheTextSharingWhatItCan_data();
    void holdsTheTextSharingWhatItCan();
    void copiesOutliveTheOriginalAndWritesCopyFirst();
    void equalLetterForLetter();
};

void CompactTextTest::holdsTheTextSharingWhatItCan_data()
{
    QTest::addColumn<QString>("text");
    // Whether the text's own block is held, without a copy.
    QTest::addColumn<bool>("adopted");

    const QString longer = exact(u"file:///vault/Some%20Note.md#3#5");
    QString roomy;
    // Room for 64 characters where the text has 18, so the block is not an exact fit and must be
    // copied.
    roomy.reserve(64);
    roomy.append(u"file:///vault/a.md"_s);

    QTest::newRow("exact copy") << exact(u"file:///vault/a.md") << true;
    QTest::newRow("from Latin-1") << QString::fromLatin1("file:///vault/a.md") << true;
    // The string builder adds up the lengths before it allocates, here 32 + 1 + 32 = 65, so the
    // joined text fits its block exactly.
    QTest::newRow("joined") << QString(longer % u'#' % longer) << true;
    QTest::newRow("beyond the BMP") << exact(u"𝄞 clef, ÄÖ") << true;
    QTest::newRow("whole of a text") << Text::part(longer, 0, longer.size()) << true;
    QTest::newRow("part at the start") << Text::part(longer, 0, 10) << false;
    QTest::newRow("part inside") << Text::part(longer, 8, 6) << false;
    QTest::newRow("room to grow") << roomy << false;
    // A _s literal points into static data and has no allocated block that could be held.
    QTest::newRow("literal") << u"file:///vault/a.md"_s << false;
    QTest::newRow("empty") << u""_s << false;
    QTest::newRow("null") << QString() << false;
}

// The block's layout is Qt's own: a QString read from it is a whole one, NUL after it, and is
// held again without a copy.
void CompactTextTest::holdsTheTextSharingWhatItCan()
{
    QFETCH(QString, text);
    QFETCH(bool, adopted);

    const CompactText compact(text);
    QCOMPARE(compact.size(), text.size());
    QCOMPARE(compact.isEmpty(), text.isEmpty());
    QVERIFY(compact.view() == text);
    const QString read = compact.toString();
    QCOMPARE(read, text);
    // An empty text comes back null even if it went in as a non-null u""_s: the difference between
    // the two is not kept.
    QCOMPARE(read.isNull(), text.isEmpty());
    if (text.isEmpty())
        return;
    QCOMPARE(read.constData() == text.constData(), adopted);

    QCOMPARE(read.constData(), compact.view().data());
    QCOMPARE(read.capacity(), text.size());
    QCOMPARE(read.utf16()[read.size()], u'\0');
    QCOMPARE(read.constData(), compact.view().data()); // utf16() found its NUL in place
    QCOMPARE(CompactText(read).view().data(), read.constData());
    // adoptable() makes the copy beforehand if one is needed. For the roomy row its result has a
    // new address, and the CompactText made from that result keeps this address.
    const QString adoptable = CompactText::adoptable(text);
    QCOMPARE(adoptable, text);
    QCOMPARE(adoptable.constData() == text.constData(), adopted);
    QCOMPARE(CompactText(adoptable).view().data(), adoptable.constData());
}

void CompactTextTest::copiesOutliveTheOriginalAndWritesCopyFirst()
{
    const QString text = exact(u"file:///vault/Ünïcode.md");
    // Held by pointer so that it can be destroyed midway, while copy, assigned and read still use
    // the shared block.
    auto original = std::make_unique<CompactText>(text);
    CompactText copy = *original;
    CompactText assigned;
    assigned = copy;
    QString read = original->toString();
    original.reset();
    QCOMPARE(copy.toString(), text);
    QCOMPARE(assigned.view().data(), copy.view().data());

    // Writing through the QString must detach it first, or the capital F would show up in copy
    // too.
    read[0] = u'F';
    read.append(u"#1#2");
    QCOMPARE(copy.toString(), text);
    QCOMPARE(read, u"File:///vault/Ünïcode.md#1#2"_s);

    CompactText moved(std::move(copy));
    // Reading a moved-from object is intended here: a CompactText is empty after a move.
    QVERIFY(copy.isEmpty());
    QCOMPARE(moved.toString(), text);
    // Self-assignment: releasing the old block before taking the new one could lose the text.
    CompactText &alias = moved;
    moved = alias;
    QCOMPARE(moved.toString(), text);
    assigned = CompactText(exact(u"other"));
    QCOMPARE(assigned.toString(), u"other"_s);
    assigned = std::move(moved);
    QCOMPARE(assigned.toString(), text);
    assigned = CompactText();
    QVERIFY(assigned.isEmpty());
}

void CompactTextTest::equalLetterForLetter()
{
    const CompactText a(exact(u"file:///vault/a.md"));
    const CompactText sameBlock = a;
    const CompactText sameLetters(exact(u"file:///vault/a.md"));
    // Makes sure the blocks differ, since otherwise the equality below could pass on the address
    // alone.
    QVERIFY(sameLetters.view().data() != a.view().data());
    QVERIFY(a == sameBlock);
    QVERIFY(a == sameLetters);
    QVERIFY(!(a == CompactText(exact(u"file:///vault/b.md"))));
    QVERIFY(!(a == CompactText(exact(u"file:///vault/a.m"))));
    // Canonically equivalent is not equal: "é" precomposed and decomposed.
    QVERIFY(!(CompactText(exact(u"\u00e9")) == CompactText(exact(u"e\u0301"))));
    QVERIFY(!(a == CompactText()));
    QVERIFY(CompactText(QString()) == CompactText(exact(u"")));
}

QRL_TEST_MAIN(CompactTextTest)
#include "compacttexttest.moc"
