/*
 * Shows the active list as a header with counts, a field for new tasks, search and tag filters,
 * and either the rows or an empty-state page. Data flows one way: clicks, typing and drops go to
 * the navigation or edit objects of the shared AppState, and their signals bring the result back
 * through refresh(), refreshSelection() or applyTheme(). The list last shown and the selection are
 * kept as copies, which submitDraft() and selectedTask() rely on. The constructor builds all
 * widgets before the first applyTheme(), since that reaches into each part.
 */
#include "views/tasklist/tasklistview.h"

#include <utility>

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/appearance.h"
#include "app/appstate.h"
#include "app/editpipeline.h"
#include "app/listnavigation.h"
#include "app/listqueries.h"
#include "app/listtally.h"
#include "app/tasklistmodel.h"
#include "app/vaultsession.h"
#include "model/capturesyntax.h"
#include "model/text.h"
#include "vault/obsidian/obsidianlink.h"
#include "views/placeholders/emptystateview.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/themedbackground.h"
#include "views/style/viewstyle.h"
#include "views/tasklist/taskrowdelegate.h"
#include "views/tasklist/taskrowformat.h"
#include "views/tasklist/taskrowsview.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Plain text is forced because QLabel otherwise guesses the format: a list titled "<b>Plan</b>"
// would turn bold instead of showing its brackets.
QLabel *textLabel(const QString &objectName, const QFont &font, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setTextFormat(Qt::PlainText);
    label->setFont(font);
    return label;
}

} // namespace

