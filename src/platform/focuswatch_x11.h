#pragma once

// The focus on X11, under any window manager that names the active window
// (_NET_ACTIVE_WINDOW on the root, as EWMH asks): the root's and then the
// active window's property changes, on a connection of the watcher's own.
// No polling: a window whose class is not set yet when it becomes active is
// described again when the class arrives. Qt Core; UI thread.

#include "platform/focuswatch.h"

#include <cstdint>
#include <memory>

struct xcb_connection_t;
class QSocketNotifier;

namespace tesmarin::platform {

class X11FocusWatch final : public FocusWatch
{
    Q_OBJECT

public:
    explicit X11FocusWatch(QObject* parent = nullptr);
    ~X11FocusWatch() override;

    QString backend() const override { return QStringLiteral("x11"); }
    bool start() override;
    QString failure() const override { return m_failure; }
    bool listsWindows() const override { return true; }
    std::vector<autoswitch::FocusedWindow> openWindows() const override;

private:
    struct Atoms
    {
        std::uint32_t activeWindow = 0, clientList = 0, wmName = 0, utf8String = 0, wmPid = 0;
    };

    using TimePoint = std::chrono::steady_clock::time_point;

    void readEvents();
    // Reads _NET_ACTIVE_WINDOW and follows the window it names. The time is
    // when the change that led here came.
    void followActiveWindow(TimePoint changedAt);
    void tell(TimePoint changedAt);
    autoswitch::FocusedWindow describe(std::uint32_t window) const;

    xcb_connection_t* m_connection = nullptr;
    std::unique_ptr<QSocketNotifier> m_notifier;
    Atoms m_atoms;
    std::uint32_t m_root = 0;
    std::uint32_t m_active = 0; // the window followed; 0 for none
    autoswitch::FocusedWindow m_told;
    bool m_toldOnce = false;
    QString m_failure;
};

} // namespace tesmarin::platform
