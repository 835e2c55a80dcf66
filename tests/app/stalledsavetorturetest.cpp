// Adds racing another editor that saves a note in place and stalls between the truncation and
// the write of the rest: every outside save must survive whole, and each add must either be in
// the note on top of it or be refused with a toast.
//
// The default run is short enough for CI: in-place saves stalled 0.3 s, 0.6 s and 1.0 s, with
// and without an earlier read of the note by this process. For a longer run set
// QRL_TORTURE_SECONDS (for example QRL_TORTURE_SECONDS=60): longRun() then races adds against
// saves with random stalls up to 2 s for that many seconds.
#include <chrono>
#include <random>
#include <thread>

#include "app/appstate.h"
#include "testlib/appharness.h"
#include "testlib/stalledinplacesave.h"
#include "testlib/testmain.h"
#include "vault/knownnoteversions.h"
#include "vault/safefilewriter.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::StalledInPlaceSave;
using Quorrel::Test::TempVault;

namespace Quorrel {

namespace {

const QString note = u"Shared.md"_s;
constexpr int bodyLines = 40;

// The outside editor's k-th save: its own head line, then a body every later version keeps.
QByteArray outsideVersion(int k)
{
    QByteArray text = "# outside " + QByteArray::number(k) + '\n';
    for (int line = 0; line < bodyLines; ++line)
        text += "- [ ] body task " + QByteArray::number(line) + '\n';
    return text;
}

QByteArray addedLine(int k)
{
    return "- [ ] added " + QByteArray::number(k) + '\n';
}

// Empty when `text` holds the outside save `k` whole, with the add `k` after it or not at all
// as `refused` says.
QString problemWith(const QByteArray &text, int k, bool refused)
{
    const QByteArray save = outsideVersion(k);
    if (!text.startsWith(save))
        return u"outside save %1 lost or torn: the note reads \"%2\""_s.arg(k).arg(
            QString::fromUtf8(text.left(80)));
    const QByteArray rest = text.mid(save.size());
    if (refused && !rest.isEmpty())
        return u"add %1 refused but the note holds \"%2\""_s.arg(k).arg(QString::fromUtf8(rest));
    if (!refused && rest != addedLine(k))
        return u"add %1 reported done but the note ends \"%2\""_s.arg(k).arg(
            QString::fromUtf8(rest));
    return {};
}

struct Fixture {
    Fixture()
        : folder({ { note, outsideVersion(0) } })
    {
        harness.startWith({ harness.vaultFor(folder) });
    }
    QUrl url() const { return QUrl::fromLocalFile(folder.path(note)); }

    // One outside save stalled `stall`, with an add started `addAfter` into the stall; the
    // problem found, if any.
    QString race(int k, std::chrono::milliseconds stall, std::chrono::milliseconds addAfter)
    {
        AppState &state = *harness.state;
        state.dismissError();
        StalledInPlaceSave save(folder.path(note), outsideVersion(k), stall);
        std::this_thread::sleep_for(addAfter);
        state.appendTask(u"added %1"_s.arg(k), url());
        if (!state.waitUntilIdleForTesting())
            return u"the add %1 never finished"_s.arg(k);
        save.finish();
        return problemWith(folder.read(note), k, state.lastError().has_value());
    }

    TempVault folder;
    AppHarness harness;
};

} // namespace

class StalledSaveTortureTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { KnownNoteVersions::shared().clear(); }

    void outsideSaveSurvivesTheAdd_data()
    {
        QTest::addColumn<int>("stallMs");
        QTest::addColumn<bool>("readBefore");
        for (const int stallMs : { 300, 600, 1000 }) {
            const QByteArray stall = QByteArray::number(stallMs / 1000.0, 'f', 1);
            QTest::addRow("stalled %s s, note unknown", stall.constData()) << stallMs << false;
            QTest::addRow("stalled %s s, note read before", stall.constData()) << stallMs << true;
        }
    }
    void outsideSaveSurvivesTheAdd()
    {
        QFETCH(int, stallMs);
        QFETCH(bool, readBefore);
        Fixture fixture;
        const auto stall = std::chrono::milliseconds(stallMs);
        // The add starts at once, while the note is still empty, and late in the stall.
        const std::chrono::milliseconds starts[] = { std::chrono::milliseconds(0), stall / 2 };
        int k = 0;
        for (const std::chrono::milliseconds addAfter : starts) {
            if (readBefore)
                SafeFileWriter::readStable(fixture.folder.path(note));
            else
                KnownNoteVersions::shared().clear();
            const QString problem = fixture.race(++k, stall, addAfter);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
    }

    void longRun()
    {
        const int seconds = qEnvironmentVariableIntValue("QRL_TORTURE_SECONDS");
        if (seconds <= 0)
            QSKIP("set QRL_TORTURE_SECONDS to race adds against stalled saves for longer");
        Fixture fixture;
        std::mt19937 random(36);
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
        QStringList problems;
        int k = 0;
        int refused = 0;
        while (std::chrono::steady_clock::now() < end) {
            if (random() % 2 == 0)
                KnownNoteVersions::shared().clear();
            const auto stall = std::chrono::milliseconds(random() % 2001);
            const auto addAfter = std::chrono::milliseconds(random() % (stall.count() + 1));
            const QString problem = fixture.race(++k, stall, addAfter);
            if (!problem.isEmpty())
                problems.append(problem);
            refused += fixture.harness.state->lastError().has_value() ? 1 : 0;
        }
        qInfo("%d races, %d adds refused", k, refused);
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::StalledSaveTortureTest)
#include "stalledsavetorturetest.moc"
