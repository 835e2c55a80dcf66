/*
 * Shows a search field above a list and reports which of the given choices was picked. Each change
 * of the search text goes to the model's filter, then the first remaining row becomes current. The
 * list's current row is the only state that counts: it enables the Choose button and is what
 * chosen() reads after the dialog closes.
 */
#include "shell/choicedialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace Quorrel {

ChoiceDialog::ChoiceDialog(const QString &title, const QString &label,
    QList<ChoiceListModel::Choice> choices, QWidget *parent)
    : QDialog(parent)
    , m_model(new ChoiceListModel(std::move(choices), this))
    , m_search(new QLineEdit(this))
    , m_list(new QListView(this))
{
    setObjectName(u"choiceDialog"_s);
    setWindowTitle(title);
    auto *layout = new QVBoxLayout(this);
    auto *prompt = new QLabel(label, this);
    prompt->setObjectName(u"choicePrompt"_s);
    prompt->setWordWrap(true);
    layout->addWidget(prompt);
    m_search->setObjectName(u"choiceSearch"_s);
    m_search->setPlaceholderText(u"Search"_s);
    m_search->setClearButtonEnabled(true);
    // Without it eventFilter() would not see the keys typed into the search field.
    m_search->installEventFilter(this);
    layout->addWidget(m_search);
    m_list->setObjectName(u"choiceList"_s);
    // Rows of one height are laid out without measuring each: a list of 100,000s stays quick.
    m_list->setUniformItemSizes(true);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    // Has to come before the connection to selectionModel() below, because setModel() gives the
    // view a new selection model.
    m_list->setModel(m_model);
    layout->addWidget(m_list, 1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    m_choose = buttons->button(QDialogButtonBox::Ok);
    m_choose->setText(u"Choose"_s);
    m_choose->setDefault(true);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_search, &QLineEdit::textChanged, this, &ChoiceDialog::search);
    connect(m_list, &QListView::activated, this, &QDialog::accept);
    connect(m_list->selectionModel(), &QItemSelectionModel::currentChanged, this,
        &ChoiceDialog::updateAcceptable);
    resize(520, 420);
    // textChanged has not fired yet, so this call makes the first row current and sets the
    // button's state.
    search({});
    m_search->setFocus();
}

std::optional<int> ChoiceDialog::chosen() const
{
    const QModelIndex current = m_list->currentIndex();
    if (!current.isValid())
        return std::nullopt;
    // Rows are those left by the filter: if positions 2 and 7 are shown, row 1 gives 7.
    return m_model->choiceAt(current.row());
}

void ChoiceDialog::search(const QString &text)
{
    m_model->setFilter(text);
    // The best guess is the first row: Return then takes it.
    if (m_model->rowCount() > 0)
        m_list->setCurrentIndex(m_model->index(0));
    // Needed besides the currentChanged connection: a model reset clears the current row without
    // that signal, so with no match the button would otherwise stay enabled.
    updateAcceptable();
}

void ChoiceDialog::updateAcceptable()
{
    m_choose->setEnabled(m_list->currentIndex().isValid());
}

bool ChoiceDialog::eventFilter(QObject *watched, QEvent *event)
{
    // The arrows and page keys move through the list while the search field keeps the focus.
    if (watched == m_search && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_PageUp
            || key == Qt::Key_PageDown) {
            // The list handles the key without taking the focus. Returning true then keeps the
            // search field from handling it as well; other keys, such as Home and End, stay with
            // the field.
            QApplication::sendEvent(m_list, event);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

} // namespace Quorrel
