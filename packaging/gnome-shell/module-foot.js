
export default class TesmarinFocusExtension extends Extension {
    enable() {
        this._reporter = new FocusReporter(global.display,
            (appId, wmClass, title) => callWindowFocus(Gio, GLib, appId, wmClass, title));
        this._programWatch = watchProgram(Gio, this._reporter);
    }

    disable() {
        if (this._programWatch)
            Gio.bus_unwatch_name(this._programWatch);
        this._programWatch = 0;
        this._reporter?.destroy();
        this._reporter = null;
    }
}
