// A notification area for tests, on the X display of $DISPLAY: it takes the
// system-tray selection of the default screen, announces itself to the
// clients as a tray manager does, and reports on stdout, one line each,
// "ready" and then "docked WINDOW" for every icon that asks to be docked.
// It ends on SIGTERM, or by itself after two minutes.

#include <X11/Xlib.h>

#include <cstdio>
#include <string>

#include <unistd.h>

namespace {

constexpr long kDockRequest = 0; // SYSTEM_TRAY_REQUEST_DOCK
constexpr unsigned kLifetimeSeconds = 120;

} // namespace

int main()
{
    Display* display = XOpenDisplay(nullptr);
    if (!display)
        return 2;
    const int screen = DefaultScreen(display);
    const Window root = RootWindow(display, screen);
    const Window tray = XCreateSimpleWindow(display, root, 0, 0, 240, 32, 0, 0, 0);
    const Atom selection =
        XInternAtom(display, ("_NET_SYSTEM_TRAY_S" + std::to_string(screen)).c_str(), False);
    const Atom opcode = XInternAtom(display, "_NET_SYSTEM_TRAY_OPCODE", False);
    const Atom manager = XInternAtom(display, "MANAGER", False);

    XSetSelectionOwner(display, selection, tray, CurrentTime);
    if (XGetSelectionOwner(display, selection) != tray)
        return 3;
    XEvent announce{};
    announce.xclient.type = ClientMessage;
    announce.xclient.window = root;
    announce.xclient.message_type = manager;
    announce.xclient.format = 32;
    announce.xclient.data.l[0] = CurrentTime;
    announce.xclient.data.l[1] = long(selection);
    announce.xclient.data.l[2] = long(tray);
    XSendEvent(display, root, False, StructureNotifyMask, &announce);
    XMapWindow(display, tray);
    XFlush(display);
    std::printf("ready\n");
    std::fflush(stdout);

    alarm(kLifetimeSeconds);
    for (;;) {
        XEvent event;
        XNextEvent(display, &event);
        if (event.type != ClientMessage || event.xclient.message_type != opcode ||
            event.xclient.data.l[1] != kDockRequest)
            continue;
        // Embedding proper is not needed to tell that the icon came.
        const Window icon = Window(event.xclient.data.l[2]);
        XReparentWindow(display, icon, tray, 0, 0);
        XMapWindow(display, icon);
        XFlush(display);
        std::printf("docked %lu\n", static_cast<unsigned long>(icon));
        std::fflush(stdout);
    }
}