// The state and the opener are used by reference and must outlive this view. The delegate gets a
// function, not a date context, so it can ask for the current one whenever it needs it.
TaskListView::TaskListView(AppState &state, UrlOpener &urls, QWidget *parent)
    : QWidget(parent)
    , m_state(state)
    , m_urls(urls)
    , m_model(new TaskListModel(this))
    , m_delegate(new TaskRowDelegate([&state] { return state.navigation().dateContext(); }, this))
    , m_surface(new ThemedBackground(ThemedBackground::Kind::canvas, this))
{
    setObjectName(u"taskListView"_s);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->addWidget(m_surface);
    // This layout has to exist before the three builders run, as each appends its part through
    // surface->layout(). The order of the calls is therefore the order on screen, top to bottom,
    // with the stacked content last and taking all spare height.
    auto *layout = new QVBoxLayout(m_surface);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    buildHeader(m_surface);
    buildComposer(m_surface);
    buildFilters(m_surface);

    m_content = new QStackedWidget(m_surface);
    m_content->setObjectName(u"taskListContent"_s);
    m_rows = new TaskRowsView(m_model, m_delegate, m_content);
    m_empty = new EmptyStateView({}, {}, {}, m_content);
    m_empty->setContentsMargins(0, 64, 0, 0);
    m_content->addWidget(m_rows);
    m_content->addWidget(m_empty);
    layout->addWidget(m_content, 1);

    connect(m_delegate, &TaskRowDelegate::statusClicked, this,
        [this](const TaskItem &task) { m_state.edits().toggleCompletion(task); });
    connect(m_delegate, &TaskRowDelegate::starClicked, this, &TaskListView::toggleStar);
    // Choosing a row only writes to the shared state. The highlight follows when
    // selectedTaskRefChanged calls refreshSelection(), so a selection made elsewhere takes the
    // same path.
    connect(m_delegate, &TaskRowDelegate::rowClicked, this, [this](const TaskItem &task) {
        m_state.setSelectedTaskRef(TaskRef { task.sourceFile, task.lineIndex });
    });
    connect(m_rows, &TaskRowsView::taskChosen, this, [this](const TaskItem &task) {
        m_state.setSelectedTaskRef(TaskRef { task.sourceFile, task.lineIndex });
    });
    connect(m_rows, &TaskRowsView::completionToggled, this,
        [this](const TaskItem &task) { m_state.edits().toggleCompletion(task); });
    connect(m_rows, &TaskRowsView::tasksDropped, this, &TaskListView::handleDrop);
    connect(m_rows, &TaskRowsView::contextMenuRequested, this,
        [this](const TaskItem &task, const QPoint &at) {
            // popup() returns at once, so the menu must live on the heap after this handler ends.
            // Deleting it on close keeps used menus from piling up under this view, their parent.
            QMenu *menu = contextMenuFor(task);
            menu->setAttribute(Qt::WA_DeleteOnClose);
            menu->popup(at);
        });

    auto *cycle = new QAction(u"Cycle status"_s, this);
    cycle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    // The shortcut works while the focus is on this view or any widget inside it, the text fields
    // included. It depends on addAction() below, as an action that belongs to no widget never sees
    // its keys.
    cycle->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(cycle, &QAction::triggered, this, [this] {
        if (const std::optional<TaskItem> task = selectedTask())
            cycleStatus(*task);
    });
    addAction(cycle);

    m_model->setHelpers(&m_state.navigation().helpers());
    // New tasks always come with new lists: one refresh per publication.
    for (auto changed : { &ListNavigation::listsChanged, &ListNavigation::searchQueryChanged,
             &ListNavigation::tagFilterChanged })
        connect(&m_state.navigation(), changed, this, &TaskListView::refresh);
    connect(&m_state.navigation(), &ListNavigation::tasksByFileChanged, m_model,
        &TaskListModel::forgetListAway);
    connect(&m_state.navigation(), &ListNavigation::activeListIdChanged, this, [this] {
        // A new list takes the keyboard away from the search field.
        if (m_searchField->hasFocus())
            m_searchField->clearFocus();
        refresh();
    });
    connect(&m_state, &AppState::selectedTaskRefChanged, this, &TaskListView::refreshSelection);
    connect(&m_state.appearance(), &Appearance::themeChanged, this, &TaskListView::applyTheme);
    // The signal is a request, and isVisible() decides if it can be met: the composer is hidden
    // for the completed list, and giving a hidden field the focus would lead keys to a place the
    // user can't see.
    connect(&m_state, &AppState::requestComposerFocusTickChanged, this, [this] {
        if (m_composer->isVisible())
            m_composerField->setFocus(Qt::ShortcutFocusReason);
    });
    connect(&m_state, &AppState::requestSearchFocusTickChanged, this, [this] {
        if (m_filters->isVisible())
            m_searchField->setFocus(Qt::ShortcutFocusReason);
    });

    // Colours come first and rows last, so the first rows are laid out with the theme and the
    // selection already known to the delegate.
    applyTheme();
    refreshSelection();
    refresh();
}

TaskListView::~TaskListView()
{
    // Closing a top-level view moves the focus while QWidget's destructor runs, after this
    // object's members are gone; the focus handler must not reach them then.
    disconnect(qApp, &QApplication::focusChanged, this, nullptr);
}

void TaskListView::buildHeader(QWidget *surface)
{
    auto *header = new QWidget(surface);
    header->setObjectName(u"taskListHeader"_s);
    auto *row = new QHBoxLayout(header);
    row->setContentsMargins(32, 16, 32, 8);
    m_title = textLabel(u"listTitle"_s, ViewStyle::roundedFont(30, QFont::Bold), header);
    m_openCount = textLabel(u"openCount"_s, ViewStyle::roundedFont(13, QFont::Medium), header);
    m_dot = textLabel(u"countDot"_s, ViewStyle::roundedFont(13), header);
    m_dot->setText(u"·"_s);
    m_doneCount = textLabel(u"doneCount"_s, ViewStyle::roundedFont(13), header);
    row->addWidget(m_title, 0, Qt::AlignBaseline);
    row->addStretch(1);
    auto *counts = new QHBoxLayout;
    // The counts sit in a layout of their own so that their gap of 6 is independent of the header
    // row's spacing.
    counts->setSpacing(6);
    counts->addWidget(m_openCount);
    counts->addWidget(m_dot);
    counts->addWidget(m_doneCount);
    row->addLayout(counts);
    surface->layout()->addWidget(header);
}

