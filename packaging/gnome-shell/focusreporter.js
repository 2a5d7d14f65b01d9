// Tells the Tesmarin program which window is in front, so the keyboard's
// on-board profile can follow the application: on each change of the
// focused window and of its title, WindowFocus(app_id, wm_class, title) on
// the program's session interface. Public signals only: the display's
// notify::focus-window, the window's notify::title.
// This part is shared by the extension's two forms (GNOME Shell 45 and
// later, and 40 to 44); the build puts it between each form's head and foot.

const kService = 'org.tesmarin.Tesmarin1';
const kPath = '/org/tesmarin/Tesmarin1';
const kManager = 'org.tesmarin.Tesmarin1.Manager';
// Meta.WindowClientType.WAYLAND
const kWaylandClient = 0;

class FocusReporter {
    // display: global.display; call(app_id, wm_class, title) sends the call.
    // The program is told only while it is on the bus (see watchProgram): one
    // started after the extension hears the window in front as it appears.
    constructor(display, call) {
        this._display = display;
        this._call = call;
        this._programPresent = false;
        this._window = null;
        this._titleHandler = 0;
        this._focusHandler = display.connect('notify::focus-window', () => this._follow());
        this._follow();
    }

    destroy() {
        this._unfollow();
        this._display.disconnect(this._focusHandler);
    }

    programAppeared() {
        this._programPresent = true;
        this._tell();
    }

    programVanished() {
        this._programPresent = false;
    }

    _follow() {
        this._unfollow();
        this._window = this._display.focus_window || null;
        if (this._window)
            this._titleHandler = this._window.connect('notify::title', () => this._tell());
        this._tell();
    }

    _unfollow() {
        if (this._window && this._titleHandler)
            this._window.disconnect(this._titleHandler);
        this._window = null;
        this._titleHandler = 0;
    }

    // A Wayland window's class is its app id; an X11 window has both halves
    // of WM_CLASS, sent as "instance\nclass".
    _tell() {
        if (!this._programPresent)
            return;
        const window = this._window;
        if (!window) {
            this._call('', '', '');
            return;
        }
        const windowClass = window.get_wm_class() || '';
        if (window.get_client_type() === kWaylandClient) {
            this._call(windowClass, '', window.get_title() || '');
            return;
        }
        const instance = window.get_wm_class_instance() || '';
        const wmClass = instance && windowClass ? `${instance}\n${windowClass}` : windowClass;
        this._call(window.get_gtk_application_id() || '', wmClass, window.get_title() || '');
    }
}

// Follows the program's name on the session bus for the reporter; the
// watch's id, for Gio.bus_unwatch_name. A name already owned counts as
// appearing at once.
function watchProgram(Gio, reporter) {
    return Gio.bus_watch_name(Gio.BusType.SESSION, kService, Gio.BusNameWatcherFlags.NONE,
        () => reporter.programAppeared(), () => reporter.programVanished());
}

// WindowFocus on the session bus; a program that is not running is no error.
function callWindowFocus(Gio, GLib, appId, wmClass, title) {
    Gio.DBus.session.call(kService, kPath, kManager, 'WindowFocus',
        new GLib.Variant('(sss)', [appId, wmClass, title]), null, Gio.DBusCallFlags.NO_AUTO_START, 1000,
        null, (connection, result) => {
            try {
                connection.call_finish(result);
            } catch (e) {
                // The program is not running, or not following the focus.
            }
        });
}
