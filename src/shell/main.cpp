#include <QApplication>
#include <QDBusConnection>
#include <QDateTime>
#include <QMessageBox>
#include <QPointer>
#include <QScopeGuard>

#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/vaultsession.h"
#include "hotkeys/hotkeyservice.h"
#include "hotkeys/nullhotkeybackend.h"
#include "hotkeys/x11hotkeybackend.h"
#include "identity/taskidentitystore.h"
#include "intents/entities/listentityquery.h"
#include "intents/entities/taskentityquery.h"
#include "intents/environment/intentenvironment.h"
#include "platform/files/apppaths.h"
#include "platform/files/atomicwriter.h"
#include "platform/threads/allocatortuning.h"
#include "platform/threads/workqueues.h"
#include "shell/applifecycle.h"
#include "shell/backingstorewarmup.h"
#include "shell/benchtimeline.h"
#include "shell/busintentdonor.h"
#include "shell/commandline.h"
#include "shell/desktopurlopener.h"
#include "shell/dialogintenthost.h"
#include "shell/entitiesadaptor.h"
#include "shell/firstpaintwaiter.h"
#include "shell/fontconfigwarmup.h"
#include "shell/intentsadaptor.h"
#include "shell/processintents.h"
#include "shell/processservices.h"
#include "shell/quorrelapp.h"
#include "shell/shortcutlauncher.h"
#include "shell/singleinstance.h"
#include "shell/tasksearchprovider.h"
#include "vault/access/folderaccessmanager.h"
#include "views/style/appstyle.h"
#include "views/window/mainwindow.h"
#include "views/window/widgetaccessprompts.h"

using namespace Qt::StringLiterals;

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

// Key grabs need an X server; elsewhere (Wayland, offscreen) the desktop's own keyboard settings
// run `quorrel --quick-add`.
std::unique_ptr<Quorrel::HotkeyBackend> hotkeyBackend()
{
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        if (auto x11 = Quorrel::X11HotkeyBackend::connectToDisplay())
            return x11;
    }
    return std::make_unique<Quorrel::NullHotkeyBackend>();
}

// The open tasks or the lists a shortcut's entity parameter offers; on a run's worker thread.
QList<Quorrel::ChoiceListModel::Choice> choices(Quorrel::IntentEnvironment &environment,
    Quorrel::TaskIdentityStore &store, Quorrel::IntentValue::Type type)
{
    QList<Quorrel::ChoiceListModel::Choice> result;
    if (type == Quorrel::IntentValue::Type::taskEntity) {
        Quorrel::TaskEntityQuery::Request open;
        open.comparators.append(Quorrel::TaskQueryComparator::isCompletedEquals(false));
        open.sorts.append({ u"dueDate"_s, true });
        for (const Quorrel::TaskEntity &task :
            Quorrel::TaskEntityQuery(environment, store).entities(open))
            result.append({ task.id, task.title, task.filePath });
    } else if (type == Quorrel::IntentValue::Type::listEntity) {
        for (const Quorrel::ListEntity &list : Quorrel::ListEntityQuery(environment).allEntities())
            result.append({ list.id, list.id, {} });
    }
    return result;
}

// The answer of a shortcut started from the desktop, in a box of its own.
void showAnswer(const QString &title, const Quorrel::IntentOutcome &outcome)
{
    using Status = Quorrel::IntentOutcome::Status;
    if (outcome.status == Status::cancelled)
        return;
    const bool succeeded = outcome.status == Status::succeeded;
    QString text = succeeded ? outcome.result.dialog : outcome.errorText;
    if (succeeded && outcome.result.snippet)
        text += u"\n\n"_s + *outcome.result.snippet;
    auto *box
        = new QMessageBox(succeeded ? QMessageBox::Information : QMessageBox::Warning, title, text);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->show();
}

} // namespace

