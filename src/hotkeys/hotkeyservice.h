#pragma once
// Named global shortcuts: each name has a default combination, may be given another one that
// is kept in the user defaults, and runs its key-up handler when released. Main thread.

#include <functional>
#include <memory>

#include <QHash>
#include <QKeyCombination>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

namespace Quorrel {

class HotkeyBackend;
class SettingsStore;

class HotkeyService final : public QObject {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyService)

public:
    struct Shortcut {
        QString name;
        QKeyCombination defaultCombination;
        bool operator==(const Shortcut &) const = default;
    };

    // The quick-add shortcut, Ctrl+Alt+Meta+T unless the user records another.
    static Shortcut quickAdd();

    // The user-defaults key under which the combination chosen for `name` is kept, as portable
    // key-sequence text ("Ctrl+Alt+Meta+T"); an empty text means the user cleared it.
    static QString defaultsKey(const QString &name);

    HotkeyService(SettingsStore &defaults, std::unique_ptr<HotkeyBackend> backend,
        const QList<Shortcut> &shortcuts, QObject *parent = nullptr);
    ~HotkeyService() override;

    // The combination in force: the stored choice, else the default; an empty combination when
    // the user cleared it or the name is unknown.
    QKeyCombination combination(const QString &name) const;
    // Stores the user's choice (an empty combination clears the shortcut) and grabs it at once.
    void setCombination(const QString &name, QKeyCombination combination);
    // Forgets the user's choice, so the default applies again.
    void resetToDefault(const QString &name);

    // Runs `handler` each time the shortcut named `name` is released, whichever combination it
    // has then; replaces an earlier handler. Nothing runs once `context` is destroyed.
    void onKeyUp(const QString &name, QObject *context, std::function<void()> handler);

    // False when the combination of `name` could not be grabbed (taken, unknown key, or no
    // global shortcuts in this session).
    bool isActive(const QString &name) const;
    // For the settings: empty where shortcuts work everywhere, otherwise how to bind quick add
    // in the desktop's own keyboard settings instead.
    QString unavailableHint() const;

Q_SIGNALS:
    void combinationChanged(const QString &name);

private:
    struct Entry {
        Shortcut shortcut;
        QKeyCombination grabbed;
        bool active = false;
        QPointer<QObject> context;
        std::function<void()> handler;
    };

    void regrab(Entry &entry);
    void onReleased(QKeyCombination combination);

    SettingsStore &m_defaults;
    std::unique_ptr<HotkeyBackend> m_backend;
    QHash<QString, Entry> m_entries;
};

} // namespace Quorrel
