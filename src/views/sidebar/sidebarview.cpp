/*
 * Joins a vault header, the list of rows and a loading skeleton in one column, and turns clicks,
 * keys and drops on rows into calls on the navigation, the model and the edit pipeline. Signals
 * drive the display: refreshHeader() rebuilds the header, refreshContent() picks the skeleton or
 * the list, and followActiveList() moves the current row. The shown list and the current row are
 * separate: the first is the navigation's active list, the second just says where the keyboard is.
 */
#include "views/sidebar/sidebarview.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QKeyEvent>
#include <QListView>
#include <QMenu>
#include <QMimeData>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/sidebarmodel.h"
#include "app/vaultsession.h"
#include "views/placeholders/skeletonsidebar.h"
#include "views/sidebar/sidebarrowdelegate.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/themedbackground.h"
#include "views/style/viewstyle.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

// The session, navigation, edit pipeline and appearance are kept by reference and have to outlive
// the view; `defaults` is just passed on to the model.
SidebarView::SidebarView(VaultSession &session, ListNavigation &navigation, EditPipeline &edits,
    Appearance &appearance, SettingsStore &defaults, QWidget *parent)
    : QWidget(parent)
    , m_session(session)
    , m_navigation(navigation)
    , m_edits(edits)
    , m_appearance(appearance)
    , m_model(new SidebarModel(navigation, session, defaults, this))
    , m_delegate(new SidebarRowDelegate(this))
{
    setObjectName(u"sidebar"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *surface = new ThemedBackground(ThemedBackground::Kind::sidebar, this);
    outer->addWidget(surface);
    auto *column = new QVBoxLayout(surface);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);

    m_header = new QToolButton(surface);
    m_header->setObjectName(u"sidebarVaultHeader"_s);
    m_header->setAutoRaise(true);
    m_header->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // A press anywhere on the button opens its menu. While it has none, the button is merely a
    // title.
    m_header->setPopupMode(QToolButton::InstantPopup);
    m_header->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_header->setFont(ViewStyle::roundedFont(13, QFont::DemiBold));
    m_header->setStyleSheet(u"QToolButton { padding: 8px 12px; text-align: left; border: none; }"
                            u"QToolButton::menu-indicator { image: none; width: 0; }"_s);
    column->addWidget(m_header);

    m_stack = new QStackedWidget(surface);
    m_skeleton = new SkeletonSidebar(m_stack);
    m_list = new QListView(m_stack);
    m_list->setObjectName(u"sidebarLists"_s);
    m_list->setModel(m_model);
    m_list->setItemDelegate(m_delegate);
    m_list->setFrameShape(QFrame::NoFrame);
    // The delegate draws the shown list's fill from the model's SelectedRole, so the view keeps no
    // selection beside it.
    m_list->setSelectionMode(QAbstractItemView::NoSelection);
    // Holds because the delegate gives one height for all rows; with differing heights the layout
    // would be wrong.
    m_list->setUniformItemSizes(true);
    // Rows take the column's width, measured again whenever the column is resized.
    m_list->setResizeMode(QListView::Adjust);
    m_list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_list->setSpacing(0);
    m_list->setContentsMargins(8, 8, 8, 12);
    m_list->viewport()->setAutoFillBackground(false);
    m_list->setAutoFillBackground(false);
    m_list->setAcceptDrops(true);
    m_list->viewport()->setAcceptDrops(true);
    m_list->setDropIndicatorShown(false);
    // Drag and drop events go to the viewport, keys and focus changes to the list itself, so the
    // filter is installed on both.
    m_list->viewport()->installEventFilter(this);
    // A list as the desktop's are: Tab reaches it, the arrows move its current row, and
    // Return or Space does what a click does.
    m_list->setFocusPolicy(Qt::StrongFocus);
    m_list->installEventFilter(this);
    m_stack->addWidget(m_skeleton);
    m_stack->addWidget(m_list);
    column->addWidget(m_stack, 1);

    connect(m_list, &QListView::clicked, this, &SidebarView::activateRow);
    for (auto signal : { &VaultSession::vaultsChanged, &VaultSession::selectedVaultChanged })
        connect(&m_session, signal, this, &SidebarView::refreshHeader);
    connect(
        &m_navigation, &ListNavigation::activeListIdChanged, this, &SidebarView::followActiveList);
    // A rebuild keeps the keyboard on the row it was on: the folder just opened, say.
    connect(m_model, &QAbstractItemModel::modelAboutToBeReset, this,
        [this] { m_currentRowKey = rowKey(m_list->currentIndex()); });
    // A reset clears the view's current index, and row numbers may have shifted, so the row is
    // looked up by its key. If it is gone, or there was none, the current row goes to the active
    // list.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] {
        for (int row = 0; row < m_model->rowCount() && !m_currentRowKey.isEmpty(); ++row) {
            if (rowKey(m_model->index(row)) == m_currentRowKey) {
                m_list->selectionModel()->setCurrentIndex(
                    m_model->index(row), QItemSelectionModel::NoUpdate);
                return;
            }
        }
        followActiveList();
    });
    // These two signals and the change of vault below cover the three things
    // showsLoadingPlaceholder() looks at.
    for (auto signal : { &ListNavigation::isLoadingChanged, &ListNavigation::tasksByFileChanged })
        connect(&m_navigation, signal, this, &SidebarView::refreshContent);
    connect(&m_session, &VaultSession::selectedVaultChanged, this, &SidebarView::refreshContent);
    connect(&m_appearance, &Appearance::themeChanged, this, [this, surface] {
        surface->setTheme(m_appearance.theme());
        m_delegate->setTheme(m_appearance.theme());
        refreshHeader();
        // Setting the delegate's theme repaints nothing by itself.
        m_list->viewport()->update();
    });
    // The signals tell of later changes only, so the present state is applied once by hand.
    surface->setTheme(m_appearance.theme());
    m_delegate->setTheme(m_appearance.theme());
    refreshHeader();
    refreshContent();
}

