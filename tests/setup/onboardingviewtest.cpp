// The first-run walk-through over a real AppState with scripted discovery and folder pickers:
// the step machine, what each step shows of the state, the detection choice, the daily-note
// origin and the first-run flag.

#include <QApplication>
#include <QCheckBox>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTextDocument>

#include "app/vaultsession.h"
#include "setup/onboardingview.h"
#include "setup/setupstyle.h"
#include "testlib/appharness.h"
#include "testlib/scriptedaccessprompts.h"
#include "testlib/shownwidgets.h"
#include "testlib/testmain.h"

namespace Quorrel {

using namespace Qt::StringLiterals;
using Step = OnboardingView::Step;

namespace {

// One test's world, used in a fixed order: script the harness, bring up the state with start() or
// harness.startWith(), build the widget with view(), then walk it with goTo(). view() reads
// harness.state, so it must not come first. The lookups and goTo() go through m_view and need
// view() to have run.
struct Fixture {
    Fixture() { harness.access.setPrompts(&prompts); }
    // Members die in reverse order, so `prompts` goes before `harness`. Clearing the pointer here
    // keeps harness.access from holding a dangling one for the rest of the teardown.
    ~Fixture() { harness.access.setPrompts(nullptr); }

    // The configuration is provided before the state is made and started, so the session finds it
    // from the beginning; passing false leaves it out. Vaults a test wants present at the start go
    // into harness.vaultManager before this call. The wait lets start-up work settle before a view
    // is built on it.
    AppState &start(bool configReadable = true)
    {
        if (configReadable)
            harness.provideObsidianConfig();
        harness.make();
        harness.state->session().start();
        harness.state->waitUntilIdleForTesting();
        return *harness.state;
    }
    // A second call destroys the earlier view, so references and widget pointers taken from it are
    // no longer valid.
    OnboardingView &view()
    {
        m_view = std::make_unique<OnboardingView>(
            harness.state->session(), harness.state->appearance(), harness.defaults, nullptr);
        return *m_view;
    }
    // Moves forward only. Asking for a step behind the current one would loop for ever, because
    // advance() stays put at Done. The walk has the side effects of real use: passing Detection on
    // the way to DailyNote stores the parser settings.
    void goTo(Step step)
    {
        while (m_view->step() != step)
            m_view->advance();
    }
    template <typename Widget> QList<Widget *> shownAll(const QString &name) const
    {
        return Test::shownChildren<Widget>(*m_view, name);
    }
    // Null when no such widget is shown, which is how the tests check for absence.
    template <typename Widget> Widget *shown(const QString &name) const
    {
        return Test::shownChild<Widget>(*m_view, name);
    }
    // Looks up progressDot0 to progressDot5 by name and counts those whose "reached" property is
    // true. The current step counts as reached, so the result is its raw value plus one: 1 at
    // Welcome (0) and 6 at Done (5).
    int reachedDots() const
    {
        int reached = 0;
        for (int i = 0; i < 6; ++i)
            reached += m_view->findChild<QLabel *>(u"progressDot%1"_s.arg(i))
                           ->property("reached")
                           .toBool();
        return reached;
    }

    Test::TempVault folder { { u"a.md"_s, u"- [ ] one\n"_s } };
    Test::TempVault other { { u"b.md"_s, u"- [ ] two\n"_s } };
    Test::AppHarness harness;
    Test::ScriptedAccessPrompts prompts;
    // Declared last, hence destroyed first, while the state it was built on still exists.
    std::unique_ptr<OnboardingView> m_view;
};

} // namespace

// Tests that need a state build their own Fixture, so no settings or selections carry over from
// one to the next. The class sits in a .cpp file, which is why the moc output is included at the
// end.
class OnboardingViewTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Checks both edges of the valid range 0 to 5: the neighbours -1 and 6 give no step rather
    // than being clamped to the nearest one.
    void stepFromRawValue()
    {
        QCOMPARE(OnboardingView::stepFromRawValue(-1), std::nullopt);
        QCOMPARE(OnboardingView::stepFromRawValue(0), std::optional(Step::Welcome));
        QCOMPARE(OnboardingView::stepFromRawValue(5), std::optional(Step::Done));
        QCOMPARE(OnboardingView::stepFromRawValue(6), std::nullopt);
    }

