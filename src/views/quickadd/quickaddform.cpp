/*
 * Turns the typed text and the picked day and priority into one line and passes it to
 * EditPipeline, one capture at a time. submit() composes the line, sets m_capturing and calls
 * quickAdd(), whose callback reaches finishCapture(), which clears the form or deals with the
 * error. Changes of text, day, priority, vault and palette go through refresh(), which works out
 * labels, colours and the Add button from the current state. One status label serves both the
 * no-vault hint and capture errors.
 */
#include "views/quickadd/quickaddform.h"

#include <QApplication>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/editpipeline.h"
#include "app/vaultsession.h"
#include "model/text.h"
#include "views/quickadd/quickaddline.h"
#include "views/style/symbols.h"
#include "views/style/viewstyle.h"
#include "views/window/mainwindow.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

constexpr int formWidth = 360;
constexpr int symbolSize = 16;

// The toast that reports a failed capture lives in the main window; while that is hidden the
// form that made the capture reports it.
bool mainWindowShown()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows) {
        // A minimised window still counts as visible in Qt, so it is ruled out separately.
        if (qobject_cast<MainWindow *>(window) && window->isVisible() && !window->isMinimized())
            return true;
    }
    return false;
}

QString chipStyle(const QPalette &palette)
{
    // The fill is translucent, so its name is written with the alpha part; the default form of
    // name() would drop it and paint the chip opaque.
    const QColor fill = ViewStyle::withOpacity(ViewStyle::secondary(palette), 0.12);
    return u"QToolButton { border: none; border-radius: 10px; padding: 4px 8px; "
           "background: %1; } QToolButton::menu-indicator { image: none; width: 0; }"_s.arg(
               fill.name(QColor::HexArgb));
}

} // namespace

QuickAddForm::QuickAddForm(
    EditPipeline &edits, const VaultSession &session, bool showsShowMainWindow, QWidget *parent)
    : QWidget(parent)
    , m_edits(edits)
    , m_session(session)
    , m_vaultLabel(new QLabel(this))
    , m_plus(new QLabel(this))
    , m_field(new QLineEdit(this))
    , m_status(new QLabel(this))
    , m_dueButton(new QToolButton(this))
    , m_priorityButton(new QToolButton(this))
    , m_addButton(new QPushButton(tr("Add"), this))
{
    setObjectName(u"quickAddForm"_s);

    auto *title = new QLabel(tr("Quick Add"), this);
    title->setFont(ViewStyle::font(13, QFont::DemiBold));
    m_vaultLabel->setObjectName(u"quickAddVault"_s);
    // The vault's name is shown literally, even when it looks like markup.
    m_vaultLabel->setTextFormat(Qt::PlainText);
    m_vaultLabel->setFont(ViewStyle::font(10));
    auto *header = new QHBoxLayout;
    header->addWidget(title);
    header->addStretch(1);
    header->addWidget(m_vaultLabel);

    m_field->setObjectName(u"quickAddField"_s);
    m_field->setPlaceholderText(tr("Add a task…"));
    m_field->setFrame(false);
    m_field->setAttribute(Qt::WA_MacShowFocusRect, false);
    auto *fieldRow = new QFrame(this);
    // refresh() finds the row by this name, and its style sheet selects on it. Under another name
    // findChild() would return null there.
    fieldRow->setObjectName(u"quickAddFieldRow"_s);
    auto *fieldLayout = new QHBoxLayout(fieldRow);
    fieldLayout->setContentsMargins(10, 8, 10, 8);
    fieldLayout->addWidget(m_plus);
    fieldLayout->addWidget(m_field, 1);

    m_status->setObjectName(u"quickAddStatus"_s);
    m_status->setTextFormat(Qt::PlainText);
    m_status->setWordWrap(true);
    m_status->setFont(ViewStyle::font(10));
    m_status->hide();

    m_dueButton->setObjectName(u"quickAddDue"_s);
    m_dueButton->setPopupMode(QToolButton::InstantPopup);
    m_dueButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    m_dueButton->setFont(ViewStyle::font(10));
    auto *dueMenu = new QMenu(m_dueButton);
    dueMenu->setObjectName(u"quickAddDueMenu"_s);
    m_dueButton->setMenu(dueMenu);
    connect(dueMenu, &QMenu::aboutToShow, this, &QuickAddForm::fillDueMenu);
    // Needs the menu already set on the button, since fillDueMenu() fetches it from there. Filling
    // it now means it has entries before it is first opened; each opening then rebuilds it.
    fillDueMenu();

    m_priorityButton->setObjectName(u"quickAddPriority"_s);
    m_priorityButton->setPopupMode(QToolButton::InstantPopup);
    m_priorityButton->setFont(ViewStyle::font(10));
    auto *priorityMenu = new QMenu(m_priorityButton);
    priorityMenu->setObjectName(u"quickAddPriorityMenu"_s);
    priorityMenu->addAction(tr("None"), this, [this] { setPriority(std::nullopt); });
    const std::pair<Priority, QString> priorities[] {
        { Priority::highest, tr("Highest") },
        { Priority::high, tr("High") },
        { Priority::medium, tr("Medium") },
        { Priority::low, tr("Low") },
        { Priority::lowest, tr("Lowest") },
    };
    for (const auto &[priority, name] : priorities) {
        // The level is captured by value, because the action runs long after the loop and its
        // array are gone.
        priorityMenu->addAction(
            priority.emoji() + u' ' + name, this, [this, level = priority] { setPriority(level); });
    }
    m_priorityButton->setMenu(priorityMenu);

    m_addButton->setObjectName(u"quickAddAdd"_s);
    m_addButton->setDefault(true);
    auto *chips = new QHBoxLayout;
    chips->setSpacing(8);
    chips->addWidget(m_dueButton);
    chips->addWidget(m_priorityButton);
    chips->addStretch(1);
    chips->addWidget(m_addButton);

    auto *form = new QVBoxLayout;
    form->setContentsMargins(14, 14, 14, 14);
    form->setSpacing(10);
    form->addLayout(header);
    form->addWidget(fieldRow);
    form->addWidget(m_status);
    form->addLayout(chips);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    if (showsShowMainWindow)
        layout->addWidget(makeShowMainWindowRow());
    layout->addLayout(form);
    setFixedWidth(formWidth);

    // Return does not pass through the Add button, so it reaches submit() even while the button is
    // disabled; submit() therefore makes its own checks.
    connect(m_field, &QLineEdit::returnPressed, this, &QuickAddForm::submit);
    connect(m_addButton, &QPushButton::clicked, this, &QuickAddForm::submit);
    connect(m_field, &QLineEdit::textChanged, this, &QuickAddForm::refresh);
    connect(&m_session, &VaultSession::selectedVaultChanged, this, &QuickAddForm::refresh);
    connect(&m_edits, &EditPipeline::lastErrorChanged, this, &QuickAddForm::onLastErrorChanged);
    // Comes last, when all the widgets it touches exist, and gives them their first texts and
    // colours.
    refresh();
}

