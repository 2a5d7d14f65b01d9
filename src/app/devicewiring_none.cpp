#include "app/devicewiring.h"

#include <cstdio>

namespace tesmarin::app {

namespace {

// Without device presence and the flows the window is never told of the
// keyboard: it stays in the tray.
class NoWiring final : public DeviceWiring
{
public:
    void startDeviceLink() override
    {
        std::fputs("tesmarin: this build does not follow the keyboard yet (no device presence)\n", stderr);
    }
    void shutDown() override {}
};

} // namespace

std::unique_ptr<DeviceWiring> wireDevice(ui::CTesmarinDlg&, device::KeyboardLink&, model::ProfileImages&,
                                         KeyboardService&, KeyboardService::DocumentsFolder, bool)
{
    return std::make_unique<NoWiring>();
}

} // namespace tesmarin::app
