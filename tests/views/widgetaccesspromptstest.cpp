/*
 * Checks the dialogs that ask for a folder and show a warning. The real calls block in a modal
 * dialog, so each such test first starts a timer that waits for the dialog and answers it, then
 * makes the call and looks at the result. The setup of the folder dialog is checked separately on
 * a dialog that is never opened.
 */
#include <functional>

#include <QApplication>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include "testlib/testmain.h"
#include "views/window/widgetaccessprompts.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Polls until a modal window is open and `answer` reports that it has answered it.
void whenModalOpens(const std::function<bool(QWidget *)> &answer)
{
    // Must be started before the blocking call, because the dialog's own event loop is what lets
    // the timer fire. The answer is captured by copy, as the caller's temporary is gone by then.
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, answer] {
        QWidget *modal = QApplication::activeModalWidget();
        // An answer of false means the window was not the expected one, and polling goes on every
        // 10 ms. After true the timer stops, so it cannot answer a later dialog; it is deleted
        // later because its own signal is still being handled.
        if (modal && answer(modal)) {
            timer->stop();
            timer->deleteLater();
        }
    });
    timer->start();
}

// The texts are fixed and repeated as expected values in the setup test, so both places have to
// change together.
AccessPrompts::FolderPanel panel(const QString &start, bool hidden)
{
    AccessPrompts::FolderPanel p;
    p.title = u"Grant Access to Obsidian Configuration"_s;
    p.message = u"You're viewing the Obsidian folder."_s;
    p.prompt = u"Grant Access"_s;
    p.showsHiddenFiles = hidden;
    p.startDirectory = start;
    return p;
}

} // namespace

class WidgetAccessPromptsTest : public QObject {
    Q_OBJECT

    QTemporaryDir m_dir;

private Q_SLOTS:
    void theDialogIsSetUpAsThePanelSays_data()
    {
        QTest::addColumn<bool>("hidden");
        QTest::newRow("hidden files shown") << true;
        QTest::newRow("hidden files not shown") << false;
    }
    void theDialogIsSetUpAsThePanelSays()
    {
        QFETCH(bool, hidden);
        QFileDialog dialog;
        WidgetAccessPrompts::configure(dialog, panel(m_dir.path(), hidden));
        QCOMPARE(dialog.windowTitle(), u"Grant Access to Obsidian Configuration"_s);
        QCOMPARE(dialog.labelText(QFileDialog::Accept), u"Grant Access"_s);
        QCOMPARE(dialog.fileMode(), QFileDialog::Directory);
        QVERIFY(dialog.testOption(QFileDialog::ShowDirsOnly));
        QVERIFY(dialog.testOption(QFileDialog::ReadOnly));
        // The flag has to match in both directions: hidden entries are listed when asked for and
        // left out otherwise.
        QCOMPARE(dialog.filter().testFlag(QDir::Hidden), hidden);
        QCOMPARE(dialog.directory().absolutePath(), m_dir.path());
        auto *message = dialog.findChild<QLabel *>(u"accessPromptMessage"_s);
        QVERIFY(message);
        QCOMPARE(message->text(), u"You're viewing the Obsidian folder."_s);
        auto *newFolder = dialog.findChild<QToolButton *>(u"newFolderButton"_s);
        // The button may not exist, but if it does it must be hidden explicitly. isVisible() would
        // prove nothing, being false for any child of a dialog that was not shown.
        QVERIFY(!newFolder || newFolder->isHidden());
    }

    void chooseFolderReturnsTheAcceptedFolder()
    {
        const QString folder = m_dir.path() + u"/obsidian"_s;
        // The folder must exist before the dialog opens in it, since it is the one to be accepted.
        QVERIFY(QDir().mkpath(folder));
        // Accepting with nothing selected in a folder chooses the folder shown. (Selecting an
        // entry races with the listing the dialog reads on a thread of its own.)
        whenModalOpens([](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            if (!dialog)
                return false;
            // The call is virtual, so the file dialog's own accept still runs through the base
            // class pointer.
            static_cast<QDialog *>(dialog)->accept(); // QFileDialog::accept is protected
            return true;
        });
        WidgetAccessPrompts prompts;
        QCOMPARE(prompts.chooseFolder(panel(folder, true)), folder);
    }

    void cancellingTheChooserGivesNothing()
    {
        whenModalOpens([](QWidget *modal) {
            qobject_cast<QDialog *>(modal)->reject();
            return true;
        });
        WidgetAccessPrompts prompts;
        // Cancelling gives an empty optional rather than an empty path.
        QCOMPARE(prompts.chooseFolder(panel(m_dir.path(), false)), std::nullopt);
    }

    void theWarningIsAnAlertWithOneButton()
    {
        // Filled in while the box is open, since it can no longer be read once the call has
        // returned. The captured references stay valid because showWarning blocks within this
        // function.
        QString text;
        QString informative;
        // Starts as a value other than the expected one, so a box that was never read cannot pass.
        QMessageBox::Icon icon = QMessageBox::NoIcon;
        QMessageBox::StandardButtons buttons;
        whenModalOpens([&](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            if (!box)
                return false;
            text = box->text();
            informative = box->informativeText();
            icon = box->icon();
            buttons = box->standardButtons();
            box->accept();
            return true;
        });
        WidgetAccessPrompts prompts;
        prompts.showWarning(u"Invalid Folder"_s, u"The selected folder doesn't contain it."_s);
        QCOMPARE(text, u"Invalid Folder"_s);
        QCOMPARE(informative, u"The selected folder doesn't contain it."_s);
        QCOMPARE(icon, QMessageBox::Warning);
        QCOMPARE(buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::WidgetAccessPromptsTest)
#include "widgetaccesspromptstest.moc"
