/*
 * Follows the focused window on a compositor with the wlroots foreign-toplevel protocol, over a
 * Wayland connection of its own. start binds the manager and takes two round trips; after that, a
 * QSocketNotifier calls readEvents whenever the socket has data. Each toplevel handle gets a
 * Toplevel record, which m_toplevels owns and which the listeners receive as their data pointer.
 * Events fill pending, onDone copies pending into the fields that are read, and tell reports the
 * first complete, activated toplevel only when that differs from what it told last.
 */
#include "platform/focuswatch_wlroots.h"

#include "foreign-toplevel-client.h"

#include <QSocketNotifier>

#include <wayland-client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace tesmarin::platform {

namespace {

using Toplevel = WlrootsFocusWatch::Toplevel;

// The newest version whose events the watcher knows (3 adds parent, ignored).
constexpr unsigned kManagerVersion = 3;

// The pending title and app id change only here and are not reset by onDone, so a batch that
// leaves one out keeps the old value.
void onTitle(void* data, zwlr_foreign_toplevel_handle_v1*, const char* title)
{
    static_cast<Toplevel*>(data)->pending.title = title ? title : "";
}

void onAppId(void* data, zwlr_foreign_toplevel_handle_v1*, const char* appId)
{
    static_cast<Toplevel*>(data)->pending.appId = appId ? appId : "";
}

void onOutput(void*, zwlr_foreign_toplevel_handle_v1*, wl_output*) {}

// The activated flag is rebuilt from each state event: it is cleared, then set if any value is
// ACTIVATED. With 8 bytes the loop reads at offsets 0 and 4; with 6 bytes it reads only at 0.
void onState(void* data, zwlr_foreign_toplevel_handle_v1*, wl_array* states)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->pendingActivated = false;
    // An array of 32-bit values; a trailing part of one is not read.
    const auto* bytes = static_cast<const unsigned char*>(states->data);
    for (std::size_t at = 0; at + sizeof(std::uint32_t) <= states->size; at += sizeof(std::uint32_t)) {
        std::uint32_t state = 0;
        std::memcpy(&state, bytes + at, sizeof state);
        if (state == ZWLR_FOREIGN_TOPLEVEL_HANDLE_V1_STATE_ACTIVATED)
            toplevel->pendingActivated = true;
    }
}

// A batch takes effect only here. seen is true when the app id is not empty, and complete marks a
// record that has had at least one done; tell and openWindows skip records that are not yet
// complete.
void onDone(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->done = toplevel->pending;
    toplevel->done.seen = !toplevel->done.appId.empty();
    toplevel->activated = toplevel->pendingActivated;
    toplevel->complete = true;
}

// removeToplevel frees the record that data points to, so nothing may touch it after this call.
// The close is reported by the tell that follows the dispatch.
void onClosed(void* data, zwlr_foreign_toplevel_handle_v1*)
{
    auto* toplevel = static_cast<Toplevel*>(data);
    toplevel->watch->removeToplevel(toplevel);
}

void onParent(void*, zwlr_foreign_toplevel_handle_v1*, zwlr_foreign_toplevel_handle_v1*) {}

// The fields follow the protocol's event order: title, app_id, output_enter, output_leave, state,
// done, closed, parent.
const zwlr_foreign_toplevel_handle_v1_listener kToplevelListener{
    onTitle, onAppId, onOutput, onOutput, onState, onDone, onClosed, onParent,
};

void onToplevel(void* data, zwlr_foreign_toplevel_manager_v1*, zwlr_foreign_toplevel_handle_v1* handle)
{
    static_cast<WlrootsFocusWatch*>(data)->addToplevel(handle);
}

void onFinished(void*, zwlr_foreign_toplevel_manager_v1*) {}

const zwlr_foreign_toplevel_manager_v1_listener kManagerListener{onToplevel, onFinished};

void onGlobal(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
              std::uint32_t version)
{
    if (std::strcmp(interface, zwlr_foreign_toplevel_manager_v1_interface.name) == 0)
        static_cast<WlrootsFocusWatch*>(data)->bindManager(registry, name, version);
}

void onGlobalRemove(void*, wl_registry*, std::uint32_t) {}

const wl_registry_listener kRegistryListener{onGlobal, onGlobalRemove};

} // namespace

WlrootsFocusWatch::WlrootsFocusWatch(QObject* parent) : FocusWatch(parent) {}

// The notifier goes first so that no read runs during teardown. Handles and the manager are
// destroyed before the registry, and the registry before the display.
WlrootsFocusWatch::~WlrootsFocusWatch()
{
    m_notifier.reset();
    for (const auto& toplevel : m_toplevels)
        zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    if (m_manager)
        zwlr_foreign_toplevel_manager_v1_destroy(m_manager);
    if (m_registry)
        wl_registry_destroy(m_registry);
    if (m_display)
        wl_display_disconnect(m_display);
}

