#pragma once
// The "Switch List…" sheet: a search field over the lists whose names contain the typed text;
// ↑/↓ move the highlight, Return or a click shows the list, Escape closes. It opens whenever
// the application state's showListSwitcher turns on and turns it off when it closes. Main
// thread.

#include <QDialog>
#include <QList>

#include "model/tasklist.h"

class QLineEdit;
class QListWidget;

namespace Quorrel {

class AppState;

class ListSwitcherOverlay final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListSwitcherOverlay)

public:
    // A sheet over `window` (the main window).
    ListSwitcherOverlay(AppState &appState, QWidget *window);

    // The lists whose name contains the query (spaces and tabs trimmed, any case), in the
    // order of the application's lists; all of them for an empty query.
    static QList<TaskList> filter(const QList<TaskList> &lists, const QString &query);

    QList<TaskList> filteredLists() const;
    int highlightedIndex() const { return m_highlightedIndex; }

    void reset();
    void moveHighlightDown();
    void moveHighlightUp();
    // Shows the highlighted list and closes; with no list at the highlight it stays open.
    void commit();
    void choose(int row);

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void refresh();
    void onPresentedChanged();

    AppState &m_appState;
    QLineEdit *m_field;
    QListWidget *m_results;
    int m_highlightedIndex = 0;
};

} // namespace Quorrel
