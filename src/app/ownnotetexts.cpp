/*
 * Keeps a short list of size-and-hash stamps for each path instead of the texts. `remember` and
 * `contains` share it under one mutex and hash before locking.
 */
#include "app/ownnotetexts.h"

namespace Quorrel {

namespace {

constexpr qsizetype stampsPerNote = 16;

} // namespace

OwnNoteTexts::Stamp OwnNoteTexts::stampOf(const QString &text)
{
    return { text.size(), qHash(text, size_t(0)) };
}

void OwnNoteTexts::remember(const QString &path, const QString &text)
{
    const Stamp stamp = stampOf(text);
    const std::lock_guard lock(m_mutex);
    QList<Stamp> &stamps = m_stamps[path];
    // Only a repeat of the newest stamp is skipped: A, B, A takes three places.
    if (!stamps.isEmpty() && stamps.constLast() == stamp)
        return;
    stamps.append(stamp);
    if (stamps.size() > stampsPerNote)
        stamps.removeFirst();
}

bool OwnNoteTexts::contains(const QString &path, const QString &text) const
{
    const Stamp stamp = stampOf(text);
    const std::lock_guard lock(m_mutex);
    return m_stamps.value(path).contains(stamp);
}

} // namespace Quorrel
