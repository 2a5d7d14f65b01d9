#pragma once

// The focus on Windows: the foreground hook (foregroundhook.h) told as a
// focus watcher. Qt Core; UI thread (the hook's events come through its
// message queue).

#include "platform/focuswatch.h"
#include "platform/foregroundhook.h"

namespace tesmarin::platform {

class WindowsFocusWatch final : public FocusWatch
{
    Q_OBJECT

public:
    using FocusWatch::FocusWatch;

    QString backend() const override { return QStringLiteral("windows"); }
    bool start() override
    {
        if (m_hook.start([this](const autoswitch::FocusedWindow& window) { emit focusChanged(window); }))
            return true;
        m_failure = QStringLiteral("Windows refused the foreground event hook");
        return false;
    }
    QString failure() const override { return m_failure; }

private:
    ForegroundHook m_hook;
    QString m_failure;
};

} // namespace tesmarin::platform