    void stepsAdvanceAndGoBack()
    {
        Fixture f;
        f.start();
        OnboardingView &view = f.view();
        view.show();
        // The Return key below is sent to the view itself, not to a button, so its window has to
        // be up first.
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        QCOMPARE(f.shown<QLabel>(u"onboardingTitle"_s)->text(), u"Quorrel"_s);
        QCOMPARE(f.reachedDots(), 1);
        QVERIFY(!f.shown<QPushButton>(u"backButton"_s));
        // This pointer is kept through the whole test: the same button stays and only its text
        // changes from step to step.
        QPushButton *primary = f.shown<QPushButton>(u"primaryButton"_s);
        QCOMPARE(primary->text(), u"Get started"_s);

        // Return takes the primary button.
        QTest::keyClick(&view, Qt::Key_Return);
        QCOMPARE(view.step(), Step::Permissions);
        QCOMPARE(f.shown<QLabel>(u"onboardingTitle"_s)->text(), u"Grant access"_s);
        QCOMPARE(primary->text(), u"Continue"_s);
        QVERIFY(f.shown<QPushButton>(u"backButton"_s));

        f.shown<QPushButton>(u"backButton"_s)->click();
        QCOMPARE(view.step(), Step::Welcome);
        // The back button is hidden on Welcome, so goBack() is called directly to show that it
        // does nothing at the first step.
        view.goBack();
        QCOMPARE(view.step(), Step::Welcome);

        f.goTo(Step::DailyNote);
        QCOMPARE(f.reachedDots(), 5);
        primary->click();
        QCOMPARE(view.step(), Step::Done);
        QCOMPARE(f.reachedDots(), 6);
        QCOMPARE(primary->text(), u"Open the app"_s);
        // At the last step advance() leaves the step alone, unlike a click on the primary button,
        // which finishes the walk-through there.
        view.advance();
        QCOMPARE(view.step(), Step::Done);
        f.shown<QPushButton>(u"backButton"_s)->click();
        QCOMPARE(view.step(), Step::DailyNote);
        // Reaching Done, calling advance() there and going back again must not count as finishing.
        // Otherwise someone who merely looked at the last step would not get the walk-through
        // again.
        QVERIFY(!OnboardingView::isFirstRunComplete(f.harness.defaults));
    }

    // Only the click on the primary button at Done writes the flag. It is checked twice, as the
    // raw stored value and through isFirstRunComplete(), so that writer and reader agree on the
    // key.
    void openTheAppCompletesTheFirstRun()
    {
        Fixture f;
        f.start();
        f.view();
        f.goTo(Step::Done);
        // The key is absent here, not stored as false, so merely walking to the last step writes
        // nothing under it.
        QVERIFY(!f.harness.defaults.contains(OnboardingView::firstRunCompleteKey.toString()));
        f.shown<QPushButton>(u"primaryButton"_s)->click();
        QCOMPARE(f.harness.defaults.boolean(OnboardingView::firstRunCompleteKey.toString()),
            std::optional(true));
        QVERIFY(OnboardingView::isFirstRunComplete(f.harness.defaults));
    }

