
class TesmarinFocusExtension {
    enable() {
        this._reporter = new FocusReporter(global.display,
            (appId, wmClass, title) => callWindowFocus(Gio, GLib, appId, wmClass, title));
        this._programWatch = watchProgram(Gio, this._reporter);
    }

    disable() {
        if (this._programWatch)
            Gio.bus_unwatch_name(this._programWatch);
        this._programWatch = 0;
        if (this._reporter)
            this._reporter.destroy();
        this._reporter = null;
    }
}

function init() {
    return new TesmarinFocusExtension();
}
