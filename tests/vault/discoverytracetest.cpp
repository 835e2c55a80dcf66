/*
 * Drives DiscoveryTrace against real files in a temporary folder and compares the bytes on disk
 * with the lines the log receives. A fake clock gives the time of each line, so whole lines can be
 * compared byte for byte. The test slots share the one folder, so each case writes to a path of
 * its own.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include "testlib/fakeclock.h"
#include "testlib/testmain.h"
#include "vault/discovery/discoverytrace.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class DiscoveryTraceTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

    // A failed open gives a marker text instead of an empty array, so a missing trace can't pass
    // for an empty one.
    static QByteArray contents(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }

private Q_SLOTS:
    void linesAreAppendedToAPrivateFile()
    {
        // The clock is one hour ahead of UTC: 09:15:30.250 has to come out as 08:15:30Z, converted
        // and without its milliseconds.
        Test::FakeClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 15, 30, 250), QTimeZone(3600)));
        const QString path = m_dir.path() + u"/state/com.pellwick.quorrel/drifmoor.log"_s;
        const DiscoveryTrace trace(clock, path);
        trace.append(u"Added vault: Café at /v/Café"_s);
        clock.advance(1000);
        trace.append(u"Total valid vaults: 1 (0 manual)"_s);
        // The accented letter has to reach the file as its two UTF-8 bytes, C3 A9.
        QCOMPARE(contents(path),
            QByteArray("[2026-03-01T08:15:30Z] Added vault: Caf\xC3\xA9 at /v/Caf\xC3\xA9\n"
                       "[2026-03-01T08:15:31Z] Total valid vaults: 1 (0 manual)\n"));
        // Nobody but the owner may read it, nor list its folder.
        const QFile::Permissions others = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup
            | QFile::ReadOther | QFile::WriteOther | QFile::ExeOther;
        const QFile::Permissions filePermissions = QFileInfo(path).permissions();
        QCOMPARE(filePermissions & others, QFile::Permissions());
        QVERIFY(filePermissions.testFlags(QFile::ReadOwner | QFile::WriteOwner));
        QCOMPARE(
            QFileInfo(QFileInfo(path).absolutePath()).permissions() & others, QFile::Permissions());
    }

    void aSymlinkInThePlaceOfTheTraceIsNotFollowed()
    {
        Test::FakeClock clock;
        const QString victim = m_dir.path() + u"/victim.txt"_s;
        QFile file(victim);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("keep\n");
        file.close();
        const QString path = m_dir.path() + u"/planted.log"_s;
        QVERIFY(QFile::link(victim, path));

        Log::Capture capture;
        DiscoveryTrace(clock, path)
            .append(u"Looking for obsidian.json at: %1", { Log::priv(u"/x"_s) });
        QCOMPARE(contents(victim), QByteArray("keep\n"));
        // The log still receives the message.
        QCOMPARE(capture.texts(u"VaultManager"),
            QStringList { u"Looking for obsidian.json at: <private>"_s });
    }

    // Discovery runs on every refresh: the file keeps each run, the log says what happened
    // once, with the path hidden in every line that names it.
    void theLogSaysEachEventOnceWithItsPathHidden()
    {
        Test::FakeClock clock;
        const QString path = m_dir.path() + u"/repeat.log"_s;
        const DiscoveryTrace trace(clock, path);
        Log::Capture capture;
        for (int run = 0; run < 3; ++run) {
            trace.append(u"Looking for obsidian.json at: %1", { Log::priv(u"/home/u/o.json"_s) });
            trace.append(u"Added vault: %1 at %2", { u"Work"_s, Log::priv(u"/home/u/Work"_s) });
            trace.append(u"Total valid vaults: %1 (%2 manual)", { 1, 0 });
        }
        trace.append(u"Added vault: %1 at %2", { u"Home"_s, Log::priv(u"/home/u/Home"_s) });
        // Three runs of three lines and one more make ten lines in the file but four in the log.
        // Home uses the same pattern as Work and still gets through, so a repeat isn't told by the
        // pattern alone.
        QCOMPARE(capture.texts(u"VaultManager"),
            (QStringList { u"Looking for obsidian.json at: <private>"_s,
                u"Added vault: Work at <private>"_s, u"Total valid vaults: 1 (0 manual)"_s,
                u"Added vault: Home at <private>"_s }));
        QCOMPARE(contents(path).count('\n'), 10);
        QVERIFY(contents(path).contains("Added vault: Work at /home/u/Work"));
    }

    // A trace appended to on every publication stays bounded, its newest lines kept.
    void aFullTraceMakesWayForTheNewestLines()
    {
        Test::FakeClock clock(QDateTime(QDate(2026, 3, 1), QTime(9, 0), QTimeZone::utc()));
        const QString path = m_dir.path() + u"/capped/drifmoor.log"_s;
        // The clock stands still and the number is padded to two digits, so all twenty lines are
        // as long as this one and the limit below is exactly three lines.
        const QByteArray first = DiscoveryTrace::line(clock.now(), u"message 00"_s);
        // Three lines fit.
        const DiscoveryTrace trace(clock, path, 3 * first.size());
        QByteArray all;
        for (int i = 0; i < 20; ++i) {
            const QString message = u"message %1"_s.arg(i, 2, 10, QChar(u'0'));
            all += DiscoveryTrace::line(clock.now(), message);
            trace.append(message);
        }
        QCOMPARE(trace.previousFilePath(), path + u".1"_s);
        const QByteArray current = contents(path);
        const QByteArray previous = contents(trace.previousFilePath());
        // Messages 18 and 19 are left in the current file (20 % 3 = 2), and 15 to 17 in the
        // previous one. A count divisible by three would leave a full file, not an empty one,
        // hence the first branch.
        QCOMPARE(current.count('\n'), 20 % 3 == 0 ? 3 : 20 % 3);
        QCOMPARE(previous.count('\n'), 3);
        // Joined, the two files are messages 15 to 19, with nothing lost or out of order at the
        // switch.
        QVERIFY(all.endsWith(QByteArray(previous + current)));
    }

    void theDefaultFileLiesInTheStateFolder()
    {
        const QByteArray saved = qgetenv("XDG_STATE_HOME");
        qputenv("XDG_STATE_HOME", "/srv/state");
        // The variable changes between the two calls, so the path has to be worked out anew and
        // not kept from the first.
        QCOMPARE(
            DiscoveryTrace::defaultFilePath(), u"/srv/state/com.pellwick.quorrel/drifmoor.log"_s);
        // A relative value is ignored, as the base-directory rules ask.
        qputenv("XDG_STATE_HOME", "relative/state");
        QCOMPARE(DiscoveryTrace::defaultFilePath(),
            QDir::homePath() + u"/.local/state/com.pellwick.quorrel/drifmoor.log"_s);
        qputenv("XDG_STATE_HOME", saved);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::DiscoveryTraceTest)
#include "discoverytracetest.moc"
