/*
 * Connects the window's parts to the application state. Signals from the session, navigation,
 * edits and settings lead to refresh methods that read the current state anew, so they can be
 * repeated without harm, and the constructor runs them once to show the starting state. The task
 * list and the drawer are created through their ensure methods, which later calls reuse. The frame
 * and column widths are restored while the window is built, and saved after a pause in changes, on
 * hiding and on quitting.
 */
#include "views/window/mainwindow.h"

#include <QCoreApplication>
#include <QResizeEvent>
#include <QSplitter>
#include <QStackedWidget>
#include <QTimer>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "platform/files/settingsstore.h"
#include "views/detail/taskdetailwindowview.h"
#include "views/placeholders/emptystateview.h"
#include "views/placeholders/skeletonlist.h"
#include "views/sidebar/sidebarview.h"
#include "views/style/themecolors.h"
#include "views/style/themedbackground.h"
#include "views/tasklist/tasklistview.h"
#include "views/window/errortoast.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

namespace {

// Sidebar, detail column and drawer. With the drawer hidden, the first two add up to the window's
// starting width of 1100. The number of entries also decides whether a stored layout is usable.
const QList<int> defaultSizes { 280, 820, 340 };

QWidget *onCanvas(QWidget *content, Appearance &appearance, QWidget *parent)
{
    auto *canvas = new ThemedBackground(ThemedBackground::Kind::canvas, parent);
    canvas->setTheme(appearance.theme());
    // The canvas is the connection's context, so the connection ends with it and the captured
    // pointer is not used afterwards.
    QObject::connect(&appearance, &Appearance::themeChanged, canvas,
        [canvas, &appearance] { canvas->setTheme(appearance.theme()); });
    auto *layout = new QVBoxLayout(canvas);
    layout->setContentsMargins(0, 0, 0, 0);
    // The layout makes the content a child of the canvas, which then owns it.
    layout->addWidget(content);
    return canvas;
}

} // namespace

MainWindow::MainWindow(AppState &state, SettingsStore &defaults, UrlOpener &urls, QWidget *parent)
    : QMainWindow(parent)
    , m_state(state)
    , m_defaults(defaults)
    , m_urls(urls)
{
    setObjectName(u"mainWindow"_s);
    setWindowTitle(u"Quorrel"_s);
    resize(1100, 720);

    m_split = new QSplitter(Qt::Horizontal, this);
    m_split->setObjectName(u"mainSplit"_s);
    m_split->setChildrenCollapsible(false);
    m_sidebar = new SidebarView(
        state.session(), state.navigation(), state.edits(), state.appearance(), defaults, m_split);
    m_sidebar->setMinimumWidth(250);
    m_detail = new QStackedWidget(m_split);
    m_detail->setObjectName(u"detailColumn"_s);
    m_placeholder = new EmptyStateView({}, {}, {});
    m_placeholder->setObjectName(u"detailPlaceholder"_s);
    m_skeleton = new SkeletonList;
    // Page 0 is the placeholder and page 1 the skeleton. refreshDetail() selects both by number,
    // so this order must hold; the task list is added later and selected by its pointer.
    m_detail->addWidget(onCanvas(m_placeholder, m_state.appearance(), m_detail));
    m_detail->addWidget(onCanvas(m_skeleton, m_state.appearance(), m_detail));
    m_drawerPane = new QWidget(m_split);
    m_drawerPane->setObjectName(u"detailDrawerPane"_s);
    auto *drawerLayout = new QVBoxLayout(m_drawerPane);
    drawerLayout->setContentsMargins(0, 0, 0, 0);
    // The order of the panes is what the stretch factor, the default widths and the stored widths
    // count by.
    m_split->addWidget(m_sidebar);
    m_split->addWidget(m_detail);
    m_split->addWidget(m_drawerPane);
    // The detail column takes up the width gained when the window grows.
    m_split->setStretchFactor(1, 1);
    m_split->setSizes(defaultSizes);
    setCentralWidget(m_split);
    restoreLayout();
    // A drag or resize writes the settings once it has come to rest, not on every step.
    m_saveLayout = new QTimer(this);
    m_saveLayout->setSingleShot(true);
    m_saveLayout->setInterval(500);
    connect(m_saveLayout, &QTimer::timeout, this, &MainWindow::saveLayout);
    // Starting a running timer begins its 500 ms again, so only the last step of a drag leads to a
    // save.
    connect(m_split, &QSplitter::splitterMoved, m_saveLayout, qOverload<>(&QTimer::start));
    // Quitting destroys the window without hiding it first.
    connect(qApp, &QCoreApplication::aboutToQuit, this, &MainWindow::saveLayout);

    // A child of the window, not of the splitter: a splitter turns every child into a pane.
    m_toast = new ErrorToast(this);
    // A click does not hide the toast directly: it goes to the edit pipeline, and the toast leaves
    // once refreshToast() finds no error.
    connect(m_toast, &ErrorToast::dismissed, &m_state.edits(), &EditPipeline::dismissError);

    connect(
        &m_state.session(), &VaultSession::selectedVaultChanged, this, &MainWindow::refreshDetail);
    connect(&m_state.session(), &VaultSession::started, this, &MainWindow::refreshDetail);
    for (auto signal : { &ListNavigation::listsChanged, &ListNavigation::activeListIdChanged,
             &ListNavigation::isLoadingChanged })
        connect(&m_state.navigation(), signal, this, &MainWindow::refreshDetail);
    connect(&m_state.edits(), &EditPipeline::lastErrorChanged, this, &MainWindow::refreshToast);
    connect(&m_state.appearance(), &Appearance::themeChanged, this, &MainWindow::applyAccent);
    // Kept apart from refreshDrawer(), which also runs when tasks or settings change and must not
    // open a window then.
    connect(&m_state, &AppState::selectedTaskRefChanged, this, &MainWindow::selectionChanged);
    connect(&m_state, &AppState::selectedTaskRefChanged, this, &MainWindow::refreshDrawer);
    // New task data can change whether the selected reference resolves to a task, without the
    // selection itself changing.
    connect(&m_state.navigation(), &ListNavigation::tasksByFileChanged, this,
        &MainWindow::refreshDrawer);
    connect(&m_defaults, &SettingsStore::valueChanged, this, [this](const QString &key) {
        if (key == detailModeKey)
            refreshDrawer();
    });
    // The state may already hold a vault, a selection or an error whose signals were sent before
    // these connections existed.
    refreshDrawer();
    refreshDetail();
    refreshToast();
    applyAccent();
}

