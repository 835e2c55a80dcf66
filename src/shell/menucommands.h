#pragma once
// The menu bar: every menu, command, shortcut and separator in its order. The actions only
// announce themselves; the application object wires them to AppState and the windows.
// Main thread.

#include <QList>
#include <QObject>

class QAction;
class QMenuBar;

namespace Quorrel {

class MenuCommands final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuCommands)

public:
    enum class Command {
        NewTask,
        Settings,
        Quit,
        Undo,
        Redo,
        FindInList,
        GoBack,
        GoForward,
        SwitchList,
        QuickAdd,
        ShowMainWindow,
        Help,
        About,
        CheckForUpdates,
    };

    // Fills `menuBar`, which must be empty; the actions belong to this object.
    explicit MenuCommands(QMenuBar *menuBar, QObject *parent = nullptr);

    QAction *action(Command command) const;
    // Every command's action, for windows without the menu bar that should still answer
    // the shortcuts.
    QList<QAction *> actions() const;

private:
    QAction *add(Command command, const QString &text, const QString &objectName);

    QList<QAction *> m_actions;
};

} // namespace Quorrel
