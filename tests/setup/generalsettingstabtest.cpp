// The General settings tab over a real AppState: what each control writes to the state and to
// the settings store, and what it leaves alone.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "app/appearance.h"
#include "app/editpipeline.h"
#include "app/vaultsession.h"
#include "hotkeys/hotkeyservice.h"
#include "platform/notifications/notificationsettingsopener.h"
#include "setup/generalsettingstab.h"
#include "setup/settingsview.h"
#include "testlib/appharness.h"
#include "testlib/recordinghotkeybackend.h"
#include "testlib/testmain.h"
#include "views/quickadd/hotkeyrecorder.h"

namespace Quorrel {

using namespace Qt::StringLiterals;
using Test::AppHarness;
using Test::TempVault;

namespace {

// Takes the place of the real opener, so that no desktop window appears: it counts the attempts
// and answers with whatever the test has put in available.
class RecordingNotificationSettings final : public NotificationSettingsOpener {
public:
    bool open() override
    {
        ++opened;
        return available;
    }
    int opened = 0;
    bool available = true;
};

// A harness whose indexers are counted: every vault selection makes one.
struct Fixture {
    // The callback is set before any state exists, so the very first indexer is counted. It keeps
    // a pointer to this fixture, which therefore must not be copied or moved.
    Fixture()
    {
        harness.onIndexerMade = [this](VaultIndexer &) { ++indexersMade; };
    }
    // Leaves indexersMade at 1, the count the tests start from when they check for another
    // selection.
    AppState &startWithVault() { return harness.startWith({ harness.vaultFor(folder) }); }
    // Makes a state without a vault if the test has not made one. A second call acts like opening
    // the tab again over the same settings. The new tab is built before the old one is destroyed,
    // and widgets found earlier are then gone and must be looked up again.
    GeneralSettingsTab &tab(HotkeyService *hotkeys = nullptr)
    {
        if (!harness.state)
            harness.make();
        view
            = std::make_unique<GeneralSettingsTab>(harness.state->session(), harness.state->edits(),
                harness.state->appearance(), harness.defaults, hotkeys, notificationSettings);
        return *view;
    }
    void tapVersion(int times)
    {
        for (int i = 0; i < times; ++i)
            QTest::mouseClick(find<QLabel>(u"versionLine"_s), Qt::LeftButton);
    }
    // Most tests never show the tab, and isVisible() would then be false throughout. isVisibleTo()
    // asks whether the widget would appear if the tab were shown.
    bool shows(const QString &name) const { return find<QWidget>(name)->isVisibleTo(view.get()); }
    // A hidden label counts as no hint, whatever text it still holds.
    QString hint() const
    {
        auto *label = find<QLabel>(u"tapHint"_s);
        return label->isVisibleTo(view.get()) ? label->text() : QString();
    }
    // Stops the whole run on a wrong name. QVERIFY cannot be used here, as it leaves the function
    // with a bare return and this one has a result. To check that a widget is absent, call
    // findChild on the view instead.
    template <typename Widget> Widget *find(const QString &name) const
    {
        auto *widget = view->findChild<Widget *>(name);
        if (!widget)
            qFatal("no widget named %s", qPrintable(name));
        return widget;
    }

    // The order of the members matters: they are destroyed from the last to the first, so the tab
    // goes before the harness and the opener it was built on.
    TempVault folder { { u"a.md"_s, u"- [ ] one\n"_s } };
    AppHarness harness;
    RecordingNotificationSettings notificationSettings;
    int indexersMade = 0;
    std::unique_ptr<GeneralSettingsTab> view;
};

// Acts as a user's choice. Changing the index in code does not emit activated(), so the signal is
// sent by hand, after the index is set so that a slot reading the picker sees the new entry.
void pick(QComboBox *picker, int index)
{
    picker->setCurrentIndex(index);
    Q_EMIT picker->activated(index);
}

} // namespace

class GeneralSettingsTabTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void themePickerFollowsAndSetsTheState()
    {
        Fixture fixture;
        AppState &state = fixture.harness.make();
        fixture.tab();
        auto *picker = fixture.find<QComboBox>(u"themePicker"_s);
        QCOMPARE(picker->currentText(), u"Coral"_s);

