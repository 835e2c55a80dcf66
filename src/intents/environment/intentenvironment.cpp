/*
 * Proves that the selected vault can be read, finds the note to capture into and waits for the
 * first scan. Application state is read on the main thread and files are probed on the serial
 * queue, with the calling thread waiting for both in turn. requireVault does the check, and
 * resolveVaultContext adds the request to the user around it. What a block throws on the queue is
 * stored there and thrown again in the waiting caller.
 */
#include "intents/environment/intentenvironment.h"

#include <cerrno>
#include <thread>

#include <QFileInfo>

#include <dirent.h>

#include "intents/actions/createtaskintent.h"
#include "intents/environment/intentappstate.h"
#include "intents/runtime/intentcancelled.h"
#include "intents/runtime/intentsession.h"
#include "intents/runtime/taskintenterror.h"
#include "platform/files/fileerror.h"
#include "platform/files/foldergrants.h"
#include "platform/threads/mainthread.h"
#include "platform/threads/serialqueue.h"
#include "vault/access/folderaccesserror.h"
#include "vault/access/folderaccessmanager.h"
#include "vault/discovery/demomodemanager.h"
#include "vault/obsidian/dailynoteresolver.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// A shallow listing of the folder, discarded: it proves the folder can be read now. Returns
// why it could not, or none.
std::optional<QString> probeVaultFolder(const QString &path)
{
    DIR *dir = ::opendir(QFile::encodeName(path).constData());
    if (!dir)
        return FileError::fromErrno(errno, path).description();
    // readdir returns null both at the end of the folder and on an error. Clearing errno first is
    // what lets the two be told apart after the loop.
    errno = 0;
    while (::readdir(dir)) { }
    // Saved before closedir, which may itself change errno.
    const int readError = errno;
    ::closedir(dir);
    if (readError != 0)
        return FileError::fromErrno(readError, path).description();
    return std::nullopt;
}

} // namespace

void IntentEnvironment::runCarrying(
    SerialQueue &queue, const std::function<void()> &work, std::exception_ptr &error)
{
    // An exception must not leave the queue's thread: it is carried back to the caller.
    queue.sync([&] {
        try {
            work();
        } catch (...) {
            error = std::current_exception();
        }
    });
}

Log IntentEnvironment::logger()
{
    return Log(u"Intents");
}

void IntentEnvironment::realSleep(std::chrono::milliseconds duration)
{
    std::this_thread::sleep_for(duration);
}

IntentEnvironment::IntentEnvironment(IntentAppState &app, FolderAccessManager &access,
    const Clock &clock, const SafeFileWriter &noteFiles, NoteWriteQueue &noteWrites,
    Sleeper sleeper)
    : m_app(app)
    , m_access(access)
    , m_clock(clock)
    , m_noteFiles(noteFiles)
    , m_noteWrites(noteWrites)
    , m_sleeper(std::move(sleeper))
    , m_queue(std::make_unique<SerialQueue>(queueLabel.toString()))
{
}

IntentEnvironment::~IntentEnvironment()
{
    const std::lock_guard lock(m_observerLock);
    if (m_observer)
        QObject::disconnect(*m_observer);
}

VaultContext IntentEnvironment::requireVault() const
{
    Q_ASSERT_X(!MainThread::isCurrent(), "IntentEnvironment::requireVault", "on the main thread");
    std::optional<Vault> vault;
    // Read before any block goes to the queue, because a block there must not wait for the main
    // thread. The vault is copied out, so the rest works on one fixed selection even if the user
    // switches meanwhile.
    MainThread::run([&] { vault = m_app.selectedVault(); });
    if (!vault)
        throw TaskIntentError::noVaultSelected();
    const VaultContext context { vault->id, vault->name, vault->path };
    const QString folder = vault->folderPath();

    // Linux has no sandbox: a folder readable now, and the demo vault, need no stored grant.
    // A vault whose grant failed in this run is still refused.
    bool hasBookmark = false;
    const bool usable = onQueue([&] {
        if (m_access.vaultsWithBrokenBookmarks().contains(context.vaultId))
            return false;
        // Kept outside the block because the probe below chooses by it: with a stored grant it
        // lists the folder the grant opens, without one the vault's plain path.
        hasBookmark = m_access.hasBookmark(context.vaultId);
        return hasBookmark || context.vaultId == DemoModeManager::demoVaultId
            || m_access.folderGrants().isReadable(folder);
    });
    if (!usable)
        throw TaskIntentError::vaultAccessUnavailable(context.vaultName);

    // A separate block, so other work may run on the queue between the two. A grant that cannot be
    // opened is turned into text here, so it is logged and reported in the same way as a folder
    // that cannot be listed.
    const std::optional<QString> problem = onQueue([&]() -> std::optional<QString> {
        try {
            if (!hasBookmark)
                return probeVaultFolder(folder);
            return m_access.withVaultAccess(context.vaultId,
                [](const QUrl &granted) { return probeVaultFolder(granted.toLocalFile()); });
        } catch (const FolderAccessError &error) {
            return error.description();
        }
    });
    if (problem) {
        logger().error(u"Vault access probe failed: %1", *problem);
        throw TaskIntentError::vaultAccessUnavailable(context.vaultName);
    }
    return context;
}

