#pragma once
// The main window's left column: the vault header (a menu when several vaults are known), a
// loading placeholder, or the smart lists and the notes in their folders. Main thread.

#include <QWidget>

#include "views/tasklist/taskdragpayload.h"

class QKeyEvent;
class QListView;
class QModelIndex;
class QStackedWidget;
class QToolButton;

namespace Quorrel {

class Appearance;
class EditPipeline;
class ListNavigation;
class VaultSession;
class SidebarModel;
class SidebarRowDelegate;
class SkeletonSidebar;
class SettingsStore;

class SidebarView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SidebarView)

public:
    SidebarView(VaultSession &session, ListNavigation &navigation, EditPipeline &edits,
        Appearance &appearance, SettingsStore &defaults, QWidget *parent = nullptr);

    SidebarModel *model() const { return m_model; }

    // True while the selected vault is read for the first time and nothing can be shown.
    bool showsLoadingPlaceholder() const;
    // A click on a row: shows a list, or opens or closes a folder.
    void activateRow(const QModelIndex &index);
    // Tasks dropped on a row: moved into the row's note. Smart lists refuse.
    bool handleDrop(const QList<TaskDragPayload> &payloads, const QModelIndex &index);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refreshHeader();
    void refreshContent();
    // Puts the keyboard's current row on the active list's row.
    void followActiveList();
    // Return, Enter or Space on the current row; false for other keys.
    bool handleListKey(const QKeyEvent &key);
    // What a row shows, the same across rebuilds of the model.
    static QString rowKey(const QModelIndex &index);

    VaultSession &m_session;
    ListNavigation &m_navigation;
    EditPipeline &m_edits;
    Appearance &m_appearance;
    SidebarModel *m_model;
    SidebarRowDelegate *m_delegate;
    QToolButton *m_header;
    QStackedWidget *m_stack;
    SkeletonSidebar *m_skeleton;
    QListView *m_list;
    QString m_currentRowKey;
};

} // namespace Quorrel
