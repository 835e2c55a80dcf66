#pragma once
// The "Switch List…" sheet: a search field over the lists whose names contain the typed text;
// ↑/↓ move the highlight, Return or a click shows the list, Escape closes. The content of the
// sheet shown while the application state's showListSwitcher is on; closing turns that off.
// Main thread.

#include <QList>
#include <QWidget>

#include "model/tasklist.h"
#include "views/sidebar/listtitlesearch.h"

class QLineEdit;
class QListView;

namespace Quorrel {

class AppState;
class ListSwitcherModel;

class ListSwitcherOverlay final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListSwitcherOverlay)

public:
    // Starts empty, with the first row highlighted and the field focused.
    explicit ListSwitcherOverlay(AppState &appState, QWidget *parent = nullptr);

    // The lists whose name contains the query (spaces and tabs trimmed, any case), in the
    // order of the application's lists; all of them for an empty query.
    static QList<TaskList> filter(const QList<TaskList> &lists, const QString &query);

    QList<TaskList> filteredLists() const;
    int highlightedIndex() const;
    // How many list titles the last keystroke looked at.
    qsizetype titlesLookedAt() const { return m_search.titlesLookedAt(); }

    void reset();
    void moveHighlightDown();
    void moveHighlightUp();
    // Shows the highlighted list and closes; with no list at the highlight it stays open.
    void commit();
    void choose(int row);
    // Turns showListSwitcher off; the sheet's host closes.
    void close();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The rows for the query as it stands, the highlight kept on its row.
    void refresh();
    // The rows' symbols and highlight in the current theme.
    void applyLook();

    AppState &m_appState;
    QLineEdit *m_field;
    ListSwitcherModel *m_model;
    QListView *m_results;
    ListTitleSearch m_search;
};

} // namespace Quorrel
