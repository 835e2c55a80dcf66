#pragma once
// Passes the application's donations on as a signal, which the Intents1 interface sends to the
// session bus, so launchers can suggest the action again. Any thread; the signal comes from
// the donating thread.

#include <QObject>
#include <QString>

#include "app/intentdonor.h"

namespace Quorrel {

class BusIntentDonor final : public QObject, public IntentDonor {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BusIntentDonor)

public:
    using QObject::QObject;

    // The action's id in the catalogue.
    static QString intentId(Intent intent);

    std::optional<QString> donate(Intent intent) override;

Q_SIGNALS:
    void donated(const QString &intentId);
};

} // namespace Quorrel
