/*
 * Composes the line to capture. The trimmed text goes through CaptureSyntax first; the picked
 * priority and then the due day are appended.
 */
#include "views/quickadd/quickaddline.h"

#include "model/capturesyntax.h"
#include "model/metadataextractor.h"
#include "model/text.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

QDate QuickAddLine::dueDay(DueChoice choice, const DateContext &context)
{
    switch (choice) {
    case DueChoice::tomorrow:
        return context.today().addDays(1);
    case DueChoice::nextWeek:
        return context.today().addDays(7);
    case DueChoice::today:
        break;
    }
    return context.today();
}

std::optional<QString> QuickAddLine::compose(const QString &draft, std::optional<QDate> due,
    std::optional<Priority> priority, const DateContext &context)
{
    const QString typed = Text::trimmed(draft);
    if (typed.isEmpty())
        return std::nullopt;
    QString line = CaptureSyntax::applyCaptureSyntax(typed, context);
    // Checked on the converted line, so an emoji the syntax put there counts too. Only the same
    // priority's emoji prevents the addition.
    if (priority && !line.contains(priority->emoji()))
        line += u' ' + priority->emoji();
    const QString &dueMarker = MetadataExtractor::dateSignifier(MetadataExtractor::DateField::due);
    // A due marker already in the line wins over the picked day, whatever date follows it.
    if (due && !line.contains(dueMarker))
        line += u' ' + dueMarker + u' ' + due->toString(Qt::ISODate);
    return line;
}

} // namespace Quorrel
