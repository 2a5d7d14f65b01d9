#include "ui/main/mainpresencelistener.h"

#include "platform/messages.h"
#include "ui/common/threadhop.h"
#include "ui/main/tesmarindlg.h"
#include "widgets/trayicon.h"

#include <QThread>

#include <functional>
#include <future>
#include <memory>

namespace tesmarin::ui {

namespace {

// Runs handler(done) on the window's thread and returns once done() was
// called: the synchronous messages of presence wait until the window has
// handled them, also when that takes a job behind a running transfer.
template <typename Handler> void sendAndWait(CTesmarinDlg& window, Handler handler)
{
    if (QThread::currentThread() == window.thread()) {
        handler(std::function<void()>{});
        return;
    }
    auto handled = std::make_shared<std::promise<void>>();
    std::future<void> finished = handled->get_future();
    QMetaObject::invokeMethod(
        &window, [handler, handled] { handler([handled] { handled->set_value(); }); }, Qt::QueuedConnection);
    finished.wait();
}

} // namespace

MainPresenceListener::MainPresenceListener(CTesmarinDlg& window, bool autoOpenSuppressed)
    : m_window(window), m_initialised(window.isInitDone()), m_autoOpenSuppressed(autoOpenSuppressed)
{
    QObject::connect(&window, &CTesmarinDlg::initDone, [this] { m_initialised = true; });
}

void MainPresenceListener::profileMessage()
{
    sendAndWait(m_window, [this](std::function<void()> done) { m_window.profileMessage(std::move(done)); });
}

void MainPresenceListener::postOpen()
{
    m_window.postWindowMessage(platform::kOpenHandshake);
}

void MainPresenceListener::bankMessage(int bank)
{
    sendAndWait(m_window, [this, bank](std::function<void()> done) {
        m_window.bankMessage(bank & 1, std::move(done));
    });
}

void MainPresenceListener::showDeviceState(int special, int icon)
{
    // Presence reports the present and absent states just before it stores
    // the new count; Open asks for the count.
    postToThreadOf(&m_window, [this, special, icon] {
        if (special == 0 && icon == device::kTrayPresent)
            m_window.setDeviceCount(1);
        else if (special == 0 && icon == device::kTrayAbsent)
            m_window.setDeviceCount(0);
        if (widgets::CTrayIcon* tray = m_window.trayIcon())
            tray->showDeviceState(special ? widgets::DeviceState::Recording : widgets::DeviceState::Steady,
                                  icon);
    });
}

void MainPresenceListener::hideWindow()
{
    postToThreadOf(&m_window, [this] { m_window.hideWindow(); });
}

void MainPresenceListener::requestLightingRefresh()
{
    postToThreadOf(&m_window, [this] { m_window.requestLightingRefresh(); });
}

void MainPresenceListener::showDefaultMapFailure()
{
    QMetaObject::invokeMethod(
        &m_window,
        [this] { m_window.prompter().inform(&m_window, m_window.text("MAIN_DEFAULT_MATRIX_PROMPT")); },
        Qt::QueuedConnection);
}

} // namespace tesmarin::ui
