#include "identity/identitystorestate.h"
#include "identitystoreharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using namespace Quorrel::Test::IdentityStore;

class IdentityStoreStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookupLinesShareWhatTheirNoteReadAlike_data();
    void lookupLinesShareWhatTheirNoteReadAlike();
};

void IdentityStoreStateTest::lookupLinesShareWhatTheirNoteReadAlike_data()
{
    QTest::addColumn<QString>("recordDigest");
    QTest::addColumn<std::optional<QString>>("reconciledDigest");
    QTest::addColumn<bool>("shared");
    // Packed in the table, so the record's digest comes back as a new text.
    QTest::newRow("read alike") << u"2222222222222222"_s << std::optional(u"2222222222222222"_s)
                                << true;
    // A store file may hold any text; a line read now always has a digest of 16 hex digits.
    QTest::newRow("text not packed")
        << u"digest-of-line"_s << std::optional(u"2222222222222222"_s) << false;
    QTest::newRow("changed since")
        << u"2222222222222222"_s << std::optional(u"3333333333333333"_s) << false;
    QTest::newRow("line not reconciled")
        << u"2222222222222222"_s << std::optional<QString>() << false;
}

// Every note's lookup lives as long as the vault is open, a line per task: a digest the line
// could share must not be a copy of its own.
void IdentityStoreStateTest::lookupLinesShareWhatTheirNoteReadAlike()
{
    QFETCH(QString, recordDigest);
    QFETCH(std::optional<QString>, reconciledDigest);
    QFETCH(bool, shared);

    IdentityStoreState state;
    QList<IdentityStoreState::ReconciledLine> reconciled;
    for (int line = 0; line < 3; ++line) {
        Record kept = record(u"1b6e2d0c-0002-4c1e-9f00-00000000000%1"_s.arg(line), u"A.md"_s, line);
        kept.verificationDigest = recordDigest;
        state.records.insert(kept);
        if (reconciledDigest)
            reconciled.append(
                { line, u"task %1"_s.arg(line), reconciledDigest->toULongLong(nullptr, 16) });
    }
    state.reconciledLines.insert(u"A.md"_s, reconciled);
    IdentityStoreState::NoteLookup &lookup
        = state.rememberFile(QUrl::fromLocalFile(u"/vault/A.md"_s), u"A.md"_s);
    state.refreshLookup(lookup);

    QCOMPARE(lookup.live.size(), 3);
    QCOMPARE(lookup.live.capacity(), lookup.live.size());
    for (const IdentityStoreState::LookupLine &line : std::as_const(lookup.live)) {
        QCOMPARE(line.verificationDigest, recordDigest);
        QCOMPARE(line.seenDigest, reconciledDigest.value_or(QString()));
        QCOMPARE(line.verificationDigest.isSharedWith(line.seenDigest), shared);
    }
    // Shared or not, a lookup finds the record the digest names on its line.
    QCOMPARE(IdentityStoreState::matchIdentity(lookup, recordDigest, 1),
        std::optional(u"1b6e2d0c-0002-4c1e-9f00-000000000001"_s));
}

QRL_TEST_MAIN(IdentityStoreStateTest)
#include "identitystorestatetest.moc"
