/*
 * Shows one date as a label with either an "Add" button or a chip and a clear button, and passes
 * the user's wishes to `m_onChange`. No click changes `m_date`: the row goes on showing the old
 * date until its owner calls `setDate` or replaces the row. `refresh` derives the whole look from
 * `m_date`, the theme and the palette, so it runs at the end of the constructor and again after a
 * change to one of them. Days become moments, and moments days, through a context asked from the
 * clock at that time.
 */
#include "views/detail/daterow.h"

#include <QCalendarWidget>
#include <QEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "views/style/datetext.h"
#include "views/style/symbols.h"
#include "views/style/themecolors.h"
#include "views/style/viewstyle.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

// Both colours go in through one `arg` call, so the text of the first is not searched for
// placeholders when the second is put in.
QString capsuleStyle(const QColor &fill, const QColor &text)
{
    return u"QPushButton { border: none; border-radius: 10px; padding: 4px 10px; "
           u"background: %1; color: %2; }"_s.arg(
               ViewStyle::cssColor(fill), ViewStyle::cssColor(text));
}

} // namespace

// Members are initialised in the order the header declares them: `m_popup` must stay before
// `m_calendar`, which takes it as parent. The popup is a window of its own on screen but still a
// child of the row, and is deleted with it.
DateRow::DateRow(const QString &label, const QString &emoji, std::optional<QDateTime> date,
    OnChange onChange, const Clock &clock, QWidget *parent)
    : QWidget(parent)
    , m_onChange(std::move(onChange))
    , m_clock(clock)
    , m_date(std::move(date))
    , m_label(new QLabel(label, this))
    , m_add(new QPushButton(u"Add"_s, this))
    , m_chip(new QPushButton(this))
    , m_clear(new QToolButton(this))
    , m_popup(new QFrame(this, Qt::Popup))
    , m_calendar(new QCalendarWidget(m_popup))
{
    setObjectName(u"dateRow"_s);
    auto *emojiLabel = new QLabel(emoji, this);
    emojiLabel->setObjectName(u"dateRowEmoji"_s);
    emojiLabel->setFont(ViewStyle::font(14));
    m_label->setObjectName(u"dateRowLabel"_s);
    // Shown literally: a label that looks like markup is not rendered as such.
    m_label->setTextFormat(Qt::PlainText);
    m_label->setFont(ViewStyle::roundedFont(13));
    m_add->setObjectName(u"dateRowAdd"_s);
    m_chip->setObjectName(u"dateRowChip"_s);
    m_clear->setObjectName(u"dateRowClear"_s);
    m_clear->setAutoRaise(true);
    m_clear->setStyleSheet(u"QToolButton { border: none; background: transparent; }"_s);
    m_clear->setIconSize(QSize(13, 13));
    for (QPushButton *button : { m_add, m_chip }) {
        button->setFont(ViewStyle::roundedFont(12, QFont::Medium));
        button->setCursor(Qt::PointingHandCursor);
    }

    auto *layout = new QHBoxLayout(this);
    layout->setSpacing(10);
    layout->setContentsMargins(12, 10, 12, 10);
    layout->addWidget(emojiLabel);
    layout->addWidget(m_label);
    layout->addStretch(1);
    layout->addWidget(m_add);
    layout->addWidget(m_chip);
    layout->addWidget(m_clear);

    m_popup->setObjectName(u"dateRowPopup"_s);
    // A click on the chip while the popup is open only closes it, so the chip toggles.
    m_popup->setAttribute(Qt::WA_NoMouseReplay);
    auto *popupLayout = new QVBoxLayout(m_popup);
    popupLayout->setContentsMargins(12, 12, 12, 12);
    m_calendar->setObjectName(u"dateRowCalendar"_s);
    m_calendar->setVerticalHeaderFormat(QCalendarWidget::NoVerticalHeader);
    popupLayout->addWidget(m_calendar);

    // Today is asked for at the click, not when the row is built, so a row left open past midnight
    // adds the new day.
    connect(m_add, &QPushButton::clicked, this, [this] {
        const DateContext context = m_clock.context();
        m_onChange(context.startOfDay(context.today()));
    });
    connect(m_chip, &QPushButton::clicked, this, &DateRow::togglePicker);
    connect(m_clear, &QToolButton::clicked, this, [this] { m_onChange(std::nullopt); });
    // A mouse click emits `clicked`, while Enter or a double click emits `activated`; the same day
    // may therefore be reported twice, which merely asks for the same date again.
    connect(m_calendar, &QCalendarWidget::clicked, this, &DateRow::pick);
    connect(m_calendar, &QCalendarWidget::activated, this, &DateRow::pick);
    refresh();
}

// Does not call `m_onChange`, so an owner may answer a reported date with this call without
// starting a loop.
void DateRow::setDate(std::optional<QDateTime> date)
{
    m_date = std::move(date);
    refresh();
}

void DateRow::setTheme(AppTheme theme)
{
    m_theme = theme;
    refresh();
}

bool DateRow::isPickerShown() const
{
    return m_popup->isVisible();
}

// The colours are baked into style sheets and icons, which do not follow a new palette by
// themselves.
void DateRow::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        refresh();
}

void DateRow::togglePicker()
{
    if (m_popup->isVisible()) {
        m_popup->hide();
        return;
    }
    // Sized before it is shown, then placed in screen coordinates with its top left corner at the
    // chip's bottom left one.
    m_popup->adjustSize();
    m_popup->move(m_chip->mapToGlobal(QPoint(0, m_chip->height())));
    m_popup->show();
}

void DateRow::pick(QDate day)
{
    // The popup stays open: several days may be tried one after another.
    m_onChange(m_clock.context().startOfDay(day));
}

void DateRow::refresh()
{
    const QPalette pal = palette();
    ViewStyle::setForeground(m_label, ViewStyle::secondary(pal));

    const QColor accent = ThemeColors::accent(m_theme);
    m_add->setStyleSheet(capsuleStyle(
        ViewStyle::withOpacity(ViewStyle::primary(pal), 0.06), ViewStyle::secondary(pal)));
    m_chip->setStyleSheet(capsuleStyle(ViewStyle::withOpacity(accent, 0.16), accent));
    m_clear->setIcon(Symbols::icon(u"xmark.circle.fill"_s, ViewStyle::tertiary(pal)));

    m_add->setVisible(!m_date);
    m_chip->setVisible(bool(m_date));
    m_clear->setVisible(bool(m_date));
    // Without a date the chip the popup hangs from is hidden, so an open calendar goes with it.
    if (!m_date) {
        m_popup->hide();
        return;
    }
    // The reverse of `pick`: 5 March is reported as the start of that day and comes back here as 5
    // March.
    const QDate day = m_clock.context().dayOf(*m_date);
    m_chip->setText(DateText::monthDayYear(day));
    // Marking the day in code would emit the calendar's selection signals, which a listener could
    // take for a choice of the user.
    const QSignalBlocker blocker(m_calendar);
    m_calendar->setSelectedDate(day);
}

} // namespace Quorrel
