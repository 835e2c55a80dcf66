#pragma once
// Another program saving a file in place the slow way: the constructor truncates the file at
// once (keeping it open), a thread of its own writes the new content after a stall, and the
// destructor waits for that write. Create and destroy on one thread.

#include <chrono>
#include <thread>

#include <QByteArray>
#include <QString>

namespace Quorrel::Test {

class StalledInPlaceSave final {
public:
    StalledInPlaceSave(const QString &path, QByteArray content, std::chrono::milliseconds stall);
    ~StalledInPlaceSave();
    StalledInPlaceSave(const StalledInPlaceSave &) = delete;
    StalledInPlaceSave &operator=(const StalledInPlaceSave &) = delete;

    // Waits until the content is written and the file closed.
    void finish();

private:
    int m_fd = -1;
    std::thread m_writer;
};

} // namespace Quorrel::Test
