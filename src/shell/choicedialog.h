#pragma once
// The chooser an action's prompt shows for a task or list: a search field over a list of
// every choice, each with its note, that stays quick with a vault's 100,000s of tasks.
// Main thread.

#include <optional>

#include <QDialog>

#include "shell/choicelistmodel.h"

class QLineEdit;
class QListView;
class QPushButton;

namespace Quorrel {

class ChoiceDialog final : public QDialog {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChoiceDialog)

public:
    ChoiceDialog(const QString &title, const QString &label, QList<ChoiceListModel::Choice> choices,
        QWidget *parent = nullptr);

    // The chosen row's position in the given choices; none while no row is chosen.
    std::optional<int> chosen() const;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void search(const QString &text);
    void updateAcceptable();

    ChoiceListModel *m_model;
    QLineEdit *m_search;
    QListView *m_list;
    QPushButton *m_choose;
};

} // namespace Quorrel
