/*
 * Builds the menu bar and keeps one QAction per Command in a list indexed by the enum's value. The
 * constructor works through the menus from top to bottom; each item goes through add(), which
 * appends the action, and then gets its shortcut and its place in the menu. The order of the item
 * calls must therefore follow the order of the enumerators. Nothing is connected to the actions
 * here: other code reaches them through action() and actions().
 */
#include "shell/menucommands.h"

#include <QAction>
#include <QKeySequence>
#include <QMenu>
#include <QMenuBar>

namespace Quorrel {

using namespace Qt::StringLiterals;

MenuCommands::MenuCommands(QMenuBar *menuBar, QObject *parent)
    : QObject(parent)
{
    const auto addMenu = [menuBar](const QString &title, const QString &objectName) {
        QMenu *menu = menuBar->addMenu(title);
        menu->setObjectName(objectName);
        return menu;
    };
    // The action belongs to this object, not to the menu, which only shows it; destroying this
    // object empties the menus of their commands.
    const auto item = [this](QMenu *menu, Command command, const QString &text,
                          const QString &objectName, const QKeySequence &shortcut = {}) {
        QAction *action = add(command, text, objectName);
        action->setShortcut(shortcut);
        menu->addAction(action);
    };

    QMenu *file = addMenu(u"&File"_s, u"fileMenu"_s);
    item(file, Command::NewTask, u"New Task"_s, u"newTaskAction"_s,
        QKeySequence(Qt::CTRL | Qt::Key_N));
    // Separators are made by the menu and bypass add(), so they don't shift the indices.
    file->addSeparator();
    item(file, Command::Settings, u"Settings\u2026"_s, u"settingsAction"_s,
        QKeySequence(Qt::CTRL | Qt::Key_Comma));
    file->addSeparator();
    item(file, Command::Quit, u"Quit"_s, u"quitAction"_s, QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu *edit = addMenu(u"&Edit"_s, u"editMenu"_s);
    item(edit, Command::Undo, u"Undo"_s, u"undoAction"_s, QKeySequence(Qt::CTRL | Qt::Key_Z));
    item(edit, Command::Redo, u"Redo"_s, u"redoAction"_s,
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Z));
    edit->addSeparator();
    item(edit, Command::FindInList, u"Find in List"_s, u"findInListAction"_s,
        QKeySequence(Qt::CTRL | Qt::Key_F));

    QMenu *navigate = addMenu(u"&Navigate"_s, u"navigateMenu"_s);
    item(navigate, Command::GoBack, u"Go Back"_s, u"goBackAction"_s,
        QKeySequence(Qt::CTRL | Qt::Key_BracketLeft));
    item(navigate, Command::GoForward, u"Go Forward"_s, u"goForwardAction"_s,
        QKeySequence(Qt::CTRL | Qt::Key_BracketRight));
    navigate->addSeparator();
    item(navigate, Command::SwitchList, u"Switch List\u2026"_s, u"switchListAction"_s,
        QKeySequence(Qt::CTRL | Qt::Key_P));
    // Fixed: it does not follow the global hotkey the user may have recorded.
    item(navigate, Command::QuickAdd, u"Quick Add\u2026"_s, u"quickAddAction"_s,
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::META | Qt::Key_T));

    QMenu *window = addMenu(u"&Window"_s, u"windowMenu"_s);
    item(window, Command::ShowMainWindow, u"Quorrel"_s, u"showMainWindowAction"_s,
        QKeySequence(Qt::CTRL | Qt::Key_0));

    QMenu *help = addMenu(u"&Help"_s, u"helpMenu"_s);
    // No shortcut is passed in this menu, so these actions get an empty key sequence.
    item(help, Command::Help, u"Quorrel Help"_s, u"helpAction"_s);
    help->addSeparator();
    item(help, Command::About, u"About Quorrel"_s, u"aboutAction"_s);
    item(help, Command::CheckForUpdates, u"Check for Updates\u2026"_s, u"checkForUpdatesAction"_s);
}

QAction *MenuCommands::add(Command command, const QString &text, const QString &objectName)
{
    // Undo is the fourth item, so the list holds 3 actions by then and its value must be 3.
    // Release builds drop this check, and a misplaced item would make action() return another
    // command's action.
    Q_ASSERT(int(command) == m_actions.size());
    auto *action = new QAction(text, this);
    action->setObjectName(objectName);
    m_actions.append(action);
    return action;
}

QAction *MenuCommands::action(Command command) const
{
    return m_actions.at(int(command));
}

// The list is a copy in Command order; the actions in it stay owned by this object.
QList<QAction *> MenuCommands::actions() const
{
    return m_actions;
}

} // namespace Quorrel
