#include <cmath>

#include "testlib/testmain.h"
#include "views/style/spring.h"
#include "views/tasklist/taskrowanimator.h"

namespace Quorrel {

class SpringTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // The list's spring, let go one unit from its target, settles within 1% by 0.4 s and
    // overshoots by no more than a damping fraction of 0.85 gives (about 0.6%).
    void listSpringSettlesWithSlightOvershoot()
    {
        const Spring spring = TaskRowAnimator::listSpring;
        const qreal frame = 1.0 / 120;
        Spring::State state { 1, 0 };
        qreal lowest = 1;
        qreal previous = 1;
        bool crossed = false;
        for (int i = 1; i * frame <= 0.4 + 1e-9; ++i) {
            state = spring.step(state, frame);
            lowest = qMin(lowest, state.displacement);
            // Before it first crosses the target the value only falls.
            if (!crossed)
                QVERIFY2(state.displacement <= previous, qPrintable(QString::number(i)));
            crossed = crossed || state.displacement < 0;
            previous = state.displacement;
        }
        QVERIFY(std::abs(state.displacement) < 0.01);
        QVERIFY(crossed);
        const qreal zeta = 0.85;
        const qreal overshoot = std::exp(-zeta * M_PI / std::sqrt(1 - zeta * zeta));
        QVERIFY2(std::abs(-lowest - overshoot) < 0.0005,
            qPrintable(QString::number(lowest) + u' ' + QString::number(overshoot)));
        QVERIFY(Spring::isSettled(spring.step(state, 0.2), 0.002));
    }

    // Frames of any length land on the same curve, so a slow frame neither speeds the
    // animation up nor lets it blow up.
    void stepsOfAnyLengthAgree()
    {
        const Spring spring = TaskRowAnimator::listSpring;
        const Spring::State start { -40, 300 };
        const Spring::State once = spring.step(start, 0.15);
        Spring::State manySteps = start;
        for (int i = 0; i < 15; ++i)
            manySteps = spring.step(manySteps, 0.01);
        QVERIFY(std::abs(once.displacement - manySteps.displacement) < 1e-9);
        QVERIFY(std::abs(once.velocity - manySteps.velocity) < 1e-7);
        QCOMPARE(spring.step(start, 0), start);
    }

    // A spring damped fully or more never passes its target.
    void criticalSpringDoesNotOvershoot()
    {
        const Spring spring { 0.2, 1.5 };
        Spring::State state { 1, 0 };
        for (int i = 0; i < 120; ++i) {
            state = spring.step(state, 1.0 / 120);
            QVERIFY(state.displacement >= 0);
        }
        QVERIFY(state.displacement < 0.001);
    }
};

} // namespace Quorrel

QRL_TEST_MAIN(Quorrel::SpringTest)
#include "springtest.moc"
