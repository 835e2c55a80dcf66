/*
 * Keeps a table of named shortcuts in step with the combinations stored in the settings and the
 * grabs held by the backend. Construction, a new choice and a reset all end in regrab(), which
 * gives up the old grab, works out the combination in force and asks for that one. A release
 * travels the other way, from the backend's signal through onReleased() to the handlers of the
 * entries whose active grab matches. Names that were not passed to the constructor are ignored by
 * the setters.
 */
#include "hotkeys/hotkeyservice.h"

#include <QKeySequence>

#include "hotkeys/hotkeybackend.h"
#include "platform/files/settingsstore.h"
#include "platform/logging/log.h"

using namespace Qt::StringLiterals;

namespace Quorrel {

namespace {

const Log &log()
{
    static const Log instance(u"HotkeyService");
    return instance;
}

QString toText(QKeyCombination combination)
{
    // A default QKeyCombination holds Key_unknown, so it is written as empty text, which
    // fromText() turns back into the same empty value.
    if (combination == QKeyCombination())
        return {};
    return QKeySequence(combination).toString(QKeySequence::PortableText);
}

// Only the first chord of a stored sequence counts; text Qt cannot read gives no combination.
QKeyCombination fromText(const QString &text)
{
    const QKeySequence sequence = QKeySequence::fromString(text, QKeySequence::PortableText);
    if (sequence.isEmpty() || sequence[0].key() == Qt::Key_unknown)
        return {};
    return sequence[0];
}

} // namespace

HotkeyService::Shortcut HotkeyService::quickAdd()
{
    return { u"quickAdd"_s,
        QKeyCombination(Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier, Qt::Key_T) };
}

QString HotkeyService::defaultsKey(const QString &name)
{
    return u"qrl.hotkey."_s + name;
}

HotkeyService::HotkeyService(SettingsStore &defaults, std::unique_ptr<HotkeyBackend> backend,
    const QList<Shortcut> &shortcuts, QObject *parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_backend(std::move(backend))
{
    connect(m_backend.get(), &HotkeyBackend::released, this, &HotkeyService::onReleased);
    for (const Shortcut &shortcut : shortcuts) {
        Entry &entry = m_entries[shortcut.name];
        entry.shortcut = shortcut;
        // The entry must already be in the table, because regrab() looks the name up again through
        // combination().
        regrab(entry);
    }
}

// Defined here because unique_ptr needs the complete HotkeyBackend to delete it, and the header
// only declares that class.
HotkeyService::~HotkeyService() = default;

QKeyCombination HotkeyService::combination(const QString &name) const
{
    const auto it = m_entries.constFind(name);
    if (it == m_entries.cend())
        return {};
    // Empty stored text still counts as a choice, so a cleared shortcut does not fall back to its
    // default.
    if (const auto stored = m_defaults.string(defaultsKey(name)))
        return fromText(*stored);
    return it->shortcut.defaultCombination;
}

void HotkeyService::setCombination(const QString &name, QKeyCombination combination)
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    // Stored first, since regrab() reads the new combination back from the settings.
    m_defaults.setString(defaultsKey(name), toText(combination));
    regrab(*it);
    Q_EMIT combinationChanged(name);
}

void HotkeyService::resetToDefault(const QString &name)
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    m_defaults.remove(defaultsKey(name));
    regrab(*it);
    Q_EMIT combinationChanged(name);
}

void HotkeyService::onKeyUp(const QString &name, QObject *context, std::function<void()> handler)
{
    const auto it = m_entries.find(name);
    if (it == m_entries.end())
        return;
    it->context = context;
    it->handler = std::move(handler);
}

bool HotkeyService::isActive(const QString &name) const
{
    const auto it = m_entries.constFind(name);
    return it != m_entries.cend() && it->active;
}

QString HotkeyService::unavailableHint() const
{
    if (m_backend->isGlobal())
        return {};
    return tr("Global shortcuts are not available in this session. To add tasks from anywhere, "
              "bind the command \"quorrel --quick-add\" to a key in your desktop's keyboard "
              "settings.");
}

void HotkeyService::regrab(Entry &entry)
{
    // Must come before the next assignment, which overwrites the combination that is to be given
    // up.
    if (entry.active)
        m_backend->ungrab(entry.grabbed);
    entry.grabbed = combination(entry.shortcut.name);
    entry.active = entry.grabbed != QKeyCombination() && m_backend->grab(entry.grabbed);
    // A backend that is not global is no cause for an error entry; unavailableHint() tells the
    // user about that case.
    if (entry.grabbed != QKeyCombination() && !entry.active && m_backend->isGlobal()) {
        log().error(
            u"Could not grab %1 for the shortcut %2"_s, toText(entry.grabbed), entry.shortcut.name);
    }
}

void HotkeyService::onReleased(QKeyCombination combination)
{
    // Copy the handlers first: one may change the shortcuts while it runs.
    QList<std::function<void()>> handlers;
    for (const Entry &entry : std::as_const(m_entries)) {
        if (entry.active && entry.grabbed == combination && entry.context && entry.handler)
            handlers.append(entry.handler);
    }
    for (const auto &handler : std::as_const(handlers))
        handler();
}

} // namespace Quorrel
