#include "views/quickadd/hotkeyrecorder.h"

#include <QKeyEvent>

#include "hotkeys/hotkeyservice.h"

namespace Quorrel {

HotkeyRecorder::HotkeyRecorder(HotkeyService &service, const QString &name, QWidget *parent)
    : QKeySequenceEdit(parent)
    , m_service(service)
    , m_name(name)
{
    setClearButtonEnabled(true);
    showCurrent();
    connect(this, &QKeySequenceEdit::keySequenceChanged, this, &HotkeyRecorder::onSequenceChanged);
    // A recording abandoned after a lone modifier leaves the edit empty: show what is in force.
    connect(this, &QKeySequenceEdit::editingFinished, this, &HotkeyRecorder::showCurrent);
    connect(&m_service, &HotkeyService::combinationChanged, this, [this](const QString &changed) {
        if (changed == m_name)
            showCurrent();
    });
}

void HotkeyRecorder::keyPressEvent(QKeyEvent *event)
{
    m_changingItself = true;
    QKeySequenceEdit::keyPressEvent(event);
    m_changingItself = false;
    const QKeySequence recorded = keySequence();
    if (recorded.isEmpty())
        return;
    // A global shortcut is one chord: the recording ends as soon as the first is in, instead
    // of waiting for more chords.
    m_service.setCombination(m_name, recorded[0]);
    clearFocus();
    showCurrent();
}

void HotkeyRecorder::showCurrent()
{
    const QKeyCombination current = m_service.combination(m_name);
    m_changingItself = true;
    setKeySequence(current == QKeyCombination() ? QKeySequence() : QKeySequence(current));
    m_changingItself = false;
}

void HotkeyRecorder::onSequenceChanged(const QKeySequence &sequence)
{
    if (!m_changingItself && sequence.isEmpty())
        m_service.setCombination(m_name, QKeyCombination());
}

} // namespace Quorrel
