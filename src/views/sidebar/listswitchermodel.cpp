/*
 * Serves list rows to a view from a shared list of lists and, when a query narrows it, the places
 * of the matches in that list. setLists() replaces both and resets the view; setHighlighted() and
 * setLook() leave the rows alone and announce just the roles that changed.
 */
#include "views/sidebar/listswitchermodel.h"

#include <QBrush>
#include <QSize>

namespace Quorrel {

ListSwitcherModel::ListSwitcherModel(QObject *parent)
    : QAbstractListModel(parent)
{
}

int ListSwitcherModel::rowCount(const QModelIndex &parent) const
{
    // Rows have no children. An empty m_shown means that nothing matched and gives no rows; an
    // absent one gives all the lists.
    return parent.isValid() ? 0 : int(m_shown ? m_shown->size() : m_lists.size());
}

QVariant ListSwitcherModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= rowCount())
        return {};
    const TaskList &list = this->list(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return list.title();
    case Qt::DecorationRole:
        return list.kind() == TaskList::file ? m_noteIcon : m_smartIcon;
    case Qt::BackgroundRole:
        return index.row() == m_highlighted ? QVariant(QBrush(m_highlight)) : QVariant();
    case Qt::SizeHintRole:
        return QSize(0, rowHeight);
    case listIdRole:
        return list.id();
    default:
        return {};
    }
}

void ListSwitcherModel::setLists(
    const QList<TaskList> &lists, std::optional<QList<qsizetype>> shown, int highlighted)
{
    beginResetModel();
    m_lists = lists;
    m_shown = std::move(shown);
    m_highlighted = highlighted;
    endResetModel();
}

void ListSwitcherModel::setHighlighted(int row)
{
    if (row == m_highlighted)
        return;
    // The member changes before either row is announced, so a view that asks again at once finds
    // the old row plain and the new one highlighted.
    const int left = std::exchange(m_highlighted, row);
    rowChanged(left);
    rowChanged(row);
}

void ListSwitcherModel::setLook(
    const QIcon &smartIcon, const QIcon &noteIcon, const QColor &highlight)
{
    m_smartIcon = smartIcon;
    m_noteIcon = noteIcon;
    m_highlight = highlight;
    if (rowCount() > 0)
        Q_EMIT dataChanged(
            index(0), index(rowCount() - 1), { Qt::DecorationRole, Qt::BackgroundRole });
}

void ListSwitcherModel::rowChanged(int row)
{
    // The highlight can lie past the last row after the rows have shrunk, and no such row can be
    // announced.
    if (row >= 0 && row < rowCount())
        Q_EMIT dataChanged(index(row), index(row), { Qt::BackgroundRole });
}

} // namespace Quorrel