MainWindow::DetailContent MainWindow::detailContent() const
{
    // The first frame comes before the session has chosen a vault: it shows the rows loading,
    // not a missing vault.
    if (!m_state.session().hasStarted())
        return DetailContent::loading;
    if (!m_state.session().selectedVault())
        return DetailContent::noVault;
    // Lists that are already there win over loading, so a reload keeps them on screen instead of
    // going back to the skeleton.
    if (!m_state.navigation().lists().isEmpty())
        return m_state.navigation().activeList() ? DetailContent::list : DetailContent::pickList;
    return m_state.navigation().isLoading() ? DetailContent::loading : DetailContent::noTasks;
}

void MainWindow::refreshDetail()
{
    switch (detailContent()) {
    case DetailContent::noVault:
        m_placeholder->setContent(u"No vault selected"_s,
            u"Grant access to an Obsidian vault to see your tasks."_s, u"tray"_s);
        m_detail->setCurrentIndex(0);
        break;
    case DetailContent::list:
        // The view has to be in the stack before it can be made current, which ensureTaskList()
        // sees to.
        m_detail->setCurrentWidget(&ensureTaskList());
        break;
    case DetailContent::pickList:
        m_placeholder->setContent(
            u"Pick a list"_s, u"Choose a list from the sidebar."_s, u"list.bullet"_s);
        m_detail->setCurrentIndex(0);
        break;
    case DetailContent::loading:
        m_detail->setCurrentIndex(1);
        break;
    case DetailContent::noTasks:
        m_placeholder->setContent(u"No tasks yet"_s,
            u"Add a `- [ ]` to a note in this vault and it shows up here."_s,
            u"checkmark.circle"_s);
        m_detail->setCurrentIndex(0);
        break;
    }
}

void MainWindow::refreshToast()
{
    const auto &error = m_state.edits().lastError();
    if (error)
        m_toast->present(*error);
    else
        m_toast->dismiss();
}

void MainWindow::applyAccent()
{
    QPalette colours = palette();
    // Child widgets inherit the window's palette, so the accent reaches them without being set on
    // each.
    colours.setColor(QPalette::Highlight, ThemeColors::accent(m_state.appearance().theme()));
    setPalette(colours);
}

