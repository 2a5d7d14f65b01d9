
class TesmarinFocusExtension {
    enable() {
        this._reporter = new FocusReporter(global.display,
            (appId, wmClass, title) => callWindowFocus(Gio, GLib, appId, wmClass, title));
    }

    disable() {
        if (this._reporter)
            this._reporter.destroy();
        this._reporter = null;
    }
}

function init() {
    return new TesmarinFocusExtension();
}