    void detectionIsStoredOnlyWhenMovingForward()
    {
        Fixture f;
        AppState &state = f.start();
        // The tag serves as a marker: the step offers no control for it in this test, so its
        // presence shows that the session's settings were left alone and its absence that they
        // were overwritten.
        ParserSettings tagged;
        tagged.globalFilterTag = u"work"_s;
        state.session().setParserSettings(tagged);
        f.view();
        f.goTo(Step::Detection);

        // The clicks change only the view's own choice. Going back leaves the session with
        // `tagged`, yet the view remembers both toggles when the step is entered again.
        f.shown<QCheckBox>(u"detectionAlternatesToggle"_s)->click();
        f.shown<QCheckBox>(u"detectionTodoTagsToggle"_s)->click();
        f.shown<QPushButton>(u"backButton"_s)->click();
        QCOMPARE(state.session().parserSettings(), tagged);
        f.m_view->advance();
        QVERIFY(f.shown<QCheckBox>(u"detectionAlternatesToggle"_s)->isChecked());
        QVERIFY(f.shown<QCheckBox>(u"detectionTodoTagsToggle"_s)->isChecked());

        // Leaving Detection forward is what stores the choice. The expected value starts from a
        // default ParserSettings, so the tag "work" is gone and just the two flags are set.
        f.m_view->advance();
        ParserSettings both;
        both.allowAlternateBullets = true;
        both.includeTodoTaggedLines = true;
        QCOMPARE(state.session().parserSettings(), both);

        // Passing again with the toggles off replaces the whole value, tag set meanwhile too.
        state.session().setParserSettings(tagged);
        f.m_view->goBack();
        // Both boxes are still checked from the first pass, so one click each turns them off.
        f.shown<QCheckBox>(u"detectionAlternatesToggle"_s)->click();
        f.shown<QCheckBox>(u"detectionTodoTagsToggle"_s)->click();
        f.m_view->advance();
        QCOMPARE(state.session().parserSettings(), ParserSettings());
    }

    void permissionsBoxFollowsTheState()
    {
        Fixture f;
        // The vault is known from the start, so the missing summary below is due to the missing
        // configuration and not to an empty vault list.
        f.harness.vaultManager.vaults = { f.harness.vaultFor(f.folder, u"Work"_s) };
        AppState &state = f.start(false);
        QVERIFY(state.session().needsObsidianConfigPermission());
        f.view();
        f.goTo(Step::Permissions);

        QWidget *config = f.shown<QWidget>(u"configRow"_s);
        QVERIFY(config->findChild<QPushButton *>(u"grantButton"_s));
        // The place the program looks in, shown verbatim, backticks included.
        QCOMPARE(config->findChild<QLabel *>(u"rowDescription"_s)->text(),
            u"Reads `"_s + f.harness.configPath() + u"` to detect your vaults."_s);
        QVERIFY(!f.shown<QWidget>(u"vaultSummary"_s));
        QVERIFY(f.shownAll<QWidget>(u"vaultGrantRow"_s).isEmpty());

        // Vaults needing a grant are listed even while the configuration is missing.
        f.harness.vaultManager.needingPermission
            = { { u"v1"_s, u"Far"_s, QUrl::fromLocalFile(u"/srv/far"_s) } };
        // Changing the scripted manager alone does not reach the session; this call makes it read
        // the list again, and the open view follows.
        state.session().refreshVaultPermissions();
        const QList<QWidget *> rows = f.shownAll<QWidget>(u"vaultGrantRow"_s);
        QCOMPARE(rows.size(), 1);
        QCOMPARE(rows.first()->findChild<QLabel *>(u"rowTitle"_s)->text(), u"Vault: Far"_s);
        QVERIFY(!f.shown<QWidget>(u"vaultSummary"_s));

        // A granted configuration turns its row green; with nothing missing comes the summary.
        f.harness.vaultManager.needingPermission.clear();
        QTemporaryDir configFolder;
        // An empty file is enough here: the grant goes by obsidian.json being in the picked
        // folder, and the vaults come from the scripted manager.
        QFile json(configFolder.filePath(u"obsidian.json"_s));
        QVERIFY(json.open(QIODevice::WriteOnly));
        json.close();
        f.prompts.answers = { configFolder.path() };
        config->findChild<QPushButton *>(u"grantButton"_s)->click();
        QVERIFY(!state.session().needsObsidianConfigPermission());
        // The row is looked up afresh instead of through the old pointer, so the check does not
        // depend on the widget surviving the update.
        config = f.shown<QWidget>(u"configRow"_s);
        QVERIFY(!config->findChild<QPushButton *>(u"grantButton"_s));
        QVERIFY(config->findChild<QLabel *>(u"grantedIcon"_s));
        QCOMPARE(f.shown<QLabel>(u"vaultSummaryCount"_s)->text(), u"1 vault(s) accessible"_s);
    }

    // With a readable configuration and no vaults the summary still appears and says 0; it is not
    // hidden.
    void summaryCountsNoVaults()
    {
        Fixture f;
        f.start();
        f.view();
        f.goTo(Step::Permissions);
        QCOMPARE(f.shown<QLabel>(u"vaultSummaryCount"_s)->text(), u"0 vault(s) accessible"_s);
    }

