#include "views/sidebar/listswitcheroverlay.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/listnavigation.h"
#include "model/text.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

constexpr int sheetWidth = 480;
constexpr int maxResultsHeight = 320;
constexpr int symbolSize = 16;

} // namespace

ListSwitcherOverlay::ListSwitcherOverlay(AppState &appState, QWidget *parent)
    : QWidget(parent)
    , m_appState(appState)
    , m_field(new QLineEdit(this))
    , m_results(new QListWidget(this))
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
    m_results->setMaximumHeight(maxResultsHeight);
    m_results->setFrameShape(QFrame::NoFrame);
    m_results->setSelectionMode(QAbstractItemView::NoSelection);
    m_results->setFocusPolicy(Qt::NoFocus);
    m_results->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_results->setIconSize(QSize(symbolSize, symbolSize));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addLayout(search);
    layout->addWidget(divider);
    layout->addWidget(m_results);

    connect(m_field, &QLineEdit::textChanged, this, [this] {
        m_highlightedIndex = 0;
        refresh();
    });
    connect(m_results, &QListWidget::itemClicked, this,
        [this](QListWidgetItem *item) { choose(m_results->row(item)); });
    connect(&m_appState.navigation(), &ListNavigation::listsChanged, this,
        &ListSwitcherOverlay::refresh);
    connect(
        &m_appState.appearance(), &Appearance::themeChanged, this, &ListSwitcherOverlay::refresh);
    reset();
}

QList<TaskList> ListSwitcherOverlay::filter(const QList<TaskList> &lists, const QString &query)
{
    const QString needle = Text::lowerDefault(Text::trimmed(query));
    if (needle.isEmpty())
        return lists;
    QList<TaskList> matching;
    for (const TaskList &list : lists) {
        if (Text::lowerDefault(list.title()).contains(needle))
            matching.append(list);
    }
    return matching;
}

QList<TaskList> ListSwitcherOverlay::filteredLists() const
{
    return filter(m_appState.navigation().lists(), m_field->text());
}

void ListSwitcherOverlay::reset()
{
    m_field->clear();
    m_highlightedIndex = 0;
    refresh();
    m_field->setFocus();
}

void ListSwitcherOverlay::moveHighlightDown()
{
    const int last = int(filteredLists().size()) - 1;
    m_highlightedIndex = std::max(0, std::min(last, m_highlightedIndex + 1));
    refresh();
}

void ListSwitcherOverlay::moveHighlightUp()
{
    m_highlightedIndex = std::max(0, m_highlightedIndex - 1);
    refresh();
}

void ListSwitcherOverlay::commit()
{
    const QList<TaskList> lists = filteredLists();
    if (m_highlightedIndex < 0 || m_highlightedIndex >= lists.size())
        return;
    m_appState.navigation().selectList(lists.at(m_highlightedIndex).id());
    close();
}

void ListSwitcherOverlay::choose(int row)
{
    m_highlightedIndex = row;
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
    const QList<TaskList> lists = filteredLists();
    const QColor highlight
        = ViewStyle::withOpacity(ThemeColors::accent(m_appState.appearance().theme()), 0.2);
    const QIcon smartIcon
        = Symbols::icon(u"sun.max.fill"_s, ViewStyle::named(ViewStyle::Named::orange, palette()));
    const QIcon noteIcon = Symbols::icon(u"doc.text"_s, ViewStyle::secondary(palette()));
    m_results->clear();
    for (int i = 0; i < lists.size(); ++i) {
        const TaskList &list = lists.at(i);
        auto *item = new QListWidgetItem(
            list.kind() == TaskList::file ? noteIcon : smartIcon, list.title(), m_results);
        item->setData(Qt::UserRole, list.id());
        item->setSizeHint(QSize(0, 32));
        if (i == m_highlightedIndex)
            item->setBackground(highlight);
    }
}

} // namespace Quorrel
