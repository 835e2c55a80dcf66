// Finding a failed move's copy in the target note as it is now, and taking only that out.
#include "app/moverollback.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

// Each undo_data() row gives the target note before the move, right after it and as it is now,
// plus the text undo() must return. An empty optional as the expected value means the rollback
// declines to touch the note, which is distinct from returning some text.
class MoveRollbackTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void undo_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("current");
        QTest::addColumn<std::optional<QString>>("expected");

        const QString there = u"- [ ] there\n"_s;
        const QString moved = u"- [ ] there\n- [ ] x\n  - [ ] y\n"_s;
        QTest::newRow("unchanged since the move")
            << there << moved << moved << std::optional<QString>(there);
        QTest::newRow("lines added after it")
            << there << moved << moved + u"- [ ] later\n"_s
            << std::optional<QString>(u"- [ ] there\n- [ ] later\n"_s);
        QTest::newRow("lines added before it")
            << there << moved << u"new\n"_s + moved << std::optional<QString>(u"new\n"_s + there);
        // The move had to end the last line before it could add the copy, so that line break goes
        // out with the copy and the note again ends right after "there".
        QTest::newRow("the target had no final line break")
            << u"- [ ] there"_s << u"- [ ] there\n- [ ] x"_s << u"- [ ] there\n- [ ] x"_s
            << std::optional<QString>(u"- [ ] there"_s);
        QTest::newRow("the copy was edited: left alone")
            << there << moved << u"- [ ] there\n- [x] x\n  - [ ] y\n"_s << std::optional<QString>();
        QTest::newRow("the same lines twice, neither where the move put them")
            << u"a\n"_s << u"a\n- [ ] x\n"_s << u"- [ ] x\nb\n- [ ] x\nc\nd\n"_s
            << std::optional<QString>();
        QTest::newRow("the same lines twice, one where the move put them")
            << u"- [ ] x\na\n"_s << u"- [ ] x\na\n- [ ] x\n"_s << u"- [ ] x\na\n- [ ] x\n"_s
            << std::optional<QString>(u"- [ ] x\na\n"_s);
    }
    void undo()
    {
        QFETCH(QString, before);
        QFETCH(QString, after);
        QFETCH(QString, current);
        QFETCH(std::optional<QString>, expected);
        QCOMPARE(MoveRollback::undo(before, after, current), expected);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::MoveRollbackTest)
#include "moverollbacktest.moc"