int main(int argc, char *argv[])
{
    const qint64 launched = Quorrel::BenchTimeline::now();
    using Quorrel::CommandLine;
    Quorrel::QuorrelApp::describeApplication();
    // Help and the version need no display: answer them before the GUI starts.
    if (CommandLine::asksForTextOnly(argumentsOf(argc, argv))) {
        QCoreApplication app(argc, argv);
        return CommandLine::parse(QCoreApplication::arguments()).print();
    }

    Quorrel::AllocatorTuning::applyForBulkLoads();
    // Alongside the GUI's start-up and the services', until the main window measures its text.
    Quorrel::FontConfigWarmUp fonts;
    QApplication app(argc, argv);
    // The GUI has taken its own options (-platform, -style, ...) out of the arguments now.
    const CommandLine line = CommandLine::parse(QCoreApplication::arguments());
    if (line.action != CommandLine::Action::Run)
        return line.print();

    // One Quorrel per session: a later launch hands its request to the running one and ends.
    Quorrel::SingleInstance instance;
    const Quorrel::SingleInstance::Role role = instance.claim();
    if (role == Quorrel::SingleInstance::Role::Secondary) {
        using Request = Quorrel::SingleInstance::Request;
        // Started for the bus while Quorrel runs already: the running one answers.
        if (line.background)
            return 0;
        if (!line.shortcut.isEmpty())
            return instance.sendToRunning(Request::RunShortcut, line.shortcut) ? 0 : 1;
        return instance.sendToRunning(line.quickAdd ? Request::ShowQuickAdd : Request::Activate)
            ? 0
            : 1;
    }

    Quorrel::ProcessServices services;
    // A write killed midway in an earlier run left its temporary file in one of the program's
    // own folders (the vaults' are cleaned by their first scan).
    services.workQueues().asyncUtility([] {
        using Quorrel::AppPaths;
        const QDateTime now = QDateTime::currentDateTimeUtc();
        for (const QString &folder : { AppPaths::appSupportDirectory(), AppPaths::cacheDirectory(),
                 AppPaths::identityDirectory(), AppPaths::notificationsDirectory(),
                 AppPaths::configDirectory() }) {
            if (!folder.isEmpty())
                Quorrel::AtomicWriter::removeStaleTemporaryFiles(folder, now);
        }
    });
    Quorrel::BusIntentDonor donor;
    Quorrel::AppServices appServices = services.appServices();
    appServices.intentDonor = &donor;
    // The main window once it is made; none in the background.
    const auto framedWindow = std::make_shared<QPointer<QWidget>>();
    appServices.afterNextFrame = [framedWindow](std::function<void()> work) {
        Quorrel::FirstPaintWaiter::runAfterNextFrame(*framedWindow, std::move(work));
    };
    // Never destroyed: freeing a large vault's tasks one by one was most of the time a quit
    // took. What destroying it does besides freeing runs where it was destroyed: after what is
    // made below it, before the services it uses. Held by a static, where leak checkers see it
    // still reachable.
    static Quorrel::AppState *lastingState = nullptr;
    lastingState = new Quorrel::AppState(appServices);
    Quorrel::AppState &state = *lastingState;
    const auto windDownState = qScopeGuard([&state] { state.stopBackgroundWork(); });
    Quorrel::DesktopUrlOpener urls;
    fonts.wait();
    // Before the first widget: widgets take the style they are made with.
    QApplication::setStyle(new Quorrel::AppStyle(QApplication::style()));
    Quorrel::QuorrelApp quorrel(state, services.settings(), urls);
    // Folder pickers and their alerts open over the main window.
    Quorrel::WidgetAccessPrompts prompts(quorrel.mainWindow());
    services.folderAccess().setPrompts(&prompts);

    Quorrel::HotkeyService hotkeys(
        services.settings(), hotkeyBackend(), { Quorrel::HotkeyService::quickAdd() });
    Quorrel::AppLifecycle::Services delegateServices;
    delegateServices.appState = &state;
    delegateServices.hotkeys = &hotkeys;
    quorrel.setHotkeyService(&hotkeys);
    delegateServices.notifications = &services.notificationScheduler();
    delegateServices.identityStore = &services.identityStore();
    delegateServices.noteWrites = &services.noteWrites();
    delegateServices.showMainWindow
        = [&quorrel] { quorrel.openWindow(Quorrel::QuorrelApp::mainWindowId); };
    delegateServices.background = line.background;
    if (!line.background)
        delegateServices.firstWindow = quorrel.mainWindow();
    Quorrel::AppLifecycle delegate(delegateServices);
    delegate.install();
    QObject::connect(&quorrel, &Quorrel::QuorrelApp::quickAddRequested, &delegate,
        &Quorrel::AppLifecycle::showQuickAddPanel);
    QObject::connect(&instance, &Quorrel::SingleInstance::activateRequested, &delegate,
        &Quorrel::AppLifecycle::reopen);
    QObject::connect(&instance, &Quorrel::SingleInstance::showQuickAddRequested, &delegate,
        &Quorrel::AppLifecycle::showQuickAddPanel);

    Quorrel::ProcessIntents intents(state, services.folderAccess(), services.identityStore(),
        services.noteFiles(), services.noteWrites(), services.clock(),
        [&delegate] { delegate.reopen(); });
    Quorrel::DialogIntentHost dialogs(
        services.clock(), [&intents, &services](Quorrel::IntentValue::Type type) {
            return choices(intents.environment(), services.identityStore(), type);
        });
    Quorrel::ShortcutLauncher shortcuts(intents.runner(), services.clock(), dialogs);
    QObject::connect(&shortcuts, &Quorrel::ShortcutLauncher::finished, &showAnswer);
    const auto runShortcut = [&shortcuts](const QString &intentId) {
        if (!shortcuts.run(intentId)) {
            showAnswer(u"Quorrel"_s,
                { Quorrel::IntentOutcome::Status::failed, {},
                    u"Quorrel has no shortcut for “"_s + intentId + u"”."_s, {}, {} });
        }
    };
    QObject::connect(
        &instance, &Quorrel::SingleInstance::runShortcutRequested, &shortcuts, runShortcut);
    // Go before the actions' pool and the dialogs, which they wait for.
    const std::unique_ptr<Quorrel::IntentsAdaptor> intentsBus(
        new Quorrel::IntentsAdaptor(instance.busObject(), QDBusConnection::sessionBus(),
            { &intents.catalogue(), &intents.runner(), &intents.pool(), &intents.clock() }, {}));
    QObject::connect(&donor, &Quorrel::BusIntentDonor::donated, intentsBus.get(),
        &Quorrel::IntentsAdaptor::announceDonation);
    const std::unique_ptr<Quorrel::EntitiesAdaptor> entitiesBus(
        new Quorrel::EntitiesAdaptor(instance.busObject(), QDBusConnection::sessionBus(),
            { &intents.environment(), &services.identityStore(), &intents.queryPool() }));
    // The desktop's searches reach the tasks through the name this instance owns; a result opens
    // as "Open Task" does. Goes before the pool its openings run on.
    std::unique_ptr<Quorrel::TaskSearchProvider> search;
    if (services.searchIndex() && role == Quorrel::SingleInstance::Role::Primary) {
        search = std::make_unique<Quorrel::TaskSearchProvider>(*services.searchIndex(),
            intents.environment(), services.identityStore(), intents.queryPool(),
            [&state](const QString &text) { state.edits().showError(text); });
        search->exportOn(QDBusConnection::sessionBus());
    }

    const std::unique_ptr<Quorrel::BenchTimeline> timeline
        = Quorrel::BenchTimeline::fromEnvironment(
            launched, *quorrel.mainWindow(), state.navigation());
    if (!line.background) {
        *framedWindow = quorrel.mainWindow();
        quorrel.show();
        Quorrel::BackingStoreWarmUp::start(*quorrel.mainWindow(), services.workQueues());
    }
    // The task cache is read on a worker while the window paints: its rows are in about when
    // the window shows. Not sooner: that thread's page faults slowed building the window.
    state.session().loadAhead();
    if (line.quickAdd)
        delegate.showQuickAddPanel();
    // Opening the vault and scanning it wait for the window's first frame: the user sees the
    // window at once and its rows as they load.
    const Quorrel::FirstPaintWaiter sessionStart(
        line.background ? nullptr : quorrel.mainWindow(), [&state, &line, &runShortcut] {
            state.session().start();
            if (!line.shortcut.isEmpty())
                runShortcut(line.shortcut);
        });
    const int status = QApplication::exec();
    services.folderAccess().setPrompts(nullptr);
    return status;
}
