/*
 * Builds the menu bar and compares it with the layout written out here. layoutOf() flattens the
 * bar into lines, so one list comparison covers titles, order, separators and shortcuts together.
 * A second, data-driven test asks MenuCommands for each command's action and checks by its text
 * that it is the right one.
 */
#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMenuBar>

#include "shell/menucommands.h"
#include "testlib/testmain.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// The bar as lines: a menu's title, then its items indented as "text | shortcut", with "-"
// for a separator.
QStringList layoutOf(const QMenuBar &bar)
{
    QStringList lines;
    const QList<QAction *> menus = bar.actions();
    for (const QAction *menuAction : menus) {
        lines.append(menuAction->text());
        // Each entry of the bar must carry a menu; a plain action placed directly in the bar would
        // give a null menu here.
        const QList<QAction *> items = menuAction->menu()->actions();
        for (const QAction *item : items) {
            // The portable form spells keys the same on all platforms and in all languages. An
            // item without a shortcut ends in "| " with nothing after it, as "  Quorrel Help | "
            // does.
            lines.append(item->isSeparator() ? u"  -"_s
                                             : u"  "_s + item->text() + u" | "_s
                        + item->shortcut().toString(QKeySequence::PortableText));
        }
    }
    return lines;
}

} // namespace

class MenuCommandsTest : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void menusItemsShortcutsAndOrder()
    {
        QMenuBar bar;
        // Declared after the bar it fills, so it is destroyed before the bar.
        MenuCommands commands(&bar);

        // The whole bar is listed, so an added, missing or moved item fails the comparison, as
        // does a changed shortcut.
        const QStringList expected {
            u"&File"_s,
            u"  New Task | Ctrl+N"_s,
            u"  -"_s,
            u"  Settings\u2026 | Ctrl+,"_s,
            u"  -"_s,
            u"  Quit | Ctrl+Q"_s,
            u"&Edit"_s,
            u"  Undo | Ctrl+Z"_s,
            u"  Redo | Ctrl+Shift+Z"_s,
            u"  -"_s,
            u"  Find in List | Ctrl+F"_s,
            u"&Navigate"_s,
            u"  Go Back | Ctrl+["_s,
            u"  Go Forward | Ctrl+]"_s,
            u"  -"_s,
            u"  Switch List\u2026 | Ctrl+P"_s,
            u"  Quick Add\u2026 | Meta+Ctrl+Alt+T"_s,
            u"&Window"_s,
            u"  Quorrel | Ctrl+0"_s,
            u"&Help"_s,
            u"  Quorrel Help | "_s,
            u"  -"_s,
            u"  About Quorrel | "_s,
            u"  Check for Updates\u2026 | "_s,
        };
        QCOMPARE(layoutOf(bar), expected);
    }

    // One row for each item of the layout above, separators aside. A new command needs a row here
    // and a line there.
    void commandsFindTheirOwnItems_data()
    {
        QTest::addColumn<MenuCommands::Command>("command");
        QTest::addColumn<QString>("text");

        using C = MenuCommands::Command;
        QTest::newRow("new task") << C::NewTask << u"New Task"_s;
        QTest::newRow("settings") << C::Settings << u"Settings\u2026"_s;
        QTest::newRow("quit") << C::Quit << u"Quit"_s;
        QTest::newRow("undo") << C::Undo << u"Undo"_s;
        QTest::newRow("redo") << C::Redo << u"Redo"_s;
        QTest::newRow("find") << C::FindInList << u"Find in List"_s;
        QTest::newRow("back") << C::GoBack << u"Go Back"_s;
        QTest::newRow("forward") << C::GoForward << u"Go Forward"_s;
        QTest::newRow("switch list") << C::SwitchList << u"Switch List\u2026"_s;
        QTest::newRow("quick add") << C::QuickAdd << u"Quick Add\u2026"_s;
        QTest::newRow("main window") << C::ShowMainWindow << u"Quorrel"_s;
        QTest::newRow("help") << C::Help << u"Quorrel Help"_s;
        QTest::newRow("about") << C::About << u"About Quorrel"_s;
        QTest::newRow("updates") << C::CheckForUpdates << u"Check for Updates\u2026"_s;
    }

    void commandsFindTheirOwnItems()
    {
        QFETCH(MenuCommands::Command, command);
        QFETCH(QString, text);
        QMenuBar bar;
        MenuCommands commands(&bar);

        QAction *action = commands.action(command);
        QCOMPARE(action->text(), text);
        // The looked-up action must also be in the complete list, so that code walking actions()
        // does not miss a command.
        QVERIFY(commands.actions().contains(action));
    }
};

} // namespace Quorrel

QRL_TEST_GUI_MAIN(Quorrel::MenuCommandsTest)
#include "menucommandstest.moc"
