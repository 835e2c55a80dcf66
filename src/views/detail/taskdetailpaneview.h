#pragma once
// The editor of one task: title and notes drafts, status and priority chips, dates, tags,
// direct subtasks and the Obsidian link. Every change is one AppState edit; the parent hands
// in the re-parsed task through setTask(). Main thread.

#include <memory>

#include <QWidget>

#include "model/taskitem.h"

class QBoxLayout;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

namespace Quorrel {

class AppState;
class Clock;
class UrlOpener;

class TaskDetailPaneView final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TaskDetailPaneView)

public:
    TaskDetailPaneView(
        AppState &state, UrlOpener &urls, const TaskItem &task, QWidget *parent = nullptr);
    ~TaskDetailPaneView() override;

    const TaskItem &task() const { return m_task; }
    // Shows a newer copy of the task or another task. A draft the user changed is never
    // written onto another task: when the task it was typed for is still in its note,
    // unchanged, the draft is written there; when that task itself changed, the draft stays
    // in its field, and committing it later writes it only if the title it started from is
    // still the note's.
    void setTask(const TaskItem &task);

    // Writes whichever draft the user changed and has not been written yet, to its task
    // wherever the task now is in its note.
    void commitChangedDrafts();
    void commitTitle();
    void commitNotes();
    // Writes the title draft and clears the selection.
    void close();

Q_SIGNALS:
    void closed();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void loadDrafts();
    void loadTitle();
    void loadNotes();
    bool titleChanged() const;
    bool notesChanged() const;
    void commitPendingDrafts(const TaskItem &target);
    // The task as this editor's requested edits leave it, until the note comes back re-parsed:
    // the task every further edit is made for.
    const TaskItem &editTarget() const { return m_afterOwnEdit ? *m_afterOwnEdit : m_task; }
    // The unchanged copy of `task` in the published note, when exactly one line holds it.
    std::optional<TaskItem> publishedCopy(const TaskItem &task) const;
    void refresh();
    void rebuildStatus();
    void rebuildDates();
    void rebuildPriority();
    void rebuildTags();
    void rebuildSubtasks();
    void refreshStar();
    void fitTitleHeight();
    enum class DateField : quint8 { due, scheduled, start };
    void setDate(DateField field, const std::optional<QDateTime> &date);
    // The start of the day `days` calendar days after today (0 is today).
    void setDateInDays(DateField field, int days);
    QColor accent() const;

    AppState &m_state;
    UrlOpener &m_urls;
    // The date rows ask it for today: the day the lists and the edits go by.
    std::unique_ptr<Clock> m_clock;
    TaskItem m_task;
    bool m_hasInitialized = false;
    std::optional<TaskItem> m_afterOwnEdit;
    // What the drafts were loaded with (or last written), to tell typed text from untouched.
    QString m_loadedTitle;
    QString m_loadedNotes;
    // The task's title the title draft started from: the draft is written only while the
    // note still holds it.
    QString m_titleOrigin;
    QToolButton *m_star;
    QPlainTextEdit *m_title;
    QPlainTextEdit *m_notes;
    QLabel *m_notesPlaceholder;
    QWidget *m_statusBox;
    QWidget *m_dateBox;
    QWidget *m_priorityBox;
    QWidget *m_tagsSection;
    QWidget *m_tagsBox;
    QWidget *m_subtasksSection;
    QWidget *m_subtasksBox;
    QPushButton *m_open;
};

} // namespace Quorrel
