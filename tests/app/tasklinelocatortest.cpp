// Finding a task's line again after another program, or this process itself, changed the note.
#include "app/ownnotetexts.h"
#include "app/tasklinelocator.h"
#include "model/taskwriter.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

// Each data row gives the note's present text, the path it is remembered under as our own, and the
// line index expected. The task sought is "buy milk" of notePath() in every row.
class TaskLineLocatorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void locate_data()
    {
        QTest::addColumn<QString>("text");
        // The note whose text is recorded as this process's own; empty: none.
        QTest::addColumn<QString>("ownPath");
        // -1: the line is not found.
        QTest::addColumn<int>("expected");

        // Indexes count from zero and include blank lines: heading 0, blank 1, task 2.
        const QString moved = u"# Shop\n\n- [ ] buy milk\n"_s;
        QTest::newRow("at its index") << u"- [ ] buy milk\n- [ ] bread\n"_s << QString() << 0;
        QTest::newRow("at its index, in our own text") << u"- [ ] buy milk\n"_s << notePath() << 0;
        QTest::newRow("moved by another program") << moved << QString() << 2;
        // The line is there at 2, yet it must not be followed when the text is recorded as our own
        // for this same note.
        QTest::newRow("moved in our own text") << moved << notePath() << -1;
        QTest::newRow("moved, our own text of another note") << moved << u"/vault/other.md"_s << 2;
        // Neither copy is at the task's index and nothing tells them apart, so no line is chosen.
        QTest::newRow("moved and there twice")
            << u"# Shop\n- [ ] buy milk\n- [ ] buy milk\n"_s << QString() << -1;
        QTest::newRow("gone") << u"# Shop\n- [ ] bread\n"_s << QString() << -1;
    }
    void locate()
    {
        QFETCH(QString, text);
        QFETCH(QString, ownPath);
        QFETCH(int, expected);

        OwnNoteTexts ownTexts;
        if (!ownPath.isEmpty())
            ownTexts.remember(ownPath, text);
        TaskItem task;
        task.sourceFile = QUrl::fromLocalFile(notePath());
        task.rawText = u"buy milk"_s;
        task.text = task.rawText;
        try {
            QCOMPARE(TaskLineLocator::locate(text, task, ownTexts), expected);
        } catch (const TaskWriter::WriteError &error) {
            // A line that cannot be found is reported by exception, so a throw in a row expecting
            // 0 or 2 fails here.
            QCOMPARE(expected, -1);
            QCOMPARE(error.kind(), TaskWriter::WriteError::lineNotFound);
        }
    }

private:
    static QString notePath() { return u"/vault/shop.md"_s; }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::TaskLineLocatorTest)
#include "tasklinelocatortest.moc"
