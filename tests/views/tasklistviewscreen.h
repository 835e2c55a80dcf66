// What the task list view's tests share: a note with headings, tags and a subtask, and a
// screen showing a started state's list in a task list view.
#pragma once

#include <memory>

#include <QFile>

#include "app/appstate.h"
#include "app/listnavigation.h"
#include "app/tasklistmodel.h"
#include "testlib/appharness.h"
#include "testlib/recordingurlopener.h"
#include "views/tasklist/tasklistview.h"
#include "views/tasklist/taskrowdelegate.h"
#include "views/tasklist/taskrowsview.h"

namespace Quorrel::Test {

inline const char16_t *const projectNote = u"- [x] A\n"
                                           u"- [ ] B #home\n"
                                           u"## Plan\n"
                                           u"- [ ] C #home #work\n"
                                           u"- [x] D\n"
                                           u"    - [ ] D1\n"
                                           u"- [ ] E\n";

template <typename T> T *child(QWidget &parent, const QString &name)
{
    T *found = parent.findChild<T *>(name);
    if (!found)
        qWarning("no child %s", qPrintable(name));
    return found;
}

// A screen over a started state with one vault.
struct Screen {
    explicit Screen(std::initializer_list<TempVault::Note> notes)
        : folder(notes)
    {
        vault = harness.vaultFor(folder);
        state = &harness.startWith({ vault });
        view = std::make_unique<TaskListView>(*state, urls);
        view->resize(700, 600);
        view->show();
    }
    void showList(const QString &fileName)
    {
        for (const TaskList &list : state->navigation().lists()) {
            if (list.kind() == TaskList::file && list.displayName() == fileName)
                state->navigation().selectList(list.id());
        }
    }
    QPoint pointOf(int row, QRectF TaskRowDelegate::Geometry::*part) const
    {
        TaskRowsView *rows = view->rowsView();
        const QModelIndex index = view->model()->index(row);
        const QRect rect = rows->visualRect(index);
        return (view->delegate()->geometry(rect, view->model()->row(row)).*part).center().toPoint();
    }

    // The note's text once every queued edit is written and re-read.
    QString settledText(const QString &name)
    {
        state->waitUntilIdleForTesting();
        QFile file(folder.path(name));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    // The shown row of the task with that text.
    int rowOf(const QString &text) const
    {
        const QList<TaskListRow> &rows = view->model()->rows();
        for (qsizetype i = 0; i < rows.size(); ++i) {
            if (rows[i].kind == TaskListRow::Kind::task && rows[i].task->text == text)
                return int(i);
        }
        return -1;
    }
    TaskItem taskNamed(const QString &text) const { return *view->model()->row(rowOf(text)).task; }

    TempVault folder;
    AppHarness harness;
    Test::RecordingUrlOpener urls;
    Vault vault;
    AppState *state = nullptr;
    std::unique_ptr<TaskListView> view;
};

} // namespace Quorrel::Test
