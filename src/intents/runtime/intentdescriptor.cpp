/*
 * Looks up parameters by exact name and builds the summary from its template by filling one
 * parameter's slots after another.
 */
#include "intents/runtime/intentdescriptor.h"

namespace Quorrel {

using namespace Qt::StringLiterals;

const IntentParameter *IntentDescriptor::parameter(const QString &name) const
{
    for (const IntentParameter &candidate : parameters) {
        if (candidate.name == name)
            return &candidate;
    }
    return nullptr;
}

QString IntentDescriptor::summary(const IntentValues &values) const
{
    QString text = parameterSummary;
    for (const IntentParameter &candidate : parameters) {
        const QString slot = u'<' + candidate.name + u'>';
        const auto value = values.constFind(candidate.name);
        // If taskTitle is "Milk" and list is unset, the first slot becomes Milk and the second the
        // title of the list parameter.
        text.replace(slot, value != values.cend() ? value->displayText() : candidate.title);
    }
    return text;
}

} // namespace Quorrel