void TaskListView::buildComposer(QWidget *surface)
{
    auto *holder = new QWidget(surface);
    auto *outer = new QVBoxLayout(holder);
    outer->setContentsMargins(32, 16, 32, 16);
    // m_composer is the outer holder, so hiding it takes the margins away too. The painted box is
    // its child named "composer", which applyTheme() finds by that name and uses without a check;
    // renaming one means renaming the other and the style-sheet selectors.
    m_composer = holder;
    auto *frame = new QWidget(holder);
    frame->setObjectName(u"composer"_s);
    // Makes a plain widget paint the background and border its style sheet gives it.
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setToolTip(u"Inline shortcuts: !high / !med / !low for priority, 📅 today / tomorrow "
                      u"/ fri / yyyy-MM-dd for due date"_s);
    auto *row = new QHBoxLayout(frame);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(12);
    m_composerIcon = new QLabel(frame);
    m_composerIcon->setObjectName(u"composerIcon"_s);
    m_composerField = new QLineEdit(frame);
    m_composerField->setObjectName(u"composerField"_s);
    m_composerField->setFrame(false);
    m_composerField->setFont(ViewStyle::roundedFont(14));
    m_composerField->setAttribute(Qt::WA_MacShowFocusRect, false);
    row->addWidget(m_composerIcon);
    row->addWidget(m_composerField, 1);
    outer->addWidget(frame);
    surface->layout()->addWidget(holder);
    connect(m_composerField, &QLineEdit::returnPressed, this, &TaskListView::submitDraft);
    // Routes the field's events through eventFilter(), which hands unused Undo and Redo keys on to
    // the window.
    m_composerField->installEventFilter(this);
    // The outline follows the field's focus.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *old, QWidget *now) {
        // The signal reports every focus move in the application, so moves that neither leave nor
        // enter this field are dropped before the costly restyling.
        if (old == m_composerField || now == m_composerField)
            applyTheme();
    });
}

void TaskListView::buildFilters(QWidget *surface)
{
    m_filters = new QWidget(surface);
    m_filters->setObjectName(u"filterArea"_s);
    auto *column = new QVBoxLayout(m_filters);
    column->setContentsMargins(32, 0, 32, 16);
    column->setSpacing(12);

    auto *search = new QWidget(m_filters);
    search->setObjectName(u"searchBox"_s);
    search->setAttribute(Qt::WA_StyledBackground);
    auto *row = new QHBoxLayout(search);
    row->setContentsMargins(10, 5, 10, 5);
    row->setSpacing(8);
    auto *icon = new QLabel(search);
    icon->setObjectName(u"searchIcon"_s);
    m_searchField = new QLineEdit(search);
    m_searchField->setObjectName(u"searchField"_s);
    m_searchField->setFrame(false);
    m_searchField->setPlaceholderText(u"Search this list…"_s);
    m_searchField->setFont(ViewStyle::font(13));
    m_searchClear = new QToolButton(search);
    m_searchClear->setObjectName(u"searchClear"_s);
    m_searchClear->setAutoRaise(true);
    // No taller than the field: the box keeps its height when the button shows.
    m_searchClear->setFixedSize(16, 16);
    m_searchClear->setIconSize(QSize(13, 13));
    row->addWidget(icon);
    row->addWidget(m_searchField, 1);
    row->addWidget(m_searchClear);
    column->addWidget(search);

    m_tagRow = new QWidget(m_filters);
    m_tagRow->setObjectName(u"tagRow"_s);
    m_tagLayout = new QHBoxLayout(m_tagRow);
    m_tagLayout->setContentsMargins(0, 0, 0, 0);
    m_tagLayout->setSpacing(6);
    m_tagClear = new QPushButton(u"Clear"_s, m_tagRow);
    m_tagClear->setObjectName(u"tagClear"_s);
    m_tagClear->setFlat(true);
    // Starts hidden, as refreshTags() shows it only while a tag filter is set and there are chips.
    m_tagClear->hide();
    connect(m_tagClear, &QPushButton::clicked, this,
        [this] { m_state.navigation().setTagFilter(std::nullopt); });
    // The button and the stretch are the fixed tail of the row. refreshTags() inserts chip i at
    // index i, so chips stay in front of the button and the stretch keeps them all to the left.
    m_tagLayout->addWidget(m_tagClear);
    m_tagLayout->addStretch(1);
    column->addWidget(m_tagRow);
    surface->layout()->addWidget(m_filters);

    // textEdited fires for the user's typing but not for setText(). With textChanged, the text
    // that refresh() puts in the field would be sent back as a new query.
    connect(m_searchField, &QLineEdit::textEdited, this,
        [this](const QString &text) { m_state.navigation().setSearchQuery(text); });
    // The field itself is not touched here: the emptied query comes back through
    // searchQueryChanged, and refresh() then clears the text and hides this button.
    connect(m_searchClear, &QToolButton::clicked, this,
        [this] { m_state.navigation().setSearchQuery({}); });
}

