/*
 * Checks how log messages are rendered, filtered and collected. Placeholders are filled by
 * Log::render, which hides values wrapped in Log::priv unless private output is on; the
 * QRL_LOG_PRIVATE variable switches that for real log calls. The other tests log through a Log
 * object and read the lines back from a Log::Capture, which sees only what is logged during its
 * lifetime. The environment and the logging rules belong to the whole process, so both are reset
 * before each test.
 */
#include <thread>
#include <vector>

#include <QLoggingCategory>

#include "platform/logging/log.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class LogTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Qt Test calls this before every test function and every data row, so a setting made by one
    // row does not reach the next.
    void init()
    {
        qunsetenv("QRL_LOG_PRIVATE");
        QLoggingCategory::setFilterRules(QString());
    }

    void render_data()
    {
        QTest::addColumn<QString>("format");
        QTest::addColumn<bool>("showPrivate");
        QTest::addColumn<QString>("expected");

        // Values used throughout: %1 = "a/b.md" (public), %2 = "secret" (private),
        // %3 = "100%2" (public, looks like a placeholder).
        QTest::newRow("public value") << u"Loaded %1"_s << false << u"Loaded a/b.md"_s;
        QTest::newRow("private hidden") << u"Failed for %2"_s << false << u"Failed for <private>"_s;
        QTest::newRow("private shown") << u"Failed for %2"_s << true << u"Failed for secret"_s;
        QTest::newRow("order free") << u"%2 then %1"_s << false << u"<private> then a/b.md"_s;
        // The inserted text contains "%2" itself. Filling the placeholders one after another with
        // QString::arg would replace that as well and give "[100<private>]"; a single pass leaves
        // it alone.
        QTest::newRow("value not substituted again") << u"[%3]"_s << false << u"[100%2]"_s;
        QTest::newRow("percent escape") << u"100%% of %1"_s << false << u"100% of a/b.md"_s;
        // Only three values are passed, so %4 has nothing to stand for and stays as written.
        QTest::newRow("placeholder without value") << u"%1 %4"_s << false << u"a/b.md %4"_s;
        // Just one digit belongs to a placeholder: "%10" is the first value followed by a plain
        // "0", not a tenth value.
        QTest::newRow("single digit only") << u"%10"_s << false << u"a/b.md0"_s;
        QTest::newRow("trailing percent") << u"50%"_s << false << u"50%"_s;
        QTest::newRow("no placeholders") << u"Saved bookmark"_s << false << u"Saved bookmark"_s;
    }
    void render()
    {
        QFETCH(QString, format);
        QFETCH(bool, showPrivate);
        QFETCH(QString, expected);
        QCOMPARE(
            Log::render(format, { u"a/b.md"_s, Log::priv(u"secret"_s), u"100%2"_s }, showPrivate),
            expected);
    }

    void valueConversions()
    {
        QCOMPARE(Log::render(u"%1 %2 %3 %4"_s, { 42, qint64(-7), true, 0.5 }, false),
            u"42 -7 true 0.5"_s);
        // Privacy applies to numbers as well.
        QCOMPARE(Log::render(u"%1"_s, { Log::priv(12) }, false), u"<private>"_s);
    }

    void privateValuesFollowTheEnvironment_data()
    {
        QTest::addColumn<QByteArray>("setting"); // empty: unset
        QTest::addColumn<QString>("expected");
        QTest::newRow("unset") << QByteArray() << u"Atomic write failed for <private>: x"_s;
        // Being set is not enough: "0" and text that is not a number keep private values hidden,
        // and "1" shows them.
        QTest::newRow("zero") << QByteArray("0") << u"Atomic write failed for <private>: x"_s;
        QTest::newRow("not a number")
            << QByteArray("yes") << u"Atomic write failed for <private>: x"_s;
        QTest::newRow("one") << QByteArray("1") << u"Atomic write failed for /v/n.md: x"_s;
    }
    void privateValuesFollowTheEnvironment()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, expected);
        // The unset row relies on init having removed the variable.
        if (!setting.isEmpty())
            qputenv("QRL_LOG_PRIVATE", setting);
        // Has to exist before the message is logged, since a capture does not see earlier lines.
        Log::Capture capture;
        Log(u"SafeFileWriter")
            .error(u"Atomic write failed for %1: %2", Log::priv(u"/v/n.md"_s), u"x"_s);
        QCOMPARE(capture.texts(u"SafeFileWriter"), QStringList { expected });
    }

    void oneCategoryPerComponent()
    {
        const Log first(u"AppState.Editing");
        const Log second(u"AppState.Editing");
        const Log other(u"VaultManager");
        // The addresses are compared: two Log objects with the same component name share one
        // category object, so a logging rule applies to both alike.
        QCOMPARE(&first.category(), &second.category());
        QVERIFY(&first.category() != &other.category());
        QCOMPARE(QByteArray(first.category().categoryName()),
            QByteArray("com.pellwick.quorrel.AppState.Editing"));
        QCOMPARE(first.component(), u"AppState.Editing"_s);
    }

    void levels()
    {
        const Log log(u"LevelCheck");
        Log::Capture capture;
        // Debug is off without a logging rule, so this line must be missing from the expected list
        // below.
        log.debug(u"dropped");
        log.info(u"info");
        log.notice(u"notice");
        log.error(u"error");
        log.fault(u"fault");
        const QList<Log::Line> expected {
            { u"LevelCheck"_s, Log::Level::Info, u"info"_s },
            { u"LevelCheck"_s, Log::Level::Notice, u"notice"_s },
            { u"LevelCheck"_s, Log::Level::Error, u"error"_s },
            { u"LevelCheck"_s, Log::Level::Fault, u"fault"_s },
        };
        // Compares the component, level, text and order of all lines at once.
        QCOMPARE(capture.lines(), expected);
    }

    void debugNeedsALoggingRule()
    {
        const Log log(u"DebugCheck");
        Log::Capture capture;
        QVERIFY(!log.isEnabled(Log::Level::Debug));
        // The rule is set after the Log object was made and still takes effect, so the enabled
        // state cannot be fixed at construction.
        QLoggingCategory::setFilterRules(u"com.pellwick.quorrel.DebugCheck.debug=true"_s);
        QVERIFY(log.isEnabled(Log::Level::Debug));
        log.debug(u"kept %1", 1);
        QCOMPARE(capture.texts(u"DebugCheck"), QStringList { u"kept 1"_s });
    }

    void captureSeesEveryThreadAndOnlyWhileAlive()
    {
        const Log log(u"Threads");
        // Logged before either capture exists; the count of 200 below would be off if it were
        // seen.
        log.info(u"before");
        // Held by pointer so that it can end in the middle of the test, while the second capture
        // lives on.
        auto capture = std::make_unique<Log::Capture>();
        Log::Capture second;
        std::vector<std::thread> threads;
        for (int t = 0; t < 4; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < 50; ++i)
                    log.info(u"%1-%2", t, i);
            });
        }
        for (std::thread &thread : threads)
            thread.join();
        // Four threads with 50 lines each make 200, so no line may be lost when threads log at the
        // same time.
        QCOMPARE(capture->texts(u"Threads").size(), 200);
        // Both captures hold the lines in the same order, even though the order between threads
        // differs from run to run.
        QCOMPARE(second.lines(), capture->lines());
        capture.reset();
        log.info(u"after one capture ended");
        // The earlier 200 lines and the one just logged: ending one capture neither stops nor
        // empties the other.
        QCOMPARE(second.texts(u"Threads").size(), 201);
        second.clear();
        QVERIFY(second.lines().isEmpty());
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::LogTest)
#include "logtest.moc"
