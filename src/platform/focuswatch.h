#pragma once

// Where the focused window comes from: one small watcher per desktop, chosen
// at run time from the session (see chooseFocusWatch). Each one follows its
// desktop's own events (no polling) on the UI thread and says every change,
// title changes of the focused window included.
// Qt Core; UI thread only.

#include "autoswitch/focusedwindow.h"
#include "platform/focussession.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <memory>
#include <utility>
#include <vector>

namespace tesmarin::platform {

class FocusWatch : public QObject
{
    Q_OBJECT

public:
    using QObject::QObject;
    ~FocusWatch() override = default;

    // A short fixed name for the user, the tool and the log: "x11", "wlroots",
    // "gnome", "kde", "windows".
    virtual QString backend() const = 0;
    // Starts following the focus. False when the session does not offer what
    // the watcher needs; failure() then says why.
    virtual bool start() = 0;
    virtual QString failure() const { return {}; }
    // The open windows, where the desktop lists them (empty otherwise), for
    // picking an application from a list.
    virtual bool listsWindows() const { return false; }
    virtual std::vector<autoswitch::FocusedWindow> openWindows() const { return {}; }
    // When the change told last came from the desktop, for a watcher that
    // must ask about the window before it can tell it (the settle time counts
    // from the change, not from the answer); the epoch when it says none.
    std::chrono::steady_clock::time_point changedAt() const { return m_changedAt; }

signals:
    // The focus moved, or the focused window's title changed.
    void focusChanged(const tesmarin::autoswitch::FocusedWindow& window);

protected:
    void tellChange(const autoswitch::FocusedWindow& window, std::chrono::steady_clock::time_point at)
    {
        m_changedAt = at;
        emit focusChanged(window);
    }

private:
    std::chrono::steady_clock::time_point m_changedAt{};
};

// A watcher that the desktop's own integration feeds: our Shell extension or
// KWin script calls the session interface's WindowFocus, which pushes here.
class PushedFocusWatch : public FocusWatch
{
    Q_OBJECT

public:
    PushedFocusWatch(QString backend, QObject* parent = nullptr)
        : FocusWatch(parent), m_backend(std::move(backend))
    {
    }
    QString backend() const override { return m_backend; }
    bool start() override { return true; }
    void push(const autoswitch::FocusedWindow& window) { emit focusChanged(window); }

private:
    QString m_backend;
};

// The watcher of this system for a backend that needs no session bus (X11,
// wlroots, Windows); null for the others and for a backend this system
// does not have. Not started.
std::unique_ptr<FocusWatch> createSystemFocusWatch(FocusBackend backend, QObject* parent = nullptr);

} // namespace tesmarin::platform
