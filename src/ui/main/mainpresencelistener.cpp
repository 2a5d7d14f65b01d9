/*
 * Carries device-presence calls onto the window's thread. The profile and bank messages block the
 * calling worker in sendAndWait until the window's handler reports done. Device state, hiding and
 * the default-map notice are only queued, and Open goes through the window's posted messages. The
 * lighting refresh is handed straight to the panel. The initialised flag starts from the window's
 * state and is set when the window emits initDone.
 */
#include "ui/main/mainpresencelistener.h"

#include "platform/messages.h"
#include "ui/common/threadhop.h"
#include "ui/common/uitexts.h"
#include "ui/keys/keyassignments.h"
#include "ui/lighting/lightingpanel.h"
#include "ui/main/tesmarindlg.h"
#include "ui/profiles/profilebar.h"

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
    // On the window's own thread the handler runs at once with an empty done callback, since
    // waiting here for a queued call would block the event loop that has to run it.
    if (QThread::currentThread() == window.thread()) {
        handler(std::function<void()>{});
        return;
    }
    // The promise is shared, so the queued lambda and every copy of its done callback refer to the
    // same one.
    auto handled = std::make_shared<std::promise<void>>();
    std::future<void> finished = handled->get_future();
    QMetaObject::invokeMethod(
        &window, [handler, handled] { handler([handled] { handled->set_value(); }); }, Qt::QueuedConnection);
    // The worker stays blocked until done() sets the value; a handler that never calls done keeps
    // it waiting.
    finished.wait();
}

} // namespace

MainPresenceListener::MainPresenceListener(CTesmarinDlg& window, bool autoOpenSuppressed)
    : m_window(window), m_initialised(window.isInitDone()), m_autoOpenSuppressed(autoOpenSuppressed)
{
    // Written from the window's signal and read by workers through the atomic in isInitialised.
    QObject::connect(&window, &CTesmarinDlg::initDone, [this] { m_initialised = true; });
}

void MainPresenceListener::profileMessage()
{
    sendAndWait(m_window, [this](std::function<void()> done) {
        m_window.profiles().loadFromKeyboard(std::move(done));
    });
}

void MainPresenceListener::postOpen()
{
    m_window.postWindowMessage(platform::kOpenHandshake);
}

void MainPresenceListener::bankMessage(int bank)
{
    sendAndWait(m_window, [this, bank](std::function<void()> done) {
        // Only the lowest bit is kept: 3 gives bank 1 and 2 gives bank 0.
        m_window.keys().showBank(bank & 1, std::move(done));
    });
}

void MainPresenceListener::showDeviceState(int special, int icon)
{
    postToThreadOf(&m_window, [this, special, icon] { m_window.showDeviceState(special, icon); });
}

void MainPresenceListener::hideWindow()
{
    postToThreadOf(&m_window, [this] { m_window.hideWindow(); });
}

void MainPresenceListener::requestLightingRefresh()
{
    m_window.lightingPanel().requestRefresh();
}

void MainPresenceListener::showDefaultMapFailure()
{
    QMetaObject::invokeMethod(
        &m_window,
        [this] {
            m_window.prompter().inform(&m_window, uiText(m_window.texts(), "MAIN_DEFAULT_MATRIX_PROMPT"));
        },
        Qt::QueuedConnection);
}

} // namespace tesmarin::ui