    void vaultStepMovesTheMark()
    {
        Fixture f;
        const Vault work = f.harness.vaultFor(f.folder, u"Work"_s);
        const Vault home = f.harness.vaultFor(f.other, u"Home"_s);
        AppState &state = f.harness.startWith({ work, home });
        QCOMPARE(state.session().selectedVault()->id, work.id);
        f.view();
        f.goTo(Step::Vault);
        // It names where the switch really is: the sidebar's vault menu.
        bool namesTheSwitch = false;
        // No name is given because the label is recognised by its text alone.
        for (const QLabel *label : f.shownAll<QLabel>(QString()))
            namesTheSwitch = namesTheSwitch
                || label->text()
                    == u"Your default list landing vault. You can switch from the vault "
                       u"menu at the top of the sidebar at any time."_s;
        QVERIFY(namesTheSwitch);

        QList<QWidget *> rows = f.shownAll<QWidget>(u"vaultRow"_s);
        QCOMPARE(rows.size(), 2);
        // The "vaultId" property ties a row to its vault; the rows keep the order in which the
        // vaults were given.
        QCOMPARE(rows.at(0)->property("vaultId").toString(), work.id);
        QVERIFY(rows.at(0)->findChild<QLabel *>(u"selectedMark"_s));
        rows.at(1)->findChild<QPushButton *>(u"useVaultButton"_s)->click();
        QCOMPARE(state.session().selectedVault()->id, home.id);
        // Fetched again after the switch. The mark and the button must have changed places, while
        // the row order stays the same even though the second vault is now selected.
        rows = f.shownAll<QWidget>(u"vaultRow"_s);
        QVERIFY(rows.at(0)->findChild<QPushButton *>(u"useVaultButton"_s));
        QVERIFY(rows.at(1)->findChild<QLabel *>(u"selectedMark"_s));
        QVERIFY(state.waitUntilIdleForTesting());
    }

    void vaultStepWithoutVaultsChoosesAFolder()
    {
        Fixture f;
        f.start();
        f.view();
        f.goTo(Step::Vault);
        QPushButton *choose = f.shown<QPushButton>(u"chooseFolderButton"_s);
        QVERIFY(choose);

        // A folder that is not a vault is refused with the alert, and the step stays.
        QTemporaryDir plain;
        f.prompts.answers = { plain.path() };
        choose->click();
        QCOMPARE(f.prompts.warnings.size(), 1);
        QCOMPARE(f.prompts.warnings.first().first, u"Not an Obsidian Vault"_s);
        QVERIFY(f.shown<QPushButton>(u"chooseFolderButton"_s));

        f.prompts.answers = { f.folder.root() };
        // Picker and manager are scripted together: the picked folder is a real vault, and the
        // manager must list it by the time the click makes the session look for vaults. The button
        // then gives way to one vault row.
        f.harness.vaultManager.vaults = { f.harness.vaultFor(f.folder, u"Work"_s) };
        f.shown<QPushButton>(u"chooseFolderButton"_s)->click();
        QVERIFY(!f.shown<QPushButton>(u"chooseFolderButton"_s));
        QCOMPARE(f.shownAll<QWidget>(u"vaultRow"_s).size(), 1);
        QVERIFY(f.harness.state->waitUntilIdleForTesting());
    }

