#pragma once
// The application state: owns the parts the program runs on (the vault session, the list
// navigation, the edit pipeline, the appearance) and keeps what the window publishes besides
// them (the selected task, the list switcher, the focus requests). Main thread, like its parts.

#include <chrono>
#include <memory>
#include <optional>

#include <QObject>

#include "app/appservices.h"
#include "app/backgroundwork.h"
#include "model/taskitem.h"
#include "model/taskref.h"

namespace Quorrel {

class Appearance;
class EditPipeline;
class ListNavigation;
class VaultSession;

class AppState final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(AppState)

    // Published fields: each notifies through its own signal, always on the main thread.
    Q_PROPERTY(std::optional<Quorrel::TaskRef> selectedTaskRef READ selectedTaskRef WRITE
            setSelectedTaskRef NOTIFY selectedTaskRefChanged)
    Q_PROPERTY(bool showListSwitcher READ showListSwitcher WRITE setShowListSwitcher NOTIFY
            showListSwitcherChanged)
    Q_PROPERTY(int requestComposerFocusTick READ requestComposerFocusTick WRITE
            setRequestComposerFocusTick NOTIFY requestComposerFocusTickChanged)
    Q_PROPERTY(int requestSearchFocusTick READ requestSearchFocusTick WRITE
            setRequestSearchFocusTick NOTIFY requestSearchFocusTickChanged)

public:
    // Builds the parts (the appearance reads the theme); touches no vault. The creator calls
    // session().start() next (the shell right away; tests once their observers are connected).
    explicit AppState(const AppServices &services, QObject *parent = nullptr);
    // Stops indexing (the identity store saves what is pending).
    ~AppState() override;
    // What destroying the state does besides freeing it, for a process that ends without:
    // stops indexing (the cache save handed over), and waits for the reconcile passes and the
    // list work still queued, which use the services.
    void stopBackgroundWork();

    // ---- The parts ----
    // The vaults, the selection and its grants, the indexing life cycle.
    VaultSession &session() const { return *m_session; }
    // The tasks on show, their lists, the shown list with its history and filters.
    ListNavigation &navigation() const { return *m_navigation; }
    // Edits, undo and redo, the error toast.
    EditPipeline &edits() const { return *m_edits; }
    // The colour theme.
    Appearance &appearance() const { return *m_appearance; }

    // ---- Published fields (read on the main thread) ----
    const std::optional<TaskRef> &selectedTaskRef() const { return m_selectedTaskRef; }
    bool showListSwitcher() const { return m_showListSwitcher; }
    // Incremented to ask the list screen to focus its composer or its search field.
    int requestComposerFocusTick() const { return m_requestComposerFocusTick; }
    int requestSearchFocusTick() const { return m_requestSearchFocusTick; }

    void setSelectedTaskRef(const std::optional<TaskRef> &ref);
    void setShowListSwitcher(bool show);
    void setRequestComposerFocusTick(int tick);
    void setRequestSearchFocusTick(int tick);

    // The task selectedTaskRef points at, searched through subtasks, filters ignored.
    std::optional<TaskItem> selectedTask() const;

    // ---- For tests ----
    // Runs the event loop until queued edits, re-parses, publications, the reconcile queue and
    // the cache saves are all idle; false when `timeout` passed first.
    bool waitUntilIdleForTesting(std::chrono::milliseconds timeout = std::chrono::seconds(60));

Q_SIGNALS:
    void selectedTaskRefChanged();
    void showListSwitcherChanged();
    void requestComposerFocusTickChanged();
    void requestSearchFocusTickChanged();

private:
    const AppServices m_services;

    std::optional<TaskRef> m_selectedTaskRef;
    bool m_showListSwitcher = false;
    int m_requestComposerFocusTick = 0;
    int m_requestSearchFocusTick = 0;

    // Counted by every part, for waitUntilIdleForTesting.
    BackgroundWork m_work;
    // In the order they need each other; they go in the reverse one.
    std::unique_ptr<ListNavigation> m_navigation;
    std::unique_ptr<VaultSession> m_session;
    std::unique_ptr<EditPipeline> m_edits;
    std::unique_ptr<Appearance> m_appearance;
};

} // namespace Quorrel