        // From the control to the state and the store; the lines after it go the other way, where
        // a theme set in the state must show in the picker without a pick.
        pick(picker, 1);
        QCOMPARE(state.appearance().theme(), AppTheme::Obsidian);
        QCOMPARE(fixture.harness.defaults.string(u"qrl.theme"_s), u"obsidian"_s);

        state.appearance().setTheme(AppTheme::Coral);
        QCOMPARE(picker->currentText(), u"Coral"_s);
    }

    // An invalid QVariant stands for a key that is not stored. Unknown text and a value of another
    // type show the same entry as no value at all.
    void detailModeShowsTheStoredModeAndWritesOnlyAPick_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<QString>("shown");

        QTest::newRow("absent") << QVariant() << u"In a drawer"_s;
        QTest::newRow("window") << QVariant(u"window"_s) << u"In a separate window"_s;
        QTest::newRow("drawer") << QVariant(u"drawer"_s) << u"In a drawer"_s;
        QTest::newRow("no mode") << QVariant(u"sideways"_s) << u"In a drawer"_s;
        QTest::newRow("a number") << QVariant(qint64(1)) << u"In a drawer"_s;
    }
    void detailModeShowsTheStoredModeAndWritesOnlyAPick()
    {
        QFETCH(QVariant, stored);
        QFETCH(QString, shown);
        const QString key = GeneralSettingsTab::detailModeKey.toString();

        Fixture fixture;
        SettingsStore &defaults = fixture.harness.defaults;
        if (stored.isValid())
            QVERIFY(defaults.setValue(key, stored));
        fixture.tab();
        auto *picker = fixture.find<QComboBox>(u"detailModePicker"_s);
        QCOMPARE(picker->currentText(), shown);
        // Showing the tab neither creates, corrects nor retypes the stored value.
        QCOMPARE(defaults.value(key), stored);

        // In the "window" row this picks the entry already shown: the index does not change and
        // only activated() reports it. In the "a number" row it is the pick that replaces the
        // number with text.
        pick(picker, 1);
        QCOMPARE(defaults.value(key), QVariant(u"window"_s));
        pick(picker, 0);
        QCOMPARE(defaults.value(key), QVariant(u"drawer"_s));
    }

    // The ends are trimmed first, then every # is taken out, and an empty rest means no tag. So "
    // #a#b " becomes "#a#b" and then "ab", while "# work" has nothing to trim at first and keeps
    // the space that stood behind the #.
    void filterTagFromField_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<std::optional<QString>>("tag");

        QTest::newRow("plain") << u"work"_s << std::optional(u"work"_s);
        QTest::newRow("hash") << u"#work"_s << std::optional(u"work"_s);
        QTest::newRow("hashes inside, spaced ends") << u" #a#b "_s << std::optional(u"ab"_s);
        QTest::newRow("trimmed before the hash goes") << u"# work"_s << std::optional(u" work"_s);
        QTest::newRow("tab ends") << u"\twork\t"_s << std::optional(u"work"_s);
        QTest::newRow("lone hash") << u"#"_s << std::optional<QString>();
        QTest::newRow("two hashes") << u"##"_s << std::optional<QString>();
        QTest::newRow("spaces") << u"   "_s << std::optional<QString>();
        QTest::newRow("empty") << QString() << std::optional<QString>();
    }
    void filterTagFromField()
    {
        QFETCH(QString, typed);
        QFETCH(std::optional<QString>, tag);
        QCOMPARE(GeneralSettingsTab::filterTagFromField(typed), tag);
    }

    void typingSetsTheTagAndReturnReindexes()
    {
        Fixture fixture;
        AppState &state = fixture.startWithVault();
        QCOMPARE(fixture.indexersMade, 1);
        fixture.tab();
        auto *field = fixture.find<QLineEdit>(u"filterTagField"_s);
        QCOMPARE(field->placeholderText(), u"none"_s);

        // Keys arrive one at a time and the tag follows each. "#" and "# " both give no tag, "# w"
        // gives " w", and the last key gives " work". Writing the tag back into the field on the
        // way would spoil what is being typed.
        QTest::keyClicks(field, u"# work"_s);
        QCOMPARE(state.session().parserSettings().globalFilterTag, std::optional(u" work"_s));
        // The field keeps what was typed, and typing alone does not re-index.
        QCOMPARE(field->text(), u"# work"_s);
        QCOMPARE(fixture.indexersMade, 1);

        // Return is what applies the tag to the vault: the second indexer is made here, and the
        // tag itself stays as it was.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(fixture.indexersMade, 2);
        QCOMPARE(state.session().parserSettings().globalFilterTag, std::optional(u" work"_s));

        // With the old text selected, the typed # replaces it. The tag is cleared, but the count
        // stays at 2 because there was no Return.
        field->selectAll();
        QTest::keyClicks(field, u"#"_s);
        QCOMPARE(state.session().parserSettings().globalFilterTag, std::optional<QString>());
        QCOMPARE(fixture.indexersMade, 2);
    }

    // The tag is still set in memory; with no vault to select again, Return makes no indexer.
    void returnWithoutAVaultDoesNothing()
    {
        Fixture fixture;
        AppState &state = fixture.harness.make();
        fixture.tab();
        auto *field = fixture.find<QLineEdit>(u"filterTagField"_s);
        QTest::keyClicks(field, u"work"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(state.session().parserSettings().globalFilterTag, std::optional(u"work"_s));
        QCOMPARE(fixture.indexersMade, 0);
    }

    // Each row names one toggle and the state both settings should have after a click, so a toggle
    // wired to the wrong setting fails.
    void detectionTogglesReselectTheVault_data()
    {
        QTest::addColumn<QString>("toggle");
        QTest::addColumn<bool>("alternateBullets");
        QTest::addColumn<bool>("todoTagged");

        QTest::newRow("alternate bullets") << u"alternateBulletsToggle"_s << true << false;
        QTest::newRow("#todo lines") << u"todoTaggedToggle"_s << false << true;
    }
    void detectionTogglesReselectTheVault()
    {
        QFETCH(QString, toggle);
        QFETCH(bool, alternateBullets);
        QFETCH(bool, todoTagged);

        Fixture fixture;
        AppState &state = fixture.startWithVault();
        ParserSettings initial = state.session().parserSettings();
        // Another setting is given a value first, so a toggle that wrote fresh settings instead of
        // changing the current ones would lose the tag.
        initial.globalFilterTag = u"work"_s;
        state.session().setParserSettings(initial);
        fixture.tab();
        auto *check = fixture.find<QCheckBox>(toggle);
        QVERIFY(!check->isChecked());

        check->click();
        QCOMPARE(state.session().parserSettings().allowAlternateBullets, alternateBullets);
        QCOMPARE(state.session().parserSettings().includeTodoTaggedLines, todoTagged);
        QCOMPARE(state.session().parserSettings().globalFilterTag, std::optional(u"work"_s));
        // One indexer from the start and one from the click. Setting the parser settings directly,
        // as above, made none.
        QCOMPARE(fixture.indexersMade, 2);
        QCOMPARE(state.session().selectedVault()->path, QUrl::fromLocalFile(fixture.folder.root()));

        check->click();
        // The whole structure is compared, so the second click must undo the first and touch
        // nothing else.
        QCOMPARE(state.session().parserSettings(), initial);
        QCOMPARE(fixture.indexersMade, 3);
    }

    void detectionToggleWithoutAVaultOnlyChangesTheSettings()
    {
        Fixture fixture;
        AppState &state = fixture.harness.make();
        fixture.tab();
        fixture.find<QCheckBox>(u"todoTaggedToggle"_s)->click();
        QVERIFY(state.session().parserSettings().includeTodoTaggedLines);
        QCOMPARE(fixture.indexersMade, 0);
    }

    void controlsShowSettingsChangedElsewhere()
    {
        Fixture fixture;
        AppState &state = fixture.harness.make();
        fixture.tab();
        // Starts from the defaults with two fields changed, so the third control must stay
        // unchecked while the other two follow.
        ParserSettings settings;
        settings.allowAlternateBullets = true;
        settings.globalFilterTag = u"later"_s;
        state.session().setParserSettings(settings);
        QVERIFY(fixture.find<QCheckBox>(u"alternateBulletsToggle"_s)->isChecked());
        QVERIFY(!fixture.find<QCheckBox>(u"todoTaggedToggle"_s)->isChecked());
        QCOMPARE(fixture.find<QLineEdit>(u"filterTagField"_s)->text(), u"later"_s);
    }

    void freshInstallWritesNoKey()
    {
        Fixture fixture;
        fixture.harness.make();
        // Taken after the state is made, so that keys stored by its start-up do not count against
        // the view.
        const QStringList before = fixture.harness.defaults.keys();
        AppState &state = *fixture.harness.state;
        // The complete settings window is used and shown, since building or showing any part of it
        // might store a default.
        SettingsView view(state.session(), state.edits(), state.appearance(),
            fixture.harness.defaults, nullptr, fixture.notificationSettings);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));

        auto *tab = view.findChild<GeneralSettingsTab *>(u"generalSettingsTab"_s);
        QVERIFY(tab);
        QCOMPARE(tab->findChild<QComboBox *>(u"themePicker"_s)->currentText(), u"Coral"_s);
        QCOMPARE(
            tab->findChild<QComboBox *>(u"detailModePicker"_s)->currentText(), u"In a drawer"_s);
        // The detection settings live in memory only.
        tab->findChild<QCheckBox *>(u"alternateBulletsToggle"_s)->click();
        QTest::keyClicks(tab->findChild<QLineEdit *>(u"filterTagField"_s), u"work"_s);
        // The full list of keys is compared, so a key written under any name by showing, clicking
        // or typing would be noticed.
        QCOMPARE(fixture.harness.defaults.keys(), before);
        QVERIFY(!fixture.harness.defaults.contains(GeneralSettingsTab::detailModeKey.toString()));
    }

    void quickAddRecorderOnlyWithShortcuts()
    {
        Fixture fixture;
        fixture.tab();
        // Asks the view directly, because the fixture's find() ends the run when a widget is
        // missing.
        QVERIFY(!fixture.view->findChild<HotkeyRecorder *>());

        HotkeyService hotkeys(fixture.harness.defaults,
            std::make_unique<Test::RecordingHotkeyBackend>(), { HotkeyService::quickAdd() });
        // Builds the tab anew, this time with a shortcut service, and only then does the recorder
        // exist.
        fixture.tab(&hotkeys);
        QVERIFY(fixture.find<HotkeyRecorder>(u"quickAddRecorder"_s));
    }

    // The caption has three forms: a chosen combination is named, an empty one says that none is
    // set, and the default is left out of the first sentence. The sentence about the default
    // follows in all three.
    void hotkeyCaptionShowsTheCombinationInUse()
    {
        Fixture fixture;
        HotkeyService hotkeys(fixture.harness.defaults,
            std::make_unique<Test::RecordingHotkeyBackend>(), { HotkeyService::quickAdd() });
        const QString name = HotkeyService::quickAdd().name;
        const QKeyCombination chosen(Qt::ControlModifier | Qt::ShiftModifier, Qt::Key_K);
        hotkeys.setCombination(name, chosen);
        fixture.tab(&hotkeys);
        // Built with the same native key names that Qt uses for display, so the test does not
        // depend on how a platform writes the modifiers.
        const QString defaults = u" Defaults to "_s
            + QKeySequence(HotkeyService::quickAdd().defaultCombination)
                  .toString(QKeySequence::NativeText)
            + u'.';
        // Looks the label up on each call, so that the later checks see the text as it is then.
        const auto shown = [&] { return fixture.find<QLabel>(u"quickAddCaption"_s)->text(); };
        QCOMPARE(shown(),
            u"Triggers the quick-add panel from any app with "_s
                + QKeySequence(chosen).toString(QKeySequence::NativeText) + u'.' + defaults);

        // It follows a change made anywhere.
        hotkeys.setCombination(name, QKeyCombination());
        QCOMPARE(shown(), u"No hotkey is set."_s + defaults);
        hotkeys.resetToDefault(name);
        QCOMPARE(shown(), u"Triggers the quick-add panel from any app."_s + defaults);
    }

    // Whether the desktop has such settings decides only the error: none when they open, a message
    // for the user when they do not.
    void notificationButtonOpensTheDesktopSettings_data()
    {
        QTest::addColumn<bool>("available");
        QTest::addColumn<std::optional<QString>>("error");
        QTest::newRow("started") << true << std::optional<QString>();
        QTest::newRow("none on this desktop")
            << false
            << std::optional(u"Couldn't open the notification settings: this desktop has none "
                             u"that Quorrel knows how to open."_s);
    }

    void notificationButtonOpensTheDesktopSettings()
    {
        QFETCH(bool, available);
        QFETCH(std::optional<QString>, error);
        Fixture fixture;
        fixture.notificationSettings.available = available;
        fixture.tab();
        fixture.view->show();
        auto *button = fixture.find<QPushButton>(u"notificationSettingsButton"_s);
        QCOMPARE(button->text(), u"Open Notification Settings"_s);
        QTest::mouseClick(button, Qt::LeftButton);
        // One attempt in both rows, so the failure is learnt from trying.
        QCOMPARE(fixture.notificationSettings.opened, 1);
        // The message travels through the edit pipeline's last error; after a success there must
        // be none.
        QCOMPARE(fixture.harness.state->edits().lastError(), error);
    }

    // A missing part and an empty one both show as a dash, so the line keeps its shape.
    void versionLine_data()
    {
        QTest::addColumn<std::optional<QString>>("version");
        QTest::addColumn<std::optional<QString>>("build");
        QTest::addColumn<QString>("line");

        QTest::newRow("both") << std::optional(u"0.1.0"_s) << std::optional(u"42"_s)
                              << u"Quorrel 0.1.0 (42)"_s;
        QTest::newRow("no version")
            << std::optional<QString>() << std::optional(u"42"_s) << u"Quorrel — (42)"_s;
        QTest::newRow("empty build")
            << std::optional(u"0.1.0"_s) << std::optional(QString()) << u"Quorrel 0.1.0 (—)"_s;
    }
    void versionLine()
    {
        QFETCH(std::optional<QString>, version);
        QFETCH(std::optional<QString>, build);
        QFETCH(QString, line);
        QCOMPARE(GeneralSettingsTab::versionLine(version, build), line);
    }

    // The two text columns are the hint while the options are hidden and while they are shown.
    // Nothing is said up to the third tap; from the fourth the hint counts down to seven, so 4
    // taps leave 3 and 6 leave 1, with "tap" in the singular.
    void tapHint_data()
    {
        QTest::addColumn<int>("taps");
        QTest::addColumn<QString>("hidden");
        QTest::addColumn<QString>("shown");

        QTest::newRow("0") << 0 << QString() << QString();
        QTest::newRow("3") << 3 << QString() << QString();
        QTest::newRow("4") << 4 << u"3 more taps to reveal developer options"_s
                           << u"3 more taps to hide developer options"_s;
        QTest::newRow("5") << 5 << u"2 more taps to reveal developer options"_s
                           << u"2 more taps to hide developer options"_s;
        QTest::newRow("6") << 6 << u"1 more tap to reveal developer options"_s
                           << u"1 more tap to hide developer options"_s;
    }
    void tapHint()
    {
        QFETCH(int, taps);
        QFETCH(QString, hidden);
        QFETCH(QString, shown);
        QCOMPARE(GeneralSettingsTab::tapHint(taps, false), hidden);
        QCOMPARE(GeneralSettingsTab::tapHint(taps, true), shown);
    }

    void sevenTapsSwitchTheDeveloperOptions()
    {
        Fixture fixture;
        fixture.tab();
        const QString key = GeneralSettingsTab::devUnlockedKey.toString();
        QCOMPARE(
            fixture.find<QLabel>(u"versionLine"_s)->text(), GeneralSettingsTab::builtVersionLine());
        QVERIFY(!fixture.shows(u"demoSection"_s));

        // The taps add up over the three calls: 3 without a hint, a fourth that brings it up, and
        // 3 more that reach seven.
        fixture.tapVersion(3);
        QCOMPARE(fixture.hint(), QString());
        fixture.tapVersion(1);
        QCOMPARE(fixture.hint(), u"3 more taps to reveal developer options"_s);
        fixture.tapVersion(3);
        QCOMPARE(fixture.harness.defaults.boolean(key), std::optional(true));
        QVERIFY(fixture.shows(u"demoSection"_s));
        // The count starts again after a switch, so the hint goes away.
        QCOMPARE(fixture.hint(), QString());

        // A new view shows them again and counts from zero.
        fixture.tab();
        QVERIFY(fixture.shows(u"demoSection"_s));
        // Six taps on the new tab leave one to go. Had the earlier count been kept, the switch
        // would have come sooner.
        fixture.tapVersion(6);
        QCOMPARE(fixture.hint(), u"1 more tap to hide developer options"_s);
        fixture.tapVersion(1);
        // Hiding stores false instead of removing the key.
        QCOMPARE(fixture.harness.defaults.boolean(key), std::optional(false));
        QVERIFY(!fixture.shows(u"demoSection"_s));
        // Demo mode was off: hiding touches nothing else.
        QVERIFY(!fixture.harness.defaults.contains(VaultSession::demoModeEnabledKey.toString()));
    }

    void storedUnlockThatIsNotAFlagCountsAsOff()
    {
        Fixture fixture;
        const QString key = GeneralSettingsTab::devUnlockedKey.toString();
        // Text where a boolean belongs reads as absent, so the options stay hidden, and showing
        // the tab must not correct the stored value.
        QVERIFY(fixture.harness.defaults.setValue(key, u"yes"_s));
        fixture.tab();
        QVERIFY(!fixture.shows(u"demoSection"_s));
        QCOMPARE(fixture.harness.defaults.value(key), QVariant(u"yes"_s));
    }

    void demoToggleSwitchesTheVaults()
    {
        Fixture fixture;
        SettingsStore &defaults = fixture.harness.defaults;
        // Stored before the tab is built, so the developer options are unlocked from the start and
        // no taps are needed.
        defaults.setBoolean(GeneralSettingsTab::devUnlockedKey.toString(), true);
        AppState &state = fixture.startWithVault();
        fixture.tab();
        auto *demo = fixture.find<QCheckBox>(u"demoModeToggle"_s);
        QVERIFY(!demo->isChecked());

        demo->click();
        QCOMPARE(
            defaults.boolean(VaultSession::demoModeEnabledKey.toString()), std::optional(true));
        QVERIFY(fixture.harness.demoMode.isActivePublished());
        QCOMPARE(state.session().selectedVault()->id, DemoModeManager::demoVaultId.toString());
        // The demo vault is a real folder, so its welcome note must be on disk by the time the
        // vault is selected.
        QVERIFY(QFileInfo::exists(
            fixture.harness.demoMode.demoVaultURL().toLocalFile() + u"/Welcome.md"_s));
        // Lets the work started by the switch finish before the next one begins, so the two do not
        // overlap.
        QVERIFY(state.waitUntilIdleForTesting());

        // Discovery has run before this point, so only the difference counts: leaving demo mode
        // must look for the real vaults exactly once.
        const int discoveries = fixture.harness.vaultManager.getVaultsCalls;
        demo->click();
        QCOMPARE(
            defaults.boolean(VaultSession::demoModeEnabledKey.toString()), std::optional(false));
        QVERIFY(!fixture.harness.demoMode.isActivePublished());
        QCOMPARE(fixture.harness.vaultManager.getVaultsCalls, discoveries + 1);
        QVERIFY(state.session().selectedVault()->id != DemoModeManager::demoVaultId.toString());
        QVERIFY(state.waitUntilIdleForTesting());
    }

    void hidingTheOptionsLeavesDemoMode()
    {
        Fixture fixture;
        SettingsStore &defaults = fixture.harness.defaults;
        defaults.setBoolean(GeneralSettingsTab::devUnlockedKey.toString(), true);
        AppState &state = fixture.startWithVault();
        fixture.tab();
        fixture.find<QCheckBox>(u"demoModeToggle"_s)->click();
        QVERIFY(state.waitUntilIdleForTesting());
        QCOMPARE(state.session().selectedVault()->id, DemoModeManager::demoVaultId.toString());

        // As many taps as a switch needs, starting with the options shown, so this hides them.
        // Demo mode has to end with them, and the real vault comes back as if its own toggle had
        // been clicked.
        fixture.tapVersion(GeneralSettingsTab::tapsToToggle);
        QCOMPARE(
            defaults.boolean(GeneralSettingsTab::devUnlockedKey.toString()), std::optional(false));
        // Here demo mode was on, so false is written. When it was off, hiding the options leaves
        // this key absent.
        QCOMPARE(
            defaults.boolean(VaultSession::demoModeEnabledKey.toString()), std::optional(false));
        QVERIFY(!fixture.harness.demoMode.isActivePublished());
        QVERIFY(state.session().selectedVault()->id != DemoModeManager::demoVaultId.toString());
        QVERIFY(state.waitUntilIdleForTesting());
    }

    void desktopSearchSectionOnlyWithAnIndex()
    {
        Fixture fixture;
        AppState &state = fixture.startWithVault();
        fixture.tab();
        QVERIFY(!fixture.view->findChild<QCheckBox *>(u"desktopSearchToggle"_s));

        // The index becomes available only now and the tab is built again, so the section appears
        // in the new one.
        fixture.harness.desktopSearch.available = true;
        fixture.tab();
        auto *toggle = fixture.find<QCheckBox>(u"desktopSearchToggle"_s);
        QVERIFY(!toggle->isChecked());
        // Empties the record, so that the calls counted below come from the click alone.
        fixture.harness.desktopSearch.clear();
        toggle->click();
        QCOMPARE(fixture.harness.defaults.boolean(
                     VaultSession::desktopSearchIndexingEnabledKey.toString()),
            std::optional(true));
        // The index is rebuilt: cleared, then filled with the whole vault.
        QVERIFY(state.waitUntilIdleForTesting());
        const QList<Test::RecordingDesktopSearchIndex::Call> calls
            = fixture.harness.desktopSearch.calls();
        // The order counts: clearing after the fill would leave the index empty. The vault has a
        // single note with one task, so the fill carries one entry.
        QCOMPARE(calls.size(), 2);
        QVERIFY(calls.at(0).isClear);
        QCOMPARE(calls.at(1).changed.size(), 1);

        fixture.harness.desktopSearch.clear();
        toggle->click();
        QVERIFY(state.waitUntilIdleForTesting());
        // Switching off clears the index and puts nothing back, so there is one call instead of
        // two.
        QCOMPARE(fixture.harness.desktopSearch.calls().size(), 1);
        QVERIFY(fixture.harness.desktopSearch.calls().first().isClear);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::GeneralSettingsTabTest)
#include "generalsettingstabtest.moc"
