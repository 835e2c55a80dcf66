#include <QApplication>

#include "app/appstate.h"
#include "platform/allocatortuning.h"
#include "platform/userdefaults.h"
#include "shell/commandline.h"
#include "shell/desktopurlopener.h"
#include "shell/processservices.h"
#include "shell/quorrelapp.h"
#include "shell/singleinstance.h"
#include "vault/sandboxaccessmanager.h"
#include "views/mainwindow.h"
#include "views/widgetaccessprompts.h"

namespace {

QStringList argumentsOf(int argc, char *argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments.append(QString::fromLocal8Bit(argv[i]));
    return arguments;
}

} // namespace

int main(int argc, char *argv[])
{
    using Quorrel::CommandLine;
    Quorrel::QuorrelApp::describeApplication();
    // Help and the version need no display: answer them before the GUI starts.
    if (CommandLine::asksForTextOnly(argumentsOf(argc, argv))) {
        QCoreApplication app(argc, argv);
        return CommandLine::parse(QCoreApplication::arguments()).print();
    }

    Quorrel::AllocatorTuning::applyForBulkLoads();
    QApplication app(argc, argv);
    // The GUI has taken its own options (-platform, -style, ...) out of the arguments now.
    const CommandLine line = CommandLine::parse(QCoreApplication::arguments());
    if (line.action != CommandLine::Action::Run)
        return line.print();

    // One Quorrel per session: a later launch hands its request to the running one and ends.
    Quorrel::SingleInstance instance;
    if (instance.claim() == Quorrel::SingleInstance::Role::Secondary) {
        using Request = Quorrel::SingleInstance::Request;
        return instance.sendToRunning(line.quickAdd ? Request::ShowQuickAdd : Request::Activate)
            ? 0
            : 1;
    }

    Quorrel::ProcessServices services;
    Quorrel::AppState state(services.appServices());
    Quorrel::DesktopUrlOpener urls;
    Quorrel::QuorrelApp quorrel(state, Quorrel::UserDefaults::standard(), urls);
    // Folder pickers and their alerts open over the main window.
    Quorrel::WidgetAccessPrompts prompts(quorrel.mainWindow());
    Quorrel::SandboxAccessManager::shared().setPrompts(&prompts);

    QObject::connect(&instance, &Quorrel::SingleInstance::activateRequested, &quorrel,
        [&quorrel] { quorrel.openWindow(Quorrel::QuorrelApp::mainWindowId); });

    quorrel.show();
    state.start();
    const int status = QApplication::exec();
    Quorrel::SandboxAccessManager::shared().setPrompts(nullptr);
    return status;
}
