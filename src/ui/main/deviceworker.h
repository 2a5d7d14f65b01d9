#pragma once

// The one thread on which the program talks to the keyboard on the user's
// behalf (Apply, profile switch, Restore, the sync on arrival, report-rate
// writes), so the UI thread never waits for the keyboard. Tasks run one at a
// time in the order given.

#include "device/serialworker.h"

#include <QMetaObject>
#include <QObject>
#include <QThread>

#include <type_traits>

namespace tesmarin::ui {

using DeviceWorker = device::SerialWorker;

// Runs f on the thread of `context` (the UI thread) and returns its result:
// directly when called there, else waiting for it. The UI thread never waits
// for the worker, so this cannot deadlock while the window lives.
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

} // namespace tesmarin::ui
