#pragma once
// Runs one of the shortcuts inside the app, as a desktop action or `quorrel --shortcut` asks:
// with the values and questions of its first phrase, its prompts answered by `host`, and its
// ending handed back on the main thread. Main thread (the run works on the runner's pool).

#include <QObject>
#include <QString>

#include "intents/runtime/intentrunner.h"

namespace Quorrel {

class Clock;
class IntentHost;

class ShortcutLauncher final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ShortcutLauncher)

public:
    // All must outlive the launcher's runs.
    ShortcutLauncher(
        IntentRunner &runner, const Clock &clock, IntentHost &host, QObject *parent = nullptr);

    // False, starting nothing, when no shortcut runs the action `intentId`.
    bool run(const QString &intentId);

Q_SIGNALS:
    // The shortcut's short title and how its run ended.
    void finished(const QString &shortTitle, const Quorrel::IntentOutcome &outcome);

private:
    IntentRunner &m_runner;
    const Clock &m_clock;
    IntentHost &m_host;
};

} // namespace Quorrel
