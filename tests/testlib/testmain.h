#pragma once
// The shared main of every test executable: a fixed, private environment (locale, time
// zone, hash seed, HOME and XDG folders in a temporary directory) set up before Qt starts.

#include <QCoreApplication>
#include <QTest>

#include "model/compactlist.h"

namespace Quorrel::Test {

// Called before the application object exists: environment variables, locale, zone.
void prepareEnvironment();
// Called once the application object exists: standard-paths test mode, locale defaults.
void finishEnvironment();

} // namespace Quorrel::Test

namespace Quorrel {

// Lets QCOMPARE show a task's lists as it shows a QList.
template <typename T> char *toString(const CompactList<T> &list)
{
    return QTest::toString(list.toList());
}

} // namespace Quorrel

#define QRL_TEST_MAIN_IMPL(AppClass, TestObject)                                                   \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        Quorrel::Test::prepareEnvironment();                                                       \
        AppClass app(argc, argv);                                                                  \
        Quorrel::Test::finishEnvironment();                                                        \
        TestObject tc;                                                                             \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&tc, argc, argv);                                                      \
    }

#define QRL_TEST_MAIN(TestObject) QRL_TEST_MAIN_IMPL(QCoreApplication, TestObject)
// Needs #include <QApplication> and a test linked with Qt6::Widgets.
#define QRL_TEST_GUI_MAIN(TestObject) QRL_TEST_MAIN_IMPL(QApplication, TestObject)
