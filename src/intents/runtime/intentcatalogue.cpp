/*
 * Keeps the descriptors in one list and searches it from the front; add() overwrites in place, so
 * a replaced action keeps its position in ids().
 */
#include "intents/runtime/intentcatalogue.h"

namespace Quorrel {

void IntentCatalogue::add(const IntentDescriptor &descriptor)
{
    for (IntentDescriptor &existing : m_descriptors) {
        if (existing.id == descriptor.id) {
            existing = descriptor;
            return;
        }
    }
    m_descriptors.append(descriptor);
}

// The pointer leads into the list, so a later add() may invalidate it; null means no such id.
const IntentDescriptor *IntentCatalogue::find(const QString &id) const
{
    for (const IntentDescriptor &descriptor : m_descriptors) {
        if (descriptor.id == id)
            return &descriptor;
    }
    return nullptr;
}

QStringList IntentCatalogue::ids() const
{
    QStringList result;
    for (const IntentDescriptor &descriptor : m_descriptors)
        result.append(descriptor.id);
    return result;
}

} // namespace Quorrel