bool WlrootsFocusWatch::start()
{
    // A second call does not reconnect; it returns whether the first call succeeded.
    if (m_display || !m_failure.isEmpty())
        return m_failure.isEmpty();
    m_display = wl_display_connect(nullptr);
    if (!m_display) {
        m_failure = QStringLiteral("cannot connect to the Wayland display \"%1\"")
                        .arg(QString::fromLocal8Bit(qgetenv("WAYLAND_DISPLAY")));
        return false;
    }
    m_registry = wl_display_get_registry(m_display);
    wl_registry_add_listener(m_registry, &kRegistryListener, this);
    // The globals, then the toplevels open now with their properties.
    if (wl_display_roundtrip(m_display) < 0 || !m_manager) {
        fail(QStringLiteral("the compositor does not list its windows (no %1)")
                 .arg(QLatin1String(zwlr_foreign_toplevel_manager_v1_interface.name)));
        return false;
    }
    if (wl_display_roundtrip(m_display) < 0) {
        fail(QStringLiteral("the Wayland connection broke"));
        return false;
    }
    m_notifier = std::make_unique<QSocketNotifier>(wl_display_get_fd(m_display), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &WlrootsFocusWatch::readEvents);
    // The first tell emits even an empty window, because m_toldOnce is still false.
    tell();
    return true;
}

// Binds at most one manager, at the lower of the compositor's version and kManagerVersion, with
// this watch as the listener data.
void WlrootsFocusWatch::bindManager(wl_registry* registry, unsigned name, unsigned version)
{
    if (m_manager)
        return;
    m_manager = static_cast<zwlr_foreign_toplevel_manager_v1*>(wl_registry_bind(
        registry, name, &zwlr_foreign_toplevel_manager_v1_interface, std::min(version, kManagerVersion)));
    zwlr_foreign_toplevel_manager_v1_add_listener(m_manager, &kManagerListener, this);
}

void WlrootsFocusWatch::addToplevel(zwlr_foreign_toplevel_handle_v1* handle)
{
    auto toplevel = std::make_unique<Toplevel>();
    toplevel->watch = this;
    toplevel->handle = handle;
    zwlr_foreign_toplevel_handle_v1_add_listener(handle, &kToplevelListener, toplevel.get());
    m_toplevels.push_back(std::move(toplevel));
}

void WlrootsFocusWatch::removeToplevel(Toplevel* toplevel)
{
    zwlr_foreign_toplevel_handle_v1_destroy(toplevel->handle);
    std::erase_if(m_toplevels, [toplevel](const auto& held) { return held.get() == toplevel; });
}

void WlrootsFocusWatch::readEvents()
{
    // The notifier says the socket has data: reading it does not block.
    if (wl_display_dispatch(m_display) < 0) {
        fail(QStringLiteral("the Wayland connection broke"));
        tell();
        return;
    }
    // Sends the requests made while dispatching, such as the handle destroy in removeToplevel,
    // instead of leaving them buffered.
    wl_display_flush(m_display);
    // A focus move comes as two batches (the old window's, the new one's),
    // mostly in one read: the focus is told once they are all read.
    tell();
}

// After a failure the notifier stops and every toplevel counts as not activated, so the next tell
// reports an empty window. From then on, start returns false.
void WlrootsFocusWatch::fail(const QString& reason)
{
    m_failure = reason;
    if (m_notifier)
        m_notifier->setEnabled(false);
    for (const auto& toplevel : m_toplevels)
        toplevel->activated = false;
}

// Picks the first complete, activated toplevel in m_toplevels order, else an empty window. It
// emits focusChanged directly, so changedAt() stays at the epoch for this watcher.
void WlrootsFocusWatch::tell()
{
    autoswitch::FocusedWindow focused;
    for (const auto& toplevel : m_toplevels)
        if (toplevel->complete && toplevel->activated) {
            focused = toplevel->done;
            break;
        }
    if (m_toldOnce && focused == m_told)
        return;
    m_told = focused;
    m_toldOnce = true;
    emit focusChanged(focused);
}

// Lists, in announcement order, the toplevels that have had a done batch and have an app id.
std::vector<autoswitch::FocusedWindow> WlrootsFocusWatch::openWindows() const
{
    std::vector<autoswitch::FocusedWindow> windows;
    for (const auto& toplevel : m_toplevels)
        if (toplevel->complete && toplevel->done.seen)
            windows.push_back(toplevel->done);
    return windows;
}

} // namespace tesmarin::platform
