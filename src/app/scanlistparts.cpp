/*
 * Collects parts from several scan threads under one mutex, then hands them all to one merge.
 */
#include "app/scanlistparts.h"

#include <utility>

namespace Quorrel {

ScanListParts::ScanListParts(const ListDigest::Inputs &inputs)
    : m_inputs(inputs)
{
}

void ScanListParts::gather(const ListDigest::Notes &notes)
{
    // Gathered before locking, so threads wait for each other only while appending.
    ListDigest::Part part = ListDigest::gatherPart(notes, m_inputs);
    std::lock_guard lock(m_mutex);
    m_parts.push_back(std::move(part));
}

std::optional<ListDigest> ScanListParts::digestOf(
    const TasksByFile &tasksByFile, const ListDigest::Inputs &inputs, QThreadPool *helpers)
{
    std::vector<ListDigest::Part> parts;
    {
        // The exchange leaves m_parts empty, so a second call returns none unless more was
        // gathered since.
        std::lock_guard lock(m_mutex);
        parts = std::exchange(m_parts, {});
    }
    if (parts.empty() || !m_inputs.sameDayAndPlace(inputs))
        return std::nullopt;
    return ListDigest::fromParts(std::move(parts), tasksByFile, inputs, helpers);
}

} // namespace Quorrel
