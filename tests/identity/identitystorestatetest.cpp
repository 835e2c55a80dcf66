#include "identity/identitystorestate.h"
#include "identity/identitytext.h"
#include "identitystoreharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using namespace Quorrel;
using namespace Quorrel::Test::IdentityStore;

class IdentityStoreStateTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void lookupLinesKeepWhatTheirNoteReadAlike_data();
    void lookupLinesKeepWhatTheirNoteReadAlike();
    void lookupsGiveEveryIdBackAsItWasStored();
    void everyFileUnderAKeyIsForgottenAndNoneElse();
};

void IdentityStoreStateTest::lookupLinesKeepWhatTheirNoteReadAlike_data()
{
    QTest::addColumn<QString>("recordDigest");
    QTest::addColumn<bool>("reconciled");
    QTest::addColumn<bool>("storedAgain");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<bool>("found");
    QTest::newRow("read alike") << u"2222222222222222"_s << true << false << true << true;
    // A store file may hold any text; a line read now always has a digest of 16 hex digits,
    // so such a record is never matched by its digest, nor is its line taken as seen.
    QTest::newRow("text not packed") << u"digest-of-line"_s << true << false << false << false;
    QTest::newRow("upper-case digest") << u"2222222222222ABC"_s << true << false << false << false;
    QTest::newRow("line not reconciled")
        << u"2222222222222222"_s << false << false << false << true;
    // Stored by anything but a reconcile, a record may no longer be what its line read.
    QTest::newRow("stored again since") << u"2222222222222222"_s << true << true << false << true;
}

// Every note's lookup lives as long as the vault is open, a line per task: the line keeps its
// digests as numbers, and what the reconcile read on it as a hash value.
void IdentityStoreStateTest::lookupLinesKeepWhatTheirNoteReadAlike()
{
    QFETCH(QString, recordDigest);
    QFETCH(bool, reconciled);
    QFETCH(bool, storedAgain);
    QFETCH(bool, seen);
    QFETCH(bool, found);

    IdentityStoreState state;
    for (int line = 0; line < 3; ++line) {
        Record kept = record(u"1b6e2d0c-0002-4c1e-9f00-00000000000%1"_s.arg(line), u"A.md"_s, line);
        kept.verificationDigest = recordDigest;
        state.records.insert(kept);
        if (reconciled)
            state.records.setRawTextHash(
                kept.id, IdentityStoreState::rawTextHash(u"task %1"_s.arg(line)));
        if (storedAgain) {
            kept.provenance = IdentityProvenance::fuzzy;
            state.records.insert(kept);
        }
    }
    IdentityStoreState::NoteLookup &lookup
        = state.rememberFile(QUrl::fromLocalFile(u"/vault/A.md"_s), u"A.md"_s);
    state.refreshLookup(lookup);

    QCOMPARE(lookup.live.size(), 3);
    for (const IdentityStoreState::LookupLine &line : std::as_const(lookup.live)) {
        QCOMPARE(line.hasSeen, seen);
        if (seen) {
            QCOMPARE(IdentityText::digestText(line.seenDigest), recordDigest);
            QCOMPARE(line.seenRawTextHash,
                IdentityStoreState::rawTextHash(u"task %1"_s.arg(line.lineIndex)));
        }
    }
    // The line's digest is measured, so always in lower case.
    QCOMPARE(IdentityStoreState::matchIdentity(lookup, 0x2222222222222222ull, 1),
        found ? std::optional(u"1b6e2d0c-0002-4c1e-9f00-000000000001"_s) : std::nullopt);
    QCOMPARE(IdentityStoreState::matchIdentity(lookup, 0x2222222222222abcull, 1), std::nullopt);
}

