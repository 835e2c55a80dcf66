#pragma once
// The running app's com.pellwick.quorrel.Application1 interface on the session bus: it turns
// each call into a signal of SingleInstance. Main thread.

#include <QDBusAbstractAdaptor>

namespace Quorrel {

class SingleInstance;

class SingleInstanceAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.pellwick.quorrel.Application1")
    Q_DISABLE_COPY_MOVE(SingleInstanceAdaptor)

public:
    SingleInstanceAdaptor(SingleInstance *instance, QObject *busObject);

public Q_SLOTS:
    // Brings the main window forward (a second launch).
    void Activate();
    // Shows the quick-add panel (`quorrel --quick-add`).
    void ShowQuickAdd();
    // Runs a shortcut with dialogs for its questions (a desktop action, `quorrel --shortcut`).
    void RunShortcut(const QString &intentId);

private:
    SingleInstance *m_instance;
};

} // namespace Quorrel