// Meant for a vault's first load: once tasks of some file are there, a reload leaves the list on
// screen. Without a vault there is nothing to wait for, and the list shows.
bool SidebarView::showsLoadingPlaceholder() const
{
    return m_navigation.isLoading() && m_navigation.tasksByFile().isEmpty()
        && m_session.selectedVault().has_value();
}

void SidebarView::refreshContent()
{
    // The cast gives both branches a common type, which two unrelated widget classes don't have.
    m_stack->setCurrentWidget(
        showsLoadingPlaceholder() ? static_cast<QWidget *>(m_skeleton) : m_list);
}

// Two or more vaults make the header a menu, even with none selected. A single selected vault
// makes it a plain title, and with neither it is hidden.
void SidebarView::refreshHeader()
{
    const auto &vaults = m_session.vaults();
    const auto &selected = m_session.selectedVault();
    const bool asMenu = vaults.size() >= 2;
    m_header->setVisible(asMenu || selected.has_value());
    m_header->setText(selected ? selected->name : u"Vault"_s);
    m_header->setIcon(Symbols::icon(u"folder.fill"_s, ThemeColors::accent(m_appearance.theme())));
    delete m_header->menu();
    m_header->setMenu(nullptr);
    if (!asMenu)
        return;
    auto *menu = new QMenu(m_header);
    menu->setObjectName(u"sidebarVaultMenu"_s);
    for (const Vault &vault : vaults) {
        QAction *action = menu->addAction(vault.name);
        action->setObjectName(vault.id);
        if (selected && selected->id == vault.id)
            action->setIcon(Symbols::icon(u"checkmark"_s, ViewStyle::primary(palette())));
        // The vault is captured by value, since the session's list may have changed by the time
        // the action is triggered.
        connect(action, &QAction::triggered, this, [this, vault] { m_session.selectVault(vault); });
    }
    m_header->setMenu(menu);
}

// Clicks and the keyboard both end here; an invalid index comes from a key pressed while no row is
// current.
void SidebarView::activateRow(const QModelIndex &index)
{
    if (!index.isValid())
        return;
    if (SidebarModel::RowKind(index.data(SidebarModel::KindRole).toInt())
        == SidebarModel::RowKind::folder) {
        m_model->toggleExpanded(index.data(SidebarModel::FolderKeyRole).toString());
        return;
    }
    m_navigation.selectList(index.data(SidebarModel::ListIdRole).toString());
}

