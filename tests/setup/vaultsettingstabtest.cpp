// The Vault settings tab over a real AppState: the active vault and its switcher, the daily-note
// override it loads, stores and removes, and the Today path it shows.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/vaultsession.h"
#include "setup/vaultsettingstab.h"
#include "testlib/appharness.h"
#include "testlib/testmain.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Each test builds its own Fixture, so no stored key or open tab carries over to the next one.
// Members are destroyed from last to first: the tab goes before the harness whose session and
// defaults it was given, and the harness goes before the two vault folders.
struct Fixture {
    Fixture()
    {
        // Day and month differ on purpose-visible positions: 5 March 2026 reads 2026-03-05 as
        // yyyy-MM-dd and 05.03.2026 as dd.MM.yyyy, so a swapped field shows up in the Today text.
        harness.clock.setNow(QDateTime(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc()));
        work = harness.vaultFor(workFolder, u"Work"_s);
        home = harness.vaultFor(homeFolder, u"Home"_s);
    }
    AppState &start(const QList<Vault> &vaults) { return harness.startWith(vaults); }
    // Builds a new tab on each call and drops the one before, so widget pointers found earlier
    // dangle after a second call. Tests use this to see what a freshly opened tab reads.
    VaultSettingsTab &tab()
    {
        // The tab needs a session, so a test that skipped start() gets its state made here.
        if (!harness.state)
            harness.make();
        view = std::make_unique<VaultSettingsTab>(harness.state->session(), harness.defaults);
        view->show();
        return *view;
    }
    // Looks through the whole tab by type and object name. A miss ends the process with the name
    // in the message, which is why callers use the result without a null check.
    template <typename Widget> Widget *find(const QString &name) const
    {
        auto *widget = view->findChild<Widget *>(name);
        if (!widget)
            qFatal("no widget named %s", qPrintable(name));
        return widget;
    }
    // Asks for visibility relative to the tab, so a widget inside a hidden row counts as hidden,
    // while the state of the tab's own window plays no part.
    bool shows(const QString &name) const { return find<QWidget>(name)->isVisibleTo(view.get()); }
    QString folderKey(const Vault &vault) const
    {
        return DailyNoteResolver::folderOverrideKey(vault.id);
    }
    QString formatKey(const Vault &vault) const
    {
        return DailyNoteResolver::formatOverrideKey(vault.id);
    }
    QString today() const { return find<QLabel>(u"todayPathLabel"_s)->text(); }
    // Replaces what the field holds by key events, as a user would; unlike setText(), these also
    // raise textEdited. With an empty text no key is sent and the field is simply left empty.
    void typeInto(const QString &field, const QString &text)
    {
        auto *edit = find<QLineEdit>(field);
        edit->selectAll();
        edit->del();
        QTest::keyClicks(edit, text);
    }

    Test::TempVault workFolder { { u"a.md"_s, u"- [ ] one\n"_s } };
    Test::TempVault homeFolder { { u"b.md"_s, u"- [ ] two\n"_s } };
    Test::AppHarness harness;
    Vault work;
    Vault home;
    std::unique_ptr<VaultSettingsTab> view;
};

} // namespace

class VaultSettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void withoutAVaultNothingIsStored()
    {
        Fixture f;
        f.start({});
        f.tab();
        QVERIFY(f.shows(u"noVaultLabel"_s));
        QVERIFY(!f.shows(u"activeVaultRow"_s));
        QVERIFY(!f.shows(u"switchVaultPicker"_s));
        QVERIFY(!f.shows(u"todayPathLabel"_s));

        // Taken once the tab is open, so keys written during start-up don't count. The comparison
        // covers the set of keys, not their values.
        const QStringList before = f.harness.defaults.keys();
        // The two clicks on the toggle, with a save in between, walk through turning the override
        // on, storing it and removing it, each without a vault to store it for.
        f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->click();
        f.typeInto(u"formatOverrideField"_s, u"yyyy"_s);
        f.find<QPushButton>(u"saveOverrideButton"_s)->click();
        f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->click();
        QCOMPARE(f.harness.defaults.keys(), before);
    }

    void aVaultWithoutOverrideFollowsObsidian()
    {
        Fixture f;
        f.start({ f.work });
        f.tab();
        QVERIFY(!f.shows(u"noVaultLabel"_s));
        QCOMPARE(f.find<QLabel>(u"activeVaultName"_s)->text(), u"Work"_s);
        // One vault: nothing to switch to.
        QVERIFY(!f.shows(u"switchVaultPicker"_s));
        // A checked toggle means that no override is in force, and the override fields stay
        // hidden.
        QVERIFY(f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->isChecked());
        QVERIFY(!f.shows(u"formatOverrideField"_s));
        QCOMPARE(f.today(), u"Today: "_s + f.workFolder.root() + u"/2026-03-05.md"_s);

        // Obsidian's own settings, when the vault has them.
        f.workFolder.write(u".obsidian/daily-notes.json"_s, u"{\"folder\":\"Daily\"}"_s);
        // The configuration was written after the first tab had opened, so a new tab is made to
        // read it. It names only a folder; the file name keeps the default format, giving
        // Daily/2026-03-05.md.
        f.tab();
        QCOMPARE(f.today(), u"Today: "_s + f.workFolder.root() + u"/Daily/2026-03-05.md"_s);
        QVERIFY(f.harness.state->waitUntilIdleForTesting());
    }

    void storedOverrideLoadsAndTheToggleRemovesIt()
    {
        Fixture f;
        // Stored before the tab exists, so the texts in the fields can only have come from loading
        // it.
        DailyNoteResolver::setOverride(f.work, u"Journal"_s, u"dd.MM.yyyy"_s, f.harness.defaults);
        f.start({ f.work });
        f.tab();
        auto *toggle = f.find<QCheckBox>(u"useObsidianConfigToggle"_s);
        QVERIFY(!toggle->isChecked());
        QCOMPARE(f.find<QLineEdit>(u"folderOverrideField"_s)->text(), u"Journal"_s);
        QCOMPARE(f.find<QLineEdit>(u"formatOverrideField"_s)->text(), u"dd.MM.yyyy"_s);
        QCOMPARE(f.today(), u"Today: "_s + f.workFolder.root() + u"/Journal/05.03.2026.md"_s);

        // Checking the toggle removes both keys at once, empties and hides the fields, and brings
        // Today back to the vault root with the default format.
        toggle->click();
        QVERIFY(!f.harness.defaults.contains(f.folderKey(f.work)));
        QVERIFY(!f.harness.defaults.contains(f.formatKey(f.work)));
        QCOMPARE(f.find<QLineEdit>(u"folderOverrideField"_s)->text(), QString());
        QCOMPARE(f.find<QLineEdit>(u"formatOverrideField"_s)->text(), QString());
        QVERIFY(!f.shows(u"formatOverrideField"_s));
        QCOMPARE(f.today(), u"Today: "_s + f.workFolder.root() + u"/2026-03-05.md"_s);

        // Turning it off only shows the fields.
        const QStringList before = f.harness.defaults.keys();
        // The keys stay the same here because only the save button writes an override.
        toggle->click();
        QVERIFY(f.shows(u"formatOverrideField"_s));
        QCOMPARE(f.harness.defaults.keys(), before);
        QVERIFY(f.harness.state->waitUntilIdleForTesting());
    }

    void saveStoresBothTextsAsTyped_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QString>("format");
        // The expected path below the vault root; an empty one means that the row makes no claim
        // about the Today text.
        QTest::addColumn<QString>("todayRelative");

        QTest::newRow("empty folder is the root")
            << QString() << u"yyyy-MM-dd"_s << u"2026-03-05.md"_s;
        // Upper-case tokens are stored as typed and still resolve to 2026-03-05.
        QTest::newRow("obsidian tokens")
            << u"Daily"_s << u"YYYY-MM-DD"_s << u"Daily/2026-03-05.md"_s;
        // Spaces enable the button; the resolver gets the text as it is.
        QTest::newRow("spaces only") << u" Notes "_s << u"  "_s << QString();
    }
    void saveStoresBothTextsAsTyped()
    {
        QFETCH(QString, folder);
        QFETCH(QString, format);
        QFETCH(QString, todayRelative);

        Fixture f;
        f.start({ f.work });
        f.tab();
        f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->click();
        auto *save = f.find<QPushButton>(u"saveOverrideButton"_s);
        // Both fields are empty at this point. The first row then types a format only and expects
        // the button to be enabled, so an empty folder must not hold it back.
        QVERIFY(!save->isEnabled());
        f.typeInto(u"folderOverrideField"_s, folder);
        f.typeInto(u"formatOverrideField"_s, format);
        QVERIFY(save->isEnabled());
        save->click();

        // Compared as optionals, so a missing key fails even in the row with the empty folder: an
        // empty text has to be stored as an entry of its own.
        QCOMPARE(f.harness.defaults.string(f.folderKey(f.work)), std::optional(folder));
        QCOMPARE(f.harness.defaults.string(f.formatKey(f.work)), std::optional(format));
        if (!todayRelative.isEmpty())
            QCOMPARE(f.today(), u"Today: "_s + f.workFolder.root() + u'/' + todayRelative);
        QVERIFY(f.harness.state->waitUntilIdleForTesting());
    }

    void switchingTheVaultReloadsItsOverride()
    {
        Fixture f;
        // Only Home has an override, so the switch goes from a vault without one to a vault with
        // one, and anything left over from Work would show.
        DailyNoteResolver::setOverride(f.home, u"H"_s, u"yyyy"_s, f.harness.defaults);
        AppState &state = f.start({ f.work, f.home });
        f.tab();
        auto *picker = f.find<QComboBox>(u"switchVaultPicker"_s);
        QVERIFY(f.shows(u"switchVaultPicker"_s));
        QCOMPARE(picker->count(), 2);
        QCOMPARE(picker->currentText(), u"Work"_s);
        QVERIFY(f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->isChecked());

        // Entries are looked up by the vault id they carry as data, not by their text.
        const int homeIndex = picker->findData(f.home.id);
        picker->setCurrentIndex(homeIndex);
        // setCurrentIndex() doesn't raise activated, which Qt keeps for a choice made by the user,
        // so the test raises it itself.
        Q_EMIT picker->activated(homeIndex);
        QCOMPARE(state.session().selectedVault()->id, f.home.id);
        QCOMPARE(f.find<QLabel>(u"activeVaultName"_s)->text(), u"Home"_s);
        QVERIFY(!f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->isChecked());
        QCOMPARE(f.find<QLineEdit>(u"folderOverrideField"_s)->text(), u"H"_s);
        // The format yyyy turns 5 March 2026 into 2026, hence H/2026.md, now under Home's folder.
        QCOMPARE(f.today(), u"Today: "_s + f.homeFolder.root() + u"/H/2026.md"_s);
        QVERIFY(state.waitUntilIdleForTesting());
    }

    void losingTheVaultClearsItsOverride()
    {
        Fixture f;
        DailyNoteResolver::setOverride(f.work, u"Journal"_s, u"dd.MM.yyyy"_s, f.harness.defaults);
        AppState &state = f.start({ f.work });
        f.tab();
        QCOMPARE(f.find<QLineEdit>(u"folderOverrideField"_s)->text(), u"Journal"_s);

        // The session sees the emptied list only when loadVaults() reads it again. The tab stays
        // open throughout and has to follow the change without being rebuilt.
        f.harness.vaultManager.vaults = {};
        state.session().loadVaults();
        QVERIFY(!state.session().selectedVault());
        // Without a vault the toggle goes back to checked, the same state as for a vault that has
        // no override.
        QVERIFY(f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->isChecked());
        QVERIFY(!f.shows(u"formatOverrideField"_s));
        QCOMPARE(f.find<QLineEdit>(u"folderOverrideField"_s)->text(), QString());
        QCOMPARE(f.find<QLineEdit>(u"formatOverrideField"_s)->text(), QString());
        // Shown again, still nothing of the old vault.
        f.view->hide();
        f.view->show();
        QCOMPARE(f.find<QLineEdit>(u"formatOverrideField"_s)->text(), QString());
        QVERIFY(state.waitUntilIdleForTesting());
    }

    void refusedOverrideSaysWhy()
    {
        Fixture f;
        // The folder climbs out of the vault with "..", so the Today label gives the reason in
        // place of a path.
        DailyNoteResolver::setOverride(
            f.work, u"../Elsewhere"_s, u"yyyy-MM-dd"_s, f.harness.defaults);
        f.start({ f.work });
        f.tab();
        QCOMPARE(f.today(),
            u"Today: no daily note, since the folder and filename format would put the note "
            u"outside the vault folder."_s);
        QVERIFY(f.harness.state->waitUntilIdleForTesting());
    }

    void storedValuesThatAreNotTextCountAsAbsent()
    {
        Fixture f;
        // A number under the folder key is not taken for an override: the toggle stays checked and
        // the field stays empty instead of showing 7.
        QVERIFY(f.harness.defaults.setValue(f.folderKey(f.work), qint64(7)));
        f.start({ f.work });
        f.tab();
        QVERIFY(f.find<QCheckBox>(u"useObsidianConfigToggle"_s)->isChecked());
        QCOMPARE(f.find<QLineEdit>(u"folderOverrideField"_s)->text(), QString());
        // Opening the tab must leave an entry it can't use as it was, neither removed nor
        // rewritten.
        QCOMPARE(f.harness.defaults.value(f.folderKey(f.work)), QVariant(qint64(7)));
        QVERIFY(f.harness.state->waitUntilIdleForTesting());
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::VaultSettingsTabTest)
#include "vaultsettingstabtest.moc"
