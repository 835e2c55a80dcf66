/*
 * Takes the place of the real index behind the EntityIndex interface. The three overrides pack
 * their arguments into a Call and pass it to one private helper, which appends it to the list and
 * hands back the failure set at that moment. A single mutex guards the list, the failure and the
 * availability flag, so the test can change the answers while other threads are calling.
 */
#pragma once
// A desktop-search index that keeps nothing: it records each call (from any thread) for the
// test to read, and fails the calls when the test says so.

#include <mutex>

#include "platform/desktopsearch/entityindex.h"

namespace Quorrel::Test {

class RecordingEntityIndex final : public EntityIndex {
public:
    struct Call {
        enum class Kind { deleteIds, deleteAll, index };
        Kind kind = Kind::index;
        QString type;
        QStringList ids;
        QList<EntityIndexRecord> records;

        // Lets a test compare a whole list of calls at once. Order counts: the same ids in another
        // sequence make two calls differ.
        bool operator==(const Call &) const = default;
    };

    bool isAvailable() const override
    {
        std::lock_guard lock(m_mutex);
        return m_available;
    }
    std::optional<QString> deleteEntities(const QString &type, const QStringList &ids) override
    {
        return record({ Call::Kind::deleteIds, type, ids, {} });
    }
    std::optional<QString> deleteAllEntities(const QString &type) override
    {
        return record({ Call::Kind::deleteAll, type, {}, {} });
    }
    std::optional<QString> indexEntities(
        const QString &type, const QList<EntityIndexRecord> &records) override
    {
        return record({ Call::Kind::index, type, {}, records });
    }

    // Gives a copy made under the lock, so the test can walk it while further calls arrive.
    QList<Call> calls() const
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    // Forgets the calls only; a failure or availability set earlier stays in force.
    void clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }
    // Holds for every later call until it is set again; nullopt clears it.
    void failWith(const std::optional<QString> &failure)
    {
        std::lock_guard lock(m_mutex);
        m_failure = failure;
    }
    void setAvailable(bool available)
    {
        std::lock_guard lock(m_mutex);
        m_available = available;
    }

private:
    // A call that is made to fail is recorded all the same.
    std::optional<QString> record(const Call &call)
    {
        std::lock_guard lock(m_mutex);
        m_calls.append(call);
        return m_failure;
    }

    mutable std::mutex m_mutex;
    QList<Call> m_calls;
    std::optional<QString> m_failure;
    bool m_available = true;
};

} // namespace Quorrel::Test
