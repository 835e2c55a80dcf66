#pragma once
// The lists of a first scan's notes, gathered run by run on the scan's own threads as it reads
// them, so that its publication's digest only merges them instead of gathering every note
// after the scan. Any thread.

#include <mutex>
#include <optional>
#include <vector>

#include "app/listdigest.h"

namespace Quorrel {

class ScanListParts final {
public:
    explicit ScanListParts(const ListDigest::Inputs &inputs);
    Q_DISABLE_COPY_MOVE(ScanListParts)

    // On a scan thread: one run of notes with their tasks.
    void gather(const ListDigest::Notes &notes);
    // The digest of `tasksByFile` from the parts gathered so far, when they were gathered for
    // `inputs` and hold exactly its notes with their very lists; none otherwise. The parts are
    // taken either way.
    std::optional<ListDigest> digestOf(const TasksByFile &tasksByFile,
        const ListDigest::Inputs &inputs, QThreadPool *helpers = nullptr);

private:
    const ListDigest::Inputs m_inputs;
    std::mutex m_mutex;
    std::vector<ListDigest::Part> m_parts;
};

} // namespace Quorrel
