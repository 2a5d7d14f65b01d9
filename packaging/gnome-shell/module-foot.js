
export default class TesmarinFocusExtension extends Extension {
    enable() {
        this._reporter = new FocusReporter(global.display,
            (appId, wmClass, title) => callWindowFocus(Gio, GLib, appId, wmClass, title));
    }

    disable() {
        this._reporter?.destroy();
        this._reporter = null;
    }
}