// Moves the dragged tasks into the note whose row is under the pointer. Folders have no list and
// smart lists aren't of the file kind, so both refuse, as does the empty space below the rows. The
// result tells the event filter whether to accept the drop.
bool SidebarView::handleDrop(const QList<TaskDragPayload> &payloads, const QModelIndex &index)
{
    if (!index.isValid() || index.row() >= m_model->rows().size())
        return false;
    const SidebarModel::Row &row = m_model->rows().at(index.row());
    if (!row.list || row.list->kind() != TaskList::file)
        return false;
    for (const TaskDragPayload &payload : payloads)
        m_edits.moveTask(payload.fileURLString, int(payload.lineIndex), row.list->fileURL());
    return !payloads.isEmpty();
}

// Names a row in a way that outlasts a rebuild, which its index doesn't. The prefix keeps a folder
// and a list with equal keys apart, and the empty key of an invalid index stands for no row.
QString SidebarView::rowKey(const QModelIndex &index)
{
    if (!index.isValid())
        return {};
    if (SidebarModel::RowKind(index.data(SidebarModel::KindRole).toInt())
        == SidebarModel::RowKind::folder)
        return u"folder:"_s + index.data(SidebarModel::FolderKeyRole).toString();
    return u"list:"_s + index.data(SidebarModel::ListIdRole).toString();
}

// If no list is active, or the active one has no row at present, the current row stays as it is.
void SidebarView::followActiveList()
{
    const auto &active = m_navigation.activeListId();
    const QList<SidebarModel::Row> &rows = m_model->rows();
    for (qsizetype row = 0; row < rows.size(); ++row) {
        if (active && rows.at(row).list && rows.at(row).list->id() == *active) {
            // NoUpdate moves the current row without touching the selection.
            m_list->selectionModel()->setCurrentIndex(
                m_model->index(int(row)), QItemSelectionModel::NoUpdate);
            return;
        }
    }
}

bool SidebarView::handleListKey(const QKeyEvent &key)
{
    // The keypad's Enter carries the keypad modifier, so that one is let through. With Ctrl, Shift
    // or Alt the key goes on to the list.
    if (key.modifiers() & ~Qt::KeypadModifier)
        return false;
    if (key.key() != Qt::Key_Return && key.key() != Qt::Key_Enter && key.key() != Qt::Key_Space)
        return false;
    // With no current row nothing happens, yet the key counts as used.
    activateRow(m_list->currentIndex());
    return true;
}

bool SidebarView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_list) {
        if (event->type() == QEvent::KeyPress)
            return handleListKey(*static_cast<QKeyEvent *>(event));
        // The filter runs before the list's own focus handling, so the first focus starts on the
        // active list's row if it has one.
        if (event->type() == QEvent::FocusIn && !m_list->currentIndex().isValid())
            followActiveList();
        return QWidget::eventFilter(watched, event);
    }
    if (watched != m_list->viewport())
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::DragEnter || event->type() == QEvent::DragMove) {
        // Drag enter and drag move events both derive from QDropEvent, so one cast serves. A task
        // is accepted anywhere over the list here; whether the row can take it is settled at the
        // drop.
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData()->hasFormat(TaskDragPayload::contentType())) {
            drag->acceptProposedAction();
            return true;
        }
        return false;
    }
    if (event->type() == QEvent::Drop) {
        auto *drop = static_cast<QDropEvent *>(event);
        const auto payload = TaskDragPayload::fromMimeData(drop->mimeData());
        // The event was sent to the viewport, so its position is already in the coordinates
        // indexAt() expects.
        const QModelIndex index = m_list->indexAt(drop->position().toPoint());
        if (payload && handleDrop({ *payload }, index))
            drop->acceptProposedAction();
        else
            drop->ignore();
        // Used up even when refused, so that the view doesn't go on to offer the data to the
        // model.
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

} // namespace Quorrel
