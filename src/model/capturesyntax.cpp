#include "model/capturesyntax.h"

#include <memory>

#include "model/recurrencerule.h"
#include "model/taskline.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel::CaptureSyntax {

namespace {

// Every code point written as \x{...}, so any marker is taken literally.
QString quoted(const QString &text)
{
    QString pattern;
    for (const char32_t c : text.toUcs4())
        pattern += u"\\x{"_s + QString::number(c, 16) + u'}';
    return pattern;
}

bool isAsciiLetter(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

const std::array<std::unique_ptr<Text::IcuRegex>, 11> &shortcutRegexes()
{
    static const auto compiled = [] {
        std::array<std::unique_ptr<Text::IcuRegex>, 11> regexes;
        for (std::size_t i = 0; i < priorityShortcutPatterns.size(); ++i)
            regexes[i] = std::make_unique<Text::IcuRegex>(
                priorityShortcutPatterns[i].pattern.toString(), Text::IcuRegex::CaseInsensitive);
        return regexes;
    }();
    return compiled;
}

} // namespace

QString applyCaptureSyntax(const QString &text, const DateContext &context)
{
    QString result = text;
    const auto &regexes = shortcutRegexes();
    for (std::size_t i = 0; i < regexes.size(); ++i) {
        if (regexes[i]->isValid())
            result = regexes[i]->replaceAll(
                result, priorityShortcutPatterns[i].replacement.toString());
    }
    for (const MetadataExtractor::DateField field : expandedDateFields)
        result = expandNaturalDates(result, MetadataExtractor::dateSignifier(field), context);
    return result;
}

QString expandNaturalDates(const QString &text, const QString &marker, const DateContext &context)
{
    const Text::IcuRegex pattern(
        quoted(marker) + u"[\\s]+([a-zA-Z]+(?:[\\s]+week)?)"_s, Text::IcuRegex::CaseInsensitive);
    if (!pattern.isValid())
        return text;
    const QList<Text::IcuRegex::Match> matches = pattern.findAll(text);
    QString result = text;
    for (auto it = matches.crbegin(); it != matches.crend(); ++it) {
        // The letter run is as long as it goes, but "week" may end inside a word: "next
        // weekend" must not become a date followed by "end".
        if (it->end < text.size() && isAsciiLetter(text.at(it->end)))
            continue;
        const QString word = Text::lowerDefault(it->captured(text, 1));
        const std::optional<QDateTime> day = naturalDate(word, context);
        if (!day)
            continue;
        result.replace(it->start, it->end - it->start, marker + u' ' + isoDayString(*day, context));
    }
    return result;
}

std::optional<QDateTime> naturalDate(const QString &word, const DateContext &context)
{
    const QString w = Text::lowerDefault(Text::trimmed(word));
    const QDate today = context.today();
    qint64 days = -1;
    if (w == u"today"_s)
        days = 0;
    else if (w == u"tomorrow"_s || w == u"tmrw"_s)
        days = 1;
    else if (w == u"next week"_s)
        days = 7;
    else if (const std::optional<int> weekday = RecurrenceRule::parseWeekday(w)) {
        // Weekdays numbered 1 (Sunday) to 7 (Saturday); today's own name means next week.
        const int todayNumber = today.dayOfWeek() % 7 + 1;
        days = (*weekday - todayNumber + 7) % 7;
        if (days == 0)
            days = 7;
    }
    if (days < 0)
        return std::nullopt;
    const QDateTime start = context.startOfDay(today.addDays(days));
    if (!start.isValid())
        return std::nullopt;
    return start;
}

QString isoDayString(const QDateTime &date, const DateContext &context)
{
    // The form task lines are written in, so that an expanded date reads back as one.
    return TaskLine::dayString(date, context.zone);
}

} // namespace Quorrel::CaptureSyntax