VaultContext IntentEnvironment::resolveVaultContext(IntentSession &session) const
{
    try {
        return requireVault();
    } catch (const TaskIntentError &error) {
        // Other kinds of error pass straight through, without a request to the user.
        if (error.kind() != TaskIntentError::Kind::vaultAccessUnavailable
            && error.kind() != TaskIntentError::Kind::noVaultSelected)
            throw;
        try {
            session.requestToContinueInForeground(error.text(), [this] { activateApp(); });
        } catch (const IntentCancelled &) {
            // Declining changes nothing: the run ends with the vault's error either way.
        }
        // The inner handler has ended by now, so this rethrows the vault's error and not the
        // cancellation.
        throw;
    }
}

void IntentEnvironment::withVaultAccess(
    const VaultContext &context, const std::function<void()> &work) const
{
    if (!m_access.hasBookmark(context.vaultId)) {
        work();
        return;
    }
    // The granted URL is not handed on: the work keeps using the paths it already has, and runs
    // while the grant is held.
    m_access.withVaultAccess(context.vaultId, [&](const QUrl &) { work(); });
}

void IntentEnvironment::activateApp() const
{
    m_app.activateApp();
}

QUrl IntentEnvironment::resolveCaptureTarget(const VaultContext &context) const
{
    // The selection is read again because it can change between requireVault and this call.
    // Comparing the ids keeps a capture meant for one vault from landing in another.
    const std::optional<Vault> vault = m_app.selectedVault();
    if (!vault || vault->id != context.vaultId) {
        throw TaskIntentError::captureTargetUnavailable(
            u"the selected vault changed while the shortcut was running"_s);
    }
    // The program's own override may name any folder: one that is absolute or climbs out
    // with ".." is refused rather than read as a folder of the vault.
    const DailyNoteResolver::Source source = m_app.dailyNoteSource(*vault);
    // The folder is split at slashes so that a whole ".." component is what counts: "../x" and
    // "a/../b" are refused, while "notes..old" is accepted. Folders from another origin are not
    // tested here.
    if (source.origin == DailyNoteResolver::Source::Origin::AppOverride
        && (source.folder.startsWith(u'/') || source.folder.split(u'/').contains(u".."_s))) {
        throw TaskIntentError::captureTargetUnavailable(
            u"the daily-note folder in Quorrel's settings is not inside the vault"_s);
    }
    const std::optional<QUrl> url
        = DailyNoteResolver::ensureDailyNote(*vault, source, m_clock.context());
    if (!url) {
        throw TaskIntentError::captureTargetUnavailable(
            u"the daily-note settings do not name a note inside the vault"_s);
    }
    // A URL alone does not prove that the note is there. exists is also false when a parent folder
    // cannot be searched, so a reason for that is looked for before the error says that the note
    // could not be created.
    if (!QFileInfo::exists(url->toLocalFile())) {
        if (const std::optional<QString> reason = CreateTaskIntent::unreachableReason(*url))
            throw TaskIntentError::captureTargetUnavailable(
                u"the capture target ("_s + url->fileName() + u") cannot be read: "_s + *reason);
        throw TaskIntentError::captureTargetUnavailable(
            u"the capture target ("_s + url->fileName() + u") could not be created"_s);
    }
    return *url;
}

void IntentEnvironment::installScanObserver()
{
    {
        const std::lock_guard lock(m_observerLock);
        if (m_observer)
            return;
    }
    // The callback captures the application state and not this object, so it never touches a
    // destroyed environment.
    IntentAppState &app = m_app;
    QMetaObject::Connection added
        = m_app.observeInitialScanDidComplete([&app] { app.setInitialScanComplete(); });
    // The lock is not held while connecting, so two threads can both get this far. The first to
    // store its connection wins and the other removes its own, which leaves one observer.
    const std::lock_guard lock(m_observerLock);
    if (m_observer)
        QObject::disconnect(added);
    else
        m_observer = added;
}

ScanReadiness IntentEnvironment::waitForInitialScan()
{
    installScanObserver();
    if (m_app.isInitialScanComplete())
        return ScanReadiness::ready;
    const QDateTime deadline = m_clock.now().addMSecs(scanTimeout.count());
    // The deadline follows the clock while the pause follows the sleeper. When both keep real
    // time, 10,000 ms in steps of 100 ms gives about 100 rounds; a substitute sleeper needs a
    // clock that moves on, or the loop ends only when the flag is set.
    while (m_clock.now() < deadline) {
        installScanObserver();
        if (m_app.isInitialScanComplete())
            return ScanReadiness::ready;
        m_sleeper(scanPollInterval);
    }
    installScanObserver();
    // One last look, so a scan that finishes during the final pause still counts as ready.
    return m_app.isInitialScanComplete() ? ScanReadiness::ready : ScanReadiness::timedOut;
}

} // namespace Quorrel
