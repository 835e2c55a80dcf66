#pragma once
// Takes the Tasks-format metadata (priority, recurrence rule, the four dates, #tags) out of
// a task's title and leaves the clean title. Pure functions; safe on any thread.

#include <array>
#include <optional>

#include <QDateTime>
#include <QString>
#include <QStringList>

#include "model/datecontext.h"
#include "model/priority.h"
#include "model/recurrencerule.h"

namespace Quorrel {

class MetadataExtractor final {
public:
    MetadataExtractor() = delete;

    struct Result {
        // The title without the priority, recurrence and date metadata; tags stay in it.
        // Runs of spaces are halved, for showing.
        QString cleanText;
        // The same, trimmed, with the title's own white space as written: only the gap left
        // where metadata was taken out is one space. What a rewritten line keeps.
        QString lineText;
        std::optional<QDateTime> due;
        std::optional<QDateTime> scheduled;
        std::optional<QDateTime> start;
        std::optional<QDateTime> done;
        std::optional<Priority> priority;
        std::optional<RecurrenceRule> recurrence;
        // Without their "#", in order of appearance, duplicates kept.
        QStringList tags;

        bool operator==(const Result &) const = default;
    };

    enum class DateField { due, scheduled, start, done };

    struct PriorityMarker {
        char32_t emoji;
        Priority::Level priority;
    };
    struct DateMarker {
        char32_t emoji;
        DateField field;
    };
    // The first of each sign is the task's; the last of those in the title wins.
    static constexpr std::array<PriorityMarker, 5> priorityMarkers { {
        { U'\U0001F53A', Priority::highest },
        { U'\u23EB', Priority::high },
        { U'\U0001F53C', Priority::medium },
        { U'\U0001F53D', Priority::low },
        { U'\u23EC', Priority::lowest },
    } };
    static constexpr std::array<DateMarker, 4> dateMarkers { {
        { U'\U0001F4C5', DateField::due },
        { U'\u23F3', DateField::scheduled },
        { U'\U0001F6EB', DateField::start },
        { U'\u2705', DateField::done },
    } };
    static constexpr char32_t recurrenceMarker = U'\U0001F501';

    // The signifiers as text (one code point each, no variation selector), for every other
    // reader and writer of the format: this table stays the only list of them.
    static const QString &dateSignifier(DateField which);
    static const QString &recurrenceSignifier();

    // Dates are read as the start of the written day in `context.zone`; the writer must
    // use the same zone, or every rewrite would move the dates.
    static Result extract(const QString &text, const DateContext &context);

    // `text` without the readable occurrences of a rule, or of the field's dates: what is
    // left of a title when its field is cleared, so that no older occurrence reads back.
    static QString withoutRecurrence(const QString &text);
    static QString withoutPriorities(const QString &text);
    static QString withoutDates(const QString &text, DateField which, const DateContext &context);

    // The part of `text` (what follows a 🔁) that belongs to the rule: up to the next
    // signifier, or up to white space before a #tag, whichever comes first.
    static QString recurrenceText(const QString &text);

private:
    // The rule text after the 🔁 at `repeats[i]`, where `repeats` are all the 🔁 of `text`;
    // `endsAtTag`, when given, says whether a tag ends it.
    static QString ruleAfter(const QString &text, const QList<qsizetype> &repeats, qsizetype i,
        bool *endsAtTag = nullptr);
    // recurrenceText(), saying in `endsAtTag` (when given) whether a tag ends the rule.
    static QString recurrenceText(const QString &text, bool *endsAtTag);

public:
    struct DateRead {
        std::optional<QDateTime> date;
        // Characters taken up (leading spaces and the ten of the date); 0 without a date.
        // Every one of them is a single UTF-16 unit.
        qsizetype length = 0;
        bool operator==(const DateRead &) const = default;
    };
    // The "yyyy-MM-dd" date at the start of `text` (what follows a date signifier), after
    // any U+0020 spaces; characters after the ten are not looked at.
    static DateRead readDate(const QString &text, const DateContext &context);
    // The same for the date that starts at `from` in `text`; nothing is copied.
    static DateRead readDateAt(const QString &text, qsizetype from, const DateContext &context);
};

} // namespace Quorrel
