#include "ui/main/mainpresencelistener.h"

#include "platform/messages.h"
#include "ui/main/tesmarindlg.h"

namespace tesmarin::ui {

MainPresenceListener::MainPresenceListener(CTesmarinDlg& window, bool autoOpenSuppressed)
    : m_window(window), m_autoOpenSuppressed(autoOpenSuppressed)
{
}

void MainPresenceListener::profileMessage()
{
    m_window.sendProfileMessage();
}

void MainPresenceListener::postOpen()
{
    m_window.postWindowMessage(platform::kOpenHandshake);
}

void MainPresenceListener::bankMessage(int bank)
{
    m_window.sendBankMessage(bank);
}

void MainPresenceListener::showDeviceState(int special, int icon)
{
    // Presence reports the present and absent states just before it stores
    // the new count; Open asks for the count.
    if (special == 0 && icon == device::kTrayPresent)
        m_window.setDeviceCount(1);
    else if (special == 0 && icon == device::kTrayAbsent)
        m_window.setDeviceCount(0);
    m_window.showDeviceState(special != 0, icon);
}

bool MainPresenceListener::isInitialised() const
{
    return m_window.isInitDone();
}

void MainPresenceListener::hideWindow()
{
    m_window.hideWindowFromDevice();
}

void MainPresenceListener::requestLightingRefresh()
{
    m_window.requestLightingRefresh();
}

void MainPresenceListener::showDefaultMapFailure()
{
    m_window.showDefaultMapFailure();
}

} // namespace tesmarin::ui
