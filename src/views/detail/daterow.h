#pragma once
// One date line of the task editor: "Add" sets today, the date chip opens a calendar that
// stays open across picks, the clear button removes the date. It only reports the wanted
// date through its callback and never edits anything. Main thread.

#include <functional>
#include <optional>

#include <QDateTime>
#include <QWidget>

#include "app/apptheme.h"
#include "model/clock.h"

class QCalendarWidget;
class QFrame;
class QLabel;
class QPushButton;
class QToolButton;

namespace Quorrel {

class DateRow final : public QWidget {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DateRow)

public:
    using OnChange = std::function<void(std::optional<QDateTime>)>;

    // `clock` gives today and the zone the date is shown in; it must outlive the row.
    DateRow(const QString &label, const QString &emoji, std::optional<QDateTime> date,
        OnChange onChange, const Clock &clock, QWidget *parent = nullptr);

    std::optional<QDateTime> date() const { return m_date; }
    void setDate(std::optional<QDateTime> date);
    void setTheme(AppTheme theme);
    bool isPickerShown() const;
    // The popup's calendar (created with the row, shown by the chip).
    QCalendarWidget *calendar() const { return m_calendar; }

protected:
    void changeEvent(QEvent *event) override;

private:
    void togglePicker();
    void pick(QDate day);
    void refresh();

    const OnChange m_onChange;
    const Clock &m_clock;
    std::optional<QDateTime> m_date;
    AppTheme m_theme = AppTheme::Coral;
    QLabel *m_label;
    QPushButton *m_add;
    QPushButton *m_chip;
    QToolButton *m_clear;
    QFrame *m_popup;
    QCalendarWidget *m_calendar;
};

} // namespace Quorrel
