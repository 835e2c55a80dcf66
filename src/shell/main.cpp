#include <QApplication>

#include "platform/allocatortuning.h"
#include "vault/sandboxaccessmanager.h"
#include "views/mainwindow.h"
#include "views/widgetaccessprompts.h"

int main(int argc, char *argv[])
{
    Quorrel::AllocatorTuning::applyForBulkLoads();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("com.pellwick.quorrel"));
    QApplication::setApplicationDisplayName(QStringLiteral("Quorrel"));
    QApplication::setDesktopFileName(QStringLiteral("com.pellwick.quorrel"));

    Quorrel::MainWindow window;
    // Folder pickers and their alerts open over the main window.
    Quorrel::WidgetAccessPrompts prompts(&window);
    Quorrel::SandboxAccessManager::shared().setPrompts(&prompts);

    window.show();
    const int status = QApplication::exec();
    Quorrel::SandboxAccessManager::shared().setPrompts(nullptr);
    return status;
}
