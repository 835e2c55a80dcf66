/*
 * Gives a test process the same surroundings on every machine, in two steps around the creation of
 * the application object. The first sets environment variables early enough for Qt to read them,
 * with the home and XDG folders below one temporary directory. The second sets defaults held
 * inside Qt itself.
 */
#include "testlib/testmain.h"

#include <clocale>
#include <cstdlib>
#include <ctime>

#include <QDir>
#include <QHashSeed>
#include <QLocale>
#include <QStandardPaths>
#include <QTemporaryDir>

namespace Quorrel::Test {

namespace {

QTemporaryDir *homeDir()
{
    // Lives for the whole process; removed at exit by its destructor.
    static QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/qrl-test-home-XXXXXX"));
    return &dir;
}

// Creates the folder as well, so the variable names one that exists.
void setPath(const char *variable, const QString &path)
{
    QDir().mkpath(path);
    qputenv(variable, QFile::encodeName(path));
}

} // namespace

void prepareEnvironment()
{
    qputenv("TZ", "UTC");
    // Makes the C library take up the new TZ at once.
    tzset();
    qputenv("LC_ALL", "C.UTF-8");
    qputenv("LANG", "C.UTF-8");
    std::setlocale(LC_ALL, "C.UTF-8");
    qputenv("QT_HASH_SEED", "0");
    // A platform chosen by the caller wins, so a test can also run on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");

    const QString home = homeDir()->path();
    setPath("HOME", home);
    setPath("XDG_CONFIG_HOME", home + QStringLiteral("/.config"));
    setPath("XDG_DATA_HOME", home + QStringLiteral("/.local/share"));
    setPath("XDG_STATE_HOME", home + QStringLiteral("/.local/state"));
    setPath("XDG_CACHE_HOME", home + QStringLiteral("/.cache"));
    const QString runtime = home + QStringLiteral("/runtime");
    setPath("XDG_RUNTIME_DIR", runtime);
    // The XDG rules want the runtime folder open to its owner alone, that is mode 0700.
    QFile::setPermissions(runtime, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

void finishEnvironment()
{
    QHashSeed::setDeterministicGlobalSeed();
    QLocale::setDefault(QLocale::c());
    QStandardPaths::setTestModeEnabled(true);
}

} // namespace Quorrel::Test
