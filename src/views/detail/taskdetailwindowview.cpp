#include "views/detail/taskdetailwindowview.h"

#include <QStackedLayout>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/listnavigation.h"
#include "app/vaultsession.h"
#include "views/detail/taskdetailpaneview.h"
#include "views/placeholders/emptystateview.h"
#include "views/style/themedbackground.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

TaskDetailWindowView::TaskDetailWindowView(AppState &state, UrlOpener &urls, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_urls(urls)
{
    setObjectName(u"taskDetailWindowView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *background = new ThemedBackground(ThemedBackground::Kind::canvas, this);
    background->setTheme(state.appearance().theme());
    connect(&state.appearance(), &Appearance::themeChanged, background,
        [background, &state] { background->setTheme(state.appearance().theme()); });
    outer->addWidget(background);
    m_stack = new QStackedLayout(background);
    m_empty = new EmptyStateView(u"No task selected"_s,
        u"Click any task in the main window to see it here."_s, u"checkmark.bubble"_s, background);
    m_empty->setObjectName(u"noTaskSelected"_s);
    m_stack->addWidget(m_empty);
    connect(&state, &AppState::selectedTaskRefChanged, this, &TaskDetailWindowView::follow);
    connect(&state.navigation(), &ListNavigation::tasksByFileChanged, this,
        &TaskDetailWindowView::follow);
    connect(
        &state.session(), &VaultSession::selectedVaultChanged, this, &TaskDetailWindowView::follow);
    follow();
}

void TaskDetailWindowView::follow()
{
    const std::optional<TaskItem> task = m_state.selectedTask();
    if (!task) {
        if (m_pane) {
            // Each selection gets a fresh editor; what was typed in this one is kept first,
            // before hiding it takes the focus from a field, whose commit would not look
            // for a task that moved. Deleted later, as this may run inside its own close().
            m_pane->commitChangedDrafts();
            m_stack->removeWidget(m_pane);
            m_pane->hide();
            m_pane->deleteLater();
            m_pane = nullptr;
        }
        m_stack->setCurrentWidget(m_empty);
        return;
    }
    if (m_pane) {
        m_pane->setTask(*task);
    } else {
        m_pane = new TaskDetailPaneView(m_state, m_urls, *task, m_empty->parentWidget());
        m_stack->addWidget(m_pane);
    }
    m_stack->setCurrentWidget(m_pane);
}

} // namespace Quorrel
