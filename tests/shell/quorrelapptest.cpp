#include <memory>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include "platform/userdefaults.h"
#include "setup/onboardingview.h"
#include "shell/menucommands.h"
#include "shell/quorrelapp.h"
#include "shell/sheethost.h"
#include "testlib/recordingurlopener.h"
#include "testlib/testmain.h"
#include "views/mainwindow.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const QString firstRunKey = OnboardingView::firstRunCompleteKey.toString();

int topLevelsNamed(const QString &objectName)
{
    int count = 0;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (const QWidget *window : windows)
        count += window->objectName() == objectName ? 1 : 0;
    return count;
}

bool activate(QWidget *window)
{
    window->show();
    window->activateWindow();
    return QTest::qWaitForWindowActive(window);
}

} // namespace

class QuorrelAppTest : public QObject {
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<UserDefaults> m_defaults;
    Test::RecordingUrlOpener m_urls;

    std::unique_ptr<QuorrelApp> makeApp()
    {
        return std::make_unique<QuorrelApp>(*m_defaults, m_urls);
    }

    // An app past its first run, shown and active.
    std::unique_ptr<QuorrelApp> shownApp()
    {
        m_defaults->setBoolean(firstRunKey, true);
        auto app = makeApp();
        app->show();
        return app;
    }

private Q_SLOTS:
    void initTestCase() { QuorrelApp::describeApplication(); }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        m_defaults = std::make_unique<UserDefaults>(m_dir->filePath(u"defaults.json"_s));
        m_urls = Test::RecordingUrlOpener();
    }

    void mainWindow()
    {
        auto app = makeApp();
        QCOMPARE(app->mainWindow()->windowTitle(), u"Quorrel"_s);
        QCOMPARE(app->mainWindow()->size(), QSize(1100, 720));
    }

    void onboardingShownUntilTheFirstRunIsComplete_data()
    {
        QTest::addColumn<QVariant>("stored");
        QTest::addColumn<bool>("shown");

        QTest::newRow("absent") << QVariant() << true;
        QTest::newRow("false") << QVariant(false) << true;
        QTest::newRow("true") << QVariant(true) << false;
        QTest::newRow("not a flag") << QVariant(u"yes"_s) << true;
    }

    void onboardingShownUntilTheFirstRunIsComplete()
    {
        QFETCH(QVariant, stored);
        QFETCH(bool, shown);
        m_defaults->setValue(firstRunKey, stored);

        auto app = makeApp();
        app->show();

        QDialog *sheet = app->sheets()->currentSheet();
        QCOMPARE(sheet != nullptr, shown);
        if (shown) {
            QCOMPARE(sheet->objectName(), u"onboardingSheet"_s);
            QVERIFY(sheet->isVisible());
            QCOMPARE(sheet->windowModality(), Qt::WindowModal);
            QCOMPARE(sheet->parentWidget(), app->mainWindow());
            QVERIFY(sheet->findChild<OnboardingView *>());
        }
    }

    void anyDismissalCompletesTheFirstRun_data()
    {
        QTest::addColumn<int>("how");
        QTest::newRow("Get Started") << 0;
        QTest::newRow("Escape") << 1;
        QTest::newRow("window closed") << 2;
    }

    void anyDismissalCompletesTheFirstRun()
    {
        QFETCH(int, how);
        auto app = makeApp();
        app->show();
        QPointer<QDialog> sheet = app->sheets()->currentSheet();
        QVERIFY(sheet);

        switch (how) {
        case 0:
            QTest::mouseClick(
                sheet->findChild<QPushButton *>(u"getStartedButton"_s), Qt::LeftButton);
            break;
        case 1:
            QTest::keyClick(sheet, Qt::Key_Escape);
            break;
        default:
            sheet->close();
        }

        QCOMPARE(m_defaults->boolean(firstRunKey), std::optional<bool>(true));
        QVERIFY(!app->sheets()->currentSheet());
        QTRY_VERIFY(!sheet);

        // Later launches show no onboarding.
        app.reset();
        auto later = makeApp();
        later->show();
        QVERIFY(!later->sheets()->currentSheet());
    }

    void onboardingEndsWhenTheFlagIsStoredElsewhere()
    {
        auto app = makeApp();
        app->show();
        QPointer<QDialog> sheet = app->sheets()->currentSheet();
        QVERIFY(sheet);

        m_defaults->setBoolean(firstRunKey, true);

        QVERIFY(!app->sheets()->currentSheet());
        QTRY_VERIFY(!sheet);
    }

    void eachWindowOpensOnce()
    {
        auto app = makeApp();
        QVERIFY(!app->taskDetailWindow());

        app->openWindow(QuorrelApp::taskDetailWindowId);
        QWidget *details = app->taskDetailWindow();
        QVERIFY(details);
        details->close();
        app->openWindow(QuorrelApp::taskDetailWindowId);

        QCOMPARE(app->taskDetailWindow(), details);
        QVERIFY(details->isVisible());
        QCOMPARE(topLevelsNamed(u"taskDetailWindow"_s), 1);
        QCOMPARE(details->windowTitle(), u"Task Details"_s);
        QCOMPARE(details->size(), QSize(420, 600));
        QCOMPARE(details->minimumSize(), QSize(360, 480));

        app->openSettings();
        QDialog *settings = app->settingsWindow();
        app->openSettings();
        QCOMPARE(app->settingsWindow(), settings);
        QCOMPARE(topLevelsNamed(u"settingsWindow"_s), 1);
        QVERIFY(settings->isVisible());

        app->openWindow(u"nowhere");
        QCOMPARE(topLevelsNamed(u"mainWindow"_s), 1);
    }

    void mainWindowCommandReopensTheClosedWindow()
    {
        auto app = shownApp();
        app->mainWindow()->close();
        app->openWindow(QuorrelApp::taskDetailWindowId);
        QVERIFY(activate(app->taskDetailWindow()));

        QTest::keyClick(app->taskDetailWindow(), Qt::Key_0, Qt::ControlModifier);

        QVERIFY(app->mainWindow()->isVisible());
        QCOMPARE(topLevelsNamed(u"mainWindow"_s), 1);
    }

    void mainWindowAsksForTheDetailsWindow()
    {
        auto app = makeApp();
        Q_EMIT app->mainWindow()->openWindowRequested(u"taskDetail"_s);
        QVERIFY(app->taskDetailWindow());
        QVERIFY(app->taskDetailWindow()->isVisible());
    }

    void helpOpensTheSupportPage()
    {
        auto app = makeApp();
        app->commands()->action(MenuCommands::Command::Help)->trigger();
        QCOMPARE(m_urls.opened(), QList<QUrl> { QuorrelApp::helpUrl() });
        QCOMPARE(QuorrelApp::helpUrl().scheme(), u"https"_s);
    }

    void updatesComeFromTheSystem()
    {
        auto app = shownApp();
        app->commands()->action(MenuCommands::Command::CheckForUpdates)->trigger();

        auto *box = app->mainWindow()->findChild<QMessageBox *>(u"updatesMessage"_s);
        QVERIFY(box);
        QVERIFY(box->isVisible());
        QVERIFY(box->informativeText().contains(u"package manager"_s));
        box->close();
    }

    void quickAddCommandAsksForThePanel()
    {
        auto app = shownApp();
        QVERIFY(activate(app->mainWindow()));
        QSignalSpy requested(app.get(), &QuorrelApp::quickAddRequested);

        QTest::keyClick(
            app->mainWindow(), Qt::Key_T, Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);

        QCOMPARE(requested.size(), 1);
    }

    void focusedTextFieldKeepsItsOwnUndo()
    {
        auto app = shownApp();
        auto *content = new QWidget;
        auto *field = new QLineEdit(content);
        auto *button = new QPushButton(u"Elsewhere"_s, content);
        auto *layout = new QVBoxLayout(content);
        layout->addWidget(field);
        layout->addWidget(button);
        app->mainWindow()->setCentralWidget(content);
        QVERIFY(activate(app->mainWindow()));
        QAction *undo = app->commands()->action(MenuCommands::Command::Undo);
        undo->setEnabled(true);
        QSignalSpy undone(undo, &QAction::triggered);

        field->setFocus();
        QTest::keyClicks(field, u"milk"_s);
        QTest::keyClick(field, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.size(), 0);
        QVERIFY(field->text() != u"milk"_s);

        button->setFocus();
        QTest::keyClick(button, Qt::Key_Z, Qt::ControlModifier);
        QCOMPARE(undone.size(), 1);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::QuorrelAppTest)
#include "quorrelapptest.moc"
