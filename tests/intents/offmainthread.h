#pragma once
// Runs work on a thread of its own while the main thread keeps handling events, as the
// actions expect (they hop to the main thread and back). Rethrows what the work threw.

#include <exception>
#include <optional>
#include <thread>
#include <type_traits>

#include <QEventLoop>

namespace Quorrel::Test {

template <typename F> std::invoke_result_t<F> offMainThread(F &&work)
{
    using R = std::invoke_result_t<F>;
    QEventLoop loop;
    std::exception_ptr error;
    std::conditional_t<std::is_void_v<R>, bool, std::optional<R>> result {};
    std::thread thread([&] {
        try {
            if constexpr (std::is_void_v<R>)
                work();
            else
                result.emplace(work());
        } catch (...) {
            error = std::current_exception();
        }
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    loop.exec();
    thread.join();
    if (error)
        std::rethrow_exception(error);
    if constexpr (!std::is_void_v<R>)
        return std::move(*result);
}

} // namespace Quorrel::Test
