#pragma once

// Device presence and the synchronisation flows, put together for the main
// window.

#include "app/keyboardservice.h"

#include <memory>

namespace tesmarin::device {
class KeyboardLink;
}
namespace tesmarin::ui {
class CTesmarinDlg;
}

namespace tesmarin::app {

class DeviceWiring
{
public:
    virtual ~DeviceWiring() = default;
    // From the window's initialisation: starts following the keyboard.
    virtual void startDeviceLink() = 0;
    // After the event loop ended, before the window goes: no keyboard event
    // reaches the window any more once this returns.
    virtual void shutDown() = 0;
};

// keyboard gets its flows here. Everything must outlive the wiring.
std::unique_ptr<DeviceWiring> wireDevice(ui::CTesmarinDlg& window, device::KeyboardLink& link,
                                         model::ProfileImages& images, KeyboardService& keyboard,
                                         KeyboardService::DocumentsFolder documents, bool autoOpenSuppressed);

} // namespace tesmarin::app
