/*
 * Checks how DiagnosticLogger turns a component, level and message into one line of the
 * diagnostics log category. Each test holds a Log::Capture while it logs and then compares the
 * captured lines as a whole, so a missing, additional or altered line fails. Debug output depends
 * on the process-wide QLoggingCategory rules, which are therefore reset before each test.
 */
#include <thread>
#include <vector>

#include "platform/logging/diagnosticlogger.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class DiagnosticLoggerTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Filter rules outlive a test function; without this reset, the debug rule set in
    // debugOnlyWhenEnabled() would still apply in the tests after it.
    void init() { QLoggingCategory::setFilterRules(QString()); }

    void writesOneBracketedLine_data()
    {
        QTest::addColumn<QString>("component");
        QTest::addColumn<DiagnosticLogger::Level>("level");
        QTest::addColumn<QString>("message");
        QTest::addColumn<Log::Level>("logLevel");
        QTest::addColumn<QString>("line");

        QTest::newRow("info") << u"SandboxAccessManager"_s << DiagnosticLogger::Level::Info
                              << u"Started access for vault abc"_s << Log::Level::Info
                              << u"[SandboxAccessManager] Started access for vault abc"_s;
        // The levels do not map one to one: Warning and Error both arrive as Log::Level::Error.
        QTest::newRow("warning goes out as error")
            << u"SandboxAccessManager"_s << DiagnosticLogger::Level::Warning
            << u"No bookmark for vault v1"_s << Log::Level::Error
            << u"[SandboxAccessManager] No bookmark for vault v1"_s;
        QTest::newRow("error goes out as error")
            << u"SandboxAccessManager"_s << DiagnosticLogger::Level::Error << u"boom"_s
            << Log::Level::Error << u"[SandboxAccessManager] boom"_s;
        QTest::newRow("empty component keeps the brackets")
            << QString() << DiagnosticLogger::Level::Info << u"m"_s << Log::Level::Info
            << u"[] m"_s;
        QTest::newRow("nothing added at the end")
            << u"C"_s << DiagnosticLogger::Level::Info << u"ends with space "_s << Log::Level::Info
            << u"[C] ends with space "_s;
        // The whole line is public: values that look private elsewhere stay readable.
        QTest::newRow("public even with placeholders")
            << u"C"_s << DiagnosticLogger::Level::Info << u"path /home/u/v %1 %%"_s
            << Log::Level::Info << u"[C] path /home/u/v %1 %%"_s;
    }
    void writesOneBracketedLine()
    {
        QFETCH(QString, component);
        QFETCH(DiagnosticLogger::Level, level);
        QFETCH(QString, message);
        QFETCH(Log::Level, logLevel);
        QFETCH(QString, line);
        Log::Capture capture;
        DiagnosticLogger().log(component, level, message);
        const QList<Log::Line> expected { { u"diagnostics"_s, logLevel, line } };
        QCOMPARE(capture.lines(), expected);
    }

    void debugOnlyWhenEnabled()
    {
        // One logger is used before and after the rule changes, which shows that the category is
        // consulted at each call and not once at construction.
        const DiagnosticLogger logger;
        Log::Capture capture;
        logger.log(u"C"_s, DiagnosticLogger::Level::Debug, u"hidden"_s);
        QVERIFY(capture.lines().isEmpty());
        QLoggingCategory::setFilterRules(u"com.pellwick.quorrel.diagnostics.debug=true"_s);
        logger.log(u"C"_s, DiagnosticLogger::Level::Debug, u"shown"_s);
        // Just the second message is expected: the first was dropped while debug was off, not held
        // back for later.
        const QList<Log::Line> expected { { u"diagnostics"_s, Log::Level::Debug, u"[C] shown"_s } };
        QCOMPARE(capture.lines(), expected);
    }

    // Its owner logs from whichever thread it runs on: every line arrives whole.
    void oneLoggerAcrossThreads()
    {
        const DiagnosticLogger logger;
        Log::Capture capture;
        std::vector<std::thread> threads;
        for (int i = 0; i < 8; ++i) {
            // The loop variable is captured by value because it changes while the threads run. The
            // logger is captured by reference, so it has to outlive them, which the joins below
            // ensure.
            threads.emplace_back([&logger, i] {
                logger.log(u"C"_s, DiagnosticLogger::Level::Info, QString::number(i));
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        QStringList texts = capture.texts(u"diagnostics");
        // Threads finish in no fixed order, so the lines are sorted before comparing. Single
        // digits sort alike as text and as numbers; with ten or more threads, "[C] 10" would come
        // before "[C] 2".
        texts.sort();
        QCOMPARE(texts,
            QStringList({ u"[C] 0"_s, u"[C] 1"_s, u"[C] 2"_s, u"[C] 3"_s, u"[C] 4"_s, u"[C] 5"_s,
                u"[C] 6"_s, u"[C] 7"_s }));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::DiagnosticLoggerTest)
#include "diagnosticloggertest.moc"
