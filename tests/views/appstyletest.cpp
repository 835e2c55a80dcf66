/*
 * Checks that an icon is made only when something needs it, and then once. A counting style over
 * Fusion lies beneath AppStyle, which is installed on the application before the first test. One
 * test narrows a real window until its menu bar needs the overflow button, and another compares an
 * ordinary icon with the base style's. The last uses DeferredIconEngine without any style and asks
 * the fresh icon a different first question in each row.
 */
#include <QApplication>
#include <QMainWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QStyleFactory>
#include <QTest>
#include <QToolButton>

#include "testlib/testmain.h"
#include "views/style/appstyle.h"
#include "views/style/deferrediconengine.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// The desktop's style, counting how often the menu bar's overflow icon is made.
class CountingStyle final : public QProxyStyle {
public:
    // Naming the style keeps the icons the same on whatever desktop the tests run. The proxy takes
    // ownership of it.
    CountingStyle()
        : QProxyStyle(QStyleFactory::create(u"Fusion"_s))
    {
    }
    QIcon standardIcon(StandardPixmap which, const QStyleOption *option = nullptr,
        const QWidget *widget = nullptr) const override
    {
        if (which == SP_ToolBarHorizontalExtensionButton)
            ++made;
        return QProxyStyle::standardIcon(which, option, widget);
    }
    // Mutable because the overridden method that counts is const.
    mutable int made = 0;
};

} // namespace

class AppStyleTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        // Installed before any window exists, so menu bars made later ask AppStyle for their
        // icons.
        m_base = new CountingStyle;
        QApplication::setStyle(new AppStyle(m_base));
    }

    // Every window with a menu bar makes the overflow button; its icon is read only once the
    // menus no longer fit and the button shows, and then it is the desktop style's own.
    void makesTheMenuOverflowIconWhenTheButtonShows()
    {
        QMainWindow window;
        for (const QString &title :
            { u"File"_s, u"Edit"_s, u"View"_s, u"Go"_s, u"Window"_s, u"Help"_s })
            window.menuBar()->addMenu(title)->addAction(u"Item"_s);
        window.resize(900, 300);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        // The menu bar offers no accessor for this button, so it is found by the object name Qt
        // gives it.
        auto *overflow = window.menuBar()->findChild<QToolButton *>(u"qt_menubar_ext_button"_s);
        QVERIFY(overflow);
        QVERIFY(overflow->isHidden());
        // The icon must already count as present, and asking so must not make it: the count is
        // still 0 after this.
        QVERIFY(!overflow->icon().isNull());
        QCOMPARE(m_base->made, 0);

        // Six menus cannot fit in 90 pixels. The new layout and the painting arrive through
        // events, hence the checks that retry.
        window.resize(90, 300);
        QTRY_VERIFY(overflow->isVisible());
        QTRY_COMPARE(m_base->made, 1);
        // Asks Fusion directly, beneath the counting style. QIcon has no equality, so the drawn
        // images are compared.
        const QImage expected = m_base->baseStyle()
                                    ->standardIcon(QStyle::SP_ToolBarHorizontalExtensionButton,
                                        nullptr, window.menuBar())
                                    .pixmap(16)
                                    .toImage();
        QVERIFY(!expected.isNull());
        QCOMPARE(overflow->icon().pixmap(16).toImage(), expected);
    }

    void passesOtherIconsThrough()
    {
        const QIcon own = QApplication::style()->standardIcon(QStyle::SP_DialogOkButton);
        const QIcon base = m_base->baseStyle()->standardIcon(QStyle::SP_DialogOkButton);
        QCOMPARE(own.pixmap(16).toImage(), base.pixmap(16).toImage());
    }

    // Copies made before the icon is drawn (a button copies its icon into each style option)
    // share nothing that makes it twice or loses it.
    void makesADeferredIconOnceWhateverIsAskedFirst_data()
    {
        QTest::addColumn<QString>("ask");
        QTest::newRow("pixmap") << u"pixmap"_s;
        QTest::newRow("actual size") << u"actualSize"_s;
        QTest::newRow("available sizes") << u"availableSizes"_s;
        QTest::newRow("copy, then pixmap") << u"copy"_s;
    }
    void makesADeferredIconOnceWhateverIsAskedFirst()
    {
        QFETCH(QString, ask);
        int made = 0;
        QPixmap red(16, 16);
        red.fill(Qt::red);
        // The icon takes ownership of the engine. The counter is captured by reference so that the
        // test sees each call.
        const QIcon icon(new DeferredIconEngine([&made, red] {
            ++made;
            return QIcon(red);
        }));
        QVERIFY(!icon.isNull());
        QCOMPARE(made, 0);
        // Each branch is the first question put to the icon, so each must be able to make it.
        // Asked for 64 by 64, actualSize still gives 16 by 16, as a pixmap icon is not scaled up.
        if (ask == u"pixmap"_s)
            QCOMPARE(icon.pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
        else if (ask == u"actualSize"_s)
            QCOMPARE(icon.actualSize(QSize(64, 64)), QSize(16, 16));
        else if (ask == u"availableSizes"_s)
            QCOMPARE(icon.availableSizes(), QList<QSize> { QSize(16, 16) });
        else
            QCOMPARE(QIcon(icon).pixmap(16).toImage().pixelColor(8, 8), QColor(Qt::red));
        QCOMPARE(made, 1);
        // Further questions must be answered from the icon already made.
        icon.pixmap(16);
        icon.actualSize(QSize(16, 16));
        QCOMPARE(made, 1);
    }

private:
    // Kept to read the count and to reach Fusion; this class does not delete it.
    CountingStyle *m_base = nullptr;
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::AppStyleTest)
#include "appstyletest.moc"
