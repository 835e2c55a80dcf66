// The General settings tab over a real AppState: what each control writes to the state and to
// the settings store, and what it leaves alone.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include "platform/hotkeyservice.h"
#include "platform/notificationsettingsopener.h"
#include "setup/generalsettingstab.h"
#include "setup/settingsview.h"
#include "testlib/appharness.h"
#include "testlib/recordinghotkeybackend.h"
#include "testlib/testmain.h"
#include "views/hotkeyrecorder.h"

namespace Quorrel {

using namespace Qt::StringLiterals;
using Test::AppHarness;
using Test::TempVault;

namespace {

class RecordingNotificationSettings final : public NotificationSettingsOpener {
public:
    void open() override { ++opened; }
    int opened = 0;
};

// A harness whose indexers are counted: every vault selection makes one.
struct Fixture {
    Fixture()
    {
        harness.onIndexerMade = [this](VaultIndexer &) { ++indexersMade; };
    }
    AppState &startWithVault() { return harness.startWith({ harness.vaultFor(folder) }); }
    GeneralSettingsTab &tab(HotkeyService *hotkeys = nullptr)
    {
        if (!harness.state)
            harness.make();
        view = std::make_unique<GeneralSettingsTab>(
            *harness.state, harness.defaults, hotkeys, notificationSettings);
        return *view;
    }
    template <typename Widget> Widget *find(const QString &name) const
    {
        auto *widget = view->findChild<Widget *>(name);
        if (!widget)
            qFatal("no widget named %s", qPrintable(name));
        return widget;
    }

    TempVault folder { { u"a.md"_s, u"- [ ] one\n"_s } };
    AppHarness harness;
    RecordingNotificationSettings notificationSettings;
    int indexersMade = 0;
    std::unique_ptr<GeneralSettingsTab> view;
};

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

        pick(picker, 1);
        QCOMPARE(state.theme(), AppTheme::Obsidian);
        QCOMPARE(fixture.harness.defaults.string(u"qrl.theme"_s), u"obsidian"_s);

        state.setTheme(AppTheme::Coral);
        QCOMPARE(picker->currentText(), u"Coral"_s);
    }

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
        UserDefaults &defaults = fixture.harness.defaults;
        if (stored.isValid())
            QVERIFY(defaults.setValue(key, stored));
        fixture.tab();
        auto *picker = fixture.find<QComboBox>(u"detailModePicker"_s);
        QCOMPARE(picker->currentText(), shown);
        // Showing the tab neither creates, corrects nor retypes the stored value.
        QCOMPARE(defaults.value(key), stored);

        pick(picker, 1);
        QCOMPARE(defaults.value(key), QVariant(u"window"_s));
        pick(picker, 0);
        QCOMPARE(defaults.value(key), QVariant(u"drawer"_s));
    }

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

        QTest::keyClicks(field, u"# work"_s);
        QCOMPARE(state.parserSettings().globalFilterTag, std::optional(u" work"_s));
        // The field keeps what was typed, and typing alone does not re-index.
        QCOMPARE(field->text(), u"# work"_s);
        QCOMPARE(fixture.indexersMade, 1);

        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(fixture.indexersMade, 2);
        QCOMPARE(state.parserSettings().globalFilterTag, std::optional(u" work"_s));

        field->selectAll();
        QTest::keyClicks(field, u"#"_s);
        QCOMPARE(state.parserSettings().globalFilterTag, std::optional<QString>());
        QCOMPARE(fixture.indexersMade, 2);
    }

    void returnWithoutAVaultDoesNothing()
    {
        Fixture fixture;
        AppState &state = fixture.harness.make();
        fixture.tab();
        auto *field = fixture.find<QLineEdit>(u"filterTagField"_s);
        QTest::keyClicks(field, u"work"_s);
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(state.parserSettings().globalFilterTag, std::optional(u"work"_s));
        QCOMPARE(fixture.indexersMade, 0);
    }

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
        ParserSettings initial = state.parserSettings();
        initial.globalFilterTag = u"work"_s;
        state.setParserSettings(initial);
        fixture.tab();
        auto *check = fixture.find<QCheckBox>(toggle);
        QVERIFY(!check->isChecked());

        check->click();
        QCOMPARE(state.parserSettings().allowAlternateBullets, alternateBullets);
        QCOMPARE(state.parserSettings().includeTodoTaggedLines, todoTagged);
        QCOMPARE(state.parserSettings().globalFilterTag, std::optional(u"work"_s));
        QCOMPARE(fixture.indexersMade, 2);
        QCOMPARE(state.selectedVault()->path, QUrl::fromLocalFile(fixture.folder.root()));

        check->click();
        QCOMPARE(state.parserSettings(), initial);
        QCOMPARE(fixture.indexersMade, 3);
    }

    void detectionToggleWithoutAVaultOnlyChangesTheSettings()
    {
        Fixture fixture;
        AppState &state = fixture.harness.make();
        fixture.tab();
        fixture.find<QCheckBox>(u"todoTaggedToggle"_s)->click();
        QVERIFY(state.parserSettings().includeTodoTaggedLines);
        QCOMPARE(fixture.indexersMade, 0);
    }

    void controlsShowSettingsChangedElsewhere()
    {
        Fixture fixture;
        AppState &state = fixture.harness.make();
        fixture.tab();
        ParserSettings settings;
        settings.allowAlternateBullets = true;
        settings.globalFilterTag = u"later"_s;
        state.setParserSettings(settings);
        QVERIFY(fixture.find<QCheckBox>(u"alternateBulletsToggle"_s)->isChecked());
        QVERIFY(!fixture.find<QCheckBox>(u"todoTaggedToggle"_s)->isChecked());
        QCOMPARE(fixture.find<QLineEdit>(u"filterTagField"_s)->text(), u"later"_s);
    }

    void freshInstallWritesNoKey()
    {
        Fixture fixture;
        fixture.harness.make();
        const QStringList before = fixture.harness.defaults.keys();
        SettingsView view(*fixture.harness.state, fixture.harness.defaults, nullptr,
            fixture.notificationSettings);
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
        QCOMPARE(fixture.harness.defaults.keys(), before);
        QVERIFY(!fixture.harness.defaults.contains(GeneralSettingsTab::detailModeKey.toString()));
    }

    void quickAddRecorderOnlyWithShortcuts()
    {
        Fixture fixture;
        fixture.tab();
        QVERIFY(!fixture.view->findChild<HotkeyRecorder *>());

        HotkeyService hotkeys(fixture.harness.defaults,
            std::make_unique<Test::RecordingHotkeyBackend>(), { HotkeyService::quickAdd() });
        fixture.tab(&hotkeys);
        QVERIFY(fixture.find<HotkeyRecorder>(u"quickAddRecorder"_s));
    }

    void notificationButtonOpensTheDesktopSettings()
    {
        Fixture fixture;
        fixture.tab();
        auto *button = fixture.find<QPushButton>(u"notificationSettingsButton"_s);
        QCOMPARE(button->text(), u"Open Notification Settings"_s);
        button->click();
        QCOMPARE(fixture.notificationSettings.opened, 1);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::GeneralSettingsTabTest)
#include "generalsettingstabtest.moc"
