/*
 * Finds the first shortcut that runs the wanted action and has a phrase, then gives that phrase's
 * values and questions to the runner. The outcome is posted to the main thread and leaves there as
 * the finished signal.
 */
#include "shell/shortcutlauncher.h"

#include "intents/shortcuts/tasksshortcuts.h"
#include "model/clock.h"
#include "platform/threads/mainthread.h"

namespace Quorrel {

ShortcutLauncher::ShortcutLauncher(
    IntentRunner &runner, const Clock &clock, IntentHost &host, QObject *parent)
    : QObject(parent)
    , m_runner(runner)
    , m_clock(clock)
    , m_host(host)
{
}

bool ShortcutLauncher::run(const QString &intentId)
{
    for (const DesktopAction &shortcut : TasksShortcuts::desktopActions()) {
        if (shortcut.intentId != intentId || shortcut.phrases.isEmpty())
            continue;
        const DesktopActionPhrase &phrase = shortcut.phrases.first();
        // A copy, because the callback can run after this loop's shortcut is gone.
        const QString title = shortcut.shortTitle;
        m_runner.start(
            intentId, phrase.values(m_clock.context()), m_host,
            [this, title](const IntentOutcome &outcome) {
                MainThread::post(this, [this, title, outcome] { Q_EMIT finished(title, outcome); });
            },
            phrase.asks);
        return true;
    }
    return false;
}

} // namespace Quorrel
