#pragma once
// The stores behind the folder-access service, a vault on disk, the application state the
// actions see (nothing selected yet) and an action context whose sleeper moves the fake
// clock instead of waiting. Use from the main thread.

#include <chrono>
#include <functional>

#include <QUrl>

#include "fakeintentappstate.h"
#include "intents/intentenvironment.h"
#include "platform/foldergrants.h"
#include "platform/userdefaults.h"
#include "testlib/fakeclock.h"
#include "testlib/obsidianhome.h"
#include "testlib/tempvault.h"
#include "vault/sandboxaccessmanager.h"
#include "vault/vaultmanager.h"

namespace Quorrel::Test {

struct IntentFixture {
    ObsidianHome home;
    UserDefaults defaults { home.defaultsPath() };
    FolderGrants grants;
    SandboxAccessManager access { defaults, grants, home.configCandidates() };
    FakeClock clock;
    VaultManager manager { access, defaults, clock, home.root() + QStringLiteral("/DemoVault"),
        home.tracePath() };
    TempVault disk;
    FakeIntentAppState app { manager };
    // Each pause of a wait: counted, the clock moved on, then onSleep run.
    int sleeps = 0;
    std::function<void()> onSleep;
    IntentEnvironment context { app, clock, defaults, [this](std::chrono::milliseconds duration) {
                                   ++sleeps;
                                   clock.advance(duration.count());
                                   if (onSleep)
                                       onSleep();
                               } };

    Vault vault(const QString &id = QStringLiteral("v1")) const
    {
        return { id, QStringLiteral("Work Notes"), QUrl::fromLocalFile(disk.root()) };
    }
    void select(const QString &id = QStringLiteral("v1")) { app.vault = vault(id); }
    VaultContext vaultContext(const QString &id = QStringLiteral("v1")) const
    {
        const Vault selected = vault(id);
        return { selected.id, selected.name, selected.path };
    }
};

} // namespace Quorrel::Test
