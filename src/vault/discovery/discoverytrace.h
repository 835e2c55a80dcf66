#pragma once
// The plain-text trace of vault discovery and note loading: each message is appended as one
// line "[<UTC time>] <message>" to drifmoor.log in the program's state folder, and sent to
// the log once per distinct message, its paths private. Any thread.

#include <mutex>

#include <QSet>
#include <QString>

#include "model/clock.h"
#include "platform/logging/log.h"

namespace Quorrel {

class DiscoveryTrace final {
public:
    static constexpr qint64 defaultSizeCap = 1024 * 1024;

    // Appends to `filePath`; the default is defaultFilePath(). A line that would take the file
    // past `sizeCap` bytes first moves it to previousFilePath(), so that the two hold at most
    // about twice that.
    explicit DiscoveryTrace(const Clock &clock, const QString &filePath = defaultFilePath(),
        qint64 sizeCap = defaultSizeCap);

    // `format` with its %1..%9 values: the file gets every value, the log hides the private
    // ones. Never fails: a trace file that cannot be written is skipped, the log line still
    // goes out.
    void append(QStringView format, std::initializer_list<Log::Value> values = {}) const;

    QString filePath() const { return m_filePath; }
    // The trace before the current one: the file path with ".1" appended.
    QString previousFilePath() const { return m_filePath + u".1"; }

    // $XDG_STATE_HOME/com.pellwick.quorrel/drifmoor.log ($XDG_STATE_HOME defaults to
    // ~/.local/state). The user's own folder, unlike the shared temporary folder.
    static QString defaultFilePath();
    // "[2026-03-01T08:15:30Z] message\n"
    static QByteArray line(const QDateTime &time, const QString &message);

private:
    const Clock &m_clock;
    QString m_filePath;
    qint64 m_sizeCap;
    Log m_log;
    // Discovery runs again on every refresh and repeats its messages: the log says each once.
    mutable std::mutex m_mutex;
    mutable QSet<QString> m_logged;
};

} // namespace Quorrel
