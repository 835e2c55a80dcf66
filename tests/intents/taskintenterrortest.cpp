/*
 * Checks the sentence a TaskIntentError shows the user and which errors count as equal. The table
 * in text_data pairs errors, built by the function for their kind, with their full wording, and
 * text() runs once per row. It reads the wording both as a QString and through what(), so the two
 * must agree. Equality has its own test, because two errors can read the same and still differ.
 */
#include "intents/runtime/taskintenterror.h"
#include "testlib/testmain.h"

// Makes the error known to QMetaType, through which addColumn and QFETCH handle cells. The macro
// has to stand outside any namespace, with the full type name, and before the first use.
Q_DECLARE_METATYPE(Quorrel::TaskIntentError)

using namespace Qt::StringLiterals;

namespace Quorrel {

class TaskIntentErrorTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void text_data()
    {
        QTest::addColumn<TaskIntentError>("error");
        QTest::addColumn<QString>("text");

        QTest::newRow("vaultAccessUnavailable")
            << TaskIntentError::vaultAccessUnavailable(u"Work Notes"_s)
            << u"Quorrel can no longer access the vault “Work Notes”. Open the app and grant "
               u"access to that folder again."_s;
        // The first argument, digest-abc, appears nowhere in the sentence, yet it still counts for
        // equality, as the last test shows.
        QTest::newRow("taskDrifted shows only what was found")
            << TaskIntentError::taskDrifted(u"digest-abc"_s, u"Buy oat milk ⏫"_s)
            << u"That task has changed since your Shortcut last saw it. The line now reads "
               u"“Buy oat milk ⏫”. Find the task again and retry."_s;
        QTest::newRow("taskNeedsConfirmation")
            << TaskIntentError::taskNeedsConfirmation(u"Call Sam"_s)
            << u"Quorrel is not certain which task this refers to. The closest match is "
               u"“Call Sam”. Confirm it before changing it."_s;
        // An empty payload leaves empty quotation marks; the sentence around it is unchanged.
        QTest::newRow("taskNeedsConfirmation with an empty line")
            << TaskIntentError::taskNeedsConfirmation(QString())
            << u"Quorrel is not certain which task this refers to. The closest match is “”. "
               u"Confirm it before changing it."_s;
        QTest::newRow("fileNotFound") << TaskIntentError::fileNotFound(
            u"Projects/Plan.md"_s) << u"The file “Projects/Plan.md” is no longer in your vault."_s;
        // This payload goes at the end without quotation marks or a full stop after it.
        QTest::newRow("writeFailed") << TaskIntentError::writeFailed(u"lineNotFound(7)"_s)
                                     << u"Quorrel could not save the change: lineNotFound(7)"_s;
        QTest::newRow("captureTargetUnavailable")
            << TaskIntentError::captureTargetUnavailable(u"x.md could not be created"_s)
            << u"Quorrel could not work out where to save this task: x.md could not be "
               u"created"_s;
        QTest::newRow("noVaultSelected")
            << TaskIntentError::noVaultSelected()
            << u"No Obsidian vault is selected. Open Quorrel and choose a vault, then try "
               u"again."_s;
        QTest::newRow("taskNotFound")
            << TaskIntentError::taskNotFound() << u"That task no longer exists in your vault."_s;
        QTest::newRow("indexNotReady")
            << TaskIntentError::indexNotReady()
            << u"Quorrel is still reading your vault. Try again in a moment."_s;
        // A payload is inserted as it is, never read as a format.
        QTest::newRow("payload with format characters")
            << TaskIntentError::vaultAccessUnavailable(u"100% %1 %@"_s)
            << u"Quorrel can no longer access the vault “100% %1 %@”. Open the app and grant "
               u"access to that folder again."_s;
    }

    void text()
    {
        QFETCH(TaskIntentError, error);
        QFETCH(QString, text);
        QCOMPARE(error.text(), text);
        // The bytes are UTF-8: read as Latin-1, the curly quotation marks and ⏫ would not compare
        // equal.
        QCOMPARE(QString::fromUtf8(error.what()), text);
    }

    void equalityTakesKindAndPayload()
    {
        QCOMPARE(TaskIntentError::taskDrifted(u"a"_s, u"b"_s),
            TaskIntentError::taskDrifted(u"a"_s, u"b"_s));
        // Both errors give the same text, so this fails if equality is ever reduced to comparing
        // text().
        QVERIFY(!(TaskIntentError::taskDrifted(u"a"_s, u"b"_s)
            == TaskIntentError::taskDrifted(u"x"_s, u"b"_s)));
        // The payloads are equal here, so only the kind tells the two apart.
        QVERIFY(!(TaskIntentError::fileNotFound(u"a"_s) == TaskIntentError::writeFailed(u"a"_s)));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::TaskIntentErrorTest)
#include "taskintenterrortest.moc"
