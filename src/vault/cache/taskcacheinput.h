#pragma once
// The part of the task cache's input not yet consumed, read on demand. Every byte from the
// position on stays in the buffer until it is consumed, and the buffer always has the padding
// the JSON parser may read past a value's end. One per read, on the reading thread.

#include <vector>

#include <QtGlobal>

#include <simdjson.h>

#include "vault/cache/taskcachecodec.h"

namespace Quorrel {

class TaskCacheInput final {
public:
    explicit TaskCacheInput(const TaskCacheCodec::Source &source);
    Q_DISABLE_COPY_MOVE(TaskCacheInput)

    // False when the input ends (or fails) before `count` bytes are there.
    bool need(size_t count);

    const char *data() const { return m_buffer.data() + m_pos; }
    size_t available() const { return m_end - m_pos; }
    void consume(size_t count) { m_pos += count; }
    bool failed() const { return m_failed; }
    qint64 offset() const { return m_offset + qint64(m_pos); }

private:
    static constexpr size_t readSize = 1 << 20;
    static constexpr size_t minimumRead = 64 * 1024;

    const TaskCacheCodec::Source &m_source;
    std::vector<char> m_buffer;
    size_t m_pos = 0;
    size_t m_end = 0;
    qint64 m_offset = 0;
    bool m_atEnd = false;
    bool m_failed = false;
};

} // namespace Quorrel