QString QuickAddForm::draft() const
{
    return m_field->text();
}

void QuickAddForm::setDue(std::optional<QDate> due)
{
    // An empty value removes the day, which is how the menu's Clear entry works.
    m_due = due;
    refresh();
}

void QuickAddForm::setPriority(std::optional<Priority> priority)
{
    m_priority = priority;
    refresh();
}

void QuickAddForm::submit()
{
    // Tested before the text, so the hint appears even when nothing is typed.
    if (!m_session.selectedVault()) {
        // refresh() and onLastErrorChanged() recognise this hint by comparing the label's text, so
        // the wording must be the same in all three places.
        showStatus(tr("No vault selected"));
        return;
    }
    // A second Return while the line is written would add it twice.
    if (m_capturing)
        return;
    // Gives nothing when the text is empty or blank, and the form then stays as it is. The field
    // itself keeps the raw text, not the composed line.
    const auto line
        = QuickAddLine::compose(m_field->text(), m_due, m_priority, m_session.dateContext());
    if (!line)
        return;
    // A message from an earlier try must not stand beside a new one.
    showStatus({});
    // Set before the signal and the call: a receiver that submits again is turned away, and a
    // callback that ran before quickAdd() returned would still find the flag set and clear it. Set
    // afterwards, it could stay on and block further captures.
    m_capturing = true;
    refresh();
    // Sent before the outcome is known, so it means that the line was handed on, not that it was
    // written.
    Q_EMIT submitted(*line);
    // The callback may come after the form is gone, so it holds a QPointer, which turns null when
    // the form is deleted. It also keeps the text as it was at submission, for finishCapture() to
    // compare with the field.
    m_edits.quickAdd(*line,
        [self = QPointer<QuickAddForm>(this), typed = m_field->text()](
            const std::optional<QString> &error) {
            if (self)
                self->finishCapture(typed, error);
        });
}

void QuickAddForm::finishCapture(const QString &typed, const std::optional<QString> &error)
{
    // Cleared on success and failure alike, before the closing refresh(), which can then enable
    // the Add button again.
    m_capturing = false;
    // An error with a value means failure; an empty one means that the line was written.
    if (error) {
        // The line stays for another try; the main window's toast says why when it is shown.
        if (!mainWindowShown())
            showStatus(*error);
    } else if (m_field->text() == typed) {
        // A line typed on meanwhile is the next one and stays.
        m_field->clear();
        // The picks go only together with the text: if "milk" was sent and the field now reads
        // "milk and eggs", the day and priority stay too. Clearing the field has already run
        // refresh() with the old picks, so the one at the end is needed to reset the two chips.
        m_due.reset();
        m_priority.reset();
    }
    refresh();
}

void QuickAddForm::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    // Typing can start as soon as the form appears.
    m_field->setFocus();
}

void QuickAddForm::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // The pixmaps, icons and style sheets hold fixed colours and have to be made again. refresh()
    // sets palettes on child labels, not on the form, so it does not bring this event back.
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