// An active filter is checked before the kind, because the list may well hold tasks that the
// filter hides. An empty inbox with a search typed in says "No matches", not "Inbox is empty".
TaskListView::EmptyTexts TaskListView::emptyTexts(TaskList::Kind kind, bool filterActive)
{
    if (filterActive)
        return { u"No matches"_s, u"Try a different search, or clear the tag filter."_s,
            u"magnifyingglass"_s };
    switch (kind) {
    case TaskList::today:
        return { u"Nothing for today"_s,
            u"You're caught up. Anything with 📅 today or earlier appears here."_s, u"sun.max"_s };
    case TaskList::inbox:
        return { u"Inbox is empty"_s,
            u"Tasks without a 📅 due, ⏳ scheduled, or 🛫 start date land here."_s,
            u"tray"_s };
    case TaskList::completed:
        return { u"No completed tasks yet"_s,
            u"Finished tasks across the vault appear here in completion order."_s,
            u"checkmark.circle"_s };
    case TaskList::file:
        // Leaves the switch for the texts below. With no default label, a compiler that warns
        // about unhandled enum values can point here when a kind is added.
        break;
    }
    return { u"No tasks here yet"_s, u"Add one above. It lands at the end of this file."_s,
        u"checkmark.circle"_s };
}

// The completed list gets an empty text because refresh() hides its composer. A file list names
// itself, so one displayed as Groceries reads: Add a task to “Groceries”….
QString TaskListView::composerPlaceholder(const TaskList &list)
{
    switch (list.kind()) {
    case TaskList::today:
        return u"Add a task to today's daily note…"_s;
    case TaskList::inbox:
        return u"Capture to inbox…"_s;
    case TaskList::completed:
        return {};
    case TaskList::file:
        break;
    }
    return u"Add a task to “"_s + list.displayName() + u"”…"_s;
}

