/*
 * Follows the active window of an X11 window manager through its own xcb connection and reports it
 * as a FocusedWindow. start interns the atoms, selects property changes on the root window and
 * reads _NET_ACTIVE_WINDOW once; after that, a QSocketNotifier drives readEvents.
 * followActiveWindow moves the event selection to each new active window, so the only events
 * besides the root's are that window's property changes and its destruction. describe reads the
 * window's class, title and pid, and tell emits the result only when it differs from the last one
 * told. openWindows describes each window of _NET_CLIENT_LIST the same way.
 */
#include "platform/focuswatch_x11.h"

#include <QSocketNotifier>

#include <xcb/xcb.h>

#include <cstdlib>
#include <string>

namespace tesmarin::platform {

namespace {

// Longest property read, in 32-bit units: titles and class names longer
// than 16 KiB are cut there.
constexpr std::uint32_t kMaxPropertyUnits = 4096;
// At most this many window ids, one 32-bit unit each, are read from the client list; any beyond
// are not listed.
constexpr std::uint32_t kMaxClientListWindows = 4096;

using Reply = std::unique_ptr<xcb_get_property_reply_t, decltype(&std::free)>;

// Sends the request without waiting for its answer. A delete flag of 0 leaves the property in
// place, and the read starts at offset 0 for units 32-bit units.
xcb_get_property_cookie_t askProperty(xcb_connection_t* connection, std::uint32_t window,
                                      std::uint32_t property, std::uint32_t type,
                                      std::uint32_t units = kMaxPropertyUnits)
{
    return xcb_get_property(connection, 0, window, property, type, 0, units);
}

// Waits for the answer, flushing the request out. A null error pointer means an error gives a null
// reply here, while the error itself arrives in the event queue, where readEvents passes over it.
Reply replyOf(xcb_connection_t* connection, xcb_get_property_cookie_t cookie)
{
    return Reply(xcb_get_property_reply(connection, cookie, nullptr), &std::free);
}

Reply readProperty(xcb_connection_t* connection, std::uint32_t window, std::uint32_t property,
                   std::uint32_t type, std::uint32_t units = kMaxPropertyUnits)
{
    return replyOf(connection, askProperty(connection, window, property, type, units));
}

// Only 8-bit properties give text, so a missing property, one of another format, or a null reply
// all give an empty string.
std::string propertyText(const Reply& reply)
{
    if (!reply || reply->format != 8)
        return {};
    const auto* bytes = static_cast<const char*>(xcb_get_property_value(reply.get()));
    return std::string(bytes, std::size_t(xcb_get_property_value_length(reply.get())));
}

// WM_NAME in STRING is Latin-1.
std::string latin1ToUtf8(const std::string& text)
{
    // Each byte from 0x80 up becomes two bytes: 0xE9 gives 0xC3 (0xC0 | 3) and 0xA9 (0x80 | 0x29).
    std::string utf8;
    for (const unsigned char c : text) {
        if (c < 0x80) {
            utf8 += char(c);
        } else {
            utf8 += char(0xC0 | (c >> 6));
            utf8 += char(0x80 | (c & 0x3F));
        }
    }
    return utf8;
}

// The length is in bytes, so fewer than 4 means no value. 0 stands both for no window and for no
// pid.
std::uint32_t propertyValue32(const Reply& reply)
{
    if (!reply || reply->format != 32 || xcb_get_property_value_length(reply.get()) < 4)
        return 0;
    return *static_cast<const std::uint32_t*>(xcb_get_property_value(reply.get()));
}

// An only_if_exists flag of 0 creates the atom when it is missing. Each call waits for its own
// reply, and a failed call gives atom 0.
std::uint32_t internAtom(xcb_connection_t* connection, const std::string& name)
{
    const xcb_intern_atom_cookie_t cookie =
        xcb_intern_atom(connection, 0, std::uint16_t(name.size()), name.c_str());
    xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(connection, cookie, nullptr);
    const std::uint32_t atom = reply ? reply->atom : 0;
    std::free(reply);
    return atom;
}

// The events this connection gets of the window (other clients' choices
// stay as they are).
void selectEvents(xcb_connection_t* connection, std::uint32_t window, std::uint32_t mask)
{
    // The mask replaces the one this connection set before on the window, so
    // XCB_EVENT_MASK_NO_EVENT drops all of them.
    xcb_change_window_attributes(connection, window, XCB_CW_EVENT_MASK, &mask);
}

} // namespace

X11FocusWatch::X11FocusWatch(QObject* parent) : FocusWatch(parent) {}

X11FocusWatch::~X11FocusWatch()
{
    // The notifier goes before the disconnect so that it no longer watches the closed descriptor.
    m_notifier.reset();
    if (m_connection)
        xcb_disconnect(m_connection);
}

// xcb_connect gives a connection object even on failure, which is why the error is checked. A
// later call does not reconnect: it returns whether the first call succeeded.
bool X11FocusWatch::start()
{
    if (m_connection)
        return m_failure.isEmpty();
    int screenNumber = 0;
    m_connection = xcb_connect(nullptr, &screenNumber);
    if (xcb_connection_has_error(m_connection)) {
        m_failure = QStringLiteral("cannot connect to the X display \"%1\"")
                        .arg(QString::fromLocal8Bit(qgetenv("DISPLAY")));
        return false;
    }
    // screenNumber comes from the display name, so ":0.1" takes the second root. The loop stops
    // early if fewer screens exist.
    xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(m_connection));
    for (int i = 0; i < screenNumber && screens.rem > 0; ++i)
        xcb_screen_next(&screens);
    m_root = screens.data->root;
    m_atoms.activeWindow = internAtom(m_connection, "_NET_ACTIVE_WINDOW");
    m_atoms.clientList = internAtom(m_connection, "_NET_CLIENT_LIST");
    m_atoms.wmName = internAtom(m_connection, "_NET_WM_NAME");
    m_atoms.utf8String = internAtom(m_connection, "UTF8_STRING");
    m_atoms.wmPid = internAtom(m_connection, "_NET_WM_PID");