QWidget *QuickAddForm::makeShowMainWindowRow()
{
    auto *row = new QToolButton(this);
    row->setObjectName(u"quickAddShowMainWindow"_s);
    row->setText(tr("Show Main Window"));
    row->setIcon(Symbols::icon(u"macwindow"_s, ViewStyle::primary(palette())));
    row->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    row->setAutoRaise(true);
    row->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    row->setStyleSheet(u"QToolButton { text-align: left; border: none; }"_s);
    connect(row, &QToolButton::clicked, this, &QuickAddForm::showMainWindowRequested);
    auto *shortcut = new QShortcut(QKeySequence(Qt::ControlModifier | Qt::Key_0), this);
    // The shortcut works only while the focus is in the form or one of its children; the default
    // context would cover the whole window. On macOS Qt takes ControlModifier as the Command key.
    shortcut->setContext(Qt::WidgetWithChildrenShortcut);
    connect(shortcut, &QShortcut::activated, this, &QuickAddForm::showMainWindowRequested);

    // The holder gives the row margins of its own, since the form's outer layout has none. Adding
    // the row to this layout makes the holder its parent.
    auto *holder = new QWidget(this);
    auto *layout = new QHBoxLayout(holder);
    layout->setContentsMargins(14, 12, 14, 4);
    layout->addWidget(row);
    return holder;
}

void QuickAddForm::fillDueMenu()
{
    QMenu *menu = m_dueButton->menu();
    // Deletes the previous entries, which the menu owns; without this each opening would add them
    // again.
    menu->clear();
    using Choice = QuickAddLine::DueChoice;
    const std::pair<Choice, QString> choices[] {
        { Choice::today, tr("Today") },
        { Choice::tomorrow, tr("Tomorrow") },
        { Choice::nextWeek, tr("Next week") },
    };
    for (const auto &[choice, name] : choices) {
        // The day is worked out when the entry is chosen, not when the menu is filled.
        menu->addAction(name, this, [this, choice = choice] {
            setDue(QuickAddLine::dueDay(choice, m_session.dateContext()));
        });
    }
    // Clear is offered only when there is a day to remove, which is why the menu is rebuilt at
    // each opening.
    if (m_due) {
        menu->addSeparator();
        menu->addAction(tr("Clear"), this, [this] { setDue(std::nullopt); });
    }
}

// Callers change the state first and then call this, without saying what changed. It also runs on
// each change of the text, and repeating it with the same state gives the same result.
void QuickAddForm::refresh()
{
    const QPalette &colours = palette();
    const std::optional<Vault> &vault = m_session.selectedVault();
    m_vaultLabel->setVisible(vault.has_value());
    if (vault)
        m_vaultLabel->setText(vault->name + u" · "_s + tr("today"));
    QPalette secondary = m_vaultLabel->palette();
    secondary.setColor(QPalette::WindowText, ViewStyle::secondary(colours));
    m_vaultLabel->setPalette(secondary);

    // The desktop's accent, not the theme's: neither host takes the theme's colour.
    m_plus->setPixmap(Symbols::pixmap(u"plus.circle"_s, colours.color(QPalette::Highlight),
        QSize(symbolSize, symbolSize), devicePixelRatioF()));
    findChild<QFrame *>(u"quickAddFieldRow"_s)
        ->setStyleSheet(
            u"QFrame#quickAddFieldRow { border-radius: 8px; background: %1; } "
            u"#quickAddField { background: transparent; }"_s.arg(
                ViewStyle::withOpacity(ViewStyle::secondary(colours), 0.1).name(QColor::HexArgb)));

    m_dueButton->setIcon(Symbols::icon(u"calendar"_s, ViewStyle::primary(colours)));
    // 5 March reads "Mar 5" after the symbol in an English locale. The month's name follows the
    // locale, but the order of month and day is fixed by the format.
    m_dueButton->setText(
        m_due ? u"\U0001F4C5 "_s + QLocale().toString(*m_due, u"MMM d"_s) : tr("Due date"));
    m_dueButton->setStyleSheet(chipStyle(colours));
    m_priorityButton->setText(m_priority ? m_priority->emoji() : tr("Priority"));
    m_priorityButton->setStyleSheet(chipStyle(colours));

    // Text of spaces alone counts as empty, in line with compose(), which would return no line for
    // it.
    m_addButton->setEnabled(
        vault.has_value() && !m_capturing && !Text::trimmed(m_field->text()).isEmpty());
    // The no-vault message goes once a vault is chosen.
    if (vault && m_status->text() == tr("No vault selected"))
        showStatus({});
}

void QuickAddForm::showStatus(const QString &text)
{
    m_status->setText(text);
    // A hidden label takes no room in the layout, so an empty text also closes the gap.
    m_status->setVisible(!text.isEmpty());
    QPalette colours = m_status->palette();
    colours.setColor(QPalette::WindowText, ViewStyle::named(ViewStyle::Named::red, palette()));
    m_status->setPalette(colours);
}

// Runs on each change of the pipeline's error, but a new error changes nothing here: this method
// only ever clears the label.
void QuickAddForm::onLastErrorChanged()
{
    // Only this form's own captures report here (finishCapture); the toast's message going
    // away takes ours with it, unless it is the no-vault hint.
    if (!m_edits.lastError() && m_status->text() != tr("No vault selected"))
        showStatus({});
}

} // namespace Quorrel
