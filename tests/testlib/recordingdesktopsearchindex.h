#pragma once
// A desktop-search index that indexes nothing: it records each call (from the reconcile queue)
// for the test to read on the main thread.

#include <mutex>

#include <QList>
#include <QUrl>

#include "app/desktopsearchindex.h"

namespace Quorrel::Test {

class RecordingDesktopSearchIndex final : public DesktopSearchIndex {
public:
    struct Call {
        bool isClear = false;
        TasksByFile changed;
        QList<QUrl> removed;
        QUrl vaultRoot;
    };

    void syncDesktopSearchIndex(const TasksByFile &changed, const QList<QUrl> &removed,
        const QUrl &vaultRoot, TaskIdentityStore &,
        const TaskIdentityStore::LineIDsByFile &) override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({ false, changed, removed, vaultRoot });
    }
    bool isAvailable() const override { return available; }
    void clearDesktopSearchIndex() override
    {
        std::lock_guard lock(m_mutex);
        m_calls.append({ true, {}, {}, {} });
    }

    QList<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

    // Whether the session counts as having desktop search; set before the state reads it.
    bool available = false;

private:
    mutable std::mutex m_mutex;
    QList<Call> m_calls;
};

} // namespace Quorrel::Test
