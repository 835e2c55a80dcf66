#pragma once
// What every action shares before it touches a task: the check that the selected vault can
// be read now, the request to continue in the application when it cannot, today's capture
// note, the serial queue of all the actions' file work, and the wait for the first scan.
// Call requireVault, resolveVaultContext and waitForInitialScan off the main thread.

#include <chrono>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <type_traits>
#include <utility>

#include <QMetaObject>
#include <QString>
#include <QUrl>

#include "intents/environment/scanreadiness.h"
#include "intents/environment/vaultcontext.h"
#include "model/clock.h"
#include "platform/logging/log.h"

namespace Quorrel {

class FolderAccessManager;
class IntentAppState;
class IntentSession;
class NoteWriteQueue;
class SafeFileWriter;
class SerialQueue;

class IntentEnvironment final {
public:
    using Sleeper = std::function<void(std::chrono::milliseconds)>;

    static constexpr QStringView queueLabel = u"com.pellwick.quorrel.intents.sandbox";
    static constexpr std::chrono::milliseconds scanPollInterval { 100 };
    static constexpr std::chrono::milliseconds scanTimeout { 10'000 };

    // The queue on which every action of this environment reads and writes vault files, one
    // block at a time. Never wait on it from the main thread, nor wait for the main thread on it.
    SerialQueue &queue() const { return *m_queue; }
    // Runs `work` as one block on `queue` and waits; what it throws is thrown here.
    template <typename F> static std::invoke_result_t<F> syncOn(SerialQueue &queue, F &&work)
    {
        using R = std::invoke_result_t<F>;
        std::exception_ptr error;
        if constexpr (std::is_void_v<R>) {
            runCarrying(
                queue, [&] { work(); }, error);
            if (error)
                std::rethrow_exception(error);
        } else {
            std::optional<R> result;
            runCarrying(
                queue, [&] { result.emplace(work()); }, error);
            if (error)
                std::rethrow_exception(error);
            return std::move(*result);
        }
    }
    // syncOn(queue()).
    template <typename F> std::invoke_result_t<F> onQueue(F &&work) const
    {
        return syncOn(queue(), std::forward<F>(work));
    }
    // The "Intents" log.
    static Log logger();
    // Blocks the calling thread.
    static void realSleep(std::chrono::milliseconds duration);

    // `access` holds the vaults' folder grants (safe on any thread).
    IntentEnvironment(IntentAppState &app, FolderAccessManager &access, const Clock &clock,
        const SafeFileWriter &noteFiles, NoteWriteQueue &noteWrites,
        Sleeper sleeper = &IntentEnvironment::realSleep);
    // Removes the scan observer, which refers to the application state.
    ~IntentEnvironment();
    Q_DISABLE_COPY_MOVE(IntentEnvironment)

    // The selected vault once its folder has been listed just now; throws noVaultSelected or
    // vaultAccessUnavailable.
    VaultContext requireVault() const;
    // requireVault(); when no vault is selected or it cannot be reached, first asks the user
    // to continue in the application (activating it when they do), then throws that error
    // whatever they answered.
    VaultContext resolveVaultContext(IntentSession &session) const;
    // Runs `work` with the vault's folder open: through its stored grant when there is one,
    // else directly (a folder readable now needs none). Throws the grant's FolderAccessError
    // and passes on what the work throws.
    void withVaultAccess(const VaultContext &context, const std::function<void()> &work) const;
    // Main thread.
    void activateApp() const;
    // Main thread: today's daily note of the context's vault, created when missing; throws
    // captureTargetUnavailable.
    QUrl resolveCaptureTarget(const VaultContext &context) const;

    // Keeps the first-scan flag set by the application's notification as well; once.
    void installScanObserver();
    // Waits, polling, until the first scan of the selected vault has finished, for at most
    // scanTimeout by the clock.
    ScanReadiness waitForInitialScan();

    IntentAppState &app() const { return m_app; }
    const Clock &clock() const { return m_clock; }
    // Every read and write of a note by an action.
    const SafeFileWriter &noteFiles() const { return m_noteFiles; }
    // The queue those writes share with the application's own edits.
    NoteWriteQueue &noteWrites() const { return m_noteWrites; }

private:
    static void runCarrying(
        SerialQueue &queue, const std::function<void()> &work, std::exception_ptr &error);

    IntentAppState &m_app;
    FolderAccessManager &m_access;
    const Clock &m_clock;
    const SafeFileWriter &m_noteFiles;
    NoteWriteQueue &m_noteWrites;
    const Sleeper m_sleeper;
    const std::unique_ptr<SerialQueue> m_queue;

    std::mutex m_observerLock;
    std::optional<QMetaObject::Connection> m_observer;
};

} // namespace Quorrel
