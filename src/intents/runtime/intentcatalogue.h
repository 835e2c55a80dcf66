#pragma once
// The actions the program offers, by id, in the order they were added. Filled once at start
// on the main thread; read from any thread afterwards.

#include <QList>
#include <QString>

#include "intents/runtime/intentdescriptor.h"

namespace Quorrel {

class IntentCatalogue final {
public:
    IntentCatalogue() = default;
    Q_DISABLE_COPY_MOVE(IntentCatalogue)

    // Replaces an action of the same id.
    void add(const IntentDescriptor &descriptor);
    const IntentDescriptor *find(const QString &id) const;
    QStringList ids() const;

private:
    QList<IntentDescriptor> m_descriptors;
};

} // namespace Quorrel
