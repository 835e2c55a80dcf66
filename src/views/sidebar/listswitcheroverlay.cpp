/*
 * Turns typing in one search field into a filtered list with a highlight and, on commit, into a
 * selected list. New text and changed lists both lead to refresh(), which has m_search find the
 * matching places and hands them to the model. The model also holds the highlight, so this class
 * keeps no copy of it. An event filter on the field takes the navigation keys before the field
 * sees them.
 */
#include "views/sidebar/listswitcheroverlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QSignalBlocker>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/listnavigation.h"
#include "model/text.h"
#include "views/sidebar/listswitchermodel.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

constexpr int sheetWidth = 480;
// Ten rows at the model's rowHeight of 32; longer results scroll.
constexpr int maxResultsHeight = 320;
constexpr int symbolSize = 16;

} // namespace

ListSwitcherOverlay::ListSwitcherOverlay(AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_field(new QLineEdit(this))
    , m_model(new ListSwitcherModel(this))
    , m_results(new QListView(this))
{
    setObjectName(u"listSwitcher"_s);
    setFixedWidth(sheetWidth);

    auto *search = new QHBoxLayout;
    search->setContentsMargins(12, 12, 12, 12);
    search->setSpacing(8);
    auto *glass = new QLabel(this);
    glass->setPixmap(Symbols::pixmap(u"magnifyingglass"_s, ViewStyle::secondary(palette()),
        QSize(symbolSize, symbolSize), devicePixelRatioF()));
    search->addWidget(glass);
    m_field->setObjectName(u"listSwitcherField"_s);
    m_field->setPlaceholderText(tr("Jump to list…"));
    m_field->setFrame(false);
    // Plain: no box of its own on the sheet.
    m_field->setStyleSheet(u"QLineEdit { background: transparent; }"_s);
    m_field->installEventFilter(this);
    search->addWidget(m_field, 1);

    auto *divider = new QFrame(this);
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Plain);
    ViewStyle::setForeground(divider, ViewStyle::separator(palette()));

    m_results->setObjectName(u"listSwitcherResults"_s);
    m_results->setModel(m_model);
    // Every row is as high as the others: laying out tens of thousands asks none of them.
    m_results->setUniformItemSizes(true);
    m_results->setMaximumHeight(maxResultsHeight);
    m_results->setFrameShape(QFrame::NoFrame);
    // The highlight is painted through the model's background role, so a selection of the view's
    // own would be a second, competing mark.
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    // A click on a row leaves the focus in the field, where the keys are caught.
    m_results->setFocusPolicy(Qt::NoFocus);
    m_results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_results->setIconSize(QSize(symbolSize, symbolSize));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(search);
    layout->addWidget(divider);
    layout->addWidget(m_results);

    // The highlight returns to the first row before the rows are replaced, because refresh()
    // passes on whatever highlight the model holds.
    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_model->setHighlighted(0);
        refresh();
    });
    connect(m_results, &QListView::clicked, this,
        [this](const QModelIndex &index) { choose(index.row()); });
    // Here the highlight keeps its row number, not its list: if a list is added above it, another
    // list is highlighted.
    connect(&m_appState.navigation(), &ListNavigation::listsChanged, this,
        &ListSwitcherOverlay::refresh);
    connect(
        &m_appState.appearance(), &Appearance::themeChanged, this, &ListSwitcherOverlay::applyLook);
    applyLook();
    reset();
}

// Keeps nothing between calls: a query that isn't blank has a new search lower-case all the titles
// each time, whereas refresh() goes through m_search and its stored titles.
QList<TaskList> ListSwitcherOverlay::filter(const QList<TaskList> &lists, const QString &query)
{
    if (Text::trimmed(query).isEmpty())
        return lists;
    QList<TaskList> matching;
    for (const qsizetype at : ListTitleSearch().matching(lists, query))
        matching.append(lists.at(at));
    return matching;
}

QList<TaskList> ListSwitcherOverlay::filteredLists() const
{
    QList<TaskList> lists;
    for (int row = 0; row < m_model->rowCount(); ++row)
        lists.append(m_model->list(row));
    return lists;
}

int ListSwitcherOverlay::highlightedIndex() const
{
    return m_model->highlighted();
}

void ListSwitcherOverlay::reset()
{
    // Without this, clearing a field with text in it would run refresh() through textChanged and
    // then once more below.
    const QSignalBlocker quiet(m_field);
    m_field->clear();
    m_model->setHighlighted(0);
    refresh();
    m_field->setFocus();
}

void ListSwitcherOverlay::moveHighlightDown()
{
    const int last = m_model->rowCount() - 1;
    // With three rows, 1 moves to 2 and 2 stays. With none, last is -1 and the outer max() holds
    // the highlight at 0.
    m_model->setHighlighted(std::max(0, std::min(last, highlightedIndex() + 1)));
}

void ListSwitcherOverlay::moveHighlightUp()
{
    m_model->setHighlighted(std::max(0, highlightedIndex() - 1));
}

void ListSwitcherOverlay::commit()
{
    const int row = highlightedIndex();
    // When nothing matches, the highlight is 0 and so is the row count, so Return ends here.
    if (row < 0 || row >= m_model->rowCount())
        return;
    m_appState.navigation().selectList(m_model->list(row).id());
    close();
}

void ListSwitcherOverlay::choose(int row)
{
    // commit() takes its row from the highlight, so the clicked row has to become that first.
    m_model->setHighlighted(row);
    commit();
}

void ListSwitcherOverlay::close()
{
    m_appState.setShowListSwitcher(false);
}

void ListSwitcherOverlay::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_field->setFocus();
}

bool ListSwitcherOverlay::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_field && event->type() == QEvent::KeyPress) {
        // Modifiers aren't looked at, so Shift+Return commits too. Returning true keeps the key
        // from the field.
        switch (static_cast<QKeyEvent *>(event)->key()) {
        case Qt::Key_Down:
            moveHighlightDown();
            return true;
        case Qt::Key_Up:
            moveHighlightUp();
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            commit();
            return true;
        case Qt::Key_Escape:
            close();
            return true;
        default:
            break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ListSwitcherOverlay::refresh()
{
    // Passed on as it is: the search knows an unchanged set by its shared data, and a list built
    // anew would have its titles lower-cased again.
    const QList<TaskList> &lists = m_appState.navigation().lists();
    const QString &query = m_field->text();
    // A blank query needs no places, so the search isn't asked and keeps its last query and
    // matches.
    m_model->setLists(lists,
        Text::trimmed(query).isEmpty() ? std::nullopt
                                       : std::optional(m_search.matching(lists, query)),
        highlightedIndex());
}

void ListSwitcherOverlay::applyLook()
{
    // The icons are made in a given colour, so a new theme or palette needs new ones.
    m_model->setLook(
        Symbols::icon(u"sun.max.fill"_s, ViewStyle::named(ViewStyle::Named::orange, palette())),
        Symbols::icon(u"doc.text"_s, ViewStyle::secondary(palette())),
        ViewStyle::withOpacity(ThemeColors::accent(m_appState.appearance().theme()), 0.2));
}

} // namespace Quorrel
