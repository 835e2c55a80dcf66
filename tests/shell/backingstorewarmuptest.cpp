#include <QBackingStore>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QWidget>

#include "platform/threads/workqueues.h"
#include "shell/backingstorewarmup.h"
#include "testlib/testmain.h"

namespace Quorrel {

namespace {

// A window that paints one colour over all of itself, as the main window's views cover it.
class SolidWindow final : public QWidget {
public:
    SolidWindow()
    {
        setAttribute(Qt::WA_OpaquePaintEvent);
        resize(320, 200);
    }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter(this).fillRect(rect(), QColor(0x33, 0x99, 0xcc));
    }
};

const QImage *storeImage(QWidget &window)
{
    const QPaintDevice *device = window.backingStore()->paintDevice();
    return device && device->devType() == QInternal::Image ? static_cast<const QImage *>(device)
                                                           : nullptr;
}

} // namespace

class BackingStoreWarmUpTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The memory made ready must be the memory the first frame is painted into, and making it
    // ready must leave what is painted there alone.
    void warmsTheStoreTheFirstFramePaints()
    {
        WorkQueues queues;
        SolidWindow window;
        window.show();
        QVERIFY(BackingStoreWarmUp::start(window, queues));
        const QImage *warmed = storeImage(window);
        QVERIFY(warmed);
        const uchar *warmedBits = warmed->constBits();
        QCOMPARE(warmed->size(), window.size() * window.devicePixelRatio());
        queues.drain();

        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTRY_COMPARE(window.grab().toImage().pixelColor(160, 100), QColor(0x33, 0x99, 0xcc));
        const QImage *painted = storeImage(window);
        QVERIFY(painted);
        QCOMPARE(painted->constBits(), warmedBits);
        QCOMPARE(painted->pixelColor(319, 199), QColor(0x33, 0x99, 0xcc));
    }

    void leavesAHiddenWindowAlone()
    {
        WorkQueues queues;
        SolidWindow window;
        QVERIFY(!BackingStoreWarmUp::start(window, queues));
        QCOMPARE(window.backingStore(), nullptr);
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::BackingStoreWarmUpTest)
#include "backingstorewarmuptest.moc"
