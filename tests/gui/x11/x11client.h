#pragma once

// A test's own client of the X server: it makes the windows the focus
// moves between, as programs make theirs, and moves the focus as a pager
// does (xdotool).

#include "gui/waituntil.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QString>

#include <xcb/xcb.h>

#include <poll.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace tesmarin::test {

class TestClient
{
public:
    TestClient() : m_connection(xcb_connect(nullptr, nullptr))
    {
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_connection)).data->root;
        m_utf8 = atom("UTF8_STRING");
        m_activeWindow = atom("_NET_ACTIVE_WINDOW");
    }
    ~TestClient()
    {
        for (const std::uint32_t window : m_windows)
            xcb_destroy_window(m_connection, window);
        xcb_disconnect(m_connection);
    }

    bool connected() const { return !xcb_connection_has_error(m_connection); }

    std::uint32_t atom(const std::string& name)
    {
        auto* reply = xcb_intern_atom_reply(
            m_connection, xcb_intern_atom(m_connection, 0, std::uint16_t(name.size()), name.c_str()),
            nullptr);
        const std::uint32_t id = reply ? reply->atom : 0;
        std::free(reply);
        return id;
    }

    // A mapped window; an empty class leaves WM_CLASS unset.
    std::uint32_t window(const std::string& instance, const std::string& windowClass,
                         const std::string& title, std::uint32_t pid)
    {
        const std::uint32_t window = xcb_generate_id(m_connection);
        xcb_create_window(m_connection, XCB_COPY_FROM_PARENT, window, m_root, 0, 0, 200, 150, 0,
                          XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT, 0, nullptr);
        if (!windowClass.empty())
            setClass(window, instance, windowClass);
        setTitle(window, title);
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_PID"),
                            XCB_ATOM_CARDINAL, 32, 1, &pid);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        m_windows.push_back(window);
        return window;
    }

    void setClass(std::uint32_t window, const std::string& instance, const std::string& windowClass)
    {
        const std::string value = instance + '\0' + windowClass + '\0';
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING,
                            8, std::uint32_t(value.size()), value.data());
        xcb_flush(m_connection);
    }

    void setTitle(std::uint32_t window, const std::string& title)
    {
        xcb_change_property(m_connection, XCB_PROP_MODE_REPLACE, window, atom("_NET_WM_NAME"), m_utf8, 8,
                            std::uint32_t(title.size()), title.data());
        xcb_flush(m_connection);
    }

    // Waits until the window manager has taken the window under its care.
    // One that was still starting may have missed the window's map: it is
    // mapped once more then.
    bool waitManaged(std::uint32_t window)
    {
        const auto taken = [&] { return managed(window); };
        if (ui::test::waitUntil(taken, 2000))
            return true;
        xcb_unmap_window(m_connection, window);
        xcb_map_window(m_connection, window);
        xcb_flush(m_connection);
        return ui::test::waitUntil(taken, 10000);
    }

    void destroy(std::uint32_t window)
    {
        xcb_destroy_window(m_connection, window);
        xcb_flush(m_connection);
        std::erase(m_windows, window);
    }

    // Asks the window manager to make the window active, as a pager does.
    void requestActive(std::uint32_t window)
    {
        xcb_client_message_event_t event{};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = window;
        event.type = m_activeWindow;
        event.data.data32[0] = 2; // the request comes from a pager
        event.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(m_connection, 0, m_root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
        xcb_flush(m_connection);
    }

    // Has the X server tell this client when the root window's properties
    // change, so that waitActive() sees the active window change as it happens.
    void followRoot()
    {
        const std::uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_connection, m_root, XCB_CW_EVENT_MASK, &mask);
        xcb_flush(m_connection);
    }

    // Waits until the window manager names the window active, blocking on
    // the X connection in between (followRoot() first).
    bool waitActive(std::uint32_t window, int timeoutMs)
    {
        QElapsedTimer timer;
        timer.start();
        while (activeWindow() != window) {
            bool changed = false;
            while (!changed) {
                while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
                    const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                    changed = changed || ((event->response_type & 0x7F) == XCB_PROPERTY_NOTIFY &&
                                          notify->window == m_root && notify->atom == m_activeWindow);
                    std::free(event);
                }
                const qint64 left = timeoutMs - timer.elapsed();
                if (left <= 0 || xcb_connection_has_error(m_connection))
                    return false;
                if (!changed) {
                    pollfd ready{xcb_get_file_descriptor(m_connection), POLLIN, 0};
                    ::poll(&ready, 1, int(left));
                }
            }
        }
        return true;
    }

    // The window the window manager names active; 0 for none.
    std::uint32_t activeWindow() { return rootWindowProperty("_NET_ACTIVE_WINDOW"); }

    // Whether a window manager runs (it names its check window, as EWMH asks).
    bool windowManagerRuns() { return rootWindowProperty("_NET_SUPPORTING_WM_CHECK") != 0; }

    std::uint32_t rootWindowProperty(const std::string& name)
    {
        auto* reply = xcb_get_property_reply(
            m_connection, xcb_get_property(m_connection, 0, m_root, atom(name), XCB_ATOM_WINDOW, 0, 1),
            nullptr);
        std::uint32_t window = 0;
        if (reply && reply->format == 32 && xcb_get_property_value_length(reply) == 4)
            window = *static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
        std::free(reply);
        return window;
    }

    // Whether the window manager has taken the window under its care.
    bool managed(std::uint32_t window)
    {
        auto* reply = xcb_get_property_reply(
            m_connection,
            xcb_get_property(m_connection, 0, m_root, atom("_NET_CLIENT_LIST"), XCB_ATOM_WINDOW, 0, 1024),
            nullptr);
        bool found = false;
        if (reply && reply->format == 32) {
            const auto* ids = static_cast<const std::uint32_t*>(xcb_get_property_value(reply));
            for (int i = 0; i < xcb_get_property_value_length(reply) / 4; ++i)
                found = found || ids[i] == window;
        }
        std::free(reply);
        return found;
    }

private:
    xcb_connection_t* m_connection;
    std::uint32_t m_root = 0, m_utf8 = 0, m_activeWindow = 0;
    std::vector<std::uint32_t> m_windows;
};

// Moves the focus as a pager or task bar asks the window manager to.
inline bool activate(std::uint32_t window)
{
    return QProcess::execute(QStringLiteral("xdotool"),
                             {QStringLiteral("windowactivate"), QString::number(window)}) == 0;
}

} // namespace tesmarin::test
