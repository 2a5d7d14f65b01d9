#pragma once

// The main window as device presence sees it: the 'PROF' and 'LED' messages,
// the posted Open, the tray state and the process-wide auto-open-suppressed
// flag. Called from the presence workers (requestLightingRefresh from the HID
// library's thread); every call is carried to the window's UI thread here.

#include "device/presence.h"

#include <atomic>

namespace tesmarin::ui {

class CTesmarinDlg;

class MainPresenceListener final : public device::PresenceListener
{
public:
    // autoOpenSuppressed: "/Start" was given. Construct on the UI thread.
    MainPresenceListener(CTesmarinDlg& window, bool autoOpenSuppressed);

    void profileMessage() override;
    void postOpen() override;
    void bankMessage(int bank) override;
    void showDeviceState(int special, int icon) override;
    bool isInitialised() const override { return m_initialised.load(); }
    void hideWindow() override;
    void requestLightingRefresh() override;
    void showDefaultMapFailure() override;
    bool isAutoOpenSuppressed() const override { return m_autoOpenSuppressed.load(); }
    void suppressAutoOpen() override { m_autoOpenSuppressed = true; }

private:
    CTesmarinDlg& m_window;
    std::atomic<bool> m_initialised{false};
    std::atomic<bool> m_autoOpenSuppressed;
};

} // namespace tesmarin::ui
