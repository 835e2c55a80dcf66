#pragma once
// Keeps one Quorrel running per session: the first process owns the session-bus name
// com.pellwick.quorrel and answers Activate and ShowQuickAdd; a later one hands its request to
// it and exits. Without a session bus every process runs alone. Main thread.

#include <QDBusConnection>
#include <QObject>
#include <QString>

namespace Quorrel {

class SingleInstance final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    enum class Role {
        Primary, // we own the name and answer the others
        Secondary, // another process owns it: hand the request over and exit
        Alone, // no session bus: run as a lone instance
    };
    enum class Request { Activate, ShowQuickAdd, RunShortcut };

    static QString serviceName();
    static QString objectPath();
    static QString interfaceName();

    explicit SingleInstance(
        const QDBusConnection &bus = QDBusConnection::sessionBus(), QObject *parent = nullptr);
    ~SingleInstance() override;

    // Exports the object and asks for the name, never queueing behind its owner.
    Role claim();
    // Asks the process that owns the name to carry out `request` (RunShortcut: of the action
    // `intentId`); false when none answers.
    bool sendToRunning(Request request, const QString &intentId = {});

    // The object exported at objectPath(): other interfaces of the running app attach their
    // adaptors to it.
    QObject *busObject() const;

Q_SIGNALS:
    void activateRequested();
    void showQuickAddRequested();
    void runShortcutRequested(const QString &intentId);

private:
    QDBusConnection m_bus;
    QObject *m_busObject;
    bool m_exported = false;
    bool m_primary = false;
};

} // namespace Quorrel
