#pragma once
// The screen of one list: its name and counts, the composer that captures into the list's
// note, the search field and tag chips, and the tasks as virtualised rows in Today's
// sections, a note's heading groups or one column, or an empty state. Main thread.

#include <optional>

#include <QList>
#include <QWidget>

#include "model/sharedtask.h"
#include "model/taskitem.h"
#include "model/tasklist.h"
#include "model/taskref.h"
#include "views/tasklist/taskdragpayload.h"

class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QStackedWidget;
class QToolButton;
class QHBoxLayout;

namespace Quorrel {

class AppState;
struct ListTally;
class EmptyStateView;
class TaskListModel;
class TaskRowDelegate;
class TaskRowsView;
class ThemedBackground;
class UrlOpener;

class TaskListView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskListView)

public:
    // Shows `state`'s active list and follows it; every edit goes through `state`, and "Open in
    // Obsidian" through `urls`. Both must outlive the screen.
    TaskListView(AppState &state, UrlOpener &urls, QWidget *parent = nullptr);
    ~TaskListView() override;

    struct EmptyTexts {
        QString title;
        QString message;
        QString systemImage;
        friend bool operator==(const EmptyTexts &, const EmptyTexts &) = default;
    };
    static EmptyTexts emptyTexts(TaskList::Kind kind, bool filterActive);
    static QString composerPlaceholder(const TaskList &list);
    static constexpr int tagChipLimit = 8;

    TaskListModel *model() const { return m_model; }
    TaskRowDelegate *delegate() const { return m_delegate; }
    TaskRowsView *rowsView() const { return m_rows; }

    // Captures the composer's text into the list's note.
    void submitDraft();
    void toggleTag(const QString &tag);
    // A drop of tasks on the row of `target`: a reorder within its note, a move into it from
    // another note of the vault; false (nothing happens) for its own line, for no payload and
    // for a note outside the selected vault.
    bool handleDrop(const QList<TaskDragPayload> &payloads, const TaskItem &target);
    // The row's context menu, owned by the caller.
    QMenu *contextMenuFor(const TaskItem &task);
    void cycleStatus(const TaskItem &task);
    void toggleStar(const TaskItem &task);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void buildHeader(QWidget *surface);
    void buildComposer(QWidget *surface);
    void buildFilters(QWidget *surface);
    void refresh();
    // `tally`: what the shown tasks hold, counted once per refresh.
    void refreshTags(const ListTally &tally);
    // One style sheet for every chip, in the theme's colours.
    void styleTagRow();
    void refreshSelection();
    void applyTheme();
    std::optional<TaskItem> selectedTask() const;

    AppState &m_state;
    UrlOpener &m_urls;
    TaskListModel *m_model;
    TaskRowDelegate *m_delegate;
    ThemedBackground *m_surface;
    QLabel *m_title = nullptr;
    QLabel *m_openCount = nullptr;
    QLabel *m_dot = nullptr;
    QLabel *m_doneCount = nullptr;
    QWidget *m_composer = nullptr;
    QLabel *m_composerIcon = nullptr;
    QLineEdit *m_composerField = nullptr;
    QWidget *m_filters = nullptr;
    QLineEdit *m_searchField = nullptr;
    QToolButton *m_searchClear = nullptr;
    QWidget *m_tagRow = nullptr;
    QHBoxLayout *m_tagLayout = nullptr;
    // The chips shown, in order; then the clear button.
    QList<QPushButton *> m_tagChips;
    QPushButton *m_tagClear = nullptr;
    QStackedWidget *m_content = nullptr;
    TaskRowsView *m_rows = nullptr;
    EmptyStateView *m_empty = nullptr;
    std::optional<TaskList> m_list;
    std::optional<TaskRef> m_selected;
};

} // namespace Quorrel