    void dailyNoteShowsThePathAndItsOrigin_data()
    {
        // An empty `settings` means no plugin file is written. `relativePath` is joined to the
        // vault's root for the comparison.
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("override");
        QTest::addColumn<QString>("relativePath");
        QTest::addColumn<QString>("origin");

        QTest::newRow("fallback") << QString() << false << u"2026-03-05.md"_s
                                  << u"Default — vault root + yyyy-MM-dd"_s;
        // The slashes in the format make folders: 5 March 2026 becomes 2026/03/05, placed under
        // Daily with .md added.
        QTest::newRow("obsidian settings")
            << u"{\"folder\":\"Daily\",\"format\":\"YYYY/MM/DD\"}"_s << false
            << u"Daily/2026/03/05.md"_s << u"From your Obsidian Daily Notes plugin config"_s;
        // The plugin settings are the same as in the row above, so this proves precedence and not
        // just that an override works when alone.
        QTest::newRow("override wins")
            << u"{\"folder\":\"Daily\",\"format\":\"YYYY/MM/DD\"}"_s << true
            << u"Journal/05.03.2026.md"_s << u"From your Quorrel override"_s;
    }
    void dailyNoteShowsThePathAndItsOrigin()
    {
        QFETCH(QString, settings);
        QFETCH(bool, override);
        QFETCH(QString, relativePath);
        QFETCH(QString, origin);

        Fixture f;
        // Fixed before the state starts, so the expected file names hold on whatever day the test
        // runs. 10:00 UTC is still 5 March in zones from UTC-10 to UTC+13.
        f.harness.clock.setNow(QDateTime(QDate(2026, 3, 5), QTime(10, 0), QTimeZone::utc()));
        if (!settings.isEmpty())
            f.folder.write(u".obsidian/daily-notes.json"_s, settings);
        const Vault vault = f.harness.vaultFor(f.folder, u"Notes_2026"_s);
        if (override)
            DailyNoteResolver::setOverride(
                vault, u"Journal"_s, u"dd.MM.yyyy"_s, f.harness.defaults);
        f.harness.startWith({ vault });
        f.view();
        f.goTo(Step::DailyNote);

        QCOMPARE(f.shown<QLabel>(u"dailyNotePath"_s)->text(),
            QDir(f.folder.root()).filePath(relativePath));
        QCOMPARE(f.shown<QLabel>(u"originText"_s)->text(), origin);
        // The vault's name shows bold and literally, underscores included.
        const QString lead = f.shown<QLabel>(u"dailyNoteLead"_s)->text();
        // Compares the markdown source, not the rendered text: the doubled backslash is a single
        // one in the string, and without it the underscore could be read as markup.
        QVERIFY2(lead.contains(u"**Notes\\_2026**"_s), qPrintable(lead));
        QVERIFY(f.harness.state->waitUntilIdleForTesting());
    }

    // Key texts show as written in their code spans: no escape characters, the plus signs kept.
    void shortcutsShowLiterally()
    {
        Fixture f;
        f.harness.startWith({ f.harness.vaultFor(f.folder) });
        f.view();
        // Renders the label's markdown and returns what a reader would see. Backslash escapes have
        // no effect inside a code span, so an escaped key text would show its backslash here.
        const auto shown = [](const QLabel *label) {
            QTextDocument document;
            document.setMarkdown(label->text());
            return document.toPlainText();
        };
        // Native key names differ by platform, so the expected text is built at run time instead
        // of being written out.
        const QString jump = QKeySequence(Qt::CTRL | Qt::Key_P).toString(QKeySequence::NativeText);
        f.goTo(Step::DailyNote);
        const QString lead = shown(f.shown<QLabel>(u"dailyNoteLead"_s));
        QVERIFY2(!lead.contains(u'\\') && lead.contains(u"+T from any app"_s), qPrintable(lead));
        f.goTo(Step::Done);
        const QString done = shown(f.shown<QLabel>(u"doneText"_s));
        QVERIFY2(
            !done.contains(u'\\') && done.contains(u"hit "_s + jump + u" to"_s), qPrintable(done));
        // A recorded key may itself be a backtick.
        QTextDocument backtick;
        // A code span fenced by single backticks would end at the one inside the text, so
        // codeSpan() has to fence it differently for the key to come through whole.
        backtick.setMarkdown(u"a "_s + SetupStyle::codeSpan(u"Ctrl+`"_s) + u" b"_s);
        QCOMPARE(backtick.toPlainText(), u"a Ctrl+` b"_s);
    }

    // With no vault there is no path to resolve; the hint takes the place of the path label and
    // does not appear beside it.
    void dailyNoteWithoutAVaultShowsTheHint()
    {
        Fixture f;
        f.start();
        f.view();
        f.goTo(Step::DailyNote);
        QVERIFY(f.shown<QLabel>(u"dailyNoteHint"_s));
        QVERIFY(!f.shown<QLabel>(u"dailyNotePath"_s));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::OnboardingViewTest)
#include "onboardingviewtest.moc"