// Brings header, composer, filters and rows in line with the navigation state. It may run at any
// time and as often as signals ask. The steps share one fetched result, so the counts, the chips
// and the rows describe the same moment.
void TaskListView::refresh()
{
    // Stores the new list and hands back the old one in a single step. The old one is needed
    // further down to tell a refresh of the same list from a switch to another.
    const std::optional<TaskList> shownBefore
        = std::exchange(m_list, m_state.navigation().activeList());
    if (!m_list) {
        m_model->setRows({});
        return;
    }
    const TaskList &list = *m_list;
    // Today's sections come with the filtered tasks, not worked out again for each.
    ListNavigation::ShownTasks shown = m_state.navigation().shownTasks();
    const bool filterActive = !m_state.navigation().searchQuery().isEmpty()
        || m_state.navigation().tagFilter().has_value();

    m_title->setText(list.title());
    // Taken before the rows are filled, since takeOutKept() below may change the fetched result.
    const ListTally tally = m_state.navigation().shownTally(shown);
    m_openCount->setText(QString::number(tally.open) + u" open"_s);
    m_doneCount->setText(QString::number(tally.done) + u" done"_s);
    m_dot->setVisible(tally.done > 0);
    m_doneCount->setVisible(tally.done > 0);

    m_composer->setVisible(list.kind() != TaskList::completed);
    m_composerField->setPlaceholderText(composerPlaceholder(list));

    // The result comes in one of two forms, by place or as plain tasks, and only the form in use
    // tells if anything is shown.
    const bool none = shown.byPlace ? shown.byPlace->places.isEmpty() : shown.tasks.isEmpty();
    // The filters stay while one is active even if nothing matches; otherwise a search without
    // hits would hide the very field needed to undo it. They go only when the list is empty by
    // itself.
    m_filters->setVisible(!none || filterActive);
    // While the user types, field and query already agree and the field is left alone. An unneeded
    // setText() would move the cursor to the end and drop the undo steps.
    if (m_searchField->text() != m_state.navigation().searchQuery())
        m_searchField->setText(m_state.navigation().searchQuery());
    m_searchClear->setVisible(!m_state.navigation().searchQuery().isEmpty());
    refreshTags(tally);

    if (none) {
        const EmptyTexts texts = emptyTexts(list.kind(), filterActive);
        m_empty->setContent(texts.title, texts.message, texts.systemImage);
        m_content->setCurrentWidget(m_empty);
        m_model->setRows({});
        return;
    }
    m_content->setCurrentWidget(m_rows);

    // Keep the first visible task at the top when the same list still shows it. Another list
    // is not searched for it: a task missing from a long list took a look at each of its rows.
    const bool sameList = shownBefore && shownBefore->id() == list.id();
    // Must be read before the model changes, while the point just inside the top left corner still
    // lies on the old row. With no task at that point the anchor stays empty and no scrolling
    // follows.
    const std::optional<TaskItem> anchor
        = sameList ? m_rows->taskAt(QPoint(1, 1)) : std::optional<TaskItem>();
    // What a filter keeps of a long list told by place is shown from the whole list's rows;
    // otherwise the tasks are taken out of their places.
    if (!shown.byPlace
        || !m_model->showKept(list, shown.whole, *shown.byPlace, shown.keptSections)) {
        ListNavigation::takeOutKept(shown);
        m_model->setList(list, shown.tasks, shown.overdue, shown.dueToday, shown.whole,
            shown.change, shown.kept);
    }
    if (anchor) {
        const int row = m_model->matchingRow(*anchor);
        // A negative row means the anchor task is no longer shown, for instance because it was
        // completed or filtered out, and the view is not scrolled.
        if (row >= 0)
            m_rows->scrollTo(m_model->index(row), QAbstractItemView::PositionAtTop);
    }
}

