#pragma once

// The focus on a wlroots compositor (Sway, Hyprland, labwc, river, ...):
// its toplevel windows as the compositor lists them to task bars
// (zwlr_foreign_toplevel_manager_v1, described in protocols/), on a Wayland
// connection of the watcher's own. The window whose state holds "activated"
// once its batch of properties is done is the focused one; a window without
// an app id is not seen. No polling. Qt Core; UI thread.

#include "platform/focuswatch.h"

#include <memory>
#include <vector>

struct wl_display;
struct wl_registry;
struct zwlr_foreign_toplevel_manager_v1;
struct zwlr_foreign_toplevel_handle_v1;
class QSocketNotifier;

namespace tesmarin::platform {

class WlrootsFocusWatch final : public FocusWatch
{
    Q_OBJECT

public:
    explicit WlrootsFocusWatch(QObject* parent = nullptr);
    ~WlrootsFocusWatch() override;

    QString backend() const override { return QStringLiteral("wlroots"); }
    bool start() override;
    QString failure() const override { return m_failure; }
    bool listsWindows() const override { return true; }
    std::vector<autoswitch::FocusedWindow> openWindows() const override;

    // One toplevel: what the compositor said so far, and what holds since its
    // last done. Public for the protocol's listeners.
    struct Toplevel
    {
        WlrootsFocusWatch* watch = nullptr;
        zwlr_foreign_toplevel_handle_v1* handle = nullptr;
        autoswitch::FocusedWindow pending, done;
        bool pendingActivated = false, activated = false, complete = false;
    };
    void addToplevel(zwlr_foreign_toplevel_handle_v1* handle);
    void removeToplevel(Toplevel* toplevel);
    void bindManager(wl_registry* registry, unsigned name, unsigned version);

private:
    void readEvents();
    void fail(const QString& reason);
    void tell();

    wl_display* m_display = nullptr;
    wl_registry* m_registry = nullptr;
    zwlr_foreign_toplevel_manager_v1* m_manager = nullptr;
    std::vector<std::unique_ptr<Toplevel>> m_toplevels;
    std::unique_ptr<QSocketNotifier> m_notifier;
    autoswitch::FocusedWindow m_told;
    bool m_toldOnce = false;
    QString m_failure;
};

} // namespace tesmarin::platform
