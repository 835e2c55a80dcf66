#pragma once
// Expansion of the shorthand typed into a new task: priority shortcuts ("!high") become
// priority emoji and date words after a date signifier ("📅 fri") become written days.
// Pure functions; safe on any thread.

#include <array>
#include <optional>

#include <QDateTime>
#include <QString>

#include "model/datecontext.h"
#include "model/metadataextractor.h"

namespace Quorrel::CaptureSyntax {

struct PriorityShortcut {
    // An ICU pattern, matched without regard to case.
    QStringView pattern;
    // The priority emoji that replaces every match.
    QStringView replacement;
};

// Applied in this order: longer shortcuts come before their prefixes.
inline constexpr std::array<PriorityShortcut, 11> priorityShortcutPatterns { {
    { u"!highest\\b", u"\U0001F53A" },
    { u"!hh\\b", u"\U0001F53A" },
    { u"!high\\b", u"\u23EB" },
    { u"!h\\b", u"\u23EB" },
    { u"!medium\\b", u"\U0001F53C" },
    { u"!med\\b", u"\U0001F53C" },
    { u"!m\\b", u"\U0001F53C" },
    { u"!lowest\\b", u"\u23EC" },
    { u"!ll\\b", u"\u23EC" },
    { u"!low\\b", u"\U0001F53D" },
    { u"!l\\b", u"\U0001F53D" },
} };

// The dates whose signifier's words are expanded, in this order; done is not one of them.
inline constexpr std::array<MetadataExtractor::DateField, 3> expandedDateFields {
    MetadataExtractor::DateField::due, MetadataExtractor::DateField::scheduled,
    MetadataExtractor::DateField::start
};

// The priority shortcuts and the date words of `text` expanded, dates reckoned from
// `context.now` in `context.zone`.
QString applyCaptureSyntax(const QString &text, const DateContext &context);

// The date words after one signifier (`marker`) expanded: "📅 tomorrow" -> "📅 2024-05-11".
QString expandNaturalDates(const QString &text, const QString &marker, const DateContext &context);

// The start of the day a date word names ("today", "tmrw", "next week", a weekday name,
// always a day after today), or none.
std::optional<QDateTime> naturalDate(const QString &word, const DateContext &context);

// The day of `date` in `context.zone` as "yyyy-MM-dd".
QString isoDayString(const QDateTime &date, const DateContext &context);

} // namespace Quorrel::CaptureSyntax