// Makes the chips match the entries by position. Going from five tags to three drops the last two
// chips and relabels the first three; going back to five builds two new ones.
void TaskListView::refreshTags(const ListTally &tally)
{
    const QList<std::pair<QString, int>> entries = tally.topTags(tagChipLimit);
    m_tagRow->setVisible(!entries.isEmpty());
    const std::optional<QString> active = m_state.navigation().tagFilter();
    // The chips shown last are relabelled in place: building them again, each styled, took
    // longer than filtering the list. A surplus chip leaves the row at once but is deleted
    // later, as it may be the sender of the click being handled.
    while (m_tagChips.size() > entries.size()) {
        QPushButton *chip = m_tagChips.takeLast();
        m_tagLayout->removeWidget(chip);
        chip->hide();
        chip->setParent(nullptr);
        chip->deleteLater();
    }
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto &[tag, count] = entries.at(i);
        // Holds only when i is one past the last chip. As each new chip is appended at once, the
        // list grows in step with i and at(i) below is in range.
        if (i == m_tagChips.size()) {
            auto *chip = new QPushButton(m_tagRow);
            chip->setObjectName(u"tagChip"_s);
            chip->setFont(ViewStyle::roundedFont(11, QFont::Medium));
            // The tag is read from the chip at the time of the click. Capturing it here would go
            // stale, as the same chip is given another tag on a later refresh.
            connect(chip, &QPushButton::clicked, this,
                [this, chip] { toggleTag(chip->property("tag").toString()); });
            m_tagLayout->insertWidget(int(i), chip);
            m_tagChips.append(chip);
        }
        QPushButton *chip = m_tagChips.at(i);
        chip->setText(u"#"_s + tag + u"  "_s + QString::number(count));
        chip->setProperty("tag", tag);
        const bool isActive = active == tag;
        // A new chip has no such property yet, so it is polished once even when inactive. After
        // that only a real change of state costs a restyle.
        const QVariant was = chip->property("active");
        if (!was.isValid() || was.toBool() != isActive) {
            chip->setProperty("active", isActive);
            // The row's style sheet picks the look by this property, read when polished.
            chip->style()->unpolish(chip);
            chip->style()->polish(chip);
        }
    }
    m_tagClear->setVisible(!entries.isEmpty() && active);
}

// Both looks live in one sheet on the row, and the chip's "active" property selects between them.
// Switching a filter thus needs no new sheet, only a change of palette or accent does.
void TaskListView::styleTagRow()
{
    const QPalette pal = palette();
    const QColor accent = ThemeColors::accent(m_state.appearance().theme());
    const QString sheet
        = u"QPushButton#tagChip { border: none; border-radius: 9px; padding: 3px 8px; "
          u"background: %1; color: %2; } "
          u"QPushButton#tagChip[active=\"true\"] { background: %3; color: %4; }"_s.arg(
              ViewStyle::cssColor(ViewStyle::withOpacity(ViewStyle::primary(pal), 0.05)),
              ViewStyle::cssColor(ViewStyle::primary(pal)),
              ViewStyle::cssColor(ViewStyle::withOpacity(accent, 0.18)),
              ViewStyle::cssColor(accent));
    // Setting a sheet restyles every chip, even when it is the same.
    if (m_tagRow->styleSheet() != sheet)
        m_tagRow->setStyleSheet(sheet);
}

// The copy kept here serves selectedTask(), and the delegate and the rows get the same value.
// Remeasuring comes last because it depends on the selection the delegate has just been given.
void TaskListView::refreshSelection()
{
    m_selected = m_state.selectedTaskRef();
    m_delegate->setSelected(m_selected);
    m_rows->followSelection(m_selected);
    // The notes preview hides on the selected row, so heights change.
    m_rows->remeasure();
}