    // Events first, then the reading: no change falls in between.
    selectEvents(m_connection, m_root, XCB_EVENT_MASK_PROPERTY_CHANGE);
    m_notifier =
        std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(m_connection), QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &X11FocusWatch::readEvents);
    // The first tell emits even when no window is active, because m_toldOnce is still false.
    followActiveWindow(std::chrono::steady_clock::now());
    // Drains the events that the replies above pulled into xcb's queue; the notifier would not
    // signal for those.
    readEvents();
    return true;
}

void X11FocusWatch::readEvents()
{
    // Waiting for a reply reads the events that came before it into xcb's
    // queue, where the socket no longer says so: take rounds until none is left.
    for (;;) {
        // The events of this round came before now; describing the window
        // takes the X server's answer after them.
        const TimePoint seen = std::chrono::steady_clock::now();
        // A round tells at most once, however many events it holds.
        bool any = false, activeChanged = false, describedChanged = false;
        while (xcb_generic_event_t* event = xcb_poll_for_event(m_connection)) {
            any = true;
            // Errors (response type 0) come from windows that went away meanwhile.
            const int type = event->response_type & 0x7F;
            if (type == XCB_DESTROY_NOTIFY) {
                // Some window managers leave the active window named after it
                // went: described now, it is nothing.
                const auto* destroyed = reinterpret_cast<const xcb_destroy_notify_event_t*>(event);
                describedChanged = describedChanged || (destroyed->window == m_active && m_active != 0);
            } else if (type == XCB_PROPERTY_NOTIFY) {
                const auto* notify = reinterpret_cast<const xcb_property_notify_event_t*>(event);
                // A change of the root's active window has priority: followActiveWindow tells as
                // well, so describedChanged is not needed then.
                if (notify->window == m_root && notify->atom == m_atoms.activeWindow)
                    activeChanged = true;
                else if (notify->window == m_active && m_active != 0)
                    describedChanged = describedChanged || notify->atom == XCB_ATOM_WM_CLASS ||
                                       notify->atom == XCB_ATOM_WM_NAME || notify->atom == m_atoms.wmName ||
                                       notify->atom == m_atoms.wmPid;
            }
            // xcb allocates each event with malloc, and it is freed here.
            std::free(event);
        }
        if (xcb_connection_has_error(m_connection)) {
            // The X server went away (the session ended): nothing more to follow.
            m_notifier->setEnabled(false);
            m_failure = QStringLiteral("the X display closed the connection");
            m_active = 0;
            tell(seen);
            return;
        }
        // A round that found events goes around again, since the property reads in
        // followActiveWindow or tell may have queued more.
        if (!any)
            return;
        if (activeChanged)
            followActiveWindow(seen);
        else if (describedChanged)
            tell(seen);
    }
}

