#pragma once
// The rows of the "Switch List…" sheet: the lists that match its query, each with its symbol,
// and the highlighted one drawn on the highlight colour. Rows are made as the view asks for
// them, so that a vault of tens of thousands of notes fills the sheet at once. Main thread.

#include <optional>

#include <QAbstractListModel>
#include <QColor>
#include <QIcon>
#include <QList>

#include "model/tasklist.h"

namespace Quorrel {

class ListSwitcherModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ListSwitcherModel)

public:
    // The row's list id (QString).
    static constexpr int listIdRole = Qt::UserRole;
    // Every row's height.
    static constexpr int rowHeight = 32;

    explicit ListSwitcherModel(QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

    // The list shown at `row`, which must be one.
    const TaskList &list(int row) const
    {
        return m_lists.at(m_shown ? m_shown->at(row) : qsizetype(row));
    }
    // Shows these rows instead, the highlight on `highlighted`: one reset. `shown`: the places
    // in `lists` of the rows, when not every one. The lists are shared, not copied one by one:
    // a vault of a hundred thousand notes has as many.
    void setLists(
        const QList<TaskList> &lists, std::optional<QList<qsizetype>> shown, int highlighted);
    int highlighted() const { return m_highlighted; }
    // Moves the highlight: the two rows it leaves and reaches change, nothing else.
    void setHighlighted(int row);
    // The symbols of smart and of note lists and the highlight colour (after a theme change).
    void setLook(const QIcon &smartIcon, const QIcon &noteIcon, const QColor &highlight);

private:
    void rowChanged(int row);

    QList<TaskList> m_lists;
    std::optional<QList<qsizetype>> m_shown;
    int m_highlighted = 0;
    QIcon m_smartIcon;
    QIcon m_noteIcon;
    QColor m_highlight;
};

} // namespace Quorrel
