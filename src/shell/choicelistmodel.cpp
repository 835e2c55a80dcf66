/*
 * Serves a fixed list of choices as rows, narrowed by a search text. setFilter() stores the
 * positions of the matching choices in m_shown, and choiceAt() and rowCount() go through them.
 * With an empty filter m_shown is unused and a row is its own position, so the full list needs no
 * index.
 */
#include "shell/choicelistmodel.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

ChoiceListModel::ChoiceListModel(QList<Choice> choices, QObject *parent)
    : QAbstractListModel(parent)
    , m_choices(std::move(choices))
{
}

bool ChoiceListModel::matches(const Choice &choice, const QStringList &words)
{
    for (const QString &word : words) {
        // The words may be spread over both fields: "standup monday" matches the title "Standup"
        // with the detail "Monday".
        if (!choice.title.contains(word, Qt::CaseInsensitive)
            && !choice.detail.contains(word, Qt::CaseInsensitive))
            return false;
    }
    return true;
}

void ChoiceListModel::setFilter(const QString &text)
{
    // Extra blanks are removed first, so typing a trailing space causes no reset.
    const QString filter = text.simplified();
    if (filter == m_filter)
        return;
    const QStringList words = filter.split(u' ', Qt::SkipEmptyParts);
    beginResetModel();
    // From "sta" to "stan b" each old word stays or grows, so a row already left out can't match
    // again. From "sta" to "ta" it could, which takes a full pass.
    if (words.isEmpty()) {
        m_shown.clear();
        m_shown.shrink_to_fit();
    } else if (!m_filter.isEmpty() && filter.startsWith(m_filter, Qt::CaseInsensitive)) {
        // Typing on only narrows what is shown: just those rows need a look.
        std::erase_if(m_shown, [&](int index) { return !matches(m_choices.at(index), words); });
    } else {
        m_shown.clear();
        for (int index = 0; index < int(m_choices.size()); ++index) {
            if (matches(m_choices.at(index), words))
                m_shown.push_back(index);
        }
    }
    m_filter = filter;
    endResetModel();
}

int ChoiceListModel::choiceAt(int row) const
{
    return m_filter.isEmpty() ? row : m_shown.at(size_t(row));
}

int ChoiceListModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid())
        return 0;
    return m_filter.isEmpty() ? int(m_choices.size()) : int(m_shown.size());
}

QVariant ChoiceListModel::data(const QModelIndex &index, int role) const
{
    // The row check comes before choiceAt(), which expects a shown row.
    if (!index.isValid() || index.row() >= rowCount()
        || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return {};
    const Choice &choice = m_choices.at(choiceAt(index.row()));
    // Titles repeat across notes (a daily note's "Standup"): the note tells them apart.
    return choice.detail.isEmpty() ? choice.title : choice.title + u"  —  "_s + choice.detail;
}

} // namespace Quorrel