void MainWindow::selectionChanged()
{
    // Only a change opens the details window, and only in window mode: the stored text is
    // compared as it is, so any other value opens nothing.
    if (m_defaults.string(detailModeKey.toString()) == u"window"_s
        && m_state.selectedTaskRef().has_value())
        Q_EMIT openWindowRequested(u"taskDetail"_s);
}

bool MainWindow::showsDrawer() const
{
    // A missing setting means drawer mode, while any other stored text, such as "window", keeps
    // the drawer closed. The task itself is asked for, not just its reference, so a selection that
    // resolves to nothing shows no empty drawer.
    return m_defaults.string(detailModeKey.toString()).value_or(u"drawer"_s) == u"drawer"_s
        && m_state.selectedTask().has_value();
}

void MainWindow::refreshDrawer()
{
    const bool shows = showsDrawer();
    if (shows)
        ensureDrawer();
    // The pane is hidden, not only its content, so the splitter gives its width to the other
    // columns. A drawer once built is kept for the next selection.
    m_drawerPane->setVisible(shows);
}

void MainWindow::buildHiddenParts()
{
    ensureTaskList();
    // A turn of its own, so that input waits for neither part's building for long.
    QTimer::singleShot(0, this, [this] { ensureDrawer(); });
}

TaskListView &MainWindow::ensureTaskList()
{
    if (!m_taskList) {
        // Created without a parent; adding it to the stack hands over ownership and does not make
        // it the current page.
        m_taskList = new TaskListView(m_state, m_urls);
        m_detail->addWidget(m_taskList);
    }
    return *m_taskList;
}

TaskDetailWindowView &MainWindow::ensureDrawer()
{
    if (!m_drawer) {
        m_drawer = new TaskDetailWindowView(m_state, m_urls, m_drawerPane);
        m_drawer->setObjectName(u"detailDrawer"_s);
        m_drawerPane->layout()->addWidget(m_drawer);
    }
    return *m_drawer;
}

void MainWindow::restoreLayout()
{
    if (const auto geometry = m_defaults.bytes(geometryKey.toString()))
        restoreGeometry(*geometry);
    const std::optional<QVariantList> stored = m_defaults.array(splitterSizesKey.toString());
    // Nothing stored, or widths for another number of columns, leaves the defaults set by the
    // constructor.
    if (!stored || stored->size() != defaultSizes.size())
        return;
    // A hidden drawer is stored as 0 wide: it opens at its default width.
    QList<int> sizes;
    for (qsizetype i = 0; i < stored->size(); ++i) {
        // Stored widths of 280, 820 and 0 become 280, 820 and 340. An entry that is not a number
        // reads as 0 and gets its default too.
        const int size = stored->at(i).toInt();
        sizes.append(size > 0 ? size : defaultSizes.at(i));
    }
    m_split->setSizes(sizes);
}

void MainWindow::saveLayout()
{
    // This save covers a pending one, which would only write the same again.
    m_saveLayout->stop();
    // Before the first showing nothing has been laid out that is worth keeping.
    if (!testAttribute(Qt::WA_WState_Created))
        return;
    m_defaults.setBytes(geometryKey.toString(), saveGeometry());
    QVariantList stored;
    for (int size : m_split->sizes())
        stored.append(size);
    m_defaults.setValue(splitterSizesKey.toString(), stored);
}

void MainWindow::moveEvent(QMoveEvent *event)
{
    QMainWindow::moveEvent(event);
    // Moves made before the window is shown, such as restoring its place, are not the user's and
    // need no save.
    if (isVisible())
        m_saveLayout->start();
}

void MainWindow::hideEvent(QHideEvent *event)
{
    // Saved at once, since the application may end before the timer fires.
    saveLayout();
    QMainWindow::hideEvent(event);
}

void MainWindow::resizeEvent(QResizeEvent *event)
{
    QMainWindow::resizeEvent(event);
    if (isVisible())
        m_saveLayout->start();
    // The toast is in no layout, so it must be placed by hand. One that is leaving is let be, as
    // placing it would pull it back up in mid-slide.
    if (m_toast->isVisible() && !m_toast->isLeaving())
        m_toast->place();
}

} // namespace Quorrel