// Ids are kept as numbers where they read back exactly; every other id as its own text, in the
// same note as the numbers.
void IdentityStoreStateTest::lookupsGiveEveryIdBackAsItWasStored()
{
    const QStringList ids { u"1b6e2d0c-0002-4c1e-9f00-000000000001"_s,
        u"1B6E2D0C-0002-4C1E-9F00-000000000002"_s, u"task-7"_s, u"tâche-β-✓"_s,
        u"1b6e2d0c00024c1e9f00000000000003"_s, u"00000000-0000-0000-0000-000000000000"_s,
        u"ffffffff-ffff-ffff-ffff-ffffffffffff"_s, u"1b6e2d0c-0002-4c1e-9f00-00000000000g"_s };
    IdentityStoreState state;
    for (int line = 0; line < ids.size(); ++line) {
        Record kept = record(ids.at(line), u"A.md"_s, line);
        kept.verificationDigest = IdentityText::digestText(quint64(line + 1));
        state.records.insert(kept);
    }
    IdentityStoreState::NoteLookup &lookup
        = state.rememberFile(QUrl::fromLocalFile(u"/vault/A.md"_s), u"A.md"_s);
    state.refreshLookup(lookup);

    QCOMPARE(lookup.live.size(), ids.size());
    for (int line = 0; line < ids.size(); ++line) {
        // On its own line, and moved: the only line with its digest.
        QCOMPARE(IdentityStoreState::matchIdentity(lookup, quint64(line + 1), line),
            std::optional(ids.at(line)));
        QCOMPARE(IdentityStoreState::matchIdentity(lookup, quint64(line + 1), 99),
            std::optional(ids.at(line)));
    }
}

// A note may be reached by several spellings of its path, each a file with its own lookup:
// when the note's records change, every file under its key is remade, and none other, through
// files moving between keys and leaving the vault.
void IdentityStoreStateTest::everyFileUnderAKeyIsForgottenAndNoneElse()
{
    IdentityStoreState state;
    const QUrl own = QUrl::fromLocalFile(u"/vault/A.md"_s);
    const QUrl spelt = QUrl::fromLocalFile(u"/vault/./A.md"_s);
    const QUrl third = QUrl::fromLocalFile(u"/vault/sub/../A.md"_s);
    const QUrl other = QUrl::fromLocalFile(u"/vault/B.md"_s);
    for (const QUrl &file : { own, spelt, third })
        state.rememberFile(file, u"A.md"_s);
    state.rememberFile(other, u"B.md"_s);
    const auto sorted = [](QList<QUrl> files) {
        std::sort(files.begin(), files.end());
        return files;
    };
    // Which lookups stay current once the key's lookups are forgotten.
    const auto currentAfterForgetting = [&state, &sorted](const QString &key) {
        for (IdentityStoreState::NoteLookup &lookup : state.lookupsByFile)
            lookup.isCurrent = true;
        state.forgetLookups(key);
        QList<QUrl> current;
        for (auto lookup = state.lookupsByFile.cbegin(); lookup != state.lookupsByFile.cend();
             ++lookup) {
            if (lookup->isCurrent)
                current.append(lookup.key());
        }
        return sorted(current);
    };
    QCOMPARE(currentAfterForgetting(u"A.md"_s), QList<QUrl>({ other }));
    QCOMPARE(currentAfterForgetting(u"B.md"_s), sorted({ own, spelt, third }));

    // The first file under A moves to B, another leaves the vault.
    state.rememberFile(own, u"B.md"_s);
    state.rememberFile(third, std::nullopt);
    QCOMPARE(currentAfterForgetting(u"A.md"_s), sorted({ other, own, third }));
    QCOMPARE(currentAfterForgetting(u"B.md"_s), sorted({ spelt, third }));

    // The last file under A leaves it: nothing of A is kept.
    state.rememberFile(spelt, u"C.md"_s);
    QVERIFY(!state.fileByKey.contains(u"A.md"_s));
    QVERIFY(!state.moreFilesByKey.contains(u"A.md"_s));
    QCOMPARE(currentAfterForgetting(u"A.md"_s).size(), 4);
}

QRL_TEST_MAIN(IdentityStoreStateTest)
#include "identitystorestatetest.moc"
