#pragma once
// The line the quick-add form hands to the application: the typed text with its shorthand
// expanded and the priority and due day chosen in the form's menus appended. Pure; any thread.

#include <optional>

#include <QDate>
#include <QString>

#include "model/datecontext.h"
#include "model/priority.h"

namespace Quorrel {

struct QuickAddLine {
    // The due menu's quick choices.
    enum class DueChoice { today, tomorrow, nextWeek };

    // The day a choice names: today, or one or seven calendar days later (a day of 23 or 25
    // hours never skips or repeats a day).
    static QDate dueDay(DueChoice choice, const DateContext &context);

    // The line to add, or none when `draft` holds only spaces and tabs. A priority or due
    // date already written in the text wins over the menu's.
    static std::optional<QString> compose(const QString &draft, std::optional<QDate> due,
        std::optional<Priority> priority, const DateContext &context);
};

} // namespace Quorrel