// Reapplies every colour that depends on the theme, the palette or the composer's focus. Nothing
// here adds up over calls, so it can run on each of those changes. It reaches into the composer,
// the filters and the rows, which must all have been built.
void TaskListView::applyTheme()
{
    const AppTheme theme = m_state.appearance().theme();
    const QColor accent = ThemeColors::accent(theme);
    const QPalette pal = palette();
    m_surface->setTheme(theme);
    m_delegate->setTheme(theme);
    m_composerIcon->setPixmap(
        Symbols::pixmap(u"plus.circle.fill"_s, accent, QSize(17, 17), devicePixelRatioF()));
    // Without focus the border turns transparent but keeps its width of 1px, so the field doesn't
    // shift when the outline comes and goes.
    const QColor outline = m_composerField->hasFocus() ? ViewStyle::withOpacity(accent, 0.4)
                                                       : QColor(Qt::transparent);
    m_composer->findChild<QWidget *>(u"composer"_s)
        ->setStyleSheet(
            u"#composer { border-radius: 10px; background: %1; border: 1px solid %2; } "
            u"#composerField { background: transparent; }"_s.arg(
                ViewStyle::cssColor(ViewStyle::withOpacity(ViewStyle::primary(pal), 0.05)),
                ViewStyle::cssColor(outline)));
    m_filters->findChild<QWidget *>(u"searchBox"_s)
        ->setStyleSheet(u"#searchBox { border-radius: 8px; background: %1; } "
                        u"#searchField { background: transparent; }"_s.arg(ViewStyle::cssColor(
                            ViewStyle::withOpacity(ViewStyle::primary(pal), 0.05))));
    // After the style sheets, which would otherwise put the fields' own palette back.
    ViewStyle::setFieldForeground(m_composerField, pal);
    ViewStyle::setFieldForeground(m_searchField, pal);
    const QColor secondary = ViewStyle::secondary(pal);
    m_filters->findChild<QLabel *>(u"searchIcon"_s)
        ->setPixmap(
            Symbols::pixmap(u"magnifyingglass"_s, secondary, QSize(12, 12), devicePixelRatioF()));
    m_searchClear->setIcon(Symbols::icon(u"xmark.circle.fill"_s, secondary));
    ViewStyle::setForeground(m_openCount, secondary);
    ViewStyle::setForeground(m_dot, ViewStyle::tertiary(pal));
    ViewStyle::setForeground(m_doneCount, ViewStyle::tertiary(pal));
    styleTagRow();
    // The rows are drawn by the delegate and not by child widgets, so the new theme shows only
    // after a repaint. In a scroll area that has to be asked of the viewport.
    m_rows->viewport()->update();
}

// Empty both when nothing is selected and when the selected task is not among the rows, as under a
// filter that hides it. The cycle shortcut then does nothing. The task is returned as a copy, so
// later changes to the model don't affect the caller.
std::optional<TaskItem> TaskListView::selectedTask() const
{
    if (!m_selected)
        return std::nullopt;
    const int row = m_model->rowOf(*m_selected);
    if (row < 0)
        return std::nullopt;
    return *m_model->row(row).task;
}

// Sends the draft to the place the shown list stands for. "  Pay rent !high  " is first trimmed to
// "Pay rent !high", then passed through the capture syntax with the current date context; with the
// today list shown, the result goes to quickAdd(). Blank drafts leave the field as it is.
void TaskListView::submitDraft()
{
    const QString draft = Text::trimmed(m_composerField->text());
    if (draft.isEmpty() || !m_list || m_list->kind() == TaskList::completed)
        return;
    const QString text
        = CaptureSyntax::applyCaptureSyntax(draft, m_state.navigation().dateContext());
    switch (m_list->kind()) {
    case TaskList::today:
        m_state.edits().quickAdd(text);
        break;
    case TaskList::inbox:
        m_state.edits().addToInbox(text);
        break;
    case TaskList::file:
        m_state.edits().appendTask(text, m_list->fileURL());
        break;
    // Already turned away at the top; the case is there so that the switch names every kind.
    case TaskList::completed:
        return;
    }
    // Set, not cleared: the field keeps no undo step that could bring the draft back.
    m_composerField->setText(QString());
    // Keeps the keyboard in the field, so several tasks can be entered in a row.
    m_composerField->setFocus(Qt::OtherFocusReason);
}

void TaskListView::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The desktop turning dark or light reaches the screen as a palette change.
    if (event->type() == QEvent::PaletteChange)
        applyTheme();
}

