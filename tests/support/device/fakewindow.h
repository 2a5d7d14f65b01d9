/*
 * Records each presence call the program makes as a text entry in a call log that takeLog drains,
 * and keeps the tray picture that showDeviceState chooses, guarded by its own mutex, for trayIcon
 * to read. The initialised and suppressed flags are atomics that a test sets directly.
 */
#pragma once

#include "calllog.h"
#include "device/presence.h"

#include <atomic>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace tesmarin::testsupport {

// The main window as device presence sees it; the tray follows ShowDeviceState.
class FakeWindow : public device::PresenceListener
{
public:
    void profileMessage() override { log("PROF"); }
    void postOpen() override { log("OPEN"); }
    void bankMessage(int bank) override { log("LED " + std::to_string(bank)); }
    // A nonzero special shows the recording picture and leaves the remembered one alone. A nonzero
    // icon is both shown and remembered. When both are zero, the remembered one comes back. For
    // example, the calls (0,5), (1,0), (0,0) show 5, then recording, then 5 again.
    void showDeviceState(int special, int icon) override
    {
        std::lock_guard lock(m_mutex);
        if (special)
            m_trayIcon = device::kTrayRecording;
        else if (icon)
            m_trayIcon = m_baseIcon = icon;
        else
            m_trayIcon = m_baseIcon;
    }
    bool isInitialised() const override { return initialised; }
    void hideWindow() override { log("hide"); }
    void requestLightingRefresh() override { log("timer 1051"); }
    void showDefaultMapFailure() override { log("MAIN_DEFAULT_MATRIX_PROMPT"); }
    bool isAutoOpenSuppressed() const override { return suppressed; }
    void suppressAutoOpen() override { suppressed = true; }

    int trayIcon() const
    {
        std::lock_guard lock(m_mutex);
        return m_trayIcon;
    }
    std::vector<std::string> takeLog() { return m_log.take(); }

    std::atomic<bool> initialised{true};
    std::atomic<bool> suppressed{false};

private:
    void log(std::string entry) { m_log.add(std::move(entry)); }

    CallLog m_log;
    mutable std::mutex m_mutex; // the tray
    int m_trayIcon = device::kTrayAbsent;
    int m_baseIcon = device::kTrayAbsent;
};

} // namespace tesmarin::testsupport
