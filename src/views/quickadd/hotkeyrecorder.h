#pragma once
// Records one key combination for a named global shortcut and hands it to the hotkey service,
// which stores it and grabs it at once; the clear button removes the shortcut. Main thread.

#include <QKeySequenceEdit>
#include <QString>

namespace Quorrel {

class HotkeyService;

class HotkeyRecorder final : public QKeySequenceEdit {
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(HotkeyRecorder)

public:
    HotkeyRecorder(HotkeyService &service, const QString &name, QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void showCurrent();
    void onSequenceChanged(const QKeySequence &sequence);

    HotkeyService &m_service;
    const QString m_name;
    // Set while the edit changes its own text, which is not the user clearing the shortcut.
    bool m_changingItself = false;
};

} // namespace Quorrel
