/*
 * Checks the window that holds the quick-add form, using a plain line edit as its content so that
 * no vault or application state is needed. present() shows the panel and centres it; losing the
 * focus, Escape and close() only hide it, so the content and its draft are still there at the next
 * present().
 */
#include <QApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>

#include "testlib/testmain.h"
#include "views/quickadd/quickaddpanel.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

class QuickAddPanelTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void floatsAboveOtherWindowsAsQuickAdd()
    {
        QuickAddPanel panel(new QLineEdit);
        QCOMPARE(panel.windowTitle(), u"Quick Add"_s);
        QVERIFY(panel.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
        QCOMPARE(panel.size(), QSize(360, 180));
        QVERIFY(!panel.isVisible());
    }

    void everyShowingCentresItAgain()
    {
        auto *field = new QLineEdit;
        QuickAddPanel panel(field);
        // The available geometry leaves out areas such as a task bar, so its centre can differ
        // from the centre of the full screen.
        const QPoint centre = QGuiApplication::primaryScreen()->availableGeometry().center();

        panel.present();
        QVERIFY(panel.isVisible());
        QVERIFY((panel.frameGeometry().center() - centre).manhattanLength() <= 2);

        // Moves the panel well off centre while it is still visible, so the second present() has
        // to place it again and not merely show it.
        panel.move(panel.pos() + QPoint(90, 40));
        field->setText(u"half typed"_s);
        panel.present();
        QVERIFY((panel.frameGeometry().center() - centre).manhattanLength() <= 2);
        // The same form comes back with what was typed in it.
        QCOMPARE(panel.content(), field);
        QCOMPARE(field->text(), u"half typed"_s);
    }

    void hidesWhenTheApplicationLosesTheFocus()
    {
        QuickAddPanel panel(new QLineEdit);
        panel.present();
        // The signal is emitted by hand, as a test cannot reliably take the focus from its own
        // application.
        Q_EMIT qApp->applicationStateChanged(Qt::ApplicationInactive);
        QVERIFY(!panel.isVisible());
        panel.present();
        QVERIFY(panel.isVisible());
    }

    // Escape typed in the form closes the panel; the draft is there when it comes back.
    void escapeClosesItAndKeepsTheDraft()
    {
        auto *field = new QLineEdit;
        QuickAddPanel panel(field);
        panel.present();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        field->setFocus(Qt::OtherFocusReason);
        QTest::keyClicks(field, u"milk"_s);
        // Sent to the field, where the user's focus is, and not to the panel itself.
        QTest::keyClick(field, Qt::Key_Escape);
        QVERIFY(!panel.isVisible());
        panel.present();
        QCOMPARE(field->text(), u"milk"_s);
    }

    void closingOnlyHidesIt()
    {
        // QPointer becomes null when its object is destroyed, which lets the test ask after
        // close() whether the panel still exists.
        QPointer<QuickAddPanel> panel = new QuickAddPanel(new QLineEdit);
        panel->present();
        QVERIFY(panel->close());
        QVERIFY(panel);
        QVERIFY(!panel->isVisible());
        // Closing leaves the panel alive, so the test has to delete it.
        delete panel;
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::QuickAddPanelTest)
#include "quickaddpaneltest.moc"
