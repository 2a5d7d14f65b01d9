#pragma once

// Carrying a call from a worker thread to the UI thread.

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

namespace tesmarin::ui {

// Runs f on the thread of `context` (the UI thread) and returns its result:
// directly when called there, else waiting for it. The UI thread never waits
// for a worker, so this cannot deadlock while `context` lives.
template <typename F> auto callOnThreadOf(QObject* context, F&& f) -> std::invoke_result_t<F>
{
    using R = std::invoke_result_t<F>;
    if (QThread::currentThread() == context->thread())
        return f();
    if constexpr (std::is_void_v<R>) {
        QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::BlockingQueuedConnection);
    } else {
        R result{};
        QMetaObject::invokeMethod(
            context, [&result, &f] { result = f(); }, Qt::BlockingQueuedConnection);
        return result;
    }
}

// Runs f later on the thread of `context`, or now when called there.
template <typename F> void postToThreadOf(QObject* context, F&& f)
{
    QMetaObject::invokeMethod(context, std::forward<F>(f), Qt::AutoConnection);
}

} // namespace tesmarin::ui