// Reads one unit of the root's _NET_ACTIVE_WINDOW and moves the event selection from the old
// window to the new one. It tells even when the window is unchanged, and tell drops the duplicate.
void X11FocusWatch::followActiveWindow(TimePoint changedAt)
{
    const std::uint32_t active =
        propertyValue32(readProperty(m_connection, m_root, m_atoms.activeWindow, XCB_ATOM_WINDOW, 1));
    if (active != m_active) {
        if (m_active != 0)
            selectEvents(m_connection, m_active, XCB_EVENT_MASK_NO_EVENT);
        if (active != 0)
            selectEvents(m_connection, active,
                         XCB_EVENT_MASK_PROPERTY_CHANGE | XCB_EVENT_MASK_STRUCTURE_NOTIFY);
        m_active = active;
    }
    tell(changedAt);
    // The mask changes ask for no reply, so without this flush they would stay buffered whenever
    // tell waited for nothing.
    xcb_flush(m_connection);
}

void X11FocusWatch::tell(TimePoint changedAt)
{
    // A window that has gone gives failed reads and so an empty description, which reads as no
    // focused window.
    const autoswitch::FocusedWindow window = m_active ? describe(m_active) : autoswitch::FocusedWindow{};
    if (m_toldOnce && window == m_told)
        return;
    m_told = window;
    m_toldOnce = true;
    tellChange(window, changedAt);
}

// All four requests go out before any reply is waited for.
autoswitch::FocusedWindow X11FocusWatch::describe(std::uint32_t window) const
{
    // All asked at once: the focus waits for one answer of the X server, not four.
    const xcb_get_property_cookie_t classCookie =
        askProperty(m_connection, window, XCB_ATOM_WM_CLASS, XCB_ATOM_STRING);
    const xcb_get_property_cookie_t titleCookie =
        askProperty(m_connection, window, m_atoms.wmName, m_atoms.utf8String);
    const xcb_get_property_cookie_t oldTitleCookie =
        askProperty(m_connection, window, XCB_ATOM_WM_NAME, XCB_ATOM_STRING);
    const xcb_get_property_cookie_t pidCookie =
        askProperty(m_connection, window, m_atoms.wmPid, XCB_ATOM_CARDINAL, 1);
    autoswitch::FocusedWindow described;
    // WM_CLASS: the instance, then the class, each ended by a NUL.
    const std::string wmClass = propertyText(replyOf(m_connection, classCookie));
    // "xterm\0XTerm\0" gives instance "xterm" and class "XTerm". Text without a NUL is all
    // instance with no class. A class without its closing NUL takes the rest of the text, because
    // substr clamps the count.
    const std::size_t end = wmClass.find('\0');
    described.wmInstance = wmClass.substr(0, end);
    if (end != std::string::npos)
        described.wmClass = wmClass.substr(end + 1, wmClass.find('\0', end + 1) - end - 1);
    described.title = propertyText(replyOf(m_connection, titleCookie));
    // The WM_NAME reply is taken even when it goes unused, so that no answer stays pending on the
    // connection.
    const std::string oldTitle = propertyText(replyOf(m_connection, oldTitleCookie));
    if (described.title.empty())
        described.title = latin1ToUtf8(oldTitle);
    // A window without _NET_WM_PID gets pid 0.
    described.pid = propertyValue32(replyOf(m_connection, pidCookie));
    // A window without a class has no name a rule could match: not seen.
    described.seen = !described.wmInstance.empty() || !described.wmClass.empty();
    return described;
}

std::vector<autoswitch::FocusedWindow> X11FocusWatch::openWindows() const
{
    std::vector<autoswitch::FocusedWindow> windows;
    // Returns an empty list before start and after any failure.
    if (!m_connection || !m_failure.isEmpty())
        return windows;
    const Reply list =
        readProperty(m_connection, m_root, m_atoms.clientList, XCB_ATOM_WINDOW, kMaxClientListWindows);
    if (!list || list->format != 32)
        return windows;
    const auto* ids = static_cast<const std::uint32_t*>(xcb_get_property_value(list.get()));
    // The length is in bytes, and each id takes 4 of them. Each id is described with its own wait
    // for the server, in list order.
    const int count = xcb_get_property_value_length(list.get()) / 4;
    for (int i = 0; i < count; ++i)
        if (autoswitch::FocusedWindow window = describe(ids[i]); window.seen)
            windows.push_back(std::move(window));
    return windows;
}

} // namespace tesmarin::platform
