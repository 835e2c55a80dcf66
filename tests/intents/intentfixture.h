#pragma once
// The stores behind the folder-access service, a vault on disk, the application state the
// actions see (nothing selected yet) and an action context whose sleeper moves the fake
// clock instead of waiting. Use from the main thread.

#include <chrono>
#include <functional>

#include <QUrl>

#include "fakeintentappstate.h"
#include "identity/parseoutcome.h"
#include "identity/taskidentitystore.h"
#include "intents/environment/intentenvironment.h"
#include "model/taskparser.h"
#include "platform/files/foldergrants.h"
#include "platform/files/settingsstore.h"
#include "testlib/fakeclock.h"
#include "testlib/obsidianhome.h"
#include "testlib/tempvault.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/vaultmanager.h"
#include "vault/indexing/knownnoteversions.h"
#include "vault/writing/notewritequeue.h"
#include "vault/writing/safefilewriter.h"

namespace Quorrel::Test {

struct IntentFixture {
    ObsidianHome home;
    SettingsStore defaults { home.defaultsPath() };
    FolderGrants grants;
    FolderAccessManager access { defaults, grants, home.configCandidates() };
    FakeClock clock;
    VaultManager manager { access, defaults, clock, home.root() + QStringLiteral("/DemoVault"),
        home.tracePath() };
    TempVault disk;
    FakeIntentAppState app { manager, defaults };
    KnownNoteVersions noteVersions;
    SafeFileWriter noteFiles { noteVersions };
    NoteWriteQueue noteWrites;
    // Each pause of a wait: counted, the clock moved on, then onSleep run.
    int sleeps = 0;
    std::function<void()> onSleep;
    IntentEnvironment context { app, access, clock, noteFiles, noteWrites,
        [this](std::chrono::milliseconds duration) {
            ++sleeps;
            clock.advance(duration.count());
            if (onSleep)
                onSleep();
        } };

    // Keeps no file; activated on the selected vault by track().
    TaskIdentityStore store { clock, storeOptions() };

    ~IntentFixture() { store.deactivate(); }

    TaskIdentityStore::Options storeOptions()
    {
        TaskIdentityStore::Options options;
        options.directory = QString();
        return options;
    }

    // Writes the note, has the store reconcile it against the selected vault (selecting "v1"
    // when none is), and answers the id of each task line by index.
    QMap<int, QString> track(const QString &note, const QString &text)
    {
        if (!app.vault)
            select();
        store.activate(*app.vault);
        disk.write(note, text);
        const QUrl url = QUrl::fromLocalFile(disk.path(note));
        return store.reconcile(
            url, ParseOutcome::parsed(TaskParser::parse(text, url, app.settings, clock.context())));
    }
    // track(), and the note's tasks published in the application state.
    QMap<int, QString> publish(const QString &note, const QString &text)
    {
        const QMap<int, QString> ids = track(note, text);
        publishUntracked(note, text);
        return ids;
    }
    // Published only: the store never saw the note, so its tasks have no identity.
    void publishUntracked(const QString &note, const QString &text)
    {
        if (!app.vault)
            select();
        const QUrl url = QUrl::fromLocalFile(disk.path(note));
        app.tasks.insert(url, TaskParser::parse(text, url, app.settings, clock.context()));
    }
    std::optional<TaskLocation> locate(const QString &id)
    {
        return TaskIdentityStore::location(store.lock(), id);
    }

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
