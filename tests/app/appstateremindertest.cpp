// The reminders follow the application state's publications: each one reschedules them over
// the whole task map of the vault shown.
#include "app/appstate.h"
#include "app/vaultsession.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;
using Quorrel::Test::AppHarness;
using Quorrel::Test::TempVault;

namespace Quorrel {

class AppStateReminderTest : public QObject {
    Q_OBJECT

private:
    Log::Capture m_quiet;

    static QString identifier(const TempVault &vault, const QString &note, int line)
    {
        return u"qrl.task."_s + vault.path(note) + u':' + QString::number(line);
    }

private Q_SLOTS:
    void eachPublicationReschedulesTheReminders()
    {
        // The harness's clock stands at 2024-05-03 10:00 UTC.
        TempVault home(
            { { u"Home.md"_s, u"- [ ] Pay rent 📅 2024-05-04\n- [x] Old bill 📅 2024-05-04\n"_s } });
        TempVault work({ { u"Work.md"_s, u"# Week\n- [ ] Send report ⏫ 📅 2024-05-06\n"_s } });
        AppHarness harness;
        const QList<Vault> vaults { harness.vaultFor(home, u"Home"_s),
            harness.vaultFor(work, u"Work"_s) };
        AppState &state = harness.startWith(vaults);
        QCOMPARE(state.session().selectedVault(), std::optional(vaults[0]));

        QTRY_COMPARE_WITH_TIMEOUT(harness.notificationCenter.pendingIdentifiers(),
            QStringList { identifier(home, u"Home.md"_s, 0) }, 30'000);

        // Another vault: its reminders replace the first one's.
        state.session().selectVault(vaults[1]);
        QTRY_COMPARE_WITH_TIMEOUT(harness.notificationCenter.pendingIdentifiers(),
            QStringList { identifier(work, u"Work.md"_s, 1) }, 30'000);
        QCOMPARE(harness.notificationCenter.pending[0].title, u"Send report"_s);
        state.waitUntilIdleForTesting();
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::AppStateReminderTest)
#include "appstateremindertest.moc"
