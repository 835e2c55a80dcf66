#pragma once
// Reads the task cache as a stream, in any layout: the top-level object, and the members of
// "tasksByFile" decoded in batches as they come. One per read, on the reading thread.

#include <optional>
#include <string>

#include <QString>

#include <simdjson.h>

#include "vault/cache/taskcache.h"
#include "vault/cache/taskcachecodec.h"
#include "vault/cache/taskcacheinput.h"

namespace Quorrel {

class TaskCacheStreamReader final {
public:
    TaskCacheStreamReader(const TaskCacheCodec::Source &source,
        const TaskCacheCodec::KeepNote &keep, qint64 sizeHint);
    Q_DISABLE_COPY_MOVE(TaskCacheStreamReader)

    // Reads the whole input.

    TaskCacheCodec::Result run();

private:
    // Members are read into batches of this size and decoded together.
    static constexpr size_t batchSize = 128 * 1024;

    bool fail(const QString &message);
    bool fail(const QString &path, const QString &message);
    bool failAtOffset(const QString &message);

    void skipSpace();

    bool expect(char wanted);

    // From the opening quote at `at` to just after the closing one.
    bool skipString(size_t &at);

    // The length of the JSON value that starts here; whether it is valid is the parser's to say.
    std::optional<size_t> measureValue();

    // Parses the next value completely (the parser validates all of it) without consuming it.
    std::optional<simdjson::dom::element> parseValue(size_t &length);

    // A member name and its colon; `length` is the name's, quotes included.
    bool measureKey(size_t &length);

    bool readKey(std::string &key);

    bool colon();

    // After a member: true with `more` when a "," followed, true without when the object ended.
    bool afterMember(bool &more);

    bool readSnapshot(TaskCache::Snapshot &snapshot);

    bool readFiles(TasksByFile &files);

    TaskCacheInput m_in;
    const TaskCacheCodec::KeepNote &m_keep;
    const qint64 m_sizeHint;
    simdjson::dom::parser m_parser;
    QString m_error;
};

} // namespace Quorrel
