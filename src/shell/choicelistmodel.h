#pragma once
// The entities an action's prompt offers, as the rows of the chooser's list: each title with
// the note it lives in, narrowed to those that hold the searched text. Main thread.

#include <vector>

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QStringList>

namespace Quorrel {

class ChoiceListModel final : public QAbstractListModel {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChoiceListModel)

public:
    struct Choice {
        QString id;
        QString title;
        // Where the entity lives (a task's note); may be empty.
        QString detail;
    };

    explicit ChoiceListModel(QList<Choice> choices, QObject *parent = nullptr);

    // Shows only the choices whose title or detail holds each word of `text`, case ignored;
    // every choice for a text without words.
    void setFilter(const QString &text);
    // The position in the given choices of the shown row.
    int choiceAt(int row) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;

private:
    static bool matches(const Choice &choice, const QStringList &words);

    const QList<Choice> m_choices;
    QString m_filter;
    // The shown choices' positions while the filter has words.
    std::vector<int> m_shown;
};

} // namespace Quorrel