bool TaskListView::eventFilter(QObject *watched, QEvent *event)
{
    // Undo and Redo the composer has no step for are the window's commands, which take back
    // what the last submission wrote; the field would otherwise claim the keys and do nothing.
    if (watched == m_composerField && event->type() == QEvent::ShortcutOverride) {
        const auto *key = static_cast<QKeyEvent *>(event);
        // Returning true without accepting the event keeps the field from claiming the key, so Qt
        // goes on to look for a matching shortcut. While the field has a step of its own, the
        // event passes through and Undo edits the draft as usual.
        if ((key->matches(QKeySequence::Undo) && !m_composerField->isUndoAvailable())
            || (key->matches(QKeySequence::Redo) && !m_composerField->isRedoAvailable()))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Clicking the active tag clears the filter, and any other tag replaces it, so at most one is set.
// The chips change their look only when tagFilterChanged leads to refresh().
void TaskListView::toggleTag(const QString &tag)
{
    if (m_state.navigation().tagFilter() == tag)
        m_state.navigation().setTagFilter(std::nullopt);
    else
        m_state.navigation().setTagFilter(tag);
}

bool TaskListView::handleDrop(const QList<TaskDragPayload> &payloads, const TaskItem &target)
{
    if (payloads.isEmpty())
        return false;
    const TaskDragPayload &payload = payloads.first();
    const std::optional<QUrl> url = payload.fileURL();
    const std::optional<Vault> &vault = m_state.session().selectedVault();
    // Only tasks of notes inside the shown vault move.
    if (!url || !vault || !ObsidianLink::vaultRelativePath(*url, *vault))
        return false;
    const QUrl targetNote = ListQueries::noteKey(target.sourceFile);
    // Both sides go through noteKey(), so the notes are compared by the same key the list queries
    // use and not by the raw URLs.
    if (ListQueries::noteKey(*url) == targetNote) {
        // A task dropped on itself changes nothing and is refused before it reaches the edits.
        if (payload.lineIndex == target.lineIndex)
            return false;
        m_state.edits().reorder(*url, int(payload.lineIndex), target.lineIndex);
        return true;
    }
    m_state.edits().moveTask(payload.fileURLString, int(payload.lineIndex), target.sourceFile);
    return true;
}

// The actions capture the task by value, because the rows can be refreshed while the menu is open.
// The caller shows the menu and sees to its deletion; until then this view owns it.
QMenu *TaskListView::contextMenuFor(const TaskItem &task)
{
    auto *menu = new QMenu(this);
    menu->setObjectName(u"taskContextMenu"_s);
    QMenu *status = menu->addMenu(u"Status"_s);
    for (const TaskRowFormat::StatusEntry &entry : TaskRowFormat::statusMenuEntries()) {
        QAction *action = status->addAction(entry.label);
        // The status is copied out of the entry, as the loop's reference is gone by the time the
        // action fires.
        connect(action, &QAction::triggered, this, [this, task, kind = entry.status] {
            m_state.edits().setStatus(task, TaskStatus(kind));
        });
    }
    QAction *cycle = menu->addAction(u"Cycle status"_s);
    cycle->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_Return));
    connect(cycle, &QAction::triggered, this, [this, task] { cycleStatus(task); });
    menu->addSeparator();
    QAction *open = menu->addAction(u"Open in Obsidian"_s);
    open->setEnabled(m_state.session().selectedVault().has_value());
    connect(open, &QAction::triggered, this, [this, task] {
        // Looked up again instead of captured: the vault may have changed since the menu was built
        // and the entry enabled.
        const std::optional<Vault> &vault = m_state.session().selectedVault();
        if (vault && !ObsidianLink::openInObsidian(task, *vault, m_urls))
            m_state.edits().showError(ObsidianLink::notOpenedMessage());
    });
    return menu;
}

void TaskListView::cycleStatus(const TaskItem &task)
{
    m_state.edits().setStatus(task, TaskRowFormat::nextStatus(task.status));
}

// A two-way switch: a task at the highest priority loses its priority, and any other, whether it
// has a lower one or none, is set to highest. A lower priority is thus not restored by a second
// click.
void TaskListView::toggleStar(const TaskItem &task)
{
    const bool highest = task.priority && task.priority->level() == Priority::highest;
    const std::optional<Priority> priority
        = highest ? std::nullopt : std::optional<Priority>(Priority::highest);
    m_state.edits().performEdit(
        task.sourceFile, m_state.edits().setPriorityTransform(task, priority));
}

} // namespace Quorrel
