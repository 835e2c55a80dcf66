#pragma once
// What the hotkey service needs of a desktop: grab a key combination for the whole session and
// say when it is released. Implementations live on the main thread and signal there.

#include <QKeyCombination>
#include <QObject>

namespace Quorrel {

class HotkeyBackend : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // True when a grabbed combination reaches us whichever application has the keyboard.
    virtual bool isGlobal() const = 0;
    // Starts delivering `combination`; false when this desktop cannot (unknown key, another
    // program holds it, no global shortcuts here).
    virtual bool grab(QKeyCombination combination) = 0;
    virtual void ungrab(QKeyCombination combination) = 0;

Q_SIGNALS:
    // The grabbed combination was pressed and is now released; once per press, however long
    // the key was held.
    void released(QKeyCombination combination);
};

} // namespace Quorrel
